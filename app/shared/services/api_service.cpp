/*
 * Signs a user in through two POST calls, login and verify2FA, and reports each outcome as an
 * ApiResult. Both follow one path: signInRequest builds the request, Http::send is awaited,
 * readAnswer yields a record or a connection error, and the status then selects the result. A 202
 * hands back the user id and step for the next verify2FA call, which may itself answer 202 and ask
 * for a further code. The token is only returned; nothing here stores it.
 */
#include "shared/services/api_service.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/login_response_record.h"

#include <QUrl>

namespace {

using namespace std::chrono_literals;

// Nominal limits: signInRequest passes them through the platform clock's scaling. The console line
// for a login time-out spells out 30 seconds as text, so it has to change together with this
// value.
constexpr auto loginTimeout = 30s;
constexpr auto verifyTimeout = 15s;

const QString ruleLine(50, u'=');

// Why an exchange gave no usable answer; becomes "Connection error: " + text.
struct ExchangeError {
    // Used only for login's console output; the caller receives just the text.
    QString type;   // "Timeout", "NetworkError" or "FormatError"
    QString text;
};

// The answer read as a sign-in record, or why it cannot be. The body is decoded before the
// status is looked at: an answer that is not JSON is a connection error whatever its status.
struct Exchange {
    // Holds nothing from the server when `error` is set, so the error has to be checked first.
    LoginResponseRecord reply;
    std::optional<ExchangeError> error;
};

Exchange readAnswer(const HttpResponse &response)
{
    // Tested before the error text, so a time-out gets this fixed wording even if the response
    // carries a text as well.
    if (response.timedOut)
        return {{}, ExchangeError{QStringLiteral("Timeout"), QStringLiteral("Request timeout")}};
    if (!response.errorText.isEmpty())
        return {{}, ExchangeError{QStringLiteral("NetworkError"), response.errorText}};
    // A 502 with an HTML page ends here and reaches the caller as a connection error.
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        return {{}, ExchangeError{QStringLiteral("FormatError"), QStringLiteral("The answer is not a JSON object")}};
    return {LoginResponseRecord::fromJson(*body), std::nullopt};
}

// The path is appended directly to a base that ends in "/api", so it must begin with a slash.
HttpRequest signInRequest(const QString &path, Json::Ordered body, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiService::baseUrl() + path);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.json = std::move(body);
    request.timeout = Platform::clock().scaled(timeout);
    return request;
}

// The text is stored twice, prefixed for display and bare in `connectionFailure`, so a caller can
// recognise this case and word it differently. The results made here do not pass through
// withStatus, even when a status did arrive.
ApiResult connectionError(const QString &text)
{
    ApiResult result;
    result.message = QStringLiteral("Connection error: ") + text;
    result.connectionFailure = text;
    return result;
}

// Fixed wording for a 200 without a token: the server's own message is left out, as it may well
// speak of success.
ApiResult refusal(const QString &message)
{
    ApiResult result;
    result.message = message;
    return result;
}

// The status stays with the outcome: screens that word a refusal by it need it.
ApiResult withStatus(ApiResult result, int status)
{
    result.status = status;
    return result;
}

// The server's message wins over the fallback. Extra flags, the step and the user id are added by
// the branch that calls this.
ApiResult failure(const LoginResponseRecord &reply, const QString &fallback)
{
    ApiResult result;
    result.message = reply.message.value_or(fallback);
    return result;
}

// Status 200. Without a token there is no session to start: a sign-in with an empty token
// would store nothing usable and fail on the first request, so it is refused here.
std::optional<ApiResult> signedIn(const LoginResponseRecord &reply, const QString &defaultMessage)
{
    // Nothing is returned instead of a failed result, so that each caller logs and words its own
    // refusal.
    if (!reply.hasToken())
        return std::nullopt;
    ApiResult result;
    result.success = true;
    result.user = reply.user;
    result.token = reply.token;
    result.message = reply.message.value_or(defaultMessage);
    return result;
}

// Goes to the console only; the caller sees the general refusal text.
const QString missingTokenText = QStringLiteral("the answer holds no session token");

} // namespace

QString ApiService::baseUrl()
{
    return ApiConfig::baseUrl() + QStringLiteral("/api");
}

// The parameters are taken by value because the coroutine uses them after it may have been
// suspended, when a caller's temporaries could be gone.
QCoro::Task<ApiResult> ApiService::login(QString email, bool isRoventoMode, QString password,
                                          std::optional<QString> twoFACode)
{
    const QString fullUrl = baseUrl() + QStringLiteral("/auth/login");
    consoleLine(ruleLine);
    consoleLine(QStringLiteral("🌐 API SERVICE LOGIN CALL"));
    consoleLine(ruleLine);
    consoleLine(QStringLiteral("🔗 Base URL: ") + baseUrl());
    consoleLine(QStringLiteral("🔗 Full URL: ") + fullUrl);
    // Only the presence of a code is printed; the e-mail, the password and the code itself stay
    // out of the console.
    consoleLine(QStringLiteral("🔑 Has 2FA Code: ") + consoleFlag(twoFACode.has_value()));
    consoleLine(QStringLiteral("🚗 Rovento Mode: ") + consoleFlag(isRoventoMode));
    consoleLine(QStringLiteral("📡 Sending HTTP POST request..."));

    Json::Ordered body{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("isRoventoMode"), isRoventoMode}};
    // Without a code the key is left out of the body, not sent as null.
    if (twoFACode)
        body.insert(QStringLiteral("twoFACode"), *twoFACode);
    const HttpResponse response = co_await Http::send(signInRequest(QStringLiteral("/auth/login"), body, loginTimeout));

    // Other transport errors print nothing at this point; the error block below reports them.
    if (response.timedOut)
        consoleLine(QStringLiteral("❌ REQUEST TIMEOUT after 30 seconds"));
    else if (response.errorText.isEmpty()) {
        consoleLine(QStringLiteral("📥 Response received!"));
        consoleLine(QStringLiteral("📥 Status code: ") + QString::number(response.status));
    }
    const Exchange exchange = readAnswer(response);
    if (const auto &error = exchange.error) {
        consoleLine(ruleLine);
        consoleLine(QStringLiteral("💥 API SERVICE LOGIN ERROR"));
        consoleLine(QStringLiteral("Error type: ") + error->type);
        consoleLine(QStringLiteral("Error: ") + error->text);
        consoleLine(QStringLiteral("🌐 Was trying: ") + fullUrl);
        consoleLine(ruleLine);
        co_return connectionError(error->text);
    }

    const LoginResponseRecord &reply = exchange.reply;
    switch (response.status) {
    case 200:
        // A 200 alone is not a success: it also takes a token, and without one the result is a
        // refusal that still carries status 200.
        if (auto result = signedIn(reply, QString())) {
            consoleLine(QStringLiteral("✅ Login successful"));
            co_return withStatus(*result, response.status);
        }
        consoleLine(QStringLiteral("❌ Login failed: ") + missingTokenText);
        co_return withStatus(refusal(QStringLiteral("Login failed")), response.status);
    // The status alone selects this branch and the flag is copied as the reply states it, so a 202
    // that omits it returns `requiresTwoFA` false. In verify2FA the flag is part of the condition.
    case 202: {
        consoleLine(QStringLiteral("🔐 2FA required"));
        ApiResult result = failure(reply, QStringLiteral("2FA required"));
        result.requiresTwoFA = reply.requiresTwoFA.value_or(false);
        result.step = reply.step;
        result.userId = reply.userId;
        co_return withStatus(std::move(result), response.status);
    }
    case 403:
        // An unset flag does not equal true, so a 403 for another reason leaves the switch and
        // ends as an ordinary failure with the server's message.
        if (reply.requiresEmailVerification == true) {
            consoleLine(QStringLiteral("📧 Email verification required"));
            ApiResult result = failure(reply, QStringLiteral("Please verify your email address first"));
            result.requiresEmailVerification = true;
            result.userId = reply.userId;
            co_return withStatus(std::move(result), response.status);
        }
        break;
    default:
        break;
    }
    consoleLine(QStringLiteral("❌ Login failed: ") + reply.message.value_or(QString()));
    co_return withStatus(failure(reply, QStringLiteral("Login failed")), response.status);
}

// The user id stays a QJsonValue so that it goes back in the JSON type it came in, number or text.
QCoro::Task<ApiResult> ApiService::verify2FA(QString code, bool isRoventoMode, QJsonValue userId)
{
    // The id the sign-in answer handed over may be a one-time ticket of the pending sign-in:
    // it is not printed.
    consoleLine(QStringLiteral("🔐 Verifying 2FA code"));
    const Json::Ordered body{{QStringLiteral("userId"), userId},
                             {QStringLiteral("twoFACode"), code},
                             {QStringLiteral("isRoventoMode"), isRoventoMode}};
    const HttpResponse response
        = co_await Http::send(signInRequest(QStringLiteral("/auth/verify-2fa"), body, verifyTimeout));

    if (response.errorText.isEmpty())
        consoleLine(QStringLiteral("📥 2FA Response status: ") + QString::number(response.status));
    const Exchange exchange = readAnswer(response);
    if (const auto &error = exchange.error) {
        consoleLine(QStringLiteral("💥 2FA verification error: ") + error->text);
        co_return connectionError(error->text);
    }

    const LoginResponseRecord &reply = exchange.reply;
    // A 200 without a token is refused here and does not reach the 202 check or the general
    // failure below.
    if (response.status == 200) {
        if (auto result = signedIn(reply, QStringLiteral("2FA verified successfully"))) {
            consoleLine(QStringLiteral("✅ 2FA verification successful"));
            co_return withStatus(*result, response.status);
        }
        consoleLine(QStringLiteral("❌ 2FA verification failed: ") + missingTokenText);
        co_return withStatus(refusal(QStringLiteral("2FA verification failed")), response.status);
    }
    // The first code was accepted but another is needed. The step and user id come from this
    // reply, so the next call should use them and not those of the sign-in. A 202 without the flag
    // falls through to the general failure.
    if (response.status == 202 && reply.requiresTwoFA == true) {
        consoleLine(QStringLiteral("🔐 Static code verified, now requiring email code"));
        ApiResult result = failure(reply, QStringLiteral("Email code required"));
        result.requiresTwoFA = true;
        result.step = reply.step;
        result.userId = reply.userId;
        co_return withStatus(std::move(result), response.status);
    }
    consoleLine(QStringLiteral("❌ 2FA verification failed: ") + reply.message.value_or(QString()));
    co_return withStatus(failure(reply, QStringLiteral("2FA verification failed")), response.status);
}
