/*
 * Paints a rounded box behind its child widgets and turns a left click or an activation key into
 * one callback. Painting is split in two: the surface draws the background and a tint placed
 * behind the content, while the overlay child, kept on top, draws a tint placed in front and the
 * focus ring. Pointer and focus events change the flags and the tint fade that both painters read.
 * Layout margins, painted box and input handling all depend on whether a tap action is set.
 */
#include "shared/widgets/velkaro_surface.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/pointer_safe.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QChildEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal tapInset = 6;

} // namespace

// Lies over the content: the in-front tint and the focus ring.
class VelkaroSurface::Overlay final : public QWidget {
public:
    explicit Overlay(VelkaroSurface *surface) : QWidget(surface), m_surface(surface)
    {
        // The overlay covers the whole surface, so without this it would take the clicks meant for
        // the content and the surface below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = m_surface->boxRect();
        const qreal r = m_surface->m_radius;
        if (m_surface->m_placement == TintPlacement::InFront && m_surface->tintOpacity() > 0) {
            QColor tint = m_surface->tintColor();
            // The fade scales the colour's own alpha rather than replacing it: a tint of alpha 0.5
            // halfway through the fade is drawn at 0.25.
            tint.setAlphaF(tint.alphaF() * float(m_surface->tintOpacity()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            VelkaroPaint::drawRoundedRect(painter, box, r, r);
        }
        if (m_surface->m_keyboardFocus && m_surface->hasFocus())
            paintFocusRing(painter, box, r, m_surface);
    }

private:
    VelkaroSurface *m_surface;
};

VelkaroSurface::VelkaroSurface(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)),
      m_tintFade(std::make_unique<Implicit<qreal>>(this, VelkaroTheme::tileTintDuration, QEasingCurve::Linear, 0.0))
{
    m_overlay = new Overlay(this);
    m_layout->setSpacing(0);
    updateMargins();
}

// Defined here, where Implicit is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
VelkaroSurface::~VelkaroSurface() = default;

void VelkaroSurface::setContent(QWidget *content)
{
    m_layout->addWidget(content);
}

// An empty function removes the action. The hover flag and tint are then reset at once, without a
// fade, and the margins are recomputed because the side inset depends on the action.
void VelkaroSurface::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
        m_hovered = false;
        m_tintFade->jumpTo(0);
    }
    updateMargins();
}

void VelkaroSurface::setTint(TintPlacement placement, ColorRole colour)
{
    m_placement = placement;
    m_tint = std::move(colour);
    update();
    // Both widgets repaint, since a change of placement moves the tint from one painter to the
    // other.
    m_overlay->update();
}

void VelkaroSurface::setBackground(ColorRole colour)
{
    m_background = std::move(colour);
    update();
}

void VelkaroSurface::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void VelkaroSurface::setPadding(QMarginsF padding)
{
    m_padding = padding;
    updateMargins();
}

void VelkaroSurface::setMargin(QMarginsF margin)
{
    m_margin = margin;
    updateMargins();
}

// The given width excludes the margin, which is added from its value at the time of the call: 200
// with side margins of 10 fixes the widget at 220. Set the margin before the width. No width lifts
// the limits again.
void VelkaroSurface::setBoxWidth(std::optional<qreal> width)
{
    if (width) {
        setFixedWidth(qCeil(*width + m_margin.left() + m_margin.right()));
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void VelkaroSurface::updateMargins()
{
    // Must use the same inset as boxRect(), or the content would drift from the painted box. With
    // a margin of 16, padding of 12 and a tap action, the content starts 16 + 12 + 6 = 34 from the
    // left.
    const qreal inset = m_onTap ? tapInset : 0;
    const QMarginsF all = m_margin + m_padding + QMarginsF(inset, 0, inset, 0);
    m_layout->setContentsMargins(qRound(all.left()), qRound(all.top()), qRound(all.right()), qRound(all.bottom()));
    update();
}

QRectF VelkaroSurface::boxRect() const
{
    const qreal inset = m_onTap ? tapInset : 0;
    // Padding is not removed here, because it lies inside the painted box. A tappable surface 320
    // wide with side margins of 16 has a box of 320 - 32 - 12 = 276.
    return QRectF(rect()).marginsRemoved(m_margin + QMarginsF(inset, 0, inset, 0));
}

QColor VelkaroSurface::backgroundColor() const
{
    return m_background ? m_background(this) : QColor(Qt::transparent);
}

QColor VelkaroSurface::tintColor() const
{
    return m_tint ? m_tint(this) : VelkaroTheme::inkAt(this, 0.04);
}

qreal VelkaroSurface::tintOpacity() const
{
    return m_tintFade->value();
}

void VelkaroSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = boxRect();
    painter.setBrush(backgroundColor());
    VelkaroPaint::drawRoundedRect(painter, box, m_radius, m_radius);
    // A parent paints before its children, so a tint drawn here ends up under the content.
    if (m_placement == TintPlacement::Behind && tintOpacity() > 0) {
        QColor tint = tintColor();
        tint.setAlphaF(tint.alphaF() * float(tintOpacity()));
        painter.setBrush(tint);
        VelkaroPaint::drawRoundedRect(painter, box, m_radius, m_radius);
    }
}

void VelkaroSurface::enterEvent(QEnterEvent *event)
{
    if (m_onTap) {
        scheduleAfterPointerUpdate(this, [this] {
            m_hovered = true;
            m_tintFade->animateTo(1);
        });
    }
    QWidget::enterEvent(event);
}

void VelkaroSurface::leaveEvent(QEvent *event)
{
    // Runs without checking for a tap action, so a hover that began while there was one is still
    // ended.
    scheduleAfterPointerUpdate(this, [this] {
        m_hovered = false;
        m_tintFade->animateTo(0);
    });
    QWidget::leaveEvent(event);
}

void VelkaroSurface::mousePressEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressedInside = true;
        // A click on a surface that already has the focus brings no new focus event, so the ring
        // left from keyboard use is dropped here.
        if (m_keyboardFocus) {
            m_keyboardFocus = false;
            m_overlay->update();
        }
        // Returning without the base handler keeps the event accepted, so it does not go on to the
        // parent and the matching release comes back here.
        return;
    }
    QWidget::mousePressEvent(event);
}

void VelkaroSurface::mouseReleaseEvent(QMouseEvent *event)
{
    // The exchange clears the press flag wherever the release lands. A release outside the widget
    // therefore cancels the tap, and a release with no press of ours goes to the base class.
    if (event->button() == Qt::LeftButton && std::exchange(m_pressedInside, false)) {
        if (rect().contains(event->position().toPoint()))
            tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VelkaroSurface::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is excluded so that holding the key down runs the action once.
    if (m_onTap && isActivationKey(event) && !event->isAutoRepeat()) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VelkaroSurface::tap()
{
    if (!m_onTap)
        return;
    if (m_haptic)
        Platform::haptics().lightImpact();
    m_onTap();
}

void VelkaroSurface::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    m_overlay->update();
    QWidget::focusInEvent(event);
}

void VelkaroSurface::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    m_overlay->update();
    QWidget::focusOutEvent(event);
}

void VelkaroSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is not in the layout, so its size has to follow the surface by hand.
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void VelkaroSurface::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The overlay stays above content added later.
    if (m_overlay != nullptr && event->added() && event->child() != m_overlay && event->child()->isWidgetType())
        QMetaObject::invokeMethod(m_overlay, [overlay = m_overlay] { overlay->raise(); }, Qt::QueuedConnection);
}
