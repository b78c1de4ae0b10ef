// The development server's suggestion and auction routes read queries and bodies from anyone
// on this machine: whatever arrives, an answer has a known status and is a JSON object, and
// a bid or an acceptance is stored under the token's driver only, never under a name or id
// the request gives.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

// Every input starts from a newly built seed, so a bid or an acceptance stored by one run can't
// reach the next. The order of the accounts matters: the caller number minus one is used as an
// index into them.
DevSeed freshSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "driver"}, {"email", "d@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "other"}, {"email", "o@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"email", "s@x.test"}});
    // Only account 2 is offered orders, so the other driver has nothing to accept. Of the two
    // offers, 8102 is also in open auction 501, which leaves 8101 as the one order an acceptance
    // may store. Its id is text here and a number in the auction, so a handler meets both forms.
    seed.objectRef(QStringLiteral("driverOpportunities"))
        .insert(QStringLiteral("2"), QJsonArray{QJsonObject{{"order_id", 8101}, {"pickup_lat", 52.5}, {"pickup_lng", 13.4}},
                                                QJsonObject{{"order_id", "8102"}, {"pickup_lat", 52.51}, {"pickup_lng", 13.41}}});
    seed.collection(QStringLiteral("driverAuctions"))
        .append(QJsonObject{{"id", 501}, {"order_id", 8102}, {"status", "open"}, {"bids", QJsonArray{}}});
    // A closed auction gives bids something to be refused by; its bid list must still be empty
    // after the call.
    seed.collection(QStringLiteral("driverAuctions"))
        .append(QJsonObject{{"id", 503}, {"order_id", 8202}, {"status", "closed"}, {"bids", QJsonArray{}}});
    return seed;
}

// The table is static, so the returned pointer stays valid after the call. Both method and pattern
// must match; no match gives null, which the caller has to check.
const DevRoute *routeFor(const QByteArray &method, const QString &pattern)
{
    static const QList<DevRoute> routes = devRoutes();
    for (const DevRoute &route : routes)
        if (route.method == method && route.pattern == pattern)
            return &route;
    return nullptr;
}

// A null param means that the pattern has no placeholder to fill.
struct Call {
    QByteArray method;
    const char *pattern;
    const char *param;
};

// Each pattern must be spelled exactly as in the route table or routeFor finds nothing, and each
// param is the placeholder without its colon: ":orderId" goes with "orderId".
const Call calls[] = {
    {"GET", "/api/rovento/last-mile-opportunities", nullptr},
    {"POST", "/api/rovento/accept-order/:orderId", "orderId"},
    {"GET", "/api/rovento/auctions", nullptr},
    {"POST", "/api/rovento/auctions/:id/bids", "id"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = freshSeed();
    // A byte of 6 picks 6 % 4 = 2, the auction list. Adding or reordering entries changes which
    // route a saved input reaches.
    const Call &call = calls[input.byte() % std::size(calls)];
    const std::uint8_t who = input.byte() % 4;   // no token, the driver, another driver, a merchant
    FakeRequest request;
    // Caller 2 takes accounts().at(1), the driver with id 6. The token is issued from the same
    // seed that the handler later gets.
    if (who > 0) {
        const QJsonObject account = seed.accounts().at(who - 1).toObject();
        request.headers.append({"Authorization", "Bearer " + DevSession::issueToken(seed, account).toLatin1()});
    }
    if (call.param)
        request.params.insert(QString::fromLatin1(call.param), input.text());
    request.query = QUrlQuery(input.text());
    // The body takes what is left of the input, so it has to be read after the parameter and the
    // query.
    request.body = input.rest();
    request.method = call.method;
    request.path = QString::fromLatin1(call.pattern);
    const DevRoute *route = routeFor(call.method, request.path);
    FUZZ_CHECK(route);
    const FakeResponse answer = route->handler(request, seed);
    FUZZ_CHECK(answer.status == 200 || answer.status == 201 || answer.status == 400 || answer.status == 401
               || answer.status == 403 || answer.status == 404 || answer.status == 409);
    FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());
    // All four routes are for drivers, so a missing token and a merchant's token must both be
    // refused.
    if (who == 0 || who == 3)
        FUZZ_CHECK(answer.status == 401 || answer.status == 403);

    // Whatever the request said, what was stored belongs to the caller.
    const QJsonObject caller = who > 0 ? seed.accounts().at(who - 1).toObject() : QJsonObject{};
    // Both id and name have to match. Without a token the caller is an empty object whose id reads
    // as 0, so the comparison of status and storage at the end is what rules out a write in that
    // case.
    const auto belongsToCaller = [&caller](const QJsonObject &stored) {
        return stored.value(QStringLiteral("driver_id")).toInteger() == caller.value(QStringLiteral("id")).toInteger()
               && stored.value(QStringLiteral("driver_username")) == caller.value(QStringLiteral("username"));
    };
    // The seed has no bids and one request is made, so an auction can hold one bid at most.
    for (const QJsonValue &auction : seed.collection(QStringLiteral("driverAuctions"))) {
        const QJsonArray bids = auction.toObject().value(QStringLiteral("bids")).toArray();
        FUZZ_CHECK(bids.size() <= 1);
        for (const QJsonValue &bid : bids)
            FUZZ_CHECK(belongsToCaller(bid.toObject()));
        if (auction.toObject().value(QStringLiteral("status")).toString() != QStringLiteral("open"))
            FUZZ_CHECK(bids.isEmpty());
    }
    for (const QJsonValue &accepted : seed.collection(QStringLiteral("driverAcceptedOrders"))) {
        FUZZ_CHECK(belongsToCaller(accepted.toObject()));
        // Only an order offered to the caller, and not one up for auction.
        FUZZ_CHECK(who == 1 && accepted.toObject().value(QStringLiteral("order_id")).toInteger() == 8101);
    }
    // Looking at the first auction is enough, because the loop above already requires the closed
    // one to have no bids.
    const bool stored = !seed.collection(QStringLiteral("driverAcceptedOrders")).isEmpty()
                        || !seed.collection(QStringLiteral("driverAuctions")).at(0).toObject()
                                .value(QStringLiteral("bids")).toArray().isEmpty();
    // This holds in both directions: a POST answered 200 or 201 must have stored something, while
    // a refusal or a GET must have stored nothing. A bid answered 409 gives false on both sides.
    FUZZ_CHECK(stored == (call.method == "POST" && (answer.status == 200 || answer.status == 201)));
    return 0;
}
