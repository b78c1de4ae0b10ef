// The development server's navigation sessions as the orders page meets them: the session last
// saved for the driver, the deletion of a stale one (by order id or session id, idempotent, the
// caller's own only), what demo-driver's seed offers in turn, and what the routes refuse
// (another driver's id, a merchant, no token, no id); and the orders page signed in as
// demo-driver, which deletes the stale session and then offers the running one.
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QTimer>

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Each slot runs against its own freshly started server: `init` starts it and takes the driver's
// token, `cleanup` stops it, so each test begins with the seed's three sessions for driver 2. Most
// tests go over HTTP through `active` and `clear`, which check the status and hand back the JSON
// body, and some also look straight into the server's seed to see what was really kept. Two tests
// restart the server with other options, because they build the app's own state classes against
// it. Order matters there: sign-in and preferences come first, and loads must have ended before a
// state goes out of scope.
class TestDevServerDriverNavigation : public QObject {
    Q_OBJECT

private:
    // One fixture serves all slots; a test that needs other options has to call `stop` before it
    // calls `start` again.
    DevServerFixture dev;
    // Taken in `init` from the server then running, so a test that restarts the server and still
    // sends requests itself has to take it anew.
    QString driverToken;

    // The identity is pasted into the path as it stands, so it may be a number ("2"), a user name,
    // or a number with a query ("2?session_id=nav-2-7106"). The whole body is returned; callers
    // take "navigation" out of it themselves.
    QJsonObject active(const QString &identity, const QString &token, int status = 200)
    {
        const HttpResponse reply = dev.get(u"/api/navigation/active/"_s + identity, token);
        // `QCOMPARE` leaves the enclosing function with a bare `return`, which a function
        // returning a value can't compile; the void lambda gives it one. A mismatch therefore
        // marks the test as failed, but the helper still goes on and returns the body.
        [&] { QCOMPARE(reply.status, status); }();
        return dev.json(reply);
    }

    // The id may be an order id ("7190"), a session id ("nav-2-7106") or a trip's id; the server
    // tells in "cleared" how many sessions it removed.
    QJsonObject clear(const QString &sessionId, const QString &token, int status = 200)
    {
        const HttpResponse reply = dev.send("DELETE", u"/api/navigation/clear/"_s + sessionId, token);
        [&] { QCOMPARE(reply.status, status); }();
        return dev.json(reply);
    }

    QJsonValue activeOrderId(const QString &token)
    {
        // The raw `QJsonValue` keeps the type, so the number 7106 and the text "7106" stay
        // different. With no session the chain ends in an undefined value, which equals neither.
        return active(u"2"_s, token).value("navigation"_L1).toObject().value("order_id"_L1);
    }

private slots:
    void init()
    {
        // These options suit the tests that speak HTTP only; the two tests that use `fakes()`
        // restart without `fakePlatform = false`.
        QVERIFY2(dev.start({.fakePlatform = false}), qPrintable(dev.errorString()));
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    // The seed's order of events: the stale session (saved last) first, then the running one.
    void theStaleSessionComesFirstThenTheRunningOne()
    {
        const QJsonObject first = active(u"2"_s, driverToken);
        QCOMPARE(first.value("success"_L1), QJsonValue(true));
        const QJsonObject stale = first.value("navigation"_L1).toObject();
        QCOMPARE(stale.value("order_id"_L1), QJsonValue(7190));
        // The answer leaves out whose session it is, although the stored sessions carry a
        // "driver_id".
        QVERIFY(!stale.contains("driver_id"_L1));

        const QJsonObject cleared = clear(u"7190"_s, driverToken);
        QCOMPARE(cleared.value("success"_L1), QJsonValue(true));
        QCOMPARE(cleared.value("cleared"_L1).toInteger(), 1);

        // Asked by name this time, by number above: both address the same driver.
        const QJsonObject running = active(u"demo-driver"_s, driverToken).value("navigation"_L1).toObject();
        QCOMPARE(running.value("order_id"_L1), QJsonValue(7106));
        QCOMPARE(running.value("navigation_started"_L1), QJsonValue(true));
        QCOMPARE(running.value("driver_started_driving"_L1), QJsonValue(true));
        QVERIFY(!running.value("current_phase"_L1).toString().contains("completed"_L1));

        // Removed by session id here, where 7190 went by order id; both forms must hit exactly one
        // session.
        QCOMPARE(clear(u"nav-2-7106"_s, driverToken).value("cleared"_L1).toInteger(), 1);

        // Saved before both: a trip of three under its multi-order id, resumable as a whole.
        const QJsonObject trip = active(u"2"_s, driverToken).value("navigation"_L1).toObject();
        // A trip's "order_id" is text, while the single sessions above carry a number, so a reader
        // of this field has to cope with both.
        QCOMPARE(trip.value("order_id"_L1), QJsonValue(u"multi_1768037400000_2"_s));
        QCOMPARE(trip.value("is_multi_order_mode"_L1), QJsonValue(true));
        QVERIFY(trip.value("current_phase"_L1).toString().startsWith("NavigationPhase."_L1));
        QStringList tripOrders;
        for (const QJsonValue &entry : trip.value("all_orders"_L1).toArray())
            tripOrders << QString::number(entry.toObject().value("id"_L1).toInteger());
        // The order of the list counts as well as its contents, since `QStringList` compares
        // element by element.
        QCOMPARE(tripOrders, (QStringList{u"7104"_s, u"7105"_s, u"7106"_s}));
        QCOMPARE(clear(u"multi_1768037400000_2"_s, driverToken).value("cleared"_L1).toInteger(), 1);
        // With all three sessions gone the answer is still a success, and the "navigation" key is
        // absent rather than null.
        const QJsonObject none = active(u"2"_s, driverToken);
        QCOMPARE(none.value("success"_L1), QJsonValue(true));
        QVERIFY(!none.contains("navigation"_L1));
    }

    void aDeletionIsIdempotent()
    {
        QCOMPARE(clear(u"7190"_s, driverToken).value("cleared"_L1).toInteger(), 1);
        const QJsonObject again = clear(u"7190"_s, driverToken);
        QCOMPARE(again.value("success"_L1), QJsonValue(true));
        QCOMPARE(again.value("cleared"_L1).toInteger(), 0);
        // The repeated deletion must not fall through to the next session: 7106 is still there and
        // is now the one offered.
        QCOMPARE(activeOrderId(driverToken), QJsonValue(7106));
    }

    void oneSessionByItsId()
    {
        // Without the query the server would answer with 7190, the session saved last; the given
        // id has to win over that order.
        const QJsonObject asked = active(u"2?session_id=nav-2-7106"_s, driverToken);
        QCOMPARE(asked.value("navigation"_L1).toObject().value("order_id"_L1), QJsonValue(7106));
        const QJsonObject trip = active(u"2?session_id=multi_1768037400000_2"_s, driverToken);
        QCOMPARE(trip.value("navigation"_L1).toObject().value("all_orders"_L1).toArray().size(), 3);
        // An unknown session id yields no session at all, not the latest one as a fallback.
        QVERIFY(!active(u"2?session_id=9999"_s, driverToken).contains("navigation"_L1));
    }

    // Another driver neither sees nor deletes demo-driver's sessions, and is answered as if
    // they did not exist.
    void anotherDriverReachesNothing()
    {
        const QString other = dev.tokenOf(u"demo-driver-2fa"_s);
        // The number 6 belongs to demo-driver-2fa, so this is a permitted question with an empty
        // answer, unlike the 403 rows in `refusals_data`.
        QVERIFY(!active(u"6"_s, other).contains("navigation"_L1));
        const QJsonObject cleared = clear(u"7106"_s, other);
        QCOMPARE(cleared.value("success"_L1), QJsonValue(true));
        QCOMPARE(cleared.value("cleared"_L1).toInteger(), 0);
        // The zero in "cleared" is only what the server says; the stored collection shows that all
        // three sessions really survived.
        QCOMPARE(dev.seed().collection(u"driverNavigationSessions"_s).size(), 3);
    }

    void theOrdersPageDeletesTheStaleSessionThenOffersResume()
    {
        // `init` has already started a server with the HTTP-only options, so that one has to go
        // first.
        dev.stop();
        QVERIFY2(dev.start({.clockScale = 0.2, .resetApiConfig = true}), qPrintable(dev.errorString()));
        dev.signIn(u"demo-driver"_s);
        // Set before the state is built, because the page starts loading without any further call
        // from the test.
        dev.fakes().preferences->setString(u"user_id"_s, u"2"_s);
        {
            RoventoOrdersPageState state;
            // A periodic refresh could send more requests while the test waits and upset the exact
            // count of deletions below.
            state._refreshTimer->stop();
            // Both conditions are needed: the flag says a session was found, and the order is
            // dereferenced right after.
            QVERIFY(waitUntil([&] { return state._hasActiveNavigation && state._activeNavigationOrder; }, 10s));
            QCOMPARE(state._activeNavigationOrder->idText(), u"7106"_s);
            QCOMPARE(state._activeNavigationOrder->status(), u"picked_up"_s);
            // The page also remembers the id it has deleted, besides sending the request.
            QVERIFY(state._clearedNavigationOrderIds.contains(u"7190"_s));
            QCOMPARE(dev.server().requests("DELETE", u"/api/navigation/clear/7190"_s).size(), 1);
            QVERIFY(dev.server().requests("DELETE", u"/api/navigation/clear/7106"_s).isEmpty());
            // The loads have to finish while `state` still exists, since the closing brace
            // destroys it.
            QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        }
        // Checked again after the destructor has run, in case leaving the scope set off or left
        // behind a load.
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // Three seeded sessions less the stale one: 7106 and the trip remain.
        QCOMPARE(dev.seed().collection(u"driverNavigationSessions"_s).size(), 2);
    }

    // The seed's trip restores on a machine that never drove it: once it is the running
    // session, the screen opened for its id (as the orders page resumes it) stands at the
    // trip's first pickup with its three orders.
    void theSeededTripRestoresOnAFreshMachine()
    {
        dev.stop();
        QVERIFY2(dev.start({.clockScale = 0.2, .resetApiConfig = true}), qPrintable(dev.errorString()));
        dev.signIn(u"demo-driver"_s);
        dev.fakes().preferences->setString(u"user_id"_s, u"2"_s);
        // The server was restarted since `init`, so the token must come from the one now running.
        driverToken = dev.tokenOf(u"demo-driver"_s);
        const QString trip = u"multi_1768037400000_2"_s;
        // The trip was saved before the other two sessions, so both have to go before it becomes
        // the running one.
        QCOMPARE(clear(u"7190"_s, driverToken).value("cleared"_L1).toInteger(), 1);
        QCOMPARE(clear(u"7106"_s, driverToken).value("cleared"_L1).toInteger(), 1);
        {
            // The record holds nothing but the trip's id, so the orders, locations and phase
            // checked below can only come from the load.
            NavigationModalState state(std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", trip}, {"id", trip}}), nullptr,
                                       nullptr);
            // Everything below reads fields that this load fills in, so it has to be complete
            // first.
            finish(state._loadNavigationState());
            QVERIFY(state._isMultiOrderMode);
            QStringList ids;
            // `std::as_const` keeps the range loop from detaching a shared Qt container.
            for (const DriverOrderRef &stop : std::as_const(state._allOrders))
                ids << stop->idText();
            QCOMPARE(ids, (QStringList{u"7104"_s, u"7105"_s, u"7106"_s}));
            QCOMPARE(state._pickupLocations.size(), 3);
            QCOMPARE(state._deliveryLocations.size(), 3);
            QCOMPARE(state._currentPhase, NavigationPhase::multiOrderPickups);
            // Index 0 together with the pickup phase means that no stop has been ticked off yet.
            QCOMPARE(state._currentPickupIndex, 0);
            QVERIFY(state._navigationStarted);
            // Disposed first and then waited for, so that no load is left in flight when the scope
            // ends.
            state.dispose();
            QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        }
    }

    // A save files the session under the token's driver, replaces the one of the same order,
    // and is what the active answer gives next; another driver never sees it.
    void aSaveIsTheRunningSessionOfItsDriverOnly()
    {
        // "driver_id" names driver 6 while the token belongs to driver 2: the token has to decide.
        // The order id is text, where the seed's session has the number 7106, so replacing has to
        // match across both types.
        const QJsonObject saved{{"order_id", "7106"},
                                {"driver_id", 6},
                                {"current_phase", "NavigationPhase.toDelivery"},
                                {"navigation_started", true}};
        QCOMPARE(dev.send("POST", u"/api/navigation/start"_s, driverToken, saved).status, 201);
        // The same save twice: it must replace the first and is answered with 201 again, not with
        // a conflict.
        QCOMPARE(dev.send("POST", u"/api/navigation/start"_s, driverToken, saved).status, 201);
        const QJsonObject answer = active(u"2"_s, driverToken);
        QCOMPARE(answer.value("hasActiveNavigation"_L1), QJsonValue(true));
        const QJsonObject navigation = answer.value("navigation"_L1).toObject();
        // The id comes back as text, just as it was saved, not as the seed's number.
        QCOMPARE(navigation.value("order_id"_L1), QJsonValue(u"7106"_s));
        QCOMPARE(navigation.value("current_phase"_L1), QJsonValue(u"NavigationPhase.toDelivery"_s));
        // One session per order: the seed's 7106 and the two saves made one.
        const QJsonArray &sessions = dev.seed().collection(u"driverNavigationSessions"_s);
        // Going through `toVariant` turns the number 7106 and the text "7106" into the same
        // string; `QJsonValue::toString` alone gives an empty string for a number and would miss a
        // leftover seed entry.
        QCOMPARE(std::count_if(sessions.begin(), sessions.end(),
                               [](const QJsonValue &s) { return s.toObject().value("order_id"_L1).toVariant().toString() == "7106"_L1; }),
                 1);
        const QString other = dev.tokenOf(u"demo-driver-2fa"_s);
        if (!other.isEmpty()) {
            // This is the driver whom the saved body named in "driver_id", so a server that
            // believed the body would show the session here.
            const QJsonObject theirs = dev.json(dev.get(u"/api/navigation/active/demo-driver-2fa"_s, other));
            QCOMPARE(theirs.value("hasActiveNavigation"_L1), QJsonValue(false));
        }
    }

    void aSaveOfAnUnknownPhaseIsRefused()
    {
        // The order is the driver's own, so the phase is what has to cause the 400.
        const HttpResponse reply = dev.send("POST", u"/api/navigation/start"_s, driverToken,
                                            QJsonObject{{"order_id", 7106}, {"current_phase", "flying"}});
        QCOMPARE(reply.status, 400);
    }

    // Every clear reaches the caller's own sessions only and answers 200 also when none is left.
    void theClearsEmptyTheDriversSessions_data()
    {
        // Each row is another route to the same effect; one of them names the driver by user name,
        // the others by number.
        QTest::addColumn<QString>("path");
        QTest::newRow("all sessions") << u"/api/navigation/clear-all-sessions/2"_s;
        QTest::newRow("all") << u"/api/navigation/clear-all/demo-driver"_s;
        QTest::newRow("the driver's") << u"/api/navigation/driver/2/clear-all"_s;
        QTest::newRow("the orders side's") << u"/api/rovento/clear-navigation/2"_s;
    }
    void theClearsEmptyTheDriversSessions()
    {
        QFETCH(QString, path);
        // A reference into the server's own data, so the append below is seen by the very next
        // request.
        QJsonArray &sessions = dev.seed().collection(u"driverNavigationSessions"_s);
        sessions.append(QJsonObject{{"session_id", "nav-6-1"}, {"driver_id", 6}, {"order_id", 1}});
        QCOMPARE(dev.send("DELETE", path, driverToken).status, 200);
        QCOMPARE(active(u"2"_s, driverToken).value("hasActiveNavigation"_L1), QJsonValue(false));
        // Three seeded sessions plus the added one make four; the clear takes driver 2's three and
        // leaves driver 6's.
        QCOMPARE(dev.seed().collection(u"driverNavigationSessions"_s).size(), 1);
        // Nothing of this driver is left by now, and the answer must still be 200.
        QCOMPARE(dev.send("DELETE", path, driverToken).status, 200);
    }

    void refusals_data()
    {
        // An empty user stands for a request without a token; `refusals` turns it into an empty
        // string instead of asking for one.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("status");
        QTest::newRow("another driver's id") << QByteArray("GET") << u"/api/navigation/active/6"_s << "demo-driver" << 403;
        QTest::newRow("another driver's name") << QByteArray("GET") << u"/api/navigation/active/demo-driver-2fa"_s
                                               << "demo-driver" << 403;
        QTest::newRow("no token") << QByteArray("GET") << u"/api/navigation/active/2"_s << "" << 401;
        // The merchant's own id gives 404, but the driver's id in the row below gives 403: asking
        // about oneself and asking about someone else are refused differently.
        QTest::newRow("a merchant, its own id") << QByteArray("GET") << u"/api/navigation/active/1"_s << "demo-merchant"
                                                << 404;
        QTest::newRow("a merchant asking for the driver") << QByteArray("GET") << u"/api/navigation/active/2"_s
                                                          << "demo-merchant" << 403;
        // "%20" is an encoded space, so the path has an id segment that is blank once decoded.
        QTest::newRow("blank id") << QByteArray("GET") << u"/api/navigation/active/%20"_s << "demo-driver" << 400;
        QTest::newRow("deletion without a token") << QByteArray("DELETE") << u"/api/navigation/clear/7190"_s << "" << 401;
        QTest::newRow("deletion by a merchant") << QByteArray("DELETE") << u"/api/navigation/clear/7190"_s
                                                << "demo-merchant" << 403;
        QTest::newRow("a clear of another driver's sessions") << QByteArray("DELETE") << u"/api/navigation/clear-all/6"_s
                                                              << "demo-driver" << 403;
        QTest::newRow("a clear by name of another driver") << QByteArray("DELETE")
                                                           << u"/api/navigation/clear-all-sessions/demo-driver-2fa"_s
                                                           << "demo-driver" << 403;
        QTest::newRow("the driver clear of another driver") << QByteArray("DELETE") << u"/api/navigation/driver/6/clear-all"_s
                                                            << "demo-driver" << 403;
        QTest::newRow("the orders clear without a token") << QByteArray("DELETE") << u"/api/rovento/clear-navigation/2"_s
                                                          << "" << 401;
        // The save rows send no body, yet expect 401 and 403 rather than 400: who is calling is
        // judged before what is sent.
        QTest::newRow("a save without a token") << QByteArray("POST") << u"/api/navigation/start"_s << "" << 401;
        QTest::newRow("a save by a merchant") << QByteArray("POST") << u"/api/navigation/start"_s << "demo-merchant" << 403;
        QTest::newRow("deletion of a blank id") << QByteArray("DELETE") << u"/api/navigation/clear/%20"_s << "demo-driver"
                                                << 400;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(int, status);
        const HttpResponse reply = dev.send(method, path, user.isEmpty() ? QString() : dev.tokenOf(user));
        QCOMPARE(reply.status, status);
        // A refusal has to carry a JSON body too, not just a status.
        QCOMPARE(dev.json(reply).value("success"_L1), QJsonValue(false));
        // Nothing was deleted on the way.
        QCOMPARE(dev.seed().collection(u"driverNavigationSessions"_s).size(), 3);
    }
};

// Runs on a `QCoreApplication`, so nothing in these tests may need a GUI application, the page and
// modal states included.
QTEST_GUILESS_MAIN(TestDevServerDriverNavigation)
#include "tst_devserver_driver_navigation.moc"
