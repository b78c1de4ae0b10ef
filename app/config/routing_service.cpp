/*
 * Builds a driving route's address from a list of points, giving up with an empty URL as soon as
 * one point is unusable. The origin is resolved again on each call, so a changed override or
 * backend shows in the next URL.
 */
#include "config/routing_service.h"

#include "config/service_origin.h"
#include "deploy_settings.h"

#include <cmath>

namespace {

std::optional<QString> &routingOriginOverride()
{
    static std::optional<QString> origin;
    return origin;
}

bool routingPointUsable(const LatLng &point)
{
    return std::isfinite(point.latitude) && std::isfinite(point.longitude) && std::abs(point.latitude) <= 90
        && std::abs(point.longitude) <= 180;
}

} // namespace

QString RoutingService::origin()
{
    const std::optional<QString> &overridden = routingOriginOverride();
    return ServiceOrigin::resolve(overridden.value_or(deploy::text(deploy::routingServiceUrl)), overridden.has_value());
}

QUrl RoutingService::drivingRouteUrl(const QList<LatLng> &points, const QString &query)
{
    const QString base = origin();
    if (base.isEmpty() || points.size() < 2)
        return {};
    QStringList coordinates;
    coordinates.reserve(points.size());
    for (const LatLng &point : points) {
        if (!routingPointUsable(point))
            return {};
        // Longitude goes first: latitude 52.5 with longitude 13.4 becomes 13.4,52.5.
        coordinates.append(Geo::coordinateText(point.longitude) + QLatin1Char(',') + Geo::coordinateText(point.latitude));
    }
    QString text = base + QStringLiteral("/route/v1/driving/") + coordinates.join(QLatin1Char(';'));
    // The query is appended as it stands, so the caller must have encoded it; strict parsing
    // rejects malformed text instead of repairing it.
    if (!query.isEmpty())
        text += QLatin1Char('?') + query;
    return QUrl(text, QUrl::StrictMode);
}

void RoutingService::setOriginForTesting(std::optional<QString> origin)
{
    routingOriginOverride() = std::move(origin);
}
