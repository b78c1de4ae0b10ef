// The driver orders page's state against a fake backend: whose acceptances it asks for (and
// that nothing goes out without an identity), the filters, tab pages and open count over one
// answer, the change of tab, the failures that give the error view (refusal, success false,
// malformed JSON, a missing list, a time-out) and the next load that clears it, an older answer
// that never replaces a newer one, the rows of a cleared navigation, the security code asked
// once per record, the multi-order selection, and a state that goes away while loads run.
#include "config/api_config.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wraps rows in the envelope a load accepts. Both keys matter: the failure rows further down show
// that a false `success` or a missing list ends in the error view.
QJsonObject acceptances(const QJsonArray &rows)
{
    return {{"success", true}, {"acceptances", rows}};
}

// One row per status the tabs must tell apart.
const QJsonArray everyStatus{
    QJsonObject{{"order_id", 1}, {"status", "accepted"}},
    QJsonObject{{"order_id", 2}, {"status", "rovento_ready_for_pickup"}},
    QJsonObject{{"order_id", 3}, {"status", "PICKED_UP"}},
    QJsonObject{{"order_id", 4}, {"status", "delivered"}},
    QJsonObject{{"order_id", 5}, {"status", "cancelled"}},
    QJsonObject{{"order_id", 6}},
    QJsonObject{{"order_id", 7}, {"status", "awaiting_pickup"}},
};

// Ids as text in list order, so comparisons check the sequence too, and an id sent as 12 reads the
// same as one sent as "12".
QStringList idsOf(const DriverOrderList &orders)
{
    QStringList ids;
    for (const DriverOrderRef &order : orders)
        ids << order->idText();
    return ids;
}

} // namespace

// Drives the page state without a page. init() gives each test its own fakes, settings and server,
// loaded() hands over a state past its first load, and the tests then swap routes, call the
// state's methods and read its fields directly. cleanup() waits for loads still running, so that
// none reaches into the next test.
class TestDriverOrdersState : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    QList<FakeRequest> acceptanceRequests(const QString &driverId = u"42"_s) const
    {
        return backend->requests("GET", u"/api/rovento/driver-acceptances/"_s + driverId);
    }

    // A state whose first load has ended.
    std::unique_ptr<RoventoOrdersPageState> loaded()
    {
        // Constructing the state already starts its first load, so preferences, routes and clock
        // scale must be set before this call. The spy is connected before the event loop runs
        // again, so it can count an end reported from there.
        auto state = std::make_unique<RoventoOrdersPageState>();
        QSignalSpy finished(state.get(), &RoventoOrdersPageState::loadFinished);
        // QVERIFY returns without a value when it fails, which does not compile in a function that
        // returns a pointer; the lambda gives it a void function to leave. A failure therefore
        // leaves just the lambda: the test is marked failed, but the caller still gets the state
        // and goes on.
        [&] { QVERIFY(waitUntil([&] { return finished.count() >= 1; })); }();
        return state;
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so rows do not see
    // each other's preferences, routes or recorded requests.
    void init()
    {
        // Comes first because the lines below write into its clock, secure store and preferences.
        fakes = FakePlatform::install();
        // Periods at their real length: no tick comes during a test unless it asks for one.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The base URL has to follow the server made just above, and must be set before a state is
        // constructed, which sends a request at once.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token that identityChain expects back in the header as "Bearer tok-drv".
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        // Default routes. clearRoutes() drops both, so a test that clears them and still needs the
        // security code has to register that route again.
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances(everyStatus));
        backend->on("GET", "/api/rovento/orders/:id/security-code").reply(200, QJsonObject{{"success", true}, {"security_code", "4821"}});
    }
    void cleanup()
    {
        // The server goes first, so a request still open does not have to wait for a delayed or
        // withheld answer. The count is then read without a state, because the test's own state is
        // already destroyed while its loads may still be winding down.
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    // --- identity ---

    void identityChain_data()
    {
        // `keys` and `values` pair up by index: the first key is stored with the first value, and
        // so on.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("path");   // empty: nothing sent
        // Both keys are stored and 42 is asked for, so `user_id` goes before `userId`; the next
        // row shows `userId` before `driver_id` in the same way.
        QTest::newRow("user_id") << QStringList{"user_id", "userId"} << QStringList{"42", "7"}
                                 << "/api/rovento/driver-acceptances/42";
        QTest::newRow("userId") << QStringList{"userId", "driver_id"} << QStringList{"7", "9"}
                                << "/api/rovento/driver-acceptances/7";
        QTest::newRow("driver_id") << QStringList{"driver_id"} << QStringList{"9"} << "/api/rovento/driver-acceptances/9";
        // The expected path is in decoded form, so the slash and question mark appear as typed;
        // the raw path is checked at the end of the test.
        QTest::newRow("encoded") << QStringList{"user_id"} << QStringList{"a/b?c"}
                                 << "/api/rovento/driver-acceptances/a/b?c";
        // A key that is present but empty ends the chain: the 7 under `userId` is not tried for
        // the acceptances, and the load sends nothing.
        QTest::newRow("empty first key") << QStringList{"user_id", "userId"} << QStringList{"", "7"} << "";
        QTest::newRow("none") << QStringList{} << QStringList{} << "";
    }
    void identityChain()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QString, path);
        // init() stored 42 here. Left in place it would win over the other keys, and the
        // `driver_id` row would ask for 42 instead of 9.
        fakes.preferences->remove(u"user_id"_s);
        for (qsizetype i = 0; i < keys.size(); ++i)
            fakes.preferences->setString(keys[i], values[i]);
        const auto state = loaded();
        // The load's own request; the navigation check asks under the same identity.
        QList<FakeRequest> sent;
        // Collects by prefix, not by the expected id, so a request sent under a wrong id also
        // lands in `sent` and fails the checks below.
        for (const FakeRequest &request : backend->requests()) {
            if (request.path.startsWith("/api/rovento/driver-acceptances/"_L1))
                sent << request;
        }
        if (path.isEmpty()) {
            // Only the incoming requests may still ask: their identity chain goes on to `userId`.
            for (const FakeRequest &request : backend->requests())
                QVERIFY2(request.path.startsWith("/api/rovento/driver-requests/"_L1), qPrintable(request.path));
            // A missing identity still ends the load, or loaded() would time out, and it counts as
            // an error rather than as an empty list.
            QVERIFY(state->_errorMessage.has_value());
            QVERIFY(state->_allOrders.isEmpty());
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, path);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        // The id is one segment: a slash in it cannot reach another route.
        if (keys.first() == "user_id"_L1 && values.first().contains(u'/'))
            QVERIFY(sent.first().rawPath.contains("a%2Fb%3Fc"));
    }

    // --- filters and counts ---

    void filtersOverOneAnswer_data()
    {
        // `filtered` is what the state holds after the change of tab, `page` what
        // _filterOrdersByType gives for the same filter name. The two differ in the "all" row.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("filtered");
        QTest::addColumn<QStringList>("page");
        // Row 3 has its status in capitals and still counts as open, so case is ignored; row 7,
        // awaiting pickup, does not count as open.
        QTest::newRow("open") << 0 << "open" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"};
        QTest::newRow("delivered") << 1 << "delivered" << QStringList{"4"} << QStringList{"4"};
        // The two lists part over row 7: the state's own list keeps the awaiting order, the tab
        // page's list leaves it out. Both drop 5 (cancelled) and 6 (no status).
        QTest::newRow("all") << 2 << "all" << QStringList{"1", "2", "3", "4", "7"} << QStringList{"1", "2", "3", "4"};
        // An index without a tab falls back to the open filter, and the selected index becomes 0,
        // not 7.
        QTest::newRow("unknown index") << 7 << "open" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"};
    }
    void filtersOverOneAnswer()
    {
        QFETCH(int, tab);
        QFETCH(QString, filter);
        const auto state = loaded();
        QCOMPARE(state->_allOrders.size(), everyStatus.size());   // cancelled and statusless rows stay
        // The count is narrower than the open tab: that tab lists 1, 2 and 3, but just row 2 is
        // ready for pickup.
        QCOMPARE(state->_getOpenOrdersCount(), 1);                // only the ready row
        if (tab != 0) {
            // Away from the first tab and back, so "unknown index" really switches.
            state->_changeFilterByIndex(1);
        }
        // For tab 0 this changes nothing, so the lists checked are those the load itself left. For
        // tab 1 the step above has already switched, and this call finds the tab current. Tabs 2
        // and 7 really switch here, coming from tab 1.
        state->_changeFilterByIndex(tab);
        QCOMPARE(state->_selectedFilter, filter);
        QCOMPARE(state->_selectedTabIndex, tab == 7 ? 0 : tab);
        QTEST(idsOf(state->_filteredOrders), "filtered");
        QTEST(idsOf(state->_filterOrdersByType(filter)), "page");
    }

    void choosingTheCurrentTabDoesNothing()
    {
        const auto state = loaded();
        QSignalSpy changed(state.get(), &RoventoOrdersPageState::changed);
        state->_changeFilterByIndex(0);
        QCOMPARE(changed.count(), 0);
        // The requests tab does not filter the acceptances: its rows come from a list of their
        // own, which choosing the tab starts to load.
        state->_changeFilterByIndex(3);
        QCOMPARE(state->_selectedFilter, u"requests"_s);
        QCOMPARE(state->_filteredOrders, state->_requestOrders);
        // The tab, then the load of the requests it starts.
        QCOMPARE(changed.count(), 2);
        // Holds because the event loop has not run since the change of tab, so the load just
        // started cannot have ended yet.
        QVERIFY(state->_isLoadingRequests);
    }

    // A load filters its rows by the tab in use instead of going back to the open one: of the
    // seven rows in the answer, 4 is the delivered one.
    void theFilterStaysAcrossLoads()
    {
        const auto state = loaded();
        state->_changeFilterByIndex(1);
        finish(state->_loadAcceptedOrders());
        QCOMPARE(state->_selectedFilter, u"delivered"_s);
        QCOMPARE(idsOf(state->_filteredOrders), QStringList{u"4"_s});
    }

    // --- failures ---

    void failedLoadsShowTheErrorView_data()
    {
        // `error` is the whole message, compared exactly, so rewording one in the state means
        // changing its row here.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << 404 << QByteArray("not found") << "Exception: HTTP 404: not found";
        QTest::newRow("success false") << 200 << QByteArray(R"({"success": false})")
                                       << "Exception: API returned success: false";
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\": tru") << "Exception: the answer is not a JSON object";
        QTest::newRow("no list") << 200 << QByteArray(R"({"success": true})") << "Exception: no acceptances in the answer";
        // One bad entry fails the whole answer; it is not skipped to show the rest.
        QTest::newRow("entry not object") << 200 << QByteArray(R"({"success": true, "acceptances": ["x"]})")
                                          << "Exception: an acceptance is not an object";
    }
    void failedLoadsShowTheErrorView()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // This first load succeeds and fills the lists, so finding them empty after the failure
        // proves that it cleared them and that they were not empty from the start.
        auto state = loaded();
        QCOMPARE(state->_allOrders.size(), everyStatus.size());
        backend->clearRoutes();
        // The type is text/plain in each row, yet the JSON bodies are still parsed: the load goes
        // by the bytes, not by the content type.
        backend->on("GET", "/api/rovento/driver-acceptances/:id").replyRaw(status, body, "text/plain");
        finish(state->_loadAcceptedOrders());
        QTEST(state->_errorMessage.value_or(QString()), "error");
        QVERIFY(!state->_isLoading);
        QVERIFY(state->_allOrders.isEmpty());
        QVERIFY(state->_filteredOrders.isEmpty());
        // The next load tries again and clears the error.
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances(everyStatus));
        finish(state->_loadAcceptedOrders());
        QVERIFY(!state->_errorMessage);
        QCOMPARE(state->_allOrders.size(), everyStatus.size());
    }

    // The prefix takes 21 characters, so a message under 400 holds at most 378 of the 5000 sent.
    // This keeps a long error page from the server out of the error view.
    void aLongBodyIsQuotedAsAnExcerpt()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").replyRaw(500, QByteArray(5000, 'x'), "text/plain");
        const auto state = loaded();
        QVERIFY(state->_errorMessage->startsWith(u"Exception: HTTP 500: "_s));
        QVERIFY(state->_errorMessage->size() < 400);
    }

    // A driver without orders is a normal answer. The list is present but empty, unlike the "no
    // list" failure above, where the key itself is missing.
    void anEmptyListIsNoError()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances({}));
        const auto state = loaded();
        QVERIFY(!state->_errorMessage);
        QVERIFY(state->_allOrders.isEmpty());
    }

    void aTimedOutLoadShowsTheErrorView()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").noAnswer();
        // 15 s of waiting in 150 ms. The 30 s refresh would come 150 ms later and start a load of
        // its own over the one that timed out, so it is stopped before it can.
        fakes.clock->scale = 0.01;
        // Built here rather than by loaded(), because the timer must be stopped between
        // construction and the wait. The scale is set before, since construction starts both the
        // load and the timer.
        const auto state = std::make_unique<RoventoOrdersPageState>();
        state->_refreshTimer->stop();
        QSignalSpy finished(state.get(), &RoventoOrdersPageState::loadFinished);
        QVERIFY(waitUntil([&] { return finished.count() >= 1; }));
        QVERIFY(state->_errorMessage.has_value());
        QVERIFY(state->_allOrders.isEmpty());
        QVERIFY(!state->_isLoading);
    }

    // No load is called by hand here: after the failed first one, the refresh timer has to bring
    // the rows and clear the error.
    void theRefreshTriesAgain()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").replyRaw(503, "busy", "text/plain");
        // The scale shortens the load's time-out as well: 15 s become 75 ms. An answer slower than
        // that fails its load, and a later tick tries again while the wait below goes on.
        fakes.clock->scale = 0.005;   // a tick every 150 ms
        const auto state = std::make_unique<RoventoOrdersPageState>();
        QVERIFY(waitUntil([&] { return state->_errorMessage.has_value(); }));
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances(everyStatus));
        QVERIFY(waitUntil([&] { return !state->_errorMessage && state->_allOrders.size() == everyStatus.size(); }));
    }

    void anOlderAnswerNeverReplacesANewerOne()
    {
        const auto state = loaded();
        backend->clearRoutes();
        // The first of two loads answers last.
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .delay(300ms)
            .reply(200, acceptances({QJsonObject{{"order_id", "old"}, {"status", "accepted"}}}));
        // Started but not waited for, so that the second load can overtake it; the task is kept to
        // be finished at the end.
        auto older = state->_loadAcceptedOrders();
        // The first request belongs to loaded(), the second to the older load. Without this wait
        // the routes could be swapped before the older request arrives, and it would get the quick
        // answer instead of the late one.
        QVERIFY(backend->waitForRequests(2));
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptances({QJsonObject{{"order_id", "new"}, {"status", "accepted"}}}));
        finish(state->_loadAcceptedOrders());
        QCOMPARE(idsOf(state->_allOrders), QStringList{u"new"_s});
        // Now the late answer comes in. Had it been applied, the list would read "old".
        finish(std::move(older));
        QCOMPARE(idsOf(state->_allOrders), QStringList{u"new"_s});
    }

    // --- the rows of a navigation cleared as stale ---

    void clearedNavigationRowsStayHiddenUntilDelivered()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptances({QJsonObject{{"order_id", 12}, {"status", "accepted"}},
                                     QJsonObject{{"order_id", 13}, {"status", "accepted"}}}));
        const auto state = loaded();
        // The id goes in as text although the row carries the number 12; rows are matched by their
        // id's text.
        state->_clearedNavigationOrderIds.insert(u"12"_s);
        // Hiding happens as an answer is taken in, so it needs another load. The backend still
        // sends 12 as accepted, and 13 alone is left.
        finish(state->_loadAcceptedOrders());
        QCOMPARE(idsOf(state->_allOrders), QStringList{u"13"_s});
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptances({QJsonObject{{"order_id", "12"}, {"status", "Delivered"}}}));
        finish(state->_loadAcceptedOrders());
        // Back in the list, although the id is still among the cleared ones: a delivered row
        // passes. "Delivered" with a capital counts too.
        QCOMPARE(idsOf(state->_allOrders), QStringList{u"12"_s});
    }

    void noOpenOrderLeftEndsTheActiveNavigation()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptances({QJsonObject{{"order_id", 1}, {"status", "delivered"}}}));
        const auto state = loaded();
        // The navigation is set by hand, after the first load. The next load finds no open row and
        // must reset both fields together, or the flag and the order would disagree.
        state->_hasActiveNavigation = true;
        state->_activeNavigationOrder = state->_allOrders.first();
        finish(state->_loadAcceptedOrders());
        QVERIFY(!state->_hasActiveNavigation);
        QVERIFY(!state->_activeNavigationOrder);
    }

    // --- the security code ---

    void theCodeIsAskedOncePerRecord()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptances({QJsonObject{{"order_id", 57}, {"status", "picked_up"}}}));
        // The delay keeps the request running across the two calls below. The code is a number
        // here and must still come out as the text "4821".
        backend->on("GET", "/api/rovento/orders/:id/security-code").delay(100ms).reply(200, QJsonObject{{"success", true}, {"security_code", 4821}});
        const auto state = loaded();
        const DriverOrderRef order = state->_allOrders.first();
        // Asking for the code is what starts the request: this call sends it and returns the
        // placeholder until the answer is in.
        QCOMPARE(state->_getSecurityCode(order), u"Loading..."_s);
        QCOMPARE(state->_getSecurityCode(order), u"Loading..."_s);   // a redraw while it runs
        // The answer is written into the shared record itself, so the reference taken before the
        // request sees it without going through the state.
        QVERIFY(waitUntil([&] { return order->has(u"securityCode"); }));
        QCOMPARE(state->_getSecurityCode(order), u"4821"_s);
        QCOMPARE(order->textOf(u"qrCode"), u"4821"_s);
        QCOMPARE(backend->requests("GET", u"/api/rovento/orders/57/security-code"_s).size(), 1);
    }

    void aFailedCodeRequestIsNotRepeated_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 500 << QByteArray(R"({"success": false})");
        // The code in this body must not be used: `success` decides first.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success": false, "security_code": "1"})");
        QTest::newRow("no code") << 200 << QByteArray(R"({"success": true})");
        QTest::newRow("malformed") << 200 << QByteArray("{oops");
    }
    void aFailedCodeRequestIsNotRepeated()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id")
            .reply(200, acceptances({QJsonObject{{"order_id", "57"}, {"status", "picked_up"}}}));
        backend->on("GET", "/api/rovento/orders/:id/security-code").replyRaw(status, body);
        const auto state = loaded();
        const DriverOrderRef order = state->_allOrders.first();
        QSignalSpy changed(state.get(), &RoventoOrdersPageState::changed);
        QCOMPARE(state->_getSecurityCode(order), u"Loading..."_s);
        // The acceptances and the code. Without this wait, the count of running loads could be
        // read as zero before the code request had gone out.
        QVERIFY(backend->waitForRequests(2));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // Only now, and with a redraw, does the card say the code is missing.
        QVERIFY(changed.count() >= 1);
        // The record remembers that it was asked, so this call reports the missing code and sends
        // nothing, as the count below confirms.
        QCOMPARE(state->_getSecurityCode(order), u"Code missing"_s);
        QCOMPARE(backend->requests("GET", u"/api/rovento/orders/57/security-code"_s).size(), 1);
        // A reload brings a fresh record, which is asked once more.
        finish(state->_loadAcceptedOrders());
        QCOMPARE(state->_getSecurityCode(state->_allOrders.first()), u"Loading..."_s);
    }

    void noIdNoRequest_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("zero") << QJsonObject{{"order_id", 0}};
        QTest::newRow("not a number") << QJsonObject{{"order_id", "abc"}};
        QTest::newRow("none") << QJsonObject{{"status", "picked_up"}};
    }
    void noIdNoRequest()
    {
        QFETCH(QJsonObject, row);
        const auto state = loaded();
        // Made directly from the row, so the check covers the code request alone and not how a
        // load treats such an id.
        const auto order = std::make_shared<DriverOrderRecord>(row);
        // The answer comes at once, without the "Loading..." step, and the record is not marked as
        // asked.
        QCOMPARE(state->_getSecurityCode(order), u"Code missing"_s);
        QVERIFY(!order->securityCodeRequested());
        for (const FakeRequest &request : backend->requests())
            QVERIFY(!request.path.endsWith("/security-code"_L1));
    }

    // --- the multi-order selection ---

    void atMostThreeOrdersAreSelected()
    {
        const auto state = loaded();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        state->toggleMultiSelectMode();
        QVERIFY(state->_isMultiSelectMode);
        // Toggles orders 1 to 4 in turn. The first three are taken; the fourth meets the limit,
        // stays out and raises the one notice.
        for (int i = 0; i < 4; ++i)
            state->toggleOrderSelection(*state->_allOrders.at(i));
        QCOMPARE(state->_selectedOrderIds.size(), 3);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(1).toString(), u"Max3 Orders Navigation"_s);
        // Toggling a selected order takes it out, also when the selection is full: three become
        // two.
        state->toggleOrderSelection(*state->_allOrders.first());
        QCOMPARE(state->_selectedOrderIds.size(), 2);
        // Switching the mode off empties the selection.
        state->toggleMultiSelectMode();
        QVERIFY(!state->_isMultiSelectMode);
        QVERIFY(state->_selectedOrderIds.isEmpty());
    }

    // While a navigation runs, the mode stays off and the driver gets one notice and one heavy
    // vibration.
    void multiSelectWaitsForTheRunningNavigation()
    {
        const auto state = loaded();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        state->_hasActiveNavigation = true;
        state->toggleMultiSelectMode();
        QVERIFY(!state->_isMultiSelectMode);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(fakes.haptics->events, QStringList{u"heavy"_s});
    }

    void aTripMakesEveryOrderActive()
    {
        const auto state = loaded();
        // References into records the state's list holds. They stay good because nothing loads
        // between here and the end; a reload that replaced those records could leave them
        // dangling.
        const DriverOrderRecord &first = *state->_allOrders.at(0);
        const DriverOrderRecord &second = *state->_allOrders.at(1);
        QVERIFY(!state->_isOrderActiveInNavigation(first));
        state->_hasActiveNavigation = true;
        state->_activeNavigationOrder = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", "1"}});
        QVERIFY(state->_isOrderActiveInNavigation(first));   // 1 and "1" are one order
        QVERIFY(!state->_isOrderActiveInNavigation(second));
        // A batch stands for a whole trip. It is built from an empty list here, yet the second
        // order counts as active, so the match is not made by id.
        state->_activeNavigationOrder = DriverOrderRecord::batch({}, 1);
        QVERIFY(state->_isOrderActiveInNavigation(second));
    }

    // --- the state goes away ---

    void aGoneStateAppliesNothing()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").delay(200ms).reply(200, acceptances(everyStatus));
        auto state = std::make_unique<RoventoOrdersPageState>();
        // The request must be out before the state goes; otherwise there might be no running load
        // to outlive it.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        // The late answer arrives with its state destroyed. The load must still run to its end and
        // be counted out without touching that state.
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    void theHeaderEnters()
    {
        const auto state = std::make_unique<RoventoOrdersPageState>();
        QVERIFY(state->_headerSlideAnim() <= 0.0);
        // Waits for the exact end value: by the time the fade reaches 1.0, the slide must be back
        // at 0.0.
        QVERIFY(waitUntil([&] { return state->_headerFadeAnim() == 1.0; }));
        QCOMPARE(state->_headerSlideAnim(), 0.0);
    }
};

// No GUI application is created, so the state must work without windows or widgets; a dependency
// on them would show up here.
QTEST_GUILESS_MAIN(TestDriverOrdersState)
#include "tst_driver_orders_state.moc"
