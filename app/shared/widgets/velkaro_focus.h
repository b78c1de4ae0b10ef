// Keyboard use of the kit's controls: every control that acts takes the focus by Tab, shows a
// ring while it holds a focus that came from the keyboard, and is pressed by Space or Return.
#pragma once

#include <QRectF>
#include <Qt>

class QKeyEvent;
class QPainter;
class QWidget;

// Space, Return, Enter and Select press a focused control.
bool isActivationKey(const QKeyEvent *event);
// Focus that came from the keyboard (Tab, Backtab, a shortcut) shows the ring; a click does not.
bool isKeyboardFocusReason(Qt::FocusReason reason);
// A 2-pixel ring just inside `bounds`, following corners of `radius`, in the theme's focus
// colour at `context`.
void paintFocusRing(QPainter &painter, const QRectF &bounds, qreal radius, const QWidget *context);
