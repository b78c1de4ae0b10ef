#include "auth/pages/driver_registration/document_card_frame.h"

#include "auth/pages/driver_registration/capture_overlay_layers.h"
#include "utils/image_decoding.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <optional>
#include <vector>

namespace {

long cardRoundedAwayFromZero(double value)
{
    return std::lround(value);
}

// `value` into lower ... upper, or nothing when that range is empty.
std::optional<long> cardClampedInto(long value, long lower, long upper)
{
    if (lower > upper)
        return std::nullopt;
    return std::min(std::max(value, lower), upper);
}

// One running-sum box blur over the alpha-premultiplied pixels, along rows (`step` 1) or
// columns (`step` the row length).
void cardGlowBoxPass(std::vector<float> &channel, int length, int lines, int stride, int step, int radius)
{
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0F / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const int base = l * stride;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = channel[size_t(base + i * step)];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.0F;
        for (int i = 0; i < length; ++i) {
            channel[size_t(base + i * step)] = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[size_t(out)];
            if (in < length)
                sum += line[size_t(in)];
        }
    }
}

// A piece of the glow: the marks stroked wide and blurred, on a layer of its own, drawn at
// `origin`.
struct CardGlow {
    QImage layer;
    QPointF origin;
};

// The glow of the marks in the device pixels `pixels` of the layer that would hold all of
// it, whose top left is `area`'s.
CardGlow renderCardGlowPiece(const QRectF &frame, const QRectF &area, const QRect &pixels, const QColor &color,
                             qreal devicePixelRatio, int radius)
{
    QColor glow = color;
    glow.setAlphaF(float(color.alphaF() * ScannerCornersPainter::glowAlpha));
    const auto drawMarks = [&](QPainter &painter) {
        painter.translate(-area.topLeft());
        painter.setPen(QPen(glow, ScannerCornersPainter::glowWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ScannerCornersPainter::cornerMarks(frame));
    };
    QImage layer = CaptureOverlayLayers::render(pixels, devicePixelRatio, drawMarks).image;
    // The glow has one colour: only its coverage is blurred, the colour is laid on after.
    const int width = layer.width();
    const int height = layer.height();
    std::vector<float> coverage(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < width; ++x)
            coverage[size_t(y * width + x)] = float(qAlpha(row[x]));
    }
    for (int pass = 0; pass < 3; ++pass) {
        cardGlowBoxPass(coverage, width, height, width, 1, radius);
        cardGlowBoxPass(coverage, height, width, 1, width, radius);
    }
    QColor glowColor = color;
    glowColor.setAlpha(255);
    const int red = glowColor.red();
    const int green = glowColor.green();
    const int blue = glowColor.blue();
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = int(std::clamp(std::lround(coverage[size_t(y * width + x)]), 0L, 255L));
            row[x] = qRgba(red * alpha / 255, green * alpha / 255, blue * alpha / 255, alpha);
        }
    }
    return CardGlow{layer, area.topLeft() + QPointF(pixels.topLeft()) / devicePixelRatio};
}

// The glow of the marks, in one piece per corner: the marks only reach 30 points along each
// edge, so blurring (and drawing, on every preview frame) the whole frame's area would mostly
// spread nothing. The pieces lie on the pixel grid of the layer that would hold all of the
// glow, each wide enough that the blur of the marks ends inside it; when the corners come so
// close that their pieces would meet, the glow is one piece.
QList<CardGlow> renderCardGlow(const QRectF &frame, const QColor &color, qreal devicePixelRatio)
{
    const qreal sigma = ScannerCornersPainter::glowSigma;
    const qreal margin = std::ceil(ScannerCornersPainter::glowWidth / 2 + 3 * sigma);
    const QRectF area = frame.adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(area.width() * devicePixelRatio)), int(std::ceil(area.height() * devicePixelRatio)));
    // Three box blurs of this width come close to a Gaussian of the glow's sigma.
    const qreal deviceSigma = sigma * devicePixelRatio;
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * deviceSigma * deviceSigma / 3.0 + 1.0) / 2.0)));
    // From the layer's edge: the margin, the arm and half the wide stroke, then as far as the
    // three blurs carry it.
    const int reach = int(std::ceil((margin + ScannerCornersPainter::markLength + ScannerCornersPainter::glowWidth / 2)
                                    * devicePixelRatio))
                      + 3 * radius + 2;
    if (2 * reach + 6 * radius >= pixels.width() || 2 * reach + 6 * radius >= pixels.height())
        return {renderCardGlowPiece(frame, area, QRect(QPoint(0, 0), pixels), color, devicePixelRatio, radius)};
    QList<CardGlow> pieces;
    for (const int top : {0, pixels.height() - reach}) {
        for (const int left : {0, pixels.width() - reach})
            pieces.append(renderCardGlowPiece(frame, area, QRect(left, top, reach, reach), color, devicePixelRatio, radius));
    }
    return pieces;
}

// The last glow drawn: the overlay repaints every preview frame, the glow changes only with
// the area's size and the colour.
const QList<CardGlow> &cachedCardGlow(const QRectF &frame, const QColor &color, qreal devicePixelRatio)
{
    struct Key {
        QRectF frame;
        QRgb color = 0;
        qreal ratio = 0;
        bool operator==(const Key &) const = default;
    };
    static Key key;
    static QList<CardGlow> glow;
    const Key wanted{frame, color.rgba(), devicePixelRatio};
    if (glow.isEmpty() || !(key == wanted)) {
        glow = renderCardGlow(frame, color, devicePixelRatio);
        key = wanted;
    }
    return glow;
}

// What the overlay draws the same on every preview frame of one size and colour, in device
// pixels: the dimmed surround as plain rectangles where nothing but the veil lies, the strips
// about the frame's edge (its rounded corners and antialiased sides) as layers, and the marks as
// one layer per corner. Rasterising the surround and stroking the marks anew on every preview
// frame cost more than the rest of the frame together.
struct CardOverlayLayers {
    QList<QRect> veil;            // device pixels filled with the veil's black, in bands
    QList<CaptureOverlayLayers::Layer> edge;    // the surround about the frame's edge, in bands
    QList<CaptureOverlayLayers::Layer> marks;
};

QPainterPath cardDimmedPath(QSizeF size, const QRectF &frame)
{
    QPainterPath dimmed;
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(QRectF(QPointF(0, 0), size));
    dimmed.addRoundedRect(frame, ScannerCornersPainter::cornerRadius, ScannerCornersPainter::cornerRadius);
    return dimmed;
}

QColor cardVeilColor()
{
    QColor veil(Qt::black);
    veil.setAlphaF(float(ScannerCornersPainter::dimAlpha));
    return veil;
}

QPen cardMarkPen(const QColor &color)
{
    return QPen(color, ScannerCornersPainter::markWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

CardOverlayLayers renderCardOverlay(QSizeF size, const QRectF &frame, const QColor &color, qreal ratio, QSize pixels)
{
    CardOverlayLayers layers;
    const QRect device(QPoint(0, 0), pixels);
    const QRectF frameDevice(frame.topLeft() * ratio, frame.bottomRight() * ratio);
    // The frame's box, a pixel more each way for its antialiased edge.
    const QRect box = frameDevice.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(device);
    // Inside this the hole is clear: a pixel in from the end of every corner's bend.
    const qreal bend = ScannerCornersPainter::cornerRadius * ratio;
    const QRect clear(QPoint(int(std::ceil(frameDevice.left() + bend)) + 1, int(std::ceil(frameDevice.top() + bend)) + 1),
                      QPoint(int(std::floor(frameDevice.right() - bend)) - 2, int(std::floor(frameDevice.bottom() - bend)) - 2));
    const auto addVeil = [&](const QRect &rect) { layers.veil.append(CaptureOverlayLayers::bands(rect)); };
    addVeil(QRect(0, 0, pixels.width(), box.top()));
    addVeil(QRect(0, box.bottom() + 1, pixels.width(), pixels.height() - box.bottom() - 1));
    addVeil(QRect(0, box.top(), box.left(), box.height()));
    addVeil(QRect(box.right() + 1, box.top(), pixels.width() - box.right() - 1, box.height()));

    const QPainterPath dimmed = cardDimmedPath(size, frame);
    const QColor veil = cardVeilColor();
    const auto addEdge = [&](const QRect &rect) {
        for (const QRect &band : CaptureOverlayLayers::bands(rect))
            layers.edge.append(CaptureOverlayLayers::render(band, ratio, [&](QPainter &painter) { painter.fillPath(dimmed, veil); }));
    };
    if (clear.isEmpty() || !box.contains(clear)) {
        addEdge(box);
    } else {
        addEdge(QRect(QPoint(box.left(), box.top()), QPoint(box.right(), clear.top() - 1)));
        addEdge(QRect(QPoint(box.left(), clear.bottom() + 1), QPoint(box.right(), box.bottom())));
        addEdge(QRect(QPoint(box.left(), clear.top()), QPoint(clear.left() - 1, clear.bottom())));
        addEdge(QRect(QPoint(clear.right() + 1, clear.top()), QPoint(box.right(), clear.bottom())));
    }

    // The marks reach an arm and half the pen beyond each corner; two pixels more for their
    // antialiased edge. Corners so close that their pieces would meet make one piece.
    const QPainterPath marks = ScannerCornersPainter::cornerMarks(frame);
    const QPen pen = cardMarkPen(color);
    const qreal reach = (ScannerCornersPainter::markWidth / 2 + 2) * ratio;
    const qreal arm = ScannerCornersPainter::markLength * ratio;
    const auto addMarks = [&](const QRect &rect) {
        const QRect piece = rect.intersected(device);
        if (!piece.isEmpty())
            layers.marks.append(CaptureOverlayLayers::render(piece, ratio, [&](QPainter &painter) {
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(marks);
            }));
    };
    if (frameDevice.width() < 2 * (arm + 2 * reach) + 2 || frameDevice.height() < 2 * (arm + 2 * reach) + 2) {
        addMarks(frameDevice.adjusted(-reach, -reach, reach, reach).toAlignedRect());
    } else {
        for (const qreal top : {frameDevice.top() - reach, frameDevice.bottom() - arm - reach}) {
            for (const qreal left : {frameDevice.left() - reach, frameDevice.right() - arm - reach})
                addMarks(QRectF(left, top, arm + 2 * reach, arm + 2 * reach).toAlignedRect());
        }
    }
    return layers;
}

// The layers of the last size and colour drawn.
const CardOverlayLayers &cachedCardOverlay(QSizeF size, const QRectF &frame, const QColor &color, qreal ratio, QSize pixels)
{
    struct Key {
        QSizeF size;
        QRgb color = 0;
        qreal ratio = 0;
        bool operator==(const Key &) const = default;
    };
    static Key key;
    static std::optional<CardOverlayLayers> layers;
    const Key wanted{size, color.rgba(), ratio};
    if (!layers || !(key == wanted)) {
        layers = renderCardOverlay(size, frame, color, ratio, pixels);
        key = wanted;
    }
    return *layers;
}

} // namespace

namespace DocumentCardFrame {

std::optional<QRect> cropRect(QSize picture)
{
    const long w = picture.width();
    const long h = picture.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const long frameWidth = cardRoundedAwayFromZero(double(w) * widthShare);
    const long frameHeight = cardRoundedAwayFromZero(double(frameWidth) * heightPerWidth);
    const long left = cardRoundedAwayFromZero(double(w - frameWidth) / 2.0);
    const long top = cardRoundedAwayFromZero(double(h - frameHeight) / 2.0);
    const std::optional<long> x = cardClampedInto(left, 0, w - frameWidth);
    const std::optional<long> y = cardClampedInto(top, 0, h - frameHeight);
    if (!x || !y)
        return std::nullopt;
    const std::optional<long> width = cardClampedInto(frameWidth, minimumSide, w - *x);
    const std::optional<long> height = cardClampedInto(frameHeight, minimumSide, h - *y);
    if (!width || !height)
        return std::nullopt;
    return QRect(int(*x), int(*y), int(*width), int(*height));
}

Crop crop(const QImage &picture)
{
    Crop result;
    if (picture.isNull()) {
        result.error = QStringLiteral("no picture");
        return result;
    }
    result.source = picture.size();
    const std::optional<QRect> frame = cropRect(picture.size());
    if (!frame) {
        result.error = QStringLiteral("the frame does not fit a picture of %1x%2")
                           .arg(picture.width())
                           .arg(picture.height());
        return result;
    }
    result.frame = *frame;
    result.picture = picture.copy(*frame);
    if (result.picture.isNull())
        result.error = QStringLiteral("the frame could not be cut out");
    return result;
}

EncodedCrop cropEncoded(const QByteArray &encoded)
{
    EncodedCrop result;
    const std::optional<QImage> picture = ImageDecoding::decode(encoded);
    if (!picture || picture->isNull()) {
        result.error = QStringLiteral("the picture could not be decoded");
        return result;
    }
    const Crop cut = crop(*picture);
    result.source = cut.source;
    result.frame = cut.frame;
    if (!cut.ok()) {
        result.error = cut.error;
        return result;
    }
    QBuffer buffer(&result.jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!cut.picture.save(&buffer, "JPEG", jpegQuality) || result.jpeg.isEmpty()) {
        result.jpeg.clear();
        result.error = QStringLiteral("the cut-out could not be encoded");
    }
    return result;
}

QRectF overlayFrame(QSizeF area)
{
    const qreal frameWidth = area.width() * widthShare;
    const qreal frameHeight = frameWidth * heightPerWidth;
    return QRectF((area.width() - frameWidth) / 2, (area.height() - frameHeight) / 2, frameWidth, frameHeight);
}

} // namespace DocumentCardFrame

QPainterPath ScannerCornersPainter::cornerMarks(const QRectF &frame)
{
    const qreal l = frame.left();
    const qreal t = frame.top();
    const qreal r = frame.right();
    const qreal b = frame.bottom();
    const qreal arm = markLength;
    const qreal bend = cornerRadius;
    QPainterPath marks;
    marks.moveTo(l, t + arm);
    marks.lineTo(l, t + bend);
    marks.quadTo(l, t, l + bend, t);
    marks.lineTo(l + arm, t);

    marks.moveTo(r - arm, t);
    marks.lineTo(r - bend, t);
    marks.quadTo(r, t, r, t + bend);
    marks.lineTo(r, t + arm);

    marks.moveTo(l, b - arm);
    marks.lineTo(l, b - bend);
    marks.quadTo(l, b, l + bend, b);
    marks.lineTo(l + arm, b);

    marks.moveTo(r - arm, b);
    marks.lineTo(r - bend, b);
    marks.quadTo(r, b, r, b - bend);
    marks.lineTo(r, b - arm);
    return marks;
}

void ScannerCornersPainter::paint(QPainter &painter, QSizeF size) const
{
    const QRectF frame = DocumentCardFrame::overlayFrame(size);
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The kept layers lie on whole device pixels; any other area is drawn as it comes.
    if (CaptureOverlayLayers::onWholePixels(size, ratio)) {
        const QSize pixels = (size * ratio).toSize();
        const CardOverlayLayers &layers = cachedCardOverlay(size, frame, color, ratio, pixels);
        CaptureOverlayLayers::fillPixels(painter, layers.veil, cardVeilColor(), ratio);
        for (const CaptureOverlayLayers::Layer &piece : layers.edge)
            painter.drawImage(piece.origin, piece.image);
        for (const CaptureOverlayLayers::Layer &piece : layers.marks)
            painter.drawImage(piece.origin, piece.image);
    } else {
        painter.fillPath(cardDimmedPath(size, frame), cardVeilColor());
        painter.setPen(cardMarkPen(color));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cornerMarks(frame));
    }

    // The same marks once more, wide, faint and blurred: a glow around them.
    if (isDetected) {
        for (const CardGlow &piece : cachedCardGlow(frame, color, ratio))
            painter.drawImage(piece.origin, piece.layer);
    }
    painter.restore();
}
