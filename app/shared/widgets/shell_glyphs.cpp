/*
 * Paints small icons from vector paths and keeps the finished pictures for reuse. paintShellGlyph
 * decides whether a stored copy would match direct drawing; if not, it calls drawShellGlyph on the
 * caller's painter. Otherwise it looks the picture up by a GlyphKey, renders it through the same
 * drawShellGlyph when it is missing, and copies it to a whole device pixel. The cache is shared by
 * all callers and has no lock, so it is used from the application's thread only.
 */
#include "shared/widgets/shell_glyphs.h"

#include <QCache>
#include <QCoreApplication>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <cmath>
#include <tuple>

namespace {

constexpr qreal stroke = 1.8;

// The outline through `corners`, closed back to the first.
QPainterPath polygon(std::initializer_list<QPointF> corners)
{
    QPainterPath path;
    for (const QPointF &corner : corners) {
        if (path.elementCount() == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    // Closing the path gives the first corner a round join like the others instead of two loose
    // line ends.
    path.closeSubpath();
    return path;
}

QPainterPath housePath()
{
    return polygon({{3, 11}, {12, 3.5}, {21, 11}, {19, 11}, {19, 20.5}, {14.5, 20.5}, {14.5, 14.5}, {9.5, 14.5},
                    {9.5, 20.5}, {5, 20.5}, {5, 11}});
}

QPainterPath cubePath()
{
    return polygon({{12, 2.5}, {20.5, 7}, {20.5, 17}, {12, 21.5}, {3.5, 17}, {3.5, 7}});
}

QPainterPath documentPath()
{
    return polygon({{6, 2.5}, {14.5, 2.5}, {19, 7}, {19, 21.5}, {6, 21.5}});
}

QPainterPath bubblePath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(7, 21);
    tail.lineTo(12.5, 16);
    tail.closeSubpath();
    // The tail starts at y 16, one unit inside the body that ends at 17, so the union has a single
    // contour and no line between the two when outlined.
    return path.united(tail);
}

QPainterPath mapPath()
{
    return polygon({{3, 6}, {9, 3.5}, {15, 6}, {21, 3.5}, {21, 18}, {15, 20.5}, {9, 18}, {3, 20.5}});
}

QPainterPath mapFolds()
{
    // Each fold runs between a top and a bottom corner of mapPath at x 9 and 15; the two must be
    // changed together.
    QPainterPath folds;
    folds.moveTo(9, 3.5);
    folds.lineTo(9, 18);
    folds.moveTo(15, 6);
    folds.lineTo(15, 20.5);
    return folds;
}

QPainterPath personPath()
{
    QPainterPath path;
    path.addEllipse(QPointF(12, 7.5), 4, 4);
    QPainterPath body;
    body.moveTo(4, 21);
    body.cubicTo(4, 15.5, 8, 13.5, 12, 13.5);
    body.cubicTo(16, 13.5, 20, 15.5, 20, 21);
    body.closeSubpath();
    // The head ends at y 11.5 and the body starts at 13.5, so they stay two separate shapes within
    // one path.
    return path.united(body);
}

// `path` stroked in the glyphs' pen, and filled with `fill` (none: an outline).
void drawGlyphPath(QPainter &p, const QPainterPath &path, const QColor &colour, const QBrush &fill)
{
    // Pen and brush stay set on the painter afterwards; the document and map outlines rely on this
    // to draw their detail lines with a plain drawPath.
    p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

void outline(QPainter &p, const QPainterPath &path, const QColor &colour)
{
    drawGlyphPath(p, path, colour, Qt::NoBrush);
}

void filled(QPainter &p, const QPainterPath &path, const QColor &colour)
{
    drawGlyphPath(p, path, colour, colour);
}

void line(QPainter &p, QPointF a, QPointF b, const QColor &colour, qreal width = stroke)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(a, b);
}

// A filled shape whose detail lines are cut out of it, so they show the background.
void filledWithCuts(QPainter &p, const QPainterPath &shape, const QPainterPath &cuts, qreal width,
                    const QColor &colour)
{
    // The stroker turns the lines into areas of the given width, which can then be subtracted from
    // the shape. The gaps are left unpainted, so no background colour has to be known.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(shape.subtracted(stroker.createStroke(cuts)));
}

QPainterPath lines(std::initializer_list<std::pair<QPointF, QPointF>> segments)
{
    QPainterPath path;
    for (const auto &[from, to] : segments) {
        path.moveTo(from);
        path.lineTo(to);
    }
    return path;
}

// A rectangle split into three columns, filled, its column lines cut out.
void splitColumns(QPainter &p, const QColor &colour)
{
    // With round ends of 0.7 the cuts span y 4.8 to 19.2, inside the frame's 3.7 to 20.3, so the
    // columns stay joined at the top and bottom.
    const QPainterPath columns = lines({{{9, 5.5}, {9, 18.5}}, {{15, 5.5}, {15, 18.5}}});
    QPainterPath frame;
    frame.addRoundedRect(QRectF(2.2, 3.7, 19.6, 16.6), 3, 3);
    filledWithCuts(p, frame, columns, 1.4, colour);
}

// The glyph as drawn at one size, colour, pixel ratio and offset within a device pixel.
struct GlyphKey {
    int glyph = 0;
    QRgb colour = 0;
    int width = 0, height = 0;   // 1/64 logical pixel
    int ratio = 0;               // 1/64
    int x = 0, y = 0;            // the box's offset within its device pixel, 1/64 device pixel

    // Equality rests on this list: a new field that affects the picture must be added here and to
    // qHash, or glyphs differing only in it would share one image.
    auto fields() const { return std::tie(glyph, colour, width, height, ratio, x, y); }
    friend bool operator==(const GlyphKey &a, const GlyphKey &b) { return a.fields() == b.fields(); }
    friend size_t qHash(const GlyphKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.glyph, key.colour, key.width, key.height, key.ratio, key.x, key.y);
    }
};

// Costs in bytes: a few hundred glyphs of a sidebar's size.
QCache<GlyphKey, QImage> &keptGlyphs()
{
    // QCache owns the images and deletes the least recently used ones once their summed costs
    // exceed this limit.
    static QCache<GlyphKey, QImage> cache(512 * 1024);
    return cache;
}

// Device pixels around the box in a kept glyph, for strokes that reach its edge.
constexpr int glyphMargin = 2;

void drawShellGlyph(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &colour);

} // namespace

// The paths of a glyph are built, united and cut anew for each stroke (a sidebar draws six of
// them every frame it moves): drawn once per size, colour and place within a device pixel,
// each is copied from then on, wherever copying gives what drawing would.
void paintShellGlyph(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &colour)
{
    const QCoreApplication *application = QCoreApplication::instance();
    const QTransform &device = painter.deviceTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // A copy is used only where one image pixel falls on one device pixel: no rotation, and a
    // scale equal to the pixel ratio. Other blend modes, translucent painters, empty boxes and
    // sides of 256 or more are drawn directly, as are calls from other threads, since the cache
    // has no lock.
    const bool copies = application && QThread::currentThread() == application->thread() && painter.isActive()
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() >= 1
        && device.type() <= QTransform::TxScale && device.m11() == ratio && device.m22() == ratio && !box.isEmpty()
        && box.width() < 256 && box.height() < 256;
    if (!copies) {
        drawShellGlyph(painter, glyph, box, colour);
        return;
    }
    const QPointF at = device.map(box.topLeft());
    // In 1/64 device pixel, as the rasterizer places edges.
    const QPoint sixtyfourths(int(std::lround(at.x() * 64)), int(std::lround(at.y() * 64)));
    // Rounding down keeps the remainder within 0 to 63, for negative positions too: 10.25 becomes
    // 656, pixel 10 and offset 16, while -0.5 becomes -32, pixel -1 and offset 32.
    const QPoint pixel(int(std::floor(sixtyfourths.x() / 64.0)), int(std::floor(sixtyfourths.y() / 64.0)));
    GlyphKey key;
    key.glyph = int(glyph);
    key.colour = colour.rgba();
    key.width = int(std::lround(box.width() * 64));
    key.height = int(std::lround(box.height() * 64));
    key.ratio = int(std::lround(ratio * 64));
    key.x = sixtyfourths.x() - pixel.x() * 64;
    key.y = sixtyfourths.y() - pixel.y() * 64;
    auto &cache = keptGlyphs();
    const QImage *image = cache.object(key);
    if (!image) {
        // The offset can push the box into one more pixel: 22 wide at ratio 1 with offset 16 needs
        // ceil(22.25) = 23, plus 4 for the margins, so 27.
        const QSize pixels(int(std::ceil(box.width() * ratio + key.x / 64.0)) + 2 * glyphMargin,
                           int(std::ceil(box.height() * ratio + key.y / 64.0)) + 2 * glyphMargin);
        auto *drawn = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn->setDevicePixelRatio(ratio);
        drawn->fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is handed to the cache, which may
            // delete it.
            QPainter into(drawn);
            into.setRenderHints(painter.renderHints());
            // Divided by the ratio because the image carries it and is drawn in logical units:
            // offset 16 lies at 2.25 for ratio 1 and at 1.125 for ratio 2.
            const QPointF origin((glyphMargin + key.x / 64.0) / ratio, (glyphMargin + key.y / 64.0) / ratio);
            drawShellGlyph(into, glyph, QRectF(origin, box.size()), colour);
        }
        // The cache takes ownership and deletes at once an image costing more than its limit, so
        // the pointer is fetched again. A box of 200 at ratio 2 takes 404 × 404 × 4 = 652,864
        // bytes, over the 524,288 allowed, and is drawn directly.
        cache.insert(key, drawn, int(drawn->sizeInBytes()));
        image = cache.object(key);
        if (!image) {
            drawShellGlyph(painter, glyph, box, colour);
            return;
        }
    }
    // The target is chosen in device pixels, less the margin, and mapped back to the painter's
    // coordinates, so the image lands on whole pixels and is not resampled.
    painter.drawImage(device.inverted().map(QPointF(pixel - QPoint(glyphMargin, glyphMargin))), *image);
}

namespace {

void drawShellGlyph(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &colour)
{
    // Paired with restore() at the end, so the caller keeps its transform, pen, brush and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // From here on everything is in units of the 24 grid, line widths included; a box that is not
    // square stretches the glyph.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    switch (glyph) {
    case ShellGlyph::house:
        outline(painter, housePath(), colour);
        break;
    case ShellGlyph::houseFilled:
        filled(painter, housePath(), colour);
        break;
    case ShellGlyph::cube:
        outline(painter, cubePath(), colour);
        line(painter, {3.5, 7}, {12, 11.5}, colour);
        line(painter, {20.5, 7}, {12, 11.5}, colour);
        line(painter, {12, 11.5}, {12, 21.5}, colour);
        break;
    case ShellGlyph::cubeFilled:
        // These cuts stop short of the outline, unlike the edges of the plain cube, so the three
        // faces stay joined by a thin rim.
        filledWithCuts(painter, cubePath(),
                       lines({{{4.5, 7.6}, {12, 11.5}}, {{19.5, 7.6}, {12, 11.5}}, {{12, 11.5}, {12, 20.5}}}), 1.2,
                       colour);
        break;
    case ShellGlyph::document:
        outline(painter, documentPath(), colour);
        painter.drawPath(lines({{{9, 11}, {16, 11}}, {{9, 14.5}, {16, 14.5}}, {{9, 18}, {13.5, 18}}}));
        break;
    case ShellGlyph::documentFilled:
        filledWithCuts(painter, documentPath(),
                       lines({{{9, 11}, {16, 11}}, {{9, 14.5}, {16, 14.5}}, {{9, 18}, {13.5, 18}}}), 1.5, colour);
        break;
    case ShellGlyph::bubble:
        outline(painter, bubblePath(), colour);
        break;
    case ShellGlyph::bubbleFilled:
        filled(painter, bubblePath(), colour);
        break;
    case ShellGlyph::map:
        outline(painter, mapPath(), colour);
        painter.drawPath(mapFolds());
        break;
    case ShellGlyph::mapFilled:
        // The folds reach the outline at both ends, so the cuts part the map into three separate
        // panels.
        filledWithCuts(painter, mapPath(), mapFolds(), 1.4, colour);
        break;
    case ShellGlyph::person:
        outline(painter, personPath(), colour);
        break;
    case ShellGlyph::personFilled:
        filled(painter, personPath(), colour);
        break;
    case ShellGlyph::splitColumnsFilled:
        splitColumns(painter, colour);
        break;
    case ShellGlyph::cross:
        line(painter, {6.5, 6.5}, {17.5, 17.5}, colour, 2.2);
        line(painter, {17.5, 6.5}, {6.5, 17.5}, colour, 2.2);
        break;
    case ShellGlyph::chevronRight: {
        QPainterPath path;
        path.moveTo(9, 5.5);
        path.lineTo(15.5, 12);
        path.lineTo(9, 18.5);
        outline(painter, path, colour);
        break;
    }
    }
    painter.restore();
}

} // namespace
