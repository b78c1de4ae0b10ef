// The navigation screen's whole start-up against a fake backend, from the first frame to the
// set-up of the trip: the stops of a trip of several orders with shared and separate pickups,
// its one saved session, the fresh order list that changes statuses and addresses (or fails
// and changes nothing), and the phase each status starts a single order in.
#include "driver_backend_fixture.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/navigation/navigation_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const LatLng setupSharedPickup{52.4996, 13.4187};
const LatLng setupOtherPickup{52.5205, 13.4094};

// One order as the orders page hands it over: its pickup, its delivery and its status.
QJsonObject setupOrder(int id, const LatLng &pickup, const LatLng &delivery, const QString &status)
{
    return {{"id", id},
            {"status", status},
            {"pickup_lat", pickup.latitude},
            {"pickup_lng", pickup.longitude},
            {"delivery_lat", delivery.latitude},
            {"delivery_lng", delivery.longitude}};
}

LatLng setupDelivery(int id)
{
    return {52.47 + (id % 100) * 0.001, 13.43 + (id % 100) * 0.001};
}

QStringList setupIds(const DriverOrderList &orders)
{
    QStringList ids;
    for (const DriverOrderRef &order : orders)
        ids << (order ? order->idText() : u"null"_s);
    return ids;
}

} // namespace

class TestDriverNavigationSetup : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Opens the screen's state for `order`, with the position, route and tracking seams held
    // still so that only the start-up's own requests reach the backend, and waits until the
    // start-up and the set-up after it have ended.
    std::unique_ptr<NavigationModalState> startedUp(const DriverOrderRef &order)
    {
        auto state = std::make_unique<NavigationModalState>(order, nullptr, nullptr);
        state->initState();
        state->getCurrentLocation = []() -> QCoro::Task<void> { co_return; };
        state->generateRoute = [] {};
        state->updateCurrentDistanceAndTime = [] {};
        state->startLocationTracking = [] {};
        state->loadSecurityCodeFromDatabase = []() -> QCoro::Task<void> { co_return; };
        state->loadWaitingTimeSettings = []() -> QCoro::Task<void> { co_return; };
        state->triggerCompletionAnimation = [this] { ++m_completionAnimations; };
        state->firstFrameDrawn();
        settle(*state);
        return state;
    }

    static void settle(const NavigationModalState &state)
    {
        QVERIFY(waitUntil([&state] { return state.startUpFinished() && NavigationModalState::loadsInFlight() == 0; }, 10s));
        // The set-up and the status check run after the next frame, behind the start-up.
        QTest::qWait(0);
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }, 10s));
    }

    void answerOrderList(const QJsonArray &orders) { backend->on("GET", "/api/rovento/orders").reply(200, orders); }
    void answerActiveOrders(const QJsonArray &orders)
    {
        backend->on("GET", "/api/rovento/driver/:id/active-orders")
            .reply(200, QJsonObject{{"success", true}, {"active_orders", orders}});
    }

    int m_completionAnimations = 0;

private slots:
    void init()
    {
        startSignedInBackend();
        fakes.clock->scale = 0.1;
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        m_completionAnimations = 0;
        backend->on("POST", "/api/navigation/start").reply(201, QJsonObject{{"success", true}});
        backend->on("GET", "/api/navigation/active/:id").reply(200, QJsonObject{{"success", true}, {"hasActiveNavigation", false}});
        backend->on("DELETE", "/api/navigation/clear-all-sessions/:id").reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/api/rovento/orders").reply(200, QJsonArray{});
        answerActiveOrders({});
    }
    void cleanup() { backend.reset(); }

    // A trip of three, two of them from one seller: each order is one pickup and one delivery
    // stop in the trip's order, the fresh statuses place the next stops, and the trip is saved
    // once under the one multi-order id made for it.
    void aTripsStopsFollowItsOrders_data()
    {
        QTest::addColumn<QStringList>("statuses");  // fresh, for 7104, 7105, 7106
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("pickupIndex");
        QTest::addColumn<int>("deliveryIndex");
        QTest::newRow("none picked up") << QStringList{"accepted", "accepted", "accepted"}
                                        << int(NavigationPhase::multiOrderPickups) << 0 << 0;
        QTest::newRow("the first picked up, as the backend spells it")
            << QStringList{"ROVENTO_PICKED_UP", "accepted", "accepted"} << int(NavigationPhase::multiOrderPickups) << 1 << 0;
        QTest::newRow("only the second picked up")
            << QStringList{"accepted", "picked_up", "accepted"} << int(NavigationPhase::multiOrderPickups) << 0 << 0;
        QTest::newRow("all picked up") << QStringList{"picked_up", "picked_up", "picked_up"}
                                       << int(NavigationPhase::multiOrderDeliveries) << 3 << 0;
        QTest::newRow("the first delivered") << QStringList{"delivered", "picked_up", "picked_up"}
                                             << int(NavigationPhase::multiOrderDeliveries) << 3 << 1;
        QTest::newRow("all delivered") << QStringList{"delivered", "Delivered", "rovento_delivered"}
                                       << int(NavigationPhase::completed) << 3 << 3;
    }
    void aTripsStopsFollowItsOrders()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, phase);
        QFETCH(int, pickupIndex);
        QFETCH(int, deliveryIndex);
        const QList<LatLng> pickups{setupSharedPickup, setupSharedPickup, setupOtherPickup};
        DriverOrderList trip;
        QJsonArray fresh;
        for (int i = 0; i < 3; ++i) {
            const int id = 7104 + i;
            trip << std::make_shared<DriverOrderRecord>(setupOrder(id, pickups.at(i), setupDelivery(id), u"accepted"_s));
            fresh.append(QJsonObject{{"id", id},
                                     {"status", statuses.at(i)},
                                     {"pickup_lat", pickups.at(i).latitude},
                                     {"pickup_lng", pickups.at(i).longitude}});
        }
        answerOrderList(fresh);
        const DriverOrderRef batch = DriverOrderRecord::batch(trip, 1765870000000);
        const auto state = startedUp(batch);

        QVERIFY(state->_isMultiOrderMode);
        QCOMPARE(setupIds(state->_allOrders), (QStringList{"7104", "7105", "7106"}));
        QCOMPARE(state->_pickupLocations, pickups);
        QCOMPARE(state->_deliveryLocations, (QList<LatLng>{setupDelivery(7104), setupDelivery(7105), setupDelivery(7106)}));
        QCOMPARE(int(state->_currentPhase), phase);
        QCOMPARE(state->_currentPickupIndex, pickupIndex);
        QCOMPARE(state->_currentDeliveryIndex, deliveryIndex);
        QCOMPARE(m_completionAnimations > 0, phase == int(NavigationPhase::completed));
        // The fresh statuses are written into the orders page's own maps.
        QCOMPARE(trip.at(1)->status(), DriverStatus::normalized(statuses.at(1)));

        // One session id for the trip, of the driver, saved under.
        const QString sessionId = state->_multiOrderSessionId.value_or(QString());
        QVERIFY2(sessionId.startsWith("multi_"_L1) && sessionId.endsWith("_42"_L1), qPrintable(sessionId));
        QCOMPARE(fakes.preferences->string(u"multi_order_session_id"_s).value_or(QString()), sessionId);
        const QList<FakeRequest> saves = backend->requests("POST", "/api/navigation/start");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.first().jsonObject().value("order_id"_L1).toString(), sessionId);
        QCOMPARE(saves.first().jsonObject().value("all_orders"_L1).toArray().size(), 3);
    }

    // A trip whose list holds an order the backend does not list keeps that order as it came,
    // with its stops; an order the backend lists as cancelled is no stop to drive to.
    void aTripWithAnUnknownOrCancelledOrder_data()
    {
        QTest::addColumn<QString>("freshSecond");   // the list's status of 7105; empty: not listed
        QTest::addColumn<QStringList>("stopIds");
        QTest::addColumn<int>("pickupIndex");
        QTest::addColumn<int>("phase");
        QTest::newRow("not listed") << QString() << QStringList{"7104", "7105", "7106"} << 1
                                    << int(NavigationPhase::multiOrderPickups);
        QTest::newRow("cancelled") << u"cancelled"_s << QStringList{"7104", "7106"} << 1
                                   << int(NavigationPhase::multiOrderPickups);
        QTest::newRow("cancelled, as the backend spells it") << u"ROVENTO_CANCELLED"_s << QStringList{"7104", "7106"} << 1
                                                             << int(NavigationPhase::multiOrderPickups);
    }
    void aTripWithAnUnknownOrCancelledOrder()
    {
        QFETCH(QString, freshSecond);
        QFETCH(QStringList, stopIds);
        QFETCH(int, pickupIndex);
        QFETCH(int, phase);
        DriverOrderList trip;
        for (int id : {7104, 7105, 7106})
            trip << std::make_shared<DriverOrderRecord>(setupOrder(id, setupSharedPickup, setupDelivery(id), u"accepted"_s));
        QJsonArray fresh{QJsonObject{{"id", 7104}, {"status", "picked_up"}}, QJsonObject{{"id", 7106}, {"status", "accepted"}}};
        if (!freshSecond.isEmpty())
            fresh.append(QJsonObject{{"id", 7105}, {"status", freshSecond}});
        answerOrderList(fresh);
        const auto state = startedUp(DriverOrderRecord::batch(trip, 1765870000001));
        QCOMPARE(setupIds(NavigationRules::distinctStopOrders(state->_allOrders)), stopIds);
        QCOMPARE(state->_pickupLocations.size(), stopIds.size());
        QCOMPARE(state->_deliveryLocations.size(), stopIds.size());
        QCOMPARE(state->_currentPickupIndex, pickupIndex);
        QCOMPARE(int(state->_currentPhase), phase);
        // The stop driven to is never the cancelled order.
        QVERIFY(state->_currentPickupIndex < state->_allOrders.size());
        QCOMPARE(state->_allOrders.at(state->_currentPickupIndex)->idText(), stopIds.at(pickupIndex));
        // Not listed: the order keeps its own status and points.
        QCOMPARE(trip.at(1)->status(), freshSecond.isEmpty() ? u"accepted"_s : DriverStatus::normalized(freshSecond));
    }

    // --- the fresh order list ------------------------------------------------------------------

    // The backend's order list moves the order on and changes its pickup; the order's map, which
    // the orders page holds too, follows, and so do the screen's points and phase.
    void aFreshOrderMovesTheScreen()
    {
        const QJsonObject opened = setupOrder(7106, setupSharedPickup, setupDelivery(7106), u"accepted"_s);
        const auto order = std::make_shared<DriverOrderRecord>(opened);
        answerOrderList({QJsonObject{{"id", "7106"},
                                     {"status", "picked_up"},
                                     {"pickup_lat", "52.5205"},
                                     {"pickup_lng", 13.4094},
                                     {"pickup_street", "Neue Str. 4"},
                                     {"seller_department", " Bakery "},
                                     {"delivery", QJsonObject{{"coordinates", QJsonObject{{"lat", 52.51}, {"lng", 13.39}}}}}}});
        const auto state = startedUp(order);
        QCOMPARE(order->status(), u"picked_up"_s);
        QCOMPARE(order->textOf(u"pickup_street"), u"Neue Str. 4"_s);
        QCOMPARE(order->textOf(u"department"), u"Bakery"_s);
        QCOMPARE(state->_pickupLocation, setupOtherPickup);
        // The order's own delivery keys come first; the list's point only stands in for none.
        QCOMPARE(state->_deliveryLocation, setupDelivery(7106));
        QCOMPARE(int(state->_currentPhase), int(NavigationPhase::toDelivery));
        QVERIFY(state->_navigationStarted);
    }

    // An entry that leaves out a key keeps what the order had: no status wiped (which sent a
    // picked-up order back to its pickup), no pickup point of a trip's stop set to 0.
    void aFreshEntryWithoutAKeyKeepsTheOrders()
    {
        const auto single = std::make_shared<DriverOrderRecord>(setupOrder(7106, setupSharedPickup, setupDelivery(7106), u"picked_up"_s));
        answerOrderList({QJsonObject{{"id", 7106}, {"pickup_street", "Neue Str. 4"}}});
        {
            const auto state = startedUp(single);
            QCOMPARE(single->status(), u"picked_up"_s);
            QCOMPARE(int(state->_currentPhase), int(NavigationPhase::toDelivery));
            QCOMPARE(state->_pickupLocation, setupSharedPickup);
        }
        DriverOrderList trip;
        for (int id : {7104, 7105})
            trip << std::make_shared<DriverOrderRecord>(setupOrder(id, id == 7104 ? setupSharedPickup : setupOtherPickup,
                                                                   setupDelivery(id), u"accepted"_s));
        answerOrderList({QJsonObject{{"id", 7104}, {"status", "picked_up"}}, QJsonObject{{"id", 7105}}});
        const auto state = startedUp(DriverOrderRecord::batch(trip, 1765870000002));
        QCOMPARE(state->_pickupLocations, (QList<LatLng>{setupSharedPickup, setupOtherPickup}));
        QCOMPARE(trip.at(0)->status(), u"picked_up"_s);
        QCOMPARE(trip.at(1)->status(), u"accepted"_s);
        QCOMPARE(state->_currentPickupIndex, 1);
    }

    // A list that fails, is refused, is no list or never comes refreshes nothing, and the
    // start-up goes on to its end all the same.
    void aFailedRefreshKeepsWhatItHad_data()
    {
        QTest::addColumn<int>("status");   // 0: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"success":false})");
        QTest::newRow("malformed") << 200 << QByteArray(R"([{"id":7106,"status":"delivered")");
        QTest::newRow("no list") << 200 << QByteArray(R"({"orders":[{"id":7106,"status":"delivered"}]})");
        QTest::newRow("no answer") << 0 << QByteArray();
    }
    void aFailedRefreshKeepsWhatItHad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeRoute &route = backend->on("GET", "/api/rovento/orders");
        if (status == 0)
            route.noAnswer();
        else
            route.replyRaw(status, body);
        const auto order = std::make_shared<DriverOrderRecord>(setupOrder(7106, setupSharedPickup, setupDelivery(7106), u"accepted"_s));
        const auto state = startedUp(order);
        QVERIFY(state->startUpFinished());
        QCOMPARE(order->status(), u"accepted"_s);
        QCOMPARE(state->_pickupLocation, setupSharedPickup);
        QCOMPARE(state->_deliveryLocation, setupDelivery(7106));
        QCOMPARE(int(state->_currentPhase), int(NavigationPhase::toPickup));
        QCOMPARE(m_completionAnimations, 0);
    }

    // --- the phase a status starts in ----------------------------------------------------------

    // Every spelling the status normaliser reads, from the fresh list of a single order with no
    // saved navigation anywhere, to the phase the screen starts in.
    void aStatusStartsItsPhase_data()
    {
        QTest::addColumn<QJsonValue>("status");   // undefined: the entry gives none
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("started");
        const int toPickup = int(NavigationPhase::toPickup);
        const int toDelivery = int(NavigationPhase::toDelivery);
        const int completed = int(NavigationPhase::completed);
        const struct {
            const char *status;
            int phase;
            bool started;
        } rows[] = {
            {"accepted", toPickup, false},          {"ACCEPTED", toPickup, false},
            {"rovento_accepted", toPickup, false},  {"picked_up", toDelivery, true},
            {"Picked_Up", toDelivery, true},        {"ROVENTO_PICKED_UP", toDelivery, true},
            {"rovento_rovento_picked_up", toDelivery, true},
            {"delivered", completed, false},        {"Delivered", completed, false},
            {"rovento_delivered", completed, false},
            {"cancelled", toPickup, false},         {"ready", toPickup, false},
            {"pending", toPickup, false},           {"picked up", toPickup, false},
            {"", toPickup, false},
        };
        for (const auto &row : rows)
            QTest::newRow(*row.status ? row.status : "empty") << QJsonValue(QString::fromLatin1(row.status)) << row.phase << row.started;
        QTest::newRow("a number") << QJsonValue(3) << toPickup << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << toPickup << false;
    }
    void aStatusStartsItsPhase()
    {
        QFETCH(QJsonValue, status);
        QFETCH(int, phase);
        QFETCH(bool, started);
        answerOrderList({QJsonObject{{"id", 7106}, {"status", status}}});
        const auto state = startedUp(std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 7106}, {"status", status}}));
        QCOMPARE(int(state->_currentPhase), phase);
        QCOMPARE(state->_navigationStarted, started);
        QVERIFY(!state->_isMultiOrderMode);
        QCOMPARE(state->_allOrders.size(), 1);
        if (phase == int(NavigationPhase::completed)) {
            QVERIFY(!state->_showArrivedButton);
            QVERIFY(waitUntil([this] { return m_completionAnimations == 2; }));
        } else {
            QCOMPARE(m_completionAnimations, 0);
        }
    }
};

QTEST_MAIN(TestDriverNavigationSetup)
#include "tst_driver_navigation_setup.moc"
