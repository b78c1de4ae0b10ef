/*
 * An application-wide event filter waits for each widget's Polish event and, for a scroll area,
 * grabs a left-button scroller gesture on its viewport.
 */
#include "shared/appearance/desktop_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScroller>
#include <QTextEdit>

void DesktopScrollBehavior::install()
{
    // Later calls find this set, so the filter goes in once; qApp owns it and must exist before
    // the first call.
    static DesktopScrollBehavior *behavior = nullptr;
    if (behavior == nullptr) {
        behavior = new DesktopScrollBehavior(qApp);
        qApp->installEventFilter(behavior);
    }
}

bool DesktopScrollBehavior::eventFilter(QObject *watched, QEvent *event)
{
    // Polish comes once per widget, before it is first shown.
    if (event->type() == QEvent::Polish) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(watched)) {
            if (!qobject_cast<QTextEdit *>(area) && !qobject_cast<QPlainTextEdit *>(area)
                && !QScroller::hasScroller(area->viewport()))
                QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
        }
    }
    return QObject::eventFilter(watched, event);
}
