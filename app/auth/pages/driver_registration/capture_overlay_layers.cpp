/*
 * Paints parts of an overlay into images aligned to device pixels and fills or splits pixel
 * rectangles so that their edges are not blended.
 */
#include "auth/pages/driver_registration/capture_overlay_layers.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace CaptureOverlayLayers {

Layer render(const QRect &pixels, qreal devicePixelRatio, const std::function<void(QPainter &)> &draw)
{
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Points are scaled first and then shifted: at ratio 2 with `pixels` starting at (10, 20),
        // the point (8, 15) lands on image pixel (6, 10).
        painter.translate(-pixels.topLeft());
        painter.scale(devicePixelRatio, devicePixelRatio);
        draw(painter);
    }
    // Set only after painting, since a painter on an image that already has a ratio would scale a
    // second time.
    image.setDevicePixelRatio(devicePixelRatio);
    return Layer{image, QPointF(pixels.topLeft()) / devicePixelRatio};
}

QList<QRect> bands(const QRect &rect)
{
    constexpr int bandRows = 64;
    QList<QRect> pieces;
    // A height of 150 gives bands of 64, 64 and 22 rows; an empty rectangle gives none.
    for (int top = rect.top(); top <= rect.bottom() && !rect.isEmpty(); top += bandRows)
        pieces.append(QRect(rect.left(), top, rect.width(), std::min(bandRows, rect.bottom() + 1 - top)));
    return pieces;
}

void fillPixels(QPainter &painter, const QList<QRect> &pixels, const QColor &color, qreal devicePixelRatio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRect &rect : pixels) {
        if (!rect.isEmpty())
            painter.fillRect(QRectF(QPointF(rect.topLeft()) / devicePixelRatio, QSizeF(rect.size()) / devicePixelRatio),
                             color);
    }
    painter.restore();
}

bool onWholePixels(const QSizeF &size, qreal devicePixelRatio)
{
    // 100.5 points pass at ratio 2 (201 pixels); ratio 1.5 fails for any size.
    const QSizeF device = size * devicePixelRatio;
    return devicePixelRatio == std::round(devicePixelRatio) && device.width() == std::round(device.width())
           && device.height() == std::round(device.height());
}

} // namespace CaptureOverlayLayers
