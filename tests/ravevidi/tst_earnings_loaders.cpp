// The loaders of the merchant's money figures against the fake backend: the path chains and
// what counts as an answer, the token refresh and the end of the session on a second refusal,
// the orders fallback and its failure, loads answering in reverse order, a missing token, and
// a failure of one loader keeping what the others loaded.
#include "config/api_config.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/earnings_loaders.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Lets NotificationType travel through the metatype system, which initTestCase() relies on when it
// registers the type before init() connects to the page's notice signal.
Q_DECLARE_METATYPE(NotificationType)

namespace {

using EarningsLoaders::Chain;

// The profile the backend answers with in init(). Its username has to stay equal to the name the
// tests hand to pathChain(), because the expected named paths are built from that literal.
const QJsonObject merchant{{"username", "demo-merchant"}, {"email", "merchant@demo.test"}};

// Rebuilds the request target in its encoded form so it can be compared with the strings of
// pathChain(). The question mark is added only for a non-empty query: a plain request gives
// "/api/ravevidi/earnings", a named one "/api/ravevidi/earnings?username=demo-merchant".
QString sentPath(const FakeRequest &request)
{
    const QString query = request.query.toString(QUrl::FullyEncoded);
    return QString::fromLatin1(request.rawPath) + (query.isEmpty() ? QString() : u"?"_s + query);
}

// The first step of a chain, built without a user name. It serves both as the route to register
// and as the first path expected; value(0) yields an empty string rather than an out-of-range
// access if the chain were empty.
QString barePath(Chain chain)
{
    return EarningsLoaders::pathChain(chain, {}).value(0);
}

// Hands back the loader's own task instead of being a coroutine itself, so nothing extra is
// suspended here. The last case breaks out of the switch so that the function ends in a return for
// whatever value comes in.
QCoro::Task<void> load(Chain chain, RavevidiAccountPageState &page)
{
    switch (chain) {
    case Chain::earnings:
        return EarningsLoaders::loadEarningsData(page);
    case Chain::history:
        return EarningsLoaders::loadEarningsHistory(page);
    case Chain::waitingCharges:
        break;
    }
    return EarningsLoaders::loadWaitingChargeDeductions(page);
}

// A successful answer of each chain.
QJsonObject successFor(Chain chain, double figure)
{
    // Each chain has its own payload key: an "earnings" object, or a "transactions" or "charges"
    // array with a single entry. The same figure is put where loadedFigure() reads it back, so the
    // two functions must be changed together.
    switch (chain) {
    case Chain::earnings:
        return {{"success", true}, {"earnings", QJsonObject{{"totalEarnings", figure}, {"availableBalance", figure}}}};
    case Chain::history:
        return {{"success", true}, {"transactions", QJsonArray{QJsonObject{{"amount", figure}, {"order_id", 1}}}}};
    case Chain::waitingCharges:
        break;
    }
    return {{"success", true}, {"charges", QJsonArray{QJsonObject{{"amount", figure}, {"order_id", 1}}}}};
}

// The figure a chain's success put into the page.
double loadedFigure(Chain chain, const RavevidiAccountPageState &page)
{
    // -1 stands for "nothing loaded", which works because the tests use positive figures. The
    // earnings get it as the default for a missing key; the two lists are checked for emptiness
    // first, since index 0 of an empty list is out of range.
    switch (chain) {
    case Chain::earnings:
        return page._earningsData.value("totalEarnings"_L1).toDouble(-1);
    case Chain::history:
        return page._earningsHistory.isEmpty() ? -1 : page._earningsHistory[0].value("amount"_L1).toDouble();
    case Chain::waitingCharges:
        break;
    }
    return page._waitingChargeDeductions.isEmpty() ? -1 : page._waitingChargeDeductions[0].value("amount"_L1).toDouble();
}

// The rows shared by the data-driven tests. The chain is stored as an int, so the enum needs no
// metatype of its own, and each test casts it back with Chain(chain).
void addChains()
{
    QTest::addColumn<int>("chain");
    QTest::newRow("earnings") << int(Chain::earnings);
    QTest::newRow("history") << int(Chain::history);
    QTest::newRow("waiting charges") << int(Chain::waitingCharges);
}

} // namespace

// Runs each loader against a real page state and a scripted backend, then checks three things: the
// requests that arrived, the figures left in the page, and the signals and banners raised. init()
// builds a fresh signed-in page and forgets its start-up requests; a test registers routes, drives
// a loader through run() and compares sentPaths() with the expected chain. Routes have to be
// registered before the load starts, and a later registration is relied on to override an earlier
// one.
class TestEarningsLoaders : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Declared before the page, so that the page is destroyed first even without cleanup().
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<RavevidiAccountPageState> page;
    // Messages of the page's notice signal in the order they came, collected from init() onwards.
    QStringList banners;

    // Drives a loader to its end by spinning until the task has finished. The closure has a name
    // because its captures must outlive the suspended coroutine, and the returned task is kept for
    // the same reason. A timeout is recorded as a failure, but QVERIFY leaves just this helper:
    // the calling test goes on to its next line.
    void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = waiter();
        QVERIFY(waitUntil([&] { return done; }, 10s));
    }

    // GET targets in order of arrival. Token refreshes are POSTs and so do not appear here; tests
    // count them separately. Profile requests are left out because they belong to the page, not to
    // a chain.
    QStringList sentPaths() const
    {
        QStringList paths;
        for (const FakeRequest &request : backend->requests()) {
            if (request.method == "GET" && request.rawPath != "/api/users/profile")
                paths << sentPath(request);
        }
        return paths;
    }

private slots:
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    // The order matters: settings and base URL are reset, the token stored and the start-up routes
    // registered before the page is created, because creating it sets off the profile load.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        fakes.clock->scale = 1.0;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token the first request of a load is expected to carry as "Bearer tok-123".
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        backend->on("GET", "/api/users/profile").reply(200, QJsonObject{{"success", true}, {"user", merchant}});
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        // The page gets an empty list of account loaders, so the loaders under test run when a
        // test calls them and not on their own.
        page = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        banners.clear();
        connect(page.get(), &RavevidiAccountPageState::notice, this,
                [this](NotificationType, const QString &message) { banners << message; });
        // The profile load must be over before the requests are cleared; a late one would
        // otherwise be counted among those of the test, and the named paths need the username it
        // brings.
        QVERIFY(waitUntil([&] { return !page->isProfileLoadRunning(); }));
        backend->clearRequests();
    }
    void cleanup()
    {
        // The page goes first, while the backend it talks to still exists.
        page.reset();
        backend.reset();
    }

    // Only the boolean true of `success` ends a chain; every other answer moves on.
    void chainMovesOnUntilASuccess_data() { addChains(); }
    // Walks a chain through different kinds of non-success. For the earnings, the string "true" is
    // passed over and the named path then delivers 7. For the other two, the named path answers
    // with cut-off JSON and the account path with 500, so all three steps are asked and the figure
    // stays at -1.
    void chainMovesOnUntilASuccess()
    {
        QFETCH(int, chain);
        const auto which = Chain(chain);
        const QStringList paths = EarningsLoaders::pathChain(which, u"demo-merchant"_s);
        const QString bare = barePath(which);
        // Each step on its own path (the route matches paths, not queries).
        int asked = 0;
        // Serves both the plain and the named step, so the counter tells them apart.
        backend->on("GET", bare).handle([&](const FakeRequest &) {
            ++asked;
            // The string "true" with status 200: it has the right look but the wrong JSON type.
            if (asked == 1)
                return FakeResponse::json(200, QJsonObject{{"success", "true"}});
            if (asked == 2 && which != Chain::earnings)
                return FakeResponse::raw(200, "{\"success\":tr");
            return FakeResponse::json(200, successFor(which, 7));
        });
        backend->on("GET", "/api/ravevidi/account/:name/*").reply(500, QJsonObject{{"success", false}});
        // Set for the earnings fallback, though the chain succeeds before it: a request to it
        // would show up as an extra entry in sentPaths().
        backend->on("GET", "/api/ravevidi/orders").reply(500, QJsonObject{});

        run(load(which, *page));
        // Earnings: the plain path, then the named one (which succeeds). The others: plain,
        // named (malformed) and the account path, refused.
        QCOMPARE(sentPaths(), paths);
        QCOMPARE(loadedFigure(which, *page), which == Chain::earnings ? 7.0 : -1.0);
        // Looks at each request of the run, so later steps of a chain are held to the same headers
        // as the first.
        for (const FakeRequest &request : backend->requests()) {
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-123"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        }
    }

    void firstSuccessEndsTheChain_data() { addChains(); }
    // The route would also answer the named path, so the single entry in sentPaths() shows that
    // the loader stopped by itself.
    void firstSuccessEndsTheChain()
    {
        QFETCH(int, chain);
        const auto which = Chain(chain);
        backend->on("GET", barePath(which)).reply(200, successFor(which, 3));
        run(load(which, *page));
        QCOMPARE(sentPaths(), QStringList{barePath(which)});
        QCOMPARE(loadedFigure(which, *page), 3.0);
    }

    // The first refusal asks for a new token once and sends the same request again with it.
    void refusedTokenIsRefreshedOnce_data() { addChains(); }
    void refusedTokenIsRefreshedOnce()
    {
        QFETCH(int, chain);
        const auto which = Chain(chain);
        backend->on("POST", "/api/auth/refresh-token").reply(200, QJsonObject{{"success", true}, {"token", "tok-new"}});
        // Refuses whatever does not carry the new token, so the figure 5 can arrive only through a
        // refresh.
        backend->on("GET", barePath(which)).handle([&](const FakeRequest &request) {
            return request.header("Authorization") == "Bearer tok-new" ? FakeResponse::json(200, successFor(which, 5))
                                                                      : FakeResponse::json(401, QJsonObject{});
        });
        QSignalSpy expired(page.get(), &RavevidiAccountPageState::sessionExpired);
        run(load(which, *page));
        // The same path twice: the refused request and its repetition, not a move to the next
        // step.
        QCOMPARE(sentPaths(), (QStringList{barePath(which), barePath(which)}));
        QCOMPARE(backend->requests("POST", u"/api/auth/refresh-token"_s).size(), 1);
        QCOMPARE(loadedFigure(which, *page), 5.0);
        QCOMPARE(expired.size(), 0);
        // The next load starts with the new token.
        backend->clearRequests();
        // No refusal is expected this time. The first request after clearing is inspected, so a
        // load that began with the old token or with another refresh would fail here.
        run(load(which, *page));
        QCOMPARE(backend->requests().value(0).header("Authorization"), QByteArray("Bearer tok-new"));
    }

    // A refusal at any step of a chain: the steps before it are not asked again, the refused
    // one is asked once more with the new token, and its answer is taken.
    void refusalAtEachStep_data()
    {
        QTest::addColumn<int>("chain");
        QTest::addColumn<int>("step");
        // The step counts must match the lengths pathChain() returns for a named merchant, because
        // the test indexes the chain with the step.
        for (const auto &[name, chain, steps] : {std::tuple{"earnings", Chain::earnings, 2},
                                                 std::tuple{"history", Chain::history, 3},
                                                 std::tuple{"waiting charges", Chain::waitingCharges, 3}}) {
            for (int step = 0; step < steps; ++step)
                QTest::addRow("%s, step %d", name, step + 1) << int(chain) << step;
        }
    }
    void refusalAtEachStep()
    {
        QFETCH(int, chain);
        QFETCH(int, step);
        const auto which = Chain(chain);
        const QStringList paths = EarningsLoaders::pathChain(which, u"demo-merchant"_s);
        backend->on("POST", "/api/auth/refresh-token").reply(200, QJsonObject{{"success", true}, {"token", "tok-new"}});
        // Steps other than the chosen one answer 500 whatever the token, which pushes the chain
        // along without a refresh; the chosen one answers 401 until the new token arrives.
        const auto answer = [&, which](const FakeRequest &request) {
            if (sentPath(request) != paths[step])
                return FakeResponse::json(500, QJsonObject{});
            return request.header("Authorization") == "Bearer tok-new" ? FakeResponse::json(200, successFor(which, 6))
                                                                      : FakeResponse::json(401, QJsonObject{});
        };
        // This route covers the plain and the named step; the account route below covers the third
        // step of the history and the waiting charges.
        backend->on("GET", barePath(which)).handle(answer);
        backend->on("GET", "/api/ravevidi/account/:name/*").handle(answer);
        run(load(which, *page));
        // For the history with step 1, mid(0, 2) gives the plain and the named path, and the named
        // one is added again. Starting over after the refresh would put the plain path there
        // instead.
        QCOMPARE(sentPaths(), paths.mid(0, step + 1) + QStringList{paths[step]});
        QCOMPARE(backend->requests("POST", u"/api/auth/refresh-token"_s).size(), 1);
        QCOMPARE(loadedFigure(which, *page), 6.0);
    }

    // A refusal of the refreshed token ends the session: nothing more is asked, no fallback runs
    // and no banner shows.
    void secondRefusalEndsTheSession_data() { addChains(); }
    void secondRefusalEndsTheSession()
    {
        QFETCH(int, chain);
        const auto which = Chain(chain);
        // Capturing starts before the load, so that whatever the loader prints is included in the
        // token check at the end.
        ConsoleCapture console;
        backend->on("POST", "/api/auth/refresh-token").reply(200, QJsonObject{{"success", true}, {"token", "tok-new"}});
        // The wildcard refuses the later steps and the orders too, whichever token is sent, so
        // stopping early is the loader's doing.
        backend->on("GET", "/api/ravevidi/*").reply(401, QJsonObject{{"error", "expired"}});
        // Puts a token into the settings so that the check for its removal has something to
        // observe.
        AppSettings::instance().authToken = u"tok-123"_s;
        QSignalSpy expired(page.get(), &RavevidiAccountPageState::sessionExpired);
        run(load(which, *page));
        QCOMPARE(sentPaths(), (QStringList{barePath(which), barePath(which)}));
        QCOMPARE(backend->requests("POST", u"/api/auth/refresh-token"_s).size(), 1);
        QVERIFY(backend->requests("GET", u"/api/ravevidi/orders"_s).isEmpty());
        QCOMPARE(expired.size(), 1);
        QVERIFY(!AppSettings::instance().authToken);
        QVERIFY(banners.isEmpty());
        // The prefix matches both the old and the refreshed token.
        QVERIFY(!console.all().contains(u"tok-"_s));
    }

    // Paid sales stand in for the earnings, never for the money that can be paid out.
    void ordersFallbackShowsSalesNotAvailableMoney()
    {
        // An old payout is planted so that its removal by the fallback can be seen.
        page->_recentPayouts = {QJsonObject{{"id", 1}}};
        // Refuses the plain and the named path alike, which leaves the orders as the remaining
        // source.
        backend->on("GET", "/api/ravevidi/earnings").reply(404, QJsonObject{});
        // The sum is 10 + 2.5 = 12.5. The status is matched regardless of case, the amount may
        // come under either key and as a string, and the pending 100 is left out.
        backend->on("GET", "/api/ravevidi/orders")
            .reply(200, QJsonObject{{"success", true},
                                    {"orders", QJsonArray{QJsonObject{{"status", "PAID"}, {"amount", 10}},
                                                          QJsonObject{{"status", "delivered"}, {"total_amount", "2.5"}},
                                                          QJsonObject{{"status", "pending"}, {"amount", 100}}}}});
        run(EarningsLoaders::loadEarningsData(*page));
        QCOMPARE(sentPaths(), (QStringList{u"/api/ravevidi/earnings"_s, u"/api/ravevidi/earnings?username=demo-merchant"_s,
                                           u"/api/ravevidi/orders"_s}));
        QCOMPARE(page->_earningsData.value("totalEarnings"_L1).toDouble(), 12.5);
        // The default of -1 separates an explicit zero from a missing balance.
        QCOMPARE(page->_earningsData.value("availableBalance"_L1).toDouble(-1), 0.0);
        QVERIFY(page->_recentPayouts.isEmpty());
        QVERIFY(banners.isEmpty());
    }

    void everythingFailedKeepsTheFigures_data()
    {
        // Three ways for the fallback to fail: an error status, JSON that breaks off, and a
        // readable answer that says it was no success.
        QTest::addColumn<int>("ordersStatus");
        QTest::addColumn<QByteArray>("ordersBody");
        QTest::newRow("orders refused") << 500 << QByteArray("{}");
        QTest::newRow("orders malformed") << 200 << QByteArray("{\"success\":true,\"orders\":[");
        QTest::newRow("orders not a success") << 200 << QByteArray("{\"success\":false,\"orders\":[]}");
    }
    // Loads 40 first and takes a copy, then lets the chain and the fallback both fail. Comparing
    // the entire object shows that no field was reset, and comparing the entire banner list shows
    // exactly one message across both loads.
    void everythingFailedKeepsTheFigures()
    {
        QFETCH(int, ordersStatus);
        QFETCH(QByteArray, ordersBody);
        backend->on("GET", "/api/ravevidi/earnings").reply(200, successFor(Chain::earnings, 40));
        run(EarningsLoaders::loadEarningsData(*page));
        const QJsonObject before = page->_earningsData;
        backend->on("GET", "/api/ravevidi/earnings").reply(503, QJsonObject{});
        backend->on("GET", "/api/ravevidi/orders").replyRaw(ordersStatus, ordersBody);
        run(EarningsLoaders::loadEarningsData(*page));
        QCOMPARE(page->_earningsData, before);
        QCOMPARE(banners, QStringList{u"Earnings could not be loaded. Please refresh."_s});
    }

    // Two loads of one kind overlap and answer in reverse order: the one started last decides.
    void latestLoadWins_data() { addChains(); }
    void latestLoadWins()
    {
        QFETCH(int, chain);
        const auto which = Chain(chain);
        // The slow answer carries 1, the later fast one 2, so the figure tells which load wrote
        // last.
        backend->on("GET", barePath(which)).delay(300ms).reply(200, successFor(which, 1));
        bool firstDone = false;
        // The closure outlives the coroutine: it is named, not a temporary.
        auto firstLoad = [&]() -> QCoro::Task<void> {
            co_await load(which, *page);
            firstDone = true;
        };
        auto first = firstLoad();
        // The first request must have reached the backend before the route is replaced; otherwise
        // it could be given the second answer and the overlap would not be tested.
        QVERIFY(backend->waitForRequests(1));
        backend->on("GET", barePath(which)).reply(200, successFor(which, 2));
        run(load(which, *page));
        QCOMPARE(loadedFigure(which, *page), 2.0);
        QVERIFY(waitUntil([&] { return firstDone; }));
        // Checked again once the delayed answer is in: the older load has finished and must not
        // have put its 1 over the 2.
        QCOMPARE(loadedFigure(which, *page), 2.0);
    }

    void withoutToken()
    {
        // Takes away the token stored by init(), after the page has already loaded its profile.
        fakes.secureStore->secrets.clear();
        run(EarningsLoaders::loadEarningsData(*page));
        run(EarningsLoaders::loadWaitingChargeDeductions(*page));
        // Empty also means that the earnings did not turn to the orders fallback.
        QVERIFY(sentPaths().isEmpty());
        // The history asks all the same, without credentials.
        run(EarningsLoaders::loadEarningsHistory(*page));
        // No route here gives the history a success, so it goes through its entire chain.
        QCOMPARE(sentPaths(), EarningsLoaders::pathChain(Chain::history, u"demo-merchant"_s) + QStringList{});
        for (const FakeRequest &request : backend->requests())
            QVERIFY(!request.hasHeader("Authorization"));
    }

    // A chain that ends without success: the history empties, the deductions stay, and neither
    // touches the other loaders' figures.
    void failureKeepsTheOthersData()
    {
        backend->on("GET", "/api/ravevidi/earnings").reply(200, successFor(Chain::earnings, 9));
        backend->on("GET", "/api/ravevidi/earnings-history").reply(200, successFor(Chain::history, 4));
        backend->on("GET", "/api/ravevidi/waiting-charges").reply(200, successFor(Chain::waitingCharges, 3));
        run(EarningsLoaders::loadEarningsData(*page));
        run(EarningsLoaders::loadEarningsHistory(*page));
        run(EarningsLoaders::loadWaitingChargeDeductions(*page));

        // Relied on to override the earlier history route, so the next history load fails at each
        // step.
        backend->on("GET", "/api/ravevidi/*").reply(500, QJsonObject{});
        // The answer claims success, but its array holds a bare number beside an empty object. The
        // deductions loaded before, with the figure 3, are expected to survive it.
        backend->on("GET", "/api/ravevidi/waiting-charges")
            .reply(200, QJsonObject{{"success", true}, {"charges", QJsonArray{QJsonObject{}, 4}}});
        run(EarningsLoaders::loadEarningsHistory(*page));
        run(EarningsLoaders::loadWaitingChargeDeductions(*page));
        QVERIFY(page->_earningsHistory.isEmpty());
        // Both figures come from the first round: 3 was not replaced by the bad answer, and 9 was
        // not touched by the other two loaders.
        QCOMPARE(loadedFigure(Chain::waitingCharges, *page), 3.0);
        QCOMPARE(loadedFigure(Chain::earnings, *page), 9.0);

        // An empty history is an answer too: it ends the chain.
        backend->clearRequests();
        backend->on("GET", "/api/ravevidi/earnings-history").reply(200, QJsonObject{{"success", true}, {"transactions", QJsonArray{}}});
        run(EarningsLoaders::loadEarningsHistory(*page));
        QCOMPARE(sentPaths(), QStringList{u"/api/ravevidi/earnings-history"_s});
    }

    // The page goes while a load waits: nothing is written, nothing crashes.
    void pageGoneMeanwhile()
    {
        backend->on("GET", "/api/ravevidi/earnings").delay(200ms).reply(200, successFor(Chain::earnings, 1));
        bool done = false;
        auto loading = [&]() -> QCoro::Task<void> {
            co_await EarningsLoaders::loadEarningsData(*page);
            done = true;
        };
        auto running = loading();
        // Makes sure the load is suspended on its request before the page is destroyed beneath it.
        QVERIFY(backend->waitForRequests(1));
        page.reset();
        // The task must still run to its end without the page; a coroutine left hanging would fail
        // here.
        QVERIFY(waitUntil([&] { return done; }));
        // Waits longer than the 200 ms delay of the answer, so that a late reaction to it would
        // happen within the test. The single request then shows that neither a further step nor
        // the fallback was started.
        QTest::qWait(250);
        QCOMPARE(backend->requests().size(), 1);
    }
};

// Supplies main() with an application object, whose event loop the network and the coroutines
// need. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestEarningsLoaders)
#include "tst_earnings_loaders.moc"
