#include "shared/services/two_factor_service.h"

#include "config/api_config.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/console.h"
#include "shared/json/json_fields.h"
#include "shared/net/http_client.h"

#include <QUrl>

QCoro::Task<std::optional<TwoFactorStatus>> TwoFactorService::getTwoFactorStatus()
{
    const std::optional<QString> userId
        = Platform::preferences().firstString({QStringLiteral("user_id"), QStringLiteral("username")});
    if (!userId) {
        consoleLine(QStringLiteral("No userId found"));
        co_return std::nullopt;
    }
    const SecretResult token = co_await Platform::secureStore().read(QStringLiteral("auth_token"));
    if (!token.ok) {
        consoleLine(QStringLiteral("Error getting 2FA status: ") + token.error);
        co_return std::nullopt;
    }

    HttpRequest request;
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/user-settings"));
    // Encoded whole, so an id can never add a parameter of its own.
    request.url.setQuery(QStringLiteral("userId=") + QString::fromLatin1(QUrl::toPercentEncoding(*userId)));
    request.headers = {{"Content-Type", "application/json"}};
    request.bearerToken = token.value.value_or(QString());
    const HttpResponse response = co_await Http::send(std::move(request));

    if (!response.errorText.isEmpty()) {
        consoleLine(QStringLiteral("Error getting 2FA status: ") + response.errorText);
        co_return std::nullopt;
    }
    consoleLine(QStringLiteral("2FA Status Response: ") + QString::number(response.status));
    if (response.status != 200) {
        consoleLine(QStringLiteral("Failed to get 2FA status: ") + QString::number(response.status));
        co_return std::nullopt;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(QStringLiteral("Error getting 2FA status: the answer is not a JSON object"));
        co_return std::nullopt;
    }
    const QJsonObject data = Json::object(*body, {u"data"}).value_or(QJsonObject());
    co_return TwoFactorStatus{Json::boolean(data, {u"twoFactorEnabled"}).value_or(false),
                              Json::text(data, {u"twoFactorCode"})};
}

QCoro::Task<std::optional<QString>> TwoFactorService::getLocalTwoFactorCode()
{
    const SecretResult code = co_await Platform::secureStore().read(QStringLiteral("two_factor_code"));
    if (!code.ok) {
        consoleLine(QStringLiteral("Error getting local 2FA code: ") + code.error);
        co_return std::nullopt;
    }
    co_return code.value;
}
