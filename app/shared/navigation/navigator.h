// A stack of pages in one area of a window, with named routes and awaited results.
//
// The root view owns the window's navigator; sheets and desktop tabs host navigators of their
// own, so a page always talks to the nearest one (`Navigator::of(this)`). Pages are children
// of the navigator and fill it; the top page is shown, the pages below an opaque page are
// hidden once its entrance has ended.
//
// Every push gives a `RouteFuture` that completes exactly once (see route_result.h). Asking
// for a name the route factory does not know is the asker's error: the future comes back
// already failed (`isError()`), nothing is pushed and nothing else changes.
#pragma once

#include "shared/navigation/route_result.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class Navigator;
class QVariantAnimation;

struct RouteSettings {
    QString name;
    QVariant arguments;
};

class Route {
public:
    Route(QWidget *page, RouteSettings settings);
    virtual ~Route();
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

    const RouteSettings &settings() const { return m_settings; }
    QWidget *page() const { return m_page; }

    virtual std::chrono::milliseconds transitionDuration() const { return std::chrono::milliseconds(0); }
    virtual std::chrono::milliseconds reverseTransitionDuration() const { return transitionDuration(); }
    // An opaque route hides the routes below it once its entrance has ended.
    virtual bool opaque() const { return true; }
    // Whether the page beneath takes part in this route's entrance (a page route pushes it
    // aside). A popup over the page, such as a sheet, leaves it where it stands.
    virtual bool movesRouteBelow() const { return true; }
    // Places the page in `area`. `progress` runs 0 → 1 while the route enters and back while it
    // leaves; `covered` is the progress of the route entering above it (0 when none).
    virtual void layoutPage(const QRect &area, double progress, double covered);
    // The route's entrance (true) or exit (false) is about to run: the moment to prepare what
    // its frames reuse, outside the frames themselves.
    virtual void transitionStarting(bool /*entering*/) {}

private:
    friend class Navigator;
    RouteSettings m_settings;
    QPointer<QWidget> m_page;
    QWidget *m_rawPage = nullptr;   // identifies the page in its destroyed signal
    RoutePromise m_promise;
    double m_progress = 1.0;
};

// The page transition of every named route: slides in from the right edge while the page
// below drifts a third of the way to the left.
class PageRoute : public Route {
public:
    using Route::Route;
    std::chrono::milliseconds transitionDuration() const override;
    std::chrono::milliseconds reverseTransitionDuration() const override;
    void layoutPage(const QRect &area, double progress, double covered) override;

    static constexpr std::chrono::milliseconds enterDuration{380};
    static constexpr std::chrono::milliseconds exitDuration{320};
};

class Navigator : public QWidget {
    Q_OBJECT

public:
    // Builds the route for a name, or gives nullptr for a name it does not know.
    using RouteFactory = std::function<std::unique_ptr<Route>(const RouteSettings &)>;
    using RoutePredicate = std::function<bool(const Route &)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void setRouteFactory(RouteFactory factory) { m_factory = std::move(factory); }
    // Asked when the only route is popped (a sheet's navigator closes its sheet with the value);
    // answers whether the pop was taken. Without a handler the last route cannot be popped.
    void setRootPopHandler(std::function<bool(const QVariant &)> handler) { m_rootPopHandler = std::move(handler); }

    // The navigator that holds `context`: the nearest one above it, or the outermost one.
    static Navigator *of(const QWidget *context);
    static Navigator *rootOf(const QWidget *context);

    // Builds a named route through the factory; nullptr for an unknown name.
    std::unique_ptr<Route> routeNamed(const QString &name, const QVariant &arguments = {}) const;

    RouteFuture push(std::unique_ptr<Route> route);
    RouteFuture pushNamed(const QString &name, const QVariant &arguments = {});
    // The new route takes the top's place; the replaced route completes with `result`.
    RouteFuture pushReplacement(std::unique_ptr<Route> route, const QVariant &result = {});
    RouteFuture pushReplacementNamed(const QString &name, const QVariant &arguments = {}, const QVariant &result = {});
    // Pushes, then removes the routes below until `keep` accepts one (all of them when none does).
    RouteFuture pushAndRemoveUntil(std::unique_ptr<Route> route, const RoutePredicate &keep);
    RouteFuture pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep, const QVariant &arguments = {});
    RouteFuture pushNamedAndRemoveAll(const QString &name, const QVariant &arguments = {});

    // Pops the top route with `result`. False when nothing could be popped.
    bool pop(const QVariant &result = {});
    bool canPop() const { return m_routes.size() > 1; }
    // Pops until `keep` accepts the top route or one route is left.
    void popUntil(const RoutePredicate &keep);
    void popUntilNamed(const QString &name);
    // Removes a route anywhere in the stack without animation; it completes with none.
    void removeRoute(const Route *route);

    static RoutePredicate named(const QString &name);

    int depth() const { return int(m_routes.size()); }
    const Route *currentRoute() const { return m_routes.empty() ? nullptr : m_routes.back().get(); }
    QString currentName() const;
    QWidget *currentPage() const;
    QStringList routeNames() const;
    bool isAnimating() const { return m_animation != nullptr; }

signals:
    // The stack changed (after the change, before any transition ends).
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Going back the desktop way: the mouse's back button and Alt+Left pop the innermost
    // navigator that can pop (events rise from the page to the navigators above it).
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    RouteFuture insertOnTop(std::unique_ptr<Route> route, std::vector<std::unique_ptr<Route>> removed);
    void adopt(Route &route);
    void retire(std::unique_ptr<Route> route, const QVariant &result);
    void animate(Route *route, double from, double to, std::chrono::milliseconds duration);
    void finishAnimation();
    std::vector<Route *> displayOrder() const;
    void relayout();
    void updateVisibility();
    bool stackedInOrder(const std::vector<QWidget *> &shownTopFirst) const;
    void onPageDestroyed(QObject *page);

    RouteFactory m_factory;
    std::function<bool(const QVariant &)> m_rootPopHandler;
    std::vector<std::unique_ptr<Route>> m_routes;
    // Routes already out of the stack that stay on screen until the running transition ends.
    std::vector<std::unique_ptr<Route>> m_leaving;
    bool m_leavingAbove = false;   // popped (above the new top) or replaced (below it)
    QVariantAnimation *m_animation = nullptr;
    Route *m_animatedRoute = nullptr;
    std::function<void()> m_afterAnimation;
};
