// The development server's request, pricing and join routes take bodies and paths from anyone
// on this machine: whatever arrives, an answer has a known status and is a JSON object, every
// request status it serves is a known one, and nothing is read or stored under another driver
// (a driver's prices, requests and orders stay the driver's own).
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

DevSeed driverRequestsSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'r');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    QJsonArray &requests = seed.collection(QStringLiteral("driverRequests"));
    requests.append(QJsonObject{{"order_id", "100"}, {"driver_id", 2}, {"status", "pending"}, {"sellerName", "alpha-seller"}});
    requests.append(QJsonObject{{"order_id", 200}, {"driver_id", 6}, {"status", "pending"}, {"sellerName", "beta-seller"}});
    seed.objectRef(QStringLiteral("driverPricing")) =
        QJsonObject{{"2", QJsonObject{{"price_per_km", 1.5}, {"cleaning_certificate_price", 10}}},
                    {"6", QJsonObject{{"price_per_km", 2.5}, {"cleaning_certificate_price", 20}}}};
    seed.collection(QStringLiteral("joinableOrders"))
        .append(QJsonObject{{"security_code", "JOIN42"},
                            {"order", QJsonObject{{"id", 300}, {"driver_id", 6}, {"status", "accepted"}}}});
    return seed;
}

const QList<DevRoute> &driverRequestRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/rovento/driver-requests/:idOrUserName"), QStringLiteral("/api/rovento/accept-order"),
        QStringLiteral("/api/rovento/reject-order"), QStringLiteral("/api/rovento/driver/:driverId/pricing-settings"),
        QStringLiteral("/api/rovento/orders/join")});
    return routes;
}

bool knownRequestStatus(const QJsonValue &status)
{
    static const QStringList known{QStringLiteral("pending"), QStringLiteral("accepted")};
    return known.contains(status.toString());
}

// What driver `id` holds in the store: its requests, prices and orders.
QByteArray holdingsOf(const DevSeed &seed, qint64 id)
{
    QJsonArray held;
    for (const QString &name : {QStringLiteral("driverRequests"), QStringLiteral("driverOrders")}) {
        for (const QJsonValue &entry : seed.collection(name)) {
            if (entry.toObject().value(QStringLiteral("driver_id")).toVariant().toLongLong() == id)
                held.append(entry);
        }
    }
    held.append(seed.object(QStringLiteral("driverPricing")).value(QString::number(id)));
    return QJsonDocument(held).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = driverRequestsSeed();
    const QList<DevRoute> &routes = driverRequestRoutes();
    FUZZ_CHECK(routes.size() == 6);

    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("idOrUserName"), QStringLiteral("driverId")});
    const int who = made.who;
    const DevRoute &route = *made.route;
    FakeRequest &request = made.request;
    request.body = input.rest();
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));

    const QByteArray alphaBefore = holdingsOf(seed, 2);
    const QByteArray betaBefore = holdingsOf(seed, 6);
    const FakeResponse answer = route.handler(request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403, 404, 409, 429}, who);
    for (const QJsonValue &entry : seed.collection(QStringLiteral("driverRequests")))
        FUZZ_CHECK(knownRequestStatus(entry.toObject().value(QStringLiteral("status"))));
    // Only the caller's own holdings may change, and only the caller's are served.
    if (who != 1)
        FUZZ_CHECK(holdingsOf(seed, 2) == alphaBefore);
    if (who != 2)
        FUZZ_CHECK(holdingsOf(seed, 6) == betaBefore);
    if (who == 1)
        FUZZ_CHECK(!answer.body.contains("beta-seller"));
    if (who == 2)
        FUZZ_CHECK(!answer.body.contains("alpha-seller"));
    return 0;
}
