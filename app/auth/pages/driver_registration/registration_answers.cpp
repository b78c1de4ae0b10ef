/*
 * Turns form values into what is posted, and HTTP answers into what the driver reads. Answers are
 * judged in a fixed order: transport error, status, JSON body, success flag. The code check and
 * the resend share one reader that boils an answer down to a failure text; that text is searched
 * for known words to choose a CodeFailure, and a last function makes the banner from it. No call
 * depends on an earlier one.
 */
#include "auth/pages/driver_registration/registration_answers.h"

#include "shared/services/app_localizations.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The status is appended to it, so a 500 reads "Server error: 500". The code answers are later
// recognised by the "500" in this text, so the number has to stay in it.
const QString serverErrorPrefix = QStringLiteral("Server error: ");

// The answer's `message` when it is a text.
std::optional<QString> answerMessage(const QJsonObject &answer)
{
    const QJsonValue message = answer.value(QStringLiteral("message"));
    if (message.isString())
        return message.toString();
    return std::nullopt;
}

// Only a JSON true counts. A missing key, the number 1 or the text "true" all read as a refusal.
bool answerSucceeded(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("success")) == QJsonValue(true);
}

// What a code check or resend failed with, as the text the banners are chosen by: the status,
// the server's message, or the transport's own description.
struct CodeAnswerFailure {
    // False by default, so an empty `{}` means success.
    bool failed = false;
    // Taken from the response only with a transport error; the other failures leave it false.
    bool timedOut = false;
    QString text;
};

// `withoutMessage` stands in when an answer with status 200 refuses but has no text as its
// message. For any other status the body is not read: a 400 with a message still gives "Server
// error: 400".
CodeAnswerFailure codeAnswerFailure(const HttpResponse &response, const QString &withoutMessage)
{
    if (!response.errorText.isEmpty())
        return {true, response.timedOut, response.errorText};
    if (response.status != 200)
        return {true, false, serverErrorPrefix + QString::number(response.status)};
    const std::optional<QJsonObject> answer = response.jsonObject();
    if (!answer)
        return {true, false, QStringLiteral("FormatException: the answer is not a JSON object")};
    if (answerSucceeded(*answer))
        return {};
    return {true, false, answerMessage(*answer).value_or(withoutMessage)};
}

} // namespace

namespace DriverRegistrationAnswers {

// For example, "  Ana  de la   Cruz " becomes "ANA DE LA CRUZ". The pattern is built at the first
// call and then reused.
QString normalizedName(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.trimmed().replace(blanks, QStringLiteral(" ")).toUpper();
}

QString expectedSignatureName(const QString &firstName, const QString &lastName)
{
    // If one of the names is empty, the joining blank ends up at the edge and normalizedName trims
    // it away, so no stray blank is demanded of the signature.
    return normalizedName(firstName.trimmed() + u' ' + lastName.trimmed());
}

QJsonValue submittedBirthdate(const QJsonValue &birthdate)
{
    if (!birthdate.isString())
        return birthdate;
    const QString text = birthdate.toString();
    if (text.isEmpty() || !text.contains(u'/'))
        return birthdate;
    // The parts are read as month, day and year. "12/25/1988" gives "1988-12-25", and a single
    // digit is padded with a zero; "3/1990" has two parts and stays as it is.
    const QStringList parts = text.split(u'/');
    if (parts.size() != 3)
        return birthdate;
    return QString(parts[2] + u'-' + parts[0].rightJustified(2, u'0') + u'-' + parts[1].rightJustified(2, u'0'));
}

QJsonObject submittedRecord(const QJsonObject &record)
{
    // The change is made in a copy, so the caller's record keeps the birthdate as it was typed. A
    // record without that key gets none added.
    QJsonObject copy = record;
    const auto found = copy.find(QStringLiteral("birthdate"));
    if (found != copy.end())
        found.value() = submittedBirthdate(found.value());
    return copy;
}

// Both "Duplicate entry" and the field's word must occur, in this exact case. The user name is
// looked for first, so it wins in a message that names both. An unmapped message comes back
// identical, which submissionFailure relies on.
QString mappedDuplicate(const QString &message)
{
    if (message.contains(QStringLiteral("Duplicate entry"))) {
        if (message.contains(QStringLiteral("username")))
            return localizedText(u"usernameAlreadyTaken",
                                 QStringLiteral("This username is already taken. Please choose a different username."));
        if (message.contains(QStringLiteral("email")))
            return localizedText(u"emailAlreadyRegistered",
                                 QStringLiteral("This email is already registered. Please use a different email."));
    }
    return message;
}

std::optional<QString> submissionFailure(const HttpResponse &response)
{
    if (!response.errorText.isEmpty())
        return response.timedOut ? QStringLiteral("Connection timeout. Please try again.") : response.errorText;
    const QString serverError = serverErrorPrefix + QString::number(response.status);
    const std::optional<QJsonObject> answer = response.jsonObject();
    if (response.status != 200) {
        if (!answer)
            return serverError;
        // Without a message this is already the status text, which the checks below leave as it
        // is.
        const QString message = answerMessage(*answer).value_or(serverError);
        const QString mapped = mappedDuplicate(message);
        // A difference means that a duplicate was recognised, and its translated text can be
        // shown.
        if (mapped != message)
            return mapped;
        // Only a message about the user name is the server's own words; others would leak
        // internals the driver cannot act on.
        return message.contains(QStringLiteral("username")) ? message : serverError;
    }
    if (!answer)
        return QStringLiteral("FormatException: the answer is not a JSON object");
    if (answerSucceeded(*answer))
        return std::nullopt;
    // With status 200 the server's own message is shown unless it names a known duplicate; without
    // one, the general failure text is used.
    return mappedDuplicate(answerMessage(*answer).value_or(localizedText(u"registrationFailed",
                                                                         QStringLiteral("Registration Failed"))));
}

CodeFailure verifyFailure(const HttpResponse &response)
{
    const CodeAnswerFailure failure = codeAnswerFailure(
        response, localizedText(u"invalidVerificationCode", QStringLiteral("Invalid verification code")));
    if (!failure.failed)
        return CodeFailure::None;
    // Looked for before "500", so a message containing both counts as a wrong code. A status of
    // 500 goes on to ServerError, while a 503 matches neither word and ends as Failed.
    if (failure.text.contains(QStringLiteral("Invalid")))
        return CodeFailure::InvalidCode;
    if (failure.text.contains(QStringLiteral("500")))
        return CodeFailure::ServerError;
    if (failure.timedOut)
        return CodeFailure::Timeout;
    return CodeFailure::Failed;
}

// Reads like verifyFailure but without the test for "Invalid": a refusal with that word ends as
// Failed, unless "500" also occurs in it.
CodeFailure resendFailure(const HttpResponse &response)
{
    const CodeAnswerFailure failure =
        codeAnswerFailure(response, localizedText(u"failedToResendCode", QStringLiteral("Failed to resend code")));
    if (!failure.failed)
        return CodeFailure::None;
    if (failure.text.contains(QStringLiteral("500")))
        return CodeFailure::ServerError;
    if (failure.timedOut)
        return CodeFailure::Timeout;
    return CodeFailure::Failed;
}

// There is no default label, so a compiler that checks switches can point out a new enumerator.
// Failed leaves the switch and takes the general text after it.
QString verifyFailureText(CodeFailure failure)
{
    switch (failure) {
    case CodeFailure::None:
        return {};
    case CodeFailure::InvalidCode:
        return localizedText(u"invalidCodeCheckAndTryAgain", QStringLiteral("Invalid code. Please check and try again."));
    case CodeFailure::ServerError:
        return localizedText(u"serverErrorContactSupport",
                             QStringLiteral("Server error. Please try again or contact support."));
    case CodeFailure::Timeout:
        return localizedText(u"connectionTimeoutTryAgain",
                             QStringLiteral("Connection timeout. Please check your internet and try again."));
    case CodeFailure::Failed:
        break;
    }
    return localizedText(u"verificationFailed", QStringLiteral("Verification failed. Please try again."));
}

QString resendFailureText(CodeFailure failure)
{
    switch (failure) {
    case CodeFailure::None:
        return {};
    case CodeFailure::ServerError:
        return localizedText(u"serverErrorContactSupport",
                             QStringLiteral("Server error. Please try again or contact support."));
    case CodeFailure::Timeout:
        return localizedText(u"connectionTimeoutCheckInternet",
                             QStringLiteral("Connection timeout. Please check your internet."));
    // resendFailure does not produce InvalidCode; it is listed to cover the whole enum and shares
    // the general text.
    case CodeFailure::InvalidCode:
    case CodeFailure::Failed:
        break;
    }
    return localizedText(u"failedToResendCodeTryAgain", QStringLiteral("Failed to resend code. Please try again."));
}

} // namespace DriverRegistrationAnswers
