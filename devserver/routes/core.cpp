// Health of the server: the application's start-up probe asks it first.
#include "dev_routes.h"

namespace {

FakeResponse health(const FakeRequest &, DevSeed &)
{
    return FakeResponse::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                               {QStringLiteral("service"), QStringLiteral("penvira-devserver")}});
}

const DevRouteGroup core(QStringLiteral("core"), [] {
    return QList<DevRoute>{
        {"GET", QStringLiteral("/api/health"), health},
    };
});

} // namespace
