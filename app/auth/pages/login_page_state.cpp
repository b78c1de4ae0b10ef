// The password sign-in and its second factor. The password reset is in login_page_reset.cpp,
// the web sign-in in login_page_google.cpp.
#include "auth/pages/login_page_state.h"

#include "auth/session_hand_over.h"
#include "config/api_config.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/api_service.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/login_response_record.h"

#include <QCoroTimer>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

// Prefers the server's own message; the fallback serves only when that is empty.
QString orText(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

} // namespace

LoginPageState::LoginPageState(QObject *parent) : QObject(parent) {}

QString LoginPageState::userType() const
{
    return _isRoventoMode() ? QStringLiteral("Driver") : QStringLiteral("Ravevidi");
}

// Unchanged text emits nothing, so a listener that writes the value back into its field cannot
// start a signal loop.
void LoginPageState::setIdentifier(const QString &text)
{
    if (text == _identifier)
        return;
    _identifier = text;
    emit changed();
}

void LoginPageState::setPassword(const QString &text)
{
    if (text == _password)
        return;
    _password = text;
    emit changed();
}

// The mode is frozen while a sign-in runs, because the coroutines read it again after their awaits
// and must find the mode they started with. Values other than 0 and 1 are ignored.
void LoginPageState::setLoginMode(int mode)
{
    if (_isLoading || (mode != 0 && mode != 1) || mode == _loginMode)
        return;
    _loginMode = mode;
    emit changed();
}

// Opens the success sheet only when the flag is true and the message is a string. Arguments that
// are no map convert to an empty one, so nothing happens.
void LoginPageState::readRouteArguments(const QVariant &arguments)
{
    const QVariantMap map = arguments.toMap();
    const QVariant message = map.value(QStringLiteral("message"));
    if (map.value(QStringLiteral("registrationSuccess")) != QVariant(true) || message.typeId() != QMetaType::QString)
        return;
    // Set before the sheet opens, since listeners of the sheet signal may read it right away.
    _successMessage = message.toString();
    openSheet(Sheet::Success);
}

// Signals real changes only, so a branch may clear the flag early and the common clearing at the
// end of the coroutine does no harm.
void LoginPageState::setLoading(bool loading)
{
    if (loading == _isLoading)
        return;
    _isLoading = loading;
    emit changed();
}

// Clears the busy flag first so that no sheet starts out busy with its predecessor's request.
// There is no check for equality: opening the same kind again still signals.
void LoginPageState::openSheet(Sheet sheet)
{
    _sheetBusy = false;
    _sheet = sheet;
    emit sheetChanged();
}

void LoginPageState::setSheetBusy(bool busy)
{
    _sheetBusy = busy;
    emit changed();
}

// For a sheet closed from the outside. When openSheet has already set None, a late report of the
// closing changes nothing.
void LoginPageState::sheetClosed()
{
    if (_sheet == Sheet::None)
        return;
    // Remembered before the kind is overwritten, because the decision about the loading flag comes
    // after the signal.
    const bool codeSheet = _sheet == Sheet::SecondFactor;
    _sheet = Sheet::None;
    _sheetBusy = false;
    emit sheetChanged();
    // Cancel of the code sheet gives the sign-in up; the buttons work again.
    if (codeSheet)
        setLoading(false);
}

// Replaces one sheet by another with a gap between them: after a verified reset code, for example,
// the state goes to None, waits 300 ms on the scaled clock and then opens NewPassword.
QCoro::Task<void> LoginPageState::followWith(Sheet next, std::chrono::milliseconds pause)
{
    QPointer<LoginPageState> self(this);
    openSheet(Sheet::None);
    co_await QCoro::sleepFor(Platform::clock().scaled(pause));
    // If another sheet was opened during the pause, that one stays.
    if (self && _sheet == Sheet::None)
        openSheet(next);
}

// --- the password sign-in ---------------------------------------------------------------------

QCoro::Task<bool> LoginPageState::backendIsReachable()
{
    // Run before the password is sent. Only a 200 without a transport error counts as reachable; a
    // 503 is treated like no connection at all.
    HttpRequest request;
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/health"));
    request.headers = {{"Content-Type", "application/json"}};
    request.timeout = Platform::clock().scaled(8s);
    const HttpResponse response = co_await Http::send(std::move(request));
    co_return response.errorText.isEmpty() && response.status == 200;
}

// Order of the password sign-in: normalise the identifier, probe the backend, in driver mode ask
// about a second factor, then log in. The result ends in a stored session, an error banner or a
// code sheet, and every await is followed by a check that the page still exists.
QCoro::Task<void> LoginPageState::_login()
{
    if (_isLoading || _identifier.isEmpty() || _password.isEmpty())
        co_return;
    const QString identifier = _identifier.trimmed().toLower();
    if (identifier != _identifier) {
        _identifier = identifier;
        emit identifierRewritten(identifier);
        emit changed();
    }
    // Measured after trimming, so " ab " counts as two characters and stops here without a
    // message.
    if (identifier.size() < 3)
        co_return;

    QPointer<LoginPageState> self(this);
    setLoading(true);
    const bool reachable = co_await backendIsReachable();
    if (!self)
        co_return;
    if (!reachable) {
        emit errorShown(localizedText(u"connectionError",
                                       QStringLiteral("Cannot connect to server. Please check your internet connection.")));
        setLoading(false);
        co_return;
    }

    // Only driver mode asks beforehand. After a yes no login is sent yet; _verifyBeforeLogin sends
    // the password and the code together.
    if (_isRoventoMode()) {
        const bool asked = co_await driverNeedsSecondFactor(identifier);
        if (!self)
            co_return;
        if (asked) {
            // Must be cleared before the code can be submitted: _verifyBeforeLogin returns at once
            // while loading is set.
            setLoading(false);
            openSheet(Sheet::SecondFactorBeforeLogin);
            co_return;
        }
    }

    // Sent without a code. The branches below are tried in order, so a demand for e-mail
    // verification wins over one for a second factor.
    const ApiResult result = co_await ApiService::login(identifier, _isRoventoMode(), _password);
    if (!self)
        co_return;
    if (result.success) {
        // Shows its own errors and requests the home itself, so nothing is left to report here.
        co_await handOverPasswordSession(result);
        if (!self)
            co_return;
    } else if (result.requiresEmailVerification == true) {
        emit errorShown(orText(result.message, QStringLiteral("Please verify your email address before signing in.")));
    } else if (result.requiresTwoFA == true) {
        // _verifySecondFactor refuses to run while loading is set, so the flag falls before its
        // sheet opens.
        setLoading(false);
        _twoFactorUserId = result.userId.value_or(QJsonValue(QString()));
        // A missing step counts as the static code; only "email_code" selects the mailed one. Set
        // before the sheet opens, as _verifySecondFactor picks its request by it.
        _isStaticCodeStep = result.step.value_or(QStringLiteral("static_code")) != QLatin1String("email_code");
        openSheet(Sheet::SecondFactor);
    } else {
        emit errorShown(orText(result.message, localizedText(u"loginFailed", QStringLiteral("Login failed. Please check your credentials."))));
    }
    setLoading(false);
}

// Stores the session first, then the preferences, and asks for the home last, so the home opens
// with everything in place. A failure on the way shows its reason and requests no home.
QCoro::Task<void> LoginPageState::handOverPasswordSession(ApiResult result)
{
    // Checked before anything is stored: a refused answer must not leave the signed-in flag.
    if (!result.user) {
        emit errorShown(orText(result.message, QStringLiteral("Login error: user data missing. Please try again.")));
        co_return;
    }
    QPointer<LoginPageState> self(this);
    const LoginUserRecord user = LoginUserRecord::fromJson(*result.user);
    const bool merchant = !_isRoventoMode();
    // (Temporaries stay out of co_await expressions: GCC 12 may destroy them twice.)
    SessionUser session{user.id, user.name, user.email};
    std::optional<QString> method = QStringLiteral("email");
    const SessionResult stored = co_await startSession(std::move(session), result.token, userType(), std::move(method));
    if (!self)
        co_return;
    if (!stored.ok) {
        emit errorShown(sessionNotStoredText(stored));
        co_return;
    }
    // An empty user name is replaced by the user's id, so the stored handle is not blank merely
    // because the answer lacks a name.
    PreferenceStore &preferences = Platform::preferences();
    // After the session: this handle wins over the one the settings derived.
    preferences.setString(QStringLiteral("username"), user.username.isEmpty() ? user.id : user.username);
    if (merchant) {
        // Empty values are skipped, which keeps an earlier stored company name or phone number
        // from being overwritten with nothing.
        if (!user.companyName.isEmpty())
            preferences.setString(QStringLiteral("company_name"), user.companyName);
        if (!user.phone.isEmpty())
            preferences.setString(QStringLiteral("phone"), user.phone);
    }
    emit homeRequested(!merchant);
}

// --- the second factor ------------------------------------------------------------------------

QCoro::Task<bool> LoginPageState::handOverSecondFactorSession(ApiResult result)
{
    // A session without its user would open the home with nothing stored: refused like the
    // password sign-in's.
    if (!result.user) {
        emit errorShown(QStringLiteral("Login error: user data missing. Please try again."));
        co_return false;
    }
    // Unlike the password hand-over, this writes no preferences itself and does not request the
    // home; both callers do that once it returns true.
    QPointer<LoginPageState> self(this);
    const LoginUserRecord user = LoginUserRecord::fromJson(*result.user);
    // No sign-in method: the stored one stays.
    SessionUser session{user.id, user.name, user.email};
    const SessionResult stored = co_await startSession(std::move(session), result.token, userType(), std::nullopt);
    if (self && !stored.ok)
        emit errorShown(sessionNotStoredText(stored));
    // False stands for a failed store as well as for a destroyed page, so callers check their own
    // pointer before they touch a member.
    co_return self && stored.ok;
}

// Handles both steps of the code sheet. A right static code can lead to a second round: the same
// sheet opens again for the mailed code, and this method runs once more with the other request.
QCoro::Task<void> LoginPageState::_verifySecondFactor(QString code)
{
    code = code.trimmed();
    if (code.isEmpty() || _isLoading)
        co_return;
    QPointer<LoginPageState> self(this);
    setLoading(true);
    // (One co_await per statement: GCC 12 mishandles them in both arms of a conditional.)
    ApiResult result;
    // The static code repeats the whole login with the code added, so the identifier and password
    // must still be held. The mailed code goes with the user id saved by _login instead.
    if (_isStaticCodeStep)
        result = co_await ApiService::login(_identifier.trimmed(), _isRoventoMode(), _password, code);
    else
        result = co_await ApiService::verify2FA(code, _isRoventoMode(), _twoFactorUserId);
    if (!self)
        co_return;

    if (result.success) {
        openSheet(Sheet::None);
        co_await QCoro::sleepFor(Platform::clock().scaled(100ms));
        if (!self)
            co_return;
        const bool stored = co_await handOverSecondFactorSession(result);
        if (!self)
            co_return;
        if (stored)
            emit homeRequested(_isRoventoMode());
    } else if (result.requiresTwoFA == true && result.step == QLatin1String("email_code")) {
        // The static code was right; the mailed code comes next.
        _isStaticCodeStep = false;
        // Loading stays set through the pause and is cleared below, once the sheet for the mailed
        // code is open.
        co_await followWith(Sheet::SecondFactor, 200ms);
        if (!self)
            co_return;
    } else {
        // The sheet is left open here, so another code can be tried as soon as loading is cleared.
        emit errorShown(orText(result.message, localizedText(u"twoFaVerificationFailed", QStringLiteral("2FA verification failed"))));
    }
    setLoading(false);
}

// Asks for another mail for the user id saved by _login. Neither the loading flag nor the sheet
// changes; the outcome shows only as a message.
QCoro::Task<void> LoginPageState::_resendSecondFactorEmail()
{
    QPointer<LoginPageState> self(this);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiService::baseUrl() + QStringLiteral("/auth/resend-2fa-email"));
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.json = Json::Ordered{{QStringLiteral("username"), Json::asText(_twoFactorUserId).value_or(QString())}};
    request.timeout = Platform::clock().scaled(15s);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;

    const std::optional<QJsonObject> body = response.jsonObject();
    const QString connectionError = localizedText(u"connectionError", QStringLiteral("Connection error"));
    // Judged before the status: a reply that is no JSON object is reported as a connection error
    // even when the status is 200.
    if (!response.errorText.isEmpty() || !body) {
        emit errorShown(connectionError + QStringLiteral(": ")
                        + orText(response.errorText, QStringLiteral("The answer is not a JSON object")));
        co_return;
    }
    const QString message = Json::string(*body, {u"message"}).value_or(QString());
    if (response.status == 200)
        emit successShown(orText(message, localizedText(u"newEmailSent", QStringLiteral("New email has been sent"))));
    else
        emit errorShown(orText(message, localizedText(u"errorSendingEmail", QStringLiteral("Error sending email"))));
}

// Called by _login with the normalised identifier, which goes out under "email" even when it is a
// user name.
QCoro::Task<bool> LoginPageState::driverNeedsSecondFactor(QString identifier)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/auth/check-2fa"));
    request.json = Json::Ordered{{QStringLiteral("email"), identifier}, {QStringLiteral("isRoventoMode"), true}};
    request.timeout = Platform::clock().scaled(10s);
    const HttpResponse response = co_await Http::send(std::move(request));
    // Anything but a clear "yes" lets the sign-in go on as if nothing had been asked.
    if (!response.errorText.isEmpty() || response.status != 200)
        co_return false;
    const std::optional<QJsonObject> body = response.jsonObject();
    co_return body && Json::boolean(*body, {u"requiresTwoFA"}) == true;
}

// Counterpart of _verifySecondFactor for the code asked for before the login. The mode is passed
// as a fixed true because only the driver branch of _login opens this sheet.
QCoro::Task<void> LoginPageState::_verifyBeforeLogin(QString code)
{
    if (code.size() != 8 || _isLoading)
        co_return;
    QPointer<LoginPageState> self(this);
    // Closed before the request, not after it, so a failure leaves no sheet to retry in; the user
    // has to start the sign-in again.
    openSheet(Sheet::None);
    setLoading(true);
    const ApiResult result = co_await ApiService::login(_identifier.trimmed(), true, _password, code.trimmed());
    if (!self)
        co_return;
    if (result.success) {
        const bool stored = co_await handOverSecondFactorSession(result);
        if (!self)
            co_return;
        // The pause runs whether or not the session was stored; only the request for the home
        // depends on it.
        co_await QCoro::sleepFor(Platform::clock().scaled(100ms));
        if (!self)
            co_return;
        if (stored)
            emit homeRequested(true);
    } else {
        // The sheet is gone already: the banner says why nothing happened.
        emit errorShown(orText(result.message, localizedText(u"twoFaVerificationFailed", QStringLiteral("2FA verification failed"))));
    }
    setLoading(false);
}
