#include "shared/widgets/two_factor_setup_state.h"

#include "shared/services/two_factor_service.h"

#include <QPointer>
#include <QRandomGenerator>

TwoFactorSetupState::Service TwoFactorSetupState::defaultService()
{
    return {&TwoFactorService::getLocalTwoFactorCode, &TwoFactorService::saveTwoFactorCode};
}

TwoFactorSetupState::TwoFactorSetupState(bool twoFactorEnabled, QObject *parent, Service service)
    : QObject(parent), m_service(std::move(service)), m_twoFactorEnabled(twoFactorEnabled)
{
    if (m_twoFactorEnabled)
        _loadCurrentCode();
}

QCoro::Task<void> TwoFactorSetupState::_loadCurrentCode()
{
    QPointer<TwoFactorSetupState> self(this);
    // The coroutine keeps its own copy: the call may outlive this state.
    const auto load = m_service.loadLocalCode;
    const std::optional<QString> stored = co_await load();
    // A code that arrives after the sheet closed is dropped; so is one that would overwrite
    // what the user has typed meanwhile.
    if (!self || !stored || m_edited)
        co_return;
    replaceCode(*stored);
}

void TwoFactorSetupState::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    m_edited = true;
    emit changed();
}

void TwoFactorSetupState::replaceCode(const QString &code)
{
    m_code = code;
    emit codeReplaced(code);
    emit changed();
}

void TwoFactorSetupState::setRevealed(bool revealed)
{
    if (std::exchange(m_revealed, revealed) != revealed)
        emit changed();
}

bool TwoFactorSetupState::canSave() const
{
    return !m_saving && TwoFactorService::isValidTwoFactorCode(m_code);
}

void TwoFactorSetupState::generate()
{
    m_edited = true;
    m_revealed = true;
    replaceCode(randomCode());
}

QCoro::Task<bool> TwoFactorSetupState::save()
{
    if (!canSave())
        co_return false;
    QPointer<TwoFactorSetupState> self(this);
    m_saving = true;
    emit changed();
    const auto saveCode = m_service.saveCode;
    const bool saved = co_await saveCode(m_code);
    if (self) {
        m_saving = false;
        emit changed();
    }
    co_return saved;
}

QString TwoFactorSetupState::randomCode()
{
    // The largest multiple of 10^8 below 2^32: values above it would favour low codes.
    constexpr quint32 codes = 100'000'000;
    constexpr quint32 limit = (0xFFFFFFFFu / codes) * codes;
    quint32 value = 0;
    do {
        value = QRandomGenerator::system()->generate();
    } while (value >= limit);
    return QStringLiteral("%1").arg(value % codes, int(codeLength), 10, QLatin1Char('0'));
}
