// Health of the server. The application takes a backend on this machine only when its health
// answer names the development server, so this answer says who is speaking.
#include "dev_routes.h"

#include "config/api_config.h"

namespace {

FakeResponse health(const FakeRequest &, DevSeed &)
{
    return FakeResponse::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                               {QStringLiteral("service"), QLatin1String(ApiConfig::developmentServerName)}});
}

const DevRouteGroup core(QStringLiteral("core"), [] {
    return QList<DevRoute>{
        {"GET", QStringLiteral("/api/health"), health},
    };
});

} // namespace
