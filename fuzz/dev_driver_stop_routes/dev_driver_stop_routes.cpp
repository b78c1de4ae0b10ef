// The development server's stop routes take paths, codes and JSON bodies from anyone on this
// machine. Whatever arrives: a driver route answers a known status with a JSON object and
// writes stop records and statuses only of orders its caller drives; the buyer's scan page
// answers a known status, checks out never before it checked in, and moves a record only for
// the order's own code.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The checks further down spell out these ids, codes and list positions, so change them together.
// Order 17 is alpha's and carries its code "A17" in its own record. Order 18 is beta's, has its id
// as text, and its code 1818 is a number kept apart under driverOrderCodes.
DevSeed stopRoutesSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 's');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.collection(QStringLiteral("merchantOrders"))
        .append(QJsonObject{{"id", 17}, {"driver_id", 2}, {"status", "driver_accepted"}, {"security_code", "A17"}});
    seed.collection(QStringLiteral("driverOrders"))
        .append(QJsonObject{{"id", QStringLiteral("18")}, {"driver_id", 6}, {"status", "accepted"}});
    seed.objectRef(QStringLiteral("driverOrderCodes")).insert(QStringLiteral("18"), 1818);
    return seed;
}

// Routes are picked from the whole table by pattern, so one added under these prefixes is fuzzed
// without a change here. The list is built on the first call and kept, which keeps the returned
// reference valid.
const QList<DevRoute> &stopDriverRoutes()
{
    static const QList<DevRoute> routes = [] {
        QList<DevRoute> found;
        for (const DevRoute &route : devRoutes()) {
            // The two exclusions bind to the orders prefix alone. For example
            // "/api/rovento/orders/:id/buyer-scan/:code" matches that prefix but is dropped here,
            // because fuzzBuyerScans drives it under rules of its own.
            const bool stops = route.pattern.startsWith(QLatin1String("/api/navigation/arrived"))
                || route.pattern.startsWith(QLatin1String("/api/navigation/delivery-start"))
                || route.pattern.startsWith(QLatin1String("/api/navigation/multi-order/"))
                || (route.pattern.startsWith(QLatin1String("/api/rovento/orders/:id/"))
                    && !route.pattern.contains(QLatin1String("buyer-scan"))
                    && !route.pattern.contains(QLatin1String("security-code")))
                || route.pattern.endsWith(QLatin1String("/waiting-settings"));
            if (stops)
                found.append(route);
        }
        return found;
    }();
    return routes;
}

const DevRoute &buyerScanRoute()
{
    // The first route with this pattern wins, whatever its method. If the pattern is gone from the
    // table the run aborts on first use, instead of quietly fuzzing nothing.
    static const DevRoute route = [] {
        for (const DevRoute &candidate : devRoutes()) {
            if (candidate.pattern == QLatin1String("/api/rovento/orders/:id/buyer-scan/:code"))
                return candidate;
        }
        std::abort();
    }();
    return route;
}

// Reads entry 0, which is enough because the seed puts exactly one order in each of the two
// collections.
QString statusOf(const DevSeed &seed, const QString &collection)
{
    return seed.collection(collection).at(0).toObject().value(QLatin1String("status")).toString();
}

// Only the orders the caller drives (17: alpha's, 18: beta's) may have moved.
void checkMovedOnlyOwn(const DevSeed &before, const DevSeed &after, int who)
{
    // Records are keyed by order id and the seed starts with none, so a key found here was written
    // by the request just handled. A caller who is neither 1 (alpha) nor 2 (beta) may leave no
    // record at all.
    const QJsonObject records = after.object(QStringLiteral("driverStops"));
    for (auto it = records.begin(); it != records.end(); ++it)
        FUZZ_CHECK((it.key() == QLatin1String("17") && who == 1) || (it.key() == QLatin1String("18") && who == 2));
    // Statuses live in the orders, apart from the stop records, so they are compared on their own.
    // For a caller who is neither driver both comparisons run.
    if (who != 1)
        FUZZ_CHECK(statusOf(before, QStringLiteral("merchantOrders")) == statusOf(after, QStringLiteral("merchantOrders")));
    if (who != 2)
        FUZZ_CHECK(statusOf(before, QStringLiteral("driverOrders")) == statusOf(after, QStringLiteral("driverOrders")));
    // These are keyed by the driver's account id (2 or 6), not by order id, and the seed starts
    // without them too.
    const QJsonObject settings = after.object(QStringLiteral("driverWaitingSettings"));
    for (auto it = settings.begin(); it != settings.end(); ++it)
        FUZZ_CHECK((it.key() == QLatin1String("2") && who == 1) || (it.key() == QLatin1String("6") && who == 2));
}

void fuzzDriverRoute(FuzzInput &input)
{
    DevSeed seed = stopRoutesSeed();
    // The copy has to be taken before the handler runs, since the handler changes the seed in
    // place.
    const DevSeed before = seed;
    DevRouteRequest made = devRouteRequest(input, seed, stopDriverRoutes(), {QStringLiteral("id"), QStringLiteral("driverId")});
    FakeRequest &request = made.request;
    // One branch sends raw bytes, which mostly exercises the parsing of broken bodies. The other
    // builds a well-formed object with keys the routes may look for, so that inputs get past the
    // parser. rest() takes what is left of the input, so nothing may be read after it.
    if (input.flag()) {
        request.body = input.rest();
    } else {
        QJsonObject body;
        // Each key has its own flag, so a body can lack a key as well as carry it with odd text.
        // Ids and times are arbitrary text here, not valid values.
        for (const char *key : {"order_id", "current_pickup_order_id", "current_delivery_order_id", "driver_id", "phase",
                                "status", "waiting_start_time", "seller_check_in_at", "buyer_check_out_at"}) {
            if (input.flag())
                body.insert(QLatin1String(key), input.text());
        }
        for (const char *key : {"waiting_seconds", "loading_seconds", "waiting_free_minutes", "waiting_rate_per_hour"}) {
            if (input.flag())
                body.insert(QLatin1String(key), input.number());
        }
        body.insert(QStringLiteral("in_progress"), input.flag());
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    const FakeResponse answer = made.route->handler(request, seed);
    // The merchant's routes under the same prefix (shipping paid by the seller) answer an order
    // that is not the caller's with 404 and a wallet short of the cost with 402.
    checkDevRouteAnswer(answer, {200, 201, 400, 401, 402, 403, 404, 409}, made.who);
    checkMovedOnlyOwn(before, seed, made.who);
}

void fuzzBuyerScans(FuzzInput &input)
{
    DevSeed seed = stopRoutesSeed();
    // Between 1 and 8 scans: a byte of 0 gives 1, 7 gives 8, and 8 wraps round to 1. They all
    // share one seed, because a check-out can only follow a check-in left by an earlier scan.
    const int scans = 1 + input.byte() % 8;
    for (int i = 0; i < scans; ++i) {
        FakeRequest request;
        request.method = "GET";
        const bool known = input.flag();
        const QString orderId = known ? (input.flag() ? QStringLiteral("17") : QStringLiteral("18")) : input.text();
        // Any order other than 17 is paired with 1818 here, so a made-up order id can also arrive
        // with a code that belongs to order 18.
        const QString code = input.flag() ? (orderId == QLatin1String("17") ? QStringLiteral("A17") : QStringLiteral("1818"))
                                          : input.text();
        request.params.insert(QStringLiteral("id"), orderId);
        request.params.insert(QStringLiteral("code"), code);
        // A missing record reads as an empty object, so the comparison after the scan also notices
        // a record newly created by a wrong code.
        const QJsonObject recordBefore = seed.object(QStringLiteral("driverStops")).value(orderId).toObject();
        const FakeResponse answer = buyerScanRoute().handler(request, seed);
        FUZZ_CHECK(answer.status == 200 || answer.status == 404 || answer.status == 429);
        const QJsonObject record = seed.object(QStringLiteral("driverStops")).value(orderId).toObject();
        // Worked out from the final texts and not from the flags above, because free text may
        // happen to spell a real order and its code.
        const bool ownCode = (orderId == QLatin1String("17") && code == QLatin1String("A17"))
            || (orderId == QLatin1String("18") && code == QLatin1String("1818"));
        if (!ownCode)
            FUZZ_CHECK(record == recordBefore);
        if (record.contains(QLatin1String("buyer_check_out_at"))) {
            // Without this check a missing check-in would read as an empty text, which sorts
            // before every time, and the comparison below would pass.
            FUZZ_CHECK(record.value(QLatin1String("buyer_check_in_at")).isString());
            // The times are compared as text, which follows time order only while both are written
            // in the same fixed-width layout, largest unit first. Equal times are accepted.
            FUZZ_CHECK(record.value(QLatin1String("buyer_check_in_at")).toString()
                       <= record.value(QLatin1String("buyer_check_out_at")).toString());
        }
        // Markup in what was sent never comes back as markup.
        FUZZ_CHECK(!answer.body.contains("<script"));
    }
    // Nothing but the two orders gets a record.
    const QJsonObject records = seed.object(QStringLiteral("driverStops"));
    // The loop above looks only at the id it has just scanned. Walking over all keys also finds a
    // record filed under some other id.
    for (auto it = records.begin(); it != records.end(); ++it)
        FUZZ_CHECK(it.key() == QLatin1String("17") || it.key() == QLatin1String("18"));
}

} // namespace

// The first flag chooses between a series of buyer scans and a single driver request, so it
// decides how the rest of an input is read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    if (input.flag())
        fuzzBuyerScans(input);
    else
        fuzzDriverRoute(input);
    return 0;
}
