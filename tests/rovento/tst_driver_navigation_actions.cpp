// The navigation screen's actions and tracking against the fake server: Go! with and without a
// fix (the start-location report, its body and token), the map-app hand-over with its web
// fall-back and its notice, the sheet's offers, my location, closing (the stop timer's save, a
// second press, a route request still in flight), and the tick's reports by number (15, 30,
// late ticks, a trip's stop order).
#include "navigation_state_fixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Each test sets fields of the navigation state directly, triggers one action and then looks at
// what reached the fake server, the URL opener or the haptics. Most of the work is asynchronous,
// so effects are waited for before they are counted.
class TestDriverNavigationActions : public QObject {
    Q_OBJECT

private:
    NavigationStateFixture f;

    // Matches the exact path whatever the method, and keeps the order in which the server recorded
    // the requests.
    QList<FakeRequest> requestsTo(const QString &path) const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : f.server->requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

private slots:
    void init()
    {
        // The fixture has to be set up first, since the routes below are registered on its server.
        // They are defaults; a test that needs a slow route answer registers that route again.
        f.setUp();
        f.server->on("POST", u"/api/driver/save-start-location"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("PUT", u"/api/orders/:id/driver-location"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("PUT", u"/api/rovento/orders/:id/loading-time"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("GET", u"/route/v1/driving/*"_s)
            .reply(200, routeAnswerAlong(straightRoute({52.52, 13.405}, 8), {{"arrive", "", 7}}));
    }
    void cleanup() { f.tearDown(); }

    void goReportsTheStartAndStarts()
    {
        int started = 0;
        // A state of its own, so that the second argument can count how often navigation is
        // started. The map controller and the guidance seams are then attached by hand before Go!
        // is pressed.
        f.state = std::make_unique<NavigationModalState>(std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 7106}}),
                                                         [&] { ++started; }, nullptr);
        f.state->_mapController = new MapController(f.state.get());
        f.state->installGuidanceSeams();
        f.state->_pickupLocation = {52.4996, 13.4187};
        f.state->_deliveryLocation = {52.4785, 13.438};
        // The known position is what makes Go! send a report; goWithoutAFixSendsNoReport leaves it
        // out.
        f.state->_currentLocation = LatLng{52.52, 13.405};
        finish(f.state->_startNavigation());

        const QList<FakeRequest> reports = requestsTo(u"/api/driver/save-start-location"_s);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().header("Authorization"), QByteArray("Bearer driver-token"));
        QCOMPARE(reports.first().jsonKeys(), (QStringList{u"order_id"_s, u"driver_start_latitude"_s, u"driver_start_longitude"_s,
                                                          u"distance_to_pickup"_s, u"timestamp"_s}));
        const QJsonObject body = reports.first().jsonObject();
        QCOMPARE(body.value("order_id"_L1), QJsonValue(7106));
        QCOMPARE(body.value("driver_start_latitude"_L1).toDouble(), 52.52);
        // The expected distance comes from the state's own function, so this checks which two
        // points are measured, not the formula.
        QCOMPARE(body.value("distance_to_pickup"_L1).toDouble(),
                 NavigationModalState::_calculateDistance({52.52, 13.405}, {52.4996, 13.4187}));
        // The time is sent without the UTC mark.
        QVERIFY(!body.value("timestamp"_L1).toString().contains(u'Z'));
        QVERIFY(f.state->_navigationStarted);
        QCOMPARE(f.state->_currentInstructionIndex, 0);
        QCOMPARE(started, 1);
        QVERIFY(f.fakes.haptics->events.contains(u"heavy"_s));
        QVERIFY(f.fakes.urlOpener->opened.isEmpty());   // the choice is still "none"

        // A second press after the start does nothing more.
        finish(f.state->_startNavigation());
        QCOMPARE(requestsTo(u"/api/driver/save-start-location"_s).size(), 1);
    }

    void goWithoutAFixSendsNoReport()
    {
        finish(f.state->_startNavigation());
        QVERIFY(requestsTo(u"/api/driver/save-start-location"_s).isEmpty());
        QVERIFY(f.state->_navigationStarted);
        // value(0) gives an empty string while the list is still empty, so the condition can be
        // polled before the route text arrives.
        QVERIFY(waitUntil([&] { return f.state->_routeInstructions.value(0).startsWith(u"📍 Route preview"_s); }));
    }

    void mapAppHandOver_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("notice");
        // Both numbers are the pickup's latitude and longitude; the driver's own position does not
        // appear in the address.
        QTest::newRow("google app") << "google" << QStringList{} << "comgooglemaps://?daddr=52.4996,13.4187&directionsmode=driving" << false;
        QTest::newRow("google on the web") << "google" << QStringList{u"comgooglemaps"_s}
                                           << "https://www.google.com/maps/dir/?api=1&destination=52.4996,13.4187&travelmode=driving" << false;
        // Google has two ways to open, so both schemes must be refused before the notice appears.
        // Apple, in the next row, has no second way and gives the notice after one refusal.
        QTest::newRow("google nowhere") << "google" << QStringList{u"comgooglemaps"_s, u"https"_s} << "" << true;
        QTest::newRow("apple refused") << "apple" << QStringList{u"maps"_s} << "" << true;
        QTest::newRow("waze") << "waze" << QStringList{} << "waze://?ll=52.4996,13.4187&navigate=yes" << false;
    }
    void mapAppHandOver()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, refused);
        QFETCH(QString, opened);
        QFETCH(bool, notice);
        f.fakes.urlOpener->refusedSchemes = refused;
        QSignalSpy notices(f.state.get(), &NavigationModalState::notice);
        f.state->_currentLocation = LatLng{52.52, 13.405};
        f.state->chooseMapApp(id);
        QVERIFY(waitUntil([&] { return !f.fakes.urlOpener->asked.isEmpty(); }));
        // What ends the wait depends on the row, because a refused hand-over may leave nothing
        // opened and an accepted one gives no notice.
        QVERIFY(waitUntil([&] { return notice ? notices.size() == 1 : !f.fakes.urlOpener->opened.isEmpty(); }));
        QCOMPARE(f.state->_selectedMapApp, id);
        // Addresses with a refused scheme are left out, so the first entry is the hand-over that
        // worked. If there is none, value(0) is a null string, which equals the empty text in the
        // row.
        QStringList succeeded;
        for (const QUrl &url : f.fakes.urlOpener->opened) {
            if (!refused.contains(url.scheme()))
                succeeded << url.toString();
        }
        QCOMPARE(succeeded.value(0), opened);
        QCOMPARE(notices.size(), notice ? 1 : 0);
    }

    void theSheetOffersWhatCanOpen()
    {
        f.fakes.urlOpener->refusedSchemes = {u"waze"_s};
        QCOMPARE(resultOf(f.state->availableMapApps()), (QStringList{u"none"_s, u"apple"_s, u"google"_s}));
        // Three choices are offered and waze is turned down, yet the opener is asked just twice,
        // so some choices are listed without asking.
        QCOMPARE(f.fakes.urlOpener->asked.size(), 2);
    }

    void myLocationTurnsTowardsTheRoute()
    {
        f.state->_currentLocation = LatLng{52.52, 13.405};
        f.state->_navigationStarted = true;
        // The points share one longitude and run north, so the bearing from the first to the next
        // is 0. Rounding allows for small calculation errors.
        f.state->_routePoints = {{52.52, 13.405}, {52.53, 13.405}, {52.54, 13.405}};
        f.state->_centerOnMyLocation();
        QCOMPARE(qRound(f.state->_currentBearing), 0);
        QVERIFY(waitUntil([&] { return f.state->_mapController->zoom() == 16.0; }));
        QVERIFY(f.fakes.haptics->events.isEmpty());
        // At the route's end: centred with a haptic, the heading left alone.
        f.state->_currentBearing = 45;
        f.state->_currentLocation = LatLng{52.54, 13.405};
        f.state->_centerOnMyLocation();
        QCOMPARE(f.state->_currentBearing, 45.0);
        QCOMPARE(f.fakes.haptics->events, QStringList{u"medium"_s});
    }

    void closingSavesTheLoadingTimerAndEndsTheScreenOnce()
    {
        // The session save is slow, so the second press comes while the first close runs.
        f.fakes.preferences->setString(u"user_id"_s, u"2"_s);
        // Without this delay the first close could be over before the second call, and the guard
        // against a double press would not be tested.
        f.server->on("POST", u"/api/navigation/start"_s).delay(100ms).reply(200, QJsonObject{{"success", true}});
        int ended = 0;
        f.state->endScreen = [&] { ++ended; };
        f.state->_scanPhase = u"loading"_s;
        // The start is a fixed date unrelated to the 95 seconds, so the saved duration has to come
        // from the counter and not from the difference to the present time.
        f.state->_loadingStartTime = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
        f.state->_loadingElapsedSeconds = 95;
        f.state->_closeNavigation();
        f.state->_closeNavigation();   // the second press is ignored
        QVERIFY(waitUntil([&] { return ended == 1 && !f.state->loadsInFlight(); }));
        const QList<FakeRequest> saves = requestsTo(u"/api/rovento/orders/7106/loading-time"_s);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().jsonKeys(), (QStringList{u"phase"_s, u"loading_start_time"_s, u"loading_seconds"_s}));
        QCOMPARE(saves.first().jsonObject().value("phase"_L1), QJsonValue(u"seller"_s));
        QCOMPARE(saves.first().jsonObject().value("loading_seconds"_L1), QJsonValue(95));
        QCOMPARE(saves.first().jsonObject().value("loading_start_time"_L1), QJsonValue(u"2026-12-16T09:00:00.000"_s));
        QCOMPARE(ended, 1);
        // The guard is released once the screen has ended.
        QVERIFY(!f.state->_isClosing);
    }

    void closingWhileWaitingAtADeliveryHandsTheBuyerSide()
    {
        QString side;
        // Replaces the real save so that the side handed over can be caught. The delivery phase
        // set below is what makes it the buyer's.
        f.state->saveWaitingStartToOrder = [&](QString s) { side = s; };
        f.state->_currentPhase = NavigationPhase::toDelivery;
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        f.state->_closeNavigation();
        QVERIFY(waitUntil([&] { return !side.isEmpty(); }));
        QCOMPARE(side, u"buyer"_s);
    }

    void closingWhileARouteRequestIsInFlight()
    {
        // Registered again with a delay, so that the close falls between the request and its
        // answer.
        f.server->on("GET", u"/route/v1/driving/*"_s).delay(200ms)
            .reply(200, routeAnswerAlong(straightRoute({52.52, 13.405}, 8), {{"arrive", "", 7}}));
        bool ended = false;
        f.state->endScreen = [&] { ended = true; };
        f.state->_currentLocation = LatLng{52.52, 13.405};
        f.state->_navigationStarted = true;
        // The task starts running at once and is kept, not awaited, so the screen can be closed
        // while it is suspended.
        QCoro::Task<void> build = f.state->_generateRoute();
        QVERIFY(waitUntil([&] { return f.routeRequests().size() == 1; }));
        f.state->_closeNavigation();
        QVERIFY(waitUntil([&] { return ended; }));
        // The build must run to its end before the points are checked; otherwise an empty route
        // could just mean that the answer had not arrived.
        finish(std::move(build));
        // The late answer draws nothing on the closed screen.
        QVERIFY(f.state->_routePoints.isEmpty());
    }

    void ticksReportByNumber_data()
    {
        QTest::addColumn<QList<qint64>>("ticks");
        QTest::addColumn<int>("reports");
        QTest::newRow("1 to 15") << QList<qint64>{1, 2, 14, 15} << 1;
        // Only 30 and 45 are multiples of 15. Tick 16 does not make up for the missing 15, so two
        // reports are expected, not three.
        QTest::newRow("a late tick skips 15") << QList<qint64>{14, 16, 29, 30, 45} << 2;
        // 330 is 22 × 15 and so reports like the others; it is also the one tick in these rows
        // that looks for last-mile offers.
        QTest::newRow("660 s") << QList<qint64>{330} << 1;
    }
    void ticksReportByNumber()
    {
        QFETCH(QList<qint64>, ticks);
        QFETCH(int, reports);
        int statusChecks = 0;
        int lastMile = 0;
        f.state->checkOrderStatus = [&](QString) -> QCoro::Task<QString> {
            ++statusChecks;
            co_return u"accepted"_s;
        };
        f.state->checkLastMileOpportunities = [&] { ++lastMile; };
        f.location->answer = PositionResult{PositionFix{52.52, 13.405, 5}, {}};
        f.state->_currentLocation = LatLng{52.52, 13.405};
        f.state->_navigationStarted = true;
        for (qint64 n : ticks)
            f.state->locationTick(n);
        // The reports are waited for first and the remaining loads after them, so that the counts
        // below are final.
        QVERIFY(waitUntil([&] { return requestsTo(u"/api/orders/7106/driver-location"_s).size() == reports; }));
        QVERIFY(waitUntil([&] { return !f.state->loadsInFlight(); }));
        QCOMPARE(statusChecks, reports);
        QCOMPARE(lastMile, ticks.contains(330) ? 1 : 0);
        const QJsonObject body = requestsTo(u"/api/orders/7106/driver-location"_s).first().jsonObject();
        QCOMPARE(body.value("driver_latitude"_L1).toDouble(), 52.52);
        QCOMPARE(body.value("driver_longitude"_L1).toDouble(), 13.405);
    }

    void withoutAPositionNoReportButTheCheck()
    {
        int statusChecks = 0;
        f.state->checkOrderStatus = [&](QString) -> QCoro::Task<QString> {
            ++statusChecks;
            co_return u"accepted"_s;
        };
        f.location->answer = PositionResult{std::nullopt, u"No fix"_s};
        f.state->locationTick(15);
        // The absence of a report means something only after the tick's work has ended, so the
        // wait covers the loads as well as the check.
        QVERIFY(waitUntil([&] { return statusChecks == 1 && !f.state->loadsInFlight(); }));
        QVERIFY(requestsTo(u"/api/orders/7106/driver-location"_s).isEmpty());
    }

    void aTripReportsItsStopOrder()
    {
        QString checked;
        // The trip's own id is a text and belongs to no single order. The report and the status
        // check must use the id of the current stop instead.
        f.state = std::make_unique<NavigationModalState>(
            std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", "multi_1765875600000"}}), nullptr, nullptr);
        f.state->checkOrderStatus = [&](QString id) -> QCoro::Task<QString> {
            checked = id;
            co_return u"accepted"_s;
        };
        f.state->_isMultiOrderMode = true;
        f.state->_currentPhase = NavigationPhase::multiOrderPickups;
        f.state->_allOrders = {std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 7104}}),
                               std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 7105}})};
        // The index counts from zero, so 1 selects the second order, 7105.
        f.state->_currentPickupIndex = 1;
        f.state->_currentLocation = LatLng{52.52, 13.405};
        f.state->locationTick(15);
        QVERIFY(waitUntil([&] { return requestsTo(u"/api/orders/7105/driver-location"_s).size() == 1; }));
        QVERIFY(waitUntil([&] { return !f.state->loadsInFlight(); }));
        QCOMPARE(checked, u"7105"_s);
    }
};

QTEST_MAIN(TestDriverNavigationActions)
#include "tst_driver_navigation_actions.moc"
