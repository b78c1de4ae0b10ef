// The development server's product routes read bodies from anyone on this machine: whatever
// arrives, an answer has a known status and is a JSON object; a product is stored only from a
// body the route accepts, only for the caller, and never in place of another merchant's; the
// list shows the caller's products alone, each with the fields the products page reads.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The order of the products matters: the other merchant's goes in first and stays at index 0,
// where the later checks look for it, and the caller's own follows at index 1. Each input gets a
// new seed, so a product stored or deleted in one run cannot change the next.
DevSeed freshSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Ravevidi"}, {"username", "other"}});
    seed.collection(QStringLiteral("products"))
        .append(QJsonObject{{"id", 10}, {"merchantId", 2}, {"name", "theirs"}, {"price", 1}, {"stock", 1}});
    seed.collection(QStringLiteral("products"))
        .append(QJsonObject{{"id", 11}, {"merchantId", 1}, {"name", "mine"}, {"price", 2}, {"stock", 3}});
    return seed;
}

// Calls the handler directly, without matching the path against the pattern, so the caller must
// already have put any path parameter in the request. The request is a copy: the method and path
// set here do not reach the caller's. A pair that no route has fails the check.
FakeResponse answer(const QByteArray &method, const QString &pattern, const QString &path, FakeRequest request,
                    DevSeed &seed)
{
    static const QList<DevRoute> routes = devRoutes();
    for (const DevRoute &route : routes) {
        if (route.method == method && route.pattern == pattern) {
            request.method = method;
            request.path = path;
            return route.handler(request, seed);
        }
    }
    FUZZ_CHECK(false);
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = freshSeed();
    FakeRequest request;
    // Without the flag no token is sent, which leads to the 401 answers; with it the caller is
    // account 1, the owner of product 11.
    if (input.flag()) {
        const QString token = DevSession::issueToken(seed, seed.accounts().at(0).toObject());
        request.headers.append({"Authorization", "Bearer " + token.toLatin1()});
    }
    const QString id = input.text();
    const bool deleting = input.flag();
    // Takes all that is left of the input, so it has to be read after the id and the flag.
    request.body = input.rest();
    // Copied before the route runs, to compare with what is stored afterwards.
    const QJsonObject theirs = seed.collection(QStringLiteral("products")).at(0).toObject();

    FakeResponse changed;
    if (deleting) {
        request.params.insert(QStringLiteral("id"), id);
        changed = answer("DELETE", QStringLiteral("/api/ravevidi/products/:id"),
                         QStringLiteral("/api/ravevidi/products/") + id, request, seed);
        FUZZ_CHECK(QList<int>({200, 401, 403, 404}).contains(changed.status));
    } else {
        changed = answer("POST", QStringLiteral("/api/ravevidi/products"), QStringLiteral("/api/ravevidi/products"),
                         request, seed);
        FUZZ_CHECK(QList<int>({200, 201, 400, 401, 403, 404}).contains(changed.status));
    }
    FUZZ_CHECK(QJsonDocument::fromJson(changed.body).isObject());
    const QJsonArray &stored = seed.collection(QStringLiteral("products"));
    // Another merchant's product is never touched.
    FUZZ_CHECK(DevSeed::indexOf(stored, QStringLiteral("10")) == 0 && stored.at(0).toObject() == theirs);
    // Starts from the two seeded products: a 201 makes 3, a delete answered 200 leaves 1, and
    // anything else, a POST answered 200 included, keeps 2.
    const qsizetype expected = 2 + (changed.status == 201 ? 1 : 0) - (deleting && changed.status == 200 ? 1 : 0);
    FUZZ_CHECK(stored.size() == expected);

    // The same request goes out again, so the list is asked for by the same caller, with or
    // without the token.
    const FakeResponse list = answer("GET", QStringLiteral("/api/ravevidi/products"),
                                     QStringLiteral("/api/ravevidi/products"), request, seed);
    FUZZ_CHECK(list.status == 200 || list.status == 401);
    if (list.status != 200)
        return 0;
    const QJsonArray products = QJsonDocument::fromJson(list.body).object().value(QStringLiteral("products")).toArray();
    // One stored product belongs to merchant 2, so the list is one shorter: 2 entries after a 201,
    // none after the caller's only product was deleted.
    FUZZ_CHECK(products.size() == stored.size() - 1);
    for (const QJsonValue &entry : products) {
        const QJsonObject product = entry.toObject();
        FUZZ_CHECK(product.value(QStringLiteral("id")).toInteger() != 10);
        FUZZ_CHECK(product.value(QStringLiteral("variants")).toArray().size() >= 1);
        FUZZ_CHECK(product.value(QStringLiteral("minPrice")).isDouble());
        // A missing or non-text status reads as an empty text and fails the check.
        const QString status = product.value(QStringLiteral("publish_status")).toString();
        FUZZ_CHECK(status == QStringLiteral("publish") || status == QStringLiteral("draft"));
    }
    return 0;
}
