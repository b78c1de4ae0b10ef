/*
 * Turns mouse positions and keys into stepped values for the owner's callback, and paints the
 * track, thumb and label from the value the owner has set. Input goes through valueAt() or snap()
 * to report(), which calls onChanged but leaves the stored value alone; the thumb moves once the
 * owner answers with setValue(). A separate press animation runs from the start of a drag to its
 * release, and its eased progress shapes the thumb, glow, shadow, dot and label. The geometry
 * rules are static functions of their arguments, so they need no widget.
 */
#include "shared/widgets/velkaro_value_slider.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// A blur given as a Gaussian sigma, in the blur radius the shadow painter takes.
qreal blurRadiusFor(qreal sigma)
{
    // A sigma of 6 gives (6 - 0.5) / 0.57735, about 9.5. At 0.5 or below the result is 0, which
    // paintBlurred() takes as a plain box without a shadow.
    return sigma > 0.5 ? (sigma - 0.5) / 0.57735 : 0;
}

// A soft copy of a rounded box: the box's own shadow with no offset.
void paintBlurred(QPainter &painter, const QRectF &box, qreal radius, const QColor &colour, qreal sigma)
{
    if (colour.alpha() == 0)
        return;
    const qreal blur = blurRadiusFor(sigma);
    if (blur <= 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        VelkaroPaint::drawRoundedRect(painter, box, radius, radius);
        return;
    }
    paintBoxShadow(painter, box, radius, colour, QPointF(0, 0), blur);
}

} // namespace

VelkaroValueSlider::VelkaroValueSlider(Options options, QWidget *parent)
    : VelkaroControl(parent), m_options(std::move(options)),
      m_press(new VelkaroController(std::chrono::milliseconds(180), this))
{
    setObjectName(QStringLiteral("velkaroValueSlider"));
    // Held at 1 or more from here on, because keyPressEvent() and paintEvent() divide by it
    // without a check of their own.
    m_options.divisions = qMax(1, m_options.divisions);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_press, &VelkaroController::valueChanged, this, qOverload<>(&QWidget::update));
}

void VelkaroValueSlider::setValue(qreal value)
{
    // Stored as given, neither snapped nor clamped; fraction() clamps it for painting. onChanged
    // is not called, so the owner can call this from inside that callback without a loop.
    m_options.value = value;
    update();
}

qreal VelkaroValueSlider::press() const
{
    static const QEasingCurve curve = VelkaroTheme::easeOutCubic();
    return curve.valueForProgress(m_press->value());
}

QString VelkaroValueSlider::label() const
{
    if (m_options.valueFormatter)
        return m_options.valueFormatter(m_options.value);
    return QString::number(std::round(m_options.value), 'f', 0);
}

// --- rules ---------------------------------------------------------------------------------

qreal VelkaroValueSlider::snap(qreal raw, qreal min, qreal max, int divisions)
{
    // With a range of 0 to 10 in 4 divisions the step is 2.5: a raw 6 is 2.4 steps, rounds to 2
    // and gives 5. An empty or reversed range has no positive step and gives `min`.
    const qreal step = (max - min) / qMax(1, divisions);
    if (step <= 0)
        return min;
    const qreal snapped = min + std::round((raw - min) / step) * step;
    return qBound(qMin(min, max), snapped, qMax(min, max));
}

qreal VelkaroValueSlider::valueAt(qreal x, qreal width, qreal padding, qreal min, qreal max, int divisions)
{
    // The inverse of thumbX(). At width 240 and padding 19.8, 200.4 is usable, so x = 120 is a
    // fraction of 0.5. Positions in the padding count as the nearer end, and a box with no usable
    // width gives `min`.
    const qreal usable = width - 2 * padding;
    const qreal f = usable > 0 ? qBound(0.0, (x - padding) / usable, 1.0) : 0;
    return snap(min + f * (max - min), min, max, divisions);
}

QSizeF VelkaroValueSlider::thumbSize(qreal radius, qreal p)
{
    // For radius 11 the thumb goes from 22 by 22 at rest to 37.4 by 18.7 when fully held.
    return QSizeF(2 * radius + 1.4 * radius * p, 2 * radius - 0.3 * radius * p);
}

qreal VelkaroValueSlider::centreDotRadius(qreal radius, qreal p)
{
    return 0.22 * radius * (1 - 0.6 * p);
}

QPointF VelkaroValueSlider::labelCentre(qreal thumbX, QSizeF bubble, qreal boxWidth, qreal trackY, qreal radius)
{
    // The inner qMax keeps the upper limit from falling below the lower one, which qBound
    // requires. In a box too narrow for the bubble and its margins, the label stays at the left
    // margin.
    const qreal x = qBound(bubble.width() / 2 + 4, thumbX, qMax(bubble.width() / 2 + 4, boxWidth - bubble.width() / 2 - 4));
    const qreal y = qBound(0.0, trackY - radius - 6 - bubble.height() / 2, qMax(0.0, trackY - radius - 4));
    return QPointF(x, y);
}

qreal VelkaroValueSlider::fraction() const
{
    const qreal range = m_options.max - m_options.min;
    // A zero range gives 0 instead of a division by zero, which leaves the thumb at the left end.
    return range != 0 ? qBound(0.0, (m_options.value - m_options.min) / range, 1.0) : 0;
}

qreal VelkaroValueSlider::thumbX() const
{
    return fraction() * (width() - 2 * horizontalPadding()) + horizontalPadding();
}

QColor VelkaroValueSlider::inactiveColor() const
{
    if (m_options.inactiveColor)
        return *m_options.inactiveColor;
    return VelkaroTheme::isLight(this) ? QColor::fromRgba(0x12000000u) : QColor::fromRgba(0x1AFFFFFFu);
}

QSize VelkaroValueSlider::sizeHint() const
{
    return QSize(240, int(boxHeight));
}

// --- input ---------------------------------------------------------------------------------

void VelkaroValueSlider::report(qreal value)
{
    // Clicks when the value differs from the last one reported, or when none is remembered. The
    // new value is stored before the callback runs, so lastValue() is already current inside it.
    if (!m_lastValue || *m_lastValue != value)
        Platform::haptics().selectionClick();
    m_lastValue = value;
    // Also when the value stays: the owner hears every update of the gesture.
    if (m_options.onChanged)
        m_options.onChanged(value);
}

void VelkaroValueSlider::updateValue(qreal x)
{
    report(valueAt(x, width(), horizontalPadding(), m_options.min, m_options.max, m_options.divisions));
}

void VelkaroValueSlider::mousePressEvent(QMouseEvent *event)
{
    VelkaroControl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_down = true;
    m_dragging = false;
    m_downX = event->position().x();
    Platform::haptics().selectionClick();
    // A press moves the value at once, without waiting for a drag.
    updateValue(m_downX);
}

void VelkaroValueSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_down)
        return;
    const qreal x = event->position().x();
    if (!m_dragging) {
        // Smaller movements are ignored, so a slightly shaky tap reports just its press. Once the
        // drag has begun the distance is no longer tested, and the thumb can follow back to the
        // starting point.
        if (std::abs(x - m_downX) < QApplication::startDragDistance())
            return;
        m_dragging = true;
        m_press->forward();
        // Forgets the value reported by the press, so the drag's first update clicks even if it
        // lands on the same step.
        m_lastValue.reset();
        Platform::haptics().lightImpact();
    }
    updateValue(x);
}

void VelkaroValueSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    // A tap never started the press animation, so there is nothing to reverse. No value is
    // reported here: the press or the last move has already done it.
    if (std::exchange(m_dragging, false)) {
        m_press->reverse();
        Platform::haptics().lightImpact();
    }
}

void VelkaroValueSlider::keyPressEvent(QKeyEvent *event)
{
    // Steps start from the owner's value, not the last one reported, so repeated keys advance only
    // if the owner passes each value back.
    const qreal step = (m_options.max - m_options.min) / m_options.divisions;
    qreal target = m_options.value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += step;
        break;
    case Qt::Key_Home:
        target = m_options.min;
        break;
    case Qt::Key_End:
        target = m_options.max;
        break;
    default:
        // Goes straight to QWidget, past VelkaroControl, which leaves unused keys to the parent
        // widget.
        QWidget::keyPressEvent(event);
        return;
    }
    // Snapping also brings a value that lies between steps back onto one: with 0 to 10 in 4
    // divisions, Right at 6 aims for 8.5 and reports 7.5. At the ends the result stays within the
    // range.
    report(snap(target, m_options.min, m_options.max, m_options.divisions));
}

// --- painting ------------------------------------------------------------------------------

void VelkaroValueSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = VelkaroTheme::isLight(this);
    const qreal W = width();
    const qreal pad = horizontalPadding();
    const qreal usable = W - 2 * pad;
    const qreal r = m_options.thumbRadius;
    const qreal half = m_options.trackHeight / 2;
    // The top 20 are kept for the label and the track is centred in the rest: at a height of 64 it
    // lies at 42.
    const qreal cy = (height() - 20) / 2 + 20;
    const qreal p = press();
    const qreal t = fraction();
    const qreal x = thumbX();
    const QColor active = m_options.activeColor;
    const QColor thumb = m_options.thumbColor.value_or(active);
    const QColor contrast = VelkaroTheme::ink(!light);
    const QColor inactive = inactiveColor();

    // 1. The empty track.
    painter.setPen(Qt::NoPen);
    painter.setBrush(inactive);
    VelkaroPaint::drawRoundedRect(painter, QRectF(pad, cy - half, usable, 2 * half), 5, 5);

    // 2. The filled part, with a glow while held.
    if (t > 0.001) {
        const QRectF filled(pad, cy - half, x - pad, 2 * half);
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        gradient.setColorAt(0, VelkaroTheme::withAlpha(active, 0.55));
        gradient.setColorAt(1, active);
        painter.setBrush(gradient);
        VelkaroPaint::drawRoundedRect(painter, filled, 5, 5);
        if (p > 0.01)
            paintBlurred(painter, filled, 5, VelkaroTheme::withAlpha(active, 0.18 * p), 6);
    }

    // 3. Ticks.
    const int divisions = m_options.divisions;
    // With 200.4 usable, 100 divisions stand 2.004 apart and are drawn; 101 stand about 1.98 apart
    // and are not.
    if (divisions > 1 && usable / divisions >= minimumTickSpacing) {
        QVector<QLineF> inside;
        QVector<QLineF> outside;
        // Starts at 1 and stops before `divisions`, so the two ends of the track get no tick.
        for (int i = 1; i < divisions; ++i) {
            const qreal at = qreal(i) / divisions;
            const qreal tx = at * usable + pad;
            (at < t ? inside : outside).append(QLineF(tx, cy - 10, tx, cy + 10));
        }
        QColor in = contrast;
        in.setAlpha(128);
        QColor out = inactive;
        // Replaces the faint alpha of the track colour, so that the ticks stand out against the
        // track they cross.
        out.setAlpha(128);
        painter.setPen(QPen(in, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLines(inside);
        painter.setPen(QPen(out, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLines(outside);
        // The tick pen must not outline the thumb and the dot, which are filled shapes.
        painter.setPen(Qt::NoPen);
    }

    // 4-6. The thumb over its shadow.
    const QSizeF size = thumbSize(r, p);
    QRectF thumbBox(QPointF(), size);
    thumbBox.moveCenter(QPointF(x, cy));
    // Half the current height, so the ends stay fully round: a circle at rest, a capsule while
    // stretched.
    const qreal corner = size.height() / 2;
    paintBlurred(painter, thumbBox.adjusted(-2, -2, 2, 2), corner + 2, VelkaroTheme::withAlpha(Qt::black, 0.1 + 0.1 * p),
                 6 + 4 * p);
    painter.setBrush(thumb);
    VelkaroPaint::drawRoundedRect(painter, thumbBox, corner, corner);

    // 7. The centre dot, gone before the hold is complete.
    const qreal dot = centreDotRadius(r, p);
    // For radius 11 the dot shrinks from 2.42 towards 0.97 and drops out at a press of about 0.98.
    if (dot > 1) {
        painter.setBrush(VelkaroTheme::withAlpha(contrast, 0.35));
        painter.drawEllipse(QPointF(x, cy), dot, dot);
    }

    // 8. The label.
    if (p > 0.01)
        drawLabel(painter, x, cy, p);

    if (showsFocusRing())
        paintFocusRing(painter, thumbBox.adjusted(-4, -4, 4, 4), corner + 4, this);
}

void VelkaroValueSlider::drawLabel(QPainter &painter, qreal thumbX, qreal trackY, qreal p)
{
    // Made anew at each paint, so the label follows a changed text scale.
    const QFont font = VelkaroTheme::font(11, 700, -0.2);
    const QFontMetricsF metrics(font);
    const QString text = label();
    const QSizeF bubble(metrics.horizontalAdvance(text) + 16, metrics.height() + 6);
    const QPointF centre = labelCentre(thumbX, bubble, width(), trackY, m_options.thumbRadius);
    QRectF box(QPointF(), bubble);
    box.moveCenter(centre);
    const QColor fill = VelkaroTheme::withAlpha(m_options.thumbColor.value_or(m_options.activeColor), p);
    // The blur grows with the press: up to p = 0.125 the sigma is at most 0.5, and paintBlurred()
    // draws a plain box under the bubble.
    paintBlurred(painter, box, 6, fill, 4 * p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    VelkaroPaint::drawRoundedRect(painter, box, 6, 6);
    painter.setFont(font);
    painter.setPen(VelkaroTheme::ink(!VelkaroTheme::isLight(this)));
    painter.drawText(box, Qt::AlignCenter, text);
}
