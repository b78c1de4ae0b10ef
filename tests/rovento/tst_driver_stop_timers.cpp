// The stop's tickers and reports on the fake clock and against the fake server: the waiting
// settings (answers, faults, no driver, a second load), the warning, the expiry notice and the
// first charged second for several free-minute settings, the bodies of the four reports under
// the current stop's order, and failed or refused reports that leave the timers and charge.
#include "navigation_state_fixture.h"

#include "modules/rovento/navigation/navigation_rules.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One tick as the screen saw it: the count and the charge right after it.
struct StopTickSeen {
    // The count when changed() arrived; tickAt() looks a record up by it.
    int elapsed;
    double charge;
};

} // namespace

// Each test gets a freshly set up fixture from init(), writes the state's fields directly and lets
// the fake clock drive the tickers. Tests about what happens on the way call watch() before they
// start a timer; others read the fields or the fake server's request log afterwards.
class TestDriverStopTimers : public QObject {
    Q_OBJECT

private:
    NavigationStateFixture f;
    QList<StopTickSeen> ticks;
    QList<QPair<QString, int>> notices;   // title, count when shown

    // Records ticks and notices from here on. Call it once per test and before
    // _startWaitingTimer(): signals sent earlier are lost, and a second call would connect the
    // slots again, so that a notice would be listed twice.
    void watch()
    {
        ticks.clear();
        notices.clear();
        connect(f.state.get(), &NavigationModalState::changed, this, [this] {
            // changed() can come more than once for the same count, so a record is added when the
            // count differs from the last one. The charge kept is the one in force at the first
            // signal of that second; a charge computed after that signal would be missed here.
            if (ticks.isEmpty() || ticks.last().elapsed != f.state->_waitingElapsedSeconds)
                ticks << StopTickSeen{f.state->_waitingElapsedSeconds, f.state->_totalWaitingCharges};
        });
        connect(f.state.get(), &NavigationModalState::titledNotice, this,
                [this](NotificationType, const QString &title, const QString &) {
                    // The count is read while the signal is being delivered, so it is the second
                    // at which the notice was shown. Type and message text are dropped; the tests
                    // compare titles.
                    notices << qMakePair(title, f.state->_waitingElapsedSeconds);
                });
    }

    // Lets the ticker run from `from` until it has passed `until`.
    void runWaitingFrom(int from, int until)
    {
        // Writing the count moves the running ticker forward without living through the seconds
        // between: from 598 it takes three ticks to reach 601. No tick is sent for the skipped
        // counts, so start below the second under test.
        f.state->_waitingElapsedSeconds = from;
        QVERIFY(waitUntil([&] { return f.state->_waitingElapsedSeconds >= until; }, 10s));
    }

    // Finds the first record with this count. An empty result means that no changed() was seen
    // there, perhaps because the ticker was moved past it, so callers have to check before they
    // read the charge.
    std::optional<StopTickSeen> tickAt(int elapsed) const
    {
        for (const StopTickSeen &seen : ticks) {
            if (seen.elapsed == elapsed)
                return seen;
        }
        return std::nullopt;
    }

    QList<FakeRequest> requestsTo(const QString &path) const { return f.server->requests("PUT", path); }

private slots:
    void init()
    {
        f.setUp();
        f.fakes.preferences->setString(u"user_id"_s, u"42"_s);
    }
    void cleanup() { f.tearDown(); }

    // --- the waiting settings ----------------------------------------------------------------

    void settingsAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<double>("rate");
        // The state starts from 7 minutes and 9.0 per hour here, so "kept" shows.
        QTest::newRow("both") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":20,\"waiting_rate_per_hour\":30.5}") << 20 << 30.5;
        QTest::newRow("integral rate") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":0,\"waiting_rate_per_hour\":12}") << 0 << 12.0;
        // A successful answer without the keys does not keep the old values: 7 and 9.0 become 15
        // and 25.0, unlike in the rows below that keep.
        QTest::newRow("missing keys give defaults") << 200 << QByteArray("{\"success\":true}") << 15 << 25.0;
        QTest::newRow("nulls give defaults") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":null,\"waiting_rate_per_hour\":null}") << 15 << 25.0;
        QTest::newRow("success false keeps") << 200 << QByteArray("{\"success\":false,\"waiting_free_minutes\":20}") << 7 << 9.0;
        // Success has to be the JSON value true; the text "true" leaves both settings alone.
        QTest::newRow("success as text keeps") << 200 << QByteArray("{\"success\":\"true\",\"waiting_free_minutes\":20}") << 7 << 9.0;
        QTest::newRow("refused keeps") << 403 << QByteArray("{\"success\":true,\"waiting_free_minutes\":20}") << 7 << 9.0;
        QTest::newRow("server error keeps") << 500 << QByteArray("{}") << 7 << 9.0;
        QTest::newRow("malformed keeps") << 200 << QByteArray("{\"success\":true,\"waiting_free") << 7 << 9.0;
        // The minutes are read before the rate. 20.5 is no whole number, so the reading ends there
        // and the valid rate of 30 behind it is not taken either.
        QTest::newRow("real minutes stop the reading") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":20.5,\"waiting_rate_per_hour\":30}") << 7 << 9.0;
        QTest::newRow("text minutes stop the reading") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":\"20\",\"waiting_rate_per_hour\":30}") << 7 << 9.0;
        // The same order seen from the other side: 20 is already stored when the text rate ends
        // the reading, so the result mixes the new minutes with the old 9.0.
        QTest::newRow("a bad rate keeps the minutes") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":20,\"waiting_rate_per_hour\":\"30\"}") << 20 << 9.0;
        QTest::newRow("negative minutes read 0") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":-5,\"waiting_rate_per_hour\":-3}") << 0 << 0.0;
        // A week is 7 * 24 * 60 = 10080 minutes. 99999999999 does not fit a 32-bit int, so the
        // bound has to be applied before the value is narrowed.
        QTest::newRow("huge minutes held to a week") << 200 << QByteArray("{\"success\":true,\"waiting_free_minutes\":99999999999,\"waiting_rate_per_hour\":1}") << 10080 << 1.0;
    }
    void settingsAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, minutes);
        QFETCH(double, rate);
        f.server->on("GET", u"/api/rovento/driver/:id/waiting-settings"_s).replyRaw(status, body);
        f.state->_waitingFreeMinutes = 7;
        f.state->_waitingRatePerHour = 9.0;
        finish(f.state->_loadWaitingTimeSettings());
        const QList<FakeRequest> sent = f.server->requests("GET", u"/api/rovento/driver/42/waiting-settings"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer driver-token"));
        QCOMPARE(f.state->_waitingFreeMinutes, minutes);
        QCOMPARE(f.state->_waitingRatePerHour, rate);
        // Holds for the failed rows too: a flag left set would make later loads return without
        // asking, as aSecondLoadWhileOneRunsReturns shows.
        QVERIFY(!f.state->_isLoadingWaitingSettings);
    }

    void settingsTimeOutKeepsAndClearsTheFlag()
    {
        // The route would answer with 20, but 5 s late. Minutes still at 15 show that the load
        // gave up first and did not take the late figure; the flag has to be cleared on this way
        // out as well.
        f.server->on("GET", u"/api/rovento/driver/:id/waiting-settings"_s)
            .delay(5s)
            .reply(200, QJsonObject{{"success", true}, {"waiting_free_minutes", 20}});
        finish(f.state->_loadWaitingTimeSettings());
        QCOMPARE(f.state->_waitingFreeMinutes, 15);
        QVERIFY(!f.state->_isLoadingWaitingSettings);
    }

    void settingsWithoutDriverSendNothing()
    {
        // Without user_id there is no id for the path. The route is still set up with 20, so a
        // request sent regardless would show both in the log and in the minutes.
        f.fakes.preferences->remove(u"user_id"_s);
        f.server->on("GET", u"/api/rovento/driver/:id/waiting-settings"_s)
            .reply(200, QJsonObject{{"success", true}, {"waiting_free_minutes", 20}});
        finish(f.state->_loadWaitingTimeSettings());
        QVERIFY(f.server->requests().isEmpty());
        QCOMPARE(f.state->_waitingFreeMinutes, 15);
        QCOMPARE(f.state->_waitingRatePerHour, 25.0);
        QVERIFY(!f.state->_isLoadingWaitingSettings);
    }

    void aSecondLoadWhileOneRunsReturns()
    {
        f.server->on("GET", u"/api/rovento/driver/:id/waiting-settings"_s)
            .delay(200ms)
            .reply(200, QJsonObject{{"success", true}, {"waiting_free_minutes", 20}});
        // The load sets its flag before its first wait, so the check right after the call already
        // finds it. The second load sees the flag and returns without a request; the 20 comes from
        // the first one's answer.
        QCoro::Task<void> first = f.state->_loadWaitingTimeSettings();
        QVERIFY(f.state->_isLoadingWaitingSettings);
        finish(f.state->_loadWaitingTimeSettings());
        finish(std::move(first));
        QCOMPARE(f.server->requests().size(), 1);
        QCOMPARE(f.state->_waitingFreeMinutes, 20);
    }

    void theStartUpSeamLoadsTheSettings()
    {
        // Fills loadWaitingTimeSettings, the callable without the underscore. The test goes
        // through it to show that it leads to the same load as the tests above.
        f.state->installStopTimerSeams();
        f.server->on("GET", u"/api/rovento/driver/:id/waiting-settings"_s)
            .reply(200, QJsonObject{{"success", true}, {"waiting_free_minutes", 3}, {"waiting_rate_per_hour", 40}});
        QVERIFY(f.state->loadWaitingTimeSettings);
        finish(f.state->loadWaitingTimeSettings());
        QCOMPARE(f.state->_waitingFreeMinutes, 3);
        QCOMPARE(f.state->_waitingRatePerHour, 40.0);
    }

    // --- the waiting ticker ------------------------------------------------------------------

    void noticesAndTheFirstChargedSecond_data()
    {
        QTest::addColumn<int>("freeMinutes");
        QTest::addColumn<int>("warningAt");   // -1: none
        QTest::addColumn<int>("expiryAt");
        QTest::newRow("15 minutes") << 15 << 600 << 900;
        QTest::newRow("6 minutes") << 6 << 60 << 360;
        // With 300 free seconds the five-minute mark lies at 0, before the first tick, so the
        // warning comes at count 1. For 15 minutes it is 900 - 300 = 600.
        QTest::newRow("5 minutes warn at once") << 5 << 1 << 300;
        QTest::newRow("1 minute warns at once") << 1 << 1 << 60;
        // With 0 free seconds the first tick is already past the limit: the expiry comes at 1, and
        // there is nothing left to warn about.
        QTest::newRow("no free time: no warning") << 0 << -1 << 1;
    }
    // Runs the ticker around the two seconds that matter and compares the full list of notices, so
    // a notice that is doubled, out of order or one second off fails. For 15 minutes the ticks are
    // 599 to 601 and 899 to 902. At 36.0 per hour a charged second costs 0.01.
    void noticesAndTheFirstChargedSecond()
    {
        QFETCH(int, freeMinutes);
        QFETCH(int, warningAt);
        QFETCH(int, expiryAt);
        f.state->installStopTimerSeams();
        f.state->_waitingFreeMinutes = freeMinutes;
        f.state->_waitingRatePerHour = 36.0;
        watch();
        f.state->_startWaitingTimer();
        QVERIFY(f.state->_waitingStartTime);
        QCOMPARE(f.state->_waitingElapsedSeconds, 0);

        // Starts two below the warning and ends one above, so a notice one tick early or late is
        // recorded with its wrong count. When the warning is due at 1, or not at all, the run
        // starts from 0.
        if (warningAt > 1)
            runWaitingFrom(warningAt - 2, warningAt + 1);
        else
            runWaitingFrom(0, 2);
        // With an expiry at 1, expiryAt - 2 would be -1, so the count is left where it is and runs
        // on to 3.
        if (expiryAt > 2)
            runWaitingFrom(expiryAt - 2, expiryAt + 2);
        else
            runWaitingFrom(f.state->_waitingElapsedSeconds, expiryAt + 2);

        QList<QPair<QString, int>> expected;
        if (warningAt > 0)
            expected << qMakePair(u"5 Minutes Remaining"_s, warningAt);
        expected << qMakePair(u"Free Waiting Time Expired"_s, expiryAt);
        QCOMPARE(notices, expected);
        QVERIFY(f.state->_freeTimeExpiredShown);
        QCOMPARE(f.state->_freeTimeWarningShown, warningAt > 0);

        // Nothing at the free time itself; 1/3600 of the rate one second later.
        const int free = freeMinutes * 60;
        // A tick at the free time is optional: with 0 free minutes the count 0 is the start and
        // need not be signalled. If it was seen, its charge has to be 0.
        if (const std::optional<StopTickSeen> atFree = tickAt(free))
            QCOMPARE(atFree->charge, 0.0);
        const std::optional<StopTickSeen> firstCharged = tickAt(free + 1);
        QVERIFY(firstCharged);
        QCOMPARE(firstCharged->charge, 36.0 / 3600.0);
        // The expiry notice taps twice, the warning once.
        QVERIFY(waitUntil([&] { return f.fakes.haptics->events.count(u"heavy"_s) == (warningAt > 0 ? 3 : 2); }));
    }

    void eachNoticeShowsOncePerStopAndAgainAtTheNext()
    {
        // One free minute puts both notices close together: from 58 on, the warning comes at 59
        // and the expiry at 60.
        f.state->_waitingFreeMinutes = 1;
        watch();
        f.state->_startWaitingTimer();
        runWaitingFrom(58, 62);
        runWaitingFrom(0, 3);   // the count moved back: no second warning at this stop
        QCOMPARE(notices.size(), 2);
        // Resetting clears the two shown flags, so the next stop may give both notices again: two
        // from each stop make 4.
        f.state->resetStopTimers();
        f.state->_startWaitingTimer();
        runWaitingFrom(58, 62);
        QCOMPARE(notices.size(), 4);
    }

    void theChargeIsUnroundedPerSecond_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("freeMinutes");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("charge");
        QTest::newRow("inside") << 100 << 15 << 25.0 << 0.0;
        QTest::newRow("at the free time") << 900 << 15 << 25.0 << 0.0;
        // 25.0 / 3600 is about 0.0069. Rounded to two places it would be 0.01, so this row notices
        // any rounding. An hour past, below, is 4500 - 900 = 3600 charged seconds.
        QTest::newRow("one second past") << 901 << 15 << 25.0 << 25.0 / 3600.0;
        QTest::newRow("an hour past") << 4500 << 15 << 25.0 << 25.0;
        QTest::newRow("no free time") << 7 << 0 << 36.0 << 0.07;
    }
    void theChargeIsUnroundedPerSecond()
    {
        QFETCH(int, elapsed);
        QFETCH(int, freeMinutes);
        QFETCH(double, rate);
        QFETCH(double, charge);
        f.state->_waitingElapsedSeconds = elapsed;
        f.state->_waitingFreeMinutes = freeMinutes;
        f.state->_waitingRatePerHour = rate;
        f.state->_calculateWaitingCharges();
        QCOMPARE(f.state->_totalWaitingCharges, charge);
    }

    void startingAgainReplacesTheTicker()
    {
        f.state->_startWaitingTimer();
        // Kept to compare addresses after the restart; it is not dereferenced, as the ticker it
        // points to may be gone by then.
        QTimer *first = f.state->_waitingTimer;
        QVERIFY(waitUntil([&] { return f.state->_waitingElapsedSeconds >= 3; }));
        f.state->_freeTimeExpiredShown = true;
        f.state->_totalWaitingCharges = 4.0;
        f.state->_startWaitingTimer();
        QVERIFY(f.state->_waitingTimer != first);
        QCOMPARE(f.state->_waitingElapsedSeconds, 0);
        QVERIFY(!f.state->_freeTimeExpiredShown);
        QCOMPARE(f.state->_totalWaitingCharges, 0.0);
        QVERIFY(waitUntil([&] { return f.state->_waitingElapsedSeconds >= 2; }));
        // One ticker: the count grows by one per period, never by two.
        const int seen = f.state->_waitingElapsedSeconds;
        // Waits for the next change and expects exactly one more. With the old ticker still
        // running beside the new one, the count would move on twice per period.
        QVERIFY(waitUntil([&] { return f.state->_waitingElapsedSeconds > seen; }));
        QCOMPARE(f.state->_waitingElapsedSeconds, seen + 1);
    }

    void stoppingKeepsTheStartAndCount()
    {
        // No free time and 3600.0 per hour make 1.0 per second, so the charge must equal the
        // count.
        f.state->_waitingFreeMinutes = 0;
        f.state->_waitingRatePerHour = 3600.0;
        f.state->_startWaitingTimer();
        QVERIFY(waitUntil([&] { return f.state->_waitingElapsedSeconds >= 2; }));
        f.state->_stopWaitingTimer();
        const int count = f.state->_waitingElapsedSeconds;
        QVERIFY(!f.state->_waitingTimer);
        QVERIFY(f.state->_waitingStartTime);
        QCOMPARE(f.state->_totalWaitingCharges, double(count));
        QTest::qWait(200);
        QCOMPARE(f.state->_waitingElapsedSeconds, count);
    }

    void theLoadingTickerCountsAndStops()
    {
        f.state->_startLoadingTimer();
        QVERIFY(f.state->_loadingStartTime);
        QVERIFY(waitUntil([&] { return f.state->_loadingElapsedSeconds >= 3; }));
        f.state->_stopLoadingTimer();
        const int count = f.state->_loadingElapsedSeconds;
        QVERIFY(!f.state->_loadingTimer);
        QVERIFY(f.state->_loadingStartTime);
        QTest::qWait(200);
        QCOMPARE(f.state->_loadingElapsedSeconds, count);
        // Loading has its own timer, start and count and adds nothing to the waiting charge.
        QCOMPARE(f.state->_totalWaitingCharges, 0.0);
    }

    void theNextLegResetsTheStop()
    {
        f.state->_waitingFreeMinutes = 3;
        f.state->_waitingRatePerHour = 50.0;
        f.state->_startWaitingTimer();
        f.state->_waitingElapsedSeconds = 500;
        f.state->_freeTimeWarningShown = f.state->_freeTimeExpiredShown = true;
        f.state->_totalWaitingCharges = 2.5;
        f.state->_startLoadingTimer();
        f.state->_loadingElapsedSeconds = 40;
        f.state->resetStopTimers();
        QVERIFY(!f.state->_waitingTimer && !f.state->_loadingTimer);
        QVERIFY(!f.state->_waitingStartTime && !f.state->_loadingStartTime);
        QCOMPARE(f.state->_waitingElapsedSeconds, 0);
        QCOMPARE(f.state->_loadingElapsedSeconds, 0);
        QCOMPARE(f.state->_totalWaitingCharges, 0.0);
        QVERIFY(!f.state->_freeTimeWarningShown && !f.state->_freeTimeExpiredShown);
        // The settings hold for the whole trip.
        QCOMPARE(f.state->_waitingFreeMinutes, 3);
        QCOMPARE(f.state->_waitingRatePerHour, 50.0);
    }

    void afterDisposalNoTickActs()
    {
        // With no free time the very first tick would count 1, show the expiry notice and tap, so
        // a tick that got through after dispose() would leave traces in the count, in notices and
        // in the haptics.
        f.state->_waitingFreeMinutes = 0;
        watch();
        f.state->_startWaitingTimer();
        f.state->_startLoadingTimer();
        f.state->dispose();
        QTest::qWait(300);
        QCOMPARE(f.state->_waitingElapsedSeconds, 0);
        QCOMPARE(f.state->_loadingElapsedSeconds, 0);
        QVERIFY(notices.isEmpty());
        QVERIFY(f.fakes.haptics->events.isEmpty());
    }

    // --- the reports -------------------------------------------------------------------------

    void waitingStartBody()
    {
        f.server->on("PUT", u"/api/rovento/orders/:id/waiting-time"_s).reply(200, QJsonObject{{"success", true}});
        // The report goes out through saveWaitingStartToOrder, the seam without the underscore, so
        // the seams have to be installed first.
        f.state->installStopTimerSeams();
        // The 589 ms have to come back in the body as .589 and without a zone suffix.
        const QDateTime start(QDate(2026, 3, 14), QTime(9, 26, 53, 589));
        f.state->_waitingStartTime = start;
        f.state->_waitingElapsedSeconds = 0;
        f.state->saveWaitingStartToOrder(u"seller"_s);
        // The report is not awaited here. The test waits until the request is at the server and
        // then until no load is in flight, so the report has ended before cleanup() tears the
        // state down.
        QVERIFY(f.server->waitForRequests(1));
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        const QList<FakeRequest> sent = requestsTo(u"/api/rovento/orders/7106/waiting-time"_s);
        QCOMPARE(sent.size(), 1);
        // Compared as a list, so the order of the keys counts as well as their names. in_progress
        // stands in this report and not in the one for finished waiting, which carries
        // waiting_end_time instead.
        QCOMPARE(sent.first().jsonKeys(), (QStringList{u"phase"_s, u"waiting_start_time"_s, u"waiting_seconds"_s, u"in_progress"_s}));
        const QJsonObject body = sent.first().jsonObject();
        QCOMPARE(body.value("phase"_L1).toString(), u"seller"_s);
        QCOMPARE(body.value("waiting_start_time"_L1).toString(), u"2026-03-14T09:26:53.589"_s);
        QCOMPARE(body.value("waiting_seconds"_L1), QJsonValue(0));
        QCOMPARE(body.value("in_progress"_L1), QJsonValue(true));
    }

    void finishedWaitingTakesTheBackendsCharge_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<double>("charge");
        // The local charge is 1.5 before the report.
        QTest::newRow("the backend's figure") << 200 << QByteArray("{\"success\":true,\"waiting_charges\":2.75}") << 2.75;
        QTest::newRow("integral figure") << 200 << QByteArray("{\"waiting_charges\":3}") << 3.0;
        QTest::newRow("no figure keeps") << 200 << QByteArray("{\"success\":true}") << 1.5;
        QTest::newRow("null keeps") << 200 << QByteArray("{\"waiting_charges\":null}") << 1.5;
        QTest::newRow("text keeps") << 200 << QByteArray("{\"waiting_charges\":\"9\"}") << 1.5;
        QTest::newRow("malformed keeps") << 200 << QByteArray("{\"waiting_char") << 1.5;
        QTest::newRow("refused keeps") << 403 << QByteArray("{\"waiting_charges\":9}") << 1.5;
        QTest::newRow("server error keeps") << 500 << QByteArray("{\"waiting_charges\":9}") << 1.5;
    }
    void finishedWaitingTakesTheBackendsCharge()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(double, charge);
        f.server->on("PUT", u"/api/rovento/orders/:id/waiting-time"_s).replyRaw(status, answer);
        // A trip's stop reports under its own order.
        f.state->_currentOrder = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", "7202"}, {"id", 1}});
        f.state->_waitingStartTime = QDateTime(QDate(2026, 3, 14), QTime(9, 0));
        // 1080 s are 18 minutes. With 15 free minutes and 25.0 per hour the local formula would
        // give 180 * 25.0 / 3600 = 1.25, so a result of 1.5 also shows that reporting does not
        // compute the charge again.
        f.state->_waitingElapsedSeconds = 1080;
        f.state->_totalWaitingCharges = 1.5;
        f.state->_startLoadingTimer();
        finish(f.state->_saveWaitingTimeToOrder(u"buyer"_s));
        const QList<FakeRequest> sent = requestsTo(u"/api/rovento/orders/7202/waiting-time"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonKeys(),
                 (QStringList{u"phase"_s, u"waiting_start_time"_s, u"waiting_end_time"_s, u"waiting_seconds"_s}));
        const QJsonObject body = sent.first().jsonObject();
        QCOMPARE(body.value("phase"_L1).toString(), u"buyer"_s);
        QCOMPARE(body.value("waiting_start_time"_L1).toString(), u"2026-03-14T09:00:00.000"_s);
        // The end is not set by the test, so its value is not fixed; what is checked is that it
        // carries no Z for UTC, in line with the start.
        QVERIFY(!body.value("waiting_end_time"_L1).toString().contains(u'Z'));
        QCOMPARE(body.value("waiting_seconds"_L1), QJsonValue(1080));
        QCOMPARE(f.state->_totalWaitingCharges, charge);
        // The stop goes on whatever the answer.
        QVERIFY(f.state->_loadingTimer && f.state->_loadingTimer->isActive());
        QCOMPARE(f.state->_waitingElapsedSeconds, 1080);
    }

    void aTimedOutReportKeepsTheStop()
    {
        f.server->on("PUT", u"/api/rovento/orders/:id/waiting-time"_s).delay(5s).reply(200, QJsonObject{{"waiting_charges", 9}});
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        f.state->_totalWaitingCharges = 1.5;
        f.state->_startLoadingTimer();
        finish(f.state->_saveWaitingTimeToOrder(u"seller"_s));
        QCOMPARE(f.state->_totalWaitingCharges, 1.5);
        QVERIFY(f.state->_loadingTimer && f.state->_loadingTimer->isActive());
    }

    void loadingTimeBody()
    {
        f.server->on("PUT", u"/api/rovento/orders/:id/loading-time"_s).reply(200, QJsonObject{{"success", true}});
        f.state->_loadingStartTime = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, 5));
        f.state->_loadingElapsedSeconds = 75;
        finish(f.state->_saveLoadingTimeToOrder(u"seller"_s));
        const QList<FakeRequest> sent = requestsTo(u"/api/rovento/orders/7106/loading-time"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonKeys(),
                 (QStringList{u"phase"_s, u"loading_start_time"_s, u"loading_end_time"_s, u"loading_seconds"_s}));
        QCOMPARE(sent.first().jsonObject().value("loading_start_time"_L1).toString(), u"2026-03-14T09:30:00.005"_s);
        QCOMPARE(sent.first().jsonObject().value("loading_seconds"_L1), QJsonValue(75));
    }

    void checkinCheckoutSendsOnlyTheGivenTimes_data()
    {
        QTest::addColumn<bool>("sellerIn");
        QTest::addColumn<bool>("sellerOut");
        QTest::addColumn<bool>("buyerIn");
        QTest::addColumn<bool>("buyerOut");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("seller in") << true << false << false << false << QStringList{u"seller_check_in_at"_s};
        QTest::newRow("seller out") << false << true << false << false << QStringList{u"seller_check_out_at"_s};
        QTest::newRow("buyer out") << false << false << false << true << QStringList{u"buyer_check_out_at"_s};
        QTest::newRow("all, in order") << true << true << true << true
                                       << QStringList{u"seller_check_in_at"_s, u"seller_check_out_at"_s,
                                                      u"buyer_check_in_at"_s, u"buyer_check_out_at"_s};
        QTest::newRow("none sends nothing") << false << false << false << false << QStringList{};
    }
    void checkinCheckoutSendsOnlyTheGivenTimes()
    {
        QFETCH(bool, sellerIn);
        QFETCH(bool, sellerOut);
        QFETCH(bool, buyerIn);
        QFETCH(bool, buyerOut);
        QFETCH(QStringList, keys);
        f.server->on("PUT", u"/api/rovento/orders/:id/checkin-checkout"_s).reply(200, QJsonObject{{"success", true}});
        const QDateTime at(QDate(2026, 3, 14), QTime(10, 5, 6, 70));
        // Times left unset stay out of the body altogether instead of going out as null. With none
        // set there is no request at all, rather than a PUT with an empty object.
        NavigationModalState::CheckinCheckout times;
        if (sellerIn)
            times.sellerCheckIn = at;
        if (sellerOut)
            times.sellerCheckOut = at;
        if (buyerIn)
            times.buyerCheckIn = at;
        if (buyerOut)
            times.buyerCheckOut = at;
        finish(f.state->_saveCheckinCheckout(times));
        const QList<FakeRequest> sent = requestsTo(u"/api/rovento/orders/7106/checkin-checkout"_s);
        if (keys.isEmpty()) {
            QVERIFY(f.server->requests().isEmpty());
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonKeys(), keys);
        // The given times share one value, so this checks the format for each key and not which
        // field went to which key; the rows with a single time do that for their own keys.
        for (const QString &key : keys)
            QCOMPARE(sent.first().jsonObject().value(key).toString(), u"2026-03-14T10:05:06.070"_s);
    }

    void reportsWithoutTheirStartSendNothing_data()
    {
        QTest::addColumn<int>("report");
        QTest::newRow("waiting start") << 0;
        QTest::newRow("finished waiting") << 1;
        QTest::newRow("loading") << 2;
    }
    void reportsWithoutTheirStartSendNothing()
    {
        QFETCH(int, report);
        // The counts are filled and the start times left empty, so the missing start alone is what
        // holds the report back.
        f.state->_waitingElapsedSeconds = 30;
        f.state->_loadingElapsedSeconds = 30;
        if (report == 0)
            finish(f.state->_saveWaitingStartToOrder(u"seller"_s));
        else if (report == 1)
            finish(f.state->_saveWaitingTimeToOrder(u"seller"_s));
        else
            finish(f.state->_saveLoadingTimeToOrder(u"seller"_s));
        QVERIFY(f.server->requests().isEmpty());
    }

    // A stop whose order names nothing the backend knows (no id, 0, or the trip's own id of a
    // trip whose stop order is not set) reports nothing: no PUT to a made-up order.
    void aStopWithoutARealOrderReportsNothing_data()
    {
        QTest::addColumn<QJsonObject>("stop");
        QTest::newRow("no id") << QJsonObject{{"status", "accepted"}};
        QTest::newRow("id 0") << QJsonObject{{"id", 0}};
        // The id is text but no order number; "7202" in the finished waiting test is text as well
        // and is accepted.
        QTest::newRow("a trip's own id") << QJsonObject{{"order_id", "multi_1700000000000"}};
    }
    void aStopWithoutARealOrderReportsNothing()
    {
        QFETCH(QJsonObject, stop);
        f.state->_currentOrder = std::make_shared<DriverOrderRecord>(stop);
        // Both starts are set so that the order is the one thing missing; without them the reports
        // would stop for that other reason and prove nothing here.
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        f.state->_loadingStartTime = QDateTime::currentDateTime();
        finish(f.state->_saveWaitingStartToOrder(u"seller"_s));
        finish(f.state->_saveWaitingTimeToOrder(u"seller"_s));
        finish(f.state->_saveLoadingTimeToOrder(u"seller"_s));
        NavigationModalState::CheckinCheckout times;
        times.sellerCheckIn = QDateTime::currentDateTime();
        finish(f.state->_saveCheckinCheckout(times));
        QVERIFY(f.server->requests().isEmpty());
    }

    void aReportThatOutlivesTheScreenTouchesNothing()
    {
        f.server->on("PUT", u"/api/rovento/orders/:id/waiting-time"_s).delay(200ms).reply(200, QJsonObject{{"waiting_charges", 9}});
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        // The task is held while the state it belongs to is destroyed. Waiting for the request
        // first makes sure that the report is suspended on its answer when the state goes.
        QCoro::Task<void> report = f.state->_saveWaitingTimeToOrder(u"seller"_s);
        QVERIFY(f.server->waitForRequests(1));
        f.state.reset();
        // loadsInFlight() is called on the class, so it can still be asked after the state is
        // gone. It reaches 0 once the report has ended.
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
    }
};

// Supplies main(). The class with Q_OBJECT stands in a source file, so the moc output has to be
// included below, after the class.
QTEST_MAIN(TestDriverStopTimers)
#include "tst_driver_stop_timers.moc"
