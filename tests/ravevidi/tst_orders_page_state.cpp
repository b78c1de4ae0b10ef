// The orders page's state against the fake backend: the first load, the 30 s polling on the
// fake clock with its new-order and accepted-by-driver banners, failed polls, replies that
// arrive out of order, totals, and the read marks kept on this machine and sent to the backend.
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "modules/ravevidi/orders/orders_page_state.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives OrdersPageState through the orders route of a local fake server and checks what it keeps,
// shows, announces and sends. Most tests fill `answers`, call serveInTurn() to register the route
// and loadedState() to build the state and wait for its first load, in that order, because
// building the state already sends a request. Shrinking the fake clock's scale then lets polls
// walk through the remaining answers while waitForLoads() counts the ended loads. Tests about
// overlapping replies start further loads by hand with _loadOrders(). init() rebuilds the
// platform, settings and server, so nothing stored by one test reaches the next.
QJsonObject ordersReply(const QJsonArray &orders)
{
    return QJsonObject{{"success", true}, {"orders", orders}};
}

// `id` and `status` overwrite what `extra` holds under those keys, while the amount and the
// username are filled in only when the key is absent. A username given as null counts as present
// and stays null, which is how a test gets an order without one.
QJsonObject anOrder(const QJsonValue &id, const QString &status = u"pending"_s, QJsonObject extra = {})
{
    extra.insert(u"id"_s, id);
    extra.insert(u"status"_s, status);
    if (!extra.contains("amount"_L1))
        extra.insert(u"amount"_s, 5);
    if (!extra.contains("username"_L1))
        extra.insert(u"username"_s, u"anna"_s);
    return extra;
}

using Notices = QList<QPair<NotificationType, QString>>;

} // namespace

// Lets a data row carry a whole FakeResponse through QTest::addColumn and QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(FakeResponse)

class TestOrdersPageState : public QObject {
    Q_OBJECT

private:
    // Handles to the installed fakes, through which tests set the clock's scale, the stored token
    // and the preferences, and read the haptic events.
    FakePlatform fakes;
    // A pointer, so that init() can start a fresh server for each test and cleanup() can stop it.
    std::unique_ptr<FakeServer> backend;
    // What the fake backend answers to the next order loads, in turn; the last one repeats.
    QList<FakeResponse> answers;
    // Index of the next answer. It runs on past the end of `answers`, so a test that swaps the
    // list midway has to set it back to 0.
    int served = 0;

    void serveInTurn()
    {
        served = 0;
        // The handler looks at `answers` when a request arrives, not when it is registered, so a
        // test may replace the list later. With two answers, requests 0, 1 and 2 get entries 0, 1
        // and min(2, 1) = 1. The list must not be empty when a request comes in, or the index
        // would be -1.
        backend->on("GET", "/api/ravevidi/orders").handle([this](const FakeRequest &) {
            const FakeResponse answer = answers.at(std::min<int>(served, answers.size() - 1));
            ++served;
            return answer;
        });
    }

    // Loads ended since the last loadedState(), whether they brought a list, failed or were
    // dropped for a newer one.
    int finished = 0;

    // What the state showed the moment a load ended. Polls come every 30 ms, so by the time a
    // wait sees load N end, load N + 1 may have ended too: a test that looks between two polls
    // reads what this kept, never the live state.
    struct AfterLoad {
        QString error;
        OrderList orders;
        qint64 totalOrders = 0;
        qsizetype notices = 0;
    };
    // Entry N - 1 belongs to load N, so at(1) is what the first poll left behind.
    QList<AfterLoad> afterLoad;

    // Builds a state and returns it once its first load is over, successful or not. The counters
    // start again here, so a second call within a test counts from zero. `notices` must outlive
    // the returned state, which is why tests declare it first.
    std::unique_ptr<OrdersPageState> loadedState(Notices *notices = nullptr)
    {
        finished = 0;
        afterLoad.clear();
        auto state = std::make_unique<OrdersPageState>();
        // The raw pointer is captured because the local `state` is gone once this function
        // returns, while the signal keeps firing for later polls.
        connect(state.get(), &OrdersPageState::loadFinished, this, [this, s = state.get(), notices] {
            ++finished;
            afterLoad.append({s->_loadError, s->_orders, s->_totalOrders, notices ? notices->size() : 0});
        });
        if (notices) {
            connect(state.get(), &OrdersPageState::notice, this,
                    [notices](NotificationType type, const QString &text) { notices->append({type, text}); });
        }
        // QVERIFY returns from the enclosing function without a value, which would not compile in
        // a function that returns a pointer, so it gets a void lambda of its own. After a timeout
        // the test is marked as failed, but the state is still returned.
        [&] { QVERIFY(waitUntil([&] { return !state->_isLoading; })); }();
        return state;
    }

    // Waits until `count` order loads have ended (the first one included).
    bool waitForLoads(int count)
    {
        // At least `count`, not exactly: with 30 ms polls another load may have ended before the
        // caller looks.
        return waitUntil([&] { return finished >= count; });
    }

private slots:
    void init()
    {
        // The fakes go in before the settings are reset and the server is started, so everything
        // set below belongs to this test's platform.
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Banners spell out amounts, so currency and number format are pinned: 12.5 has to read
        // "$12.50".
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().roventoNumberFormat = u"1,234.56"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Stored before a test builds its state, since the first request already carries the
        // token.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        // No poll unless a test shrinks the period.
        fakes.clock->scale = 1.0;
        answers.clear();
    }
    // Runs after the test function has returned, so the states held in its local variables are
    // gone before the server is.
    void cleanup() { backend.reset(); }

    void firstLoadLearnsTheOrdersWithoutBanners()
    {
        // The second order has a capitalised status and its amount as text. The revenue of 7.5
        // below therefore shows that the pending order's default 5 is left out, that case does not
        // matter and that numeric text is counted.
        answers = {FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2, u"Delivered"_s, {{"amount", "7.5"}})}))};
        serveInTurn();
        Notices notices;
        auto state = loadedState(&notices);
        QCOMPARE(state->_orders.size(), 2);
        QVERIFY(notices.isEmpty());
        // Known ids are kept as text, although the backend sent numbers.
        QCOMPARE(state->_knownOrderIds, (QSet<QString>{u"1"_s, u"2"_s}));
        QCOMPARE(state->_totalOrders, 2);
        QCOMPARE(state->_totalRevenue, 7.5);
        QVERIFY(state->_loadError.isEmpty());
        const FakeRequest &request = backend->requests().first();
        QCOMPARE(request.path, u"/api/ravevidi/orders"_s);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(state->_selectedFilter, u"needs_info"_s);
    }

    void withoutATokenNoAuthorizationIsSent()
    {
        // Has to happen before loadedState(), whose first request would otherwise still carry the
        // token.
        fakes.secureStore->secrets.clear();
        answers = {FakeResponse::json(200, ordersReply({}))};
        serveInTurn();
        auto state = loadedState();
        QVERIFY(!backend->requests().first().hasHeader("Authorization"));
    }

    // Load 1 teaches the state order 1, load 2 brings 2 and 3, and load 3 repeats that list.
    // Waiting for three loads and comparing the whole notice list shows that the repeat announces
    // nothing again.
    void pollingAnnouncesNewOrdersInListOrder()
    {
        fakes.clock->scale = 0.001;   // a 30 ms poll
        // Order 3 is a split part without a username: parent 100 and part 2 give "#100.2", the
        // customer name stands in without an "@", and the default amount 5 reads "$5.00".
        answers = {FakeResponse::json(200, ordersReply({anOrder(1)})),
                   FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2, u"pending"_s, {{"amount", "12.5"}}),
                                                        anOrder(3, u"pending"_s,
                                                                {{"parent_order_id", 100}, {"split_order_part", 2},
                                                                 {"customer_name", "Ben"}, {"username", QJsonValue::Null}})}))};
        serveInTurn();
        Notices notices;
        auto state = loadedState(&notices);
        QVERIFY(waitForLoads(3));
        const Notices expected{
            {NotificationType::success, u"🎉 New Order From #2 from @anna - $12.50"_s},
            {NotificationType::success, u"🎉 New Order From #100.2 from Ben - $5.00"_s},
        };
        QCOMPARE(notices, expected);
        // One heavy tap for each new-order banner; the accepted-by-driver banners below give light
        // ones.
        QCOMPARE(fakes.haptics->events, (QStringList{u"heavy"_s, u"heavy"_s}));
        QCOMPARE(state->_orders.size(), 3);
    }

    void ordersAcceptedByADriver()
    {
        fakes.clock->scale = 0.001;
        answers = {
            FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2), anOrder(u"3"_s)})),
            // 1 is taken; 2 arrives with its id as text, so it is another order for the check;
            // 3 changes kind of acceptance.
            FakeResponse::json(200, ordersReply({anOrder(1, u"Driver_Accepted"_s), anOrder(u"2"_s, u"rovento_accepted"_s),
                                                 anOrder(u"3"_s, u"driver_accepted"_s)})),
            FakeResponse::json(200, ordersReply({anOrder(1, u"driver_accepted"_s), anOrder(u"2"_s, u"rovento_accepted"_s),
                                                 anOrder(u"3"_s, u"rovento_accepted"_s)})),
        };
        serveInTurn();
        Notices notices;
        auto state = loadedState(&notices);
        // Load 2 announces 1 and 3, and load 3 announces 3 again for its other kind of acceptance.
        // Order 1 changing only from "Driver_Accepted" to "driver_accepted" gives no banner, and
        // load 4 repeats the third answer without adding one.
        QVERIFY(waitForLoads(4));
        const Notices expected{
            {NotificationType::info, u"🚀 Order Accepted By Driver #1"_s},
            {NotificationType::info, u"🚀 Order Accepted By Driver #3"_s},
            {NotificationType::info, u"🚀 Order Accepted By Driver #3"_s},
        };
        QCOMPARE(notices, expected);
        QCOMPARE(fakes.haptics->events, (QStringList{u"light"_s, u"light"_s, u"light"_s}));
    }

    // A poll that brings the orders as they were keeps their records (what the page drew from
    // them stays current), and one more on top is the only one announced.
    void pollsKeepTheRecordsOfUnchangedOrders()
    {
        fakes.clock->scale = 0.001;
        const QJsonArray orders{anOrder(1, u"pending"_s, {{"items", QJsonArray{QJsonObject{{"name", "Rye"}}}}}),
                                anOrder(2, u"driver_accepted"_s)};
        // QJsonArray is copied by value, so prepending here leaves `orders` as it was for the
        // first two answers.
        QJsonArray more = orders;
        more.prepend(anOrder(3));
        answers = {FakeResponse::json(200, ordersReply(orders)), FakeResponse::json(200, ordersReply(orders)),
                   FakeResponse::json(200, ordersReply(more))};
        serveInTurn();
        Notices notices;
        auto state = loadedState(&notices);
        const OrderList first = state->_orders;
        QVERIFY(waitForLoads(3));
        // The list holds pointers to records, so equality here means the same records and not
        // merely equal contents.
        QCOMPARE(afterLoad.at(1).orders, first);
        // Reading the live state is fine from here on, because the third answer repeats and later
        // polls cannot change the list.
        QCOMPARE(state->_orders.size(), 3);
        // The new order sits at the front, so mid(1) skips it and must give back the two earlier
        // records.
        QCOMPARE(state->_orders.mid(1), first);
        QCOMPARE(state->_orders.at(1)->items()->first().name(), u"Rye"_s);
        const Notices expected{{NotificationType::success, u"🎉 New Order From #3 from @anna - $5.00"_s}};
        QCOMPARE(notices, expected);
        QCOMPARE(state->_knownOrderIds, (QSet<QString>{u"1"_s, u"2"_s, u"3"_s}));
    }

    // Each row is a different way for the second load to fail; the first load's two orders must
    // survive all four.
    void aFailedPollKeepsTheListAndShowsTheError_data()
    {
        QTest::addColumn<FakeResponse>("failure");
        QTest::addColumn<QString>("error");
        // The body claims success, yet the status code decides.
        QTest::newRow("status") << FakeResponse::json(500, QJsonObject{{"success", true}}) << "Server error: 500";
        // The empty `orders` array must not be taken for a list that has become empty.
        QTest::newRow("success false") << FakeResponse::json(200, QJsonObject{{"success", false}, {"orders", QJsonArray{}}})
                                       << "success is not true";
        QTest::newRow("no orders") << FakeResponse::json(200, QJsonObject{{"success", true}}) << "no orders in the reply";
        // The body is cut off in the middle of a value, so it does not parse.
        QTest::newRow("malformed JSON") << FakeResponse::raw(200, "{\"success\": tru") << "the reply is not a JSON object";
    }
    void aFailedPollKeepsTheListAndShowsTheError()
    {
        QFETCH(FakeResponse, failure);
        fakes.clock->scale = 0.001;
        answers = {FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2)})), failure,
                   FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2), anOrder(3)}))};
        serveInTurn();
        Notices notices;
        auto state = loadedState(&notices);
        QVERIFY(waitForLoads(3));
        // QTEST compares with the current row's "error" column.
        QTEST(afterLoad.at(1).error, "error");
        QCOMPARE(afterLoad.at(1).orders.size(), 2);
        QCOMPARE(afterLoad.at(1).totalOrders, 2);
        QCOMPARE(afterLoad.at(1).notices, 0);
        // The next success announces only what is new since the list on screen.
        QVERIFY(afterLoad.at(2).error.isEmpty());
        QCOMPARE(notices.size(), 1);
        // The space after the number keeps "#3" from matching a longer number such as "#30".
        QVERIFY(notices.first().second.contains(u"#3 "_s));
    }

    // A busy merchant's list is larger than what other answers may be, and still bounded.
    void aListPastTheDefaultAnswerBoundLoadsUpToItsOwn()
    {
        // An answer of exactly `size` bytes whose one order carries a long note.
        const auto answerOf = [](qsizetype size) {
            const QByteArray head = "{\"success\":true,\"orders\":[{\"id\":1,\"status\":\"pending\",\"amount\":5,\"note\":\"";
            const QByteArray tail = "\"}]}";
            // The padding is what remains after head and tail, so the body has exactly `size`
            // bytes. The filler "x" needs no escaping in JSON and takes one byte per character.
            return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
        };
        const QByteArray large = answerOf(Http::defaultMaxBodyBytes + 1024 * 1024);
        fakes.clock->scale = 0.001;
        // One byte over the bound is refused and exactly the bound is accepted, which pins the
        // limit to the byte.
        answers = {FakeResponse::raw(200, large), FakeResponse::raw(200, answerOf(OrdersPageState::ordersAnswerMaxBytes + 1)),
                   FakeResponse::raw(200, answerOf(OrdersPageState::ordersAnswerMaxBytes))};
        serveInTurn();
        auto state = loadedState();
        QVERIFY(state->_loadError.isEmpty());
        QCOMPARE(state->_orders.size(), 1);
        // The body is 1 MiB over the default bound and head and tail take far less than that, so
        // the note alone is still longer than the default.
        QVERIFY(state->_orders.first()->textOf(u"note").size() > Http::defaultMaxBodyBytes);

        QVERIFY(waitForLoads(3));
        QCOMPARE(afterLoad.at(1).error,
                 u"Answer refused: its body is larger than %1 bytes"_s.arg(OrdersPageState::ordersAnswerMaxBytes));
        // The refused answer leaves the order from the first load on screen.
        QCOMPARE(afterLoad.at(1).orders.size(), 1);
        QVERIFY(afterLoad.at(2).error.isEmpty());
        QCOMPARE(afterLoad.at(2).orders.size(), 1);
    }

    // The silent load is the first one that succeeds, not the first one tried: load 1 fails with
    // 503, load 2 learns orders 1 and 2 without a banner, and only order 3 in load 3 is announced.
    void aFailedFirstLoadAnnouncesNothingAfterwards()
    {
        fakes.clock->scale = 0.001;
        answers = {FakeResponse::json(503, QJsonObject{}), FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2)})),
                   FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2), anOrder(3)}))};
        serveInTurn();
        Notices notices;
        auto state = loadedState(&notices);
        QVERIFY(state->_orders.isEmpty());
        QCOMPARE(state->_loadError, u"Server error: 503"_s);
        QVERIFY(waitForLoads(3));
        QCOMPARE(afterLoad.at(1).orders.size(), 2);
        QCOMPARE(afterLoad.at(1).notices, 0);
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().second.contains(u"#3 "_s));
    }

    void aConnectionFailureIsShown()
    {
        // Points at a port where nothing listens, so no reply comes at all. The check asks only
        // for some error text, not for its wording.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        auto state = loadedState();
        QVERIFY(state->_orders.isEmpty());
        QVERIFY(!state->_loadError.isEmpty());
    }

    // Does not use loadedState(), which would wait for the slow first reply and leave no two
    // requests under way at once.
    void anOlderReplyNeverReplacesANewerList()
    {
        backend->on("GET", "/api/ravevidi/orders").delay(1500ms).reply(200, ordersReply({anOrder(1)}));
        auto state = std::make_unique<OrdersPageState>();
        // The first request must have reached the delayed route before the route is replaced
        // below; otherwise it could get the quick answer meant for the second.
        QVERIFY(backend->waitForRequests(1));
        backend->on("GET", "/api/ravevidi/orders").reply(200, ordersReply({anOrder(1), anOrder(2)}));
        state->_loadOrders();
        QVERIFY(waitUntil([&] { return state->_orders.size() == 2; }));
        // The first, slower reply arrives afterwards and is dropped.
        QSignalSpy changed(state.get(), &OrdersPageState::changed);
        QVERIFY(waitUntil([&] { return backend->requests().size() == 2; }));
        QTest::qWait(0);
        // 2500 ms is longer than the 1500 ms delay, so the late reply falls within the wait and
        // would show up as a change. With the clock at scale 1.0 the next poll is 30 s away and
        // cannot disturb this.
        QVERIFY(!changed.wait(2500));
        QCOMPARE(state->_orders.size(), 2);
    }

    // A long answer is read over many turns of the event loop: the list shown stays until it is
    // read whole, and an answer that arrives meanwhile replaces it, so the list never shows
    // the older one, nor a part of either.
    void aNewerAnswerReplacesALongOneBeingRead()
    {
        // The console serves as the marker here: its lines tell when an answer's status has
        // arrived and when a reply was dropped.
        ConsoleCapture console;
        answers = {FakeResponse::json(200, ordersReply({anOrder(1)}))};
        serveInTurn();
        auto state = loadedState();
        QJsonArray many;
        for (int i = 0; i < 20000; ++i)
            many.append(anOrder(100 + i, u"pending"_s, {{"items", QJsonArray{QJsonObject{{"name", "Rye"}}}}}));
        QList<qsizetype> shownSizes;
        connect(state.get(), &OrdersPageState::changed, this, [&] { shownSizes.append(state->_orders.size()); });
        // The list and the index are changed together, since the first load has already moved
        // `served` to 1.
        answers = {FakeResponse::json(200, ordersReply(many)), FakeResponse::json(200, ordersReply({anOrder(7), anOrder(8)}))};
        served = 0;
        state->_loadOrders();
        // The count includes the first load's request, so 2 means that the long one is under way.
        QVERIFY(backend->waitForRequests(2));
        // The long answer is sent; the next request goes out while it is being read.
        QVERIFY(waitUntil([&] { return console.all().count(u"Orders response status"_s) >= 2; }));
        state->_loadOrders();
        // Three loads are the first one, the long one and the newer one, so the dropped load has
        // to report its end too.
        QVERIFY(waitForLoads(3));
        QVERIFY(waitUntil([&] { return state->_orders.size() == 2; }));
        QCOMPARE(state->_orders.at(0)->idText(), u"7"_s);
        QCOMPARE(state->_orders.at(1)->idText(), u"8"_s);
        // A single change, straight to two orders. A 20000 in this list, or a size in between,
        // would mean that the long answer had been shown whole or in part.
        QCOMPARE(shownSizes, QList<qsizetype>{2});
        QVERIFY(console.all().contains(u"Orders reply dropped"_s));
    }

    void readMarks()
    {
        // Set before the state is built, because the stored marks are read at its start.
        fakes.preferences->setStringList(u"read_order_ids"_s, {u"5"_s});
        backend->on("PATCH", "/api/ravevidi/orders/:id/read").reply(200, QJsonObject{{"success", true}});
        // Four cases: 5 is marked on this machine, 6 is unread, 7 is read according to the
        // backend, and 8 has `is_read` as true, which does not count as read.
        answers = {FakeResponse::json(200, ordersReply({anOrder(5), anOrder(6), anOrder(7, u"pending"_s, {{"is_read", 1}}),
                                                        anOrder(8, u"pending"_s, {{"is_read", true}})}))};
        serveInTurn();
        auto state = loadedState();
        const OrderList &orders = state->_orders;
        QVERIFY(!state->isNew(*orders[0]));
        QVERIFY(state->isNew(*orders[1]));
        QVERIFY(!state->isNew(*orders[2]));
        QVERIFY(state->isNew(*orders[3]));

        QSignalSpy changed(state.get(), &OrdersPageState::changed);
        state->_markOrderRead(orders[1]);
        QCOMPARE(changed.count(), 1);   // the NEW badge goes at once
        QVERIFY(!state->isNew(*orders[1]));
        QCOMPARE(fakes.preferences->values.value(u"read_order_ids"_s).toStringList(), (QStringList{u"5"_s, u"6"_s}));
        // The GET of the first load and this PATCH.
        QVERIFY(backend->waitForRequests(2));
        const FakeRequest patch = backend->requests().last();
        QCOMPARE(patch.method, QByteArray("PATCH"));
        QCOMPARE(patch.path, u"/api/ravevidi/orders/6/read"_s);
        QCOMPARE(patch.header("Authorization"), QByteArray("Bearer tok-123"));
        QVERIFY(patch.body.isEmpty());

        // Already read here, or on the backend: nothing is sent.
        state->_markOrderRead(orders[1]);
        state->_markOrderRead(orders[0]);
        state->_markOrderRead(orders[2]);
        // `is_read` true is not 1: the order is marked and the backend told.
        state->_markOrderRead(orders[3]);
        QVERIFY(backend->waitForRequests(3));
        // Gives requests that should not have been sent time to arrive; without the pause the
        // counts below could pass too early.
        QTest::qWait(50);
        QCOMPARE(backend->requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/6/read"_s).size(), 1);
        QCOMPARE(backend->requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/8/read"_s).size(), 1);
        QCOMPARE(backend->requests().size(), 3);

        // A new page state starts with the stored marks.
        auto again = loadedState();
        QCOMPARE(again->_readOrderIds, (QSet<QString>{u"5"_s, u"6"_s, u"8"_s}));
        QVERIFY(again->_pinnedOrderIds.isEmpty());
    }

    // The backend's refusal does not undo the mark, neither in memory nor in the preferences.
    void aFailedReadRequestKeepsTheMark()
    {
        backend->on("PATCH", "/api/ravevidi/orders/:id/read").reply(500, QJsonObject{});
        answers = {FakeResponse::json(200, ordersReply({anOrder(6)}))};
        serveInTurn();
        auto state = loadedState();
        state->_markOrderRead(state->_orders.first());
        QVERIFY(backend->waitForRequests(2));
        // The server having the request does not mean that the state has seen the 500 yet; the
        // pause lets the reply be handled first.
        QTest::qWait(20);
        QVERIFY(!state->isNew(*state->_orders.first()));
        QCOMPARE(fakes.preferences->values.value(u"read_order_ids"_s).toStringList(), QStringList{u"6"_s});
    }

    void pinsAndFilters()
    {
        answers = {FakeResponse::json(200, ordersReply({anOrder(1), anOrder(2, u"delivered"_s), anOrder(3)}))};
        serveInTurn();
        auto state = loadedState();
        // Orders 1 and 3 are pending and 2 is delivered, so two still need information.
        QCOMPARE(state->needsInfoCount(), 2);
        // Pinning lifts 3 above 1 under the default filter and under "all"; unpinning at the end
        // restores the backend's order.
        state->togglePin(u"3"_s);
        QCOMPARE(state->visibleOrders().first()->idText(), u"3"_s);
        state->selectFilter(u"all"_s);
        QCOMPARE(state->visibleOrders().size(), 3);
        QCOMPARE(state->visibleOrders().first()->idText(), u"3"_s);
        state->togglePin(u"3"_s);
        QCOMPARE(state->visibleOrders().first()->idText(), u"1"_s);
    }

    void theConsoleNamesNoPrivateData()
    {
        ConsoleCapture console;
        answers = {FakeResponse::json(200, ordersReply({anOrder(1, u"pending"_s, {{"security_code", "PK-99-SECRET"},
                                                                                  {"customer_phone", "+49 170 555"}})}))};
        serveInTurn();
        auto state = loadedState();
        // Checked first, because the absence checks below would pass just as well on a console
        // that captured nothing.
        QVERIFY(console.all().contains(u"Loaded 1 orders"_s));
        QVERIFY(!console.all().contains(u"PK-99-SECRET"_s));
        QVERIFY(!console.all().contains(u"555"_s));
        QVERIFY(!console.all().contains(u"tok-123"_s));
    }
};

// Supplies main(). The include below is needed because a class with Q_OBJECT is defined in this
// .cpp, so its generated code has to be compiled here.
QTEST_MAIN(TestOrdersPageState)
#include "tst_orders_page_state.moc"
