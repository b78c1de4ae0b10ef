// Health of the server (the application's start-up probe asks it first; it takes a backend on
// this machine only when this answer names the development server), the push device
// registration and the driver location reports.
#include "dev_routes.h"
#include "dev_seed.h"

#include "config/api_config.h"

#include <QDateTime>

namespace {

// Neither the request nor the seed is read, so the answer needs no signed-in caller and stays the
// same whatever state the data is in.
FakeResponse health(const FakeRequest &, DevSeed &)
{
    return FakeResponse::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                               {QStringLiteral("service"), QLatin1String(ApiConfig::developmentServerName)}});
}

// Tokens are kept per account under the account id, so an account has one token at a time and a
// later registration overwrites the earlier one.
FakeResponse registerPushToken(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    // The account may be read only past this check; otherwise the refusal that Dev::caller
    // prepared goes back as it is.
    if (!caller)
        return caller.refusal;
    // A missing field or a value that is not a string also reads as empty here, and ends in the
    // 400 below.
    const QString token = request.jsonObject().value(QStringLiteral("fcmToken")).toString();
    if (token.isEmpty())
        return Dev::failure(400, QStringLiteral("fcmToken is required"));
    // JSON object keys are strings, so a numeric id such as 7 is stored under "7".
    seed.objectRef(QStringLiteral("pushTokens")).insert(caller.account->value(QStringLiteral("id")).toVariant().toString(), token);
    return Dev::success({{QStringLiteral("message"), QStringLiteral("FCM token saved")}});
}

// The last position of each driver, for the merchants' live view.
FakeResponse reportDriverLocation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (caller.account->value(QStringLiteral("userType")).toString() != QLatin1String("Driver"))
        return Dev::failure(403, QStringLiteral("Only drivers report a location"));
    const QJsonObject body = request.jsonObject();
    const QJsonValue lat = body.value(QStringLiteral("lat"));
    const QJsonValue lng = body.value(QStringLiteral("lng"));
    // Only JSON numbers pass, so "52.1" in quotes is refused. The limits themselves are allowed: a
    // latitude of 90 or -90 is accepted, 90.01 is not.
    if (!lat.isDouble() || !lng.isDouble() || qAbs(lat.toDouble()) > 90 || qAbs(lng.toDouble()) > 180)
        return Dev::failure(400, QStringLiteral("lat and lng must be degrees"));
    // The whole entry is replaced, and its time is the server's clock in UTC rather than anything
    // the driver sent.
    seed.objectRef(QStringLiteral("driverLocations"))
        .insert(caller.account->value(QStringLiteral("id")).toVariant().toString(),
                QJsonObject{{QStringLiteral("lat"), lat}, {QStringLiteral("lng"), lng},
                            {QStringLiteral("updatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    return Dev::success({{QStringLiteral("message"), QStringLiteral("Location updated")}});
}

// The handlers are local to this file, so this table is what ties them to a method and path.
const DevRouteGroup core(QStringLiteral("core"), [] {
    return QList<DevRoute>{
        {"GET", QStringLiteral("/api/health"), health},
        {"POST", QStringLiteral("/api/auth/fcm-token"), registerPushToken},
        {"PATCH", QStringLiteral("/api/driver/location"), reportDriverLocation},
    };
});

} // namespace
