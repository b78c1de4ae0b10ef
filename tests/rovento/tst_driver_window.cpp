// The driver window as a view: the five kept pages, what the sidebar shows and does on clicks,
// the resize handle's drags and clicks, swiping between pages (never away from the map), the
// map page's swipe requests, and the user card filled by the profile load.
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/rovento_main_page.h"
#include "modules/rovento/shell/driver_shell_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/shell_sidebar.h"
#include "shared/widgets/sidebar_resize_handle.h"
#include "shared/widgets/swipe_page_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QMouseEvent>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The event is sent directly to the widget, so its handlers have run when this returns. `at` is
// local and mapped to the screen at each call: if the widget has moved since the last event, the
// same local point gives another global one.
void sendMouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    // Qt names no causing button for a move; what is held travels in `held`. A release names the
    // left button but is sent with nothing held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A left-button drag across `widget` from `from` by `dx`, in steps.
void dragAcross(QWidget *widget, QPointF from, double dx)
{
    // The press must come first, as it gives the moves their starting point.
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    constexpr int steps = 8;
    // Eight equal steps, as a hand would make: for dx = -160 the pointer goes 20 pixels left each
    // time.
    for (int i = 1; i <= steps; ++i)
        sendMouse(widget, QEvent::MouseMove, from + QPointF(dx * i / steps, 0), Qt::LeftButton);
    // Released where the last move ended, so the release adds no distance of its own.
    sendMouse(widget, QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::NoButton);
}

} // namespace

// Settings, signals and request counters are static and outlive a test, so init() resets them and
// cleanup() waits for the counters to reach zero. Each test opens its own window after preparing
// stored values and server answers.
class TestDriverWindow : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Owns the page through Qt parenthood: resetting it deletes the page, and pointers taken from
    // openWindow() then dangle.
    std::unique_ptr<QWidget> window;

    // Opens the page at a fixed size that the tests' drag points rely on. The caller doesn't own
    // the result. Whatever the page is to find while loading must be in place before this call.
    RoventoMainPage *openWindow()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *page = new RoventoMainPage(window.get());
        // The bare window has no layout, so the page gets its size by hand.
        page->setGeometry(0, 0, 1400, 900);
        window->show();
        return page;
    }

    static QStringList pageNames(const SwipePageView *view)
    {
        QStringList names;
        for (int i = 0; i < view->count(); ++i)
            names << view->page(i)->objectName();
        return names;
    }

private slots:
    // The order matters: the platform fakes are installed before the settings are reset, the theme
    // is chosen after that reset, and the base URL needs a backend that already has an origin.
    void init()
    {
        fakes = FakePlatform::install();
        FakeLocation::install()->permission = LocationPermission::Denied;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup()
    {
        // The window goes before the backend, so requests that fail when the server closes find no
        // page left.
        window.reset();
        // Closing the backend ends every request still awaited: the account and orders pages',
        // and every other page's (the home page's loads were seen still open at exit).
        backend.reset();
        // The waits keep a late answer from reaching the next test, whose counters are the same
        // ones.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        QVERIFY(waitUntil([] { return Http::exchangesInFlight() == 0; }));
        DriverSignals::resetForTesting();
    }

    void fivePagesAreKeptWhileTheWindowExists()
    {
        RoventoMainPage *page = openWindow();
        SwipePageView *view = page->pageView();
        QCOMPARE(pageNames(view), (QStringList{"RoventoHomePage", "RoventoMapsPage", "RoventoOrdersPage",
                                               "RoventoMessagesPage", "RoventoAccountPage"}));
        // A QPointer turns null when its widget is deleted, so a page destroyed and built anew
        // would fail the comparison below.
        QList<QPointer<QWidget>> pages;
        for (int i = 0; i < view->count(); ++i)
            pages << view->page(i);
        // Page 3 is shown and then left, which is when a page that isn't kept would be dropped.
        page->state()->_navigateToPage(3);
        page->state()->_navigateToPage(0);
        // Carries out pending deleteLater() calls now; without it a page already marked for
        // deletion would still look alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(view->page(i), pages[i].data());
        QVERIFY(pages[0]->isVisible());
        QVERIFY(!pages[3]->isVisible());   // out of sight, still there
    }

    void sidebarClicksShowTheirPage()
    {
        RoventoMainPage *page = openWindow();
        QTest::mouseClick(page->sidebar()->itemTap(2), Qt::LeftButton);
        QCOMPARE(page->state()->_currentIndex, 2);
        // Read straight after the click, without waiting, so a slide under way would give a value
        // below 2.
        QCOMPARE(page->pageView()->position(), 2.0);   // a jump, no slide
        QCOMPARE(page->sidebar()->look().selectedIndex, 2);
        // The list keeps growing during the test: "light" comes from the click, then "selection"
        // from the change of page.
        QCOMPARE(fakes.haptics->events, (QStringList{"light", "selection"}));
        // The entry of the page shown: only the click's own haptic.
        QTest::mouseClick(page->sidebar()->itemTap(2), Qt::LeftButton);
        QCOMPARE(fakes.haptics->events, (QStringList{"light", "selection", "light"}));
        QCOMPARE(page->state()->_currentIndex, 2);
    }

    // No user name is stored here, so the card falls back to "Driver" and its first letter.
    void sidebarShowsTheFiveEntries()
    {
        RoventoMainPage *page = openWindow();
        const SidebarLook &look = page->sidebar()->look();
        QCOMPARE(look.items.size(), 5);
        QCOMPARE(look.items[4].label, u"Account"_s);
        QCOMPARE(look.handle, u"Driver"_s);
        QCOMPARE(look.businessName, u"Driver"_s);
        QCOMPARE(look.initial, u"D"_s);
        QCOMPARE(look.avatarSize, 40);
        QVERIFY(look.expanded);
    }

    void handleDragSnapsShutAndAClickRestores()
    {
        RoventoMainPage *page = openWindow();
        SidebarResizeHandle *handle = page->resizeHandle();
        // From 260 to 100, which is narrow enough to snap to 72; a drag ending at 120 keeps its
        // width, as the next test shows.
        dragAcross(handle, QPointF(3, 400), -160);   // ends at 100
        QCOMPARE(page->state()->_sidebarWidth(), 72.0);
        QVERIFY(page->state()->_sidebarCollapsed());
        QVERIFY(!page->sidebar()->look().expanded);
        // The state holds the target width at once, while the widget gets there later, hence the
        // wait.
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 72; }));
        QTest::mouseClick(handle, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 260; }));
        QVERIFY(page->sidebar()->look().expanded);
    }

    // A width between the two extremes: 260 - 140 = 120 is kept and not counted as collapsed, yet
    // is too narrow for the expanded look.
    void handleDragToIconsOnly()
    {
        RoventoMainPage *page = openWindow();
        dragAcross(page->resizeHandle(), QPointF(3, 400), -140);   // ends at 120
        QCOMPARE(page->state()->_sidebarWidth(), 120.0);
        QVERIFY(!page->state()->_sidebarCollapsed());
        QVERIFY(!page->sidebar()->look().expanded);
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 120; }));
    }

    // While the sidebar moves the pages keep their width (the area moves what they drew); once
    // it rests they fill the area beside it, after a drag and after a tap's animation alike.
    void pagesKeepTheirWidthWhileTheSidebarMoves()
    {
        RoventoMainPage *page = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SwipePageView *view = page->pageView();
        QWidget *area = view->parentWidget();
        // Both are checked, because the view could fill the area while the page inside it kept an
        // older width.
        const auto fills = [&] { return view->geometry() == area->rect() && view->page(0)->width() == area->width(); };
        QVERIFY(waitUntil(fills));
        // The width beside a sidebar of 260; later widths are this plus what the sidebar has given
        // up.
        const int before = view->width();

        page->state()->dragResizeHandle(-100);   // 260 → 160
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 160 && area->width() == before + 100; }));
        QCOMPARE(view->width(), before);
        // The end of the drag lays the pages out at once, so the next check needs no wait.
        page->state()->endResizeDrag();
        QVERIFY(fills());

        page->state()->tapResizeHandle();   // collapses to 72 over the sidebar's animation
        // Waits for the animation's first visible step. From 160 to 72 the area gains another 88
        // pixels, so it ends at before + 188.
        QVERIFY(waitUntil([&] { return area->width() != before + 100; }));
        // On a slow machine the animation may already be over and the pages refilled; the kept
        // width is compared only while it is still short of the end.
        if (area->width() != before + 188)
            QCOMPARE(view->width(), before + 100);
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 72 && fills(); }));
        QCOMPARE(view->width(), before + 188);
    }

    // Page 1 is the map, which stays put for both directions; the end pages stay put when there is
    // no neighbour.
    void swipes_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("drag");   // of the view's width; negative: towards the next page
        QTest::addColumn<int>("page");
        QTest::newRow("home to the map") << 0 << -0.7 << 1;
        QTest::newRow("not away from the map") << 1 << -0.7 << 1;
        QTest::newRow("not back from the map either") << 1 << 0.7 << 1;
        QTest::newRow("orders back to the map") << 2 << 0.7 << 1;
        QTest::newRow("messages to account") << 3 << -0.7 << 4;
        QTest::newRow("past the last page") << 4 << -0.7 << 4;
        QTest::newRow("before the first page") << 0 << 0.7 << 0;
        QTest::newRow("a vertical drag is the page's") << 3 << 0.0 << 3;
    }
    void swipes()
    {
        QFETCH(int, start);
        QFETCH(double, drag);
        RoventoMainPage *page = openWindow();
        page->state()->_navigateToPage(start);
        SwipePageView *view = page->pageView();
        const QPointF middle(view->width() / 2.0, view->height() / 2.0);
        // A zero in the table stands for the vertical drag: 200 pixels down with 4 sideways, so
        // the small drift must not count as a swipe.
        if (drag == 0.0) {
            sendMouse(view, QEvent::MouseButtonPress, middle, Qt::LeftButton);
            sendMouse(view, QEvent::MouseMove, middle + QPointF(4, 200), Qt::LeftButton);
            sendMouse(view, QEvent::MouseButtonRelease, middle + QPointF(4, 200), Qt::NoButton);
        } else {
            // A drag of 0.7 from the middle ends outside the view, at 1.2 or -0.2 of its width;
            // the events still arrive because they are sent to it directly.
            dragAcross(view, middle, drag * view->width());
        }
        // After the release the view may still be sliding, so its page is read once it rests.
        QVERIFY(waitUntil([&] { return view->isSettled(); }));
        // The state, the view and the sidebar each hold the shown page and must agree.
        QTEST(page->state()->_currentIndex, "page");
        QTEST(view->currentPage(), "page");
        QTEST(page->sidebar()->look().selectedIndex, "page");
    }

    void theMapPageAsksForItsNeighbours()
    {
        RoventoMainPage *page = openWindow();
        page->state()->_navigateToPage(DriverShell::mapsPage);
        DriverSignals::mapsBottomSwipeDirectionNotifier().set(1);
        // The request is taken back to 0 during set(), so the same direction can be asked for
        // again as a new change.
        QCOMPARE(DriverSignals::mapsBottomSwipeDirectionNotifier().value(), 0);
        QVERIFY(waitUntil([&] { return page->pageView()->isSettled(); }));
        QCOMPARE(page->pageView()->position(), 2.0);
        QCOMPARE(page->state()->_currentIndex, 2);
        // Swiping, which the map page doesn't allow, works again once page 2 is shown.
        QVERIFY(page->pageView()->isSwipeEnabled());
        // Elsewhere the request waits.
        DriverSignals::mapsBottomSwipeDirectionNotifier().set(-1);
        QCOMPARE(DriverSignals::mapsBottomSwipeDirectionNotifier().value(), -1);
        QCOMPARE(page->state()->_currentIndex, 2);
    }

    void userCardShowsTheProfile()
    {
        // The name is stored before the window opens, since the profile load looks it up.
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        AppSettings::instance().userName = u"dario"_s;
        // The picture is inside the answer as a data URI, so no second request is needed for it.
        const QString picture = u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes(12, Qt::blue).toBase64());
        backend->on("GET", "/api/rovento/profile/:name")
            .reply(200, QJsonObject{{"success", true},
                                    {"user", QJsonObject{{"username", "dario.d"}, {"profile_image", picture}}}});
        RoventoMainPage *page = openWindow();
        QVERIFY(waitUntil([&] { return !page->sidebar()->look().avatar.isNull(); }));
        // The handle comes from the server's "dario.d", not from the stored "dario".
        QCOMPARE(page->sidebar()->look().handle, u"@dario.d"_s);
        QCOMPARE(page->sidebar()->look().initial, u"D"_s);
        QCOMPARE(page->sidebar()->look().avatar.pixelColor(0, 0), QColor(Qt::blue));
    }

    void closingTheWindowWhileTheProfileLoads()
    {
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // Leaves the request open, so the window closes in the middle of a load.
        backend->on("GET", "/api/rovento/profile/:name").noAnswer();
        RoventoMainPage *page = openWindow();
        QPointer<RoventoMainPageState> state = page->state();
        QVERIFY(backend->waitForRequests(1));
        window.reset();
        // The state is gone as soon as the window is, without a round of the event loop.
        QVERIFY(state.isNull());
        // Signals outlive the window and reach nobody now.
        DriverSignals::refreshUserDataNotifier().set(1);
        DriverSignals::hideDockNotifier().set(true);
        backend.reset();   // the pending request fails for a window that is gone
        // Gives the failure time to be delivered; a callback still bound to the deleted state
        // would run here.
        QTest::qWait(20);
    }
};

QTEST_MAIN(TestDriverWindow)
#include "tst_driver_window.moc"
