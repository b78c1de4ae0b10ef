// The navigation screen's routes and guidance against a fake routing service: the request (its
// query and headers, no token), the road route with its instructions, failures falling back on
// the offline route, a slow old build losing to a newer one, the picked-up leg, the preview
// before a fix handing over once one arrives, the end of a trip, and the guidance following
// scripted fixes (the camera at 8 and 12 m, the steps' instruction, one re-route).
#include "navigation_state_fixture.h"

#include "modules/rovento/navigation/navigation_route_rules.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Drives the navigation state through its own methods, with the routing service, the location
// source and the haptics replaced by the fixture's fakes. A test registers the service's answer,
// sets the state's position and phase by hand, then awaits _generateRoute() or calls a guidance
// method, and reads the result from the state's fields and from the requests the server recorded.
// The answer must be registered before the build starts. Positions are mostly built from straight
// roads or metre offsets, so that the expected distances can be worked out by hand.
class TestDriverNavigationRoutes : public QObject {
    Q_OBJECT

private:
    // Shared by the test functions but set up and torn down around each one, and around each data
    // row as well, so no route, request or haptic event carries over.
    NavigationStateFixture f;

    void startNavigatingAt(const LatLng &position)
    {
        // Having both a fix and the started flag makes the build ask for the live leg. Tests of
        // the state before Go! set _currentLocation alone or leave it unset.
        f.state->_currentLocation = position;
        f.state->_navigationStarted = true;
    }

private slots:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Four steps come in but three instructions come out, as "depart" yields none; the first
    // instruction therefore sits at road[10], the place of the first turn. "slight left" is worded
    // like a plain left turn.
    void theRoadRouteWithItsSteps()
    {
        const LatLng start{52.5, 13.4187};
        // About 6.4 km south: far enough that the road's figures stay.
        const QList<LatLng> road = straightRoute(start, 30, 0.002);
        f.state->_pickupLocation = road.last();
        f.server->on("GET", u"/route/v1/driving/*"_s)
            .reply(200, routeAnswerAlong(road, {{"depart", "", 0}, {"turn", "slight left", 10}, {"roundabout turn", "", 20},
                                                {"arrive", "", 29}}, 6512.4));
        startNavigatingAt(start);
        finish(f.state->_generateRoute());

        const QList<FakeRequest> requests = f.routeRequests();
        QCOMPARE(requests.size(), 1);
        const FakeRequest &request = requests.first();
        // The service takes longitude before latitude, the reverse of LatLng's order, with start
        // and destination parted by a semicolon.
        QCOMPARE(request.path, u"/route/v1/driving/13.4187,52.5;13.4187,"_s + Geo::coordinateText(road.last().latitude));
        QCOMPARE(request.query.toString(), u"overview=full&geometries=geojson&steps=true&alternatives=false"_s);
        QCOMPARE(request.header("User-Agent"), QByteArray("PenviraRavevidiApp/1.0"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Authorization"));

        QCOMPARE(f.state->_routePoints, road);
        // One colour per stretch between two points: 30 points give 29.
        QCOMPARE(f.state->_routeSegmentColors.size(), road.size() - 1);
        QCOMPARE(f.state->_routeInstructions, (QStringList{u"Turn Left"_s, u"Take the exit at the roundabout"_s,
                                                           u"You have arrived at your destination"_s}));
        QCOMPARE(f.state->_routeInstructionPoints.size(), 3);
        QCOMPARE(f.state->_routeInstructionPoints[0], std::optional<LatLng>(road[10]));
        QVERIFY(f.state->_navigationMode == NavigationMode::online);
        QVERIFY(!f.state->_isCalculatingRoute);
        // The answer's 6512.4 m read as 6.5 km, while the straight line of about 6.45 km would
        // read 6.4 km, so this also tells which of the two figures was used.
        QCOMPARE(f.state->_totalDistance, u"6.5 km"_s);
        // Read after Go!: the route's own texts stay as they were before it.
        QCOMPARE(f.state->_routeDistanceText, u"Loading..."_s);
        // The map turns towards the second route point, the first one that lies ahead of the
        // start.
        QCOMPARE(f.state->_currentBearing, NavigationRouteRules::calculateBearing(start, road[1]));
    }

    // kind only selects a case of the switch in the test; 4 has no case of its own and falls to
    // default.
    void failuresGiveTheOfflineRoute_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("server error") << 0;
        QTest::newRow("no route here") << 1;
        QTest::newRow("malformed JSON") << 2;
        QTest::newRow("no valid point") << 3;
        QTest::newRow("time-out") << 4;
    }
    void failuresGiveTheOfflineRoute()
    {
        QFETCH(int, kind);
        FakeRoute &route = f.server->on("GET", u"/route/v1/driving/*"_s);
        switch (kind) {
        case 0: route.reply(500, QJsonObject{{"error", "down"}}); break;
        case 1: route.reply(200, QJsonObject{{"code", "NoRoute"}, {"message", "No road"}}); break;
        case 2: route.replyRaw(200, "{\"code\": \"Ok\", \"routes\": ["); break;
        // Well-formed and answered with 200, but latitudes of 91 and 95 lie beyond the pole, so no
        // point is left to draw and the build must treat it as a failure.
        case 3: route.reply(200, routeAnswerAlong({{91, 13}, {95, 13}}, {})); break;
        // No answer ever comes, so the build gets on only through its own time-out.
        default: route.noAnswer(); break;
        }
        const LatLng start{52.53, 13.405};
        startNavigatingAt(start);
        finish(f.state->_generateRoute());

        QVERIFY(f.state->_navigationMode == NavigationMode::offline);
        // The same generator is called with the same ends, so the whole list can be compared and
        // not just its length.
        QCOMPARE(f.state->_routePoints, NavigationRouteRules::generateSimpleRoute(start, f.state->_pickupLocation));
        QCOMPARE(f.state->_routeInstructions.first(), u"Head towards your destination (3.5 km away)"_s);
        // Within 5 km the straight line's figures stand in for the offline route's.
        QCOMPARE(f.state->_totalDistance, u"3.5 km"_s);
        // 3.5 km in 7 minutes comes to 30 km/h.
        QCOMPARE(f.state->_estimatedArrival, u"7 min"_s);
        QVERIFY(!f.state->_isCalculatingRoute);
        QVERIFY(f.state->_routeInstructionPoints.isEmpty());
    }

    // The two roads differ in length and step, 5 points against 7, so the route that is kept shows
    // which build won.
    void aSlowOldBuildLosesToANewerOne()
    {
        const LatLng start{52.52, 13.405};
        const QList<LatLng> slowRoad = straightRoute(start, 5);
        const QList<LatLng> fastRoad = straightRoute(start, 7, 0.002);
        f.server->on("GET", u"/route/v1/driving/*"_s).delay(300ms).reply(200, routeAnswerAlong(slowRoad, {{"arrive", "", 4}}));
        startNavigatingAt(start);
        QCoro::Task<void> older = f.state->_generateRoute();
        // The first request must have reached the server before the answer is changed; otherwise
        // the older build could get the fast road too and nothing would be left to tell the two
        // apart.
        QVERIFY(waitUntil([&] { return f.routeRequests().size() == 1; }));
        f.server->on("GET", u"/route/v1/driving/*"_s).reply(200, routeAnswerAlong(fastRoad, {{"arrive", "", 6}}));
        finish(f.state->_generateRoute());
        QCOMPARE(f.state->_routePoints, fastRoad);
        // The older build is still awaited to its end: only after its delayed answer has come in
        // does the comparison below show that it was dropped. The task is moved because finish()
        // takes it over.
        finish(std::move(older));
        QCOMPARE(f.routeRequests().size(), 2);
        QCOMPARE(f.state->_routePoints, fastRoad);
        QVERIFY(f.state->_navigationMode == NavigationMode::online);
    }

    void aPickedUpOrderTakesTheDeliveryLegBeforeGo()
    {
        // The mixed case is deliberate input: the status must be recognised however it is written.
        f.state->order->setField(u"status"_s, u"PICKED_up"_s);
        const LatLng start{52.49, 13.43};
        f.server->on("GET", u"/route/v1/driving/*"_s).reply(200, routeAnswerAlong(straightRoute(start, 4), {{"arrive", "", 3}}));
        f.state->_currentLocation = start;
        finish(f.state->_generateRoute());
        QCOMPARE(f.routeRequests().size(), 1);
        // One request that ends at the delivery point, longitude first. A full preview would have
        // asked for two legs, so the leg to the pickup is left out.
        QVERIFY(f.routeRequests().first().path.endsWith(u";13.438,52.4785"_s));
        QCOMPARE(f.state->_routePoints.size(), 4);
    }

    void thePreviewWithoutAFixHandsOverOnceOneArrives()
    {
        f.server->on("GET", u"/route/v1/driving/*"_s).reply(200, routeAnswerAlong(straightRoute({52.4996, 13.4187}, 6), {}));
        finish(f.state->_generateRoute());
        QCOMPARE(f.state->_routeInstructions.first(), u"📍 Route preview (GPS loading...)"_s);
        QVERIFY(f.state->_estimatedArrival.endsWith(u" (estimate)"_s));
        QVERIFY(f.state->_navigationMode == NavigationMode::online);
        QVERIFY(f.state->_previewWaitTimer != nullptr);
        // Segments of a preview carry the headers but no steps.
        QCOMPARE(f.routeRequests().first().query.toString(), u"overview=full&geometries=geojson&alternatives=false"_s);

        // A second preview keeps the one waiting timer.
        QTimer *waiting = f.state->_previewWaitTimer;
        finish(f.state->_generateRoute());
        QCOMPARE(f.state->_previewWaitTimer, waiting);

        // Taken before the fix is set, so the requests of the two earlier previews stay out of the
        // sum below.
        const qsizetype before = f.routeRequests().size();
        f.state->_currentLocation = LatLng{52.51, 13.41};
        // Once the fix is there the timer builds the full preview (two legs) and ends.
        QVERIFY(waitUntil([&] { return f.state->_routeInstructions.value(0) == u"📍 Full route preview"_s; }));
        // The new text can appear before the trip figures have been fetched, so the requests are
        // counted only once no load is left.
        QVERIFY(waitUntil([&] { return !f.state->loadsInFlight(); }));
        // The full preview's two legs, and the one-time trip figures' two.
        QCOMPARE(f.routeRequests().size(), before + 4);
        QVERIFY(f.state->_previewWaitTimer == nullptr);
    }

    void aTripPastItsLastDeliveryCompletesWithoutARequest()
    {
        f.state->_isMultiOrderMode = true;
        f.state->_pickupLocations = {{52.50, 13.41}, {52.51, 13.42}};
        f.state->_deliveryLocations = {{52.47, 13.43}, {52.46, 13.44}};
        f.state->_currentPhase = NavigationPhase::multiOrderPickups;
        // Both indexes equal the size of their lists, one past the last stop. The phase still says
        // pickups, so the build itself has to notice that nothing is left and move on to
        // completed.
        f.state->_currentPickupIndex = 2;
        f.state->_currentDeliveryIndex = 2;
        startNavigatingAt({52.5, 13.4});
        finish(f.state->_generateRoute());
        QVERIFY(f.state->_currentPhase == NavigationPhase::completed);
        QCOMPARE(f.routeRequests().size(), 0);
        QCOMPARE(f.fakes.haptics->events.value(0), u"heavy"_s);
    }

    // Leaving early must still lower _isCalculatingRoute, and the distance keeps its placeholder
    // instead of showing a figure for a place that is not known.
    void anUnknownDestinationEndsTheBuild()
    {
        f.state->_pickupLocation = {};
        startNavigatingAt({52.5, 13.4});
        finish(f.state->_generateRoute());
        QCOMPARE(f.routeRequests().size(), 0);
        QVERIFY(f.state->_routePoints.isEmpty());
        QCOMPARE(f.state->_totalDistance, u"Loading..."_s);
        QVERIFY(!f.state->_isCalculatingRoute);
    }

    // --- guidance along scripted fixes ----------------------------------------------------------

    void theCameraFollowsMovesOver10Metres()
    {
        const LatLng first{52.5, 13.4};
        // 8 m and then 12 m further north.
        const LatLng eight{first.latitude + 8 / 111'195.0, first.longitude};
        const LatLng twelve{eight.latitude + 12 / 111'195.0, first.longitude};
        // Each call of _getCurrentLocation() takes the next entry, so the order of the script is
        // the order of the drive.
        f.location->script = {PositionResult{PositionFix{first.latitude, first.longitude, 5}, {}},
                              PositionResult{PositionFix{eight.latitude, eight.longitude, 5}, {}},
                              PositionResult{PositionFix{twelve.latitude, twelve.longitude, 5}, {}}};
        finish(f.state->_getCurrentLocation());
        QCOMPARE(f.state->_mapController->center(), first);
        QCOMPARE(f.state->_mapController->zoom(), 12.0);
        // A place far from the route, set by hand: if the camera is still there after the next
        // fix, it has not moved.
        f.state->_mapController->move({1, 1});
        finish(f.state->_getCurrentLocation());
        // The 8 m step does update the position; only the camera stays. The next distance is thus
        // 12 m from here, which is over the limit of 10.
        QCOMPARE(f.state->_currentLocation, std::optional<LatLng>(eight));
        QCOMPARE(f.state->_mapController->center(), LatLng(1, 1));
        // Set between the fixes because the zoom depends on it: 12 for the first fix before Go!,
        // 17 while driving.
        f.state->_navigationStarted = true;
        finish(f.state->_getCurrentLocation());
        QCOMPARE(f.state->_mapController->center(), twelve);
        QCOMPARE(f.state->_mapController->zoom(), 17.0);
    }

    void aFailedFixKeepsTheLastPosition()
    {
        // The second entry has an error and no fix. The position from the first must stay, since
        // clearing it would leave the guidance without a place to measure from.
        f.location->script = {PositionResult{PositionFix{52.5, 13.4, 5}, {}}, PositionResult{std::nullopt, u"Timeout"_s}};
        finish(f.state->_getCurrentLocation());
        finish(f.state->_getCurrentLocation());
        QCOMPARE(f.state->_currentLocation, std::optional<LatLng>(LatLng{52.5, 13.4}));
    }

    void theBannerFollowsTheSteps()
    {
        const LatLng start{52.5, 13.4187};
        const QList<LatLng> road = straightRoute(start, 30);   // about 111 m apart
        f.state->_pickupLocation = road.last();
        f.server->on("GET", u"/route/v1/driving/*"_s)
            .reply(200, routeAnswerAlong(road, {{"turn", "left", 10}, {"turn", "right", 20}, {"arrive", "", 29}}));
        startNavigatingAt(start);
        finish(f.state->_generateRoute());
        // The turn is ten stretches of about 111 m ahead, 1112 m in all, shown as 1.1 km.
        QCOMPARE(f.state->_getCurrentInstruction(), u"In 1.1 km: Turn Left"_s);

        // Past the first turn: the second is next, at its distance along the road.
        f.state->_currentLocation = road[12];
        f.state->_updateNavigationProgress();
        QCOMPARE(f.state->_currentInstructionIndex, 1);
        // From point 12 to the turn at point 20 are eight stretches, about 890 m. Metres are
        // written here without a space, unlike in _totalDistance.
        QCOMPARE(f.state->_getCurrentInstruction(), u"In 890m: Turn Right"_s);
    }

    // The banner's distance is measured once for what it comes from and kept while that stays:
    // a route point moved in place, or another fix, measures it again.
    void theManoeuvreDistanceFollowsWhatItIsMeasuredFrom()
    {
        const QList<LatLng> road = straightRoute({52.5, 13.4187}, 30);   // about 111 m apart
        f.state->_navigationStarted = true;
        f.state->_pickupLocation = road.last();
        // The route is set by hand, without a build, so that single points can be changed below.
        f.state->_routePoints = road;
        f.state->_routeInstructions = {u"Turn left"_s};
        f.state->_currentInstructionIndex = 0;
        f.state->_currentLocation = road[0];
        const double first = f.state->_calculateDistanceToNextManeuver();
        QCOMPARE(f.state->_calculateDistanceToNextManeuver(), first);

        // The next point now lies half as far, in the same list.
        f.state->_routePoints[1] = LatLng{(road[0].latitude + road[1].latitude) / 2, (road[0].longitude + road[1].longitude) / 2};
        const double nearer = f.state->_calculateDistanceToNextManeuver();
        QVERIFY2(nearer < first, qPrintable(QString::number(nearer) + u" / "_s + QString::number(first)));
        // measureDistanceToNextManeuver() serves as the reference that the kept value has to agree
        // with.
        QCOMPARE(nearer, f.state->measureDistanceToNextManeuver());

        f.state->_currentLocation = road[5];
        QCOMPARE(f.state->_calculateDistanceToNextManeuver(), f.state->measureDistanceToNextManeuver());
        // Rules out that both calls simply returned the old distance.
        QVERIFY(f.state->_calculateDistanceToNextManeuver() != nearer);
    }

    void theNearestRoutePointWhateverTheLastOne_data()
    {
        QTest::addColumn<int>("lastIndex");
        QTest::addColumn<int>("fix");
        QTest::addColumn<int>("nearest");
        // Out along the road and back over it: each point but the turn lies twice on the route,
        // and the first of the two counts.
        QTest::newRow("on the way out, last one ahead") << 25 << 3 << 3;
        QTest::newRow("on the way back, last one far behind") << 2 << 36 << 4;
        QTest::newRow("at the turn") << 0 << 20 << 20;
        QTest::newRow("last one past the end") << 500 << 10 << 10;
    }
    void theNearestRoutePointWhateverTheLastOne()
    {
        QFETCH(int, lastIndex);
        QFETCH(int, fix);
        QFETCH(int, nearest);
        QList<LatLng> road = straightRoute({52.5, 13.4}, 21, 0.0002);   // about 14 m apart
        // The start index is taken before the list grows, and i only counts down from 19, so the
        // loop reads the outward points alone and does not repeat the turn.
        for (qsizetype i = road.size() - 2; i >= 0; --i)
            road.append(road.at(i));
        f.state->_routePoints = road;
        f.state->_routeInstructions = {u"Head north"_s, u"Arrive"_s};
        // The last index may speed up the search but must not change its result, even when it lies
        // past the end, as 500 does.
        f.state->_currentRoutePointIndex = lastIndex;
        // A few metres beside the point, so no other point of the road is as near.
        startNavigatingAt({road.at(fix).latitude, road.at(fix).longitude + 0.00003});
        f.state->_updateNavigationProgress();
        QCOMPARE(f.state->_currentRoutePointIndex, nearest);
    }

    void offTheRouteReRoutesOnce()
    {
        const LatLng start{52.5, 13.4187};
        f.server->on("GET", u"/route/v1/driving/*"_s).reply(200, routeAnswerAlong(straightRoute(start, 10), {{"arrive", "", 9}}));
        startNavigatingAt(start);
        finish(f.state->_generateRoute());
        QCOMPARE(f.routeRequests().size(), 1);
        // Drops what the first build may have left, so that the single "heavy" below belongs to
        // the re-route.
        f.fakes.haptics->events.clear();

        // The delay keeps the re-route running while the second progress call is made.
        f.server->on("GET", u"/route/v1/driving/*"_s).delay(200ms).reply(200, routeAnswerAlong(straightRoute({52.5, 13.43}, 10), {{"arrive", "", 9}}));
        f.state->_currentLocation = LatLng{52.5, 13.43};   // about 770 m east of the road
        f.state->_updateNavigationProgress();
        f.state->_updateNavigationProgress();   // still off while the re-route runs: no second one
        // This relies on the first progress call raising the flag before it returns; if it rose
        // later, the wait could end before the re-route had begun.
        QVERIFY(waitUntil([&] { return !f.state->_reRouteRunning; }));
        QCOMPARE(f.routeRequests().size(), 2);
        QCOMPARE(f.fakes.haptics->events, QStringList{u"heavy"_s});
        QCOMPARE(f.state->_routePoints.first(), LatLng(52.5, 13.43));
    }

    // The phase travels as an int and is cast back in the test. 4999.5 keeps half a metre from the
    // limit, so rounding in the distance cannot tip the row over; the 80 km row shows that a
    // delivery has no such limit.
    void theArrivedButtonComesAndGoes_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("shown");
        QTest::newRow("pickup at 5000 m") << int(NavigationPhase::toPickup) << 4999.5 << true;
        QTest::newRow("pickup at 5001 m") << int(NavigationPhase::toPickup) << 5001.0 << false;
        QTest::newRow("delivery far away") << int(NavigationPhase::toDelivery) << 80'000.0 << true;
    }
    void theArrivedButtonComesAndGoes()
    {
        QFETCH(int, phase);
        QFETCH(double, metres);
        QFETCH(bool, shown);
        f.state->_currentPhase = NavigationPhase(phase);
        const LatLng target = f.state->_currentPhase == NavigationPhase::toPickup ? f.state->_pickupLocation : f.state->_deliveryLocation;
        startNavigatingAt({target.latitude + metres / 111'195.0, target.longitude});
        // Called for its effect on the button; the text it returns is not needed here.
        f.state->_getCurrentInstruction();
        // Waited for rather than read at once, as the button may change only after the call has
        // returned.
        QVERIFY(waitUntil([&] { return f.state->_showArrivedButton == shown; }));
        // Farther than 5 km from a pickup it goes again.
        if (shown && f.state->_currentPhase == NavigationPhase::toPickup) {
            f.state->_currentLocation = LatLng{target.latitude + 6000 / 111'195.0, target.longitude};
            f.state->_getCurrentInstruction();
            QVERIFY(waitUntil([&] { return !f.state->_showArrivedButton; }));
        }
    }

    // Needs neither a route nor Go!: offline, both texts come from the straight line between the
    // fix and the delivery. 499 m stays in metres, and even this short way shows a full minute.
    void theTimeFromTheStraightLine()
    {
        f.state->_currentPhase = NavigationPhase::toDelivery;
        f.state->_navigationMode = NavigationMode::offline;
        f.state->_currentLocation = LatLng{f.state->_deliveryLocation.latitude + 499 / 111'195.0, f.state->_deliveryLocation.longitude};
        f.state->_updateCurrentDistanceAndTime();
        QCOMPARE(f.state->_totalDistance, u"499 m"_s);
        QCOMPARE(f.state->_estimatedArrival, u"1 min"_s);
    }
};

QTEST_MAIN(TestDriverNavigationRoutes)
#include "tst_driver_navigation_routes.moc"
