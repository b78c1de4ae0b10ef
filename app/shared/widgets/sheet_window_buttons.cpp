/*
 * Draws a small round button and turns mouse events into two independent animations and one
 * callback. Enter and leave go through setHovered, press and release through runScale; both
 * restart their animation from the value it has reached, and each new value asks for a repaint.
 * paintEvent then combines the two values with the flags into scale, glow, circle and glyph. The
 * subclasses supply the colours and the glyph.
 */
#include "shared/widgets/sheet_window_buttons.h"

#include "shared/widgets/pointer_safe.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

SheetWindowButton::SheetWindowButton(QColor circleColour, QColor glyphColour, QWidget *parent)
    : QWidget(parent), m_circle(circleColour), m_glyph(glyphColour), _controller(new QVariantAnimation(this)),
      m_hover(new QVariantAnimation(this))
{
    // 14 + 2 × 7 gives a square of 28, whose half, 14, is exactly the outer radius of the glow in
    // paintEvent.
    const int side = circleSize + 2 * glowMargin;
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    _controller->setStartValue(1.0);
    _controller->setEndValue(0.85);
    _controller->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(150)));
    _controller->setEasingCurve(VelkaroTheme::easeInOut());
    connect(_controller, &QVariantAnimation::valueChanged, this, [this] { update(); });

    m_hover->setStartValue(0.0);
    m_hover->setEndValue(1.0);
    m_hover->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(180)));
    m_hover->setEasingCurve(VelkaroTheme::easeOut());
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void SheetWindowButton::placeCircleAt(QPoint circleTopLeft)
{
    // The widget starts one glow margin before its circle: a circle wanted at (20, 20) puts the
    // widget at (13, 13).
    move(circleTopLeft - QPoint(glowMargin, glowMargin));
}

QRectF SheetWindowButton::circleRect() const
{
    return QRectF(glowMargin, glowMargin, circleSize, circleSize);
}

void SheetWindowButton::paintEvent(QPaintEvent *)
{
    // Only a running animation is asked for its value; at rest the flag decides, which gives
    // exactly 0 or 1.
    const qreal hover = m_hover->state() == QAbstractAnimation::Running ? m_hover->currentValue().toDouble()
                                                                          : (_hovered ? 1.0 : 0.0);
    // While the button is held after the press animation has ended, m_pressed keeps its end value
    // of 0.85 in use; without it the circle would jump back to full size.
    const qreal scale = _controller->state() == QAbstractAnimation::Running || m_pressed
                            ? _controller->currentValue().toDouble()
                            : 1.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = circleRect().center();
    // Moving the origin to the centre and back makes the circle shrink in place instead of towards
    // the widget's top-left corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    if (hover > 0) {
        // The glow: the circle's colour at 0.4, spread 1 and softened over 6 pixels.
        QRadialGradient glow(centre, circleSize / 2.0 + 1 + 6);
        // The gradient's radius is 14 and this stop is 8 / 14, about 0.57: full glow colour out to
        // radius 8, then a fade to nothing at the edge.
        const qreal inner = (circleSize / 2.0 + 1) / (circleSize / 2.0 + 7);
        glow.setColorAt(0, VelkaroTheme::withAlpha(m_circle, 0.4 * hover));
        glow.setColorAt(inner, VelkaroTheme::withAlpha(m_circle, 0.4 * hover));
        glow.setColorAt(1, VelkaroTheme::withAlpha(m_circle, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, circleSize / 2.0 + 7, circleSize / 2.0 + 7);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(m_circle, 0.55 + 0.45 * hover));
    painter.drawEllipse(circleRect());
    if (hover > 0) {
        const QRectF glyph(centre - QPointF(4, 4), QSizeF(8, 8));
        paintGlyph(painter, glyph, VelkaroTheme::withAlpha(m_glyph, hover));
    }
}

void SheetWindowButton::setHovered(bool hovered)
{
    // After the pointer event that caused it, and only while the button still exists.
    scheduleAfterPointerUpdate(this, [this, hovered] {
        // Compared when the postponed call runs, so against the state that earlier calls have
        // left, not the one at the time of the event.
        if (_hovered == hovered)
            return;
        _hovered = hovered;
        // Read before stop(), which ends the Running state this choice depends on. Leaving when
        // the glow has reached 0.6 fades it from 0.6 to 0 rather than from 1.
        const qreal from = m_hover->state() == QAbstractAnimation::Running ? m_hover->currentValue().toDouble()
                                                                             : (hovered ? 0.0 : 1.0);
        m_hover->stop();
        m_hover->setStartValue(from);
        m_hover->setEndValue(hovered ? 1.0 : 0.0);
        m_hover->start();
    });
}

void SheetWindowButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void SheetWindowButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void SheetWindowButton::runScale(bool forward)
{
    // As with the hover, a quick click released at 0.93 grows back from 0.93, not from 0.85.
    const qreal from = _controller->state() == QAbstractAnimation::Running ? _controller->currentValue().toDouble()
                                                                             : (forward ? 1.0 : 0.85);
    _controller->stop();
    _controller->setStartValue(from);
    _controller->setEndValue(forward ? 0.85 : 1.0);
    _controller->start();
}

void SheetWindowButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    runScale(true);
    event->accept();
}

void SheetWindowButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only after a left press on this button, so m_onPressed runs at most once
    // per press.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    runScale(false);
    // Released away from the button: the press is cancelled.
    const QPointF d = event->position() - circleRect().center();
    // The reach is a circle of radius 14, so the widget's corners do not count: (27, 27) is about
    // 18 from the centre. The callback comes last, when the pressed state is already cleared.
    if (std::hypot(d.x(), d.y()) <= circleSize / 2.0 + glowMargin && m_onPressed)
        m_onPressed();
}

MacOSCloseButton::MacOSCloseButton(QWidget *parent)
    : SheetWindowButton(QColor(0xFFFF5F57u), QColor(0xFF4A0002u), parent)
{
    setObjectName(QStringLiteral("sheetCloseButton"));
    setAccessibleName(QStringLiteral("Close"));
}

void MacOSCloseButton::paintGlyph(QPainter &painter, const QRectF &box, const QColor &colour)
{
    // Passes 12 for the 8-pixel box that paintEvent hands over, where the maximize button passes
    // the plain 8.
    paintIcon(painter, box, VelkaroIcons::close, box.height() + 4, colour);
}

MacOSMaximizeButton::MacOSMaximizeButton(QWidget *parent)
    : SheetWindowButton(QColor(0xFF28C840u), QColor(0xFF004A00u), parent)
{
    setObjectName(QStringLiteral("sheetMaximizeButton"));
    setAccessibleName(QStringLiteral("Maximize"));
}

void MacOSMaximizeButton::setMaximized(bool maximized)
{
    // Changes only which glyph is painted next; an unchanged value costs no repaint.
    if (m_maximized != maximized) {
        m_maximized = maximized;
        update();
    }
}

void MacOSMaximizeButton::paintGlyph(QPainter &painter, const QRectF &box, const QColor &colour)
{
    paintIcon(painter, box, m_maximized ? VelkaroIcons::fullscreenExit : VelkaroIcons::fullscreen, box.height(), colour);
}
