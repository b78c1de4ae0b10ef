#include "shared/widgets/velkaro_paint.h"

#include <QCache>
#include <QColor>
#include <QCoreApplication>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>

namespace {

// Up to 30 rows of at most three spans each stay under the raster engine's threshold for
// handing a fill to its thread pool.
constexpr int bandRows = 30;
// Boxes are kept in steps of 1/256 of a pixel (size, radii, position within a pixel).
constexpr qreal step = 256;
// What the kept boxes may hold in all, and the largest one kept: a card or a list row, not a
// sheet the size of the window.
constexpr qsizetype keptBytes = 8 * 1024 * 1024;
constexpr qsizetype largestBoxPixels = 256 * 1024;
// So the cache takes every box it is given (QCache refuses, and deletes, one over its limit).
static_assert(largestBoxPixels * 4 <= keptBytes);

int steps(qreal value)
{
    return int(std::lround(value * step));
}

struct BoxKey {
    int width = 0, height = 0; // steps
    int phaseX = 0, phaseY = 0; // steps into the first pixel
    int xRadius = 0, yRadius = 0; // steps
    int penWidth = 0; // steps; -1 without a pen
    QRgba64 fill{}, stroke{};
    quint8 mode = 0, join = 0, hints = 0, cosmetic = 0;

    auto fields() const
    {
        return std::tie(width, height, phaseX, phaseY, xRadius, yRadius, penWidth, mode, join, hints, cosmetic);
    }
    friend bool operator==(const BoxKey &a, const BoxKey &b)
    {
        return a.fields() == b.fields() && a.fill == b.fill && a.stroke == b.stroke;
    }
    friend size_t qHash(const BoxKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.width, key.height, key.phaseX, key.phaseY, key.xRadius, key.yRadius, key.penWidth,
                          quint64(key.fill), quint64(key.stroke), key.mode, key.join, key.hints, key.cosmetic);
    }
};

// Costs in KiB, so the limit fits an int on any platform.
QCache<BoxKey, QImage> &keptBoxImages()
{
    static QCache<BoxKey, QImage> cache(int(keptBytes / 1024));
    return cache;
}

bool solid(const QBrush &brush)
{
    return brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern;
}

bool keepable(const QPainter &painter)
{
    const QPen pen = painter.pen();
    const bool penShown = pen.style() != Qt::NoPen;
    const bool brushShown = painter.brush().style() != Qt::NoBrush;
    // The kept boxes belong to the UI thread; pictures drawn elsewhere are drawn as before.
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread() && painter.isActive()
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && painter.deviceTransform().type() <= QTransform::TxTranslate && solid(painter.brush())
        && (!penShown || (pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern))
        // With both shown, the painter's opacity applies to fill and outline one after the other.
        && (painter.opacity() >= 1 || !(penShown && brushShown));
}

// The whole pixels of a box drawn at `box` (radii as given, no outline) that its rounded
// corners and its edges leave untouched: every one of them fully covered. Empty when that
// inside is too small to be worth filling apart.
QRect wholeInside(const QRectF &box, qreal xRadius, qreal yRadius)
{
    const qreal xr = std::max<qreal>(0, xRadius);
    const qreal yr = std::clamp(yRadius, 0.0, box.height() / 2);
    const int left = int(std::ceil(box.left()));
    const int right = int(std::floor(box.right()));        // first column not whole
    const int top = int(std::ceil(box.top() + yr));
    const int bottom = int(std::floor(box.bottom() - yr));  // first row not whole
    if (xr > box.width() / 2 - 16 || bottom - top < 8 || right - left < 32)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

namespace VelkaroPaint {

void drawRoundedRect(QPainter &painter, const QRectF &rect, qreal xRadius, qreal yRadius, Qt::SizeMode mode)
{
    const QRectF box = rect.normalized();
    if (box.isEmpty() || !keepable(painter)) {
        painter.drawRoundedRect(rect, xRadius, yRadius, mode);
        return;
    }
    const QPen pen = painter.pen();
    const bool penShown = pen.style() != Qt::NoPen;
    const qreal penWidth = !penShown ? 0 : (pen.isCosmetic() && pen.widthF() == 0) ? 1 : pen.widthF();
    // Room for half the outline and the antialiased edge.
    const int margin = int(std::ceil(penWidth / 2)) + 1;

    const QTransform &device = painter.deviceTransform();
    const qreal left = box.left() + device.dx();
    const qreal top = box.top() + device.dy();
    int pixelX = int(std::floor(left));
    int pixelY = int(std::floor(top));
    int phaseX = steps(left - pixelX);
    int phaseY = steps(top - pixelY);
    if (phaseX == int(step))
        ++pixelX, phaseX = 0;
    if (phaseY == int(step))
        ++pixelY, phaseY = 0;

    // In image coordinates: the box at its place within the first pixel, after the margin.
    const int width = steps(box.width());
    const int height = steps(box.height());
    const QRectF inImage(margin + phaseX / step, margin + phaseY / step, width / step, height / step);
    const int imageWidth = int(std::ceil(inImage.right())) + margin;
    const int imageHeight = int(std::ceil(inImage.bottom())) + margin;
    // A short box is few spans: the engine keeps it on this thread anyway.
    if (imageHeight <= bandRows) {
        painter.drawRoundedRect(rect, xRadius, yRadius, mode);
        return;
    }
    // A large one is drawn whole in each band of rows, each clipped to its band: the same
    // pixels, every fill short enough to stay here.
    if (qsizetype(imageWidth) * imageHeight > largestBoxPixels) {
        const qreal firstRow = pixelY - margin - device.dy();
        for (int row = 0; row < imageHeight; row += bandRows) {
            painter.save();
            painter.setClipRect(QRectF(box.left() - margin, firstRow + row, imageWidth + 1, bandRows),
                                Qt::IntersectClip);
            painter.drawRoundedRect(rect, xRadius, yRadius, mode);
            painter.restore();
        }
        return;
    }

    BoxKey key;
    key.width = width;
    key.height = height;
    key.phaseX = phaseX;
    key.phaseY = phaseY;
    key.xRadius = steps(xRadius);
    key.yRadius = steps(yRadius);
    key.penWidth = penShown ? steps(penWidth) : -1;
    key.fill = painter.brush().style() == Qt::NoBrush ? QRgba64() : painter.brush().color().rgba64();
    key.stroke = penShown ? pen.color().rgba64() : QRgba64();
    key.mode = quint8(mode);
    key.join = penShown ? quint8(pen.joinStyle() >> 6) : 0;
    key.hints = quint8(painter.testRenderHint(QPainter::Antialiasing));
    key.cosmetic = penShown && pen.isCosmetic();

    auto &cache = keptBoxImages();
    QImage *image = cache.object(key);
    if (!image) {
        image = new QImage(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter drawn(image);
        drawn.setRenderHint(QPainter::Antialiasing, key.hints != 0);
        drawn.setPen(pen);
        drawn.setBrush(painter.brush());
        drawn.drawRoundedRect(inImage, key.xRadius / step, key.yRadius / step, mode);
        drawn.end();
        const int cost = int(std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        cache.insert(key, image, cost);   // never refused: see largestBoxPixels
    }
    // The copy lands on whole device pixels: the translation's fraction is taken off again.
    const QPointF origin(pixelX - margin - device.dx(), pixelY - margin - device.dy());
    const QRect inside = !penShown && painter.brush().style() == Qt::SolidPattern && mode == Qt::AbsoluteSize
            && painter.opacity() >= 1
        ? wholeInside(inImage, key.xRadius / step, key.yRadius / step) : QRect();
    if (inside.isEmpty()) {
        painter.drawImage(origin, *image);
        return;
    }
    // A card's box is mostly its flat inside: the rows and columns the rounded edge reaches
    // are copied, and the inside is filled with the brush, which blends the same pixels in a
    // fraction of the time a copy of them takes.
    const QRect whole(0, 0, imageWidth, imageHeight);
    const auto copy = [&](const QRect &part) {
        if (!part.isEmpty())
            painter.drawImage(origin + part.topLeft(), *image, part);
    };
    copy(QRect(whole.left(), whole.top(), imageWidth, inside.top()));
    copy(QRect(QPoint(whole.left(), inside.bottom() + 1), whole.bottomRight()));
    for (int row = inside.top(); row <= inside.bottom(); row += bandRows) {
        const int rows = std::min(bandRows, inside.bottom() + 1 - row);
        copy(QRect(whole.left(), row, inside.left(), rows));
        copy(QRect(inside.right() + 1, row, imageWidth - inside.right() - 1, rows));
    }
    fillRect(painter, QRectF(inside).translated(origin), painter.brush().color());
}

void fillRect(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    const QTransform &device = painter.deviceTransform();
    const QRectF area = rect.normalized();
    if (device.type() > QTransform::TxTranslate || area.height() <= bandRows) {
        painter.fillRect(rect, colour);
        return;
    }
    // Bands begin on whole device rows, so no row is covered twice.
    const qreal bottom = area.bottom();
    qreal from = area.top();
    qreal to = std::floor(from + device.dy()) + bandRows - device.dy();
    while (from < bottom) {
        to = std::min(to, bottom);
        painter.fillRect(QRectF(area.left(), from, area.width(), to - from), colour);
        from = to;
        to += bandRows;
    }
}

void fillPath(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    const QTransform &device = painter.deviceTransform();
    // Unturned, a band of device rows is a rectangle in the painter's coordinates as well.
    if (!device.isInvertible() || device.type() > QTransform::TxScale) {
        painter.fillPath(path, brush);
        return;
    }
    // A pixel more at either end for the antialiased edge.
    const QRectF bounds = device.mapRect(path.controlPointRect()).adjusted(-1, -1, 1, 1);
    if (bounds.height() <= bandRows + 2) {
        painter.fillPath(path, brush);
        return;
    }
    const QTransform back = device.inverted();
    const qreal bottom = std::ceil(bounds.bottom());
    for (qreal row = std::floor(bounds.top()); row < bottom; row += bandRows) {
        painter.save();
        painter.setClipRect(back.mapRect(QRectF(bounds.left(), row, bounds.width(), bandRows)), Qt::IntersectClip);
        painter.fillPath(path, brush);
        painter.restore();
    }
}

namespace {

// A copy in bands of rows, each band's source the same share of the source.
template <typename Picture>
void copyInBands(QPainter &painter, const QRectF &target, const Picture &picture, const QRectF &source)
{
    const auto copy = [&painter, &picture](const QRectF &to, const QRectF &from) {
        if constexpr (std::is_same_v<Picture, QImage>)
            painter.drawImage(to, picture, from);
        else
            painter.drawPixmap(to, picture, from);
    };
    const qreal scale = painter.deviceTransform().m22() * std::max<qreal>(1, picture.devicePixelRatio());
    const qreal rows = bandRows / std::max<qreal>(1, std::ceil(scale));
    if (target.height() <= rows || target.isEmpty() || source.isEmpty()) {
        copy(target, source);
        return;
    }
    const qreal sourcePerRow = source.height() / target.height();
    for (qreal from = target.top(); from < target.bottom(); from += rows) {
        const qreal to = std::min(from + rows, target.bottom());
        copy(QRectF(target.left(), from, target.width(), to - from),
             QRectF(source.left(), source.top() + (from - target.top()) * sourcePerRow, source.width(),
                    (to - from) * sourcePerRow));
    }
}

} // namespace

void drawPixmap(QPainter &painter, const QRectF &target, const QPixmap &pixmap, const QRectF &source)
{
    copyInBands(painter, target, pixmap, source);
}

void drawImage(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    copyInBands(painter, target, image, source);
}

int keptBoxes()
{
    return int(keptBoxImages().size());
}

} // namespace VelkaroPaint
