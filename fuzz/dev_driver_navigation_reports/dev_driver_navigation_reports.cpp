// The development server's navigation reports take a path's order id and a JSON body from
// anyone on this machine: whatever arrives, an answer has a known status and is a JSON object,
// a driver moves only the positions of orders it drives, and a merchant moves none.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

DevSeed reportsSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'r');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.collection(QStringLiteral("merchantOrders")).append(QJsonObject{{"id", 17}, {"driver_id", 2}});
    seed.collection(QStringLiteral("driverOrders")).append(QJsonObject{{"id", QStringLiteral("18")}, {"driver_id", 6}});
    return seed;
}

const QList<DevRoute> &reportRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/driver/save-start-location"),
        QStringLiteral("/api/orders/:orderId/driver-location")});
    return routes;
}

// The driver a stored position belongs to by its order: 17 is alpha's, 18 beta's.
bool reportsMovedOnly(const QJsonObject &locations, const QJsonObject &starts, int who)
{
    for (auto it = locations.begin(); it != locations.end(); ++it) {
        if (it.key() == QLatin1String("17") && who != 1)
            return false;
        if (it.key() == QLatin1String("18") && who != 2)
            return false;
        if (it.key() != QLatin1String("17") && it.key() != QLatin1String("18"))
            return false;   // an order nobody drives gets no position
    }
    for (auto it = starts.begin(); it != starts.end(); ++it) {
        const QString owner = it.key().section(QLatin1Char(':'), 0, 0);
        if ((owner == QLatin1String("2") && who != 1) || (owner == QLatin1String("6") && who != 2)
            || (owner != QLatin1String("2") && owner != QLatin1String("6")))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = reportsSeed();
    const QList<DevRoute> &routes = reportRoutes();
    FUZZ_CHECK(routes.size() == 2);

    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("orderId")});
    const int who = made.who;
    FakeRequest &request = made.request;
    // Either a body the input writes whole, or one built of the keys with the input's values.
    if (input.flag()) {
        request.body = input.rest();
    } else {
        QJsonObject body;
        const QString orderId = input.text();
        if (input.flag())
            body.insert(QStringLiteral("order_id"), orderId);
        else
            body.insert(QStringLiteral("order_id"), orderId.toDouble());
        for (const char *key : {"driver_start_latitude", "driver_start_longitude", "distance_to_pickup",
                                "driver_latitude", "driver_longitude"})
            body.insert(QLatin1String(key), input.number());
        body.insert(QStringLiteral("timestamp"), input.text());
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));

    const FakeResponse answer = made.route->handler(request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403}, who);
    FUZZ_CHECK(reportsMovedOnly(seed.object(QStringLiteral("driverLocations")),
                                seed.object(QStringLiteral("driverStartLocations")), who));
    return 0;
}
