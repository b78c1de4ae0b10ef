/*
 * Paints the blurred shadow of a rounded box from a small image instead of blurring at paint time.
 * paintBoxShadow asks cachedNinePatch for an image keyed by corner radius, blur radius and colour,
 * and ninePatch makes it on the first request: a rounded square is drawn as an alpha mask, blurred
 * by boxBlur and tinted. The image is then cut into corners and one-pixel middle strips that
 * stretch to the box. marginFor supplies the fade's width both when the image is made and when it
 * is placed, so the two have to keep using the same formula.
 */
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_paint.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

qreal sigmaFor(qreal blurRadius)
{
    // A blur radius of 6 gives a sigma of about 3.96, and marginFor turns that into 12 pixels.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

int marginFor(qreal blurRadius)
{
    return int(std::ceil(3 * sigmaFor(blurRadius)));
}

// One pass of a running-sum box blur along rows (step 1) or columns (step = width).
void boxBlur(std::vector<float> &data, int length, int lines, int lineStride, int step, int radius)
{
    // The line is copied out first because results overwrite the source that the moving window
    // still has to read.
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float *base = data.data() + size_t(l) * size_t(lineStride);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = base[size_t(i) * size_t(step)];
        float sum = 0;
        // Samples beyond either end count as zero, so the shadow fades towards the image's edge.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            base[size_t(i) * size_t(step)] = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[size_t(in)] : 0.0f) - (out >= 0 ? line[size_t(out)] : 0.0f);
        }
    }
}

// The blurred box as a square whose middle row and column stretch.
QImage ninePatch(qreal cornerRadius, const QColor &colour, qreal blurRadius)
{
    const int margin = marginFor(blurRadius);
    const int radius = int(std::ceil(cornerRadius));
    // For corner radius 5 and blur 6 the corner piece is 12 + 5 + 1 = 18 and the image 37 pixels
    // square, always odd so that one middle row and column remain.
    const int corner = margin + radius + 1;
    const int size = 2 * corner + 1;

    QImage mask(size, size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        VelkaroPaint::drawRoundedRect(p, QRectF(margin, margin, 2 * radius + 3, 2 * radius + 3), cornerRadius,
                                      cornerRadius);
    }
    std::vector<float> alpha(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = 0; x < size; ++x)
            alpha[size_t(y) * size_t(size) + size_t(x)] = row[x];
    }
    // Three box blurs come close to a Gaussian of the same sigma.
    const qreal sigma = sigmaFor(blurRadius);
    // Three boxes of width d have a combined variance of (d * d - 1) / 4; solving that for sigma
    // gives d, and the radius is (d - 1) / 2. Sigma 3.96 gives 3.
    const int boxRadius = sigma > 0 ? std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))) : 0;
    for (int pass = 0; boxRadius > 0 && pass < 3; ++pass) {
        boxBlur(alpha, size, size, size, 1, boxRadius);
        boxBlur(alpha, size, size, 1, size, boxRadius);
    }

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const float a = alpha[size_t(y) * size_t(size) + size_t(x)] / 255.0f * float(colour.alphaF());
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), qBound(0, int(a * 255 + 0.5f), 255)));
        }
    }
    return image;
}

const QImage &cachedNinePatch(qreal cornerRadius, const QColor &colour, qreal blurRadius)
{
    // The box's size is not in the key, since one image serves all sizes. The returned reference
    // points into the hash, so use it before another call inserts an entry.
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(cornerRadius).arg(blurRadius).arg(colour.rgba());
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, ninePatch(cornerRadius, colour, blurRadius));
    return *it;
}

} // namespace

qreal boxShadowExtent(qreal blurRadius, QPointF offset)
{
    // The larger offset counts for all sides: blur 6 with offset (0, 2) gives 14.
    return marginFor(blurRadius) + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

void paintBoxShadow(QPainter &painter, const QRectF &box, qreal cornerRadius, const QColor &colour,
                    QPointF offset, qreal blurRadius)
{
    if (colour.alpha() == 0 || box.isEmpty())
        return;
    const QImage &image = cachedNinePatch(cornerRadius, colour, blurRadius);
    const int margin = marginFor(blurRadius);
    const qreal c = (image.width() - 1) / 2;   // corner piece size
    const QRectF outer = box.translated(offset).adjusted(-margin, -margin, margin, margin);
    const qreal midW = std::max<qreal>(0, outer.width() - 2 * c);
    const qreal midH = std::max<qreal>(0, outer.height() - 2 * c);
    const qreal xs[] = {outer.left(), outer.left() + c, outer.left() + c + midW};
    const qreal ys[] = {outer.top(), outer.top() + c, outer.top() + c + midH};
    const qreal ws[] = {c, midW, c};
    const qreal hs[] = {c, midH, c};
    // For a 37-pixel image the source columns are 0 to 17, the single column 18, and 19 to 36.
    const qreal sx[] = {0, c, c + 1};
    const qreal sy[] = {0, c, c + 1};
    const qreal sw[] = {c, 1, c};
    const qreal sh[] = {c, 1, c};
    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The middle lies under the box, which is drawn over it: an animated panel would
            // otherwise blend its whole area once more in every frame.
            if (ws[col] <= 0 || hs[row] <= 0 || (row == 1 && col == 1))
                continue;
            // The side pieces stretch over the box's height: copied in bands.
            VelkaroPaint::drawImage(painter, QRectF(xs[col], ys[row], ws[col], hs[row]), image,
                                    QRectF(sx[col], sy[row], sw[col], sh[row]));
        }
    }
    // This call only switches hints on, which is enough because only one was switched off.
    painter.setRenderHints(hints);
}
