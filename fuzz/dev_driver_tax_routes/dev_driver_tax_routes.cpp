// The development server's tax form routes take bodies, queries and Host headers from anyone on
// this machine: whatever arrives, an answer has a known status (JSON on the API routes), a form
// is marked done only by a request that carries its own token, a form's token is never handed
// to a request that did not bring it, and a session's address always points at this machine.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/driver_registration_store.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString seededAccount = QStringLiteral("acct_dev_seeded");
const QString seededToken = QStringLiteral("0123456789abcdef0123456789abcdef");

DevSeed taxSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 't');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}, {"email", "alpha@x.test"}});
    seed.objectRef(DriverRegistrationStore::taxSessionsKey) = QJsonObject{
        {seededAccount, QJsonObject{{"email", "new@x.test"}, {"completed", false}, {"formToken", seededToken}}}};
    return seed;
}

const QList<DevRoute> &taxRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/stripe/create-tax-session"), QStringLiteral("/api/stripe/verify-tax-completion"),
        QStringLiteral("/dev/stripe/tax-form/:accountId")});
    return routes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = taxSeed();
    const QList<DevRoute> &routes = taxRoutes();
    FUZZ_CHECK(routes.size() == 4);

    DevRouteRequest made = devRouteRequest(input, seed, routes);
    const DevRoute &route = *made.route;
    FakeRequest &request = made.request;
    request.params.insert(QStringLiteral("accountId"), input.flag() ? seededAccount : input.text());
    QUrlQuery query;
    const QString token = input.flag() ? seededToken : input.text();
    query.addQueryItem(input.flag() ? QStringLiteral("token") : QStringLiteral("accountId"), token);
    if (input.flag())
        query.addQueryItem(QStringLiteral("accountId"), input.flag() ? seededAccount : input.text());
    request.query = query;
    request.headers.append({QByteArray("Host"), input.bytes()});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = input.rest();

    const FakeResponse answer = route.handler(request, seed);
    FUZZ_CHECK(QList<int>({200, 400, 404}).contains(answer.status));
    const bool api = route.pattern.startsWith(QLatin1String("/api/"));
    if (api)
        FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());

    const bool broughtToken = request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) == seededToken;
    const bool namedSeeded = request.params.value(QStringLiteral("accountId")) == seededAccount;
    if (DriverRegistrationStore::isTaxFormCompleted(seed, seededAccount))
        FUZZ_CHECK(route.method == "POST" && !api && broughtToken && namedSeeded);
    if (answer.body.contains(seededToken.toLatin1()))
        FUZZ_CHECK(broughtToken);

    // A new session's address is on this machine, for the account it names.
    if (route.pattern.endsWith(QLatin1String("create-tax-session")) && answer.status == 200) {
        const QJsonObject data = QJsonDocument::fromJson(answer.body).object().value(QLatin1String("data")).toObject();
        const QUrl url(data.value(QLatin1String("url")).toString());
        const QHostAddress host(url.host());
        FUZZ_CHECK(url.scheme() == QLatin1String("http") && url.userInfo().isEmpty());
        FUZZ_CHECK(url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback()));
        FUZZ_CHECK(url.path().endsWith(data.value(QLatin1String("accountId")).toString()));
        FUZZ_CHECK(!DriverRegistrationStore::isTaxFormCompleted(seed, data.value(QLatin1String("accountId")).toString()));
    }
    return 0;
}
