// Password reset from the sign-in screen: the e-mail address, the mailed code, the new
// password, each in its own sheet. It signs nobody in.
#include "auth/pages/login_page_state.h"

#include "config/api_config.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "shared/services/app_localizations.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

// Puts the localized word for an error before the description: with the fallback text, "timeout"
// becomes "Error: timeout".
QString errorText(const QString &description)
{
    return localizedText(u"errorPrefix", QStringLiteral("Error")) + QStringLiteral(": ") + description;
}

QString notJson() { return QStringLiteral("The answer is not a JSON object"); }

} // namespace

// Start of the reset chain. Each later step runs only from the sheet that the previous one opened,
// and the address and code of an earlier attempt are dropped first so that no later request can
// send them.
void LoginPageState::_showForgotPasswordModal()
{
    _resetEmail.clear();
    _resetCode.clear();
    openSheet(Sheet::ForgotPassword);
}

// Shared POST of the three reset steps. An empty result means that the page is gone or that the
// transport error has already been shown, so callers just return without a message of their own.
// The HTTP status is not judged here: a 404 comes back as an answer, and its body is empty when
// the reply is no JSON object.
QCoro::Task<std::optional<LoginPageState::ResetAnswer>> LoginPageState::sendResetRequest(QString path, Json::Ordered body)
{
    // The page can be destroyed while the request is suspended. This pointer turns null then, and
    // no member may be touched after the await until it has been checked.
    QPointer<LoginPageState> self(this);
    setSheetBusy(true);
    body.insert(QStringLiteral("isRoventoMode"), _isRoventoMode());
    // No time-out of its own: the sheet stays busy as long as the HTTP client waits.
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + path);
    request.json = std::move(body);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return std::nullopt;
    // Released before either outcome is handled, because the steps return at once while the sheet
    // is busy and a retry would otherwise be ignored.
    setSheetBusy(false);
    if (!response.errorText.isEmpty()) {
        emit errorShown(errorText(response.errorText));
        co_return std::nullopt;
    }
    co_return ResetAnswer{response.status, response.jsonObject()};
}

// The address is taken by value so that the coroutine frame owns it across the awaits; a reference
// could dangle by then.
QCoro::Task<void> LoginPageState::_sendResetCode(QString email)
{
    email = email.trimmed();
    if (_sheetBusy)
        co_return;
    if (email.isEmpty() || !email.contains(u'@') || !email.contains(u'.')) {
        emit errorShown(localizedText(u"pleaseEnterYourEmail", QStringLiteral("Please enter a valid email address")));
        co_return;
    }
    QPointer<LoginPageState> self(this);
    // (Literals stay out of co_await expressions: GCC 12 cannot keep them in the frame.)
    QString path = QStringLiteral("/api/auth/forgot-password");
    Json::Ordered body{{QStringLiteral("email"), email}};
    const auto answer = co_await sendResetRequest(std::move(path), std::move(body));
    if (!self || !answer)
        co_return;
    // Only the status decides here; unlike in the two later steps, the body is not read.
    if (answer->status != 200) {
        emit errorShown(localizedText(u"failedToSendResetCode", QStringLiteral("Failed to send reset code. Please try again.")));
        co_return;
    }
    // Kept only once the backend has accepted it, and before the next sheet opens, since both
    // later requests send this address.
    _resetEmail = email;
    co_await followWith(Sheet::VerifyResetCode, 300ms);
}

QCoro::Task<void> LoginPageState::_verifyResetCode(QString code)
{
    code = code.trimmed();
    if (_sheetBusy)
        co_return;
    // Counted after trimming, so " 12345678 " passes. Only the length is checked, not that the
    // characters are digits.
    if (code.size() != 8) {
        emit errorShown(localizedText(u"pleaseEnterThe8DigitCode", QStringLiteral("Please enter the 8-digit code")));
        co_return;
    }
    QPointer<LoginPageState> self(this);
    QString path = QStringLiteral("/api/auth/verify-reset-code");
    Json::Ordered body{{QStringLiteral("email"), _resetEmail}, {QStringLiteral("code"), code}};
    const auto answer = co_await sendResetRequest(std::move(path), std::move(body));
    if (!self || !answer)
        co_return;
    const QString invalid = localizedText(u"invalidOrExpiredCode", QStringLiteral("Invalid or expired code"));
    if (answer->status != 200) {
        emit errorShown(invalid);
        co_return;
    }
    if (!answer->body) {
        emit errorShown(errorText(notJson()));
        co_return;
    }
    // A status of 200 is not enough: anything but a true "success" is a refusal, shown with the
    // server's message or, without one, the same text as for a bad status.
    if (Json::boolean(*answer->body, {u"success"}) != true) {
        emit errorShown(Json::string(*answer->body, {u"message"}).value_or(invalid));
        co_return;
    }
    // The reset request sends the code again next to the address, so it has to outlive this sheet.
    _resetCode = code;
    co_await followWith(Sheet::NewPassword, 300ms);
}

QCoro::Task<void> LoginPageState::_resetPassword(QString newPassword, QString confirmation)
{
    if (_sheetBusy)
        co_return;
    // The password is not trimmed, unlike the address and the code, so spaces count towards the
    // eight characters.
    if (newPassword.size() < 8) {
        emit errorShown(localizedText(u"passwordMustBeAtLeast8Chars", QStringLiteral("Password must be at least 8 characters")));
        co_return;
    }
    if (newPassword != confirmation) {
        emit errorShown(localizedText(u"passwordsDoNotMatch", QStringLiteral("Passwords do not match")));
        co_return;
    }
    QPointer<LoginPageState> self(this);
    QString path = QStringLiteral("/api/auth/reset-password");
    Json::Ordered body{{QStringLiteral("email"), _resetEmail},
                       {QStringLiteral("code"), _resetCode},
                       {QStringLiteral("newPassword"), newPassword}};
    const auto answer = co_await sendResetRequest(std::move(path), std::move(body));
    if (!self || !answer)
        co_return;
    const QString failed = localizedText(u"failedToResetPassword", QStringLiteral("Failed to reset password"));
    if (answer->status != 200) {
        emit errorShown(failed);
        co_return;
    }
    if (!answer->body) {
        emit errorShown(errorText(notJson()));
        co_return;
    }
    if (Json::boolean(*answer->body, {u"success"}) != true) {
        emit errorShown(Json::string(*answer->body, {u"message"}).value_or(failed));
        co_return;
    }
    // Reached only on success. After a failure the sheet, the address and the code stay, so the
    // user can submit again.
    openSheet(Sheet::None);
    _resetEmail.clear();
    _resetCode.clear();
    emit successShown(localizedText(u"passwordResetSuccessful",
                                     QStringLiteral("Password reset successful! Please login with your new password.")));
}
