// The development server's driver earnings take paths and bodies from anyone on this machine:
// whatever arrives, an answer has a known status; a JSON answer is an object and an invoice a
// PDF; nobody without a token is served; and one driver's request never changes another's
// balance, payouts or bank account, nor shows them.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Each driver's values carry that driver's name or a different amount, so data of one can be told
// from data of the other.
DevSeed earningsSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'e');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"},
                                       {"email", "alpha-mail@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}, {"email", "beta-mail@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    // The keys are the account ids as text. One driver has an "iban" and the other an
    // "account_number", so both ways of holding a bank account are present.
    seed.objectRef(QStringLiteral("driverAccounts")) = QJsonObject{
        {"2", QJsonObject{{"profile", QJsonObject{{"iban", "DE00alpha"}}},
                          {"earnings", QJsonObject{{"balance", QJsonObject{{"available", 10.0}}}}}}},
        {"6", QJsonObject{{"profile", QJsonObject{{"account_number", "beta-acct"}}},
                          {"earnings", QJsonObject{{"balance", QJsonObject{{"available", 20.0}}}}}}}};
    // Payouts and waiting charges are stored apart from the balance and bank details, which is why
    // a snapshot has to read two places.
    seed.objectRef(QStringLiteral("driverEarnings")) = QJsonObject{
        {"2", QJsonObject{{"payouts", QJsonArray{QJsonObject{{"id", "po_alpha"}, {"amount", 1}}}},
                          {"waitingCharges", QJsonArray{QJsonObject{{"order_id", "alpha-order"}}}}}},
        {"6", QJsonObject{{"payouts", QJsonArray{QJsonObject{{"id", "po_beta"}, {"amount", 2}}}},
                          {"waitingCharges", QJsonArray{QJsonObject{{"order_id", "beta-order"}}}}}}};
    return seed;
}

// Five patterns give the six routes that the entry point expects, so one pattern can stand for
// more than one route. The list is built once and the reference stays valid between inputs.
const QList<DevRoute> &earningsRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching(
        {QStringLiteral("/api/rovento/driver/:id/waiting-charges"), QStringLiteral("/api/rovento/payout-history/:name"),
         QStringLiteral("/api/rovento/payout/:id/invoice"), QStringLiteral("/api/rovento/payout/instant"),
         QStringLiteral("/api/driver/stripe-payment")});
    return routes;
}

// Joins both stored parts of one driver into a single text that can be compared before and after a
// call. Qt keeps object keys sorted, so the order of writing makes no difference, and an entry
// that was removed changes the text too.
QByteArray earningsOf(const DevSeed &seed, const char *id)
{
    return QJsonDocument(QJsonObject{{"account", seed.object(QStringLiteral("driverAccounts")).value(QLatin1String(id))},
                                     {"money", seed.object(QStringLiteral("driverEarnings")).value(QLatin1String(id))}})
        .toJson();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = earningsSeed();
    const QList<DevRoute> &routes = earningsRoutes();
    // Stops the run when a route was renamed, added or dropped, rather than letting the fuzzer
    // quietly cover a different set.
    FUZZ_CHECK(routes.size() == 6);

    // These names are the placeholders in the patterns above; a pattern with a new placeholder
    // needs its name added here.
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("id"), QStringLiteral("name")});
    const int who = made.who;
    FakeRequest &request = made.request;
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    // Taking the rest of the input comes last, after the caller, route and parameters have been
    // drawn from it.
    request.body = input.rest();

    // The snapshots must be taken before the handler runs, since it changes the seed in place.
    const QByteArray alphaBefore = earningsOf(seed, "2");
    const QByteArray betaBefore = earningsOf(seed, "6");
    const FakeResponse answer = made.route->handler(request, seed);
    FUZZ_CHECK(QList<int>({200, 400, 401, 403, 404}).contains(answer.status));
    // A refused invoice is still a JSON object; the PDF signature is expected just for status 200
    // on that route.
    if (answer.status == 200 && made.route->pattern.endsWith(QLatin1String("/invoice")))
        FUZZ_CHECK(answer.body.startsWith("%PDF-"));
    else
        FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());
    if (who == 0)
        FUZZ_CHECK(answer.status == 401);
    checkServedToCallerOnly(answer, who);
    // A driver may change its own money, so that side is skipped. With caller 2, alpha must be
    // unchanged and beta is not compared; with nobody or the merchant, both are compared.
    if (who != 1)
        FUZZ_CHECK(earningsOf(seed, "2") == alphaBefore);
    if (who != 2)
        FUZZ_CHECK(earningsOf(seed, "6") == betaBefore);
    return 0;
}
