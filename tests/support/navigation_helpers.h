// For suites that push routes, open sheets and wait for their results.
#pragma once

#include "shared/navigation/navigator.h"

#include <QCoroTask>
#include <QLabel>

#include <memory>
#include <optional>

// What an awaited route gave, and how often it completed (which must be once).
struct Awaited {
    std::optional<QVariant> value;
    int completions = 0;
};

// Awaits `future` into `into`, which must outlive the route.
QCoro::Task<void> awaitInto(RouteFuture future, Awaited *into);

// Waits until the navigator's transition has ended and the pages it let go are deleted.
void settle(Navigator &navigator);

// A window of `size` holding a navigator, whose first route is the plain page `page`; shown.
struct NavigatorWindow {
    explicit NavigatorWindow(QSize size);

    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;
};
