// The development server's navigation session routes take paths and queries from anyone on
// this machine: whatever arrives, an answer has a known status and is a JSON object, a driver
// never reads another driver's session, and neither a save nor a deletion changes another
// driver's.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject sessionOf(int driverId, const QJsonValue &orderId, const QString &sessionId, const QString &phase)
{
    return QJsonObject{{"session_id", sessionId}, {"driver_id", driverId}, {"order_id", orderId},
                       {"navigation_started", true}, {"current_phase", phase}};
}

DevSeed navigationSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'n');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    QJsonArray &sessions = seed.collection(QStringLiteral("driverNavigationSessions"));
    // Both drivers hold sessions under the same order and session ids: only the owner tells them apart.
    sessions.append(sessionOf(2, 17, QStringLiteral("s-17"), QStringLiteral("alpha-phase")));
    sessions.append(sessionOf(6, 17, QStringLiteral("s-17"), QStringLiteral("beta-phase")));
    sessions.append(sessionOf(2, QStringLiteral("multi_1"), QStringLiteral("s-m"), QStringLiteral("alpha-trip")));
    sessions.append(sessionOf(6, 18, QStringLiteral("s-18"), QStringLiteral("beta-trip")));
    return seed;
}

const QList<DevRoute> &navigationRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/navigation/active/:driverId"),
        QStringLiteral("/api/navigation/clear/:sessionId"),
        QStringLiteral("/api/navigation/start"),
        QStringLiteral("/api/navigation/clear-all-sessions/:driverId"),
        QStringLiteral("/api/navigation/clear-all/:driverId"),
        QStringLiteral("/api/navigation/driver/:driverId/clear-all"),
        QStringLiteral("/api/rovento/clear-navigation/:driverId")});
    return routes;
}

int sessionsOf(const DevSeed &seed, int driverId)
{
    int count = 0;
    for (const QJsonValue &entry : seed.collection(QStringLiteral("driverNavigationSessions")))
        count += entry.toObject().value(QLatin1String("driver_id")).toInteger() == driverId ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = navigationSeed();
    const QList<DevRoute> &routes = navigationRoutes();
    FUZZ_CHECK(routes.size() == 7);

    // The caller: nobody, alpha, beta or the merchant.
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("driverId"), QStringLiteral("sessionId")});
    const int who = made.who;
    const DevRoute &route = *made.route;
    FakeRequest &request = made.request;
    request.query = QUrlQuery(input.text());
    // A save's body: any bytes, the session it names filed under the caller whatever it says.
    request.body = input.rest();

    const int alphaBefore = sessionsOf(seed, 2);
    const int betaBefore = sessionsOf(seed, 6);
    const FakeResponse answer = route.handler(request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403, 404}, who);
    FUZZ_CHECK(!answer.body.contains("driver_id"));
    // What one driver is answered holds nothing of the other; the merchant reads no session.
    checkServedToCallerOnly(answer, who);
    // A deletion reaches the caller's own sessions only.
    if (who != 1)
        FUZZ_CHECK(sessionsOf(seed, 2) == alphaBefore);
    if (who != 2)
        FUZZ_CHECK(sessionsOf(seed, 6) == betaBefore);
    return 0;
}
