// The development server's routing stand-in takes any path and query from anyone on this
// machine: it answers 200 with a route whose legs join the asked points, or 400 with the
// protocol's error code, always a JSON object.
#include "fuzz_support.h"

#include "dev_route_request.h"
#include "shared/routing/route_answer.h"

#include <QJsonArray>
#include <QUrlQuery>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<DevRoute> routes = devRoutesMatching({QStringLiteral("/route/v1/driving/*")});
    FUZZ_CHECK(routes.size() == 1);
    FuzzInput input(data, size);
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "driver"}, {"email", "d@x.test"}});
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
