// The driver window's state and rules: sidebar drags, clicks and snaps, which pages may be
// swiped, the map page's swipe requests, the driver signals, and the profile load that fills
// the user card (profile by user name, the user list by e-mail, failures, the avatar forms).
#include "config/api_config.h"
#include "modules/rovento/records/driver_profile_record.h"
#include "modules/rovento/shell/driver_shell_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "modules/rovento/shell/main_page_state.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/swipe_page_view.h"
#include "support/console_capture.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One step of a script on the sidebar: "drag <dx>", "end", "tap".
void applyDriverSidebarStep(RoventoMainPageState &state, const QString &step)
{
    // A step is split at blanks: "drag -160" gives the command and the distance in pixels,
    // negative towards a narrower sidebar. An unknown word fails the test instead of being passed
    // over.
    const QStringList words = step.split(u' ');
    if (words[0] == "drag"_L1)
        state.dragResizeHandle(words[1].toDouble());
    else if (words[0] == "end"_L1)
        state.endResizeDrag();
    else if (words[0] == "tap"_L1)
        state.tapResizeHandle();
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}

// A well-formed data URL with valid Base64, so that when the avatar is not drawn the reason is the
// SVG itself and not a broken wrapping.
QString svgDataUrl()
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8'/></svg>";
    return u"data:image/svg+xml;base64,"_s + QString::fromLatin1(svg.toBase64());
}

} // namespace

// Most tests build a RoventoMainPageState directly and drive it without a window. The state starts
// its profile load on construction, so preferences, settings and backend routes must be set up
// before it is created.
class TestDriverShell : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Put into the secure store by init(). The tests look for it in the request header and make
    // sure it never turns up in the console output.
    const QString token = u"driver-session-token"_s;

    // Creates a state and waits until the given number of loads has ended. Ended does not mean
    // succeeded: a load that fails or finds nothing counts too, so failure cases use this helper
    // as well.
    std::unique_ptr<RoventoMainPageState> stateAfterLoads(int loads = 1)
    {
        auto state = std::make_unique<RoventoMainPageState>();
        // QVERIFY returns without a value on failure, which a function returning a pointer does
        // not allow; the lambda called on the spot gives it a void function to leave.
        [&] { QVERIFY(waitUntil([&] { return state->userDataLoadsEnded() >= loads; })); }();
        return state;
    }

    // The paths as they were sent, still percent-encoded and in order of arrival, so a comparison
    // covers both what was asked and in which sequence.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const FakeRequest &request : backend->requests())
            paths << QString::fromLatin1(request.rawPath);
        return paths;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // With the permission denied, no position takes part in these tests.
        FakeLocation::install()->permission = LocationPermission::Denied;
        AppSettings::instance().resetForTesting();
        // The signals are shared by the whole process. Without the reset a flag left by one test
        // would reach the next state, and setting it to the same value again would notify nobody.
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, token);
    }
    void cleanup()
    {
        backend.reset();
        DriverSignals::resetForTesting();
    }

    // --- sidebar ------------------------------------------------------------------------------

    void sidebarDragsClicksAndSnaps_data()
    {
        // Each row starts from a new sidebar 260 wide. "remembered" is the width a click on the
        // collapsed sidebar goes back to, and "expandedLook" tells whether labels are shown beside
        // the icons.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<double>("remembered");
        QTest::addColumn<bool>("expandedLook");
        QTest::newRow("start") << QStringList() << 260.0 << false << 260.0 << true;
        // 260 - 160 = 100, which is below 110, so the end of the drag snaps to 72. The remembered
        // width stays 260, because a drag does not write it.
        QTest::newRow("a drag ending at 100 snaps to 72") << QStringList{"drag -160", "end"} << 72.0 << true << 260.0 << false;
        QTest::newRow("a click then restores 260") << QStringList{"drag -160", "end", "tap"} << 260.0 << false << 260.0 << true;
        // 260 - 140 = 120 is wide enough to stay but too narrow for labels, so the sidebar is
        // neither collapsed nor in its expanded look.
        QTest::newRow("a drag ending at 120 stays, icons only")
            << QStringList{"drag -140", "end"} << 120.0 << false << 260.0 << false;
        // A click on an open sidebar stores the current width before it collapses, so 120 takes
        // the place of 260.
        QTest::newRow("a click collapses 120 and remembers it")
            << QStringList{"drag -140", "end", "tap"} << 72.0 << true << 120.0 << false;
        QTest::newRow("the next click restores 120")
            << QStringList{"drag -140", "end", "tap", "tap"} << 120.0 << false << 120.0 << false;
        // The last drag takes 120 - 50 = 70, held at 72. The snap leaves the remembered 120 alone,
        // so the final click goes back to 120 and not to 72.
        QTest::newRow("a snap keeps the width of the last click")
            << QStringList{"drag -140", "end", "tap", "tap", "drag -50", "end", "tap"} << 120.0 << false << 120.0 << false;
        // Without an "end" step the limit alone is at work: the width is held at 72 during the
        // drag, and the sidebar counts as collapsed at once.
        QTest::newRow("never below 72") << QStringList{"drag -500"} << 72.0 << true << 260.0 << false;
        QTest::newRow("never above 360") << QStringList{"drag 500"} << 360.0 << false << 260.0 << true;
        // This row and the next fix the border: 260 - 178 = 82 is still collapsed, 260 - 177 = 83
        // no longer is, both without the drag having ended.
        QTest::newRow("82 counts as collapsed") << QStringList{"drag -178"} << 82.0 << true << 260.0 << false;
        QTest::newRow("83 does not") << QStringList{"drag -177"} << 83.0 << false << 260.0 << false;
        QTest::newRow("141 shows the labels") << QStringList{"drag -119"} << 141.0 << false << 260.0 << true;
        // The snap has its border between 109 and 110: 260 - 150 = 110 stays, 260 - 151 = 109 goes
        // to 72.
        QTest::newRow("ending at 110 stays") << QStringList{"drag -150", "end"} << 110.0 << false << 260.0 << false;
        QTest::newRow("ending at 109 snaps") << QStringList{"drag -151", "end"} << 72.0 << true << 260.0 << false;
        // The click collapses 260 to 72 and the drag opens it again, 72 + 100 = 172. The
        // remembered 260 comes from the click, not from the drag.
        QTest::newRow("dragging the collapsed sidebar open") << QStringList{"tap", "drag 100", "end"}
                                                             << 172.0 << false << 260.0 << true;
    }
    void sidebarDragsClicksAndSnaps()
    {
        QFETCH(QStringList, steps);
        RoventoMainPageState state;
        // The steps run one after another on the same state, so each starts from the width the one
        // before left.
        for (const QString &step : steps)
            applyDriverSidebarStep(state, step);
        QTEST(state._sidebarWidth(), "width");
        QTEST(state._sidebarCollapsed(), "collapsed");
        QTEST(state._lastExpandedSidebarWidth(), "remembered");
        QTEST(state.sidebar.isExpandedLook(), "expandedLook");
    }

    void aDragThatChangesNothingDoesNotRedraw()
    {
        RoventoMainPageState state;
        // Brings the width to its upper limit before the spy exists, so the redraw of this first
        // drag is not counted.
        state.dragResizeHandle(500);
        QSignalSpy redraws(&state, &RoventoMainPageState::changed);
        state.dragResizeHandle(40);   // already at 360
        state.endResizeDrag();        // wide enough to stay
        QCOMPARE(redraws.count(), 0);
    }

    void navItemsFollowTheLanguage()
    {
        RoventoMainPageState state;
        const QList<NavItem> items = state._navItems();
        QStringList labels;
        for (const NavItem &item : items)
            labels << item.label;
        // The position in this list is also the page number used elsewhere: Maps stands at 1, the
        // page that does not swipe.
        QCOMPARE(labels, (QStringList{"Home", "Maps", "Orders", "Messages", "Account"}));
        QCOMPARE(items[1].icon, ShellGlyph::map);
        QCOMPARE(items[1].activeIcon, ShellGlyph::mapFilled);
    }

    // --- pages --------------------------------------------------------------------------------

    void swipeIsOffOnTheMapOnly_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("swipes");
        QTest::newRow("home") << 0 << true;
        QTest::newRow("maps") << 1 << false;
        QTest::newRow("orders") << 2 << true;
        QTest::newRow("messages") << 3 << true;
        QTest::newRow("account") << 4 << true;
    }
    void swipeIsOffOnTheMapOnly()
    {
        QFETCH(int, page);
        RoventoMainPageState state;
        // Swiping follows the page now selected, so the state is moved there first.
        state._navigateToPage(page);
        QCOMPARE(state._currentIndex, page);
        QTEST(state.swipeEnabled(), "swipes");
    }

    void aDragSettlesOnANeighbour_data()
    {
        // Distance and speed share a sign convention, positive towards the next page, and the
        // expected target is a page number.
        QTest::addColumn<int>("from");
        QTest::addColumn<double>("drag");       // pages, positive towards the next
        QTest::addColumn<double>("velocity");   // pages per second
        QTest::addColumn<int>("target");
        QTest::newRow("a short slow drag goes back") << 2 << 0.3 << 0.0 << 2;
        // Exactly half a page is enough, in both directions; 0.3 without speed falls back to where
        // it began.
        QTest::newRow("half way takes the next") << 2 << 0.5 << 0.0 << 3;
        QTest::newRow("half way back takes the one before") << 2 << -0.5 << 0.0 << 1;
        // The speed decides here: 0.1 of a page would go back, but 1.5 pages per second in the
        // same direction takes the next one.
        QTest::newRow("a short flick takes the next") << 2 << 0.1 << 1.5 << 3;
        QTest::newRow("a flick backwards") << 2 << -0.1 << -1.5 << 1;
        // Speed and drag point in opposite directions, so the speed is ignored and 0.3 is judged
        // by distance alone, which is less than half.
        QTest::newRow("a flick against the drag counts as none") << 2 << 0.3 << -2.0 << 2;
        QTest::newRow("a slow flick is no flick") << 2 << 0.2 << 0.9 << 2;
        // Distance and speed both ask for the next page, but with five pages 4 is the last; the
        // row below checks the same at page 0.
        QTest::newRow("past the last page stays") << 4 << 0.8 << 3.0 << 4;
        QTest::newRow("before the first stays") << 0 << -0.8 << -3.0 << 0;
    }
    void aDragSettlesOnANeighbour()
    {
        QFETCH(int, from);
        QFETCH(double, drag);
        QFETCH(double, velocity);
        // The target is worked out from the numbers alone, so no view has to be built. The last
        // argument is the number of pages.
        QTEST(SwipePageView::settleTarget(from, drag, velocity, 5), "target");
    }

    // A page out of sight keeps its state but is not laid out for every new width of the
    // view: it takes the view's size when it comes back, and the page in sight follows at once.
    void aPageOutOfSightTakesTheSizeWhenItComesBack()
    {
        SwipePageView view;
        QList<QWidget *> pages;
        for (int i = 0; i < 3; ++i) {
            pages << new QWidget;
            view.addPage(pages.last());
        }
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The second resize comes after the view is on screen, so it is a change of size that a
        // visible page must follow and a hidden one may leave for later.
        view.resize(720, 380);
        // Read without running the event loop in between, so the page in sight must have its new
        // size by the time resize() returns.
        QCOMPARE(pages[0]->geometry(), QRect(0, 0, 720, 380));
        QVERIFY(!pages[2]->isVisible());
        view.showPage(2);
        QCOMPARE(pages[2]->geometry(), QRect(0, 0, 720, 380));
        QVERIFY(pages[2]->isVisible());
        QVERIFY(!pages[0]->isVisible());
    }

    void navigateToPage()
    {
        RoventoMainPageState state;
        QSignalSpy requests(&state, &RoventoMainPageState::pageRequested);
        // A new state already shows page 0. Asking for it again must neither send a request to the
        // view nor give a haptic, even with animation asked for.
        state._navigateToPage(0, true);   // shown already
        QCOMPARE(requests.count(), 0);
        QVERIFY(fakes.haptics->events.isEmpty());
        state._navigateToPage(3, true);
        QCOMPARE(state._currentIndex, 3);
        // The signal carries the page and whether to slide there. takeFirst() also empties the
        // spy, so the later count of 0 speaks about the swipe alone.
        QCOMPARE(requests.takeFirst(), (QVariantList{3, true}));
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});
        // A page reached by a swipe moves the selection, without a haptic of its own.
        state.onPageSettled(4);
        QCOMPARE(state._currentIndex, 4);
        // The view has already arrived when it reports a settled page; a request back to it would
        // be pointless, so only the selection changes.
        QCOMPARE(requests.count(), 0);
        QCOMPARE(fakes.haptics->events.size(), 1);
    }

    // --- driver signals -----------------------------------------------------------------------

    void signalsNotifyOnlyOnChange_data()
    {
        // The name picks the signal in the test. The first four are flags, the next two numbers,
        // and the last holds an optional order.
        QTest::addColumn<QString>("name");
        QTest::newRow("navigationModalOpenNotifier") << "navigationModalOpenNotifier";
        QTest::newRow("bottomSheetOpenNotifier") << "bottomSheetOpenNotifier";
        QTest::newRow("hideDockNotifier") << "hideDockNotifier";
        QTest::newRow("clearRouteNotifier") << "clearRouteNotifier";
        QTest::newRow("refreshUserDataNotifier") << "refreshUserDataNotifier";
        QTest::newRow("mapsBottomSwipeDirectionNotifier") << "mapsBottomSwipeDirectionNotifier";
        QTest::newRow("activeOrderNotifier") << "activeOrderNotifier";
    }
    void signalsNotifyOnlyOnChange()
    {
        QFETCH(QString, name);
        const QHash<QString, DriverValue<bool> *> flags{
            {u"navigationModalOpenNotifier"_s, &DriverSignals::navigationModalOpenNotifier()},
            {u"bottomSheetOpenNotifier"_s, &DriverSignals::bottomSheetOpenNotifier()},
            {u"hideDockNotifier"_s, &DriverSignals::hideDockNotifier()},
            {u"clearRouteNotifier"_s, &DriverSignals::clearRouteNotifier()}};
        const QHash<QString, DriverValue<int> *> numbers{
            {u"refreshUserDataNotifier"_s, &DriverSignals::refreshUserDataNotifier()},
            {u"mapsBottomSwipeDirectionNotifier"_s, &DriverSignals::mapsBottomSwipeDirectionNotifier()}};
        // value() gives a null pointer for a name the table does not have, so the search goes on
        // to the numbers and ends at the active order.
        if (DriverValue<bool> *flag = flags.value(name)) {
            // The spy listens to the signal of the common base DriverSignal, since Qt's moc does
            // not support signals declared in a class template.
            QSignalSpy told(flag, &DriverSignal::changed);
            QVERIFY(!flag->set(false));   // the initial value
            QVERIFY(flag->set(true));
            QVERIFY(!flag->set(true));
            // Three calls, one notification: set() tells by its return value whether anything
            // changed, and the signal follows the same rule.
            QCOMPARE(told.count(), 1);
        } else if (DriverValue<int> *number = numbers.value(name)) {
            QSignalSpy told(number, &DriverSignal::changed);
            QVERIFY(!number->set(0));
            QVERIFY(number->set(-1));
            QVERIFY(!number->set(-1));
            QCOMPARE(told.count(), 1);
        } else {
            // The order starts empty, so setting it to nothing is no change either. Maps are
            // compared by content: a second map with order 7 is silent, order 8 notifies, which
            // makes two.
            DriverValue<std::optional<QVariantMap>> &order = DriverSignals::activeOrderNotifier();
            QSignalSpy told(&order, &DriverSignal::changed);
            QVERIFY(!order.set(std::nullopt));
            QVERIFY(order.set(QVariantMap{{u"order_id"_s, 7}}));
            QVERIFY(!order.set(QVariantMap{{u"order_id"_s, 7}}));   // an equal order
            QVERIFY(order.set(QVariantMap{{u"order_id"_s, 8}}));
            QCOMPARE(told.count(), 2);
        }
    }

    void dockAndSheetChangesRedraw()
    {
        RoventoMainPageState state;
        QSignalSpy redraws(&state, &RoventoMainPageState::changed);
        DriverSignals::hideDockNotifier().set(true);
        DriverSignals::hideDockNotifier().set(true);
        DriverSignals::bottomSheetOpenNotifier().set(true);
        // Hiding the dock counts once although it is set twice, and the open sheet adds the second
        // redraw.
        QCOMPARE(redraws.count(), 2);
    }

    void aNewActiveOrderOnTheMapClearsTheSheetFlag_data()
    {
        // The flag is raised in each row before the order arrives, and only with the map page
        // shown must it be down afterwards.
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("sheetFlag");
        QTest::newRow("map page") << 1 << false;
        QTest::newRow("home page") << 0 << true;
        QTest::newRow("orders page") << 2 << true;
    }
    void aNewActiveOrderOnTheMapClearsTheSheetFlag()
    {
        QFETCH(int, page);
        RoventoMainPageState state;
        state._navigateToPage(page);
        // Must come before the new order, because the order's arrival is what clears the flag.
        DriverSignals::bottomSheetOpenNotifier().set(true);
        DriverSignals::activeOrderNotifier().set(QVariantMap{{u"order_id"_s, 12}});
        QTEST(DriverSignals::bottomSheetOpenNotifier().value(), "sheetFlag");
    }

    void mapsSwipeRequests_data()
    {
        // "shown" is the page before the request and "page" the one after it. "valueAfter" tells
        // whether the request was used up, which sets it back to 0, or was left standing.
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("valueAfter");
        QTest::newRow("+1 on the map: orders") << 1 << 1 << 2 << 0;
        QTest::newRow("-1 on the map: home") << 1 << -1 << 0 << 0;
        // Only the sign counts: 3 moves one page on, from the map to the orders, not three.
        QTest::newRow("any positive counts") << 1 << 3 << 2 << 0;
        // Away from the map the request is neither followed nor cleared, so its value stays 1.
        QTest::newRow("+1 on another page: nothing, it stays") << 0 << 1 << 0 << 1;
        QTest::newRow("-1 on the orders page: it stays") << 2 << -1 << 2 << -1;
    }
    void mapsSwipeRequests()
    {
        QFETCH(int, shown);
        QFETCH(int, request);
        RoventoMainPageState state;
        // The start page is reached before the spy is created, so its own page request does not
        // mix with the one under test.
        state._navigateToPage(shown);
        QSignalSpy requests(&state, &RoventoMainPageState::pageRequested);
        DriverSignals::mapsBottomSwipeDirectionNotifier().set(request);
        QTEST(state._currentIndex, "page");
        // Going back to 0 matters because an equal value does not notify: with 1 left standing, a
        // second swipe in the same direction would go unnoticed.
        QTEST(DriverSignals::mapsBottomSwipeDirectionNotifier().value(), "valueAfter");
        if (state._currentIndex != shown)
            QCOMPARE(requests.takeFirst(), (QVariantList{state._currentIndex, true}));   // it slides
        else
            QCOMPARE(requests.count(), 0);
    }

    void mapsSwipeOutcomeAtTheEdges_data()
    {
        // The rule is checked on its own here, without state or signals. "acts" false means that
        // the request is left alone and no page is named.
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("acts");
        QTest::addColumn<int>("page");   // -1: none
        QTest::newRow("no request") << 1 << 0 << false << -1;
        QTest::newRow("map, back") << 1 << -1 << true << 0;
        QTest::newRow("map, on") << 1 << 1 << true << 2;
        QTest::newRow("not the map") << 4 << 1 << false << -1;
    }
    void mapsSwipeOutcomeAtTheEdges()
    {
        QFETCH(int, shown);
        QFETCH(int, direction);
        const DriverShell::MapsSwipe outcome = DriverShell::mapsSwipeOutcome(shown, direction);
        QTEST(outcome.acts, "acts");
        QTEST(outcome.page.value_or(-1), "page");
    }

    // --- the profile load ---------------------------------------------------------------------

    void profileByUserNameIsOneEncodedSegment_data()
    {
        // The name comes from the user, so it must not change the path it is put into. A slash is
        // sent as %2F and cannot start a new segment.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("slashes, quote and blank") << u"dario/../o'neil x"_s
                                                 << QByteArray("/api/rovento/profile/dario%2F..%2Fo%27neil%20x");
        // Encoded once, the dots could still be read as the folder above and taken out of the
        // path. Encoded twice, %252E decodes to the text %2E, and the name stays a segment of its
        // own.
        QTest::newRow("the folder above") << u".."_s << QByteArray("/api/rovento/profile/%252E%252E");
    }
    void profileByUserNameIsOneEncodedSegment()
    {
        QFETCH(QString, name);
        fakes.preferences->setString(u"username"_s, name);
        backend->on("GET", "/api/rovento/profile/:name")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"username", "dario"}, {"phone", "+49 30 777"}}}});
        ConsoleCapture console;
        auto state = stateAfterLoads();
        // No e-mail is stored and the profile is found at once, so exactly one request goes out,
        // and the first one is the one examined below.
        QCOMPARE(backend->requests().size(), 1);
        const FakeRequest &request = backend->requests().first();
        QTEST(request.rawPath, "path");
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toLatin1());
        QCOMPARE(request.header("Content-Type"), "application/json");
        QVERIFY(state->_userData);
        // The name shown comes from the reply, marked with an @, and not from the odd name that
        // was stored and asked for.
        QCOMPARE(state->nameLine(), u"@dario"_s);
        QVERIFY(!console.all().contains(token));
        QVERIFY(!console.all().contains(u"+49 30 777"_s));   // the profile's data is never printed
    }

    void profileChain_data()
    {
        QTest::addColumn<QVariantMap>("stored");        // preference key -> value
        QTest::addColumn<QString>("settingsName");
        QTest::addColumn<QByteArray>("profileReply");   // "status body"; empty: no route
        QTest::addColumn<QByteArray>("usersReply");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("nameLine");
        QTest::addColumn<QString>("storedName");        // `username` afterwards; "-": not stored
        QTest::addColumn<bool>("fromList");             // the list's entry stored its name
        QTest::addColumn<QString>("line");             // a console line that must be printed

        // The searched entry stands second and writes its e-mail with capitals, so a match has to
        // pass over the first entry and ignore case.
        const QByteArray list = R"(200 {"success":true,"data":[{"email":"other@x.test","username":"other"},)"
                                R"({"email":"Dario@Demo.Test","username":"dario"}]})";
        const QString profilePath = u"/api/rovento/profile/dario"_s;
        const QString listPath = u"/api/driver/all-users"_s;
        // The list is served here too, yet the expected paths hold only the profile: a profile
        // that is found ends the chain.
        QTest::newRow("profile found")
            << QVariantMap{{u"username"_s, u"dario"_s}, {u"email"_s, u"dario@demo.test"_s}} << QString()
            << QByteArray(R"(200 {"success":true,"user":{"username":"dario"}})") << list << QStringList{profilePath}
            << "@dario" << "dario" << false << "";
        QTest::newRow("profile 404: the list, e-mail in another case")
            << QVariantMap{{u"username"_s, u"dario"_s}, {u"email"_s, u"DARIO@demo.test"_s}} << QString()
            << QByteArray(R"(404 {"success":false})") << list << QStringList{profilePath, listPath} << "@dario" << "dario" << true
            << "";
        // Without any user name there is no profile to ask for. The e-mail, here under its other
        // key, leads to the list, and the name found there is stored for the next load.
        QTest::newRow("no stored name: the list alone, the name stored")
            << QVariantMap{{u"userEmail"_s, u"dario@demo.test"_s}} << QString() << QByteArray() << list
            << QStringList{listPath} << "@dario" << "dario" << true << "";
        // The name from the settings is used for the request but not written to the preferences,
        // hence the "-".
        QTest::newRow("name from the settings")
            << QVariantMap{{u"email"_s, u"dario@demo.test"_s}} << u"dario"_s
            << QByteArray(R"(200 {"success":true,"user":{"username":"dario"}})") << list << QStringList{profilePath}
            << "@dario" << "-" << false << "";
        // The reply has status 200 and even a user, but success false counts as not found:
        // "nobody" is dropped and the list decides.
        QTest::newRow("success false goes on to the list")
            << QVariantMap{{u"rovento_username"_s, u"dario"_s}, {u"email"_s, u"dario@demo.test"_s}} << QString()
            << QByteArray(R"(200 {"success":false,"user":{"username":"nobody"}})") << list
            << QStringList{profilePath, listPath} << "@dario" << "dario" << true << "";
        // "data" is an object here and not an array, so the entries are taken from "users", and
        // the 7 among them is skipped.
        QTest::newRow("the list under users")
            << QVariantMap{{u"email"_s, u"dario@demo.test"_s}} << QString() << QByteArray()
            << QByteArray(R"(200 {"success":true,"data":{"n":1},"users":[7,{"email":"dario@demo.test","username":"d2"}]})")
            << QStringList{listPath} << "@d2" << "d2" << true << "";
        // The matching entry has no user name, so the card falls back to "Driver", while the
        // stored name is neither cleared nor overwritten.
        QTest::newRow("an entry without a user name keeps the stored one")
            << QVariantMap{{u"username"_s, u"dario"_s}, {u"email"_s, u"dario@demo.test"_s}} << QString()
            << QByteArray(R"(500 {})") << QByteArray(R"(200 {"success":true,"data":[{"email":"dario@demo.test"}]})")
            << QStringList{profilePath, listPath} << "Driver" << "dario" << false << "";
        QTest::newRow("nobody in the list")
            << QVariantMap{{u"email"_s, u"dario@demo.test"_s}} << QString() << QByteArray()
            << QByteArray(R"(200 {"success":true,"data":[{"email":"other@x.test","username":"other"}]})")
            << QStringList{listPath} << "Driver" << "-" << false << "❌ Could not load user data";
        // A list answered with 500 ends like a list without a match, with the same console line
        // and no name stored.
        QTest::newRow("list refused")
            << QVariantMap{{u"email"_s, u"dario@demo.test"_s}} << QString() << QByteArray() << QByteArray("500 {}")
            << QStringList{listPath} << "Driver" << "-" << false << "❌ Could not load user data";
        // Unlike a 404 or success false, an answer that cannot be read stops the chain: it is
        // reported as an error and the list is not asked, although the e-mail is there.
        QTest::newRow("malformed profile: no list")
            << QVariantMap{{u"username"_s, u"dario"_s}, {u"email"_s, u"dario@demo.test"_s}} << QString()
            << QByteArray(R"(200 {"success":tr)") << list << QStringList{profilePath} << "Driver" << "dario" << false
            << "❌ Error loading user data: the profile answer is not a JSON object";
        QTest::newRow("a user that is no object: no list")
            << QVariantMap{{u"username"_s, u"dario"_s}, {u"email"_s, u"dario@demo.test"_s}} << QString()
            << QByteArray(R"(200 {"success":true,"user":"dario"})") << list << QStringList{profilePath} << "Driver"
            << "dario" << false << "❌ Error loading user data: the profile's user is not an object";
        QTest::newRow("malformed list")
            << QVariantMap{{u"email"_s, u"dario@demo.test"_s}} << QString() << QByteArray() << QByteArray("200 [1,2]")
            << QStringList{listPath} << "Driver" << "-" << false << "❌ Error loading user data: the user list is not a JSON object";
        // With neither name nor e-mail there is nothing to search by, so the load ends without a
        // request, even though the list would answer.
        QTest::newRow("nothing stored: nothing asked")
            << QVariantMap{} << QString() << QByteArray() << list << QStringList{} << "Driver" << "-" << false
            << "❌ Could not load user data";
    }
    void profileChain()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, settingsName);
        QFETCH(QByteArray, profileReply);
        QFETCH(QByteArray, usersReply);
        // The preferences are filled before the state is created, because its first load reads
        // them.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->setString(it.key(), it.value().toString());
        if (!settingsName.isEmpty())
            AppSettings::instance().userName = settingsName;
        // Turns "404 {...}" into status 404 and the rest as body, split at the first blank. With
        // an empty reply no route is set up at all, for rows in which nothing may be asked there.
        const auto serve = [&](const char *path, const QByteArray &reply) {
            if (reply.isEmpty())
                return;
            const qsizetype space = reply.indexOf(' ');
            backend->on("GET", QString::fromLatin1(path)).replyRaw(reply.left(space).toInt(), reply.mid(space + 1));
        };
        serve("/api/rovento/profile/:name", profileReply);
        serve("/api/driver/all-users", usersReply);

        ConsoleCapture console;
        auto state = stateAfterLoads();
        QTEST(requestedPaths(), "paths");
        QTEST(state->nameLine(), "nameLine");
        QFETCH(QString, storedName);
        // The "-" stands in for a missing key, which keeps a name that was never stored apart from
        // one stored as empty text.
        QCOMPARE(fakes.preferences->string(u"username"_s).value_or(u"-"_s), storedName);
        QFETCH(bool, fromList);
        // A name found through the list is stored under both keys, so the second one is compared
        // only in the rows where the list supplied it.
        if (fromList)
            QCOMPARE(fakes.preferences->string(u"rovento_username"_s), storedName);
        QFETCH(QString, line);
        if (!line.isEmpty())
            QVERIFY2(console.contains(line), qPrintable(console.all()));
        QVERIFY(!console.all().contains(token));
    }

    void aFailedReloadKeepsTheCard()
    {
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The route is kept by reference so that its hits can be counted after the load.
        FakeRoute &profile = backend->on("GET", "/api/rovento/profile/:name")
                                 .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"username", "dario"}}}});
        auto state = stateAfterLoads();
        QCOMPARE(profile.hits(), 1);
        // From here on both sources fail. The e-mail is stored only now, which lets the second
        // load go on from the profile's 500 to the list's 503.
        backend->on("GET", "/api/rovento/profile/:name").replyRaw(500, R"({"secret":"do-not-print"})");
        backend->on("GET", "/api/driver/all-users").replyRaw(503, "{}");
        fakes.preferences->setString(u"email"_s, u"dario@demo.test"_s);
        ConsoleCapture console;
        // The value starts at 0, so 1 is a change and the state reloads; setting 0 again would
        // start nothing.
        DriverSignals::refreshUserDataNotifier().set(1);
        QVERIFY(waitUntil([&] { return state->userDataLoadsEnded() == 2; }));
        // The failed load leaves the earlier user in place, so the card does not fall back to
        // "Driver".
        QCOMPARE(state->nameLine(), u"@dario"_s);
        QVERIFY(console.contains(u"❌ Could not load user data"_s));
        QVERIFY(!console.all().contains(u"do-not-print"_s));
    }

    void aConnectionFailureEndsTheLoad()
    {
        // Nothing listens on this port, so the connection itself fails, and no status or body
        // comes back.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        fakes.preferences->setString(u"email"_s, u"dario@demo.test"_s);
        AppSettings::instance().userName = u"dario"_s;
        ConsoleCapture console;
        auto state = stateAfterLoads();
        const QStringList errors = console.lines().filter(u"❌ Error loading user data: "_s);
        QCOMPARE(errors.size(), 1);   // the profile's failure; the list is not asked
        // A failed connection is an error that ends the chain, not an answer of "not found", so
        // the closing line about missing user data must not follow.
        QVERIFY(!console.all().contains(u"Could not load"_s));
        QVERIFY(!state->_userData);
        // Without a profile the card shows the signed-in name from the settings, without the @
        // that marks a profile name. The initial is its first letter in upper case.
        QCOMPARE(state->nameLine(), u"dario"_s);
        QCOMPARE(state->avatarInitial(), u"D"_s);
    }

    void refreshRequestsReloadTheProfile()
    {
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        FakeRoute &profile = backend->on("GET", "/api/rovento/profile/:name")
                                 .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"username", "dario"}}}});
        auto state = stateAfterLoads();
        // One more than the current value always differs from it, so the signal is sure to notify.
        DriverSignals::refreshUserDataNotifier().set(DriverSignals::refreshUserDataNotifier().value() + 1);
        QVERIFY(waitUntil([&] { return state->userDataLoadsEnded() == 2; }));
        QCOMPARE(profile.hits(), 2);
    }

    void avatarForms_data()
    {
        // "drawn" and "fetched" are separate because they can differ: a picture in a data URL is
        // drawn without a request, and a broken one is requested but not drawn.
        QTest::addColumn<QString>("profileImage");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QString>("fetched");   // the path asked for, empty: none
        const QString png = QString::fromLatin1(pngBytes().toBase64());
        QTest::newRow("data URL") << u"data:image/png;base64,"_s + png << true << "";
        // Without a comma there is no telling where the data begins. The text must not be taken
        // for a relative path either, so no request is expected.
        QTest::newRow("data URL without a comma") << u"data:image"_s + png << false << "";
        QTest::newRow("data URL with bad Base64") << u"data:image/png;base64,@@@"_s << false << "";
        QTest::newRow("data URL holding SVG") << svgDataUrl() << false << "";
        // The Base64 is valid but what it holds is no image, so this fails one step later than the
        // row with bad Base64.
        QTest::newRow("data URL holding no picture") << u"data:image/png;base64,"_s + QString::fromLatin1(QByteArray("plain text").toBase64())
                                                      << false << "";
        // A valid picture followed by as many characters as the limit allows in total, so the
        // whole is over it by the length of prefix and picture.
        QTest::newRow("data URL past the limit")
            << u"data:image/png;base64,"_s + png + QString(DriverShell::avatarDataUrlLimit, u'A') << false << "";
        // Markup has neither scheme nor leading slash, but it must not be asked for as a relative
        // path.
        QTest::newRow("SVG markup") << u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s << false << "";
        QTest::newRow("relative path") << u"uploads/me.png"_s << true << "/uploads/me.png";
        QTest::newRow("path") << u"/uploads/me.png"_s << true << "/uploads/me.png";
        // BASE stands for the backend's origin. It is put in by the test, because the data rows
        // are built before the backend for the row exists.
        QTest::newRow("full address on the backend") << u"BASE/uploads/me.png"_s << true << "/uploads/me.png";
        QTest::newRow("no picture at the address") << u"/uploads/broken.png"_s << false << "/uploads/broken.png";
        // No route is set up for this path, so the backend has no picture to give, but the request
        // is still recorded.
        QTest::newRow("missing on the backend") << u"/uploads/none.png"_s << false << "/uploads/none.png";
        QTest::newRow("empty") << QString() << false << "";
    }
    void avatarForms()
    {
        QFETCH(QString, profileImage);
        profileImage.replace(u"BASE"_s, backend->origin());
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:name")
            .reply(200, QJsonObject{{"success", true},
                                    {"user", QJsonObject{{"username", "dario"}, {"profile_image", profileImage}}}});
        backend->on("GET", "/uploads/me.png").replyRaw(200, pngBytes(8), "image/png");
        backend->on("GET", "/uploads/broken.png").replyRaw(200, "not an image", "image/png");
        auto state = stateAfterLoads();
        // Read straight after the wait for the load, so a load must not count as ended before its
        // picture has been fetched and decoded.
        QTEST(!state->avatarImage.isNull(), "drawn");
        QFETCH(QString, fetched);
        // The first request is the profile's; what remains is the picture's, or nothing.
        const QStringList paths = requestedPaths().mid(1);
        QCOMPARE(paths, fetched.isEmpty() ? QStringList() : QStringList{fetched});
        if (!fetched.isEmpty())
            QVERIFY(!backend->requests().last().hasHeader("Authorization"));   // pictures go without the token
    }

    void avatarAddressesOfOtherHostsAreNotFetched()
    {
        // A full address that is not the backend's or its storage's: the initial stays.
        FakeServer elsewhere;
        // The other server would really deliver a picture, so the avatar can stay empty only
        // because the address was never asked.
        elsewhere.on("GET", "/a.png").replyRaw(200, pngBytes(), "image/png");
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:name")
            .reply(200, QJsonObject{{"success", true},
                                    {"user", QJsonObject{{"profile_image", u"http://localhost:"_s
                                                                               + QString::number(elsewhere.port()) + u"/a.png"_s}}}});
        auto state = stateAfterLoads();
        QVERIFY(state->avatarImage.isNull());
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void imageUrls_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("https") << "https://cdn.example/a.png" << "https://cdn.example/a.png";
        QTest::newRow("http") << "http://cdn.example/a.png" << "http://cdn.example/a.png";
        QTest::newRow("path") << "/uploads/a.png" << "BASE/uploads/a.png";
        QTest::newRow("relative path") << "uploads/a.png" << "BASE/uploads/a.png";
        // What counts is the scheme, not the first four letters: "httpdocs" is a folder and gets
        // the backend's origin in front like other relative paths.
        QTest::newRow("a word beginning with http") << "httpdocs/a.png" << "BASE/httpdocs/a.png";
    }
    void imageUrls()
    {
        QFETCH(QString, reference);
        QFETCH(QString, url);
        // An empty reference stays empty instead of turning into the bare origin, and full
        // addresses come back unchanged.
        QCOMPARE(RoventoMainPageState::_getImageUrl(reference), url.replace(u"BASE"_s, backend->origin()));
    }

    void userCardLines_data()
    {
        // QVariant carries the difference between no name and an empty one, which a plain QString
        // column could blur.
        QTest::addColumn<QVariant>("profileName");    // invalid: none
        QTest::addColumn<QVariant>("settingsName");
        QTest::addColumn<QString>("nameLine");
        QTest::addColumn<QString>("initial");
        QTest::newRow("nothing") << QVariant() << QVariant() << "Driver" << "D";
        QTest::newRow("signed-in name") << QVariant() << QVariant(u"dario"_s) << "dario" << "D";
        QTest::newRow("empty signed-in name") << QVariant() << QVariant(u""_s) << "Driver" << "D";
        // The two parts use different sources: the line takes the profile's name with an @, the
        // initial takes the signed-in name, so "@dario.d" stands beside a B.
        QTest::newRow("profile") << QVariant(u"dario.d"_s) << QVariant(u"ben"_s) << "@dario.d" << "B";
        // An empty profile name counts as none, so the line falls back to the signed-in name and
        // shows no lone @.
        QTest::newRow("empty profile name") << QVariant(u""_s) << QVariant(u"ben"_s) << "ben" << "B";
        // This letter takes two QChar units in a QString. The initial must hold both, since the
        // first alone would be half a character.
        QTest::newRow("a character outside the basic plane") << QVariant() << QVariant(u"𝒟ario"_s) << "𝒟ario" << "𝒟";
    }
    void userCardLines()
    {
        QFETCH(QVariant, profileName);
        QFETCH(QVariant, settingsName);
        // An invalid variant becomes an empty optional, while an empty string stays a value, so
        // the rules get to see both cases.
        const std::optional<QString> profile = profileName.isValid() ? std::optional(profileName.toString()) : std::nullopt;
        const std::optional<QString> settings = settingsName.isValid() ? std::optional(settingsName.toString()) : std::nullopt;
        QTEST(DriverShell::nameLine(profile, settings, u"Driver"_s), "nameLine");
        QTEST(DriverShell::avatarInitial(settings), "initial");
    }

    void profileRecordReadsItsKeys()
    {
        // Replies may hold other types than expected: the number 42 is read as the text "42", and
        // a null picture as empty text.
        const DriverProfileRecord record(QJsonObject{{"username", 42}, {"profile_image", QJsonValue::Null}, {"email", "A@B.test"}});
        QCOMPARE(record.username(), u"42"_s);
        QVERIFY(record.profileImage().isEmpty());
        QCOMPARE(record.email(), u"A@B.test"_s);
        // A null user is an allowed way to say there is none: well typed, but without a record. An
        // array in the same place is a wrong type.
        QCOMPARE(DriverProfileRecord::userFromReply(QJsonObject{{"user", QJsonValue::Null}}).wellTyped, true);
        QVERIFY(!DriverProfileRecord::userFromReply(QJsonObject{{"user", QJsonValue::Null}}).user);
        QVERIFY(!DriverProfileRecord::userFromReply(QJsonObject{{"user", QJsonArray{}}}).wellTyped);
        const auto list = DriverProfileRecord::listFromReply(
            QJsonObject{{"data", QJsonArray{QJsonObject{{"email", 5}}, "x", QJsonObject{{"email", "a@b.TEST"}}}}});
        // The bare "x" is no object and is left out, so two of the three entries remain.
        QCOMPARE(list.size(), 2);
        // Upper and lower case are ignored in the search, but the record returned keeps its own
        // spelling.
        QCOMPARE(DriverProfileRecord::findByEmail(list, u"A@B.test"_s)->email(), u"a@b.TEST"_s);
        QCOMPARE(DriverProfileRecord::findByEmail(list, u"5"_s)->email(), u"5"_s);   // a number, as text
        // An empty e-mail must find nobody, otherwise it could match an entry that has none.
        QVERIFY(!DriverProfileRecord::findByEmail(list, QString()));
    }

    // --- lifetime -----------------------------------------------------------------------------

    void closingWhileTheProfileLoadsIsSafe()
    {
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The request is taken but never answered, so the load is surely still open when the state
        // is destroyed.
        backend->on("GET", "/api/rovento/profile/:name").noAnswer();
        auto state = std::make_unique<RoventoMainPageState>();
        // Waiting for the request to arrive makes sure the load has started; destroying the state
        // earlier would test something else.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        backend.reset();   // the request fails now, for a state that is gone
        QTest::qWait(20);  // ASan reports any touch of the state
    }

    void closingWhileThePictureLoadsIsSafe()
    {
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:name")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"profile_image", "/uploads/me.png"}}}});
        backend->on("GET", "/uploads/me.png").delay(std::chrono::milliseconds(30)).replyRaw(200, pngBytes(), "image/png");
        auto state = std::make_unique<RoventoMainPageState>();
        // The second request is the picture's, so the state goes in the middle of that step, with
        // the profile already read.
        QVERIFY(backend->waitForRequests(2));
        state.reset();
        // The wait is longer than the 30 ms delay, so the picture's answer arrives while the event
        // loop runs and the state is gone.
        QTest::qWait(60);
    }

    void disposedStateNoLongerListens()
    {
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:name").reply(200, QJsonObject{{"success", true}});
        auto state = stateAfterLoads();
        // The state is put on the map page because a swipe request is followed only there; on
        // another page the checks below would pass even with a state still listening.
        state->_navigateToPage(DriverShell::mapsPage);
        state->dispose();
        // dispose() ends the listening but not the object, so it can still be watched and read
        // afterwards.
        QSignalSpy redraws(state.get(), &RoventoMainPageState::changed);
        DriverSignals::refreshUserDataNotifier().set(5);
        DriverSignals::hideDockNotifier().set(true);
        DriverSignals::mapsBottomSwipeDirectionNotifier().set(1);
        QCOMPARE(redraws.count(), 0);
        QCOMPARE(state->_currentIndex, DriverShell::mapsPage);
        // Nobody took up the request, so the value is still 1 and was not set back to 0.
        QCOMPARE(DriverSignals::mapsBottomSwipeDirectionNotifier().value(), 1);
    }

    void openingRecordsTheDriverSide()
    {
        RoventoMainPageState state;
        // Creating the state is enough: the side last used goes both into the settings in memory
        // and into the stored preferences, where the next start can find it.
        QCOMPARE(AppSettings::instance().lastApp, std::optional<QString>(u"rovento"_s));
        QCOMPARE(fakes.preferences->values.value(u"last_app"_s), QVariant(u"rovento"_s));
    }
};

QTEST_MAIN(TestDriverShell)
#include "tst_driver_shell.moc"
