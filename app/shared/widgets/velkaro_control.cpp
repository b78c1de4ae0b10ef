/*
 * Turns mouse and key events into calls of `activate()` and keeps the flag behind the focus ring.
 * A subclass supplies the action in `activate()`; `setInteractive(false)` stops both ways to it.
 */
#include "shared/widgets/velkaro_control.h"

#include "shared/widgets/velkaro_focus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

VelkaroControl::VelkaroControl(QWidget *parent) : QWidget(parent)
{
    setInteractive(true);
}

void VelkaroControl::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void VelkaroControl::mousePressEvent(QMouseEvent *event)
{
    // The whole box takes the press, also where it draws nothing.
    event->accept();
    // A press on a control that already has the focus brings no new focusInEvent, so the ring is
    // dropped here.
    if (m_keyboardFocus) {
        m_keyboardFocus = false;
        update();
    }
}

void VelkaroControl::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, so dragging off before letting go
    // cancels the click.
    if (m_interactive && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void VelkaroControl::keyPressEvent(QKeyEvent *event)
{
    // A held key activates once; its repeats go on to QWidget.
    if (m_interactive && isActivationKey(event) && !event->isAutoRepeat()) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VelkaroControl::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
    QWidget::focusInEvent(event);
}

void VelkaroControl::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update();
    QWidget::focusOutEvent(event);
}
