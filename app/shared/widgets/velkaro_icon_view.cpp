/*
 * Paints a glyph through `paintIcon`, over a rounded box when one is set. The setters store a
 * value and ask for a repaint; those that change the size also tell the layout. Colours given as
 * functions are called with the view at each paint, so they can follow its theme.
 */
#include "shared/widgets/velkaro_icon_view.h"

#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>

VelkaroIconView::VelkaroIconView(VelkaroIcon icon, qreal size, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size)
{
    // Presses on the icon reach the widget behind it, such as the tile that holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VelkaroIconView::setIcon(VelkaroIcon icon)
{
    m_icon = icon;
    update();
}

void VelkaroIconView::setIconSize(qreal size)
{
    m_size = size;
    // `sizeHint` depends on this size, so the layout must ask again; a new icon, colour or
    // rotation needs only a repaint.
    updateGeometry();
    update();
}

void VelkaroIconView::setColor(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

void VelkaroIconView::setColorRole(ColorRole role)
{
    m_role = std::move(role);
    update();
}

QColor VelkaroIconView::currentColor() const
{
    if (m_colour)
        return *m_colour;
    return m_role ? m_role(this) : VelkaroTheme::destructiveColor(this);
}

void VelkaroIconView::setRotation(qreal radians)
{
    m_rotation = radians;
    update();
}

void VelkaroIconView::setBox(qreal side, qreal radius, ColorRole background)
{
    m_boxSide = side;
    m_boxRadius = radius;
    m_boxBackground = std::move(background);
    updateGeometry();
    update();
}

std::optional<qreal> VelkaroIconView::boxRadius() const
{
    // A side of 0 means no box, the same test that `paintEvent` makes.
    return m_boxSide > 0 ? std::optional<qreal>(m_boxRadius) : std::nullopt;
}

QColor VelkaroIconView::boxColor() const
{
    return m_boxBackground ? m_boxBackground(this) : QColor(Qt::transparent);
}

QSize VelkaroIconView::sizeHint() const
{
    // The larger of the two, rounded up: a 22 icon in a 40 box takes 40, and a 17.5 icon alone
    // takes 18.
    const int side = qCeil(qMax(m_boxSide, m_size));
    return QSize(side, side);
}

void VelkaroIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (m_boxSide > 0) {
        QRectF box(0, 0, m_boxSide, m_boxSide);
        box.moveCenter(area.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(boxColor());
        VelkaroPaint::drawRoundedRect(painter, box, m_boxRadius, m_boxRadius);
    }
    // Drawn after the box so that it lies on top; the rotation turns the glyph only, not the box.
    paintIcon(painter, area, m_icon, m_size, currentColor(), m_rotation);
}
