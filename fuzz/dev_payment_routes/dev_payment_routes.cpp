// The development server's payment routes read bodies from anyone on this machine: whatever
// arrives, an answer has a known status and is a JSON object; the wallet never goes below
// zero; a saved method never keeps a card number, CVC or whole account number.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The wallet holds 10.0 and the pending shipping costs 5.5, so the balance covers that payment
// once. Every input starts from this fresh state and makes a single call.
DevSeed freshSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"email", "shop@x.test"}});
    seed.collection(QStringLiteral("paymentMethods")).append(QJsonObject{{"merchantId", 1}, {"id", 31}, {"type", "card"}});
    seed.collection(QStringLiteral("pendingShippingPayments"))
        .append(QJsonObject{{"merchantId", 1}, {"order_id", 7}, {"shipping_cost", 5.5}});
    seed.objectRef(QStringLiteral("merchantWallets")).insert(QStringLiteral("1"), QJsonObject{{"balance", 10.0}});
    // The profile holds a whole account number, which must not be carried over into a saved
    // payment method. The check at the end looks at the methods, not at this profile.
    seed.objectRef(QStringLiteral("merchantProfiles"))
        .insert(QStringLiteral("1"), QJsonObject{{"payment_system", "USA"}, {"account_number", "123456"}});
    return seed;
}

// Returns a pointer into a static copy of the table, so it stays valid between runs, or null when
// method and pattern do not both match.
const DevRoute *routeFor(const QByteArray &method, const QString &pattern)
{
    static const QList<DevRoute> routes = devRoutes();
    for (const DevRoute &route : routes)
        if (route.method == method && route.pattern == pattern)
            return &route;
    return nullptr;
}

// The param is the name of the pattern's path parameter, or null when the pattern has none.
struct Call {
    QByteArray method;
    const char *pattern;
    const char *param;
};

const Call calls[] = {
    {"POST", "/api/stripe/create-customer-payment-method", nullptr},
    {"POST", "/api/wallet/topup-checkout", nullptr},
    {"POST", "/api/wallet/pay-shipping/:orderId", "orderId"},
    {"PUT", "/api/wallet/defaults", nullptr},
    {"DELETE", "/api/stripe/bank-account/:id", "id"},
    {"POST", "/api/ravevidi-groups/update-verification", nullptr},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = freshSeed();
    // The byte wraps round the table, so with six calls 6 picks the first again. The order of
    // reads from here on fixes what a stored input means, and rest() must stay last.
    const Call &call = calls[input.byte() % std::size(calls)];
    FakeRequest request;
    if (input.flag())
        request.headers.append({"Authorization", "Bearer " + DevSession::issueToken(seed, seed.accounts().at(0).toObject()).toLatin1()});
    if (call.param)
        request.params.insert(QString::fromLatin1(call.param), input.text());
    request.body = input.rest();
    request.method = call.method;
    // The path keeps its placeholder, such as ":orderId". The handler is called directly, so the
    // value reaches it through params and not by parsing the path.
    request.path = QString::fromLatin1(call.pattern);
    const DevRoute *route = routeFor(call.method, request.path);
    FUZZ_CHECK(route);
    const FakeResponse answer = route->handler(request, seed);
    FUZZ_CHECK(answer.status == 200 || answer.status == 204 || answer.status == 400 || answer.status == 401
               || answer.status == 402 || answer.status == 403 || answer.status == 404);
    // A 204 carries no body, and an empty one would not parse as an object, so it is left out of
    // this check.
    if (answer.status != 204)
        FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());
    // A missing wallet or balance reads as 0 and passes, so what this catches is a balance driven
    // below zero.
    const double balance = seed.object(QStringLiteral("merchantWallets")).value(QStringLiteral("1")).toObject()
                               .value(QStringLiteral("balance")).toDouble();
    FUZZ_CHECK(balance >= 0);
    // Goes through every stored method, the seeded card included, and looks for these keys at the
    // top level of each entry.
    for (const QJsonValue &method : seed.collection(QStringLiteral("paymentMethods"))) {
        const QJsonObject kept = method.toObject();
        for (const char *key : {"card_number", "cvc", "account_number", "iban", "routing_number"})
            FUZZ_CHECK(!kept.contains(QLatin1StringView(key)));
        // A method without last4 reads as an empty text and passes. Four characters are accepted
        // and five are not, so a longer piece of the number cannot be kept under this key.
        FUZZ_CHECK(kept.value(QStringLiteral("last4")).toString().size() <= 4);
    }
    return 0;
}
