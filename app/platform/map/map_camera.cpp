/*
 * Converts between geographic, world and screen coordinates for a map that can be zoomed and
 * turned, and derives new cameras from gestures or from bounds to show. The world is a unit square
 * with x growing east and y growing south; scale is the number of pixels across it. Going to the
 * screen means subtracting the centre, scaling, rotating and adding half the viewport, and the way
 * back undoes these steps in reverse. Camera methods leave their object alone and return a changed
 * copy.
 */
#include "platform/map/map_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double degreesToRadians = std::numbers::pi / 180.0;

// With y pointing down, a positive angle turns clockwise on screen: (1, 0) turned by 90 becomes
// (0, 1). The shortcut for zero keeps an unturned map free of rounding.
QPointF rotated(const QPointF &p, double degrees)
{
    if (degrees == 0)
        return p;
    const double c = std::cos(degrees * degreesToRadians);
    const double s = std::sin(degrees * degreesToRadians);
    return {p.x() * c - p.y() * s, p.x() * s + p.y() * c};
}

} // namespace

namespace WebMercator {

QPointF project(const LatLng &point)
{
    // At a pole the logarithm below has no finite value, so the latitude is clamped first.
    // Longitude is not: 190 degrees gives an x just above 1.
    const double latitude = std::clamp(point.latitude, -maxLatitude, maxLatitude);
    const double sinLat = std::sin(latitude * degreesToRadians);
    const double x = (point.longitude + 180.0) / 360.0;
    const double y = 0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * std::numbers::pi);
    return {x, y};
}

LatLng unproject(const QPointF &world)
{
    const double longitude = world.x() * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * world.y());
    const double latitude = std::atan(std::sinh(n)) / degreesToRadians;
    return {latitude, longitude};
}

double scaleAt(double zoom) { return tileSize * std::exp2(zoom); }
double zoomForScale(double scale) { return std::log2(scale / tileSize); }

} // namespace WebMercator

QPointF MapCamera::worldToScreen(const QPointF &world) const
{
    const QPointF offset = rotated((world - centerWorld()) * scale(), rotation);
    return offset + QPointF(viewport.width() / 2, viewport.height() / 2);
}

QPointF MapCamera::screenToWorld(const QPointF &screen) const
{
    const QPointF offset = rotated(screen - QPointF(viewport.width() / 2, viewport.height() / 2), -rotation);
    return centerWorld() + offset / scale();
}

QRectF MapCamera::visibleWorldRect() const
{
    // On a turned map any corner can be the outermost, so all four are needed. The result is the
    // upright box around them and covers more than the screen shows: a 100x100 viewport at 45
    // degrees spans about 141 pixels each way.
    const QPointF corners[] = {screenToWorld({0, 0}), screenToWorld({viewport.width(), 0}),
                               screenToWorld({0, viewport.height()}), screenToWorld({viewport.width(), viewport.height()})};
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF &c : corners) {
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

LatLngBounds MapCamera::visibleBounds() const
{
    // Longitudes stay unwrapped, so a view across the 180th meridian can reach beyond ±180 but
    // keeps west below east.
    const QRectF rect = visibleWorldRect();
    const LatLng northWest = WebMercator::unproject(rect.topLeft());
    const LatLng southEast = WebMercator::unproject(rect.bottomRight());
    return {southEast.latitude, northWest.longitude, northWest.latitude, southEast.longitude};
}

MapCamera MapCamera::placing(const QPointF &world, const QPointF &screen) const
{
    MapCamera next = *this;
    // Solves for the centre that puts `world` under `screen`, using this camera's own zoom,
    // rotation and viewport; a new zoom must therefore be set before the call.
    const QPointF offset = rotated(screen - QPointF(viewport.width() / 2, viewport.height() / 2), -rotation) / scale();
    next.center = WebMercator::unproject(world - offset);
    return next;
}

MapCamera MapCamera::zoomedAround(const QPointF &screen, double newZoom) const
{
    MapCamera next = *this;
    next.zoom = newZoom;
    // The anchor is read with the old zoom from this camera and placed with the new zoom by
    // `next`, which keeps the point under the finger or cursor still.
    return next.placing(screenToWorld(screen), screen);
}

MapCamera MapCamera::pannedBy(const QPointF &delta) const
{
    MapCamera next = *this;
    // The centre moves against the drag. With no rotation and a scale of 1000, dragging 100 pixels
    // right lowers the centre's x by 0.1, which is 36 degrees west.
    next.center = WebMercator::unproject(centerWorld() - rotated(delta, -rotation) / scale());
    next.center.longitude = wrappedLongitude(next.center.longitude);
    return next;
}

MapCamera fittedCamera(const MapCamera &camera, const LatLngBounds &bounds, const MapFitOptions &options)
{
    // Extent and centre are measured in projected units, because the middle of the latitudes is
    // generally not the middle on screen.
    const QPointF northWest = WebMercator::project({bounds.north, bounds.west});
    const QPointF southEast = WebMercator::project({bounds.south, bounds.east});
    const double width = std::abs(southEast.x() - northWest.x());
    const double height = std::abs(southEast.y() - northWest.y());
    const double c = std::abs(std::cos(camera.rotation * degreesToRadians));
    const double s = std::abs(std::sin(camera.rotation * degreesToRadians));
    // The box's extent on screen once turned with the map.
    const double turnedWidth = width * c + height * s;
    const double turnedHeight = width * s + height * c;

    const QMarginsF &pad = options.padding;
    const double freeWidth = camera.viewport.width() - pad.left() - pad.right();
    const double freeHeight = camera.viewport.height() - pad.top() - pad.bottom();

    MapCamera next = camera;
    // When the padding leaves no room, the old zoom stays and only the centre changes.
    if (freeWidth > 0 && freeHeight > 0) {
        // Bounds that are a single point have no extent to fit and take the largest zoom.
        double zoom = options.maxZoom;
        if (turnedWidth > 0 || turnedHeight > 0) {
            const double scaleX = turnedWidth > 0 ? freeWidth / turnedWidth : INFINITY;
            const double scaleY = turnedHeight > 0 ? freeHeight / turnedHeight : INFINITY;
            // The smaller scale lets both sides fit: 800 free pixels over a width of 0.25 allow
            // 3200, 600 over a height of 0.125 allow 4800, so 3200 is used.
            zoom = WebMercator::zoomForScale(std::min(scaleX, scaleY));
        }
        // Rounding goes down because a higher zoom would push the box out of the free area. The
        // small addend lets a whole zoom that came out as 4.9999999999 still count as 5.
        if (!options.fractionalZoom)
            zoom = std::floor(zoom + 1e-9);
        next.zoom = std::clamp(zoom, options.minZoom, options.maxZoom);
    }

    // The box's centre goes to the middle of the padded area, which sits off the viewport's
    // centre when the padding is uneven.
    const QPointF boxCenter = (northWest + southEast) / 2;
    // With 100 pixels of padding on the left only, the free area's middle lies 50 pixels right of
    // the viewport's, so the camera centre goes 50 pixels left of the box's centre. The new zoom's
    // scale converts that shift.
    const QPointF paddingShift((pad.left() - pad.right()) / 2, (pad.top() - pad.bottom()) / 2);
    next.center = WebMercator::unproject(boxCenter - rotated(paddingShift, -camera.rotation) / next.scale());
    return next;
}

double wrappedLongitude(double longitude)
{
    if (longitude >= -180.0 && longitude < 180.0)
        return longitude;
    // The remainder keeps the sign of its input, so negative ones get a full turn added: 190
    // becomes -170, -190 becomes 170, and 180 itself becomes -180.
    const double wrapped = std::fmod(longitude + 180.0, 360.0);
    return (wrapped < 0 ? wrapped + 360.0 : wrapped) - 180.0;
}
