// The development server's driver order routes take paths from anyone on this machine: whatever
// arrives, an answer has a known status and is a JSON object, every status it serves reads as
// one of the driver's known statuses, and a driver is never served an order or a code of
// another driver (nor a merchant any driver's).
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

DevSeed driverOrdersSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'o');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.collection(QStringLiteral("merchantOrders"))
        .append(QJsonObject{{"id", 100}, {"merchantId", 9}, {"driver_id", 2}, {"status", "driver_accepted"},
                            {"username", "alpha-buyer"}, {"items", QJsonArray{QJsonObject{{"name", "alpha-item"}}}}});
    seed.collection(QStringLiteral("merchantOrders"))
        .append(QJsonObject{{"id", 200}, {"merchantId", 9}, {"driver_id", 6}, {"status", "picked_up"},
                            {"username", "beta-buyer"}});
    seed.collection(QStringLiteral("driverOrders"))
        .append(QJsonObject{{"id", 101}, {"driver_id", 2}, {"status", "ROVENTO_READY_FOR_PICKUP"}, {"username", "alpha-own"}});
    seed.collection(QStringLiteral("driverOrders"))
        .append(QJsonObject{{"id", "201"}, {"driver_id", 6}, {"status", "delivered"}, {"username", "beta-own"}});
    seed.objectRef(QStringLiteral("driverOrderCodes")) =
        QJsonObject{{"100", "alpha-code"}, {"101", "alpha-code-2"}, {"200", "beta-code"}, {"201", "beta-code-2"}};
    return seed;
}

const QList<DevRoute> &driverOrderRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/rovento/driver-acceptances/:driverId"), QStringLiteral("/api/rovento/orders/:id"),
        QStringLiteral("/api/rovento/orders/:id/security-code"),
        QStringLiteral("/api/rovento/driver/:driverId/active-orders")});
    return routes;
}

// Every status the driver side knows, in the seed's spellings.
bool knownStatus(const QJsonValue &status)
{
    static const QStringList known{QStringLiteral("driver_accepted"), QStringLiteral("picked_up"),
                                   QStringLiteral("rovento_ready_for_pickup"), QStringLiteral("delivered")};
    return known.contains(status.toString().toLower());
}

void checkStatuses(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.contains(QStringLiteral("status")))
            FUZZ_CHECK(knownStatus(object.value(QStringLiteral("status"))));
        for (const QJsonValue &field : object)
            checkStatuses(field);
    } else if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray())
            checkStatuses(entry);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = driverOrdersSeed();
    const QList<DevRoute> &routes = driverOrderRoutes();
    FUZZ_CHECK(routes.size() == 4);

    // The caller: nobody, alpha, beta or the merchant.
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("driverId"), QStringLiteral("id")});

    const FakeResponse answer = made.route->handler(made.request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403, 404}, made.who);
    checkStatuses(QJsonDocument::fromJson(answer.body).object());
    checkServedToCallerOnly(answer, made.who);
    return 0;
}
