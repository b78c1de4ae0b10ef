/*
 * Paints the mark in code at whatever side length it was given: a gradient-filled rounded shape
 * with a white icon half as wide on top. The light flag only selects the gradient's two colours.
 */
#include "shared/assistant/pemby_logo.h"

#include "shared/messages/chat_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

PembyLogo::PembyLogo(qreal side, qreal radius, bool light, QWidget *parent)
    : QWidget(parent), m_side(side), m_radius(radius), m_light(light)
{
    setFixedSize(sizeHint());
}

void PembyLogo::setLight(bool light)
{
    // An unchanged flag causes no repaint.
    if (m_light == light)
        return;
    m_light = light;
    update();
}

void PembyLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_side, m_side);
    QPainterPath shape;
    // Worked out at paint time: a side of 80 with radius -1 gives 40, a full circle.
    const qreal radius = m_radius < 0 ? m_side / 2 : m_radius;
    shape.addRoundedRect(box, radius, radius);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, m_light ? QColor(0xFF6C63FFu) : QColor(0xFF5148D9u));
    gradient.setColorAt(1, m_light ? QColor(0xFF3ECFCFu) : QColor(0xFF2AA3A3u));
    painter.fillPath(shape, gradient);
    paintIcon(painter, box, ChatIcons::autoAwesome, m_side * 0.5, Qt::white);
}
