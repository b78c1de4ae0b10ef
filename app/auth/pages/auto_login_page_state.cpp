/*
 * Decides at start what happens to a stored session. _checkSilentLogin() loads the user data,
 * gathers the biometric and second-factor flags, and then either opens the shell's route or shows
 * the sheet through a new AutoLoginModalState. The sheet ends in one of three ways: on to the
 * shell, a logout that clears the stores, or the login screen with the stores kept. _securityFlags
 * must be set before showSheet() reads it, and m_userType before open() does.
 */
#include "auth/pages/auto_login_page_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/app_directories.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/services/app_settings.h"
#include "shared/services/biometric_service.h"

#include <QTimer>

using namespace std::chrono_literals;

AutoLoginPageState::AutoLoginPageState(QObject *parent) : QObject(parent)
{
    consoleLine(QStringLiteral("🔍🔍🔍 AUTO-LOGIN PAGE INITIATED - This should ONLY appear when app starts with existing token"));
    // Started from the event loop, so the page can connect its signals first.
    QTimer::singleShot(0, this, [this] { _checkSilentLogin(); });
}

// Asks the backend with the session's token but no code, so the answer tells whether a code is
// wanted. The arguments are taken by value to last across the wait, and no member is read
// afterwards, so no check is needed that the object still exists.
QCoro::Task<bool> AutoLoginPageState::secondFactorRequired(QString token, QString identity, bool driver)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/auth/check-2fa"));
    request.bearerToken = std::move(token);
    request.json = Json::Ordered{{QStringLiteral("email"), identity}, {QStringLiteral("isRoventoMode"), driver}};
    // Limits how long the spinner waits for this answer; the platform clock may scale the five
    // seconds.
    request.timeout = Platform::clock().scaled(5s);
    const HttpResponse response = co_await Http::send(std::move(request));
    // The check never blocks the start: whatever goes wrong counts as no second factor.
    if (!response.errorText.isEmpty()) {
        consoleLine(QStringLiteral("[WARN] 2FA check failed (") + response.errorText + QStringLiteral(") — assuming disabled, continuing"));
        co_return false;
    }
    if (response.status != 200) {
        consoleLine(QStringLiteral("[ERROR] 2FA check failed with status: ") + QString::number(response.status));
        co_return false;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(QStringLiteral("[WARN] 2FA check failed (the answer is not a JSON object) — assuming disabled, continuing"));
        co_return false;
    }
    const bool required = Json::boolean(*body, {u"requiresTwoFA"}) == true;
    consoleLine(QStringLiteral("🔍 2FA enabled status: ") + consoleFlag(required));
    co_return required;
}

QCoro::Task<void> AutoLoginPageState::_checkSilentLogin()
{
    QPointer<AutoLoginPageState> self(this);
    AppSettings &settings = AppSettings::instance();
    const SessionResult loaded = co_await settings.loadUserData();
    if (!self)
        co_return;
    if (!loaded.ok) {
        // Nothing lets the user past an unfinished check; the stored session stays for the
        // next start.
        consoleLine(QStringLiteral("[ERROR] _checkSilentLogin unhandled exception: ") + loaded.error);
        emit loginRequested();
        co_return;
    }
    consoleLine(QStringLiteral("[SUCCESS] User data loaded - userType: ") + settings.userType);

    const bool biometric = BiometricService::getLocalBiometricEnabled();
    consoleLine(QStringLiteral("🔍 Auto-login security check: localBiometric=") + consoleFlag(biometric));
    QString token = settings.authToken.value_or(QString());
    const bool driver = settings.userType == QLatin1String("Driver");
    // Asked even when biometrics are on, because the sheet is given both flags.
    const bool twoFactor = co_await secondFactorRequired(std::move(token), storedIdentity(), driver);
    if (!self)
        co_return;
    _securityFlags = SecurityFlags{biometric, twoFactor};
    // Kept for open(), which may run much later, when the sheet is done. A renewed session keeps
    // the same choice between driver and not, so the route still fits.
    m_userType = settings.userType;

    if (biometric || twoFactor) {
        consoleLine(QStringLiteral("🔐 Security features enabled (biometric=") + consoleFlag(biometric)
                    + QStringLiteral(", 2FA=") + consoleFlag(twoFactor) + QStringLiteral(") → showing auth modal"));
        showSheet();
        co_return;
    }
    consoleLine(QStringLiteral("✅ No security features enabled → silent auto-login, skipping re-auth modal"));
    open();
}

void AutoLoginPageState::showSheet()
{
    _authenticated = false;
    // The modal is a child of this object, and its signals are connected before sheetRequested()
    // hands it to the view.
    m_modal = new AutoLoginModalState(*_securityFlags, this);
    connect(m_modal, &AutoLoginModalState::authenticated, this, [this] { finishSheet(true); });
    connect(m_modal, &AutoLoginModalState::leaveRequested, this, [this] { finishSheet(false); });
    connect(m_modal, &AutoLoginModalState::sessionExpired, this, [this] {
        emit sheetDone();
        // This runs inside the modal's own coroutine, which goes on after the emit, so the
        // deletion has to wait for the event loop.
        m_modal->deleteLater();
        emit loginRequested();
    });
    emit sheetRequested(m_modal);
}

void AutoLoginPageState::finishSheet(bool authenticated)
{
    _authenticated = authenticated;
    // The view closes the sheet while the modal it shows still exists; the modal's deletion is
    // scheduled after that.
    emit sheetDone();
    m_modal->deleteLater();
    if (authenticated)
        open();
    else
        _forceLogoutAndClearLocalData();
}

void AutoLoginPageState::open()
{
    emit routeRequested(m_userType == QLatin1String("Driver") ? QStringLiteral("/rovento-main") : QStringLiteral("/main"));
}

// The session is logged out first, then the preferences, the named secure entries and the
// temporary files are emptied. The login screen is asked for last, once that work is done.
QCoro::Task<void> AutoLoginPageState::_forceLogoutAndClearLocalData()
{
    QPointer<AutoLoginPageState> self(this);
    co_await AppSettings::instance().logout();
    // The clearing goes on even when the page has gone meanwhile: it only touches the stores.
    Platform::preferences().clear();
    for (const char *key : {"auth_token", "refresh_token", "two_factor_code"}) {
        // A new string for each key, because it is moved into the call.
        QString name = QLatin1String(key);
        co_await Platform::secureStore().remove(std::move(name));
    }
    AppDirectories::emptyTemporary();
    if (self)
        emit loginRequested();
}
