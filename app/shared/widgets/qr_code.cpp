/*
 * Turns text into a square grid of dark and light modules with libqrencode and draws that grid
 * with QPainter. encode copies the grid out of the library's result, so a QrCode stands on its own
 * afterwards. toImage picks a whole-pixel scale and leaves the drawing to paint, which works on
 * the caller's painter and accepts fractional module sizes.
 */
#include "shared/widgets/qr_code.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

namespace {

QRecLevel levelOf(QrCode::Correction correction)
{
    switch (correction) {
    case QrCode::Correction::Low: return QR_ECLEVEL_L;
    case QrCode::Correction::Medium: return QR_ECLEVEL_M;
    case QrCode::Correction::Quartile: return QR_ECLEVEL_Q;
    case QrCode::Correction::High: return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

} // namespace

std::optional<QrCode> QrCode::encode(const QString &text, Correction correction)
{
    const QByteArray bytes = text.toUtf8();
    // 8-bit mode for every text: the UTF-8 bytes travel unchanged, version chosen to fit.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, levelOf(correction)), &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int size = code->width;
    QVector<bool> modules(qsizetype(size) * size);
    // One byte per module, row by row: the lowest bit says dark, the other bits describe the
    // module's role in the symbol and are dropped.
    for (qsizetype i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 1) != 0;
    return QrCode(size, std::move(modules));
}

QImage QrCode::toImage(int pixels, QColor dark, QColor light, int quietZone) const
{
    quietZone = qMax(0, quietZone);
    const int modules = m_size + 2 * quietZone;
    // 21 modules with a quiet zone of 4 make 29; 240 / 29 gives scale 8 and an image of 232
    // pixels. With fewer pixels than modules the scale stays 1 and the image is larger than
    // `pixels`.
    const int scale = qMax(1, pixels / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(light);
    QPainter painter(&image);
    paint(painter, QRectF(quietZone * scale, quietZone * scale, m_size * scale, m_size * scale), dark);
    return image;
}

void QrCode::paint(QPainter &painter, const QRectF &area, QColor dark) const
{
    if (m_size == 0)
        return;
    const double module = area.width() / m_size;
    // One path for all modules: no seams between neighbours when scaled or anti-aliased.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size;) {
            if (!isDark(x, y)) {
                ++x;
                continue;
            }
            // A run of dark modules in one row becomes a single rectangle; x ends just past the
            // run.
            const int start = x;
            while (x < m_size && isDark(x, y))
                ++x;
            path.addRect(QRectF(area.left() + start * module, area.top() + y * module, (x - start) * module, module));
        }
    }
    painter.fillPath(path, dark);
}
