/*
 * Turns mouse input on a narrow strip into either a tap or a drag, and paints its bar from one
 * animated value between 0 and 1. Entering and leaving only emit a signal; the look changes when
 * the owner calls setHovered. Press, move and release share the pressed and dragging flags, which
 * decide how a gesture ends.
 */
#include "shared/widgets/sidebar_resize_handle.h"

#include "shared/widgets/velkaro_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QGuiApplication>
#include <QVariantAnimation>
#include <cmath>

SidebarResizeHandle::SidebarResizeHandle(QWidget *parent) : QWidget(parent), m_hover(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sidebarResizeHandle"));
    setCursor(Qt::SplitHCursor);
    setFixedWidth(6);
    m_hover->setDuration(150);
    m_hover->setEasingCurve(QEasingCurve::OutQuad);
    m_hover->setStartValue(0.0);
    m_hover->setEndValue(1.0);
    connect(m_hover, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void SidebarResizeHandle::setLight(bool isLight)
{
    m_light = isLight;
    update();
}

void SidebarResizeHandle::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    setFixedWidth(hovered ? 8 : 6);
    // A running fade turns round from its current value, so a quick leave does not jump.
    m_hover->setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (m_hover->state() != QAbstractAnimation::Running)
        m_hover->start();
}

void SidebarResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal t = m_hover->currentValue().toDouble();
    const qreal lineWidth = 1 + 2 * t;
    // Halfway in the light theme, t = 0.5 gives a 2 px bar at alpha 0.165.
    const qreal alpha = 0.08 + t * ((m_light ? 0.25 : 0.40) - 0.08);
    painter.fillRect(QRectF((width() - lineWidth) / 2.0, 0, lineWidth, height()), VelkaroTheme::withAlpha(VelkaroTheme::ink(m_light), alpha));
}

void SidebarResizeHandle::enterEvent(QEnterEvent *)
{
    emit hoverChanged(true);
}

void SidebarResizeHandle::leaveEvent(QEvent *)
{
    emit hoverChanged(false);
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    // Global x, since the strip itself moves when the sidebar is resized.
    m_pressX = m_lastX = event->globalPosition().x();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double x = event->globalPosition().x();
    if (!m_dragging && std::abs(x - m_pressX) < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_dragging = true;
    // The first step includes the threshold distance: pressed at 100 and first past it at 112, it
    // reports 12.
    const double dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0)
        emit dragged(dx);
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_dragging)
        emit dragEnded();
    else
        emit tapped();
    m_dragging = false;
}
