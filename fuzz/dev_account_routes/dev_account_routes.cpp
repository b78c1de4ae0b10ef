// The development server's merchant account routes read bodies from anyone on this machine:
// whatever arrives, an answer has a known status and is a JSON object; a profile never shows a
// password or second-factor hash; a change keeps only the fields a merchant may change; a logo
// is stored only when it is a picture of at most 5 MB.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonDocument>

namespace {

DevSeed freshSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"email", "shop@x.test"},
                                       {"password", QJsonObject{{"hash", "secret-hash"}}},
                                       {"twoFactor", QJsonObject{{"staticCode", QJsonObject{{"hash", "code-hash"}}}}}});
    return seed;
}

const DevRoute *routeFor(const QByteArray &method, const QString &pattern)
{
    static const QList<DevRoute> routes = devRoutes();
    for (const DevRoute &route : routes) {
        if (route.method == method && route.pattern == pattern)
            return &route;
    }
    return nullptr;
}

FakeResponse answer(const QByteArray &method, const QString &path, FakeRequest request, DevSeed &seed)
{
    const DevRoute *route = routeFor(method, path);
    FUZZ_CHECK(route);
    request.method = method;
    request.path = path;
    return route->handler(request, seed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = freshSeed();
    FakeRequest request;
    if (input.flag()) {
        const QString token = DevSession::issueToken(seed, seed.accounts().at(0).toObject());
        request.headers.append({"Authorization", "Bearer " + token.toLatin1()});
    }
    const bool upload = input.flag();
    if (upload) {
        request.headers.append({"Content-Type", "multipart/form-data; boundary=" + input.bytes()});
    }
    request.body = input.rest();

    const FakeResponse changed = upload ? answer("POST", QStringLiteral("/api/ravevidi/upload-logo"), request, seed)
                                        : answer("PUT", QStringLiteral("/api/ravevidi/profile"), request, seed);
    FUZZ_CHECK(QList<int>({200, 400, 401, 413}).contains(changed.status));
    FUZZ_CHECK(QJsonDocument::fromJson(changed.body).isObject());

    const FakeResponse profile = answer("GET", QStringLiteral("/api/users/profile"), request, seed);
    FUZZ_CHECK(profile.status == 200 || profile.status == 401);
    FUZZ_CHECK(!profile.body.contains("secret-hash") && !profile.body.contains("code-hash"));
    const QJsonObject user = QJsonDocument::fromJson(profile.body).object().value(QStringLiteral("user")).toObject();
    FUZZ_CHECK(!user.contains(QStringLiteral("password")) && !user.contains(QStringLiteral("twoFactor")));
    FUZZ_CHECK(!user.contains(QStringLiteral("twofa")) && !user.contains(QStringLiteral("iban")));

    const QJsonObject logos = seed.object(QStringLiteral("merchantLogos"));
    for (const QJsonValue &stored : logos)
        FUZZ_CHECK(QByteArray::fromBase64(stored.toString().toLatin1()).size() <= 5 * 1048576);
    if (changed.status != 200)
        FUZZ_CHECK(logos.isEmpty());
    return 0;
}
