/*
 * Holds the typed digits and runs the requests that turn them into a signed-in session. Digits
 * come in through setDigit(), which moves the current box along and starts the check after the
 * last one; an accepted code leads on to the automatic sign-in and then to the request for the
 * main page. The two busy flags keep a second check or a second resend from starting. The methods
 * that wait are coroutines, so they hold a QPointer to the state and test it after each wait
 * before touching a member.
 */
#include "auth/pages/driver_registration/driver_step10_success_state.h"

#include "auth/pages/driver_registration/registration_answers.h"
#include "auth/session_hand_over.h"
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/api_service.h"
#include "shared/services/app_localizations.h"
#include "shared/services/login_response_record.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

// Scaled by the platform clock before use, like the other waits here.
constexpr auto codeRequestTimeout = 10s;

// The parameters are taken by value because they must live in the coroutine's frame; references
// could point at strings the caller has already destroyed once the request is waiting.
QCoro::Task<HttpResponse> postRegistrationCode(QString path, QJsonObject body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + path);
    request.json = std::move(body);
    request.timeout = Platform::clock().scaled(codeRequestTimeout);
    co_return co_await Http::send(std::move(request));
}

} // namespace

DriverStep10SuccessState::DriverStep10SuccessState(DriverRegistrationRecord record, QObject *parent)
    : QObject(parent), m_record(std::move(record))
{
}

// Empty boxes add nothing, so a gap shortens the result: 1, 2, empty, 4 gives "124". As a box
// holds at most one digit, a length of codeLength proves that no box is empty.
QString DriverStep10SuccessState::code() const
{
    QString joined;
    for (const QString &digit : m_digits)
        joined += digit;
    return joined;
}

QString DriverStep10SuccessState::shownEmail() const
{
    const QString email = m_record.email();
    return email.isEmpty() ? QStringLiteral("your email") : email;
}

// Keeps the last digit from 0 to 9 found in the text, so "12" stores 2, and text without one
// empties the box. An index outside 0 to 7 is ignored. Clearing a box leaves the focus where it
// is.
void DriverStep10SuccessState::setDigit(int box, const QString &text)
{
    if (box < 0 || box >= codeLength)
        return;
    QString digit;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digit = c;
    }
    // Stored before the focus moves, because focusBox() emits a signal whose receiver redraws the
    // digits.
    m_digits[box] = digit;
    // A digit in box 3 makes box 4 current; a digit in box 7 has no next box, so it takes the
    // other branch, drops the focus and schedules the check.
    if (!digit.isEmpty() && box < codeLength - 1) {
        focusBox(box + 1);
    } else if (!digit.isEmpty()) {
        focusBox(-1);
        // After the current key event, as the verify button would.
        QTimer::singleShot(0, this, [this] { _verifyCode(); });
    }
    emit changed();
}

// Returns false and changes nothing if the box holds a digit, is box 0 or is out of range, which
// leaves the key to the caller. With box 3 empty, the digit in box 2 is cleared and box 2 becomes
// current.
bool DriverStep10SuccessState::backspaceInEmptyBox(int box)
{
    if (box <= 0 || box >= codeLength || !m_digits[box].isEmpty())
        return false;
    m_digits[box - 1].clear();
    focusBox(box - 1);
    emit changed();
    return true;
}

void DriverStep10SuccessState::focusBox(int box)
{
    // Set before the signal, because the page reads it while handling focusRequested.
    _focusedBox = box;
    emit focusRequested(box);
}

// QCoro tasks start at once and run on after the returned task is dropped, which is how the button
// and the timer use this one.
QCoro::Task<void> DriverStep10SuccessState::_verifyCode()
{
    // One check at a time: the eighth digit and the button cannot send the code twice.
    if (_isVerifying)
        co_return;
    const QString typed = code();
    // Tested before the busy flag is set, so an incomplete code shows its message and leaves the
    // button usable.
    if (typed.size() != codeLength) {
        emit errorShown(localizedText(u"pleaseEnterThe8DigitCode", QStringLiteral("Please enter the 8-digit code")));
        co_return;
    }
    QPointer<DriverStep10SuccessState> self(this);
    // Set before the first wait; a second call that comes in while the answer is pending then
    // returns at the guard above.
    _isVerifying = true;
    emit changed();
    Platform::haptics().lightImpact();
    qInfo().noquote() << "DEBUG: Verifying the e-mailed code";
    QString path = QStringLiteral("/api/driver-registration/verify-code");
    QJsonObject body{{QStringLiteral("email"), m_record.email()}, {QStringLiteral("code"), typed}};
    const HttpResponse response = co_await postRegistrationCode(std::move(path), std::move(body));
    if (!self)
        co_return;

    const DriverRegistrationAnswers::CodeFailure failure = DriverRegistrationAnswers::verifyFailure(response);
    if (failure == DriverRegistrationAnswers::CodeFailure::None) {
        Platform::haptics().mediumImpact();
        emit successShown(localizedText(u"emailVerifiedLoggingIn",
                                        QStringLiteral("Email verified successfully! Logging you in...")));
        // The flag stays set during the sign-in as well, so the spinner keeps running and the code
        // cannot be sent again meanwhile.
        co_await _performAutomaticLogin();
        if (!self)
            co_return;
    } else {
        qInfo().noquote() << "DEBUG: Error verifying code: status" << response.statusText();
        emit errorShown(DriverRegistrationAnswers::verifyFailureText(failure));
    }
    _isVerifying = false;
    emit changed();
}

// Uses its own flag, so a resend and a check do not block each other. The digits already typed
// stay in their boxes.
QCoro::Task<void> DriverStep10SuccessState::_resendVerificationEmail()
{
    if (_isResending)
        co_return;
    QPointer<DriverStep10SuccessState> self(this);
    _isResending = true;
    emit changed();
    Platform::haptics().lightImpact();
    qInfo().noquote() << "DEBUG: Resending the verification code";
    QString path = QStringLiteral("/api/driver-registration/resend-verification");
    QJsonObject body{{QStringLiteral("email"), m_record.email()}};
    const HttpResponse response = co_await postRegistrationCode(std::move(path), std::move(body));
    if (!self)
        co_return;
    const DriverRegistrationAnswers::CodeFailure failure = DriverRegistrationAnswers::resendFailure(response);
    if (failure == DriverRegistrationAnswers::CodeFailure::None) {
        emit successShown(localizedText(u"verificationCodeSent",
                                        QStringLiteral("Verification code sent! Please check your inbox.")));
    } else {
        qInfo().noquote() << "DEBUG: Error resending code: status" << response.statusText();
        emit errorShown(DriverRegistrationAnswers::resendFailureText(failure));
    }
    _isResending = false;
    emit changed();
}

// True only once the session is stored. Missing credentials end it before any request is sent, and
// a failure at any step returns false without a message of its own; the caller shows one.
QCoro::Task<bool> DriverStep10SuccessState::signIn()
{
    const QString username = m_record.username();
    const QString password = m_record.password();
    if (username.isEmpty() || password.isEmpty()) {
        qInfo().noquote() << "❌ Missing login credentials in registration data";
        co_return false;
    }
    QPointer<DriverStep10SuccessState> self(this);
    qInfo().noquote() << "🔗 Attempting automatic login";
    // (Temporaries stay out of co_await expressions: GCC 12 may destroy them twice.)
    QString identifier = username;
    QString secret = password;
    const ApiResult result = co_await ApiService::login(std::move(identifier), true, std::move(secret));
    if (!self)
        co_return false;
    qInfo().noquote() << "📤 Login response status:" << result.status;
    // A 202 (second factor) or 403 (not verified) is no sign-in; neither is an answer that
    // lacks the token or the user: nothing is stored for those.
    if (result.status != 200 || !result.success || !result.token || result.token->isEmpty() || !result.user)
        co_return false;

    // The token and the user were both tested above, so they can be dereferenced from here on.
    const LoginUserRecord user = LoginUserRecord::fromJson(*result.user);
    SessionUser session{user.id, user.name, user.email};
    std::optional<QString> method = QStringLiteral("email");
    QString type = QStringLiteral("Driver");
    const SessionResult stored = co_await startSession(std::move(session), result.token, std::move(type), std::move(method));
    if (!self || !stored.ok)
        co_return false;
    // Written only after the session was stored, so a failed hand-over leaves these two
    // preferences and the record's password as they were.
    PreferenceStore &preferences = Platform::preferences();
    preferences.setString(QStringLiteral("user_data"),
                          QString::fromUtf8(QJsonDocument(*result.user).toJson(QJsonDocument::Compact)));
    preferences.setBoolean(QStringLiteral("is_rovento_mode"), true);
    m_record.clearPassword();
    qInfo().noquote() << "✅ Automatic login successful! Navigating to Rovento app...";
    qInfo().noquote() << "✅ UserType set to: Driver";
    co_return true;
}

QCoro::Task<void> DriverStep10SuccessState::_performAutomaticLogin()
{
    QPointer<DriverStep10SuccessState> self(this);
    const bool signedIn = co_await signIn();
    if (!self)
        co_return;
    if (!signedIn) {
        qInfo().noquote() << "❌ Automatic login failed";
        emit errorShown(QStringLiteral("Login failed. Please use \"Return to Login\" button to login manually."));
        co_return;
    }
    emit successShown(QStringLiteral("✅ Login successful! Welcome to Rovento!"));
    // The success message goes out before this pause, so it precedes the change of page by 100 ms
    // before scaling.
    co_await QCoro::sleepFor(Platform::clock().scaled(100ms));
    if (!self)
        co_return;
    // The receiver replaces the routes, which may remove this state, so nothing here touches a
    // member afterwards and _verifyCode() tests its pointer again.
    emit mainRequested();
}

void DriverStep10SuccessState::returnToLogin()
{
    // Cleared before the signal, since the receiver may take the page and this state away.
    m_record.clearPassword();
    emit loginRequested();
}
