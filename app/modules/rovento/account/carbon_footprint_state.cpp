/*
 * Edits a private copy of monthly kilometre readings and builds a certificate from it. Starting an
 * edit fills the two field texts from the stored reading and remembers them; saving parses the
 * texts, converts miles to kilometres, checks the order, and changes the copy before calling the
 * callback given to the constructor. The current month and the 12-month list come from the
 * platform clock's date.
 */
#include "modules/rovento/account/carbon_footprint_state.h"

#include "modules/rovento/account/co2_certificate.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/share_service.h"
#include "shared/services/app_localizations.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

CarbonFootprintModalState::CarbonFootprintModalState(MileageEntries entries, SaveAction onSave, DeleteAction onDelete,
                                                     QObject *parent)
    : QObject(parent), _entries(std::move(entries)), m_onSave(std::move(onSave)), m_onDelete(std::move(onDelete))
{
}

QString CarbonFootprintModalState::_currentMonthKey() const
{
    return MileageRules::monthKey(Platform::clock().now().date());
}

QStringList CarbonFootprintModalState::_last12MonthKeys() const
{
    return MileageRules::last12MonthKeys(Platform::clock().now().date());
}

double CarbonFootprintModalState::total12() const
{
    return MileageRules::co2OfMonths(_entries, _last12MonthKeys());
}

void CarbonFootprintModalState::_startEditing(const QString &monthKey, bool useMiles)
{
    // A month without a reading opens with empty fields and nothing remembered, so saving uses
    // only what is typed.
    m_shownReading = _entries.contains(monthKey) ? MileageRules::readingOf(_entries.value(monthKey)) : std::nullopt;
    if (m_shownReading) {
        _startText = MileageRules::fieldText(m_shownReading->startKm, useMiles);
        _endText = MileageRules::fieldText(m_shownReading->endKm, useMiles);
    } else {
        _startText.clear();
        _endText.clear();
    }
    m_shownStart = _startText;
    m_shownEnd = _endText;
    _editingMonth = monthKey;
    emit changed();
}

void CarbonFootprintModalState::stopEditing()
{
    _editingMonth.reset();
    emit changed();
}

void CarbonFootprintModalState::setFieldTexts(const QString &start, const QString &end)
{
    _startText = start;
    _endText = end;
}

bool CarbonFootprintModalState::_saveMonth(const QString &monthKey, bool useMiles)
{
    const std::optional<double> start = MileageRules::parseField(_startText);
    const std::optional<double> end = MileageRules::parseField(_endText);
    if (!start || !end || *start > *end) {
        emit notice(NotificationType::error,
                    localizedText(u"endValueMustBeGreater", u"End value must be greater than start value."_s));
        return false;
    }
    const double factor = useMiles ? MileageRules::milesPerKm : 1.0;
    double startKm = *start / factor;
    double endKm = *end / factor;
    // An untouched field keeps the stored reading: the shown text is rounded.
    if (m_shownReading && _editingMonth == monthKey) {
        // Each field is judged by itself and by its text, so a value retyped exactly as it was
        // shown also keeps the stored kilometres.
        if (_startText == m_shownStart)
            startKm = m_shownReading->startKm;
        if (_endText == m_shownEnd)
            endKm = m_shownReading->endKm;
    }
    // Checked again because a stored value may have replaced a rounded one: with a stored start of
    // 100.4 shown as 100, a typed end of 100.2 passes the first test, but 100.4 > 100.2 fails
    // here.
    if (startKm > endKm) {
        emit notice(NotificationType::error,
                    localizedText(u"endValueMustBeGreater", u"End value must be greater than start value."_s));
        return false;
    }
    _entries.insert(monthKey, MileageRules::entryOf(startKm, endKm));
    _editingMonth.reset();
    emit changed();
    // Called after the copy is updated and announced, with kilometres whatever unit was typed; an
    // empty callback is skipped.
    if (m_onSave)
        m_onSave(monthKey, startKm, endKm);
    return true;
}

void CarbonFootprintModalState::_deleteMonth(const QString &monthKey)
{
    _entries.remove(monthKey);
    // Removing the month being edited also ends the edit; an edit of another month stays open.
    if (_editingMonth == monthKey)
        _editingMonth.reset();
    emit changed();
    if (m_onDelete)
        m_onDelete(monthKey);
}

QCoro::Task<void> CarbonFootprintModalState::_downloadCertificate()
{
    const MileageRules::CertificateFigures figures = MileageRules::certificateFigures(_entries, _last12MonthKeys());
    if (figures.months.isEmpty()) {
        emit notice(NotificationType::warning,
                    localizedText(u"noCertificateData", u"No data available to create the certificate."_s));
        co_return;
    }
    // Raised only past the early return, so an empty certificate is not counted. The counter is
    // static, which lets it be lowered after the sheet has gone.
    ++s_certificatesInFlight;
    const QByteArray document = Co2Certificate::render(figures, Platform::clock().now().date());
    // The sheet may close while the dialog is open; the share runs to its end regardless.
    const ShareResult result = co_await Platform::shareService().shareFile(document, MileageRules::certificateFileName(figures));
    --s_certificatesInFlight;
    (void)result;
}
