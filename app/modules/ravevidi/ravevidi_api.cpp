/*
 * Reads the bearer token from the secure store and sends GET requests through the shared HTTP
 * client. The two coroutines share no state, so a caller fetches the token first and passes it in.
 */
#include "modules/ravevidi/ravevidi_api.h"

#include "config/api_config.h"
#include "platform/platform.h"
#include "platform/secure_store.h"

namespace RavevidiApi {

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
    // A missing token becomes an empty string, for which no `Authorization` header is sent.
    request.bearerToken = token.value_or(QString());
    request.timeout = timeout;
    co_return co_await Http::send(std::move(request));
}

} // namespace RavevidiApi
