/*
 * Backs preferences, secrets, locale and browser sign-in with plain members that a test can set
 * and read. FakePlatform::install() creates the fakes, notes raw pointers to them and moves the
 * ownership to Platform, so the returned struct owns nothing. A sign-in either answers within the
 * call or, with `holdOpen`, suspends until finish() or cancel() ends it through the finished()
 * signal.
 */
#include "support/fake_platform.h"

#include "platform/app_directories.h"
#include "platform/platform.h"
#include "support/fake_camera.h"
#include "support/fake_location.h"
#include "support/fake_notifications.h"
#include "support/fake_share_service.h"

#include <QCoroSignal>
#include <QTemporaryDir>
#include <QUrlQuery>

std::optional<QString> FakePreferenceStore::string(const QString &key) const
{
    const QVariant v = values.value(key);
    // Only a missing key or a list counts as no string; other types are converted, so a stored
    // integer 5 reads as "5".
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> FakePreferenceStore::boolean(const QString &key) const
{
    const QVariant v = values.value(key);
    // No conversion here: a stored integer 0 is not false. A missing key gives an invalid variant,
    // which fails the same test.
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> FakePreferenceStore::integer(const QString &key) const
{
    const QVariant v = values.value(key);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Text is refused even if it parses, so a stored "42" gives nothing, while a stored true
    // converts to 1. A missing key leaves `ok` false.
    return ok && v.typeId() != QMetaType::QString ? std::optional(n) : std::nullopt;
}

std::optional<double> FakePreferenceStore::real(const QString &key) const
{
    const QVariant v = values.value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A stored integer 3 reads as 3.0, but the text "3.5" gives nothing.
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
    // A missing key is a success without a value, which callers can tell from an unreachable store
    // and from a stored empty string.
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
    // The codes are kept apart from the locale because QLocale fills in what is left out:
    // report("de", "") makes a locale with a territory, while codes() still gives an empty
    // country.
    reported = Codes{language, country};
    locale = QLocale(country.isEmpty() ? language : language + u'_' + country);
}

QCoro::Task<WebAuthenticationResult> FakeWebAuthentication::authenticate(QUrl url, QString callbackScheme,
                                                                        std::chrono::milliseconds timeout)
{
    opened << url;
    schemes << callbackScheme;
    // The time limit is only recorded; it does not end a session that is held open.
    timeouts << timeout;
    if (!holdOpen)
        co_return answer ? answer(url) : WebAuthenticationResult{echo(url), QString()};
    m_waiting = true;
    co_return co_await qCoro(this, &FakeWebAuthentication::finished);
}

void FakeWebAuthentication::finish(WebAuthenticationResult result)
{
    // Taking the flag lets just the first finish() or cancel() of a waiting session through; with
    // nothing waiting, the call has no effect.
    if (!std::exchange(m_waiting, false))
        return;
    // Queued, so the caller resumes from the event loop and not inside finish(). isWaiting() is
    // already false by then.
    QMetaObject::invokeMethod(this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

QUrl FakeWebAuthentication::echo(const QUrl &opened, const QString &extraQuery)
{
    // Kept encoded because it goes straight into another query: a state of "a%26b", once decoded,
    // would split at the "&".
    const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded);
    QString query = extraQuery;
    // The separator is added only after other items: "code=fake-code" with state "abc" gives
    // "code=fake-code&state=abc", and an empty extra query gives "state=abc".
    if (!state.isEmpty())
        query += (query.isEmpty() ? QString() : QStringLiteral("&")) + QStringLiteral("state=") + state;
    return QUrl(QStringLiteral("penvira-business://oauth-callback?") + query);
}

FakePlatform FakePlatform::install()
{
    FakePlatform fakes;
    auto preferences = std::make_unique<FakePreferenceStore>();
    auto secureStore = std::make_unique<FakeSecureStore>();
    auto clock = std::make_unique<FakeClock>();
    auto haptics = std::make_unique<FakeHaptics>();
    auto deviceLocale = std::make_unique<FakeDeviceLocale>();
    auto urlOpener = std::make_unique<FakeUrlOpener>();
    auto webAuthentication = std::make_unique<FakeWebAuthentication>();
    // The order must match the members of FakePlatform. The pointers are read before the moves
    // below empty the unique_ptrs, and the members not listed stay null until they are set further
    // down.
    fakes = {preferences.get(), secureStore.get(), clock.get(), haptics.get(), deviceLocale.get(),
             urlOpener.get(), webAuthentication.get()};
    Platform::setPreferences(std::move(preferences));
    Platform::setSecureStore(std::move(secureStore));
    Platform::setClock(std::move(clock));
    Platform::setHaptics(std::move(haptics));
    Platform::setDeviceLocale(std::move(deviceLocale));
    Platform::setUrlOpener(std::move(urlOpener));
    Platform::setWebAuthentication(std::move(webAuthentication));
    auto fileOpener = std::make_unique<FakeFileOpener>();
    fakes.fileOpener = fileOpener.get();
    Platform::setFileOpener(std::move(fileOpener));
    // Pages that notify or ask for the position do so from their first load: never the desktop's
    // own notification server or position source in a test. Suites that need either install
    // their own fake after this.
    FakeNotifications::install();
    FakeLocation::install()->serviceEnabled = false;
    // Nor the machine's camera.
    fakes.camera = FakeCamera::install();
    // Nor the desktop's save dialog.
    fakes.shareService = FakeShareService::install();
    // The application's temporary folder is the test process's own: a sign-out empties it.
    static QTemporaryDir temporary;
    // Later installs in this process share the same folder, so files left by one test stay for the
    // next unless something removes them.
    AppDirectories::setTemporaryForTesting(temporary.path());
    return fakes;
}
