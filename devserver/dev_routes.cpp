#include "dev_routes.h"

#include "dev_seed.h"

#include <QJsonObject>

namespace {

FakeResponse health(const FakeRequest &, DevSeed &)
{
    return FakeResponse::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                               {QStringLiteral("service"), QStringLiteral("penvira-devserver")}});
}

} // namespace

QList<DevRoute> devRoutes()
{
    return {
        {"GET", QStringLiteral("/api/health"), health},
    };
}

void installDevRoutes(FakeServer &server, DevSeed &seed)
{
    for (const DevRoute &route : devRoutes()) {
        server.on(route.method, route.pattern).handle([handler = route.handler, &seed](const FakeRequest &request) {
            return handler(request, seed);
        });
    }
}
