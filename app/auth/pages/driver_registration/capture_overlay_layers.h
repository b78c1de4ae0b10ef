// What the camera overlays (the card frame, the face oval) keep between preview frames: parts
// that stay the same while the preview moves, made once as layers on the device's pixel grid and
// drawn back at the same pixels. A layer made whole device pixels away from where it lands gives
// every pixel the coverage, and so the colour, a direct paint would have given it.
#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>

#include <functional>

class QColor;
class QPainter;

namespace CaptureOverlayLayers {

struct Layer {
    QImage image;     // its device pixel ratio set
    QPointF origin;   // where it is drawn, in the area's points
};

// The device pixels `pixels` of what `draw` paints in the area's points (antialiased).
Layer render(const QRect &pixels, qreal devicePixelRatio, const std::function<void(QPainter &)> &draw);

// `rect` in bands of at most 64 rows. The raster engine hands a fill of 96 rows or more to its
// thread pool in pieces and waits for them: on a busy machine waking the pool's threads costs
// more than the blend, and the first frame also pays for starting them.
QList<QRect> bands(const QRect &rect);

// Fills whole device pixels with `color`, unblended at their edges: pieces meet without a seam.
void fillPixels(QPainter &painter, const QList<QRect> &pixels, const QColor &color, qreal devicePixelRatio);

// Whether an area of `size` points lies on whole device pixels at a whole pixel ratio, where
// layers may stand in for direct paints.
bool onWholePixels(const QSizeF &size, qreal devicePixelRatio);

} // namespace CaptureOverlayLayers
