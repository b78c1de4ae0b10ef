// The development server's routing stand-in takes any path and query from anyone on this
// machine: it answers 200 with a route whose legs join the asked points, or 400 with the
// protocol's error code, always a JSON object. The map's bid route, given any body from any
// caller, stores a bid only under the caller's own id, and only when it answers 201.
#include "fuzz_support.h"

#include "dev_route_request.h"
#include "shared/routing/route_answer.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

int routingFuzzBid(FuzzInput &input, DevSeed &seed)
{
    static const QList<DevRoute> bidRoutes = devRoutesMatching({QStringLiteral("/api/auctions/:auctionId/bid")});
    FUZZ_CHECK(bidRoutes.size() == 1);
    seed.collection(QStringLiteral("driverMapAuctions"))
        .append(QJsonObject{{"id", 6301}, {"ends_in_minutes", 30}, {"requires_cleaning_certificate", input.flag()},
                            {"bids", QJsonArray{QJsonObject{{"driver_id", 6}, {"bid_amount", 12}}}}});
    DevRouteRequest made = devRouteRequest(input, seed, bidRoutes, {QStringLiteral("auctionId")});
    made.request.body = input.rest();
    const FakeResponse answer = bidRoutes.first().handler(made.request, seed);
    static const QList<int> statuses{201, 400, 401, 403, 404, 409};
    FUZZ_CHECK(statuses.contains(answer.status));
    const QJsonArray bids = seed.collection(QStringLiteral("driverMapAuctions")).first()[QStringLiteral("bids")].toArray();
    if (answer.status != 201) {
        // Nothing changed.
        FUZZ_CHECK(bids.size() == 1 && bids.first()[QStringLiteral("bid_amount")].toDouble() == 12);
        return 0;
    }
    // Only a driver bids, and the new bid is the caller's own, in place of its earlier one.
    FUZZ_CHECK(made.who == 1 || made.who == 2);
    const qint64 callerId = made.who == 1 ? 2 : 6;
    FUZZ_CHECK(bids.last()[QStringLiteral("driver_id")].toInteger() == callerId);
    FUZZ_CHECK(bids.size() == (callerId == 6 ? 1 : 2));
    if (callerId == 2)
        FUZZ_CHECK(bids.first()[QStringLiteral("driver_id")].toInteger() == 6 && bids.first()[QStringLiteral("bid_amount")].toDouble() == 12);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<DevRoute> routes = devRoutesMatching({QStringLiteral("/route/v1/driving/*")});
    FUZZ_CHECK(routes.size() == 1);
    FuzzInput input(data, size);
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "driver"}, {"email", "d@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "other"}, {"email", "o@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"email", "s@x.test"}});
    if (input.byte() == 0xB1)
        return routingFuzzBid(input, seed);
    DevRouteRequest made = devRouteRequest(input, seed, routes);
    made.request.path = QStringLiteral("/route/v1/driving/") + input.text();
    made.request.query = QUrlQuery(input.text());
    const FakeResponse answer = made.route->handler(made.request, seed);
    const QJsonDocument body = QJsonDocument::fromJson(answer.body);
    FUZZ_CHECK(body.isObject());
    const QString code = body.object().value(QStringLiteral("code")).toString();
    if (answer.status == 400) {
        static const QStringList codes{QStringLiteral("InvalidUrl"), QStringLiteral("InvalidQuery"),
                                       QStringLiteral("TooBig"), QStringLiteral("NoRoute")};
        FUZZ_CHECK(codes.contains(code));
        return 0;
    }
    FUZZ_CHECK(answer.status == 200 && code == QStringLiteral("Ok"));
    const RouteAnswer route = RouteAnswers::read(answer.body);
    FUZZ_CHECK(route.found);
    const QJsonArray legs = body.object().value(QStringLiteral("routes")).toArray().first()[QStringLiteral("legs")].toArray();
    const qsizetype asked = made.request.path.mid(18).split(QLatin1Char(';')).size();
    FUZZ_CHECK(legs.size() == asked - 1);
    return 0;
}
