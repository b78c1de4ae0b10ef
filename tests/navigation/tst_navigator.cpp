/*
 * Drives a Navigator through pushes, pops, replacements and removals, and checks the stack of
 * route names, the pages on screen and the futures that pushes hand back. The fixture's init()
 * gives a test a shown navigator holding the one route "/", and cleanup() destroys it. The stack
 * is compared straight after a call, while completions of awaited pushes and the end of a slide
 * need settle() or a retrying compare first. The nesting tests put a second Navigator inside a
 * page of the first, to see which of the two answers.
 */
#include "shared/navigation/navigator.h"

#include "support/fake_platform.h"
#include "support/navigation_helpers.h"

#include <QLabel>
#include <QPointer>
#include <QTest>


namespace {

// A small route table: every name under "/" that is not "/missing" has a page.
std::unique_ptr<Route> testRoute(const RouteSettings &settings)
{
    // No route is the factory's way to say that a name is unknown; the push then gives back a
    // finished future that holds an error.
    if (settings.name == QLatin1String("/missing"))
        return nullptr;
    auto *page = new QLabel(settings.name);
    // The object name lets a test fetch a page by its route name with findChild(), also while
    // another page covers it.
    page->setObjectName(settings.name);
    return std::make_unique<PageRoute>(page, settings);
}

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        FakePlatform::install();
        navigator = std::make_unique<Navigator>();
        navigator->resize(800, 600);
        navigator->setRouteFactory(testRoute);
        // Tests therefore start at depth 1, where pop() has nothing to uncover and returns false
        // unless a root pop handler is set.
        navigator->pushNamed(QStringLiteral("/"));
        navigator->show();
    }
    // The "navigator destroyed" row arrives here with an empty pointer, which reset() accepts.
    void cleanup() { navigator.reset(); }

    void popWithValueCompletesOnce()
    {
        // Declared before the task that writes into it, so it is destroyed after that task.
        Awaited awaited;
        auto task = awaitInto(navigator->pushNamed(QStringLiteral("/a")), &awaited);
        settle(*navigator);
        QVERIFY(navigator->pop(QStringLiteral("chosen")));
        // Delivered on a later turn, never inside pop().
        QCOMPARE(awaited.completions, 0);
        settle(*navigator);
        QCOMPARE(awaited.completions, 1);
        QCOMPARE(awaited.value, QVariant(QStringLiteral("chosen")));
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/")});

        // Nothing later can complete it a second time.
        navigator->pushNamed(QStringLiteral("/b"));
        // The value goes to the push of "/b"; a stale link to "/a" would show as a second
        // completion below.
        navigator->pop(QStringLiteral("other"));
        settle(*navigator);
        QCOMPARE(awaited.completions, 1);
    }

    // Each row names a way for "/a" to leave the stack and the value its push must then deliver;
    // an invalid QVariant means none. Only the replacement carries a value, 42.
    void routeGoingAwayCompletesWithNone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("popped without value") << "pop" << QVariant();
        QTest::newRow("replaced with a result") << "replace" << QVariant(42);
        QTest::newRow("removed by push-and-remove-all") << "removeAll" << QVariant();
        QTest::newRow("passed by pop-until") << "popUntil" << QVariant();
        QTest::newRow("page deleted") << "deletePage" << QVariant();
        QTest::newRow("removed from the stack") << "remove" << QVariant();
        QTest::newRow("navigator destroyed") << "destroyHost" << QVariant();
    }
    void routeGoingAwayCompletesWithNone()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, expected);
        Awaited awaited;
        auto task = awaitInto(navigator->pushNamed(QStringLiteral("/a")), &awaited);
        // "/a" is watched from under "/b". The pop and replace rows take "/b" off first, while
        // remove-all and pop-until clear both routes in one call.
        navigator->pushNamed(QStringLiteral("/b"));
        settle(*navigator);
        if (how == "pop") {
            navigator->pop();
            navigator->pop();
        } else if (how == "replace") {
            navigator->pop();
            navigator->pushReplacementNamed(QStringLiteral("/c"), {}, 42);
        } else if (how == "removeAll") {
            navigator->pushNamedAndRemoveAll(QStringLiteral("/c"));
        } else if (how == "popUntil") {
            navigator->popUntilNamed(QStringLiteral("/"));
        } else if (how == "deletePage") {
            // Deleting the widget behind the navigator's back takes its route out of the middle of
            // the stack at once, leaving "/b" on top.
            delete navigator->findChild<QLabel *>(QStringLiteral("/a"));
            QCOMPARE(navigator->routeNames(), (QStringList{QStringLiteral("/"), QStringLiteral("/b")}));
        } else if (how == "remove") {
            // The predicate stops the popping at "/a" and leaves it on the stack, so
            // currentRoute() below is "/a" itself.
            navigator->popUntil([](const Route &route) { return route.settings().name == QLatin1String("/a"); });
            settle(*navigator);
            navigator->removeRoute(navigator->currentRoute());
        } else if (how == "destroyHost") {
            navigator.reset();
        }
        // Retries while events run, since settle() needs a navigator and the "destroyHost" row has
        // none left.
        QTRY_COMPARE(awaited.completions, 1);
        // Wrapped in an optional so that "completed with none", an optional holding an invalid
        // QVariant, differs from an empty optional.
        QCOMPARE(awaited.value, std::optional<QVariant>(expected));
        if (navigator)
            settle(*navigator);
        QCOMPARE(awaited.completions, 1);
    }

    void unknownRouteIsTheAskersError()
    {
        const RouteFuture future = navigator->pushNamed(QStringLiteral("/missing"));
        QVERIFY(future.isError());
        QVERIFY(future.isFinished());
        QVERIFY(!future.value().isValid());
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/")});
        // A failed lookup must leave the stack alone: both calls would take "/" off if the name
        // had a page.
        QVERIFY(navigator->pushReplacementNamed(QStringLiteral("/missing")).isError());
        QVERIFY(navigator->pushNamedAndRemoveAll(QStringLiteral("/missing")).isError());
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/")});

        // Awaiting it does not hang: it answers none at once.
        Awaited awaited;
        auto task = awaitInto(future, &awaited);
        // No settle() before this: the future was finished before it was awaited, unlike one that
        // pop() completes.
        QCOMPARE(awaited.completions, 1);
        QVERIFY(!awaited.value->isValid());
    }

    void pushAndRemoveAllLeavesOnlyTheNewRoute()
    {
        navigator->pushNamed(QStringLiteral("/a"));
        navigator->pushNamed(QStringLiteral("/b"));
        settle(*navigator);
        // A QPointer turns null when its widget is destroyed, which shows that the covered page is
        // deleted and not just hidden.
        QPointer<QWidget> oldPage = navigator->findChild<QLabel *>(QStringLiteral("/b"));
        navigator->pushNamedAndRemoveAll(QStringLiteral("/main"));
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/main")});
        QVERIFY(!navigator->canPop());
        // The old top stays on screen under the incoming page until the slide has ended.
        settle(*navigator);
        QVERIFY(oldPage.isNull());
        QCOMPARE(navigator->currentPage()->geometry(), navigator->rect());
        QVERIFY(navigator->currentPage()->isVisible());
    }

    void backButtonAndAltLeftPopTheInnermostNavigator()
    {
        // A page that holds a navigator of its own, as a sheet does.
        auto *host = new QWidget;
        auto *inner = new Navigator(host);
        inner->resize(400, 300);
        inner->setRouteFactory(testRoute);
        inner->pushNamed(QStringLiteral("/inner"));
        navigator->push(std::make_unique<PageRoute>(host, RouteSettings{QStringLiteral("/host"), {}}));
        inner->pushNamed(QStringLiteral("/inner-a"));
        settle(*navigator);
        settle(*inner);

        QTest::mouseClick(inner->currentPage(), Qt::BackButton);
        settle(*inner);
        // The inner stack had two routes, so the click is spent there and the outer one keeps "/"
        // and "/host".
        QCOMPARE(inner->routeNames(), QStringList{QStringLiteral("/inner")});
        QCOMPARE(navigator->depth(), 2);

        // The inner one cannot pop any more: the key rises to the outer navigator.
        QWidget *innerPage = inner->currentPage();
        innerPage->setFocusPolicy(Qt::StrongFocus);
        innerPage->setFocus();
        QTest::keyClick(innerPage, Qt::Key_Left, Qt::AltModifier);
        settle(*navigator);
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/")});

        // Left without Alt is the page's own.
        QTest::keyClick(navigator->currentPage(), Qt::Key_Left);
        QCOMPARE(navigator->depth(), 1);
    }

    void popUntilStopsAtTheNamedRoute()
    {
        for (const char *name : {"/a", "/b", "/c"})
            navigator->pushNamed(QString::fromLatin1(name));
        settle(*navigator);
        navigator->popUntilNamed(QStringLiteral("/a"));
        QCOMPARE(navigator->routeNames(), (QStringList{QStringLiteral("/"), QStringLiteral("/a")}));
        settle(*navigator);
        QVERIFY(navigator->currentPage()->isVisible());
        // The covered page is only hidden once the pops have settled; it still exists, or
        // findChild() would not find it.
        QVERIFY(!navigator->findChild<QLabel *>(QStringLiteral("/"))->isVisible());

        // A name that is not on the stack pops down to the first route, never past it.
        navigator->popUntilNamed(QStringLiteral("/nowhere"));
        QCOMPARE(navigator->routeNames(), QStringList{QStringLiteral("/")});
    }

    void lastRouteGoesToTheRootPopHandler()
    {
        QVERIFY(!navigator->pop());
        QCOMPARE(navigator->depth(), 1);

        QVariant handed;
        // With a handler set, popping the last route hands it the value, here 7, and pop() returns
        // true.
        navigator->setRootPopHandler([&handed](const QVariant &value) {
            handed = value;
            return true;
        });
        QVERIFY(navigator->pop(7));
        QCOMPARE(handed, QVariant(7));
    }

    void nestedNavigatorIsFoundFirst()
    {
        auto *inner = new Navigator;
        inner->setRouteFactory(testRoute);
        // The inner navigator is itself the page of this route, so of() must stop at it while
        // rootOf() climbs on to the outer one.
        navigator->push(std::make_unique<Route>(inner, RouteSettings{QStringLiteral("/sheet"), {}}));
        inner->pushNamed(QStringLiteral("/inside"));
        QWidget *page = inner->currentPage();
        QCOMPARE(Navigator::of(page), inner);
        QCOMPARE(Navigator::rootOf(page), navigator.get());
    }

    void pagesStayUnderOtherChildren()
    {
        // A banner lies on the navigator above its pages, whatever is pushed or popped.
        auto *banner = new QLabel(QStringLiteral("banner"), navigator.get());
        banner->show();
        banner->raise();
        navigator->pushNamed(QStringLiteral("/a"));
        settle(*navigator);
        // Qt keeps children() in stacking order and raise() moves a widget to its end, so a higher
        // index lies nearer the viewer.
        const auto above = [this, banner](const QWidget *page) {
            const QObjectList &order = navigator->children();
            return order.indexOf(banner) > order.indexOf(page);
        };
        QVERIFY(above(navigator->currentPage()));
        navigator->pop();
        settle(*navigator);
        QVERIFY(above(navigator->currentPage()));
    }

    void slideFromTheRight()
    {
        auto fakes = FakePlatform::install();
        // The durations compared below, 380 and 320 ms, are read with the clock's scale at 1.0.
        fakes.clock->scale = 1.0;
        {
            auto *page = new QWidget;
            PageRoute route(page, {});
            // With a width of 900 the page starts at x = 900, just outside the right edge, and
            // ends filling the area. Fully covered by a next page it has moved a third of the
            // width to the left, to -300. A linear slide would stand at 450 at half time, so a
            // smaller x shows the deceleration.
            const QRect area(0, 0, 900, 600);
            route.layoutPage(area, 0.0, 0.0);
            QCOMPARE(page->x(), 900);
            route.layoutPage(area, 1.0, 0.0);
            QCOMPARE(page->geometry(), area);
            route.layoutPage(area, 1.0, 1.0);
            QCOMPARE(page->x(), -300);
            route.layoutPage(area, 0.5, 0.0);
            QVERIFY(page->x() > 0 && page->x() < 450);   // decelerates: past half-way at half time
            QCOMPARE(route.transitionDuration(), std::chrono::milliseconds(380));
            QCOMPARE(route.reverseTransitionDuration(), std::chrono::milliseconds(320));
        }
        // The route is gone with the block above. Deletions posted with deleteLater() need this
        // explicit call, as no event loop runs here to carry them out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    // Null after the "destroyHost" row, so code shared by the rows tests it before use.
    std::unique_ptr<Navigator> navigator;
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
