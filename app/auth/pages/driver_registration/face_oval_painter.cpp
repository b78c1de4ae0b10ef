#include "auth/pages/driver_registration/face_oval_painter.h"

#include "auth/pages/driver_registration/capture_overlay_layers.h"
#include "shared/widgets/accent_colors.h"

#include <QConicalGradient>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr qreal ovalDashLength = 10;
constexpr qreal ovalDashGap = 7;
constexpr qreal ovalArcSpan = 1.1;   // radians
constexpr qreal ovalGlowSigma = 14;

// The glow's stroke width and opacity while a face is seen and while a capture runs.
struct OvalGlowLook {
    qreal width;
    qreal opacity;
};
constexpr OvalGlowLook faceSeenGlow{4.5, 0.65};
constexpr OvalGlowLook capturingGlow{4, 0.7};

qreal ovalGlowMargin(qreal width)
{
    return std::ceil(ovalGlowSigma * 3 + width);
}

QColor ovalWhite(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

// A Gaussian blur of the stroke's coverage (an alpha image) in one green; once per glow. Also
// built for AVX2, picked where the machine has it: eight sums at once instead of four, each
// still a product added (no fused multiply-add), so the glow is the same to the bit.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
QImage blurredOvalAlpha(const QImage &stroke, qreal sigma)
{
    const int radius = int(std::ceil(sigma * 3));
    const int taps = 2 * radius + 1;
    std::vector<float> kernel(static_cast<size_t>(taps));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel[size_t(i + radius)];
    }
    for (float &weight : kernel)
        weight /= sum;
    const int w = stroke.width();
    const int h = stroke.height();
    // Each pass adds the taps in the same order for every pixel, one tap over a run of a row at
    // a time, so the compiler runs it over several pixels at once; the rows are padded with their
    // edge values, as the clamped reads of a direct loop would give. Only the runs of a row that
    // hold any coverage are added: the glow is a ring, most of each row is nothing, and adding
    // nothing leaves every sum as it was.
    using Runs = QVarLengthArray<std::pair<int, int>, 8>;   // [begin, end) of the non-zero values
    const auto runsOf = [](const float *values, int count) {
        Runs runs;
        for (int i = 0; i < count;) {
            if (values[i] == 0.0F) {
                ++i;
                continue;
            }
            int end = i + 1;
            while (end < count && values[end] != 0.0F)
                ++end;
            // Short gaps go with the runs around them: a few zeros cost less than a loop more.
            if (!runs.isEmpty() && i - runs.back().second < 16)
                runs.back().second = end;
            else
                runs.append({i, end});
            i = end;
        }
        return runs;
    };
    // The rows blurred across are made as the pass down first reads them, and kept only while it
    // reads them (the taps of one row down): the glow's first frame pays for little fresh memory.
    std::vector<float> across(size_t(taps) * size_t(w));
    std::vector<Runs> acrossRuns(static_cast<size_t>(taps));
    std::vector<float> padded(size_t(w + 2 * radius));
    int blurredRows = 0;
    const auto blurAcross = [&](int y) {
        const uchar *line = stroke.constScanLine(y);
        float *in = padded.data() + radius;
        for (int x = 0; x < w; ++x)
            in[x] = float(line[x]);
        std::fill(padded.begin(), padded.begin() + radius, in[0]);
        std::fill(padded.begin() + radius + w, padded.end(), in[w - 1]);
        float *out = across.data() + size_t(y % taps) * size_t(w);
        std::fill(out, out + w, 0.0F);
        const Runs runs = runsOf(padded.data(), int(padded.size()));
        for (int k = 0; k < taps; ++k) {
            const float weight = kernel[size_t(k)];
            const float *from = padded.data() + k;
            for (const auto &[begin, end] : runs) {
                const int last = std::min(w, end - k);
                for (int x = std::max(0, begin - k); x < last; ++x)
                    out[x] += weight * from[x];
            }
        }
        acrossRuns[size_t(y % taps)] = runsOf(out, w);
    };
    const QColor green = AccentColors::green;
    const int red = green.red();
    const int greenPart = green.green();
    const int blue = green.blue();
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> down(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        for (; blurredRows <= std::min(h - 1, y + radius); ++blurredRows)
            blurAcross(blurredRows);
        std::fill(down.begin(), down.end(), 0.0F);
        for (int k = -radius; k <= radius; ++k) {
            const float weight = kernel[size_t(k + radius)];
            const int row = std::clamp(y + k, 0, h - 1) % taps;
            const float *from = across.data() + size_t(row) * size_t(w);
            for (const auto &[begin, end] : acrossRuns[size_t(row)]) {
                for (int x = begin; x < end; ++x)
                    down[size_t(x)] += weight * from[x];
            }
        }
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Rounded half away from zero as lround would (the sums are never negative, and a
            // float plus a half is exact in a double), without a call per pixel.
            const int a = std::min(int(double(down[size_t(x)]) + 0.5), 255);
            line[x] = qRgba(red * a / 255, greenPart * a / 255, blue * a / 255, a);
        }
    }
    return result;
}

struct OvalGlowKey {
    int widthTenths;
    int opacityPercent;
    int pixelRatioPercent;
    bool operator==(const OvalGlowKey &) const = default;
};
size_t qHash(const OvalGlowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.widthTenths, key.opacityPercent, key.pixelRatioPercent);
}

// The blurred stroke of the oval, drawn about (0, 0) with `margin` around the oval box.
const QImage &cachedOvalGlow(qreal width, qreal opacity, qreal pixelRatio, qreal margin)
{
    static QHash<OvalGlowKey, QImage> glows;
    const OvalGlowKey key{int(std::lround(width * 10)), int(std::lround(opacity * 100)),
                          int(std::lround(pixelRatio * 100))};
    auto found = glows.find(key);
    if (found != glows.end())
        return *found;
    const QSizeF logical(FaceOvalPainter::ovalWidth + 2 * margin, FaceOvalPainter::ovalHeight + 2 * margin);
    // Only the stroke's coverage is blurred: drawn as alpha alone it takes a quarter of the memory,
    // all of it fresh in the glow's first frame, and the same alpha as in colour.
    QImage stroke(int(std::ceil(logical.width() * pixelRatio)), int(std::ceil(logical.height() * pixelRatio)),
                  QImage::Format_Alpha8);
    stroke.fill(0);
    {
        QPainter painter(&stroke);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelRatio, pixelRatio);
        QColor colour = AccentColors::green;
        colour.setAlphaF(float(opacity));
        painter.setPen(QPen(colour, width));
        painter.drawEllipse(QRectF(margin, margin, FaceOvalPainter::ovalWidth, FaceOvalPainter::ovalHeight));
    }
    QImage glow = blurredOvalAlpha(stroke, ovalGlowSigma * pixelRatio);
    glow.setDevicePixelRatio(pixelRatio);
    return *glows.insert(key, std::move(glow));
}

// Makes, one per call, the glows of the looks to come that are not kept yet; the second and
// later scanning frames call it. A glow's blur costs a few milliseconds: made in the frame in
// which a face is first seen, or a capture starts, it made that frame late.
void prepareOvalGlows(qreal pixelRatio)
{
    static int scanningFrames = 0;
    static QList<std::pair<const OvalGlowLook *, qreal>> made;
    if (++scanningFrames < 2)
        return;
    for (const OvalGlowLook *glow : {&faceSeenGlow, &capturingGlow}) {
        if (made.contains(std::pair(glow, pixelRatio)))
            continue;
        (void)cachedOvalGlow(glow->width, glow->opacity, pixelRatio, ovalGlowMargin(glow->width));
        made.append(std::pair(glow, pixelRatio));
        return;
    }
}

// A ripple ring `grow` whole pixels beyond the oval, in solid green, about (0, 0) with a margin
// of 2: rasterising three large antialiased ellipses costs more than a frame may, drawing three
// kept pictures at the ring's opacity almost nothing. At most 41 sizes per pixel ratio.
const QImage &cachedRippleRing(int grow, qreal pixelRatio)
{
    static QHash<OvalGlowKey, QImage> rings;
    const OvalGlowKey key{grow, 0, int(std::lround(pixelRatio * 100))};
    auto found = rings.find(key);
    if (found != rings.end())
        return *found;
    const QSizeF logical(FaceOvalPainter::ovalWidth + 2 * grow + 4, FaceOvalPainter::ovalHeight + 2 * grow + 4);
    QImage ring(int(std::ceil(logical.width() * pixelRatio)), int(std::ceil(logical.height() * pixelRatio)),
                QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelRatio, pixelRatio);
        painter.setPen(QPen(AccentColors::green, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2, 2, logical.width() - 4, logical.height() - 4));
    }
    ring.setDevicePixelRatio(pixelRatio);
    return *rings.insert(key, std::move(ring));
}

// The dashes of the one oval size, about (0, 0): the outline is measured once.
const QList<QPainterPath> &cachedOvalDashes()
{
    static const QList<QPainterPath> dashes =
        FaceOvalPainter::dashPieces(QRectF(0, 0, FaceOvalPainter::ovalWidth, FaceOvalPainter::ovalHeight));
    return dashes;
}

// The veil about the hole, of the last size and shade: the oval's box (in the device pixels of
// the painted area) in the veil's black with the hole cleared. The rest of the veil is plain
// black, filled around the box.
struct OvalVeil {
    QSize pixels;
    QRect box;
    int alpha = -1;
    qreal ratio = 0;
    QImage hole;
};

// One still part of a look, kept for the last size and pixel ratio it was drawn at.
struct OvalLayer {
    QSizeF size;
    qreal ratio = 0;
    std::optional<CaptureOverlayLayers::Layer> layer;
};

// Draws the part `draw` paints about `oval` from its kept layer, made anew when the size or the
// pixel ratio changed; an area off whole device pixels has it painted directly.
void drawOvalLayer(QPainter &painter, OvalLayer &kept, const QSizeF &size, const QRectF &oval,
                   const std::function<void(QPainter &)> &draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!CaptureOverlayLayers::onWholePixels(size, ratio)) {
        draw(painter);
        return;
    }
    if (!kept.layer || kept.size != size || kept.ratio != ratio) {
        // The strokes reach a pen's half and an antialiased pixel beyond the oval's box.
        const QRectF reach = oval.adjusted(-4, -4, 4, 4);
        const QRect pixels = QRectF(reach.topLeft() * ratio, reach.bottomRight() * ratio).toAlignedRect();
        kept.layer = CaptureOverlayLayers::render(pixels, ratio, draw);
        kept.size = size;
        kept.ratio = ratio;
    }
    painter.drawImage(kept.layer->origin, kept.layer->image);
}

} // namespace

QRectF FaceOvalPainter::ovalRect(const QSizeF &size)
{
    return QRectF(size.width() / 2 - ovalWidth / 2, size.height() / 2 - ovalHeight / 2, ovalWidth, ovalHeight);
}

QList<FaceOvalPainter::RippleRing> FaceOvalPainter::rippleRings(const QRectF &oval, qreal ripple)
{
    QList<RippleRing> rings;
    for (int i = 0; i < 3; ++i) {
        const qreal p = std::clamp((ripple - i / 3.0) * 1.5, 0.0, 1.0);
        if (p <= 0)
            continue;
        const qreal grow = 40 * p;
        rings.append({oval.adjusted(-grow, -grow, grow, grow), int(std::lround((1 - p) * 0.45 * 255))});
    }
    return rings;
}

QList<QLineF> FaceOvalPainter::cornerBracketLines(const QRectF &oval)
{
    const qreal xl = oval.left() + 4;
    const qreal xr = oval.right() - 4;
    const qreal yt = oval.top() + 12;
    const qreal yb = oval.bottom() - 12;
    return {
        QLineF(xl, yt + 35, xl, yt + 11), QLineF(xl + 11, yt, xl + 35, yt),
        QLineF(xr, yt + 11, xr, yt + 35), QLineF(xr - 11, yt, xr - 35, yt),
        QLineF(xl, yb - 11, xl, yb - 35), QLineF(xl + 11, yb, xl + 35, yb),
        QLineF(xr, yb - 11, xr, yb - 35), QLineF(xr - 11, yb, xr - 35, yb),
    };
}

QPainterPath FaceOvalPainter::pathPiece(const QPainterPath &path, qreal from, qreal to)
{
    QPainterPath piece;
    const qreal length = path.length();
    if (length <= 0 || to <= from)
        return piece;
    from = std::clamp(from, 0.0, length);
    to = std::clamp(to, 0.0, length);
    // Points every 2 logical pixels follow the curve closely enough at stroke width 1.8.
    const int steps = std::max(1, int(std::ceil((to - from) / 2)));
    for (int step = 0; step <= steps; ++step) {
        const qreal at = from + (to - from) * step / steps;
        const QPointF point = path.pointAtPercent(path.percentAtLength(at));
        if (step == 0)
            piece.moveTo(point);
        else
            piece.lineTo(point);
    }
    return piece;
}

namespace {

// One cubic curve of an outline.
struct OutlineCurve {
    QPointF p0, p1, p2, p3;
    qreal start = 0;     // the outline's length before it, as Qt measures it
    qreal length = 0;    // as Qt measures it

    QPointF at(qreal t) const
    {
        const qreal u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    }
};

// A curve's length as QPainterPath measures it: halved until the control polygon of each half
// is within 0.01 of its chord, the polygons' lengths added, left half first. The measure runs
// a little long (about 0.05 on a quarter of the oval), and where a dash starts is judged by it,
// so the dashes use it too rather than the true arc length. The same steps with a plain square
// root for Qt's hypot give the same lengths to the last few bits at a third of the cost.
void addMeasuredLength(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, qreal &length)
{
    const auto distance = [](const QPointF &a, const QPointF &b) {
        const qreal dx = b.x() - a.x();
        const qreal dy = b.y() - a.y();
        return std::sqrt(dx * dx + dy * dy);
    };
    qreal polygon = 0;
    polygon = polygon + distance(p0, p1);
    polygon = polygon + distance(p1, p2);
    polygon = polygon + distance(p2, p3);
    if (polygon - distance(p0, p3) > 0.01) {
        const QPointF m01 = (p0 + p1) * 0.5;
        const QPointF m12 = (p1 + p2) * 0.5;
        const QPointF m23 = (p2 + p3) * 0.5;
        const QPointF left = (m01 + m12) * 0.5;
        const QPointF right = (m12 + m23) * 0.5;
        const QPointF middle = (left + right) * 0.5;
        addMeasuredLength(p0, m01, left, middle, length);
        addMeasuredLength(middle, right, m23, p3, length);
        return;
    }
    length = length + polygon;
}

qreal measuredLength(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3)
{
    qreal length = 0;
    addMeasuredLength(p0, p1, p2, p3, length);
    return length;
}

// The parameter of the point `length` along `curve`, found as QPainterPath::percentAtLength
// finds it (the measure of the curve's part up to a parameter, searched until it is within 0.01
// of `length`), so the dashes start where Qt's own measure of the outline puts them.
qreal parameterAtLength(const OutlineCurve &curve, qreal length)
{
    if (length <= 0)
        return 0;
    if (length > curve.length || qFuzzyCompare(length, curve.length))
        return 1;
    qreal t = 0.5;
    qreal lastLonger = 1;
    // The search halves its step each time; long before this it is within a hundredth.
    for (int step = 0; step < 64; ++step) {
        // The part of the curve from its start to t, by de Casteljau's construction in the
        // order Qt takes it.
        const QPointF a = curve.p0 + t * (curve.p1 - curve.p0);
        const QPointF heldB = curve.p1 + t * (curve.p2 - curve.p1);
        const QPointF c = curve.p2 + t * (curve.p3 - curve.p2);
        const QPointF d = heldB + t * (c - heldB);
        const QPointF b = a + t * (heldB - a);
        const QPointF end = b + t * (d - b);
        const qreal partLength = measuredLength(curve.p0, a, b, end);
        if (std::abs(partLength - length) < 0.01)
            break;
        if (partLength < length) {
            t += (lastLonger - t) * 0.5;
        } else {
            lastLonger = t;
            t -= t * 0.5;
        }
    }
    return t;
}

// Walks an outline's curves by length in small steps of their parameter: fine enough that the
// chords are the curve to well under a hundredth of a pixel.
struct OutlineWalk {
    const QList<OutlineCurve> &curves;
    qsizetype curve = 0;
    qreal t = 0;
    static constexpr int stepsPerCurve = 512;

    QPointF point() const { return curves.at(curve).at(t); }

    // The point `distance` further along; the outline's end at most.
    QPointF advance(qreal distance)
    {
        QPointF here = point();
        while (distance > 0) {
            const qreal next = std::min<qreal>(1, t + 1.0 / stepsPerCurve);
            const QPointF there = curves.at(curve).at(next);
            const qreal chord = QLineF(here, there).length();
            if (chord >= distance) {
                t += (next - t) * distance / chord;
                return point();
            }
            distance -= chord;
            here = there;
            t = next;
            if (t >= 1) {
                if (curve + 1 >= curves.size())
                    return here;
                ++curve;
                t = 0;
            }
        }
        return here;
    }
};

} // namespace

QList<QPainterPath> FaceOvalPainter::dashPieces(const QRectF &oval)
{
    QPainterPath outline;
    outline.addEllipse(oval);
    // The outline's curves one by one, each measured once: where a dash starts is found along
    // its own curve (Qt's percentAtLength measures the whole outline again on every call, and a
    // few dozen calls made the first scanning frame dear); from there the dash is walked in
    // small steps.
    QList<OutlineCurve> curves;
    qreal length = 0;
    for (int i = 1; i + 2 < outline.elementCount(); ++i) {
        if (outline.elementAt(i).type != QPainterPath::CurveToElement)
            continue;
        OutlineCurve curve;
        curve.p0 = outline.elementAt(i - 1);
        curve.p1 = outline.elementAt(i);
        curve.p2 = outline.elementAt(i + 1);
        curve.p3 = outline.elementAt(i + 2);
        curve.start = length;
        curve.length = measuredLength(curve.p0, curve.p1, curve.p2, curve.p3);
        length += curve.length;
        curves.append(curve);
        i += 2;
    }
    if (curves.isEmpty()) {
        QList<QPainterPath> pieces;
        length = outline.length();
        for (qreal d = 0; d < length; d += ovalDashLength + ovalDashGap)
            pieces.append(pathPiece(outline, d, std::min(d + ovalDashLength, length)));
        return pieces;
    }
    QList<QPainterPath> pieces;
    qsizetype curve = 0;
    for (qreal d = 0; d < length; d += ovalDashLength + ovalDashGap) {
        const qreal to = std::min(d + ovalDashLength, length);
        while (curve + 1 < curves.size() && d > curves.at(curve).start + curves.at(curve).length)
            ++curve;
        const OutlineCurve &first = curves.at(curve);
        OutlineWalk walk{curves, curve, parameterAtLength(first, d - first.start)};
        // Points every 2 logical pixels follow the curve closely enough at stroke width 1.8.
        const int steps = std::max(1, int(std::ceil((to - d) / 2)));
        QPainterPath piece;
        piece.moveTo(walk.point());
        for (int step = 1; step <= steps; ++step)
            piece.lineTo(walk.advance((to - d) / steps));
        pieces.append(piece);
    }
    return pieces;
}

bool FaceOvalPainter::shouldRepaint(const FaceOvalPainter &previous) const
{
    return rotation != previous.rotation || ripple != previous.ripple || faceDetected != previous.faceDetected
        || capturing != previous.capturing;
}

void FaceOvalPainter::drawVeil(QPainter &painter, const QSizeF &size, const QRectF &oval) const
{
    static OvalVeil veil;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    const int alpha = int(std::lround(veilOpacity() * 255));
    const QRectF cleared = oval.adjusted(-1, -1, 1, 1);
    // A pixel more each way for the hole's antialiased edge.
    const QRect box = QRectF(cleared.topLeft() * ratio, cleared.bottomRight() * ratio)
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1)
                          .intersected(QRect(QPoint(0, 0), pixels));
    if (veil.pixels != pixels || veil.box != box || veil.alpha != alpha || veil.ratio != ratio) {
        // A look that changes the shade only paints the layer it has again: a new one would be
        // fresh memory, paid for in that look's first frame.
        if (veil.hole.size() != box.size().expandedTo({1, 1}))
            veil.hole = QImage(box.size().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        veil.hole.setDevicePixelRatio(1);
        veil.hole.fill(QColor(0, 0, 0, alpha));
        QPainter layer(&veil.hole);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(-box.topLeft());
        layer.scale(ratio, ratio);
        layer.setCompositionMode(QPainter::CompositionMode_Clear);
        layer.setPen(Qt::NoPen);
        layer.setBrush(Qt::black);
        layer.drawEllipse(cleared);
        layer.end();
        veil.hole.setDevicePixelRatio(ratio);
        veil.pixels = pixels;
        veil.box = box;
        veil.alpha = alpha;
        veil.ratio = ratio;
    }
    QList<QRect> plain;
    for (const QRect &rect : {QRect(0, 0, pixels.width(), box.top()),
                              QRect(0, box.bottom() + 1, pixels.width(), pixels.height() - box.bottom() - 1),
                              QRect(0, box.top(), box.left(), box.height()),
                              QRect(box.right() + 1, box.top(), pixels.width() - box.right() - 1, box.height())})
        plain << CaptureOverlayLayers::bands(rect);
    CaptureOverlayLayers::fillPixels(painter, plain, QColor(0, 0, 0, alpha), ratio);
    if (!box.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(QPointF(box.topLeft()) / ratio, veil.hole);
        painter.restore();
    }
}

void FaceOvalPainter::_drawDashedOval(QPainter &painter, const QRectF &oval, const QColor &colour, qsizetype from,
                                      qsizetype to) const
{
    const QList<QPainterPath> &dashes = cachedOvalDashes();
    painter.save();
    painter.translate(oval.topLeft());
    painter.setPen(QPen(colour, 1.8));
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i = std::max<qsizetype>(0, from); i < std::min(to, dashes.size()); ++i)
        painter.drawPath(dashes.at(i));
    painter.restore();
}

void FaceOvalPainter::_drawCornerBrackets(QPainter &painter, const QRectF &oval, const QColor &colour) const
{
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    const QList<QLineF> lines = cornerBracketLines(oval);
    painter.drawLines(lines);
}

void FaceOvalPainter::drawScanningArcs(QPainter &painter, const QRectF &oval) const
{
    // Screen angles turn clockwise (y points down); Qt's arcs and conical gradients turn the
    // other way, so every angle is negated. The gradient starts at the arc's bright end and
    // fades to nothing over the arc's span.
    const auto drawArc = [&](qreal end, qreal width, qreal opacity) {
        const qreal endDegrees = -end * 180 / std::numbers::pi;
        const qreal spanDegrees = ovalArcSpan * 180 / std::numbers::pi;
        QPainterPath arc;
        arc.arcMoveTo(oval, endDegrees + spanDegrees);
        arc.arcTo(oval, endDegrees + spanDegrees, -spanDegrees);
        QConicalGradient gradient(oval.center(), endDegrees);
        gradient.setColorAt(0, ovalWhite(opacity));
        gradient.setColorAt(ovalArcSpan / (2 * std::numbers::pi), ovalWhite(0));
        gradient.setColorAt(1, ovalWhite(0));
        painter.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(arc);
    };
    drawArc(rotation, 3, 0.95);
    drawArc(rotation + std::numbers::pi, 2, 0.35);
}

void FaceOvalPainter::drawGlowRing(QPainter &painter, const QSizeF &size, const QRectF &oval, qreal glowWidth,
                                   qreal glowOpacity) const
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal margin = ovalGlowMargin(glowWidth);
    const QImage &glow = cachedOvalGlow(glowWidth, glowOpacity, ratio, margin);
    painter.drawImage(oval.topLeft() - QPointF(margin, margin), glow);
    static OvalLayer ring;
    drawOvalLayer(painter, ring, size, oval, [&](QPainter &layer) {
        layer.setPen(QPen(AccentColors::green, 3));
        layer.setBrush(Qt::NoBrush);
        layer.drawEllipse(oval);
        _drawCornerBrackets(layer, oval, AccentColors::green);
    });
}

void FaceOvalPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const QRectF oval = ovalRect(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawVeil(painter, size, oval);
    if (capturing) {
        drawGlowRing(painter, size, oval, capturingGlow.width, capturingGlow.opacity);
    } else if (faceDetected) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        for (const RippleRing &ring : rippleRings(oval, ripple)) {
            if (ring.alpha == 0)
                continue;
            const int grow = int(std::lround(oval.top() - ring.rect.top()));
            painter.setOpacity(ring.alpha / 255.0);
            painter.drawImage(oval.topLeft() - QPointF(grow + 2, grow + 2), cachedRippleRing(grow, ratio));
        }
        painter.setOpacity(1);
        drawGlowRing(painter, size, oval, faceSeenGlow.width, faceSeenGlow.opacity);
    } else {
        // The last dash ends where the first begins and is drawn over it: it stays out of the
        // layer, so the pixels they share are blended twice as before.
        static OvalLayer dashes;
        const qsizetype last = cachedOvalDashes().size() - 1;
        drawOvalLayer(painter, dashes, size, oval,
                      [&](QPainter &layer) { _drawDashedOval(layer, oval, ovalWhite(0.28), 0, last); });
        _drawDashedOval(painter, oval, ovalWhite(0.28), last, last + 1);
        drawScanningArcs(painter, oval);
        static OvalLayer brackets;
        drawOvalLayer(painter, brackets, size, oval,
                      [&](QPainter &layer) { _drawCornerBrackets(layer, oval, ovalWhite(0.6)); });
        prepareOvalGlows(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    }
    painter.restore();
}
