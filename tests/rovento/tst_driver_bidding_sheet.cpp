// The auction sheet, the route preview and the capacity check: the sheet's states on the fake
// clock and its ticker's end; delivery point and road distance against fake services with the
// straight-line fallback; the rows' texts; leg joining, camera target, visible points and
// duration texts; the capacity verdicts over units and shares; the preview against a fake
// routing service, and late answers once the page has gone.
#include "config/api_config.h"
#include "config/geocoding_service.h"
#include "config/routing_service.h"
#include "modules/rovento/bidding/auction_sheet_rules.h"
#include "modules/rovento/bidding/auction_sheet_state.h"
#include "modules/rovento/bidding/capacity_rules.h"
#include "modules/rovento/bidding/route_preview_rules.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/map/map_controller.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The capacity rows carry the verdict through a test data column, and QFETCH reads it back by
// exactly this type.
Q_DECLARE_METATYPE(CapacityRules::Verdict)
Q_DECLARE_METATYPE(AuctionSheetRules::Header)

namespace {

// Builds the routing answer that the fake server sends. GeoJSON puts longitude first, so
// LatLng{52.5, 13.4} becomes [13.4, 52.5]; swapping the pair here would make each leg land in the
// wrong place. Distance is in metres and duration in seconds, while the code under test reports
// kilometres and minutes.
QJsonObject sheetRoute(const QList<LatLng> &points, double metres, double seconds)
{
    QJsonArray coordinates;
    for (const LatLng &point : points)
        coordinates.append(QJsonArray{point.longitude, point.latitude});
    return QJsonObject{{"code", "Ok"},
                       {"routes", QJsonArray{QJsonObject{{"distance", metres}, {"duration", seconds},
                                                         {"geometry", QJsonObject{{"type", "LineString"}, {"coordinates", coordinates}}}}}}};
}

} // namespace

class TestDriverBiddingSheet : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Stands in for the app's own backend, the geocoder and the routing service alike, so its
    // request list shows the traffic to all three in one order.
    std::unique_ptr<FakeServer> backend;
    // Held by pointer because some tests destroy the page in the middle of an operation to see
    // what a late answer does.
    std::unique_ptr<RoventoMapsPageState> state;
    // Notices the page has raised since init(), oldest first; the tests read the last one to learn
    // how an operation ended.
    QList<QPair<NotificationType, QString>> notices;

private slots:
    // Qt Test runs this before each test function and each data row, so no row sees the settings,
    // signals or requests of the one before.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.05;
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // All three origins have to be redirected before a test triggers a request, or the call
        // would leave for the real service.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        GeocodingService::setOriginForTesting(backend->origin());
        RoutingService::setOriginForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        // The default garage holds one refrigerated Mercedes with the numeric id 41 and no
        // sections. Tests that need another answer register the same route again, and the later
        // registration wins.
        backend->on("GET", "/api/rovento/vehicles/:name")
            .reply(200, QJsonObject{{"success", true},
                                    {"vehicles", QJsonArray{QJsonObject{{"id", 41}, {"vehicle_make", "Mercedes"},
                                                                        {"vehicle_model", "Sprinter"},
                                                                        {"vehicle_type", "refrigerated"},
                                                                        {"payload_capacity", 3000}, {"payload_unit", "kg"}}}}});
        backend->on("GET", "/api/rovento/driver-acceptances/" "*").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray()}});
        // The idle start-up matters for the tests that count requests: failuresOfThePreview()
        // expects an empty list and withoutDeliveryPointOnlyThePickupLeg() exactly two entries, so
        // the page must not send any of its own.
        state = std::make_unique<RoventoMapsPageState>(nullptr, RoventoMapsPageState::StartUp::Idle);
        notices.clear();
        connect(state.get(), &RoventoMapsPageState::notice, this,
                [this](NotificationType type, const QString &text) { notices.append({type, text}); });
    }
    // The page goes first, then the server. Loads may outlive the page that began them, so the
    // wait for the static counter to reach zero keeps a late answer from running into the next
    // test.
    void cleanup()
    {
        state.reset();
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        // These origins are static and would otherwise still point to the server destroyed above.
        GeocodingService::setOriginForTesting(std::nullopt);
        RoutingService::setOriginForTesting(std::nullopt);
    }

    // --- the sheet's states ----------------------------------------------------------------------

    void headerStatesOnTheFakeClock()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // The test moves the clock by hand, so the header changes at chosen instants: the auction
        // ends at 12:00:02, it is looked at once at 12:00:00 and again at 12:00:03.
        fakes.clock->current = now;
        AuctionSheetState live(AuctionRecord(QJsonObject{{"end_time", now.addSecs(2).toString(Qt::ISODate)}}), {});
        QCOMPARE(live.build(), AuctionSheetRules::Header::Live);
        QVERIFY(live.tickerActive());
        QCOMPARE(live.countdownText(), u"2s"_s);
        fakes.clock->current = now.addSecs(3);
        // The change to Ended comes out of build() itself. No event loop runs between the two
        // builds, so the ticker has no part in it.
        QCOMPARE(live.build(), AuctionSheetRules::Header::Ended);
        QVERIFY(!live.tickerActive());
        QVERIFY(!live.isTicking());
        // Ended is final, and no new ticker starts at later builds.
        QCOMPARE(live.build(), AuctionSheetRules::Header::Ended);
        QVERIFY(!live.tickerActive());

        // A record without an end time is a state of its own, and its ticker still runs.
        AuctionSheetState order(AuctionRecord(QJsonObject{{"order_id", 5}}), {});
        QCOMPARE(order.build(), AuctionSheetRules::Header::NoEndTime);
        QVERIFY(order.tickerActive());
        // An end time that cannot be parsed does not count as ended: the sheet stays Live and
        // shows a full 24 hours.
        AuctionSheetState unreadable(AuctionRecord(QJsonObject{{"end_time", "soon"}}), {});
        QCOMPARE(unreadable.build(), AuctionSheetRules::Header::Live);
        QCOMPARE(unreadable.countdownText(), u"24h 0m 0s"_s);
    }

    void theTickerRebuildsAndEndsWithTheSheet()
    {
        // A plain pointer, because the test itself has to end the sheet's life halfway through.
        auto *sheetState = new AuctionSheetState(AuctionRecord(QJsonObject{{"order_id", 5}}), {});
        int ticks = 0;
        connect(sheetState, &AuctionSheetState::tick, this, [&] { ++ticks; });
        sheetState->build();
        // Waiting for a second tick shows that the ticker repeats and is not a single shot.
        QVERIFY(waitUntil([&] { return ticks >= 2; }));
        // Closing the sheet (its owner) takes the ticker along.
        delete sheetState;
        const int seen = ticks;
        // The event loop has to run here, or a ticker that had survived the sheet would get no
        // chance to raise the count.
        QTest::qWait(150);
        QCOMPARE(ticks, seen);
    }

    // --- delivery point and road distance ------------------------------------------------------

    void roadDistance_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("km");
        // One point is enough for the geometry, since the sheet takes only the distance from the
        // answer: 12345 m becomes 12.345 km, without rounding.
        const QByteArray found = QJsonDocument(sheetRoute({{52.5, 13.4}}, 12345, 600)).toJson();
        QTest::newRow("route") << 200 << found << 12.345;
        // The body is the same valid route as above, so the status alone decides that there is no
        // distance.
        QTest::newRow("server error: no distance") << 500 << found << 0.0;
        // An answer that is readable but holds no route gives 0 and not the straight line; the
        // fallback is for answers that cannot be read and for a service that stays silent.
        QTest::newRow("no route: no distance") << 200 << QByteArray(R"({"code":"NoRoute"})") << 0.0;
        // 52.5,13.4 -> 52.6,13.5: about 13 km in a straight line.
        QTest::newRow("not JSON: straight line") << 200 << QByteArray("<html>") << 13.0;
    }
    void roadDistance()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(double, km);
        backend->on("GET", "/route/v1/driving/" "*").handle([&](const FakeRequest &) { return FakeResponse::raw(status, body); });
        // The straight line is rounded to whole kilometres. Here 0.1° of latitude is about 11.1 km
        // and 0.1° of longitude at this height about 6.8 km, together about 13.01 km, so 13.0 is
        // expected.
        QCOMPARE(resultOf(AuctionSheetState::roadDistanceKm({52.5, 13.4}, {52.6, 13.5})), km);
        const FakeRequest sent = backend->requests().last();
        // The service wants longitude before latitude, the reverse of the LatLng arguments in the
        // call above.
        QCOMPARE(sent.path, u"/route/v1/driving/13.4,52.5;13.5,52.6"_s);
        // The sheet needs just the number, so it asks for no line geometry; the preview's request
        // further down asks for all of it.
        QCOMPARE(sent.query.toString(), u"overview=false"_s);
        QCOMPARE(sent.header("User-Agent"), QByteArray("PenviraApp/1.0"));
        // init() puts a login token into the secure store, so there is one that could be sent
        // along. It belongs to the app's backend and must not reach the routing service.
        QVERIFY(!sent.hasHeader("Authorization"));
    }

    void unreachableRoutingFallsBackToTheStraightLine()
    {
        backend->on("GET", "/route/v1/driving/" "*").noAnswer();
        // The service never answers: the sheet still opens, with the straight line.
        QCOMPARE(resultOf(AuctionSheetState::roadDistanceKm({52.5, 13.4}, {52.6, 13.5})), 13.0);
        // Points under half a kilometre apart round to 0, shown as "--".
        QCOMPARE(resultOf(AuctionSheetState::roadDistanceKm({52.5, 13.4}, {52.501, 13.4})), 0.0);
    }

    void preparationGeocodesAnAddressWithoutPoint()
    {
        // The geocoder delivers its coordinates as text, which the preparation has to turn into
        // numbers.
        backend->on("GET", "/search").reply(200, QJsonArray{QJsonObject{{"lat", "52.48"}, {"lon", "13.43"}}});
        backend->on("GET", "/route/v1/driving/" "*").reply(200, sheetRoute({{52.5, 13.4}}, 8000, 600));
        // The record mixes the shapes the sheet must cope with: address and cart are JSON inside
        // strings, the cleaning flag is the text "1", the quantity has no unit, and the pickup has
        // coordinates but no address text. The delivery has no coordinates, which forces the
        // search.
        const AuctionRecord auction(QJsonObject{
            {"pickup_lat", 52.52}, {"pickup_lng", 13.41}, {"order_total", 180}, {"total_quantity", 2000},
            {"delivery_address", R"({"street":"Karl-Marx-Straße","house_number":"100","zip_code":"12043","city":"Berlin"})"},
            {"order_cart", R"([{"name":"Yoghurt"}])"}, {"requires_cleaning_certificate", "1"}});
        std::unique_ptr<AuctionSheetState> sheet;
        // A separate flag, because an empty sheet is also a possible result and the pointer alone
        // could not tell it from a preparation still under way.
        bool prepared = false;
        AuctionSheetState::prepare(state.get(), auction, {52.0, 13.0}, true).then([&](std::unique_ptr<AuctionSheetState> made) {
            sheet = std::move(made);
            prepared = true;
        });
        QVERIFY(waitUntil([&] { return prepared; }));
        QVERIFY(sheet);
        QCOMPARE(sheet->deliveryPoint, (LatLng{52.48, 13.43}));
        QCOMPARE(sheet->distanceKm, 8.0);
        // With no quantity_unit in the record the unit falls back to tonnes.
        QCOMPARE(sheet->unit, u"t"_s);
        QVERIFY(sheet->requiresCleaning);
        QCOMPARE(AuctionSheetRules::itemsRowText(sheet->cart, u"Unknown"_s), u"Yoghurt"_s);
        QCOMPARE(sheet->pickupText, u"Pickup address not available"_s);
        // Preparing the sheet also fills the page's own vehicle list, here with the one vehicle
        // from init().
        QCOMPARE(state->_driverVehicles.size(), 1);
        // The query is decoded fully before the comparison, as spaces and the ß travel
        // percent-encoded. The address names no country, so the ending shows that the search adds
        // it.
        const QString query = backend->requests("GET", u"/search"_s).first().query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
        QVERIFY2(query.endsWith(u"Germany"_s), qPrintable(query));
    }

    void thePageGoneDuringPreparationShowsNothing()
    {
        // The delay leaves a window in which the request has arrived but its answer has not, and
        // the page is destroyed inside it.
        backend->on("GET", "/api/rovento/vehicles/:name").delay(200ms).reply(200, QJsonObject{{"vehicles", QJsonArray()}});
        // Three outcomes matter: no value while the preparation runs, true for an empty result,
        // false for a sheet made in spite of the missing page.
        std::optional<bool> empty;
        AuctionSheetState::prepare(state.get(), AuctionRecord(QJsonObject{}), {}, true)
            .then([&](std::unique_ptr<AuctionSheetState> made) { empty = !made; });
        // Without this wait the page could go before the preparation had sent anything, and the
        // test would not cover a late answer.
        QVERIFY(waitUntil([this] { return !backend->requests().isEmpty(); }));
        state.reset();
        QVERIFY(waitUntil([&] { return empty.has_value(); }));
        QVERIFY(*empty);
    }

    // --- rows ------------------------------------------------------------------------------------

    void rowTexts()
    {
        // With no parts at all only the separating comma is left. In the next case runs of spaces
        // shrink to one and the ends are trimmed, but the space before the comma stays. A complete
        // "address" line takes the place of the single parts.
        QCOMPARE(AuctionSheetRules::deliveryRowText(QJsonObject{}), u","_s);
        QCOMPARE(AuctionSheetRules::deliveryRowText(QJsonObject{{"street", " A  Street "}, {"city", "Berlin"}}), u"A Street , Berlin"_s);
        QCOMPARE(AuctionSheetRules::deliveryRowText(QJsonObject{{"address", "Whole line"}, {"city", "x"}}), u"Whole line"_s);
        // A single entry shows its name, or the given fallback when it has none; several entries
        // show only their number, so they need not even be objects.
        QCOMPARE(AuctionSheetRules::itemsRowText(QJsonArray{QJsonObject{}}, u"Unknown"_s), u"Unknown"_s);
        QCOMPARE(AuctionSheetRules::itemsRowText(QJsonArray{1, 2, 3}, u"Unknown"_s), u"3 items"_s);
        QCOMPARE(AuctionSheetRules::bidsChipText(0), std::nullopt);
        QCOMPARE(AuctionSheetRules::bidsChipText(1), std::optional(u"1 bids"_s));
        QString error;
        // "[1]" is valid JSON but not an object, so it gives no map and an error text. A broken
        // cart gives an empty list, so callers can go on without a special case.
        QVERIFY(!AuctionSheetRules::deliveryAddressMap(u"[1]"_s, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(AuctionSheetRules::cartList(u"{oops"_s, &error).isEmpty());
    }

    // The icon depends on words found inside make and model and on the order in which they are
    // tried. "Motorbike" contains "bike" and "Caravan" contains "van", so a new word or another
    // order can change the icon of vehicles that matched before.
    void icons_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("icon");
        QTest::newRow("motorbike: bike comes first") << u"Honda"_s << u"Motorbike"_s << u"person"_s;
        QTest::newRow("transit") << u"Ford"_s << u"Transit"_s << u"bus"_s;
        QTest::newRow("caravan holds van") << u"Hymer"_s << u"Caravan"_s << u"bus"_s;
        QTest::newRow("lorry") << u"MAN"_s << u"Lorry 18t"_s << u"box"_s;
        QTest::newRow("other") << u"VW"_s << u"Golf"_s << u"car"_s;
    }
    void icons()
    {
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(QString, icon);
        QCOMPARE(AuctionSheetRules::vehicleIcon(VehicleRecord(QJsonObject{{"vehicle_make", make}, {"vehicle_model", model}})), icon);
        // Wagon types are matched without regard to case, and a tanker gets the same box as a
        // lorry.
        QCOMPARE(AuctionSheetRules::wagonTypeIcon(u"FROZEN"_s), u"snowflake"_s);
        QCOMPARE(AuctionSheetRules::wagonTypeIcon(u"milk_tanker"_s), u"box"_s);
    }

    void ownBidRows()
    {
        const QList<VehicleRecord> vehicles{VehicleRecord(QJsonObject{{"id", 41}, {"vehicle_make", "Ford"}, {"vehicle_model", "Transit"}})};
        // The vehicle id is text here although the vehicle above has the number 41, and the bid
        // has no status.
        const QJsonObject bid{{"bid_amount", 150}, {"section_name", "Front"}, {"vehicle_id", "41"},
                              {"created_at", "2024-06-14T09:05:00.000Z"}};
        QStringList labels;
        QString submitted;
        for (const AuctionSheetRules::BidRow &row : AuctionSheetRules::ownBidRows(bid, vehicles)) {
            labels << row.labelKey;
            if (row.labelKey == "submitted"_L1)
                submitted = row.value;
        }
        // The vehicle id as text does not equal the number: no Vehicle row.
        QCOMPARE(labels, (QStringList{u"bidAmount"_s, u"section"_s, u"submitted"_s}));
        // Only the end is compared, which leaves the date part open. The time is the one written
        // in the UTC text, without a leading zero: 09:05 ends in " 9:05".
        QVERIFY2(submitted.endsWith(u" 9:05"_s), qPrintable(submitted));
        // Without a status in the bid the given fallback is used, in capitals.
        QCOMPARE(AuctionSheetRules::bidStatusChip(bid, u"Pending"_s), u"PENDING"_s);
        // A time that cannot be parsed is shown as it came.
        QCOMPARE(AuctionSheetRules::submittedText(u"yesterday"_s), u"yesterday"_s);
    }

    // --- route preview rules ---------------------------------------------------------------------

    void durations_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("59.4") << 59.4 << u"59 min"_s;
        QTest::newRow("59.5") << 59.5 << u"1 h"_s;
        QTest::newRow("120") << 120.0 << u"2 h"_s;
        QTest::newRow("125") << 125.0 << u"2 h 5 min"_s;
        QTest::newRow("0") << 0.0 << u"0 min"_s;
    }
    void durations()
    {
        QFETCH(double, minutes);
        QFETCH(QString, text);
        QCOMPARE(RoventoMapsPageState::_formatRouteDuration(minutes), text);
    }

    // The zoom falls in steps as the spread in degrees grows. The rows sit on or next to the
    // limits: 0.05 still belongs to zoom 12 and 0.5 still to zoom 8, so both limits count towards
    // the closer view.
    void targetZooms_data()
    {
        QTest::addColumn<double>("spread");
        QTest::addColumn<double>("zoom");
        QTest::newRow("0") << 0.0 << 12.0;
        QTest::newRow("0.05") << 0.05 << 12.0;
        QTest::newRow("0.06") << 0.06 << 10.0;
        QTest::newRow("0.15") << 0.15 << 9.0;
        QTest::newRow("exactly 0.5") << 0.5 << 8.0;
        QTest::newRow("0.6") << 0.6 << 7.0;
    }
    void targetZooms()
    {
        QFETCH(double, spread);
        QFETCH(double, zoom);
        QCOMPARE(RoutePreviewRules::zoomForSpread(spread), zoom);
    }

    void cameraTargetAndLines()
    {
        // The larger side counts: latitude spans 0.2° and longitude 0.1°. With the margin of 1.5
        // the spread is 0.3, which lies in the step for zoom 8. The centre is the middle of both
        // spans.
        const auto target = RoutePreviewRules::cameraTarget({{52.0, 13.0}, {52.2, 13.1}});
        QVERIFY(target);
        QCOMPARE(target->center, (LatLng{52.1, 13.05}));
        QCOMPARE(target->zoom, 8.0);   // 0.2 × 1.5 = 0.3
        // Two equal points have no spread and get the closest zoom, while an empty list has no
        // target at all, so callers must check before using it.
        QCOMPARE(RoutePreviewRules::cameraTarget({{1, 1}, {1, 1}})->zoom, 12.0);
        QVERIFY(!RoutePreviewRules::cameraTarget({}));
        // 0.013 of 100 points would be 1.3 and gives 2, so a line can be drawn from the start. A
        // route of a single point shows 0 even at full progress, as it makes no line.
        QCOMPARE(RoutePreviewRules::visiblePoints(100, 0.013), 2);
        QCOMPARE(RoutePreviewRules::visiblePoints(100, 0.5), 50);
        QCOMPARE(RoutePreviewRules::visiblePoints(100, 1), 100);
        QCOMPARE(RoutePreviewRules::visiblePoints(1, 1), 0);
        // The ends are exact, so the last step of a flight puts the camera on its target and not
        // just near it.
        QCOMPARE(RoutePreviewRules::flightProgress(30, 30), 1.0);
        QCOMPARE(RoutePreviewRules::flightProgress(0, 30), 0.0);
        // The route is drawn as three lines over the same points, the first 10 wide and the last
        // one black.
        const QList<MapPolyline> lines = RoutePreviewRules::routeLines({{1, 1}, {2, 2}, {3, 3}}, 1);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).width, 10.0);
        QCOMPARE(lines.at(2).color, QColor(Qt::black));
        // 35 characters are still shown whole; from 36 on the text is cut to 35 and the dots are
        // added, so the result can be 38 long.
        QCOMPARE(RoutePreviewRules::boxAddress(QString(35, u'a')), QString(35, u'a'));
        QCOMPARE(RoutePreviewRules::boxAddress(QString(36, u'a')), QString(35, u'a') + u"..."_s);
        // A coordinate of 0 counts as missing, as does the text "null". Numbers written as text
        // are accepted.
        QCOMPARE(RoutePreviewRules::addressPoint(QJsonObject{{"lat", "52.1"}, {"lng", 0}}), std::nullopt);
        QCOMPARE(RoutePreviewRules::addressPoint(QJsonObject{{"lat", "52.1"}, {"lng", "13"}}), std::optional(LatLng{52.1, 13}));
        QCOMPARE(RoutePreviewRules::addressPoint(QJsonObject{{"lat", "null"}, {"lng", "13"}}), std::nullopt);
    }

    void linesAreCachedWhileNothingChanged()
    {
        // Setting the points directly leaves out the routing, so only the cache is at work here.
        state->_routePoints = {{1, 1}, {2, 2}, {3, 3}};
        QCOMPARE(state->_buildTrafficAwarePolylines().size(), 3);
        const int builds = state->routeLineBuilds();
        state->_buildTrafficAwarePolylines();
        QCOMPARE(state->routeLineBuilds(), builds);
        // Appending to the same list must be noticed as a change: the next call builds once more,
        // and the counter rises by exactly one.
        state->_routePoints.append({4, 4});
        QCOMPARE(state->_buildTrafficAwarePolylines().first().points.size(), 4);
        QCOMPARE(state->routeLineBuilds(), builds + 1);
        state->_routePoints.clear();
        QVERIFY(state->_buildTrafficAwarePolylines().isEmpty());
        // Clearing the route also empties the remembered points, so the cache does not hold on to
        // the old route.
        QVERIFY(state->_cachedRoutePoints.isEmpty());
    }

    // --- the preview against the routing service -------------------------------------------------

    void previewJoinsTwoLegs()
    {
        state->_currentLocation = LatLng{52.40, 13.30};
        backend->on("GET", "/route/v1/driving/" "*").handle([](const FakeRequest &request) {
            // The start longitude tells the legs apart. The comma matters: the second leg starts
            // at 13.35, which would also match "13.3" without it.
            const bool first = request.path.startsWith(u"/route/v1/driving/13.3,"_s);
            return FakeResponse::json(200, first ? sheetRoute({{52.40, 13.30}, {52.45, 13.35}}, 6000, 600)
                                                 : sheetRoute({{52.45, 13.35}, {52.48, 13.43}}, 9000, 7500));
        });
        const AuctionRecord auction(QJsonObject{{"id", 7}, {"pickup_address", "Alexanderplatz 1"},
                                                {"delivery_address", QJsonObject{{"street", "Karl-Marx-Straße"}, {"lat", 52.48}, {"lng", 13.43}}}});
        // finish() waits for the whole preview, so everything below sees the final state.
        finish(state->_showRouteForAuction(auction, {52.45, 13.35}));
        // The legs are joined as they are, two points and two points. The pickup point ends the
        // first leg and begins the second, so it is in the list twice.
        QCOMPARE(state->_routePoints.size(), 4);
        QVERIFY(state->_isShowingRoute);
        QCOMPARE(state->_pickupToDeliveryKm, 9.0);
        QCOMPARE(state->_routeInfo->value("currentToPickupDistance").toDouble(), 6.0);
        // 7500 s divided by 60 gives 125 minutes; the distances are converted in the same way,
        // 9000 m to 9.0 km.
        QCOMPARE(state->_routeInfo->value("pickupToDeliveryDuration").toDouble(), 125.0);
        QCOMPARE(state->_routeInfo->value("pickupAddress").toString(), u"Alexanderplatz 1"_s);
        // The auction came without a wagon type, so the value was filled in on the way; the
        // vehicle selection later matches vehicles against this field.
        QCOMPARE(state->_selectedAuction->fields().value("wagon_type").toString(), u"refrigerated"_s);
        QVERIFY(DriverSignals::hideDockNotifier().value());
        QCOMPARE(notices.last().first, NotificationType::success);
        const QList<FakeRequest> legs = backend->requests();
        // Unlike the sheet's distance request, this one asks for the full geometry, since the line
        // is to be drawn.
        QCOMPARE(legs.last().query.toString(), u"overview=full&geometries=geojson&annotations=true&steps=true"_s);
        QCOMPARE(legs.last().header("User-Agent"), QByteArray("Penvira Delivery App"));
        // Closing takes back both effects of the preview: the points go, and the dock hidden while
        // the route was shown returns.
        state->closeRoutePreview();
        QVERIFY(state->_routePoints.isEmpty());
        QVERIFY(!DriverSignals::hideDockNotifier().value());
    }

    void withoutDeliveryPointOnlyThePickupLeg()
    {
        state->_currentLocation = LatLng{52.40, 13.30};
        // An empty search result means that the address was not found. The preview then shows the
        // way to the pickup and raises a warning in place of success.
        backend->on("GET", "/search").reply(200, QJsonArray());
        backend->on("GET", "/route/v1/driving/" "*").reply(200, sheetRoute({{52.40, 13.30}, {52.45, 13.35}}, 6000, 600));
        finish(state->_showRouteForAuction(AuctionRecord(QJsonObject{{"delivery_address", QJsonObject{{"city", "Nowhere"}}}}),
                                           {52.45, 13.35}));
        QCOMPARE(state->_routePoints.size(), 2);
        // The path pins the one leg to current location and pickup, again with longitude first.
        QCOMPARE(backend->requests("GET", u"/route/v1/driving/13.3,52.4;13.35,52.45"_s).size(), 1);
        QCOMPARE(backend->requests().size(), 2);   // the search and the one leg: no made-up place
        QCOMPARE(notices.last().first, NotificationType::warning);
    }

    void failuresOfThePreview()
    {
        // The own position is checked before anything else, so without it no search and no route
        // request goes out.
        finish(state->_showRouteForAuction(AuctionRecord(QJsonObject{}), {52.45, 13.35}));
        QCOMPARE(notices.last().second, u"Location not available. Please enable GPS."_s);
        QVERIFY(backend->requests().isEmpty());
        state->_currentLocation = LatLng{52.40, 13.30};
        backend->on("GET", "/route/v1/driving/" "*").reply(500, QJsonObject{});
        // The delivery point is given, so no geocoding is needed and the failing routing service
        // is the only cause of the notice.
        finish(state->_showRouteForAuction(AuctionRecord(QJsonObject{{"delivery_address", QJsonObject{{"lat", 52.5}, {"lng", 13.5}}}}),
                                           {52.45, 13.35}));
        QCOMPARE(notices.last().second, u"Could not calculate route"_s);
        QVERIFY(!state->_isShowingRoute);
    }

    void thePageGoneDuringTheFlightTouchesNothing()
    {
        // The flight needs a viewport size; without one the camera does not move, as
        // theFlightLandsOnTheTarget() shows with its hidden page, and there would be no flight to
        // interrupt.
        state->_mapController->setViewportSize({400, 400});
        state->_mapController->move({52, 13}, 10);
        bool done = false;
        state->_animateCameraToRoute({{52.0, 13.0}, {52.2, 13.2}}).then([&] { done = true; });
        // A short wait lets the flight begin, so the page is destroyed between two of its steps.
        QTest::qWait(5);
        state.reset();
        // The future still has to finish after the page has gone, or whoever waits for it would
        // hang.
        QVERIFY(waitUntil([&] { return done; }));
    }

    void theFlightLandsOnTheTarget()
    {
        state->_mapController->setViewportSize({400, 400});
        state->_mapController->move({52, 13}, 10);
        finish(state->_animateCameraToRoute({{52.0, 13.0}, {52.2, 13.1}}));
        // The zoom must match the target from cameraTargetAndLines(), while the centre is compared
        // with a small tolerance because it comes out of floating-point steps.
        QCOMPARE(state->_mapController->zoom(), 8.0);
        QVERIFY(std::abs(state->_mapController->center().latitude - 52.1) < 1e-6);
        // A map not shown yet: the camera stays.
        RoventoMapsPageState hidden(nullptr, RoventoMapsPageState::StartUp::Idle);
        const LatLng before = hidden._mapController->center();
        finish(hidden._animateCameraToRoute({{52.0, 13.0}, {52.2, 13.1}}));
        QCOMPARE(hidden._mapController->center(), before);
    }

    // --- vehicle, sections and capacity ----------------------------------------------------------

    void capacity_data()
    {
        QTest::addColumn<QJsonObject>("auction");
        QTest::addColumn<QJsonObject>("vehicle");
        QTest::addColumn<int>("section");
        QTest::addColumn<CapacityRules::Verdict>("verdict");
        QTest::addColumn<double>("percent");
        // The two sections name their share under different keys, one as a number and the other as
        // text with a decimal part, and both forms must be read.
        const QJsonObject sections{{"vehicle_sections", QJsonArray{QJsonObject{{"name", "A"}, {"percentage", 50}},
                                                                   QJsonObject{{"name", "B"}, {"size_percentage", "33.9"}}}}};
        QJsonObject lbs = sections;
        lbs.insert("payload_capacity"_L1, 40000);
        lbs.insert("payload_unit"_L1, u"lbs"_s);
        QJsonObject kg = sections;
        kg.insert("payload_capacity"_L1, 2000);
        kg.insert("payload_unit"_L1, u"kg"_s);
        // In spite of the variable's name the capacity is 20 m³, and it stands in the cargo
        // fields, not in the payload fields.
        QJsonObject litres = sections;
        litres.insert("cargo_capacity"_L1, 20);
        litres.insert("cargo_unit"_L1, u"m³"_s);
        // 40000 lbs are about 18143.7 kg, and section A has half of that, about 9071.8 kg. A load
        // of 10000 kg is therefore 110.23 percent and does not fit.
        QTest::newRow("10 t against half of 40000 lbs") << QJsonObject{{"total_quantity", 10}, {"quantity_unit", "t"}} << lbs << 0
                                                        << CapacityRules::Verdict::DoesNotFit << 110.23;
        // Section A of 2000 kg holds 1000 kg, so the load fills it exactly; the limit itself still
        // fits.
        QTest::newRow("equal fits") << QJsonObject{{"total_quantity", 1000}, {"quantity_unit", "kg"}} << kg << 0
                                    << CapacityRules::Verdict::Fits << 100.0;
        // The share 33.9 is cut to 33, not rounded: 33 percent of 2000 kg is 660 kg and the load
        // gives exactly 100. With 33.9 it would be about 97.3.
        QTest::newRow("share cut to 33") << QJsonObject{{"total_quantity", 660}, {"quantity_unit", "kg"}} << kg << 1
                                         << CapacityRules::Verdict::Fits << 100.0;
        // A load in m³ is held against the cargo capacity: 5 of the 10 m³ in section A.
        QTest::newRow("volume") << QJsonObject{{"total_quantity", 5}, {"quantity_unit", "m³"}} << litres << 0
                                << CapacityRules::Verdict::Fits << 50.0;
        // A vehicle without a capacity is refused with a load of 0, which avoids a division by
        // zero. An unknown unit is different: nothing can be compared, so the verdict is
        // CannotCheck.
        QTest::newRow("no capacity") << QJsonObject{{"total_quantity", 5}, {"quantity_unit", "kg"}} << sections << 0
                                     << CapacityRules::Verdict::DoesNotFit << 0.0;
        QTest::newRow("unknown unit") << QJsonObject{{"total_quantity", 12}, {"quantity_unit", "sacks"}} << kg << 0
                                      << CapacityRules::Verdict::CannotCheck << 0.0;
        // 100 t against 1000 kg would be 10000 percent; the figure stops at 999 while the verdict
        // stays the same.
        QTest::newRow("load capped") << QJsonObject{{"total_quantity", 100}, {"quantity_unit", "t"}} << kg << 0
                                     << CapacityRules::Verdict::DoesNotFit << 999.0;
    }
    void capacity()
    {
        QFETCH(QJsonObject, auction);
        QFETCH(QJsonObject, vehicle);
        QFETCH(int, section);
        QFETCH(CapacityRules::Verdict, verdict);
        QFETCH(double, percent);
        const VehicleRecord record(vehicle);
        const CapacityRules::Check check = CapacityRules::check(auction, record, record.sections(), section, false);
        QCOMPARE(check.verdict, verdict);
        // The expected percentages are written with two decimals, so the comparison allows for the
        // rest.
        QVERIFY2(std::abs(check.loadPercent - percent) < 0.01, qPrintable(QString::number(check.loadPercent)));
    }

    void noSectionMeansTheWholeVehicle()
    {
        // No sections and no chosen index mean that the load may use all of the vehicle.
        QCOMPARE(CapacityRules::sectionShare({}, std::nullopt), 100);
        const VehicleRecord vehicle(QJsonObject{{"payload_capacity", 1000}, {"payload_unit", "kg"}});
        const CapacityRules::Check check = CapacityRules::check(QJsonObject{{"total_quantity", 1}}, vehicle, {}, std::nullopt, false);
        QCOMPARE(check.share, 100);
        QCOMPARE(check.verdict, CapacityRules::Verdict::Fits);   // 1 t (the default unit) is 1000 kg
    }

    void theVehicleIsChosenForTheDriver()
    {
        state->_selectedAuction = AuctionRecord(QJsonObject{{"wagon_type", "refrigerated"}});
        QVERIFY(resultOf(state->_showVehicleSelectionModal()));
        // The id keeps its JSON type as the number 41; a text "41" would not be equal, as in
        // ownBidRows().
        QCOMPARE(state->_selectedVehicleId, std::optional(QJsonValue(41)));
        QVERIFY(state->_vehicleSections.isEmpty());
        // The vehicle has no sections, so no index may be set, and the capacity check then counts
        // the whole vehicle.
        QCOMPARE(state->_selectedSectionIndex, std::nullopt);

        // The driver does have a vehicle, but not of this type, and this must give another notice
        // than an empty garage does.
        state->_selectedAuction = AuctionRecord(QJsonObject{{"wagon_type", "grain"}});
        QVERIFY(!resultOf(state->_showVehicleSelectionModal()));
        QCOMPARE(notices.last().second, u"None of your vehicles match"_s);
        // The new answer takes effect only because each selection loads the vehicles again and
        // does not reuse the list from the calls above.
        backend->on("GET", "/api/rovento/vehicles/:name").reply(200, QJsonObject{{"success", true}, {"vehicles", QJsonArray()}});
        QVERIFY(!resultOf(state->_showVehicleSelectionModal()));
        QCOMPARE(notices.last().second, u"No vehicles registered"_s);
    }
};

QTEST_MAIN(TestDriverBiddingSheet)
#include "tst_driver_bidding_sheet.moc"
