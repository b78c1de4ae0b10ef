/*
 * Reads and changes the user's second-factor setting on the backend and keeps a copy of the code
 * in the secure store. The status query and both changes build their request through one helper,
 * which needs a stored user and a readable secure store. A change goes to the backend first and
 * touches the local copy only once accepted, so a refusal leaves that copy as it was. Failures are
 * printed and come back as false or as nothing.
 */
#include "shared/services/two_factor_service.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QUrl>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// A request about the signed-in user's settings (`/api/user-settings?userId=`), or nothing
// when no user is stored or the keyring cannot be read (printed with `errorPrefix`).
QCoro::Task<std::optional<HttpRequest>> userSettingsRequest(QByteArray method, QString errorPrefix)
{
    const std::optional<QString> userId
        = Platform::preferences().firstString({QStringLiteral("user_id"), QStringLiteral("username")});
    // Tested before the secure store is read, so without a user neither the keyring nor the
    // network is used.
    if (!userId) {
        consoleLine(QStringLiteral("No userId found"));
        co_return std::nullopt;
    }
    const SecretResult token = co_await Platform::secureStore().read(QStringLiteral("auth_token"));
    if (!token.ok) {
        consoleLine(errorPrefix + token.error);
        co_return std::nullopt;
    }

    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/user-settings"));
    // Encoded whole, so an id can never add a parameter of its own.
    request.url.setQuery(QStringLiteral("userId=") + QString::fromLatin1(QUrl::toPercentEncoding(*userId)));
    request.headers = {{"Content-Type", "application/json"}};
    // A store that reads well but holds no token still yields a request, with an empty bearer
    // token; only a failed read stops it above.
    request.bearerToken = token.value.value_or(QString());
    co_return request;
}

// `PUT /api/user-settings` with `settings`; true when the backend took them.
QCoro::Task<bool> putUserSettings(QJsonObject settings, QString errorPrefix, QString failurePrefix)
{
    std::optional<HttpRequest> request = co_await userSettingsRequest("PUT", errorPrefix);
    if (!request)
        co_return false;
    request->json = std::move(settings);
    request->timeout = Platform::clock().scaled(15s);
    const HttpResponse response = co_await Http::send(std::move(*request));

    if (!response.errorText.isEmpty()) {
        consoleLine(errorPrefix + response.errorText);
        co_return false;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    // The flag is optional, so this comparison holds only for an explicit false. A 200 with
    // "success": false is a failure, while a 200 without the flag, or without a JSON object,
    // counts as accepted.
    if (!response.isOk() || (body && Json::boolean(*body, {u"success"}) == false)) {
        consoleLine(failurePrefix + QString::number(response.status));
        co_return false;
    }
    co_return true;
}

} // namespace

// Nothing means the status could not be learned, which callers must keep apart from a status that
// says disabled.
QCoro::Task<std::optional<TwoFactorStatus>> TwoFactorService::getTwoFactorStatus()
{
    const QString errorPrefix = QStringLiteral("Error getting 2FA status: ");
    std::optional<HttpRequest> request = co_await userSettingsRequest("GET", errorPrefix);
    if (!request)
        co_return std::nullopt;
    const HttpResponse response = co_await Http::send(std::move(*request));

    if (!response.errorText.isEmpty()) {
        consoleLine(errorPrefix + response.errorText);
        co_return std::nullopt;
    }
    consoleLine(QStringLiteral("2FA Status Response: ") + QString::number(response.status));
    if (response.status != 200) {
        consoleLine(QStringLiteral("Failed to get 2FA status: ") + QString::number(response.status));
        co_return std::nullopt;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(errorPrefix + QStringLiteral("the answer is not a JSON object"));
        co_return std::nullopt;
    }
    // An object without a data part is read as an empty one, so the result is disabled with no
    // code rather than nothing.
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
    // Empty when no code is stored, so a caller cannot tell that from a failed read, which is told
    // apart only in the printed line.
    co_return code.value;
}

bool TwoFactorService::isValidTwoFactorCode(const QString &code)
{
    // The range test admits only the digits 0 to 9, not those of other scripts. "12345678" passes;
    // "1234567" fails on length and "1234 678" on the blank. The length test also rejects an empty
    // text, which all_of alone would accept.
    return code.size() == 8 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QCoro::Task<bool> TwoFactorService::saveTwoFactorCode(QString code)
{
    // Checked before anything is sent, so a malformed code reaches neither the backend nor the
    // secure store.
    if (!isValidTwoFactorCode(code)) {
        consoleLine(QStringLiteral("❌ 2FA code not saved: it must be exactly 8 digits"));
        co_return false;
    }
    // The switch and the code travel in one request, so enabling does not depend on a second call.
    const QJsonObject settings{{QStringLiteral("twoFactorEnabled"), true}, {QStringLiteral("twoFactorCode"), code}};
    const bool saved = co_await putUserSettings(settings, QStringLiteral("❌ Error saving 2FA code: "),
                                                QStringLiteral("❌ Failed to save 2FA code: "));
    if (!saved)
        co_return false;
    // The backend already has the code by now, so a failed local write is only printed and the
    // result stays true; getLocalTwoFactorCode then does not reflect this save.
    const SecretResult kept = co_await Platform::secureStore().write(QStringLiteral("two_factor_code"), code);
    if (!kept.ok)
        consoleLine(QStringLiteral("⚠️ 2FA code saved, but not kept on this device: ") + kept.error);
    consoleLine(QStringLiteral("✅ 2FA code saved"));
    co_return true;
}

QCoro::Task<bool> TwoFactorService::disableTwoFactor()
{
    const QJsonObject settings{{QStringLiteral("twoFactorEnabled"), false}};
    const bool saved = co_await putUserSettings(settings, QStringLiteral("❌ Error disabling 2FA: "),
                                                QStringLiteral("❌ Failed to disable 2FA: "));
    if (!saved)
        co_return false;
    // Removed only after the backend has switched the factor off; the other way round, a refused
    // request would leave it enabled with the local code gone. A failed removal does not change
    // the result.
    const SecretResult dropped = co_await Platform::secureStore().remove(QStringLiteral("two_factor_code"));
    if (!dropped.ok)
        consoleLine(QStringLiteral("⚠️ 2FA disabled, but the code kept on this device could not be removed: ")
                    + dropped.error);
    consoleLine(QStringLiteral("✅ 2FA disabled"));
    co_return true;
}
