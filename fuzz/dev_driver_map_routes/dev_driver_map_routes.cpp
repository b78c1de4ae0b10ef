// The development server's map routes read ids and queries from anyone on this machine:
// whatever arrives, the orders answer a list or a refusal, the auctions an object holding only
// the caller's own bid, a product an object, and the address search a list of at most `limit`
// places, for anyone.
#include "fuzz_support.h"

#include "dev_route_request.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

// The entries refer to each other by id: the order holds item 9001, which is also the product, and
// the auction is for order 8301. Keep the ids in step when changing one.
DevSeed mapFuzzSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "driver"}, {"email", "d@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "other"}, {"email", "o@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"email", "s@x.test"}});
    seed.collection(QStringLiteral("driverMapOrders"))
        .append(QJsonObject{{"id", 8301}, {"pickup_lat", 52.5}, {"pickup_lng", 13.4}, {"auction_ends_in_minutes", 30},
                            {"items", QJsonArray{QJsonObject{{"id", 9001}}}}});
    // Both drivers have a bid here, so whichever of them asks, there is a bid of their own to show
    // and another to hold back. The negative minutes put the end of this auction in the past,
    // unlike the order's 30.
    seed.collection(QStringLiteral("driverMapAuctions"))
        .append(QJsonObject{{"id", 6301}, {"order_id", 8301}, {"ends_in_minutes", -5},
                            {"bids", QJsonArray{QJsonObject{{"driver_id", 2}, {"bid_amount", 10}},
                                                QJsonObject{{"driver_id", 6}, {"bid_amount", 12}}}}});
    seed.collection(QStringLiteral("driverMapProducts")).append(QJsonObject{{"id", 9001}, {"lat", 52.5}, {"lng", 13.4}});
    // One text has a letter outside ASCII, and "a" also occurs in "straße", so a single query can
    // contain two of the texts. Coordinates are strings here but numbers in the orders and
    // products.
    for (const char *match : {"berlin", "straße", "a"})
        seed.collection(QStringLiteral("geocodingPlaces")).append(QJsonObject{{"match", match}, {"lat", "52.5"}, {"lon", "13.4"}});
    return seed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<DevRoute> routes = devRoutesMatching(
        {QStringLiteral("/api/rovento/orders"), QStringLiteral("/api/auctions/active"),
         QStringLiteral("/api/rovento/products/:id"), QStringLiteral("/search")});
    FUZZ_CHECK(routes.size() == 4);
    FuzzInput input(data, size);
    DevSeed seed = mapFuzzSeed();
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("id")});
    // The query is drawn before the body, which takes all that remains.
    made.request.query = QUrlQuery(input.text());
    made.request.body = input.rest();
    const FakeResponse answer = made.route->handler(made.request, seed);
    // Text that fails to parse gives a document that is neither array nor object, so it fails
    // whichever shape check follows.
    const QJsonDocument body = QJsonDocument::fromJson(answer.body);
    const QString pattern = made.route->pattern;
    // The address search is open to anyone, so it is judged and left before the checks on the
    // caller.
    if (pattern == QStringLiteral("/search")) {
        FUZZ_CHECK(answer.status == 200 && body.isArray());
        bool limitOk = false;
        const int limit = made.request.query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
        // The bound applies just to a limit that parses as a number above zero: "2" allows at most
        // two places, while "abc", "-1" or no limit leaves the size unchecked.
        if (limitOk && limit > 0)
            FUZZ_CHECK(body.array().size() <= limit);
        return 0;
    }
    // Everything else is for drivers only.
    if (made.who == 0)
        FUZZ_CHECK(answer.status == 401);
    else if (made.who == 3)
        FUZZ_CHECK(answer.status == 403);
    // A refusal is an object on every route here, even for the orders, whose successful answer is
    // a list.
    if (answer.status != 200) {
        FUZZ_CHECK(answer.status == 401 || answer.status == 403 || answer.status == 404);
        FUZZ_CHECK(body.isObject());
        return 0;
    }
    // Nobody and the merchant were held to 401 and 403 above, so a 200 can belong to the two
    // drivers alone.
    FUZZ_CHECK(made.who == 1 || made.who == 2);
    if (pattern == QStringLiteral("/api/rovento/orders")) {
        FUZZ_CHECK(body.isArray());
    } else if (pattern == QStringLiteral("/api/auctions/active")) {
        for (const QJsonValue &auction : body.object().value(QStringLiteral("auctions")).toArray()) {
            // The full bid list must be gone from the answer, since it would show what the other
            // driver offered.
            FUZZ_CHECK(!auction.toObject().contains(QStringLiteral("bids")));
            const QJsonObject own = auction.toObject().value(QStringLiteral("my_bid")).toObject();
            // A missing own bid reads as an empty object and is allowed. Otherwise its driver must
            // be the caller: caller 1 is id 2 and caller 2 is id 6.
            FUZZ_CHECK(own.isEmpty() || own.value(QStringLiteral("driver_id")).toInteger() == (made.who == 1 ? 2 : 6));
        }
    } else {
        // The product route is the one left at this point.
        FUZZ_CHECK(body.isObject());
    }
    return 0;
}
