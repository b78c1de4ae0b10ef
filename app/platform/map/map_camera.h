// Web Mercator (EPSG:3857) and the camera of a map view: pure value types and functions, so the
// screens' logic and tests can read and compute a camera without any tiles or widgets.
//
// World coordinates put the whole world in the unit square: x from 0 at 180° W to 1 at 180° E,
// y from 0 at the northern limit of the projection to 1 at the southern one. At zoom z one world
// is 256 · 2^z logical pixels wide.
#pragma once

#include "platform/geo.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace WebMercator {

inline constexpr double tileSize = 256;
// Latitude where the square world ends, ±85.0511°.
inline constexpr double maxLatitude = 85.051128779806592;

QPointF project(const LatLng &point);   // latitude clamped to ±maxLatitude
LatLng unproject(const QPointF &world);
// Logical pixels per world unit at `zoom`.
double scaleAt(double zoom);
double zoomForScale(double scale);

} // namespace WebMercator

struct MapCamera {
    LatLng center;
    double zoom = 13;
    double rotation = 0;   // degrees the map is turned clockwise on screen
    QSizeF viewport;       // logical pixels; empty until a view has been laid out

    double scale() const { return WebMercator::scaleAt(zoom); }
    QPointF centerWorld() const { return WebMercator::project(center); }

    // Positions in the viewport (logical pixels, origin at its top left) and back.
    QPointF worldToScreen(const QPointF &world) const;
    QPointF screenToWorld(const QPointF &screen) const;
    QPointF toScreen(const LatLng &point) const { return worldToScreen(WebMercator::project(point)); }
    LatLng toLatLng(const QPointF &screen) const { return WebMercator::unproject(screenToWorld(screen)); }

    // The world rectangle holding the whole (possibly turned) viewport.
    QRectF visibleWorldRect() const;
    LatLngBounds visibleBounds() const;

    // This camera moved so that `world` shows at `screen`.
    MapCamera placing(const QPointF &world, const QPointF &screen) const;
    // This camera moved so the world point under `screen` stays there while the zoom becomes
    // `zoom` (zooming around the cursor or a pinch's centre).
    MapCamera zoomedAround(const QPointF &screen, double zoom) const;
    // This camera moved by a drag of `delta` logical pixels on screen.
    MapCamera pannedBy(const QPointF &delta) const;

    friend bool operator==(const MapCamera &, const MapCamera &) = default;
};

struct MapFitOptions {
    QMarginsF padding;            // logical pixels kept free on each side
    double minZoom = 0;
    double maxZoom = 22;
    bool fractionalZoom = true;   // otherwise the zoom is rounded down to a whole level
};

// The camera that shows all of `bounds` inside the padded viewport of `camera` at the highest
// zoom that fits, keeping the camera's rotation; a single point gets the highest zoom allowed.
// A viewport smaller than its padding keeps the camera's zoom and only centres the bounds.
MapCamera fittedCamera(const MapCamera &camera, const LatLngBounds &bounds, const MapFitOptions &options);

// Wraps a longitude into [-180, 180).
double wrappedLongitude(double longitude);
