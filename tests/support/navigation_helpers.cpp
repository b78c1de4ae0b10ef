/*
 * Drives a Navigator in tests: records a route's result through a coroutine, lets transitions and
 * deletions finish, and shows a window with one page pushed.
 */
#include "support/navigation_helpers.h"

#include <QTest>

QCoro::Task<void> awaitInto(RouteFuture future, Awaited *into)
{
    const QVariant value = co_await future;
    into->value = value;
    ++into->completions;
}

void settle(Navigator &navigator)
{
    QTRY_VERIFY(!navigator.isAnimating());
    // processEvents() alone may leave deleteLater() deletions pending, so they are sent explicitly
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

NavigatorWindow::NavigatorWindow(QSize size) : window(std::make_unique<QWidget>())
{
    window->resize(size);
    navigator = new Navigator(window.get());
    navigator->setGeometry(QRect(QPoint(), size));
    page = new QLabel(QStringLiteral("page"));
    page->setObjectName(QStringLiteral("/"));
    navigator->push(std::make_unique<PageRoute>(page, RouteSettings{QStringLiteral("/"), {}}));
    window->show();
}
