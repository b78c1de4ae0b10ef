/*
 * Builds requests against the configured base URL and turns a finished response into either
 * success or a text the user can be shown. `send` turns its JSON into bytes and hands over to
 * `sendJsonText`; that function and `get` each fill an `HttpRequest` and await `Http::send`. The
 * token is an argument, so a caller reads it with `storedAuthToken` first and passes it on.
 * `judge` sends nothing: the caller gives it the awaited response. No state is kept between calls.
 */
#include "shared/services/backend_api.h"

#include "config/api_config.h"
#include "core/json/json_fields.h"
#include "platform/platform.h"
#include "platform/secure_store.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;


namespace BackendApi {

QCoro::Task<std::optional<QString>> storedAuthToken()
{
    const SecretResult read = co_await Platform::secureStore().read(QStringLiteral("auth_token"));
    co_return read.ok ? read.value : std::nullopt;
}

QCoro::Task<HttpResponse> get(QString pathAndQuery, std::optional<QString> token,
                              std::optional<std::chrono::milliseconds> timeout)
{
    HttpRequest request;
    request.url = QUrl(ApiConfig::baseUrl() + pathAndQuery);
    request.headers = {{"Content-Type", "application/json"}};
    request.bearerToken = token.value_or(QString());
    request.timeout = timeout;
    co_return co_await Http::send(std::move(request));
}

QCoro::Task<HttpResponse> send(QByteArray method, QString path, std::optional<QString> token,
                               std::optional<Json::Ordered> json, std::optional<std::chrono::milliseconds> timeout)
{
    // Without `json` the body is empty rather than "{}", though the JSON content type is still
    // sent.
    const QByteArray body = json ? json->toJson() : QByteArray();
    co_return co_await sendJsonText(std::move(method), std::move(path), std::move(token), body, timeout);
}

QCoro::Task<HttpResponse> sendJsonText(QByteArray method, QString path, std::optional<QString> token, QByteArray body,
                                       std::optional<std::chrono::milliseconds> timeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(ApiConfig::baseUrl() + path);
    request.headers = {{"Content-Type", "application/json"}};
    request.bearerToken = token.value_or(QString());
    request.body = std::move(body);
    request.timeout = timeout;
    co_return co_await Http::send(std::move(request));
}

Outcome judge(const HttpResponse &response, const QString &fallback, std::initializer_list<QStringView> messageKeys)
{
    Outcome outcome;
    // The connection's error wins over whatever status the response holds, and is passed on
    // without the "Exception: " prefix.
    if (!response.errorText.isEmpty()) {
        outcome.failure = response.errorText;
        return outcome;
    }
    // Even a 201 or 204 fails here, and the reply's own message is not consulted.
    if (response.status != 200) {
        outcome.failure = QStringLiteral("Exception: Server error: ") + QString::number(response.status);
        return outcome;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        outcome.failure = QStringLiteral("FormatException: the reply is not a JSON object");
        return outcome;
    }
    // Filled in before `success` is looked at, so the body of a refused action stays readable; the
    // earlier returns leave it empty.
    outcome.body = *body;
    // Needs the JSON boolean: the string "true" or the number 1 counts as a refusal.
    if (body->value(QLatin1StringView("success")) == QJsonValue(true)) {
        outcome.ok = true;
        return outcome;
    }
    QString message = fallback;
    for (QStringView key : messageKeys) {
        const QJsonValue value = body->value(key);
        // The first key that is present and not null ends the search, even when its value yields
        // no text; then the fallback is used, not the next key.
        if (!value.isUndefined() && !value.isNull()) {
            message = Json::asText(value).value_or(fallback);
            break;
        }
    }
    outcome.failure = QStringLiteral("Exception: ") + message;
    return outcome;
}

Outcome judge(const HttpResponse &response, const QString &fallback)
{
    return judge(response, fallback, {u"message"});
}

} // namespace BackendApi

QString BackendApi::bodyExcerpt(const QByteArray &body)
{
    // Counted in bytes before decoding: a body of 1000 bytes gives its first 300, then "… (1000
    // bytes)".
    constexpr qsizetype shown = 300;
    const QString text = QString::fromUtf8(body.left(shown));
    return body.size() > shown ? text + u"… ("_s + QString::number(body.size()) + u" bytes)"_s : text;
}
