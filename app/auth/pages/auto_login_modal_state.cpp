/*
 * Confirms a stored session by biometrics, a code or the password, and reports the outcome through
 * signals. A view hands typed text to setPassword() and setCode(), starts one of the coroutines
 * and redraws on changed(). The password path renews the session and may first pass through
 * _verify2FA(), which relies on the _password, _isStaticCodeStep and _twoFactorUserId that
 * _authenticateWithPassword() leaves behind. The biometric and code-only paths keep the stored
 * token. After a co_await the coroutines test a QPointer before using members, as the object may
 * be gone by then.
 */
#include "auth/pages/auto_login_modal_state.h"

#include "auth/session_hand_over.h"
#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/api_service.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/biometric_service.h"
#include "shared/services/login_response_record.h"

#include <QPointer>
#include <QTimer>

namespace {

QString messageOr(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

QString invalidCode() { return localizedText(u"invalid2faCode", QStringLiteral("Invalid2fa Code")); }

QString twoFactorFailed(const QString &why)
{
    return localizedText(u"twoFaVerificationFailed", QStringLiteral("2FA verification failed")) + QStringLiteral(": ") + why;
}

// A stored value, or the empty text: the renewed session keeps what it knew, it never makes
// anything up.
QString stored(const std::optional<QString> &value) { return value.value_or(QString()); }

} // namespace

QString storedIdentity()
{
    const AppSettings &settings = AppSettings::instance();
    const QString email = stored(settings.userEmail);
    return email.isEmpty() ? stored(settings.userName) : email;
}

AutoLoginModalState::AutoLoginModalState(SecurityFlags flags, QObject *parent) : QObject(parent), securityFlags(flags)
{
    // The prompt waits for the event loop, so the creator can connect the signals first. With this
    // object as context, the call is dropped if the object dies before then.
    if (securityFlags.biometricEnabled)
        QTimer::singleShot(0, this, [this] { _authenticateWithBiometric(); });
}

bool AutoLoginModalState::isDriver() const
{
    return AppSettings::instance().userType == QLatin1String("Driver");
}

QString AutoLoginModalState::handle() const
{
    const QString id = stored(AppSettings::instance().userId);
    return id.isEmpty() ? QString() : u'@' + id.left(30);
}

QString AutoLoginModalState::email() const
{
    return stored(AppSettings::instance().userEmail);
}

void AutoLoginModalState::setLoading(bool loading)
{
    _isLoading = loading;
    emit changed();
}

// Kept without emitting changed(), so typing does not make the view redraw.
void AutoLoginModalState::setPassword(const QString &text)
{
    _password = text;
}

void AutoLoginModalState::setCode(const QString &text)
{
    _code = text;
}

void AutoLoginModalState::openSheet(Sheet sheet)
{
    _sheet = sheet;
    emit changed();
}

void AutoLoginModalState::sheetClosed()
{
    openSheet(Sheet::None);
}

void AutoLoginModalState::cancel()
{
    Platform::haptics().lightImpact();
    emit leaveRequested();
}

QCoro::Task<void> AutoLoginModalState::switchAccount()
{
    QPointer<AutoLoginModalState> self(this);
    Platform::haptics().lightImpact();
    // The logout finishes before the signal goes out. AutoLoginPageState answers leaveRequested()
    // by logging out again and clearing the stores, which is what cancel() relies on.
    co_await AppSettings::instance().logout();
    if (self)
        emit leaveRequested();
}

QCoro::Task<void> AutoLoginModalState::_authenticateWithBiometric()
{
    QPointer<AutoLoginModalState> self(this);
    setLoading(true);
    // A refused or cancelled prompt leaves the options; the service reports its own errors.
    const bool passed = co_await BiometricService::authenticateForLogin();
    if (!self)
        co_return;
    // Loading ends before authenticated() is emitted, because the listener then closes the sheet
    // and schedules this object's deletion.
    setLoading(false);
    if (passed)
        emit authenticated();
}

// Takes the answer by value, so it lives in the coroutine while the storing is awaited. An id,
// name or address that is empty in the answer is replaced by the stored one: an answer with just
// an id keeps the stored name and address. False also comes back when this object has gone
// meanwhile.
QCoro::Task<bool> AutoLoginModalState::renewSession(ApiResult result)
{
    QPointer<AutoLoginModalState> self(this);
    const AppSettings &settings = AppSettings::instance();
    const LoginUserRecord user = LoginUserRecord::fromJson(result.user.value_or(QJsonObject{}));
    const QString id = user.id.isEmpty() ? stored(settings.userId) : user.id;
    const QString name = user.name.isEmpty() ? stored(settings.userName) : user.name;
    const QString mail = user.email.isEmpty() ? email() : user.email;
    // The type is written back as one of two values, so a stored one other than "Driver" becomes
    // "Ravevidi".
    QString type = isDriver() ? QStringLiteral("Driver") : QStringLiteral("Ravevidi");
    // No sign-in method: the stored one stays.
    const SessionResult renewed
        = co_await AppSettings::instance().setUserData(mail, name, result.token, id, std::move(type));
    if (self && !renewed.ok)
        emit errorShown(sessionNotStoredText(renewed));
    co_return self && renewed.ok;
}

QCoro::Task<bool> AutoLoginModalState::_authenticateWithPassword()
{
    // An empty password, or a second press while a request runs, ends here without a message.
    if (_password.isEmpty() || _isLoading)
        co_return false;
    QPointer<AutoLoginModalState> self(this);
    setLoading(true);
    const ApiResult result = co_await ApiService::login(email(), isDriver(), _password);
    if (!self)
        co_return false;
    bool accepted = false;
    if (!result.connectionFailure.isEmpty()) {
        emit errorShown(localizedText(u"loginFailed", QStringLiteral("Login failed")) + QStringLiteral(": ")
                        + result.connectionFailure);
    } else if (result.success) {
        // renewSession() reports its own failure, so on false the flow just falls through to the
        // end, where loading stops and false is returned.
        accepted = co_await renewSession(result);
        if (!self)
            co_return false;
        if (accepted) {
            setLoading(false);
            emit authenticated();
            co_return true;
        }
    } else if (result.requiresTwoFA == true) {
        // The second factor the answer names, as at the sign-in screen.
        _isStaticCodeStep = result.step.value_or(QStringLiteral("static_code")) != QLatin1String("email_code");
        _twoFactorUserId = result.userId.value_or(QJsonValue(QString()));
        // Drops what an earlier sheet left, since _verify2FA() sends _code as it stands.
        _code.clear();
        openSheet(Sheet::SecondFactorAfterPassword);
        accepted = true;
    } else if (!result.requiresTwoFA.has_value()) {
        emit errorShown(messageOr(result.message, localizedText(u"incorrectPassword", QStringLiteral("Incorrect password. Please try again."))));
    }
    setLoading(false);
    co_return accepted;
}

// Sends the code for the step the backend asked for. In the static step the login is repeated with
// password and code; in the mailed step the code goes out with the user id. When both are wanted
// the method runs twice: the first answer names "email_code", which flips the flag and clears the
// code, and the next press takes the other request.
QCoro::Task<void> AutoLoginModalState::_verify2FA()
{
    if (_isLoading)
        co_return;
    if (_code.size() != 8) {
        emit errorShown(localizedText(u"pleaseEnterValid8Digit", QStringLiteral("Please Enter Valid8 Digit")));
        co_return;
    }
    QPointer<AutoLoginModalState> self(this);
    setLoading(true);
    // (One co_await per statement: GCC 12 mishandles them in both arms of a conditional.)
    ApiResult result;
    if (_isStaticCodeStep)
        result = co_await ApiService::login(email(), isDriver(), _password, _code);
    else
        result = co_await ApiService::verify2FA(_code, isDriver(), _twoFactorUserId);
    if (!self)
        co_return;
    if (result.success) {
        const bool renewed = co_await renewSession(result);
        if (!self)
            co_return;
        // Loading ends whether or not the session was stored, so after a failed store the sheet
        // stays open for another try.
        setLoading(false);
        if (renewed) {
            openSheet(Sheet::None);
            emit authenticated();
        }
        co_return;
    }
    if (!result.connectionFailure.isEmpty()) {
        emit errorShown(twoFactorFailed(result.connectionFailure));
    } else if (result.requiresTwoFA == true && result.step == QLatin1String("email_code")) {
        // The static code was right; the mailed code comes next.
        _isStaticCodeStep = false;
        // An answer without a user id keeps the one from the step before.
        _twoFactorUserId = result.userId.value_or(_twoFactorUserId);
        _code.clear();
        openSheet(Sheet::SecondFactorAfterPassword);
    } else if (_isStaticCodeStep && result.status != 200) {
        // A refused code and password: whatever the backend words it, the code is named.
        emit errorShown(invalidCode());
    } else {
        // Reached by a refusal in the mailed step, or by one in the static step that came with
        // status 200. The backend's wording wins over the general text.
        emit errorShown(messageOr(result.message, invalidCode()));
    }
    setLoading(false);
}

// Checks the code by itself for the stored session, so no password is sent and nothing is renewed.
// AutoLoginPageState::secondFactorRequired() asks the same endpoint without a code.
QCoro::Task<void> AutoLoginModalState::_verify2FAOnly()
{
    if (_code.size() != 8) {
        emit errorShown(localizedText(u"pleaseEnterValid8Digit", QStringLiteral("Please Enter Valid8 Digit")));
        co_return;
    }
    QPointer<AutoLoginModalState> self(this);
    const AppSettings &settings = AppSettings::instance();
    setLoading(true);
    const bool webSession = settings.authMethod == QLatin1String("google") || settings.authMethod == QLatin1String("apple");
    const QString token = stored(settings.authToken);
    // A Google or Apple session cannot go on without its stored token, so the user is sent to sign
    // in again. With other methods the request goes out even when the token is empty.
    if (webSession && token.isEmpty()) {
        emit errorShown(localizedText(u"sessionExpiredPleaseLogin", QStringLiteral("Session expired - please log in again")));
        setLoading(false);
        emit sessionExpired();
        co_return;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/auth/check-2fa"));
    request.bearerToken = token;
    request.json = Json::Ordered{{QStringLiteral("email"), storedIdentity()},
                               {QStringLiteral("code"), _code},
                               {QStringLiteral("isRoventoMode"), isDriver()}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    // Cleared once, ahead of the branches, because each of them leaves the method.
    setLoading(false);

    if (!response.errorText.isEmpty()) {
        consoleLine(QStringLiteral("[ERROR] 2FA Exception: ") + response.errorText);
        emit errorShown(twoFactorFailed(response.errorText));
        co_return;
    }
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (response.status == 200) {
        // Both values must be present and true. An answer with success but no codeVerified is
        // reported as a wrong code.
        if (reply && Json::boolean(*reply, {u"success"}) == true && Json::boolean(*reply, {u"codeVerified"}) == true) {
            openSheet(Sheet::None);
            emit authenticated();   // the stored token goes on
        } else {
            emit errorShown(invalidCode());
        }
        co_return;
    }
    if (!reply) {
        consoleLine(QStringLiteral("[ERROR] Failed to parse error response: the answer is not a JSON object"));
        emit errorShown(invalidCode());
        co_return;
    }
    // Here the status is not 200 but the body is a JSON object, so its own message is shown, or
    // the invalid-code text when it has none.
    const QString message = Json::string(*reply, {u"message"}).value_or(invalidCode());
    consoleLine(QStringLiteral("[ERROR] 2FA Error: ") + QString::number(response.status) + QStringLiteral(" - ") + message);
    emit errorShown(message);
}
