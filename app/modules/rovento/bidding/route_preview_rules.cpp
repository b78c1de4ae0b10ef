/*
 * Prepares the route preview: fetched routes become legs in kilometres and minutes, the legs are
 * joined into one line, and the camera target is taken from the bounds of the points. For the
 * animation, a frame number is turned into an eased progress, which decides how many points of the
 * line are drawn. The other functions shorten or format the texts of the boxes and read a usable
 * point from an address map.
 */
#include "modules/rovento/bidding/route_preview_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/bidding/auction_sheet_rules.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

RoutePreviewRules::RouteLeg RoutePreviewRules::legOf(const RouteFetchResult &result)
{
    RouteLeg leg;
    // A route without points is treated like no route, so a leg with a distance always has a line
    // to draw.
    if (result.outcome != RouteOutcome::Found || result.answer.points.isEmpty())
        return leg;
    leg.points = result.answer.points;
    leg.distanceKm = result.answer.distance / 1000.0;
    // Seconds to minutes: 5400 gives 90, which formatRouteDuration() shows as "1 h 30 min".
    leg.durationMinutes = result.answer.duration / 60.0;
    return leg;
}

QList<LatLng> RoutePreviewRules::joined(const RouteLeg &first, const RouteLeg &second)
{
    QList<LatLng> points;
    points.reserve(first.points.size() + second.points.size());
    points.append(first.points);
    points.append(second.points);
    return points;
}

double RoutePreviewRules::zoomForSpread(double spread)
{
    // The limits are exclusive and in degrees: a spread of exactly 0.5 gets zoom 8, not 7.
    if (spread > 0.5)
        return 7;
    if (spread > 0.2)
        return 8;
    if (spread > 0.1)
        return 9;
    if (spread > 0.05)
        return 10;
    return 12;
}

std::optional<RoutePreviewRules::CameraTarget> RoutePreviewRules::cameraTarget(const QList<LatLng> &points)
{
    if (points.isEmpty())
        return std::nullopt;
    // Starts from the first point, so that no default corner widens the box.
    LatLngBounds bounds = LatLngBounds::around(points.first());
    for (const LatLng &point : points)
        bounds.extend(point);
    // The factor leaves a margin around the route: a span of 0.3 degrees counts as 0.45 and gives
    // zoom 8. A single point has span 0 and gives 12.
    const double latSpan = (bounds.north - bounds.south) * 1.5;
    const double lngSpan = (bounds.east - bounds.west) * 1.5;
    return CameraTarget{bounds.center(), zoomForSpread(std::max(latSpan, lngSpan))};
}

double RoutePreviewRules::flightProgress(int k, int frames)
{
    if (frames <= 0)
        return 1;
    const double t = std::clamp(double(k) / frames, 0.0, 1.0);
    // Fast at first, slowing towards the end: halfway through the frames, progress is already 1 -
    // 0.125 = 0.875.
    return 1 - std::pow(1 - t, 3);
}

qsizetype RoutePreviewRules::visiblePoints(qsizetype n, double progress)
{
    // A line needs two points. This also keeps the clamp below valid, as its lower bound of 2 must
    // not exceed n.
    if (n < 2)
        return 0;
    // A progress that is not finite shows the whole route.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    return std::clamp<qsizetype>(qsizetype(std::llround(double(n) * p)), 2, n);
}

QList<MapPolyline> RoutePreviewRules::routeLines(const QList<LatLng> &points, double progress)
{
    const qsizetype visible = visiblePoints(points.size(), progress);
    if (visible < 2)
        return {};
    const QList<LatLng> shown = points.first(visible);
    // Three lines over the same points, widest first: drawn in this order, the black one of width
    // 5 leaves a white rim of 1 on each side, with the shadow showing beyond it.
    MapPolyline shadow;
    shadow.points = shown;
    shadow.color = QColor(0, 0, 0, 51);
    shadow.width = 10;
    MapPolyline white = shadow;
    white.color = Qt::white;
    white.width = 7;
    MapPolyline black = shadow;
    black.color = Qt::black;
    black.width = 5;
    return {shadow, white, black};
}

QString RoutePreviewRules::formatRouteDuration(double minutes)
{
    // Rounded before the split into hours, so 59.6 gives "1 h" and not "60 min".
    const qint64 m = std::isfinite(minutes) ? qint64(std::llround(minutes)) : 0;
    if (m < 60)
        return QString::number(m) + u" min"_s;
    const qint64 hours = m / 60;
    const qint64 rest = m % 60;
    if (rest == 0)
        return QString::number(hours) + u" h"_s;
    return QString::number(hours) + u" h "_s + QString::number(rest) + u" min"_s;
}

QString RoutePreviewRules::boxAddress(const QString &address)
{
    // The dots come on top of the 35 characters, so a cut text is 38 long.
    return address.size() > 35 ? address.left(35) + u"..."_s : address;
}

QString RoutePreviewRules::deliveryBoxText(const std::optional<QJsonObject> &address, const QString &fallback)
{
    const QString text = address ? AuctionSheetRules::deliveryRowText(*address).trimmed() : QString();
    // A lone comma is what remains of "street house, zip city" when all four parts are empty.
    return text.isEmpty() || text == ","_L1 ? fallback : text;
}

std::optional<LatLng> RoutePreviewRules::addressPoint(const QJsonObject &address)
{
    // Reads only `lat` and `lng`, without the longer key names that deliveryPointOf() also
    // accepts.
    const QJsonValue lat = address.value("lat"_L1);
    const QJsonValue lng = address.value("lng"_L1);
    if (lat.isUndefined() || lng.isUndefined() || lat.isNull() || lng.isNull() || lat == QJsonValue(u"null"_s)
        || lng == QJsonValue(u"null"_s))
        return std::nullopt;
    const std::optional<double> latitude = Json::asNumber(lat);
    const std::optional<double> longitude = Json::asNumber(lng);
    // Zero counts as not set, and values outside the range of degrees are refused, so the caller
    // gets a point it can place or nothing.
    if (!latitude || !longitude || *latitude == 0 || *longitude == 0 || !std::isfinite(*latitude)
        || !std::isfinite(*longitude) || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return std::nullopt;
    return LatLng{*latitude, *longitude};
}
