/*
 * Shared helpers that decide which keys press a control and which focus reasons show a ring, and
 * that paint the ring.
 */
#include "shared/widgets/velkaro_focus.h"

#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QKeyEvent>
#include <QPainter>

bool isActivationKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // The keypad's Enter carries KeypadModifier, so it has to pass too; Ctrl+Return does not.
        return event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    default:
        return false;
    }
}

bool isKeyboardFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

void paintFocusRing(QPainter &painter, const QRectF &bounds, qreal radius, const QWidget *context)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VelkaroTheme::focusRingColor(context), 2));
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the stroke within
    // `bounds`.
    const QRectF ring = bounds.adjusted(1, 1, -1, -1);
    // At most half the shorter side: bounds 20 high leave a ring of 18, so a radius of 12 becomes
    // 9.
    const qreal r = qMin(radius, qMin(ring.width(), ring.height()) / 2);
    VelkaroPaint::drawRoundedRect(painter, ring, r, r);
    painter.restore();
}
