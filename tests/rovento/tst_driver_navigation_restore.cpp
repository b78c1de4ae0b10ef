// Restoring a running stop when the navigation screen opens again: the local copy and then the
// backend's session both bring back the same waiting stop, and the stop must then run one
// ticker and show each notice of its free time once; a session of another order, a cancelled
// order and a screen closed while the backend answers restore nothing.
#include "driver_backend_fixture.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "support/task_result.h"

#include <QJsonDocument>
#include <QTimer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Runs the state's restore against a fake backend, a fake clock and fake preferences. Each test
// lays down what an earlier run would have left, the copy in the preferences and the session the
// backend answers with, then creates the state for order 7106 and runs _loadNavigationState(). The
// outcome is read from the state's fields and from the timers it owns. A load may still be running
// when a test body ends, so cleanup() waits for the count of loads to reach zero before the
// backend goes.
class TestDriverNavigationRestore : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Fixed, and handed to the fake clock by init(), so a stored time is an exact offset from the
    // state's own "now": 50 s back is 09:29:10.
    const QDateTime m_now = QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::LocalTime);

    // The stop's clock keys as both copies carry them: waiting since 50 s, one free minute.
    QJsonObject waitingStop() const
    {
        // With 50 s gone and the free minute ending at 60 s, 10 s of free time are left. Both
        // flags are false, so both notices are still due after the restore.
        return {{"scan_phase", "waiting"},
                {"waiting_start_time", m_now.addSecs(-50).toString(Qt::ISODateWithMs)},
                {"waiting_free_minutes", 1},
                {"waiting_rate_per_hour", 36},
                {"free_time_warning_shown", false},
                {"free_time_expired_shown", false}};
    }

    static QJsonObject with(QJsonObject base, const QJsonObject &more)
    {
        // insert() replaces a key that is already there, so more wins over base; base is a copy,
        // so the caller's object stays as it was.
        for (auto it = more.begin(); it != more.end(); ++it)
            base.insert(it.key(), it.value());
        return base;
    }

    void storeQuickCopy(const QJsonObject &quick)
    {
        fakes.preferences->setString(u"quick_navigation_state"_s,
                                     QString::fromUtf8(QJsonDocument(quick).toJson(QJsonDocument::Compact)));
    }

    void answerSession(const QJsonObject &navigation)
    {
        backend->on("GET", "/api/navigation/active/:id")
            .reply(200, QJsonObject{{"success", true}, {"hasActiveNavigation", true}, {"navigation", navigation}});
    }

    std::unique_ptr<NavigationModalState> screenOf(qint64 orderId)
    {
        return std::make_unique<NavigationModalState>(
            std::make_shared<DriverOrderRecord>(QJsonObject{{"id", orderId}, {"status", "accepted"}}), nullptr, nullptr);
    }

    static int runningTimers(const QObject &state)
    {
        int running = 0;
        // Only active direct children with an interval above 0 count, so a pending zero-interval
        // timer is not taken for a ticker. A ticker started once per copy would show up as 2.
        for (const QTimer *timer : state.findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
            running += timer->isActive() && timer->interval() > 0 ? 1 : 0;
        return running;
    }

    static void settle()
    {
        // The count is asked of the class, not of one state, so it can be waited on after a test's
        // own state is destroyed. A failing QVERIFY returns from settle() only; the caller carries
        // on.
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }, 10s));
    }

private slots:
    void init()
    {
        startSignedInBackend();
        fakes.clock->current = m_now;
        // The ticker test wants 15 more counted seconds within a 10 s wait, which needs ticks that
        // come faster than one per real second.
        fakes.clock->scale = 0.1;
        // The restore puts this id into the session's path, which the first test checks as
        // /api/navigation/active/42.
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
    }
    void cleanup()
    {
        settle();
        backend.reset();
    }

    void bothCopiesOfAWaitingStopRunOneTickerAndEachNoticeOnce()
    {
        storeQuickCopy(with(waitingStop(), {{"current_order_id", 7106}, {"navigation_active", true}}));
        answerSession(with(waitingStop(), {{"order_id", 7106}, {"current_phase", "NavigationPhase.atPickup"},
                                           {"navigation_started", true}}));
        const auto state = screenOf(7106);
        int warnings = 0;
        int expiries = 0;
        // Bills what lies beyond the free time by the hour: at 65 s that is (65 - 60) / 3600 * 36
        // = 0.05, and up to and including 60 s it is 0.
        state->calculateWaitingCharges = [&state] {
            const int free = state->_waitingFreeMinutes * 60;
            state->_totalWaitingCharges =
                state->_waitingElapsedSeconds > free ? (state->_waitingElapsedSeconds - free) / 3600.0 * state->_waitingRatePerHour : 0.0;
        };
        // Counters rather than flags, so that a notice shown a second time does not go unseen.
        state->showWaitingTimeWarning = [&warnings] { ++warnings; };
        state->showFreeTimeExpiredNotification = [&expiries] { ++expiries; };

        finish(state->_loadNavigationState());
        QCOMPARE(backend->requests("GET", "/api/navigation/active/42").size(), 1);
        QCOMPARE(int(state->_currentPhase), int(NavigationPhase::atPickup));
        QVERIFY(state->_navigationStarted);
        // Neither copy stores an elapsed count, so the 50 is worked out from waiting_start_time
        // and the clock.
        QCOMPARE(state->_waitingElapsedSeconds, 50);
        QVERIFY(state->_waitingTimer);
        QCOMPARE(runningTimers(*state), 1);

        // Past the free minute: one second counts per tick, whichever copy started the ticker.
        QVERIFY(waitUntil([&state] { return state->_waitingElapsedSeconds >= 65; }, 10s));
        QCOMPARE(runningTimers(*state), 1);
        QCOMPARE(warnings, 1);
        QCOMPARE(expiries, 1);
        QVERIFY(state->_freeTimeExpiredShown);
        QVERIFY(state->_totalWaitingCharges > 0.0);
        // The state object still exists at the next check, so it is dispose() that must stop the
        // ticker, not the destructor.
        state->dispose();
        QCOMPARE(runningTimers(*state), 0);
    }

    void aRestoredLoadingStopRunsOnlyTheLoadingTicker()
    {
        // The start time lies 900 s back but 600 s are stored as waited. The test expects 600:
        // once loading has begun, the stored count holds and the time since the start must not
        // replace it. Loading has no stored count, so its 120 s come from loading_start_time.
        const QJsonObject loading{{"scan_phase", "loading"},
                                  {"waiting_start_time", m_now.addSecs(-900).toString(Qt::ISODate)},
                                  {"waiting_elapsed_seconds", 600},
                                  {"loading_start_time", m_now.addSecs(-120).toString(Qt::ISODate)},
                                  {"seller_check_in_at", m_now.addSecs(-120).toString(Qt::ISODate)}};
        storeQuickCopy(with(loading, {{"current_order_id", 7106}}));
        answerSession(with(loading, {{"order_id", 7106}, {"current_phase", "NavigationPhase.atPickup"}}));
        const auto state = screenOf(7106);
        finish(state->_loadNavigationState());
        QCOMPARE(state->_scanPhase, u"loading"_s);
        QCOMPARE(state->_waitingElapsedSeconds, 600);
        QCOMPARE(state->_loadingElapsedSeconds, 120);
        QVERIFY(state->_loadingTimer);
        QVERIFY(!state->_waitingTimer);
        QCOMPARE(runningTimers(*state), 1);
        QCOMPARE(state->_sellerCheckInAt, std::optional<QDateTime>(m_now.addSecs(-120)));
        state->dispose();
    }

    void nothingIsRestoredFromAnotherOrdersCopies_data()
    {
        QTest::addColumn<QJsonObject>("quick");
        QTest::addColumn<QJsonObject>("session");
        QTest::addColumn<QString>("status");
        QTest::newRow("both copies of another order")
            << with(waitingStop(), {{"current_order_id", 9}, {"navigation_active", true}})
            << with(waitingStop(), {{"order_id", 9}, {"navigation_started", true}}) << "accepted";
        // These copies name no single order that could be compared with 7106; the list in
        // all_orders decides, and it holds only order 8.
        QTest::newRow("a trip's copies without this order")
            << with(waitingStop(), {{"is_multi_order_mode", true}, {"all_orders", QJsonArray{QJsonObject{{"id", 8}}}},
                                    {"navigation_active", true}})
            << with(waitingStop(), {{"order_id", "multi_1_42"}, {"is_multi_order_mode", true},
                                    {"all_orders", QJsonArray{QJsonObject{{"id", 8}}}}, {"navigation_started", true}})
            << "accepted";
        // The order id matches here and no local copy is stored, so the status from
        // checkOrderStatus is the only reason to restore nothing.
        QTest::newRow("this order's session, cancelled meanwhile")
            << QJsonObject{} << with(waitingStop(), {{"order_id", 7106}, {"navigation_started", true}}) << "CANCELLED";
    }
    void nothingIsRestoredFromAnotherOrdersCopies()
    {
        QFETCH(QJsonObject, quick);
        QFETCH(QJsonObject, session);
        QFETCH(QString, status);
        if (!quick.isEmpty())
            storeQuickCopy(quick);
        answerSession(session);
        const auto state = screenOf(7106);
        // A coroutine lambda reads its captures through the closure, not from its own frame, so
        // the closure must outlive the running coroutine.
        state->checkOrderStatus = [status](QString) -> QCoro::Task<QString> { co_return status; };
        finish(state->_loadNavigationState());
        QVERIFY(!state->_navigationStarted);
        QVERIFY(!state->_waitingStartTime);
        QVERIFY(!state->_waitingTimer);
        // The stored copies say "waiting" too, so this value alone proves little; the missing
        // start time and timer show that nothing was taken over.
        QCOMPARE(state->_scanPhase, u"waiting"_s);
        QCOMPARE(int(state->_currentPhase), int(NavigationPhase::toPickup));
        QCOMPARE(runningTimers(*state), 0);
    }

    // The screen closes while the backend still answers: the late answer changes nothing and
    // starts no ticker on a screen that is gone.
    void aScreenClosedDuringTheRestoreStaysClosed()
    {
        backend->on("GET", "/api/navigation/active/:id")
            .delay(300ms)
            .reply(200, QJsonObject{{"success", true},
                                    {"navigation", with(waitingStop(), {{"order_id", 7106}, {"navigation_started", true}})}});
        const auto state = screenOf(7106);
        bool done = false;
        state->_loadNavigationState().then([&done] { done = true; });
        // The request has to be out before dispose(), or the test would not reach the case of an
        // answer arriving late.
        QVERIFY(backend->waitForRequests(1));
        state->dispose();
        // The load must still run to its end after dispose(). The checks below mean something only
        // then, as the fields are untouched until the answer is in.
        QVERIFY(waitUntil([&done] { return done; }, 5s));
        QVERIFY(!state->_navigationStarted);
        QVERIFY(!state->_waitingTimer);
        QCOMPARE(runningTimers(*state), 0);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included after it; without that
// the meta-object code would be missing at link time.
QTEST_MAIN(TestDriverNavigationRestore)
#include "tst_driver_navigation_restore.moc"
