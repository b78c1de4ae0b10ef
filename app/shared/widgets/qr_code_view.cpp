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
    if (text == m_text && (m_code.has_value() || text.isEmpty()))
        return;
    m_text = text;
    m_code = text.isEmpty() ? std::nullopt : QrCode::encode(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (!m_code)
        return;
    const int side = qMin(width(), height());
    const int modules = m_code->size() + 2 * quietZone;
    // Whole device pixels per module where there is room: no blurred module edges.
    const double ratio = devicePixelRatioF();
    const double module = qMax(1.0, std::floor(side * ratio / modules)) / ratio;
    const double drawn = module * modules;
    const QRectF tile((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);

    QPainter painter(this);
    painter.fillRect(tile, Qt::white);   // dark on white in every theme: scanners expect it
    painter.setRenderHint(QPainter::Antialiasing, false);
    m_code->paint(painter, tile.adjusted(module * quietZone, module * quietZone, -module * quietZone, -module * quietZone));
}
