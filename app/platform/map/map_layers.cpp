/*
 * Places marker boxes on screen and finds the one under a point, using the same box for both.
 */
#include "platform/map/map_layers.h"

#include "platform/map/map_camera.h"

QRectF markerBox(const MapMarker &marker, const MapCamera &camera)
{
    const QPointF at = camera.toScreen(marker.point);
    // A 24 by 24 box anchored at (0.5, 1) on (100, 100) starts at (88, 76).
    const QPointF topLeft(at.x() - marker.anchor.x() * marker.size.width(), at.y() - marker.anchor.y() * marker.size.height());
    return QRectF(topLeft, marker.size);
}

qsizetype markerIndexAt(const QList<MapMarker> &markers, const MapCamera &camera, const QPointF &screen)
{
    // Widgets first, each pass from the list's end, so the first hit is topmost.
    for (const bool widgets : {true, false}) {
        for (qsizetype i = markers.size() - 1; i >= 0; --i) {
            const MapMarker &marker = markers.at(i);
            if (marker.hitTestable && marker.isWidget() == widgets && markerBox(marker, camera).contains(screen))
                return i;
        }
    }
    return -1;
}
