// The driver map's state against a fake backend: the start-up's requests and whom they name,
// the payout check, the timers that start only after it, each load's success and failures
// (what is kept, what is emptied), the position and the camera, the locate and zoom buttons,
// clearing the route, the background product look-ups, the geocoder's request, countdowns on
// the fake clock, and a state that goes away while its loads run.
#include "config/api_config.h"
#include "config/geocoding_service.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Orders 13 and 14 differ in how they lack goods, one with an empty item list and one with no
// list, and the load drops both. Order 11 carries an auction id of its own, while order 12 has
// none and depends on mapAuctions for its auction.
const QJsonArray mapOrders{
    QJsonObject{{"id", 11}, {"amount", 120}, {"pickup_lat", 52.52}, {"pickup_lng", 13.40}, {"active_auction_id", 900},
                {"items", QJsonArray{QJsonObject{{"id", 501}, {"name", "Milk"}}}}},
    QJsonObject{{"id", 12}, {"amount", 80}, {"pickup_lat", 52.51}, {"pickup_lng", 13.39}, {"items", QJsonArray{QJsonObject{{"id", 502}}}}},
    QJsonObject{{"id", 13}, {"amount", 80}, {"items", QJsonArray{}}},
    QJsonObject{{"id", 14}, {"amount", 80}},
};

// The one auction points at order 12 through order_id. Its pickup, 52.50/13.38, differs slightly
// from the order's own 52.51/13.39.
const QJsonObject mapAuctions{
    {"success", true},
    {"auctions", QJsonArray{QJsonObject{{"id", 70}, {"order_id", 12}, {"status", "active"}, {"starting_price", 80},
                                        {"pickup_lat", 52.50}, {"pickup_lng", 13.38}}}}};

// Holds the three fields of a payout account that passes the check. The masked row of
// payoutCheck_data shows that a present but masked iban is not enough.
const QJsonObject usableProfile{
    {"success", true},
    {"user", QJsonObject{{"iban", "DE89370400440532013000"}, {"swift_bic", "COBADEFFXXX"}, {"account_holder_name", "Dario"}}}};

QJsonObject acceptancesReply(const QJsonArray &rows)
{
    return {{"success", true}, {"acceptances", rows}};
}

// Keeps the list's order and any duplicates, so comparing with a literal list checks sequence and
// count as well as membership. Ids are turned into text, which is why the expected values are
// strings.
QStringList idsOf(const MapOrderList &orders)
{
    QStringList ids;
    for (const MapOrder &order : orders)
        ids << MapRules::idText(order.value("id"_L1));
    return ids;
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and again for each data row, so
// no row sees the requests or settings of another. Tests that need one method alone build the
// state with StartUp::Idle; the others let the constructor start its loads.
class TestDriverMapState : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Replaced by each init; tests set its service, permission and answer before asking for a
    // position and read its counters afterwards.
    FakeLocation *location = nullptr;
    // Created in init and destroyed first in cleanup, so a test never shares routes or recorded
    // requests with the one before.
    std::unique_ptr<FakeServer> backend;

    void serveDefaults()
    {
        backend->on("GET", "/api/rovento/orders").reply(200, mapOrders);
        backend->on("GET", "/api/auctions/active").reply(200, mapAuctions);
        // Order 15 is absent from mapOrders, so wherever it shows up on the map it can have come
        // from the acceptances alone.
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptancesReply({QJsonObject{{"order_id", 15}, {"status", "accepted"}, {"acceptance_status", "accepted"}, {"pickup_lat", 52.5},
                                                      {"pickup_lng", 13.4}, {"amount", 60}}}));
        backend->on("GET", "/api/rovento/vehicles/:user")
            .reply(200, QJsonObject{{"success", true}, {"vehicles", QJsonArray{QJsonObject{{"id", 1}, {"vehicle_type", "refrigerated"}}}}});
        backend->on("GET", "/api/rovento/profile/:user").reply(200, usableProfile);
        // Product 501 has a point of its own, far from its order's pickup. Any other id gets a
        // successful answer without coordinates, the case in which a look-up works but places
        // nothing.
        backend->on("GET", "/api/rovento/products/:id").handle([](const FakeRequest &request) {
            const bool known = request.params.value(u"id"_s) == "501"_L1;
            return FakeResponse::json(200, known ? QJsonObject{{"id", 501}, {"lat", 48.1}, {"lng", 11.5}} : QJsonObject{{"id", 502}});
        });
    }

    // A state whose start-up has ended: loads answered, look-ups done, timers running.
    std::unique_ptr<RoventoMapsPageState> started()
    {
        auto state = std::make_unique<RoventoMapsPageState>();
        // QVERIFY leaves the enclosing function with a plain return, which a function returning a
        // unique_ptr can't compile; the lambda returns void and gives it a place to go. If a wait
        // fails, the failure is recorded but the state is still returned and the calling test goes
        // on.
        [&] {
            // The timers are created after the payout check, so this wait comes first. An
            // in-flight count of zero would not by itself show that the timers exist.
            QVERIFY(waitUntil([&] { return state->_auctionTimer != nullptr; }));
            QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }

    QList<FakeRequest> requestsTo(const QString &path) const { return backend->requests("GET", path); }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Time-outs of 1.5 s and a 1.5 s refresh: long enough for any answer of the fake server
        // under the sanitizers, short enough for the timer tests.
        fakes.clock->scale = 0.05;
        location = FakeLocation::install();
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        // The accepted orders are static and outlive a state, so without this an acceptance loaded
        // by one test would appear in the next one's filtered orders.
        RoventoMapsPageState::_acceptedOrders.clear();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Geocoding has an origin separate from the backend's. Pointing it at the fake server
        // keeps address searches off the network and lets tests inspect them.
        GeocodingService::setOriginForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // The space and the slash are deliberate: put into a URL path unescaped, the slash would
        // split the name into two segments.
        fakes.preferences->setString(u"username"_s, u"driver 42/x"_s);
        fakes.preferences->setString(u"user_id"_s, u"7"_s);
    }
    void cleanup()
    {
        // The server goes before the wait, so requests it was told never to answer lose their
        // connection instead of holding the count up. Waiting for zero then keeps a coroutine of
        // this test from running on into the next.
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        // Removes the override, so the origin is again derived from the configuration.
        GeocodingService::setOriginForTesting(std::nullopt);
    }

    // --- start-up ---

    void startUpLoadsAndNamesTheDriver()
    {
        // The requests of one start-up are counted: the refresh keeps its real 30 s, so no tick
        // adds its own while the waits run under load.
        fakes.clock->scale = 1.0;
        serveDefaults();
        // Returns after the look-ups too, so the counts and the placed orders below are final.
        const auto state = started();
        QCOMPARE(requestsTo(u"/api/rovento/orders"_s).size(), 1);
        QCOMPARE(requestsTo(u"/api/auctions/active"_s).size(), 1);
        QCOMPARE(requestsTo(u"/api/rovento/driver-acceptances/7"_s).size(), 1);
        // The name stays one path segment.
        const QList<FakeRequest> vehicles = requestsTo(u"/api/rovento/vehicles/driver 42/x"_s);
        QCOMPARE(vehicles.size(), 1);
        // The fake server's path is already decoded and can't show how the name was sent. The raw
        // path does: the space went out as %20 and the slash as %2F.
        QCOMPARE(vehicles[0].rawPath, QByteArray("/api/rovento/vehicles/driver%2042%2Fx"));
        QCOMPARE(requestsTo(u"/api/rovento/profile/driver 42/x"_s).size(), 1);
        for (const FakeRequest &request : backend->requests())
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-drv"));
        // Orders with items only; the look-ups placed the first at its product.
        QCOMPARE(idsOf(state->_orders), (QStringList{u"11"_s, u"12"_s}));
        // The list holds what the backend sent, one auction. The synthetic one for order 11 is not
        // added here; it shows in the filtered orders further down.
        QCOMPARE(state->_auctions.size(), 1);
        QCOMPARE(RoventoMapsPageState::_acceptedOrders.size(), 1);
        QCOMPARE(state->_driverVehicles.size(), 1);
        QVERIFY(!state->_isLoadingVehicles);
        QCOMPARE(state->_currentLocation, std::optional(LatLng{52.520008, 13.404954}));
        // The counts add up to two although three orders are shown on the map: the acceptance of
        // order 15 adds no third entry.
        QCOMPARE(state->_priceDistribution, (std::array<int, 10>{0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
        // 11 by its synthetic auction, 12 by its backend auction, 15 by its acceptance.
        QCOMPARE(idsOf(state->_filteredOrders()), (QStringList{u"11"_s, u"12"_s, u"15"_s}));
        QVERIFY(!state->m_mapsLocked);
        // The successful check is remembered, which lets a later one answer without asking for the
        // profile.
        QCOMPARE(fakes.preferences->boolean(u"rovento_payout_account_verified"_s), std::optional(true));
        QVERIFY(!DriverSignals::hideDockNotifier().value());
    }

    void nothingGoesOutWithoutAnIdentity()
    {
        fakes.clock->scale = 1.0;   // one start-up's requests, as above
        serveDefaults();
        // Takes away both the user name and the user id. The token lives in the secure store and
        // stays, so the orders request, which names nobody, can still go out.
        fakes.preferences->clear();
        const auto state = started();
        QVERIFY(requestsTo(u"/api/rovento/orders"_s).size() == 1);
        for (const FakeRequest &request : backend->requests()) {
            QVERIFY2(!request.path.startsWith("/api/rovento/driver-acceptances"_L1), qPrintable(request.path));
            QVERIFY2(!request.path.startsWith("/api/rovento/vehicles"_L1), qPrintable(request.path));
            QVERIFY2(!request.path.startsWith("/api/rovento/profile"_L1), qPrintable(request.path));
        }
        // The loading flag must end even when no vehicle request is sent, or the page would go on
        // showing a load that never started.
        QVERIFY(!state->_isLoadingVehicles);
        // With no name there is no profile to ask for, so the check can't succeed and the maps
        // stay locked.
        QVERIFY(state->m_mapsLocked);
    }

    // --- the payout check ---

    void payoutCheck_data()
    {
        QTest::addColumn<bool>("verifiedBefore");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("profileRequests");
        const QByteArray usable = QJsonDocument(usableProfile).toJson();
        // The body is an empty object that could not pass the check. A true result with zero
        // requests therefore comes from the stored flag alone.
        QTest::newRow("already verified") << true << 200 << QByteArray("{}") << true << 0;
        QTest::newRow("usable account") << false << 200 << usable << true << 1;
        QTest::newRow("masked iban") << false << 200
                                     << QByteArray(R"({"success": true, "user": {"iban": "DE89••••••••0532013000", "swift_bic": "COBADEFFXXX", "account_holder_name": "D"}})")
                                     << false << 1;
        QTest::newRow("success false") << false << 200 << QByteArray(R"({"success": false, "user": {}})") << false << 1;
        // The body is the usable profile and the status is 404, so a check that read the body
        // without looking at the status would wrongly pass.
        QTest::newRow("refused") << false << 404 << usable << false << 1;
        QTest::newRow("malformed") << false << 200 << QByteArray("{\"success\": tru") << false << 1;
    }
    void payoutCheck()
    {
        QFETCH(bool, verifiedBefore);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, usable);
        QFETCH(int, profileRequests);
        serveDefaults();
        // Drops the defaults just registered, leaving the profile route below as the one the check
        // can reach.
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/profile/:user").replyRaw(status, body);
        if (verifiedBefore)
            fakes.preferences->setBoolean(u"rovento_payout_account_verified"_s, true);
        // Idle keeps the constructor from running its own payout check, which would add to the
        // request count and could store the flag before the call under test.
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        QCOMPARE(resultOf(state._hasPayoutAccountConfigured()), usable);
        QCOMPARE(requestsTo(u"/api/rovento/profile/driver 42/x"_s).size(), profileRequests);
        // False is never stored.
        QCOMPARE(fakes.preferences->boolean(u"rovento_payout_account_verified"_s).has_value(), usable);
    }

    void timersStartOnceTheCheckAnswered()
    {
        serveDefaults();
        backend->clearRoutes();
        serveDefaults();
        // The delay holds the check open long enough to look at the state while its loads are
        // already out.
        backend->on("GET", "/api/rovento/profile/:user").reply(200, usableProfile).delay(300ms);
        auto state = std::make_unique<RoventoMapsPageState>();
        // The auctions request arrives while the profile answer is still pending, so the loads
        // don't wait for the check; the timers do.
        QVERIFY(waitUntil([&] { return requestsTo(u"/api/auctions/active"_s).size() == 1; }));
        QVERIFY(!state->_auctionTimer);
        QVERIFY(!state->_locationTimer);
        QVERIFY(waitUntil([&] { return state->_auctionTimer != nullptr; }));
        QVERIFY(state->_locationTimer->isActive());
        // With the scale of 0.05 set in init, 30 s becomes 1.5 s. Comparing against the scaled
        // value keeps the check right if the scale changes.
        QCOMPARE(std::chrono::milliseconds(state->_auctionTimer->interval()), Platform::clock().scaled(30s));
        // A tick reloads the auctions, and the open orders and acceptances with them.
        QVERIFY(waitUntil([&] {
            // The start-up accounts for the first of each, so a count of two needs a tick. The
            // position has a timer of its own and is counted through the fake location.
            return requestsTo(u"/api/auctions/active"_s).size() >= 2 && requestsTo(u"/api/rovento/orders"_s).size() >= 2
                && requestsTo(u"/api/rovento/driver-acceptances/7"_s).size() >= 2 && location->positionRequests >= 2;
        }));
        state.reset();
    }

    // --- loads and their failures ---

    void ordersFailuresKeepTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::newRow("refused") << 500 << QByteArray("[]") << false;
        QTest::newRow("malformed") << 200 << QByteArray("[{") << false;
        // A list is expected, so an object is a failure even with status 200.
        QTest::newRow("error object") << 200 << QByteArray(R"({"error": "db down"})") << false;
        // One bad element rejects the whole answer. Had the load skipped it and taken the rest,
        // order 1 would have replaced the list.
        QTest::newRow("an element that is no object") << 200 << QByteArray(R"([{"id": 1, "items": [1]}, 5])") << false;
        QTest::newRow("items of the wrong type") << 200 << QByteArray(R"([{"id": 1, "items": "x"}])") << false;
        QTest::newRow("time-out") << 200 << QByteArray() << true;
    }
    // Runs the load twice, first with good answers and then with the row's failure. The list must
    // be filled before the failure, or keeping it could not be told from never having had it.
    void ordersFailuresKeepTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        serveDefaults();
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        finish(state._loadOrders());
        QCOMPARE(idsOf(state._orders), (QStringList{u"11"_s, u"12"_s}));
        backend->clearRoutes();
        if (silent)
            backend->on("GET", "/api/rovento/orders").noAnswer();
        else
            backend->on("GET", "/api/rovento/orders").replyRaw(status, body);
        // In the silent row this returns when the scaled time-out of 1.5 s ends the request.
        finish(state._loadOrders());
        QCOMPARE(idsOf(state._orders), (QStringList{u"11"_s, u"12"_s}));
    }

    // Auctions behave the opposite way to orders: a failed load empties the list instead of
    // keeping it. A row's last column is the number of auctions left after the second load.
    void auctionAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kept");
        // The success flag may be text, and the list may sit under data. The number 3 is skipped
        // without rejecting the answer, so two elements leave one auction, unlike in the orders
        // load.
        QTest::newRow("success as text, list under data") << 200 << QByteArray(R"({"success": "true", "data": [{"order_id": 1}, 3]})") << 1;
        // The auctions key wins over data when both are there; taking the empty data list would
        // leave nothing.
        QTest::newRow("success 1, list under auctions") << 200 << QByteArray(R"({"success": 1, "auctions": [{"order_id": 1}], "data": []})") << 1;
        QTest::newRow("success false") << 200 << QByteArray(R"({"success": false, "auctions": [{"order_id": 1}]})") << 0;
        // A list without the surrounding object carries no success flag and counts as a failure.
        QTest::newRow("bare list") << 200 << QByteArray(R"([{"order_id": 1}])") << 0;
        QTest::newRow("malformed") << 200 << QByteArray("{") << 0;
        QTest::newRow("refused") << 503 << QByteArray("busy") << 0;
    }
    void auctionAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kept);
        serveDefaults();
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        finish(state._loadAuctions());
        // The list must hold something before the failing answer, so that the rows expecting zero
        // show it being emptied.
        QCOMPARE(state._auctions.size(), 1);
        backend->clearRoutes();
        backend->on("GET", "/api/auctions/active").replyRaw(status, body);
        ConsoleCapture console;
        finish(state._loadAuctions());
        QCOMPARE(state._auctions.size(), kept);
        if (status != 200)
            QVERIFY(console.contains(u"❌ Failed to load auctions: "_s + QString::number(status)));
    }

    // The inner block destroys the first page before the second is built, so the static list is
    // the one way for order 15 to get across.
    void acceptancesOutliveThePage()
    {
        serveDefaults();
        {
            const auto first = started();
            QCOMPARE(RoventoMapsPageState::_acceptedOrders.size(), 1);
        }
        // A failed load keeps them, and a new page starts with them.
        backend->clearRoutes();
        serveDefaults();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(500, QJsonObject{});
        RoventoMapsPageState second(nullptr, RoventoMapsPageState::StartUp::Idle);
        // No load has run on this page yet, so its own orders and auctions are empty and the kept
        // acceptance is the sole entry.
        QCOMPARE(idsOf(second._filteredOrders()), QStringList{u"15"_s});
        finish(second._loadAcceptedOrders());
        QCOMPARE(RoventoMapsPageState::_acceptedOrders.size(), 1);
    }

    // Covers failure and overlap in one state, in this order: the first load fills the list, the
    // failures must leave it, and the last, empty answer clears it.
    void vehicleLoads()
    {
        serveDefaults();
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        finish(state._loadDriverVehicles());
        QCOMPARE(state._driverVehicles.size(), 1);
        // A refusal and a malformed answer keep the vehicles and end the loading.
        for (const QByteArray &answer : {QByteArray(R"({"success": false})"), QByteArray(R"({"success": "yes", "vehicles": []})")}) {
            backend->clearRoutes();
            backend->on("GET", "/api/rovento/vehicles/:user").replyRaw(200, answer);
            finish(state._loadDriverVehicles());
            QCOMPARE(state._driverVehicles.size(), 1);
            QVERIFY(!state._isLoadingVehicles);
        }
        // A second load while one runs sends nothing more.
        backend->clearRoutes();
        // The delay keeps the first load waiting while the second is called. The answer is a valid
        // empty list, which does replace the vehicles, unlike a failure.
        backend->on("GET", "/api/rovento/vehicles/:user").reply(200, QJsonObject{{"success", true}, {"vehicles", QJsonArray{}}}).delay(100ms);
        // Forgets the requests of the loads above, so the count below covers the overlapping pair
        // alone.
        backend->clearRequests();
        // A QCoro task starts running when it is called, not when it is awaited. The first load
        // has therefore marked itself as running before the next line calls the second.
        QCoro::Task<void> running = state._loadDriverVehicles();
        finish(state._loadDriverVehicles());
        // The task can be moved but not copied, hence the move into finish.
        finish(std::move(running));
        QCOMPARE(backend->requests().size(), 1);
        QVERIFY(state._driverVehicles.isEmpty());
    }

    // --- position and camera ---

    void aFailedFixKeepsTheLastPosition_data()
    {
        QTest::addColumn<bool>("serviceOff");
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("error");
        QTest::newRow("service off") << true << int(LocationPermission::Always) << false;
        QTest::newRow("refused") << false << int(LocationPermission::Denied) << false;
        QTest::newRow("refused for good") << false << int(LocationPermission::DeniedForever) << false;
        // Service and permission are both fine here and the position request itself fails, the one
        // row that gets as far as an error.
        QTest::newRow("time-out") << false << int(LocationPermission::Always) << true;
    }
    void aFailedFixKeepsTheLastPosition()
    {
        QFETCH(bool, serviceOff);
        QFETCH(int, permission);
        QFETCH(bool, error);
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        // Without a viewport the map controller ignores camera changes, and the centre and zoom
        // checked below would stay at their starting values.
        state._mapController->setViewportSize({400, 800});
        state._isMapReady = true;
        // A good fix first gives the state a position to keep and moves the camera to it at zoom
        // 13.
        finish(state._getCurrentLocation());
        QCOMPARE(state._currentLocation, std::optional(LatLng{52.520008, 13.404954}));
        QCOMPARE(state._mapController->camera().center, (LatLng{52.520008, 13.404954}));
        QCOMPARE(state._mapController->zoom(), 13.0);
        location->serviceEnabled = !serviceOff;
        location->permission = LocationPermission(permission);
        // In the service and permission rows a fix at 1/1 is ready to be delivered. A load that
        // skipped either check would take it, and the position compared below would change.
        if (error)
            location->answer = PositionResult{std::nullopt, u"Timed out"_s};
        else
            location->answer = PositionResult{PositionFix{1, 1, 5}, {}};
        finish(state._getCurrentLocation());
        QCOMPARE(state._currentLocation, std::optional(LatLng{52.520008, 13.404954}));
    }

    // Permission while the app is in use leads to one further request, but the answer does not
    // block the fix: the position is taken all the same.
    void whileInUseAsksOnceMore()
    {
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        location->permission = LocationPermission::WhileInUse;
        finish(state._getCurrentLocation());
        QCOMPARE(location->permissionRequests, 1);
        QVERIFY(state._currentLocation);
        QCOMPARE(location->lastAccuracy, PositionAccuracy::High);
    }

    // Presses the button twice on one state, first with the service off and then on, so the
    // notices add up and the second press is read at index 1.
    void locateButton()
    {
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        state._mapController->setViewportSize({400, 800});
        QSignalSpy notices(&state, &RoventoMapsPageState::notice);
        location->serviceEnabled = false;
        finish(state._showCurrentLocation());
        QCOMPARE(location->serviceChecks, 1);   // tried once more
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].value<NotificationType>(), NotificationType::warning);
        QCOMPARE(notices[0][1].toString(), u"Could not get location. Please enable GPS and location permissions."_s);
        location->serviceEnabled = true;
        finish(state._showCurrentLocation());
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].value<NotificationType>(), NotificationType::success);
        QCOMPARE(notices[1][1].toString(), u"Centered on your location"_s);
        QCOMPARE(state._mapController->camera().center, (LatLng{52.520008, 13.404954}));
        // The button zooms in closer than the plain position load, which uses 13.
        QCOMPARE(state._mapController->zoom(), 15.0);
    }

    void zoomButtons()
    {
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        const MapCamera before = state._mapController->camera();
        // The light haptic comes even though the camera can't move yet; the press is felt whether
        // or not it has an effect.
        state._zoomMap(1);
        QCOMPARE(state._mapController->camera(), before);   // no view yet: nothing happens
        QCOMPARE(fakes.haptics->events, QStringList{u"light"_s});
        state._mapController->setViewportSize({400, 800});
        // Starting half a step below the limit makes the clamp visible: 18.5 + 1 would be 19.5 and
        // is held at 19.
        state._mapController->move({52.5, 13.4}, 18.5);
        state._zoomMap(1);
        QCOMPARE(state._mapController->zoom(), 19.0);   // the map's upper limit
        state._zoomMap(-1);
        // The step down starts from the clamped 19 and gives 18. Had the overshoot of 19.5 been
        // kept, it would give 18.5.
        QCOMPARE(state._mapController->zoom(), 18.0);
        QCOMPARE(state._mapController->center(), (LatLng{52.5, 13.4}));
    }

    // The route fields are set by hand, so no route has to be computed. The checks follow the
    // signal without a wait, which requires the state to handle it synchronously.
    void clearingTheRoute()
    {
        RoventoMapsPageState state;
        state._routePoints = {{52.5, 13.4}, {52.6, 13.5}};
        state._routeInfo = QJsonObject{{"distance", 12}};
        state._isShowingRoute = true;
        QVERIFY(state.isRoutePreviewed());
        DriverSignals::hideDockNotifier().set(true);
        DriverSignals::clearRouteNotifier().set(true);
        QVERIFY(!state.isRoutePreviewed());
        QVERIFY(state._routePoints.isEmpty());
        QVERIFY(!state._routeInfo);
        QVERIFY(!DriverSignals::hideDockNotifier().value());
        // Set back, so the next request is heard too.
        QVERIFY(!DriverSignals::clearRouteNotifier().value());
        state._isShowingRoute = true;
        DriverSignals::clearRouteNotifier().set(true);
        QVERIFY(!state._isShowingRoute);
    }

    // --- background look-ups and the geocoder ---

    void oneLookUpPerProduct()
    {
        serveDefaults();
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        // The look-ups go on after _loadOrders has finished, so the spy is connected before the
        // load to be sure of catching their end.
        QSignalSpy finished(&state, &RoventoMapsPageState::enrichmentFinished);
        finish(state._loadOrders());
        QVERIFY(waitUntil([&] { return finished.size() == 1; }));
        QCOMPARE(requestsTo(u"/api/rovento/products/501"_s).size(), 1);
        QCOMPARE(requestsTo(u"/api/rovento/products/502"_s).size(), 1);
        QCOMPARE(state._productCoordinates.value(501), std::optional(LatLng{48.1, 11.5}));
        // Product 502 is stored as an entry without a value. That tells "asked, has no point" from
        // "never asked", and is what stops a repeated request.
        QVERIFY(state._productCoordinates.contains(502) && !state._productCoordinates.value(502));
        QVERIFY(state._productCoordinateRequests.isEmpty());
        // A second load asks for neither again, the one without a point included.
        finish(state._loadOrders());
        // The signal comes after the second load too, although there was nothing left to look up,
        // so a listener can rely on it for each load.
        QVERIFY(waitUntil([&] { return finished.size() == 2; }));
        // Two orders requests and two product look-ups make four. Asking again for 502 would make
        // five.
        QCOMPARE(backend->requests().size(), 4);
        bool approximate = true;
        // The item's id is the text "501" while the cache key is the number 501, so the look-up
        // has to convert it. The flag starts as true, so the false checked below must have been
        // written by the call.
        QCOMPARE(state._getPickupCoordinatesSync(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "501"}}}}}, &approximate),
                 (LatLng{48.1, 11.5}));
        QVERIFY(!approximate);
    }

    void failedLookUpsStoreNothing_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::newRow("refused") << false;
        QTest::newRow("time-out") << true;
    }
    // Calls the look-up directly for a product that no order mentions, so the requests counted
    // come from these two calls.
    void failedLookUpsStoreNothing()
    {
        QFETCH(bool, hang);
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        if (hang)
            backend->on("GET", "/api/rovento/products/:id").noAnswer();
        else
            backend->on("GET", "/api/rovento/products/:id").reply(500, QJsonObject{});
        finish(state._fetchProductCoordinatesAsync(9));
        // A failure leaves an entry without a point, the same as a product that has none. The
        // second call below finds it and sends nothing, which keeps the count at one.
        QVERIFY(state._productCoordinates.contains(9));
        QVERIFY(!state._productCoordinates.value(9));
        QVERIFY(state._productCoordinateRequests.isEmpty());
        finish(state._fetchProductCoordinatesAsync(9));
        QCOMPARE(backend->requests().size(), 1);
    }

    void geocodingGetsNoToken()
    {
        // The search service gives coordinates as text and names the longitude lon, unlike the
        // backend's numbers and lng.
        backend->on("GET", "/search").reply(200, QJsonArray{QJsonObject{{"lat", "52.48"}, {"lon", "13.43"}}});
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        // The house number tries to add a query parameter. It must arrive inside q, with the real
        // limit still 1, which the checks below confirm.
        const QJsonObject address{{"street", "Karl-Marx-Straße"}, {"house_number", "1&limit=50"}, {"zip_code", "12043"}, {"city", "Berlin"}};
        QCOMPARE(resultOf(state._geocodeDeliveryAddress(address)), std::optional(LatLng{52.48, 13.43}));
        // Reading with value(0) gives an empty request if none was sent, so the test fails on a
        // comparison instead of reading past the end.
        const FakeRequest sent = backend->requests().value(0);
        // A token is in the secure store from init, so its absence here means it was left out, not
        // that there was none to send.
        QVERIFY(!sent.hasHeader("Authorization"));
        QCOMPARE(sent.header("User-Agent"), QByteArray("PenviraApp/1.0"));
        QCOMPARE(sent.query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"Karl-Marx-Straße 1&limit=50, 12043 Berlin, Germany"_s);
        QCOMPARE(sent.query.queryItemValue(u"limit"_s), u"1"_s);
        QCOMPARE(sent.query.queryItemValue(u"format"_s), u"json"_s);
        backend->clearRoutes();
        backend->on("GET", "/search").reply(200, QJsonArray{});
        QCOMPARE(resultOf(state._geocodeDeliveryAddress(address)), std::nullopt);
        backend->clearRoutes();
        // Silence and an empty result look the same to the caller: both give no position.
        backend->on("GET", "/search").noAnswer();
        QCOMPARE(resultOf(state._geocodeDeliveryAddress(address)), std::nullopt);
    }

    void geocodingServiceOrigin_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("developmentBuild");
        QTest::addColumn<QString>("used");
        // The trailing slash is cut off, so a path can be appended without doubling it.
        QTest::newRow("https") << u"https://geo.example/"_s << false << u"https://geo.example"_s;
        // Refused even in a development build: the exception for plain http covers loopback and no
        // other host.
        QTest::newRow("plain http elsewhere") << u"http://geo.example"_s << true << QString();
        QTest::newRow("loopback while developing") << u"http://127.0.0.1:8088"_s << true << u"http://127.0.0.1:8088"_s;
        QTest::newRow("loopback in a deployment build") << u"http://127.0.0.1:8088"_s << false << QString();
        QTest::newRow("a query would be kept") << u"https://geo.example/?key=1"_s << false << QString();
    }
    void geocodingServiceOrigin()
    {
        QFETCH(QString, configured);
        QFETCH(bool, developmentBuild);
        QFETCH(QString, used);
        ApiConfig::setDevelopmentBuildForTesting(developmentBuild);
        GeocodingService::setOriginForTesting(configured);
        QCOMPARE(GeocodingService::origin(), used);
        // An unusable origin must also give an empty search URL, so no request can be built from a
        // setting that was refused.
        QCOMPARE(GeocodingService::searchUrl(u"x"_s).isEmpty(), used.isEmpty());
        // Undoes the build flag of this row and then points the base URL at the fake server again,
        // as init had left it.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }

    // With the override removed, the geocoder's origin follows the backend's: a listed local
    // backend answers searches itself, while a base URL not on that list leads to an https
    // service.
    void theDevelopmentBackendAnswersSearches()
    {
        const QStringList local = ApiConfig::localBackendUrls();
        QVERIFY(!local.isEmpty());
        GeocodingService::setOriginForTesting(std::nullopt);
        ApiConfig::setBaseUrlForTesting(local.first());
        QCOMPARE(GeocodingService::origin(), local.first());
        ApiConfig::setBaseUrlForTesting(backend->origin());
        QVERIFY(GeocodingService::origin().startsWith("https://"_L1));   // the deployment's service
    }

    void countdownFollowsTheClock()
    {
        fakes.clock->current = QDateTime(QDate(2030, 1, 1), QTime(10, 0), QTimeZone::utc());
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        const AuctionRecord auction(QJsonObject{{"order_id", 1}, {"end_time", "2030-01-01T11:00:30Z"}});
        // Puts the auction in directly, so no load or backend answer takes part and the clock is
        // the one thing that changes.
        state.setMapData({}, {auction}, {});
        QCOMPARE(state._formatCountdown(state._getAuctionRemainingTime(auction)), u"1h 0m 30s"_s);
        QCOMPARE(state._filteredAuctions().size(), 1);
        // From 10:00:00 to 11:00:30 are 3630 s, shown as 1h 0m 30s. Adding 3631 s puts the clock
        // one second past the end, where the text changes and the filter drops the auction.
        fakes.clock->current = fakes.clock->current.addSecs(3631);
        QCOMPARE(state._formatCountdown(state._getAuctionRemainingTime(auction)), u"Expired"_s);
        QVERIFY(state._filteredAuctions().isEmpty());
    }

    // --- going away ---

    void closingMidLoadTouchesNothing()
    {
        serveDefaults();
        // Removes the quick default answers, so the five delayed routes below are the ones that
        // answer.
        backend->clearRoutes();
        for (const char *path : {"/api/rovento/orders", "/api/auctions/active", "/api/rovento/vehicles/:user",
                                 "/api/rovento/profile/:user"})
            backend->on("GET", path).reply(200, QJsonObject{{"success", true}}).delay(150ms);
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptancesReply({QJsonObject{{"order_id", 99}}}))
            .delay(150ms);
        // The position stays unanswered until answerPending, which lets the test deliver it after
        // the state is gone.
        location->holdRequests = true;
        auto state = std::make_unique<RoventoMapsPageState>();
        // The four paths of the loop and the acceptances make five. Waiting for them proves that
        // the loads are under way when the state is destroyed.
        QVERIFY(backend->waitForRequests(5));
        state.reset();
        // The fix arrives for a state that no longer exists, and the load waiting for it must end
        // without touching a member. The HTTP answers, delayed by 150 ms, do the same in the wait
        // below.
        location->answerPending();
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        // The acceptances still reach the next page.
        QCOMPARE(RoventoMapsPageState::_acceptedOrders.size(), 1);
    }

    void vehicleMatchingUsesTheLoadedVehicles()
    {
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        // The second vehicle has no type, so it can match a frozen load through its model name
        // alone. The flatbed comes first and must be passed over.
        state._driverVehicles = {VehicleRecord(QJsonObject{{"id", 1}, {"vehicle_type", "flatbed"}}),
                                 VehicleRecord(QJsonObject{{"id", 2}, {"vehicle_model", "Thermo King"}})};
        QCOMPARE(state._getMatchingVehicle(u"frozen"_s)->idText(), u"2"_s);
        // A vehicle that is merely available is no substitute: with no match the result is empty,
        // and callers have to check before using it.
        QVERIFY(!state._getMatchingVehicle(u"oil"_s));
    }

    void quantities_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The point format writes 12000 without a thousands separator, although its sample text
        // "1,234.56" has one.
        QTest::newRow("whole, no separators") << "1,234.56" << 12000.0 << "12000";
        QTest::newRow("one decimal") << "1,234.56" << 2.5 << "2.5";
        QTest::newRow("two decimals") << "1,234.56" << 2.25 << "2.25";
        // The comma format does group thousands, so 1234.25 becomes 1.234,25, unlike the whole
        // number in the first row.
        QTest::newRow("comma format") << "1.234,56" << 1234.25 << "1.234,25";
    }
    void quantities()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, text);
        // The formatter is static and reads the shared settings at the time of the call. The next
        // init resets them, so the format does not carry over.
        AppSettings::instance().roventoNumberFormat = format;
        QCOMPARE(RoventoMapsPageState::_formatQuantity(value), text);
    }

    void userUnits()
    {
        AppSettings::instance().roventoWeightUnit = u"Pounds"_s;
        QCOMPARE(RoventoMapsPageState::_convertWeightToUserUnit(u"oz"_s, 20).unit, u"lb"_s);
        AppSettings::instance().roventoWeightUnit = u"Kilograms"_s;
        // Two tonnes become 2000 once the user's unit is kilograms.
        QCOMPARE(RoventoMapsPageState::_convertWeightToUserUnit(u"t"_s, 2).value, 2000.0);
        // Pallets have no fixed weight or volume to convert to, so the result is empty instead of
        // a guessed number.
        QCOMPARE(RoventoMapsPageState::_normalizeToBase(u"pallets"_s, 3), std::nullopt);
    }
};

// Supplies main with an application object, whose event loop the timers, network answers and
// coroutines need. The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestDriverMapState)
#include "tst_driver_map_state.moc"
