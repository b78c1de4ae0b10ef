#include "shared/widgets/velkaro_paint.h"

#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QCache>
#include <QColor>
#include <QCoreApplication>
#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

// Up to 30 rows of at most three spans each stay under the raster engine's threshold for
// handing a fill to its thread pool.
constexpr int bandRows = 30;
// The engine hands a fill of this many spans or more to its pool.
constexpr int poolSpans = 96;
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

// A kept box's straight run along its top and bottom edges is this many columns wide: between
// the rounded corners every column of those rows is the same, so one of them is stretched
// across the whole run. A picture as wide as the card was fresh memory the first time a card
// of that width was drawn (a page of full-width cards, a megabyte of it, on its first show).
constexpr int keptRunColumns = 8;

// A piece of one direction of a box put together from its kept picture: `length` pixels at
// `to` in the whole box, copied from `from` in the kept one; a straight piece lies between the
// rounded corners.
struct Piece {
    int to = 0;
    int from = 0;
    int length = 0;
    bool straight = false;
};

struct Runs {
    QList<Piece> pieces;
    std::pair<int, int> straight;  // the pixels between the corners, first and one past the last
    int cut = 0;                // pixels the kept picture lacks in this direction
    int kept = 0;               // pixels of the straight run the kept picture has
};

// How the straight run between the corners is put back: copied again and again, a piece of the
// kept run at a time, or (`Stretched`) as one piece that stretches the kept run's middle.
enum class Straight { Repeated, Stretched };

// How a box from `start` to `end` (its picture `length` pixels) is put together in one
// direction: the pixels before and after the corners as they are, the straight run between
// them kept `run` pixels long. No piece but a stretched one is longer than `longest`.
Runs runsOf(qreal start, qreal end, int length, qreal radius, qreal penWidth, Qt::SizeMode mode, int run,
            int longest, Straight straightRun = Straight::Repeated)
{
    Runs runs;
    const auto add = [&runs, longest](int to, int from, int count, bool straight) {
        for (int done = 0; done < count; done += longest)
            runs.pieces.append({to + done, from + done, std::min(longest, count - done), straight});
    };
    // A relative radius grows with the box: no run of it can be cut.
    if (mode != Qt::AbsoluteSize) {
        add(0, 0, length, false);
        return runs;
    }
    // The engine rounds at most half the side; the outline reaches half its width inwards. A
    // pixel more at either end keeps the run clear of both.
    const qreal reach = std::max(std::clamp(radius, 0.0, (end - start) / 2), penWidth / 2);
    const int first = int(std::ceil(start + reach)) + 1;
    const int last = int(std::floor(end - reach)) - 1;
    const int straight = last - first;
    if (straight <= 0) {
        add(0, 0, length, false);
        return runs;
    }
    const int kept = std::min(straight, run);
    runs.cut = straight - kept;
    runs.kept = kept;
    runs.straight = {first, last};
    add(0, 0, first, false);
    if (straightRun == Straight::Stretched) {
        runs.pieces.append({first, first, straight, true});
    } else {
        for (int at = first; at < last; at += kept) {
            const int count = std::min(kept, last - at);
            runs.pieces.append({at, first, count, true});
        }
    }
    add(last, first + kept, length - last, false);
    return runs;
}

} // namespace

namespace VelkaroPaint {

void fillViewportWithPage(QAbstractScrollArea *list)
{
    list->viewport()->setBackgroundRole(QPalette::Window);
    list->viewport()->setAutoFillBackground(true);
}

void drawRoundedRect(QPainter &painter, const QRectF &rect, qreal xRadius, qreal yRadius, Qt::SizeMode mode)
{
    const QRectF box = rect.normalized();
    if (painter.opacity() < 1 && painter.pen().style() != Qt::NoPen && painter.brush().style() != Qt::NoBrush) {
        // Faded, the engine lays the fill and then the outline over what is there, each at
        // the painter's opacity: so do the box's fill and its outline, each kept apart.
        const QPen pen = painter.pen();
        const QBrush brush = painter.brush();
        painter.setPen(Qt::NoPen);
        drawRoundedRect(painter, rect, xRadius, yRadius, mode);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        drawRoundedRect(painter, rect, xRadius, yRadius, mode);
        painter.setBrush(brush);
        return;
    }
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
    // A short box is few spans: the engine keeps it on this thread anyway. A row through a
    // rounded end, though, is a span for every pixel its edge crosses, some eight spans in all
    // for each pixel of radius: a pill's ends alone hand it to the pool.
    const qreal corner = mode == Qt::AbsoluteSize ? std::clamp(std::min(xRadius, yRadius), 0.0, box.height() / 2) : 0;
    if (imageHeight <= bandRows && imageHeight + 8 * corner < poolSpans) {
        painter.drawRoundedRect(rect, xRadius, yRadius, mode);
        return;
    }

    // Between its rounded corners a box is the same in every column (along its top and bottom
    // edges) and in every row (along its sides). The box is kept with its straight sides cut
    // to a band's rows (a very wide one its top and bottom too), so the cards of a look and
    // width share one small picture whatever their height, and is put together again from it:
    // the corners and the pieces of the edges copied, the straight runs copied piece after
    // piece, and the flat inside filled with the brush.
    const Runs rows = runsOf(inImage.top(), inImage.bottom(), imageHeight, yRadius, penWidth, mode, bandRows,
                              bandRows);
    // Its columns are cut to a short straight run, which the rows through the corners stretch.
    const Runs columns = runsOf(inImage.left(), inImage.right(), imageWidth, xRadius, penWidth, mode,
                                keptRunColumns, imageWidth, Straight::Stretched);
    const int keptWidth = imageWidth - columns.cut;
    const int keptHeight = imageHeight - rows.cut;
    // One too large to keep even so is drawn whole in each band of rows, each clipped to its
    // band: the same pixels, every fill short enough to stay here.
    if (qsizetype(keptWidth) * keptHeight > largestBoxPixels) {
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
    key.width = width - columns.cut * int(step);
    key.height = height - rows.cut * int(step);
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
        image = new QImage(keptWidth, keptHeight, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter drawn(image);
        drawn.setRenderHint(QPainter::Antialiasing, key.hints != 0);
        drawn.setPen(pen);
        drawn.setBrush(painter.brush());
        drawn.drawRoundedRect(QRectF(inImage.topLeft(), QSizeF(key.width / step, key.height / step)),
                              key.xRadius / step, key.yRadius / step, mode);
        drawn.end();
        const int cost = int(std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        cache.insert(key, image, cost);   // never refused: see largestBoxPixels
    }
    // The copy lands on whole device pixels: the translation's fraction is taken off again.
    const QPointF origin(pixelX - margin - device.dx(), pixelY - margin - device.dy());
    // The flat inside blends the brush's pixels as a copy of them would, in a fraction of the
    // time (faded, as the engine's own fill of it does).
    const bool fillsInside = painter.brush().style() == Qt::SolidPattern
        && columns.straight.second > columns.straight.first && rows.straight.second > rows.straight.first;
    // An outline's inside is empty; a filled one is filled once below.
    const bool skipsInside = fillsInside || painter.brush().style() == Qt::NoBrush;
    const auto copy = [&](const Piece &column, const Piece &row) {
        if (column.straight && column.length > columns.kept) {
            // Every column of the run is the same: its middle one, stretched without smoothing,
            // lays the same pixels as copies of it would.
            const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRectF(origin + QPointF(column.to, row.to), QSizeF(column.length, row.length)), *image,
                              QRectF(column.from + columns.kept / 2, row.from, 1, row.length));
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            return;
        }
        painter.drawImage(origin + QPointF(column.to, row.to), *image,
                          QRect(column.from, row.from, column.length, row.length));
    };
    // Between the corners, a row is its two sides and the flat inside between them: the
    // inside reaches from just past one side's outline to the other's.
    const int outline = penShown ? 1 : 0;
    const int insideLeft = std::min(columns.straight.first, int(std::ceil(inImage.left() + penWidth / 2)) + outline);
    const int insideRight = std::max(columns.straight.second, int(std::floor(inImage.right() - penWidth / 2)) - outline);
    const Piece wholeWidth{0, 0, keptWidth, false};
    const Piece leftSide{0, 0, insideLeft, false};
    const Piece rightSide{insideRight, insideRight - columns.cut, imageWidth - insideRight, false};
    for (const Piece &row : rows.pieces) {
        if (row.straight && skipsInside) {
            copy(leftSide, row);
            copy(rightSide, row);
        } else if (columns.cut == 0) {
            copy(wholeWidth, row);
        } else {
            for (const Piece &column : columns.pieces)
                copy(column, row);
        }
    }
    if (fillsInside) {
        const QRect inside(insideLeft, rows.straight.first, insideRight - insideLeft,
                           rows.straight.second - rows.straight.first);
        fillRect(painter, QRectF(inside).translated(origin), painter.brush().color());
    }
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

QImage::Format windowPictureFormat(QPainter &painter, QWidget *widget)
{
    if (widget == nullptr || !painter.isActive() || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return QImage::Format_Invalid;
    QBackingStore *store = widget->window()->backingStore();
    QPaintEngine *engine = painter.paintEngine();
    if (store == nullptr || engine == nullptr || engine->paintDevice() != store->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return QImage::Format_Invalid;
    const QTransform &device = painter.deviceTransform();
    const qreal ratio = device.m11();
    if (device.type() > QTransform::TxScale || device.m22() != ratio || ratio < 1 || ratio != std::round(ratio)
        || device.dx() != std::round(device.dx()) || device.dy() != std::round(device.dy()))
        return QImage::Format_Invalid;
    const QImage::Format format = static_cast<const QImage *>(engine->paintDevice())->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ? format
                                                                                            : QImage::Format_Invalid;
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

qsizetype keptBoxBytes()
{
    auto &cache = keptBoxImages();
    qsizetype bytes = 0;
    for (const BoxKey &key : cache.keys())
        bytes += cache.object(key)->sizeInBytes();
    return bytes;
}

} // namespace VelkaroPaint
