/*
 * Keeps a text together with its encoded form and paints it centred in the widget. A change of
 * text or correction encodes at once and asks for a repaint, so painting works from the stored
 * code and does no encoding. The margin affects painting alone.
 */
#include "shared/widgets/qr_code_view.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int quietZone = 4;   // modules of light border a scanner needs around the code
}

QrCodeView::QrCodeView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void QrCodeView::setText(const QString &text)
{
    // A non-empty text that gave no code is tried again even when it is unchanged.
    if (text == m_text && (m_code.has_value() || text.isEmpty()))
        return;
    m_text = text;
    m_code = text.isEmpty() ? std::nullopt : QrCode::encode(text, m_correction);
    update();
}

void QrCodeView::setCorrection(QrCode::Correction correction)
{
    if (correction == m_correction)
        return;
    m_correction = correction;
    m_code = m_text.isEmpty() ? std::nullopt : QrCode::encode(m_text, m_correction);
    update();
}

void QrCodeView::setQuietMargin(int pixels)
{
    m_quietMargin = qMax(0, pixels);
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (!m_code)
        return;
    const int side = qMin(width(), height());
    const double margin = m_quietMargin.value_or(0);
    const int modules = m_code->size() + (m_quietMargin ? 0 : 2 * quietZone);
    // Whole device pixels per module where there is room: no blurred module edges.
    const double ratio = devicePixelRatioF();
    // A side of 200 at ratio 1 with 21 + 8 modules: floor(200 / 29) = 6 per module, border 24,
    // tile 174. At ratio 2, 400 / 29 gives 13 device pixels, 6.5 logical ones. The minimum of one
    // device pixel lets the tile outgrow a very small widget.
    const double module = qMax(1.0, std::floor(qMax(1.0, side - 2 * margin) * ratio / modules)) / ratio;
    const double border = m_quietMargin ? margin : module * quietZone;
    const double drawn = module * m_code->size() + 2 * border;
    const QRectF tile((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);

    QPainter painter(this);
    painter.fillRect(tile, Qt::white);   // dark on white in every theme: scanners expect it
    painter.setRenderHint(QPainter::Antialiasing, false);
    m_code->paint(painter, tile.adjusted(border, border, -border, -border));
}
