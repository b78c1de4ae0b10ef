// The development server's driver home routes take paths and queries from anyone on this
// machine: whatever arrives, an answer has a known status and is a JSON object, a driver never
// reads another driver's profile, vehicles, loads or figures, and a switch of the primary
// vehicle never touches another driver's vehicles.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject homeOf(const QString &marker, int firstVehicle)
{
    QJsonArray vehicles;
    for (int i = 0; i < 2; ++i) {
        vehicles.append(QJsonObject{{"id", firstVehicle + i},
                                    {"license_plate", marker + QStringLiteral("-plate")},
                                    {"is_primary_vehicle", i == 0 ? 1 : 0}});
    }
    return QJsonObject{
        {"profile", QJsonObject{{"profile_image", marker + QStringLiteral("-picture")}}},
        {"stats", QJsonObject{{"averageRating", 4.5}}},
        {"monthly", QJsonArray{QJsonObject{{"deliveries", 3}, {"earnings", marker == QStringLiteral("alpha") ? 1234.5 : 9876.5}}}},
        {"vehicles", vehicles},
        {"occupiedSections", QJsonObject{{QString::number(firstVehicle),
                                          QJsonArray{QJsonObject{{"section_index", 0}, {"load_product", marker + QStringLiteral("-load")}}}}}},
    };
}

DevSeed driverSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'd');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"},
                                       {"email", "alpha-mail@x.test"}, {"password", QJsonObject{{"hash", "alpha-hash"}}}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"},
                                       {"email", "beta-mail@x.test"}, {"password", QJsonObject{{"hash", "beta-hash"}}}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.objectRef(QStringLiteral("driverHomes")) = QJsonObject{{"2", homeOf(QStringLiteral("alpha"), 300)},
                                                               {"6", homeOf(QStringLiteral("beta"), 600)}};
    return seed;
}

const QList<DevRoute> &driverHomeRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/rovento/profile/:username"), QStringLiteral("/api/driver/all-users"),
        QStringLiteral("/api/rovento/vehicles/:id"), QStringLiteral("/api/rovento/vehicle/:id/set-primary"),
        QStringLiteral("/api/rovento/vehicles/:id/occupied-sections"), QStringLiteral("/api/delivery-stats"),
        QStringLiteral("/api/delivery-stats/monthly")});
    return routes;
}

QJsonArray vehiclesIn(const DevSeed &seed, const char *accountId)
{
    return seed.object(QStringLiteral("driverHomes")).value(QLatin1String(accountId)).toObject().value(QStringLiteral("vehicles")).toArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = driverSeed();
    const QList<DevRoute> &routes = driverHomeRoutes();
    FUZZ_CHECK(routes.size() == 7);

    // The caller: nobody, alpha, beta or the merchant.
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("username"), QStringLiteral("id")});
    const int who = made.who;
    const DevRoute &route = *made.route;
    FakeRequest &request = made.request;
    request.query = QUrlQuery(input.text());

    const QJsonArray alphaBefore = vehiclesIn(seed, "2");
    const QJsonArray betaBefore = vehiclesIn(seed, "6");
    const FakeResponse answer = route.handler(request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403, 404}, who);
    FUZZ_CHECK(!answer.body.contains("-hash"));
    // What one driver is answered holds nothing of the other, nor the other's figures.
    checkServedToCallerOnly(answer, who);
    if (who == 1)
        FUZZ_CHECK(!answer.body.contains("9876.5"));
    if (who == 2)
        FUZZ_CHECK(!answer.body.contains("1234.5"));
    // A change reaches the caller's own vehicles only.
    if (who != 1)
        FUZZ_CHECK(vehiclesIn(seed, "2") == alphaBefore);
    if (who != 2)
        FUZZ_CHECK(vehiclesIn(seed, "6") == betaBefore);
    return 0;
}
