// The route preview's rules: one leg from a routing answer, the joined legs, the camera's
// target for a route, how much of the line a point of the drawing animation shows, the route
// lines, and the texts of the route box.
#pragma once

#include "platform/geo.h"
#include "platform/map/map_layers.h"
#include "shared/routing/route_answer.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace RoutePreviewRules {

// A leg of the preview: its points, km and minutes; the empty leg has none and zeros.
struct RouteLeg {
    QList<LatLng> points;
    double distanceKm = 0;
    double durationMinutes = 0;
};
RouteLeg legOf(const RouteFetchResult &result);
// Leg 1's points then leg 2's, none dropped where they meet.
QList<LatLng> joined(const RouteLeg &first, const RouteLeg &second);

// Centre of the padded bounds and the zoom its spread allows (7 to 12).
struct CameraTarget {
    LatLng center;
    double zoom = 12;
};
std::optional<CameraTarget> cameraTarget(const QList<LatLng> &points);
double zoomForSpread(double spread);
// Ease-out cubic of frame `k` of `frames`.
double flightProgress(int k, int frames);

// The first round(n × p) points, at least 2 and at most n; 0 with fewer than 2 points.
qsizetype visiblePoints(qsizetype n, double progress);
// Shadow (black 20 %, 10), white (7), black (5) over the visible points; none below 2.
QList<MapPolyline> routeLines(const QList<LatLng> &points, double progress);

// "59 min", "1 h", "2 h 5 min" (minutes rounded, halves away from zero).
QString formatRouteDuration(double minutes);
// At most 35 characters, else the first 35 and "...".
QString boxAddress(const QString &address);
// The delivery line of the box: `address`, else "street house, zip city"; `fallback` when that
// is empty or a lone ",".
QString deliveryBoxText(const std::optional<QJsonObject> &address, const QString &fallback);
// The address map's own point: `lat` and `lng` present, not the text "null", readable and both
// non-zero.
std::optional<LatLng> addressPoint(const QJsonObject &address);

} // namespace RoutePreviewRules
