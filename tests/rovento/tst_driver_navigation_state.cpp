// The navigation screen's state against a fake backend: the phase and trip it starts with, the
// first save of a trip, the session check that clears only on a definite answer, and saves
// that never overtake one another.
#include "driver_backend_fixture.h"
#include "modules/rovento/navigation/navigation_modal_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Each slot builds a NavigationModalState over an order record and lets initState talk to the fake
// server, then reads the state's own fields, the saved preferences and the requests the server
// received. init gives every test a signed-in user, a start route that accepts saves and a session
// check that finds nothing; tests that need other answers register them again before building the
// state. Requests run in the background, so settle has to come before anything that counts them.
class TestDriverNavigationState : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    static QString activePath() { return u"/api/navigation/active/42"_s; }

    // Returns straight after initState, so requests it started can still be running. A route that
    // matters to a test must therefore be set before this call, and results may be read only after
    // settle.
    std::unique_ptr<NavigationModalState> opened(const QJsonObject &fields)
    {
        auto state = std::make_unique<NavigationModalState>(std::make_shared<DriverOrderRecord>(fields), nullptr, nullptr);
        state->initState();
        return state;
    }

    // loadsInFlight is static and so also covers states a test has already destroyed. A failed
    // QVERIFY leaves only this helper, not its caller, so a test that times out here is marked
    // failed but runs on.
    static void settle()
    {
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }, 10s));
    }

private slots:
    void init()
    {
        startSignedInBackend();
        fakes.clock->scale = 0.1;
        // This id is the 42 that ends the DELETE paths and the multi-order id checked further
        // down.
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        backend->on("POST", "/api/navigation/start").reply(201, QJsonObject{{"success", true}});
        backend->on("GET", "/api/navigation/active/:id").reply(200, QJsonObject{{"success", true}, {"hasActiveNavigation", false}});
    }
    void cleanup()
    {
        // The server goes only after the requests have ended, so none of them is cut off and none
        // leaks into the next test's counts.
        settle();
        backend.reset();
    }

    void theStartPhaseFollowsTheOrder_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("orders");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("started");
        QTest::newRow("picked up, any case") << QJsonObject{{"id", 7}, {"status", "PICKED_UP"}} << int(NavigationPhase::toDelivery)
                                             << 1 << false << false;
        QTest::newRow("accepted") << QJsonObject{{"id", 7}, {"status", "accepted"}} << int(NavigationPhase::toPickup) << 1 << false
                                  << false;
        // The key being present is not enough to make a batch: null leaves one order and
        // single-order mode.
        QTest::newRow("a batch key holding null is one order")
            << QJsonObject{{"id", 7}, {"batch_orders", QJsonValue::Null}} << int(NavigationPhase::toPickup) << 1 << false << false;
        // The order itself counts as well, so 7 with 8 and 9 carried along makes three orders.
        QTest::newRow("two orders carried along")
            << QJsonObject{{"id", 7}, {"additional_orders", QJsonArray{QJsonObject{{"id", 8}}, QJsonObject{{"id", 9}}}}}
            << int(NavigationPhase::multiOrderPickups) << 3 << true << false;
        // Handing in a phase marks the navigation as started in this row and the next, but the
        // phase itself still follows the status: picked_up gives toDelivery, accepted gives
        // toPickup.
        QTest::newRow("the delivery phase handed in, picked up")
            << QJsonObject{{"id", 7}, {"status", "picked_up"}, {"navigation_phase", "NavigationPhase.toDelivery"}}
            << int(NavigationPhase::toDelivery) << 1 << false << true;
        QTest::newRow("the delivery phase handed in, accepted")
            << QJsonObject{{"id", 7}, {"status", "accepted"}, {"navigation_phase", "NavigationPhase.toDelivery"}}
            << int(NavigationPhase::toPickup) << 1 << false << true;
    }
    void theStartPhaseFollowsTheOrder()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(int, phase);
        QFETCH(int, orders);
        QFETCH(bool, multi);
        QFETCH(bool, started);
        const auto state = opened(fields);
        QCOMPARE(int(state->_currentPhase), phase);
        QCOMPARE(state->_allOrders.size(), orders);
        QCOMPARE(state->_allOrders.first().get(), multi ? state->_allOrders.first().get() : state->order.get());
        QCOMPARE(state->_isMultiOrderMode, multi);
        QCOMPARE(state->_navigationStarted, started);
        // Compared by pointer: the current order must be the same record as the one handed in, in
        // the multi-order row too, so that a change to one is seen through the other.
        QCOMPARE(state->_currentOrder.get(), state->order.get());
    }

    // A trip of three is saved at once, under one multi-order id made for it; one of one is not.
    void aTripIsSavedAtOnceUnderOneId()
    {
        DriverOrderList three;
        for (int id : {1, 2, 3})
            three.append(std::make_shared<DriverOrderRecord>(QJsonObject{{"id", id}, {"status", "accepted"}}));
        auto state = std::make_unique<NavigationModalState>(DriverOrderRecord::batch(three, 1700000000000), nullptr, nullptr);
        state->initState();
        QCOMPARE(int(state->_currentPhase), int(NavigationPhase::multiOrderPickups));
        QVERIFY(backend->waitForRequests(1));
        // Waits for the save itself, since the wait before it is content with any one request.
        QVERIFY(waitUntil([&] { return !backend->requests("POST", "/api/navigation/start").isEmpty(); }));
        // Settling before the count gives a second save time to arrive, so that the size of 1
        // really means one save and not just the first of several.
        settle();
        const QList<FakeRequest> saves = backend->requests("POST", "/api/navigation/start");
        QCOMPARE(saves.size(), 1);
        const QJsonObject body = saves.first().jsonObject();
        const QString id = state->_multiOrderSessionId.value_or(QString());
        // Only the two ends of the id are fixed, the prefix and the user id; the part between them
        // is made at run time.
        QVERIFY(id.startsWith("multi_"_L1) && id.endsWith("_42"_L1));
        // One id has to stand in three places: in the state, as the order_id of the save and in
        // the preferences, from where a later state picks it up again.
        QCOMPARE(body.value("order_id"_L1).toString(), id);
        QCOMPARE(fakes.preferences->string(u"multi_order_session_id"_s).value_or(QString()), id);
        QCOMPARE(body.value("all_orders"_L1).toArray().size(), 3);
        // The key order is read from the text that was sent, because a parsed QJsonObject sorts
        // its keys and would hide it. The exact count of 39 makes a field added to or dropped from
        // the body show up here.
        QCOMPARE(saves.first().jsonKeys().first(), u"order_id"_s);
        QCOMPARE(saves.first().jsonKeys().size(), 39);
        // The local copy keeps no code.
        const QJsonObject quick =
            QJsonDocument::fromJson(fakes.preferences->string(u"quick_navigation_state"_s).value_or(QString()).toUtf8()).object();
        QCOMPARE(quick.size(), 26);
        QCOMPARE(quick.value("security_code"_L1).toString(), QString());

        // The same orders again reuse the id; a trip of one is not saved at start.
        auto again = std::make_unique<NavigationModalState>(DriverOrderRecord::batch(three, 1700000009999), nullptr, nullptr);
        // The batch time differs from the first one, 1700000009999 against 1700000000000, and the
        // id still stays the same, so reuse hangs on the orders and not on when they were batched.
        again->initState();
        QCOMPARE(again->_multiOrderSessionId.value_or(QString()), id);
        settle();
        // Cleared only after settling; otherwise a late save of the second trip could be counted
        // against the trip of one.
        backend->clearRequests();
        auto one = std::make_unique<NavigationModalState>(DriverOrderRecord::batch({three.first()}, 1700000000001), nullptr, nullptr);
        one->initState();
        settle();
        QVERIFY(backend->requests("POST", "/api/navigation/start").isEmpty());
    }

    // Only a definite answer clears a new order's old sessions; a refusal or silence clears nothing.
    void theSessionCheckClearsOnlyOnADefiniteAnswer_data()
    {
        QTest::addColumn<int>("status");   // 0: no answer
        QTest::addColumn<bool>("cleared");
        QTest::newRow("no session") << 200 << true;
        QTest::newRow("none there") << 404 << true;
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("no answer") << 0 << false;
    }
    void theSessionCheckClearsOnlyOnADefiniteAnswer()
    {
        QFETCH(int, status);
        QFETCH(bool, cleared);
        // Both traces of an old trip are planted, since a clean-up must remove the two together
        // and an indefinite answer must leave both.
        fakes.preferences->setString(u"multi_order_session_id"_s, u"multi_1_42"_s);
        fakes.preferences->setString(u"quick_navigation_state"_s, u"{}"_s);
        FakeRoute &route = backend->on("GET", "/api/navigation/active/:id");
        if (status == 0)
            route.noAnswer();
        else
            route.reply(status, QJsonObject{{"success", status == 200}, {"hasActiveNavigation", false}});
        // The first clean-up address refuses with 404, which sends the clean-up on to clear-all.
        // That one answers 200, so clear-navigation is never asked.
        backend->on("DELETE", "/api/navigation/clear-all-sessions/:id").reply(404, QJsonObject{});
        backend->on("DELETE", "/api/navigation/clear-all/:id").reply(200, QJsonObject{{"success", true}});
        const auto state = opened({{"id", 7}, {"status", "accepted"}});
        settle();
        QCOMPARE(!fakes.preferences->contains(u"multi_order_session_id"_s), cleared);
        QCOMPARE(!fakes.preferences->contains(u"quick_navigation_state"_s), cleared);
        // The clean-up stops at the first 200.
        QCOMPARE(backend->requests("DELETE", "/api/rovento/clear-navigation/42").size(), 0);
        QCOMPARE(backend->requests("DELETE", "/api/navigation/clear-all/42").size(), cleared ? 1 : 0);
    }

    void aSessionOfThisOrderIsKept()
    {
        fakes.preferences->setString(u"multi_order_session_id"_s, u"multi_1_42"_s);
        // The session names its order as the text "7" while the record holds the number 7; the two
        // must still count as the same order, or the driver's running session would be cleared.
        backend->on("GET", "/api/navigation/active/:id")
            .reply(200, QJsonObject{{"success", true}, {"navigation", QJsonObject{{"order_id", "7"}}}});
        const auto state = opened({{"id", 7}, {"status", "accepted"}});
        settle();
        QVERIFY(fakes.preferences->contains(u"multi_order_session_id"_s));
        QVERIFY(backend->requests("DELETE", "/api/navigation/clear-all-sessions/42").isEmpty());
    }

    // A save asked for while one is on its way goes after it, with the state of that moment.
    void savesNeverOvertakeOneAnother()
    {
        // The delay keeps the first save on its way while the next two are asked for.
        backend->on("POST", "/api/navigation/start").delay(50ms).reply(201, QJsonObject{{"success", true}});
        const auto state = opened({{"id", 7}, {"status", "picked_up"}});
        settle();
        backend->clearRequests();
        // Set by hand, because this order carries no navigation_phase that would mark it as
        // started.
        state->_navigationStarted = true;
        state->_totalDistance = u"5 km"_s;
        state->_saveNavigationState();
        state->_totalDistance = u"4 km"_s;
        state->_saveNavigationState();
        state->_totalDistance = u"3 km"_s;
        state->_saveNavigationState();
        settle();
        const QList<FakeRequest> saves = backend->requests("POST", "/api/navigation/start");
        // The first save leaves with 5 km. The calls at 4 km and 3 km both fall while it runs and
        // fold into one follow-up, which reads the state when it is sent and so carries 3 km; 4 km
        // never goes out.
        QCOMPARE(saves.size(), 2);
        QCOMPARE(saves.at(0).jsonObject().value("total_distance"_L1).toString(), u"5 km"_s);
        QCOMPARE(saves.at(1).jsonObject().value("total_distance"_L1).toString(), u"3 km"_s);
        QCOMPARE(saves.at(1).jsonObject().value("order_id"_L1).toString(), u"7"_s);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its generated .moc has to be included below
// it, after the class is complete.
QTEST_MAIN(TestDriverNavigationState)
#include "tst_driver_navigation_state.moc"
