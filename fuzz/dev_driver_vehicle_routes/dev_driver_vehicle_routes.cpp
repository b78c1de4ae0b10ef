// The development server's vehicle and odometer routes take bodies and path texts from anyone
// on this machine: whatever arrives, an answer has a known status and is a JSON object, and
// nothing is filed under, changed for or taken from another driver.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Gives two vehicles with consecutive ids, the first one primary: 300 yields 300 (primary) and
// 301. The primary mark is the number 1 or 0, not a boolean.
QJsonObject vehicleHomeOf(int firstVehicle)
{
    QJsonArray vehicles;
    for (int i = 0; i < 2; ++i)
        vehicles.append(QJsonObject{{"id", firstVehicle + i}, {"vehicle_make", "Make"}, {"is_primary_vehicle", i == 0 ? 1 : 0}});
    return QJsonObject{{"vehicles", vehicles}};
}

DevSeed vehicleSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'v');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    // The id ranges must not overlap. 300 and 301 are alpha's, 600 and 601 are beta's, so a
    // vehicle id in a path points to one driver at most.
    seed.objectRef(QStringLiteral("driverHomes")) = QJsonObject{{"2", vehicleHomeOf(300)}, {"6", vehicleHomeOf(600)}};
    seed.objectRef(QStringLiteral("driverMileage")) =
        QJsonObject{{"2", QJsonObject{{"2026-01", QJsonObject{{"start_km", 1.0}, {"end_km", 2.0}}}}},
                    {"6", QJsonObject{{"2026-01", QJsonObject{{"start_km", 5.0}, {"end_km", 9.0}}}}}};
    return seed;
}

const QList<DevRoute> &vehicleRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching(
        {QStringLiteral("/api/rovento/vehicle"), QStringLiteral("/api/rovento/vehicle/:vehicleId"),
         QStringLiteral("/api/rovento/driver/:driverKey/mileage"),
         QStringLiteral("/api/rovento/driver/:driverKey/mileage/:monthKey")});
    return routes;
}

// Puts a driver's vehicles and mileage into one value, so that a single comparison covers both. An
// entry that disappears makes the value differ just as a changed one does.
QJsonValue filedFor(const DevSeed &seed, const char *accountId)
{
    return QJsonArray{seed.object(QStringLiteral("driverHomes")).value(QLatin1String(accountId)),
                      seed.object(QStringLiteral("driverMileage")).value(QLatin1String(accountId))};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = vehicleSeed();
    const QList<DevRoute> &routes = vehicleRoutes();
    // Four patterns stand for six routes, so this count has to be updated when a method is added
    // to or removed from one of them.
    FUZZ_CHECK(routes.size() == 6);

    DevRouteRequest made =
        devRouteRequest(input, seed, routes, {QStringLiteral("vehicleId"), QStringLiteral("driverKey")});
    const int who = made.who;
    FakeRequest &request = made.request;
    // The month is free text, set apart from the ids that devRouteRequest is asked to fill. It
    // must be read before rest(), which uses up the input.
    request.params.insert(QStringLiteral("monthKey"), input.text());
    request.body = input.rest();

    // Both snapshots are taken after the request is built and before the handler runs, so a
    // difference can only come from the handler.
    const QJsonValue alphaBefore = filedFor(seed, "2");
    const QJsonValue betaBefore = filedFor(seed, "6");
    const FakeResponse answer = made.route->handler(request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403, 404}, who);
    // Caller 1 is alpha and 2 is beta. For the shop or a caller without a session neither
    // condition excuses a change, so both drivers' data must stay as it was.
    if (who != 1)
        FUZZ_CHECK(filedFor(seed, "2") == alphaBefore);
    if (who != 2)
        FUZZ_CHECK(filedFor(seed, "6") == betaBefore);
    // Nothing is ever filed under anybody but the two drivers.
    FUZZ_CHECK(seed.object(QStringLiteral("driverHomes")).size() == 2);
    return 0;
}
