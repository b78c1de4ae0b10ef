/*
 * Paints one thin rounded line inside its margins and reports a fixed height that holds both. The
 * colour is worked out at each paint unless one was given, so the line follows the theme.
 */
#include "shared/widgets/velkaro_divider.h"

#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>

VelkaroDivider::VelkaroDivider(QWidget *parent, std::optional<QMarginsF> margin, std::optional<QColor> colour)
    : QWidget(parent), m_margin(margin.value_or(QMarginsF(0, 8, 0, 8))), m_colour(colour)
{
    setObjectName(QStringLiteral("velkaroDivider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor VelkaroDivider::lineColor() const
{
    return m_colour.value_or(VelkaroTheme::inkAt(this, 0.06));
}

QSize VelkaroDivider::sizeHint() const
{
    // Rounded up so fractional margins are not cut: the default margins give 8 + 1 + 8 = 17 high.
    return QSize(qCeil(m_margin.left() + m_margin.right()), qCeil(m_margin.top() + 1 + m_margin.bottom()));
}

void VelkaroDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lineColor());
    const QRectF line(m_margin.left(), m_margin.top(), width() - m_margin.left() - m_margin.right(), 1);
    VelkaroPaint::drawRoundedRect(painter, line, 1, 1);
}
