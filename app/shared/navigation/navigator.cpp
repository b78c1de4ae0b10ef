/*
 * Keeps a stack of owned routes and moves their pages through one transition at a time. A push,
 * pop or removal first calls finishAnimation(), which jumps a running transition to its end, then
 * edits m_routes, completes the routes that go and parks those still to be seen in m_leaving.
 * animate() drives the progress of one route, and relayout() and updateVisibility() turn progress
 * into geometry, visibility and stacking, both in the order displayOrder() gives. A page deleted
 * from outside arrives at onPageDestroyed(), which drops its route.
 */
#include "shared/navigation/navigator.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/widgets/bouncing_sheet_route.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>

Route::Route(QWidget *page, RouteSettings settings)
    : m_settings(std::move(settings)), m_page(page)
{
}

Route::~Route()
{
    // Ignored if the route already has its result; otherwise a waiting caller gets an empty value
    // instead of waiting for ever.
    m_promise.complete();
    if (m_page) {
        m_page->hide();
        // The page may be the one whose click handler removed it: let that handler return first.
        m_page->deleteLater();
    }
}

void Route::layoutPage(const QRect &area, double, double)
{
    if (m_page)
        m_page->setGeometry(area);
}

std::chrono::milliseconds PageRoute::transitionDuration() const { return Platform::clock().scaled(enterDuration); }
std::chrono::milliseconds PageRoute::reverseTransitionDuration() const { return Platform::clock().scaled(exitDuration); }

void PageRoute::layoutPage(const QRect &area, double progress, double covered)
{
    if (!page())
        return;
    // OutCubic gives 0.875 at 0.5, so in an area 960 wide a route halfway in stands at 960 * 0.125
    // = 120, and the page below it, at progress 1 and covered 0.5, at -320 * 0.875 = -280.
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    const double width = area.width();
    const int x = qRound(width * (1.0 - curve.valueForProgress(progress)) - width / 3.0 * curve.valueForProgress(covered));
    page()->setGeometry(area.translated(x, 0));
}

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    // A sheet pushed here draws the window beneath from a picture: ready before the first one.
    keepSheetBackdropReady(this);
}

Navigator::~Navigator()
{
    // The animation goes first and the pages are disconnected next, so neither can call back into
    // the navigator while its lists are emptied.
    delete std::exchange(m_animation, nullptr);
    for (auto *list : {&m_leaving, &m_routes}) {
        for (const auto &route : *list) {
            if (route->m_page)
                disconnect(route->m_page, nullptr, this, nullptr);
        }
    }
    m_leaving.clear();
    // Top first, as if every route had been popped: each waiting caller gets none.
    while (!m_routes.empty())
        m_routes.pop_back();
}

Navigator *Navigator::of(const QWidget *context)
{
    // Starts at the parent, so a navigator given as context yields the one around it, never
    // itself; rootOf() climbs by this and would otherwise not end.
    for (QWidget *w = context ? context->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

Navigator *Navigator::rootOf(const QWidget *context)
{
    Navigator *outermost = nullptr;
    for (Navigator *n = of(context); n != nullptr; n = of(n))
        outermost = n;
    return outermost;
}

Navigator::RoutePredicate Navigator::named(const QString &name)
{
    return [name](const Route &route) { return route.settings().name == name; };
}

std::unique_ptr<Route> Navigator::routeNamed(const QString &name, const QVariant &arguments) const
{
    if (!m_factory)
        return nullptr;
    return m_factory(RouteSettings{name, arguments});
}

namespace {
RouteFuture unknownRoute(const QString &name)
{
    qWarning().noquote() << "Navigator: no route named" << name;
    return RouteFuture::failed(QStringLiteral("Could not find a generator for route \"%1\"").arg(name));
}
} // namespace

RouteFuture Navigator::push(std::unique_ptr<Route> route)
{
    return insertOnTop(std::move(route), {});
}

RouteFuture Navigator::pushNamed(const QString &name, const QVariant &arguments)
{
    auto route = routeNamed(name, arguments);
    return route ? push(std::move(route)) : unknownRoute(name);
}

RouteFuture Navigator::pushReplacement(std::unique_ptr<Route> route, const QVariant &result)
{
    if (!route)
        return RouteFuture::failed(QStringLiteral("No route to push"));
    finishAnimation();
    std::vector<std::unique_ptr<Route>> removed;
    if (!m_routes.empty()) {
        // While an application object exists delivery is queued, so the old route's caller resumes
        // only once the new route is on the stack.
        m_routes.back()->m_promise.complete(result);
        removed.push_back(std::move(m_routes.back()));
        m_routes.pop_back();
    }
    return insertOnTop(std::move(route), std::move(removed));
}

RouteFuture Navigator::pushReplacementNamed(const QString &name, const QVariant &arguments, const QVariant &result)
{
    auto route = routeNamed(name, arguments);
    return route ? pushReplacement(std::move(route), result) : unknownRoute(name);
}

RouteFuture Navigator::pushAndRemoveUntil(std::unique_ptr<Route> route, const RoutePredicate &keep)
{
    if (!route)
        return RouteFuture::failed(QStringLiteral("No route to push"));
    finishAnimation();
    std::vector<std::unique_ptr<Route>> removed;
    // An empty `keep` accepts nothing and clears the stack. Inserting at the front keeps `removed`
    // bottom first, as displayOrder() expects: from A, B, C, D with A kept it grows as D, then C
    // D, then B C D.
    while (!m_routes.empty() && !(keep && keep(*m_routes.back()))) {
        removed.insert(removed.begin(), std::move(m_routes.back()));
        m_routes.pop_back();
    }
    // Top first, as the stack would unwind.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        (*it)->m_promise.complete();
    return insertOnTop(std::move(route), std::move(removed));
}

RouteFuture Navigator::pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep, const QVariant &arguments)
{
    auto route = routeNamed(name, arguments);
    return route ? pushAndRemoveUntil(std::move(route), keep) : unknownRoute(name);
}

RouteFuture Navigator::pushNamedAndRemoveAll(const QString &name, const QVariant &arguments)
{
    return pushNamedAndRemoveUntil(name, {}, arguments);
}

RouteFuture Navigator::insertOnTop(std::unique_ptr<Route> route, std::vector<std::unique_ptr<Route>> removed)
{
    if (!route)
        return RouteFuture::failed(QStringLiteral("No route to push"));
    finishAnimation();
    adopt(*route);
    RouteFuture future = route->m_promise.future();
    // With nothing there before, the page appears at once. Replacing the only route still
    // animates, since `removed` is then not empty.
    const bool first = m_routes.empty() && removed.empty();
    const auto duration = route->transitionDuration();
    m_leaving = std::move(removed);
    m_leavingAbove = false;
    Route *entering = route.get();
    m_routes.push_back(std::move(route));
    if (first || duration.count() <= 0) {
        entering->m_progress = 1.0;
        m_leaving.clear();
        relayout();
        updateVisibility();
    } else {
        animate(entering, 0.0, 1.0, duration);
    }
    emit routesChanged();
    return future;
}

bool Navigator::pop(const QVariant &result)
{
    finishAnimation();
    if (m_routes.empty())
        return false;
    // The last route is never removed here: the handler's answer is passed on, and without a
    // handler it is false.
    if (m_routes.size() == 1)
        return m_rootPopHandler && m_rootPopHandler(result);
    std::unique_ptr<Route> leaving = std::move(m_routes.back());
    m_routes.pop_back();
    leaving->m_promise.complete(result);
    Route *animated = leaving.get();
    const auto duration = leaving->reverseTransitionDuration();
    m_leaving.clear();
    m_leaving.push_back(std::move(leaving));
    m_leavingAbove = true;
    if (duration.count() > 0) {
        animate(animated, 1.0, 0.0, duration);
    } else {
        m_leaving.clear();
        relayout();
        updateVisibility();
    }
    emit routesChanged();
    return true;
}

void Navigator::popUntil(const RoutePredicate &keep)
{
    finishAnimation();
    // Guarantees a route under the top, so the pop() at the end removes a route rather than asking
    // the root handler.
    if (m_routes.size() <= 1 || (keep && keep(*m_routes.back())))
        return;
    // Lifted out so the loop can retire what lies beneath. With A, B, C, D and A kept, D is set
    // aside, C and B are retired, D returns and pop() takes it off. Completing D here keeps the
    // order top first; the completion in pop() is then ignored.
    std::unique_ptr<Route> top = std::move(m_routes.back());
    m_routes.pop_back();
    top->m_promise.complete();
    while (m_routes.size() > 1 && !(keep && keep(*m_routes.back()))) {
        retire(std::move(m_routes.back()), {});
        m_routes.pop_back();
    }
    // Only the top one is seen leaving; the ones between it and the kept route simply go.
    m_routes.push_back(std::move(top));
    pop();
}

void Navigator::popUntilNamed(const QString &name)
{
    popUntil(named(name));
}

void Navigator::removeRoute(const Route *route)
{
    finishAnimation();
    auto it = std::find_if(m_routes.begin(), m_routes.end(), [route](const auto &r) { return r.get() == route; });
    if (it == m_routes.end())
        return;
    std::unique_ptr<Route> removed = std::move(*it);
    m_routes.erase(it);
    retire(std::move(removed), {});
    relayout();
    updateVisibility();
    emit routesChanged();
}

QString Navigator::currentName() const
{
    return m_routes.empty() ? QString() : m_routes.back()->settings().name;
}

QWidget *Navigator::currentPage() const
{
    return m_routes.empty() ? nullptr : m_routes.back()->page();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const auto &route : m_routes)
        names << route->settings().name;
    return names;
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void Navigator::mousePressEvent(QMouseEvent *event)
{
    // With nothing to pop, the base class ignores the press and Qt passes it to the parent, where
    // an outer navigator may take it.
    if (event->button() == Qt::BackButton && canPop() && !isAnimating()) {
        pop();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier && canPop() && !isAnimating()) {
        pop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::adopt(Route &route)
{
    QWidget *page = route.page();
    if (!page)
        return;
    // The QPointer is already null when `destroyed` arrives, so this plain address finds the route
    // then. It is only compared, never dereferenced.
    route.m_rawPage = page;
    page->setParent(this);
    connect(page, &QObject::destroyed, this, &Navigator::onPageDestroyed);
    page->setGeometry(rect());
    page->show();
    page->raise();
}

void Navigator::retire(std::unique_ptr<Route> route, const QVariant &result)
{
    if (!route)
        return;
    route->m_promise.complete(result);
    // Keeps the coming deletion from being reported to onPageDestroyed() as a page lost from
    // outside.
    if (route->m_page)
        disconnect(route->m_page, nullptr, this, nullptr);
    route.reset();
}

// Callers must have finished any earlier animation, since both pointers are overwritten here, and
// `route` must already be in m_routes or m_leaving for relayout() to place it.
void Navigator::animate(Route *route, double from, double to, std::chrono::milliseconds duration)
{
    route->m_progress = from;
    route->transitionStarting(to > from);
    m_animatedRoute = route;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->setDuration(int(duration.count()));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_animatedRoute != nullptr) {
            m_animatedRoute->m_progress = value.toDouble();
            relayout();
        }
    });
    connect(m_animation, &QVariantAnimation::finished, this, &Navigator::finishAnimation);
    // Places the first frame before the clock starts; adopt() left a new page filling the whole
    // area.
    relayout();
    updateVisibility();
    m_animation->start();
}

// Ends the transition now, whether its time ran out or another change needs the stack settled;
// with none running it returns at once.
void Navigator::finishAnimation()
{
    QVariantAnimation *animation = std::exchange(m_animation, nullptr);
    if (animation == nullptr)
        return;
    disconnect(animation, nullptr, this, nullptr);
    animation->stop();
    // This may run inside the animation's own finished signal, so deletion waits; that also keeps
    // endValue() readable just below. A push cut off at 0.4 jumps to 1.0.
    animation->deleteLater();
    if (Route *route = std::exchange(m_animatedRoute, nullptr))
        route->m_progress = animation->endValue().toDouble();
    std::vector<std::unique_ptr<Route>> leaving = std::move(m_leaving);
    m_leaving.clear();
    for (auto &route : leaving)
        retire(std::move(route), {});
    relayout();
    updateVisibility();
}

// Bottom to top. Replacing C by D over A gives A, C, D, with the newcomer above the old page;
// popping C off A, B gives A, B, C.
std::vector<Route *> Navigator::displayOrder() const
{
    std::vector<Route *> order;
    for (size_t i = 0; i + 1 < m_routes.size(); ++i)
        order.push_back(m_routes[i].get());
    if (!m_leavingAbove) {
        for (const auto &route : m_leaving)
            order.push_back(route.get());
    }
    if (!m_routes.empty())
        order.push_back(m_routes.back().get());
    if (m_leavingAbove) {
        for (const auto &route : m_leaving)
            order.push_back(route.get());
    }
    return order;
}

void Navigator::relayout()
{
    const std::vector<Route *> order = displayOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        const Route *above = i + 1 < order.size() ? order[i + 1] : nullptr;
        // Only the route directly above counts, and one that leaves the page below in place, such
        // as a sheet, gives 0.
        const double covered = above != nullptr && above->movesRouteBelow() ? above->m_progress : 0.0;
        order[i]->layoutPage(rect(), order[i]->m_progress, covered);
    }
}

void Navigator::updateVisibility()
{
    const std::vector<Route *> order = displayOrder();
    // The pages on screen, top first; the ones under a finished opaque page are hidden.
    std::vector<QWidget *> shown;
    bool covered = false;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Route *route = *it;
        if (QWidget *page = route->page()) {
            page->setVisible(!covered);
            if (!covered)
                shown.push_back(page);
        }
        // An entering page is still under 1.0, so it hides nothing until finishAnimation() sets
        // its end value and calls this again.
        if (route->opaque() && route->m_progress >= 1.0)
            covered = true;
    }
    // Pages lie at the bottom in display order, under anything else the navigator holds (a
    // banner). Restacking repaints the whole area, so only when the order is not so already.
    if (!stackedInOrder(shown)) {
        // Each lower() goes beneath everything else, so the last page lowered ends at the bottom:
        // C, then B, then A gives A, B, C from the bottom up.
        for (QWidget *page : shown)
            page->lower();
    }
}

bool Navigator::stackedInOrder(const std::vector<QWidget *> &shownTopFirst) const
{
    auto expected = shownTopFirst.rbegin();
    // children() lists widgets in stacking order, bottom first. Hidden ones and plain objects,
    // such as the animation, are skipped. A visible banner above the pages does not matter; one
    // below or between them gives false.
    for (QObject *child : children()) {
        if (expected == shownTopFirst.rend())
            return true;
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget == nullptr || widget->isHidden())
            continue;
        if (widget != *expected)
            return false;
        ++expected;
    }
    return expected == shownTopFirst.rend();
}

void Navigator::onPageDestroyed(QObject *page)
{
    const auto holds = [page](const auto &route) { return route->m_rawPage == page; };
    // Must come before the erasing below, which would leave m_animatedRoute pointing at a
    // destroyed route.
    if (m_animatedRoute != nullptr && m_animatedRoute->m_rawPage == page)
        finishAnimation();
    if (auto it = std::find_if(m_leaving.begin(), m_leaving.end(), holds); it != m_leaving.end())
        m_leaving.erase(it);
    if (auto it = std::find_if(m_routes.begin(), m_routes.end(), holds); it != m_routes.end()) {
        m_routes.erase(it);   // completes with none
        relayout();
        updateVisibility();
        emit routesChanged();
    }
}
