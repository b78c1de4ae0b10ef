/*
 * Builds each glyph once as a filled outline in a 24 by 24 unit square and fills it, scaled,
 * wherever it is painted. The helpers turn lines and boxes into closed areas, glyphPath() combines
 * these by subtracting or merging, and paintKitGlyph() keeps the results in a static table. Signs
 * inside a disc or triangle are holes, so the background shows through them and one colour is
 * enough for a glyph.
 */
#include "shared/widgets/kit_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace {

// The disc has its centre at (12, 12) and radius 10, so it spans 2 to 22 and leaves a margin of 2
// units on every side.
QPainterPath circle()
{
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 10, 10);
    return path;
}

QPainterPath rects(std::initializer_list<QRectF> list)
{
    QPainterPath path;
    for (const QRectF &r : list)
        path.addRect(r);
    return path;
}

// Turns an open line into the area a pen of `width` would cover, so that it can be subtracted,
// merged and filled like any other shape. A flat cap ends exactly at the last point; a square cap
// reaches half the width beyond it.
QPainterPath stroked(const QPainterPath &line, qreal width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(line);
}

QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    // The first point has to be a move: a new path starts at (0, 0), and a line to the first point
    // would add a stroke from the corner.
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

// Four corner brackets of a square from `outer` inwards (or pointing inwards when `inwards`).
QPainterPath corners(bool inwards)
{
    QPainterPath path;
    // With a pen of 2, the outward arms cover 4 to 6 and end at 10; the inward ones run along 9
    // and cover 8 to 10, which is why they use b - 1 and c + 1.
    const qreal a = 5, b = 10, c = 14, d = 19;   // edges of the square and where the arms end
    if (!inwards) {
        path.addPath(stroked(polyline({{a, b}, {a, a}, {b, a}}), 2));
        path.addPath(stroked(polyline({{c, a}, {d, a}, {d, b}}), 2));
        path.addPath(stroked(polyline({{d, c}, {d, d}, {c, d}}), 2));
        path.addPath(stroked(polyline({{b, d}, {a, d}, {a, c}}), 2));
    } else {
        path.addPath(stroked(polyline({{a, b - 1}, {b - 1, b - 1}, {b - 1, a}}), 2));
        path.addPath(stroked(polyline({{c + 1, a}, {c + 1, b - 1}, {d, b - 1}}), 2));
        path.addPath(stroked(polyline({{d, c + 1}, {c + 1, c + 1}, {c + 1, d}}), 2));
        path.addPath(stroked(polyline({{b - 1, d}, {b - 1, c + 1}, {a, c + 1}}), 2));
    }
    return path.simplified();
}

QPainterPath glyphPath(KitGlyph glyph)
{
    switch (glyph) {
    case KitGlyph::checkCircle:
        return circle().subtracted(stroked(polyline({{7.0, 12.2}, {10.4, 15.6}, {17.2, 8.8}}), 2.2));
    case KitGlyph::error:
        return circle().subtracted(rects({{11, 7, 2, 6}, {11, 15, 2, 2}}));
    case KitGlyph::warning: {
        QPainterPath triangle;
        triangle.moveTo(1, 21);
        triangle.lineTo(23, 21);
        triangle.lineTo(12, 2);
        triangle.closeSubpath();
        return triangle.subtracted(rects({{11, 10, 2, 4}, {11, 16, 2, 2}}));
    }
    case KitGlyph::info:
        return circle().subtracted(rects({{11, 11, 2, 6}, {11, 7, 2, 2}}));
    case KitGlyph::close: {
        // The diagonals cross at (12, 12); simplified() merges them into one outline, so the
        // crossing is filled as part of a single shape.
        QPainterPath cross = stroked(polyline({{6, 6}, {18, 18}}), 2);
        cross.addPath(stroked(polyline({{18, 6}, {6, 18}}), 2));
        return cross.simplified();
    }
    case KitGlyph::fullscreen:
        return corners(false);
    case KitGlyph::fullscreenExit:
        return corners(true);
    case KitGlyph::stackedCards: {
        QPainterPath front;
        front.addRoundedRect(QRectF(8, 2, 13, 13), 2, 2);
        QPainterPath path = stroked(front, 2);
        // The card behind shows only its left and bottom edges. The square caps lengthen them by 1
        // unit, to y = 6 and x = 18.
        path.addPath(stroked(polyline({{4, 7}, {4, 20}, {17, 20}}), 2, Qt::SquareCap));
        return path.simplified();
    }
    case KitGlyph::windowSidebar: {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        QPainterPath path = stroked(frame, 2);
        path.addRect(QRectF(14, 5, 7, 14));
        return path.simplified();
    }
    }
    // Reached only by a value outside the enum; the empty path then paints nothing.
    return {};
}

} // namespace

void paintKitGlyph(QPainter &painter, KitGlyph glyph, const QRectF &box, const QColor &colour)
{
    // Indexed by the enum's value, so the order here must match the declaration of KitGlyph, and a
    // new glyph needs its entry at the same position.
    static const QPainterPath paths[] = {
        glyphPath(KitGlyph::checkCircle), glyphPath(KitGlyph::error),          glyphPath(KitGlyph::warning),
        glyphPath(KitGlyph::info),        glyphPath(KitGlyph::close),          glyphPath(KitGlyph::fullscreen),
        glyphPath(KitGlyph::fullscreenExit), glyphPath(KitGlyph::stackedCards), glyphPath(KitGlyph::windowSidebar),
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Width and height scale separately: a box of 15 by 15 gives a factor of 0.625, which makes a
    // 2-unit stroke 1.25 wide, while a box that is not square stretches the glyph.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.fillPath(paths[int(glyph)], colour);
    painter.restore();
}
