/*
 * Turns an HTTP response into either a JSON body or one typed error. readAnswer() sorts out
 * failures of the exchange, and readSuccessAnswer() builds on it to check the backend's own
 * verdict. tr() looks up texts, with an English fallback.
 */
#include "auth/pages/driver_registration/driver_registration_answers.h"

#include "core/json/json_fields.h"

namespace DriverRegistration {

DriverAnswer readAnswer(const HttpResponse &response)
{
    DriverAnswer answer;
    // The time-out is tested first, because a response that also has status 0 or an error text
    // would otherwise be reported as Network.
    if (response.timedOut) {
        answer.error = DriverRequestError{DriverRequestError::Kind::Timeout, QStringLiteral("TimeoutException"), 0};
        return answer;
    }
    if (!response.errorText.isEmpty() || response.status == 0) {
        answer.error = DriverRequestError{DriverRequestError::Kind::Network,
                                          QStringLiteral("SocketException: ") + response.errorText, 0};
        return answer;
    }
    // Only 200 passes; a 204, for example, becomes a Status error carrying 204.
    if (response.status != 200) {
        answer.error = DriverRequestError{DriverRequestError::Kind::Status,
                                          QStringLiteral("Server error: ") + QString::number(response.status),
                                          response.status};
        return answer;
    }
    std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        answer.error = DriverRequestError{DriverRequestError::Kind::Format,
                                          QStringLiteral("FormatException: the answer is not a JSON object"), 200};
        return answer;
    }
    answer.body = std::move(body);
    return answer;
}

DriverAnswer readSuccessAnswer(const HttpResponse &response, const QString &fallback)
{
    DriverAnswer answer = readAnswer(response);
    if (!answer.ok())
        return answer;
    // The comparison is strict: a missing field, the text "true" or the number 1 all count as
    // refused.
    if (answer.body->value(QLatin1String("success")) == QJsonValue(true))
        return answer;
    const QString message = Json::text(*answer.body, {u"message"}).value_or(QString());
    answer.error = DriverRequestError{DriverRequestError::Kind::Refused, message.isEmpty() ? fallback : message, 200};
    // The body goes once the error is set, because ok() looks only at the body.
    answer.body.reset();
    return answer;
}

} // namespace DriverRegistration

#include "shared/services/app_localizations.h"

QString DriverRegistration::tr(const QString &key, const QString &english)
{
    const AppLocalizations *localizations = AppLocalizations::of();
    if (!localizations)
        return english;
    const QString text = localizations->tr(key);
    // A lookup that returns the key itself counts as missing, so "continueAction" coming back
    // unchanged gives the English text.
    return text == key ? english : text;
}
