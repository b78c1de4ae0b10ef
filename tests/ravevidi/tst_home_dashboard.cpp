// The merchant dashboard: the dates each period sends, the three loads with their failure
// paths, the stats record, and the metric chart's mapping, trend and series loads.
#include "config/api_config.h"
#include "modules/ravevidi/home/dashboard_periods.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "modules/ravevidi/home/ravevidi_home_state.h"
#include "modules/ravevidi/pages/ravevidi_home_page.h"
#include "modules/ravevidi/records/ravevidi_stats_record.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Passing QJsonValue::Undefined leaves the stats key out altogether. A null value would not do
// that, since it counts as defined and would be inserted as a key holding null.
QJsonObject statsReply(QJsonValue stats)
{
    QJsonObject reply{{"success", true}};
    if (!stats.isUndefined())
        reply.insert(u"stats"_s, stats);
    return reply;
}

// The followersCount of 3 differs from the 8 that the default followers reply carries, so a test
// can tell from the record which reply supplied the count.
const QJsonObject someStats{{"totalRevenue", 1234.5}, {"totalOrders", 12}, {"followersCount", 3}, {"totalViews", 99}};

} // namespace

// The private slots run as tests, and a slot ending in _data supplies the rows for the slot of the
// same name. Most tests follow one pattern: set the replies on the fake server, create a dashboard
// state, whose constructor starts a load, then spin the event loop until the replies are in and
// read the state's fields directly.
class TestHomeDashboard : public QObject {
    Q_OBJECT

private:
    // Both members are replaced in init(), so a reply, stored secret or clock setting made by one
    // test does not reach the next.
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    // Gives each of the three dashboard routes a good reply. Setting a route again replaces its
    // reply, so a test can break one route after this call and call it again to restore all three.
    void serveDefaults()
    {
        backend->on("GET", "/api/ravevidi/stats").reply(200, statsReply(someStats));
        backend->on("GET", "/api/ravevidi/followers")
            .reply(200, QJsonObject{{"success", true}, {"stats", QJsonObject{{"followers_count", 8}}}});
        backend->on("GET", "/api/ravevidi/products/top")
            .reply(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"title", "Loaf"}, {"views", 40}}}}});
    }

    // A dashboard whose first load has ended.
    std::unique_ptr<RavevidiHomePageState> loadedDashboard()
    {
        // The constructor already starts the load, so replies and clock have to be set before this
        // helper is called.
        auto state = std::make_unique<RavevidiHomePageState>();
        // QVERIFY expands to a plain return on failure, which does not compile in a function that
        // returns a pointer. The void lambda takes that return: a time-out marks the test as
        // failed, but the state is still handed back.
        [&] { QVERIFY(waitUntil([&] { return !state->_isLoading; })); }();
        return state;
    }

    // Starts a load and reports whether changed was emitted within two seconds. It cannot watch
    // _isLoading as loadedDashboard() does, because that flag stays false during later loads. The
    // signal also comes after a failed load, so true means that the load ended, not that it
    // succeeded.
    static bool reload(RavevidiHomePageState &state)
    {
        // QSignalSpy::wait() counts only emissions made while it waits, so this relies on the load
        // emitting changed from the event loop and not inside the call on the next line.
        QSignalSpy changed(&state, &RavevidiHomePageState::changed);
        state._loadDashboardData();
        return changed.wait(2000);
    }

private slots:
    // Qt Test runs this before each test and also before each data row, so every row gets a fresh
    // server and settings.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // The server has to exist before its origin can be set as the base URL below.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token must be in the store before a state is created, because the first load starts
        // in the constructor and sends it.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        // The chart's ten-second time-out at full length, so a busy machine never reaches it.
        fakes.clock->scale = 1.0;
    }
    // Destroying the server here ends it before the next init() builds another.
    void cleanup() { backend.reset(); }

    void periodRanges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("query");
        // The 123 milliseconds show which ranges end at the current moment: such an end keeps
        // them, while the end of a whole month or year reads 23:59:59.000.
        const QDateTime midJanuary(QDate(2024, 1, 15), QTime(10, 30, 0, 123));
        QTest::newRow("all time") << midJanuary << "all-time" << "";
        // A key that is not known acts like all-time and adds no query at all, not even a question
        // mark.
        QTest::newRow("unknown key") << midJanuary << "forever" << "";
        QTest::newRow("this month") << midJanuary << "this-month"
                                    << "?startDate=2024-01-01T00:00:00.000&endDate=2024-01-31T23:59:59.000";
        // The step back from January has to change the year too: month 1 of 2024 becomes month 12
        // of 2023.
        QTest::newRow("last month in January") << midJanuary << "last-month"
                                               << "?startDate=2023-12-01T00:00:00.000&endDate=2023-12-31T23:59:59.000";
        // The start is the first day of the month three months back, so 15 January gives 1 October
        // and not 15 October. The end is the current moment, unlike the other ranges here, which
        // close with their month or year.
        QTest::newRow("last 3 months ends now") << midJanuary << "last-3-months"
                                                << "?startDate=2023-10-01T00:00:00.000&endDate=2024-01-15T10:30:00.123";
        QTest::newRow("this year") << midJanuary << "this-year"
                                   << "?startDate=2024-01-01T00:00:00.000&endDate=2024-12-31T23:59:59.000";
        QTest::newRow("last year") << midJanuary << "last-year"
                                   << "?startDate=2023-01-01T00:00:00.000&endDate=2023-12-31T23:59:59.000";
        // February has no 31st, so the previous month must not be found by keeping the day number.
        // The range ends on 29 February because 2024 is a leap year.
        QTest::newRow("last month on 31 March, leap year")
            << QDateTime(QDate(2024, 3, 31), QTime(9, 0)) << "last-month"
            << "?startDate=2024-02-01T00:00:00.000&endDate=2024-02-29T23:59:59.000";
        // The same step in a common year ends on the 28th, which rules out a fixed length for
        // February.
        QTest::newRow("last month on 31 March") << QDateTime(QDate(2023, 3, 31), QTime(9, 0)) << "last-month"
                                                << "?startDate=2023-02-01T00:00:00.000&endDate=2023-02-28T23:59:59.000";
        // The month after December lies in the next year, so an end worked out from the following
        // month must still land on 31 December 2023.
        QTest::newRow("this month in December") << QDateTime(QDate(2023, 12, 5), QTime(9, 0)) << "this-month"
                                                << "?startDate=2023-12-01T00:00:00.000&endDate=2023-12-31T23:59:59.000";
    }
    void periodRanges()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, period);
        // QTEST compares the result with the named column of the current row, here the expected
        // query text.
        QTEST(statsQuery(period, now), "query");
    }

    void periodLabels()
    {
        QCOMPARE(dashboardPeriods().size(), 6u);
        QCOMPARE(periodLabel(u"last-3-months"), u"Last 3 Months"_s);
        // The fallback label matches the fallback range: a key that is not known reads All Time
        // and also sends no dates.
        QCOMPARE(periodLabel(u"nonsense"), u"All Time"_s);
    }

    // Counts and revenue follow different rules. A count that cannot be read becomes 0 and the
    // record stays usable, while revenue that is present but is no number makes the whole record
    // unreadable. Missing or null revenue is still read as 0.
    void statsRecordReadsNumbers_data()
    {
        QTest::addColumn<QJsonObject>("stats");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<qint64>("orders");
        QTest::newRow("empty") << QJsonObject{} << true << 0.0 << qint64(0);
        QTest::newRow("a real count") << QJsonObject{{"totalOrders", 12.0}} << true << 0.0 << qint64(12);
        // Spaces around a number sent as text are ignored, so " 12 " gives 12.
        QTest::newRow("a count as text") << QJsonObject{{"totalOrders", " 12 "}} << true << 0.0 << qint64(12);
        QTest::newRow("a count that is no number") << QJsonObject{{"totalOrders", "many"}} << true << 0.0 << qint64(0);
        QTest::newRow("revenue as text") << QJsonObject{{"totalRevenue", "19.5"}} << true << 19.5 << qint64(0);
        QTest::newRow("null revenue") << QJsonObject{{"totalRevenue", QJsonValue::Null}} << true << 0.0 << qint64(0);
        QTest::newRow("revenue that is no number") << QJsonObject{{"totalRevenue", "n/a"}} << false << 0.0 << qint64(0);
        QTest::newRow("revenue as an object") << QJsonObject{{"totalRevenue", QJsonObject{}}} << false << 0.0 << qint64(0);
    }
    void statsRecordReadsNumbers()
    {
        QFETCH(QJsonObject, stats);
        const auto record = RavevidiStatsRecord::fromJson(stats);
        QTEST(record.has_value(), "readable");
        // An unreadable record has no fields to compare, so the figures given in those rows are
        // not used.
        if (record) {
            QTEST(record->totalRevenue, "revenue");
            QTEST(record->totalOrders, "orders");
        }
    }

    void firstLoadSendsAllThreeWithTheToken()
    {
        serveDefaults();
        // The capture has to start before the state is created, or the log lines of the first load
        // would be missed.
        ConsoleCapture console;
        auto state = std::make_unique<RavevidiHomePageState>();
        // Checked before the event loop runs, so it proves that the constructor itself starts the
        // load.
        QVERIFY(state->_isLoading);
        QVERIFY(waitUntil([&] { return !state->_isLoading; }));
        QCOMPARE(backend->requests().size(), 3);
        for (const FakeRequest &request : backend->requests()) {
            QCOMPARE(request.method, "GET");
            QCOMPARE(request.header("Authorization"), "Bearer tok-123");
            QCOMPARE(request.header("Content-Type"), "application/json");
            QVERIFY(request.query.isEmpty());   // all-time sends no range
        }
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        QCOMPARE(state->_stats, (RavevidiStatsRecord{1234.5, 12, 8, 99}));   // the followers reply wins
        QCOMPARE(state->_topProducts.size(), 1);
        QCOMPARE(state->_topProducts[0].title, u"Loaf"_s);
        // Views are held as text: the number 40 in the reply becomes the string "40".
        QCOMPARE(state->_topProducts[0].views, u"40"_s);
        QVERIFY(!state->_isFirstLoad);
        // The token goes out in the request header but must not show up in anything the load logs.
        QVERIFY(!console.all().contains(u"tok-123"_s));
        QVERIFY(console.contains(u"📊 Loading dashboard data for period: all-time"_s));
    }

    void periodChangeSendsTheRange()
    {
        serveDefaults();
        // The range is worked out from this clock, so fixing it makes the expected dates
        // independent of the day the test runs.
        fakes.clock->current = QDateTime(QDate(2024, 1, 15), QTime(12, 0));
        auto state = loadedDashboard();
        // Without this the three requests of the first load would already satisfy the wait for
        // three below.
        backend->clearRequests();
        state->selectPeriod(u"this-year"_s);
        QVERIFY(backend->waitForRequests(3));
        const QList<FakeRequest> stats = backend->requests("GET", u"/api/ravevidi/stats"_s);
        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats[0].query.queryItemValue(u"startDate"_s), u"2024-01-01T00:00:00.000"_s);
        QCOMPARE(stats[0].query.queryItemValue(u"endDate"_s), u"2024-12-31T23:59:59.000"_s);
        // Only the stats request is checked for dates; the followers request carries no query even
        // when a period is chosen.
        QVERIFY(backend->requests("GET", u"/api/ravevidi/followers"_s)[0].query.isEmpty());
        QVERIFY(!state->_isLoading);   // later loads keep the figures on screen
    }

    // Each row starts from the figures 5, 1, 1, 1 (revenue, orders, followers, views) and two
    // products, then applies a second set of replies. The expected record shows which parts were
    // replaced and which were left alone.
    void repliesThatKeepTheirPart_data()
    {
        QTest::addColumn<int>("statsStatus");
        QTest::addColumn<QJsonObject>("statsBody");
        QTest::addColumn<QJsonObject>("followersBody");
        QTest::addColumn<int>("topStatus");
        QTest::addColumn<RavevidiStatsRecord>("expected");
        QTest::addColumn<int>("topCount");
        const QJsonObject followers8{{"success", true}, {"stats", QJsonObject{{"followers_count", 8}}}};
        // A successful reply without figures counts as zeros, not as a failure: revenue, orders
        // and views drop to 0, and the 8 then comes from the followers reply.
        QTest::newRow("stats without stats object") << 200 << statsReply(QJsonValue::Undefined) << followers8 << 200
                                                    << RavevidiStatsRecord{0, 0, 8, 0} << 1;
        QTest::newRow("followers without stats keep the stats count")
            << 200 << statsReply(someStats) << QJsonObject{{"success", true}} << 200 << RavevidiStatsRecord{1234.5, 12, 3, 99}
            << 1;
        QTest::newRow("followers stats without a count keep it")
            << 200 << statsReply(someStats) << QJsonObject{{"success", true}, {"stats", QJsonObject{}}} << 200
            << RavevidiStatsRecord{1234.5, 12, 3, 99} << 1;
        // The followers reply here has no success field, so it changes nothing either, and the
        // follower count stays at 1. The product list loads on its own and shrinks to one entry.
        QTest::newRow("stats not successful keep the old figures")
            << 200 << QJsonObject{{"success", false}, {"stats", someStats}} << QJsonObject{} << 200
            << RavevidiStatsRecord{5, 1, 1, 1} << 1;
        // The parts are independent: the stats stay at 5, 1 and 1 while the follower count still
        // moves from 1 to 8. The top products also answer 500, so both old entries remain.
        QTest::newRow("stats status 500 keeps them") << 500 << QJsonObject{} << followers8 << 500
                                                      << RavevidiStatsRecord{5, 1, 8, 1} << 2;
        // The real 12.0 and the text "31" are both accepted as counts. The revenue missing from
        // the new reply becomes 0; the old 5 is not carried over.
        QTest::newRow("counts as reals and text")
            << 200 << statsReply(QJsonObject{{"totalOrders", 12.0}, {"totalViews", "31"}}) << QJsonObject{} << 200
            << RavevidiStatsRecord{0, 12, 0, 31} << 1;
    }
    void repliesThatKeepTheirPart()
    {
        QFETCH(int, statsStatus);
        QFETCH(QJsonObject, statsBody);
        QFETCH(QJsonObject, followersBody);
        QFETCH(int, topStatus);
        // The first load fills figures and two products; the second gets the replies under test.
        backend->on("GET", "/api/ravevidi/stats").reply(200, statsReply(QJsonObject{{"totalRevenue", 5}, {"totalOrders", 1},
                                                                                     {"followersCount", 1}, {"totalViews", 1}}));
        // An unsuccessful followers reply leaves the count from the stats reply in place, so the
        // starting record holds 1 follower.
        backend->on("GET", "/api/ravevidi/followers").reply(200, QJsonObject{{"success", false}});
        // Even empty objects count as products. Two now and one in the second reply make the list
        // size show whether the list was replaced.
        backend->on("GET", "/api/ravevidi/products/top").reply(200, QJsonObject{{"data", QJsonArray{QJsonObject{}, QJsonObject{}}}});
        auto state = loadedDashboard();
        QCOMPARE(state->_topProducts.size(), 2);

        // These replace the replies above, and only after the first load has ended, so that load
        // cannot pick them up.
        backend->on("GET", "/api/ravevidi/stats").reply(statsStatus, statsBody);
        backend->on("GET", "/api/ravevidi/followers").reply(200, followersBody);
        backend->on("GET", "/api/ravevidi/products/top").reply(topStatus, QJsonObject{{"data", QJsonArray{QJsonObject{}}}});
        QVERIFY(reload(*state));
        QTEST(state->_stats, "expected");
        // QTEST needs the value to have the same type as the column, and size() returns qsizetype,
        // hence the cast to int.
        QTEST(int(state->_topProducts.size()), "topCount");
    }

    // All these bodies arrive with status 200, so the failure comes from the content alone. They
    // differ from the rows that keep their part: here the load as a whole fails and an error is
    // kept.
    void failedLoadsKeepTheFiguresAndTheProducts_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("malformed stats") << QByteArray("/api/ravevidi/stats") << QByteArray("{\"success\":tru");
        QTest::newRow("revenue no number") << QByteArray("/api/ravevidi/stats")
                                           << QByteArray(R"({"success":true,"stats":{"totalRevenue":"lots"}})");
        // An empty array is valid JSON, but the reply has to be an object.
        QTest::newRow("followers not an object") << QByteArray("/api/ravevidi/followers") << QByteArray("[]");
        QTest::newRow("data not a list") << QByteArray("/api/ravevidi/products/top") << QByteArray(R"({"data":{}})");
        // One entry of the wrong kind fails the load; it is not skipped to keep the rest of the
        // list.
        QTest::newRow("entry not an object") << QByteArray("/api/ravevidi/products/top") << QByteArray(R"({"data":[1]})");
    }
    // Zeros after a failure would read as real, empty figures: the last ones stay and the
    // failure is kept until a load succeeds.
    void failedLoadsKeepTheFiguresAndTheProducts()
    {
        QFETCH(QByteArray, route);
        QFETCH(QByteArray, body);
        serveDefaults();
        auto state = loadedDashboard();
        // Only this route is broken. The other two still answer correctly, and the load must
        // report an error all the same.
        backend->on("GET", QString::fromLatin1(route)).replyRaw(200, body);
        ConsoleCapture console;
        // A copy, so it still holds the earlier figures when the load below has finished.
        const RavevidiStatsRecord shown = state->_stats;
        QVERIFY(state->_loadError.isEmpty());
        QVERIFY(reload(*state));
        QCOMPARE(state->_stats, shown);
        QCOMPARE(state->_topProducts.size(), 1);
        QVERIFY(!state->_loadError.isEmpty());
        QVERIFY(console.all().contains(u"❌ Error loading dashboard data"_s));
        // Restoring the good replies lets the next load succeed, which is what clears the error.
        serveDefaults();
        QVERIFY(reload(*state));
        QVERIFY(state->_loadError.isEmpty());
    }

    void networkFailureKeepsTheFigures()
    {
        serveDefaults();
        auto state = loadedDashboard();
        const RavevidiStatsRecord shown = state->_stats;
        // Pointing at a closed port makes the connection itself fail, so there is no status code
        // to judge.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        QSignalSpy expired(state.get(), &RavevidiHomePageState::sessionExpired);
        QVERIFY(reload(*state));
        QCOMPARE(state->_stats, shown);
        QCOMPARE(state->_topProducts.size(), 1);
        QVERIFY(!state->_loadError.isEmpty());
        // Losing the network is not a refusal by the server, so the merchant must stay signed in.
        QCOMPARE(expired.size(), 0);
    }

    // The page says that loading failed, keeps the figures it showed, and Retry loads again.
    void theFailedLoadOffersRetry()
    {
        serveDefaults();
        RavevidiHomePage page;
        page.resize(900, 800);
        // A child widget reports isVisible() as false until its window is shown, so the checks
        // below need a page that is on screen.
        page.show();
        QVERIFY(waitUntil([&] { return !page.state()->_isLoading; }));
        auto *failure = page.findChild<QWidget *>(u"loadFailure"_s);
        QVERIFY(failure);
        QVERIFY(!failure->isVisible());
        auto *revenue = page.findChild<VelkaroText *>(u"totalRevenue"_s);
        const QString revenueShown = revenue->text();
        // Checks only the grouped amount, whatever the label puts around it: 1234.5 is shown with
        // a thousands separator and two decimals.
        QVERIFY(revenueShown.contains(u"1,234.50"_s));

        const RavevidiStatsRecord before = page.state()->_stats;
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        // The load runs on the page's own state, so the widgets checked next were updated by its
        // signals and not by the test.
        QVERIFY(reload(*page.state()));
        QVERIFY(failure->isVisible());
        QCOMPARE(page.findChild<VelkaroText *>(u"loadError"_s)->text(), u"Failed to load"_s);
        QCOMPARE(revenue->text(), revenueShown);
        QCOMPARE(page.state()->_stats, before);

        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The failed load went to the closed port and never reached this server, so the count is
        // taken now and one click on Retry must raise it by exactly one.
        const qsizetype sent = backend->requests("GET", u"/api/ravevidi/stats"_s).size();
        auto *retry = page.findChild<VelkaroButton *>(u"retryLoad"_s);
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
        QVERIFY(waitUntil([&] { return page.state()->_loadError.isEmpty(); }));
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/stats"_s).size(), sent + 1);
        QVERIFY(!failure->isVisible());
    }

    void countsAreGroupedLikeTheMoney()
    {
        useGermanNumberFormat = false;
        QCOMPARE(RavevidiHomePage::figureText(1234567), u"1,234,567"_s);
        QCOMPARE(RavevidiHomePage::figureText(12), u"12"_s);
        // The format flag is shared by the whole program, so the test sets it back to false at the
        // end for those that follow.
        useGermanNumberFormat = true;
        QCOMPARE(RavevidiHomePage::figureText(1234), u"1.234"_s);
        useGermanNumberFormat = false;
    }

    // Both 401 and 403 count as a refusal, and one refused route out of the three is enough to end
    // the session.
    void refusedRequestEndsTheSession_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::newRow("403 on followers") << "/api/ravevidi/followers" << 403;
        QTest::newRow("401 on stats") << "/api/ravevidi/stats" << 401;
        QTest::newRow("401 on top products") << "/api/ravevidi/products/top" << 401;
    }
    void refusedRequestEndsTheSession()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        serveDefaults();
        auto state = loadedDashboard();
        const RavevidiStatsRecord before = state->_stats;
        // Signed in by hand, so that the checks at the end show a real change in the settings.
        AppSettings::instance().isLoggedIn = true;
        AppSettings::instance().authToken = u"tok-123"_s;
        backend->on("GET", route).reply(status, QJsonObject{{"success", false}});
        // This sets the stats route again and would overwrite the reply just made for it, so the
        // 401 is repeated when stats is the route under test. In the other rows stats succeeds
        // with 500 orders, a figure that would show up if the reply were applied.
        backend->on("GET", "/api/ravevidi/stats").reply(status == 401 && route.endsWith(u"stats") ? 401 : 200,
                                                        statsReply(QJsonObject{{"totalOrders", 500}}));
        QSignalSpy expired(state.get(), &RavevidiHomePageState::sessionExpired);
        state->_loadDashboardData();
        QVERIFY(expired.wait(2000));
        // The short extra wait gives a second signal time to arrive, so the next line proves that
        // the session ends once and not once for each reply.
        QTest::qWait(20);
        QCOMPARE(expired.size(), 1);
        QCOMPARE(state->_stats, before);   // none of the replies is applied
        QCOMPARE(state->_topProducts.size(), 1);
        // Ending the session removes the token from the secure store as well as from the settings.
        QVERIFY(!fakes.secureStore->secrets.contains(u"auth_token"_s));
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QVERIFY(!AppSettings::instance().authToken);
    }

    void sessionEndsEvenWhenThePageIsGone()
    {
        serveDefaults();
        // The delay keeps the 401 back until the state has been destroyed below.
        backend->on("GET", "/api/ravevidi/stats").delay(50ms).reply(401, QJsonObject{});
        auto state = std::make_unique<RavevidiHomePageState>();
        // All three requests must have reached the server before the state goes, or there might be
        // no reply left to act on.
        QVERIFY(backend->waitForRequests(3));
        state.reset();
        // The stored token can only be watched from outside, as the state that sent the request no
        // longer exists.
        QVERIFY(waitUntil([&] { return !fakes.secureStore->secrets.contains(u"auth_token"_s); }));
    }

    void aLaterLoadSupersedesAnEarlierOne()
    {
        serveDefaults();
        auto state = loadedDashboard();
        // The first load's followers reply comes late; its stats say 1 order.
        backend->on("GET", "/api/ravevidi/followers").delay(200ms).reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/api/ravevidi/stats").reply(200, statsReply(QJsonObject{{"totalOrders", 1}}));
        state->_loadDashboardData();
        // Three requests from the dashboard's first load and three from this one. Waiting for them
        // means the older load has its replies, 1 order and the late followers, before the routes
        // change.
        QVERIFY(backend->waitForRequests(6));
        backend->on("GET", "/api/ravevidi/followers").reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/api/ravevidi/stats").reply(200, statsReply(QJsonObject{{"totalOrders", 2}}));
        // Starts the newer load while the older one is still held up by the 200 ms followers
        // reply.
        state->selectPeriod(u"this-month"_s);
        QVERIFY(waitUntil([&] { return state->_stats.totalOrders == 2; }));
        QTest::qWait(300);   // the first load has ended by now, and its replies were dropped
        QCOMPARE(state->_stats.totalOrders, 2);
    }

    void topProductEntries()
    {
        // The same picture is sent as a data URI and as bare base64, and both forms must decode.
        const QString png = QString::fromLatin1(pngBytes().toBase64());
        backend->on("GET", "/api/ravevidi/stats").reply(200, statsReply(someStats));
        backend->on("GET", "/api/ravevidi/followers").reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/api/ravevidi/products/top")
            .reply(200, QJsonObject{{"data", QJsonArray{
                                                 QJsonObject{{"title", "Data URI"}, {"imageUrl", u"data:image/png;base64,"_s + png}},
                                                 QJsonObject{{"title", "Plain"}, {"imageUrl", png}, {"views", "7"}},
                                                 QJsonObject{{"title", 12}, {"imageUrl", "https://cdn.example/a.png"}},
                                                 QJsonObject{{"imageUrl", "###"}, {"views", 3.5}},
                                                 QJsonObject{{"imageUrl", QString::fromLatin1(QByteArray("no image").toBase64())}},
                                             }}});
        auto state = loadedDashboard();
        const QList<TopProductEntry> &products = state->_topProducts;
        QCOMPARE(products.size(), 5);
        QVERIFY(!products[0].image.isNull());
        // Base64 without the data URI prefix is accepted as well.
        QVERIFY(!products[1].image.isNull());
        QCOMPARE(products[1].views, u"7"_s);
        // A web address is not fetched at this point, so the entry has no image but stays in the
        // list.
        QVERIFY(products[2].image.isNull());
        // A numeric title is turned into text and not dropped.
        QCOMPARE(products[2].title, u"12"_s);
        QVERIFY(products[3].image.isNull());
        // A missing title stays unset and is not replaced with an empty string.
        QVERIFY(!products[3].title);
        QCOMPARE(products[3].views, u"3.5"_s);
        // This text is valid base64, but the decoded bytes are no picture, so decoding succeeds
        // and loading the image does not.
        QVERIFY(products[4].image.isNull());
        // Missing views read as "0", while a fraction such as 3.5 keeps its decimals.
        QCOMPARE(products[4].views, u"0"_s);
    }

    // The name comes first, then the id, then a fixed text. The @ is added only where it is
    // missing, so "@mara" does not become "@@mara".
    void merchantHandle_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QString>("handle");
        QTest::newRow("name") << QVariant(u"mara"_s) << QVariant(u"7"_s) << "@mara";
        QTest::newRow("already with @") << QVariant(u"@mara"_s) << QVariant() << "@mara";
        QTest::newRow("id") << QVariant() << QVariant(u"7"_s) << "@7";
        QTest::newRow("nothing") << QVariant() << QVariant() << "@Ravevidi User";
    }
    void merchantHandle()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, id);
        // An invalid QVariant means that the setting is left as init() reset it, which differs
        // from setting an empty name.
        if (name.isValid())
            AppSettings::instance().userName = name.toString();
        if (id.isValid())
            AppSettings::instance().userId = id.toString();
        QTEST(RavevidiHomePageState::merchantHandle(), "handle");
    }

    // Every label goes through both functions. A label that one of them does not know gives its
    // fallback, views or 7d, which is why "Orders" has the period 7d and "24 Hours" the metric
    // views.
    void chartMapping_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("period");
        QTest::newRow("orders") << "Orders" << "orders" << "7d";
        QTest::newRow("followers") << "Followers" << "followers" << "7d";
        QTest::newRow("product views") << "Product Views" << "views" << "7d";
        QTest::newRow("24 hours") << "24 Hours" << "views" << "24h";
        QTest::newRow("7 days") << "7 Days" << "views" << "7d";
        QTest::newRow("1 month") << "1 Month" << "views" << "1m";
        QTest::newRow("6 months") << "6 Months" << "views" << "6m";
        QTest::newRow("1 year") << "1 Year" << "views" << "1y";
        // Matching works on the English labels only, so a translated label gets both fallbacks.
        QTest::newRow("a label of another language") << "1 Jahr" << "views" << "7d";
    }
    void chartMapping()
    {
        QFETCH(QString, label);
        QTEST(titleToMetric(label), "metric");
        QTEST(periodLabelToApiKey(label), "period");
    }

    // The trend runs from the first value above zero to the last value, as a percentage of the
    // former. The text shows the size without a sign; the direction is in rising.
    void chartTrend_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rising");
        // The leading zeros are skipped because they cannot be divided by: (10 - 5) / 5 gives 100
        // percent.
        QTest::newRow("from the first value above zero") << QList<double>{0, 0, 5, 10} << "100.0%" << true;
        QTest::newRow("falling") << QList<double>{10, 5} << "50.0%" << false;
        // With no value above zero there is nothing to compare against, so the result is 0.0% and
        // counts as rising.
        QTest::newRow("all zero") << QList<double>{0, 0} << "0.0%" << true;
        QTest::newRow("one value") << QList<double>{7} << "0.0%" << true;
        QTest::newRow("none") << QList<double>{} << "0.0%" << true;
        // (9 - 8) / 8 is 0.125, shown as 12.5%.
        QTest::newRow("one decimal") << QList<double>{8, 9} << "12.5%" << true;
        QTest::newRow("down to zero") << QList<double>{4, 0} << "100.0%" << false;
    }
    void chartTrend()
    {
        QFETCH(QList<double>, values);
        // The leading :: is needed because the test slot of the same name hides the function
        // inside this class.
        const ChartTrend trend = ::chartTrend(values);
        QTEST(trendText(trend), "text");
        QTEST(trend.rising, "rising");
    }

    // A problem of any kind gives an empty series and not an error. The rows with status 500 and
    // 401 carry a usable body, so it is the status alone that empties them.
    void chartSeriesLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<double>>("series");
        QTest::newRow("numbers") << 200 << QByteArray(R"({"success":true,"data":[1,2.5,3]})") << QList<double>{1, 2.5, 3};
        // The number before the text entry is dropped too, so a chart is not drawn from part of
        // its values. Text is not converted here, unlike the counts in the stats record.
        QTest::newRow("a text entry drops all") << 200 << QByteArray(R"({"success":true,"data":[1,"2"]})") << QList<double>{};
        QTest::newRow("not successful") << 200 << QByteArray(R"({"success":false,"data":[1]})") << QList<double>{};
        QTest::newRow("data not a list") << 200 << QByteArray(R"({"success":true,"data":{}})") << QList<double>{};
        QTest::newRow("server error") << 500 << QByteArray(R"({"success":true,"data":[1]})") << QList<double>{};
        QTest::newRow("refused") << 401 << QByteArray(R"({"success":true,"data":[1]})") << QList<double>{};
        QTest::newRow("malformed") << 200 << QByteArray(R"({"success":true,"data":[1)") << QList<double>{};
    }
    void chartSeriesLoads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/ravevidi/analytics/chart").replyRaw(status, body);
        // Runs the event loop until the coroutine has finished, so the request is already recorded
        // on the server when the checks start. No dashboard state is needed for this call.
        const QList<double> series = QCoro::waitFor(RavevidiHomePageState::_fetchChartData(u"orders"_s, u"1y"_s));
        QTEST(series, "series");
        const FakeRequest request = backend->requests().first();
        QCOMPARE(request.query.queryItemValue(u"metric"_s), u"orders"_s);
        QCOMPARE(request.query.queryItemValue(u"period"_s), u"1y"_s);
        QCOMPARE(request.header("Authorization"), "Bearer tok-123");
        QVERIFY(fakes.secureStore->secrets.contains(u"auth_token"_s));   // the chart never ends the session
    }

    void chartSeriesTimesOut()
    {
        // Ten seconds on the fake clock's scale: 100 ms.
        fakes.clock->scale = 0.01;
        // The reply comes after 500 ms, well past the limit of 100 ms, and holds a value, so an
        // empty result can only come from the time-out.
        backend->on("GET", "/api/ravevidi/analytics/chart").delay(500ms).reply(200, QJsonObject{{"success", true},
                                                                                                {"data", QJsonArray{1}}});
        QCOMPARE(QCoro::waitFor(RavevidiHomePageState::_fetchChartData(u"views"_s, u"7d"_s)), QList<double>{});
    }

    void chartSheetRemembersItsPeriodOnTheDashboard()
    {
        serveDefaults();
        backend->on("GET", "/api/ravevidi/analytics/chart")
            .handle([](const FakeRequest &request) {
                // The reply depends on the requested period: 1y gives 2 and 4, the others give 1
                // and 2. The data in the sheet therefore shows which request it came from.
                const double mark = request.query.queryItemValue(u"period"_s) == "1y"_L1 ? 2 : 1;
                return FakeResponse::json(200, QJsonObject{{"success", true}, {"data", QJsonArray{mark, mark * 2}}});
            });
        auto dashboard = loadedDashboard();
        dashboard->setChartPeriodLabel(defaultChartPeriodLabel());

        // The sheet receives the remembered label when it opens and a pointer to the dashboard,
        // through which it reports a later choice.
        auto sheet = std::make_unique<MetricChartState>(u"Product Views"_s, 99, dashboard->_chartPeriodLabel, dashboard.get());
        QCOMPARE(sheet->metric, u"views"_s);
        QVERIFY(sheet->_isLoading);
        QVERIFY(waitUntil([&] { return !sheet->_isLoading; }));
        QCOMPARE(sheet->_data, (QList<double>{1, 2}));
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/analytics/chart"_s).last().query.queryItemValue(u"period"_s), u"7d"_s);

        sheet->selectPeriod(u"1 Year"_s);
        // Checked before the event loop runs again, so the choice is remembered at once and does
        // not wait for the chart to load.
        QCOMPARE(dashboard->_chartPeriodLabel, u"1 Year"_s);
        // This wait relies on selectPeriod() setting _isLoading straight away; otherwise it would
        // return with the old series still in place.
        QVERIFY(waitUntil([&] { return !sheet->_isLoading; }));
        QCOMPARE(sheet->_data, (QList<double>{2, 4}));

        // The next sheet of the same dashboard opens on the remembered period, for any metric.
        auto next = std::make_unique<MetricChartState>(u"Orders"_s, 12, dashboard->_chartPeriodLabel, dashboard.get());
        QCOMPARE(next->metric, u"orders"_s);
        QVERIFY(waitUntil([&] { return !next->_isLoading; }));
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/analytics/chart"_s).last().query.queryItemValue(u"period"_s), u"1y"_s);

        // Outliving the dashboard, the sheet still loads.
        dashboard.reset();
        // The dashboard has been destroyed, so the choice has nowhere to be remembered, but the
        // request for 24h must still go out.
        next->selectPeriod(u"24 Hours"_s);
        QVERIFY(waitUntil([&] { return !next->_isLoading; }));
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/analytics/chart"_s).last().query.queryItemValue(u"period"_s), u"24h"_s);
    }

    void chartSheetKeepsOnlyTheLatestPeriod()
    {
        backend->on("GET", "/api/ravevidi/analytics/chart").handle([](const FakeRequest &request) {
            const double mark = request.query.queryItemValue(u"period"_s) == "7d"_L1 ? 7 : 1;
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"data", QJsonArray{mark}}});
        });
        // A sheet can work without a dashboard, hence the null pointer. The constructor starts the
        // load for 7 days at once.
        MetricChartState sheet(u"Orders"_s, 1, u"7 Days"_s, nullptr);
        // No event has been processed since the first load began, so both loads are under way
        // together and the later choice has to win.
        sheet.selectPeriod(u"1 Year"_s);
        QVERIFY(waitUntil([&] { return !sheet._isLoading; }));
        // Gives the reply for 7 days time to arrive late. If it were applied, the series would
        // hold 7 and not 1.
        QTest::qWait(50);
        QCOMPARE(sheet._data, QList<double>{1});
    }
};

// The class uses Q_OBJECT but is defined in a .cpp file, so the code moc generates for it has to
// be included at the end, after the class.
QTEST_MAIN(TestHomeDashboard)
#include "tst_home_dashboard.moc"
