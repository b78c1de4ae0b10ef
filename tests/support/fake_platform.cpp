#include "support/fake_platform.h"

#include "platform/platform.h"

std::optional<QString> FakePreferenceStore::string(const QString &key) const
{
    const QVariant v = values.value(key);
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> FakePreferenceStore::boolean(const QString &key) const
{
    const QVariant v = values.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> FakePreferenceStore::integer(const QString &key) const
{
    const QVariant v = values.value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && v.typeId() != QMetaType::QString ? std::optional(n) : std::nullopt;
}

std::optional<double> FakePreferenceStore::real(const QString &key) const
{
    const QVariant v = values.value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && v.typeId() != QMetaType::QString ? std::optional(d) : std::nullopt;
}

std::optional<QStringList> FakePreferenceStore::stringList(const QString &key) const
{
    const QVariant v = values.value(key);
    if (v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

namespace {
SecretResult unreachableResult() { return {false, std::nullopt, QStringLiteral("keyring unreachable")}; }
SecretResult okResult(std::optional<QString> value = std::nullopt) { return {true, std::move(value), {}}; }
} // namespace

QCoro::Task<SecretResult> FakeSecureStore::read(QString key)
{
    if (unreachable)
        co_return unreachableResult();
    if (!secrets.contains(key))
        co_return okResult();
    co_return okResult(secrets.value(key));
}

QCoro::Task<SecretResult> FakeSecureStore::write(QString key, QString value)
{
    if (unreachable)
        co_return unreachableResult();
    secrets.insert(key, value);
    co_return okResult();
}

QCoro::Task<SecretResult> FakeSecureStore::remove(QString key)
{
    if (unreachable)
        co_return unreachableResult();
    secrets.remove(key);
    co_return okResult();
}

QCoro::Task<SecretResult> FakeSecureStore::clear()
{
    if (unreachable)
        co_return unreachableResult();
    secrets.clear();
    co_return okResult();
}

DeviceLocale::Codes FakeDeviceLocale::codes() const
{
    if (reported)
        return *reported;
    return {QLocale::languageToCode(locale.language()), QLocale::territoryToCode(locale.territory())};
}

void FakeDeviceLocale::report(const QString &language, const QString &country)
{
    reported = Codes{language, country};
    locale = QLocale(country.isEmpty() ? language : language + u'_' + country);
}

FakePlatform FakePlatform::install()
{
    FakePlatform fakes;
    auto preferences = std::make_unique<FakePreferenceStore>();
    auto secureStore = std::make_unique<FakeSecureStore>();
    auto clock = std::make_unique<FakeClock>();
    auto haptics = std::make_unique<FakeHaptics>();
    auto deviceLocale = std::make_unique<FakeDeviceLocale>();
    fakes = {preferences.get(), secureStore.get(), clock.get(), haptics.get(), deviceLocale.get()};
    Platform::setPreferences(std::move(preferences));
    Platform::setSecureStore(std::move(secureStore));
    Platform::setClock(std::move(clock));
    Platform::setHaptics(std::move(haptics));
    Platform::setDeviceLocale(std::move(deviceLocale));
    return fakes;
}
