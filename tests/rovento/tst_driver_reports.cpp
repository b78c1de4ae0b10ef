// Issue and accident reports: which kinds an order offers, the bodies sent (the kind's English
// title whatever the language, the position or nulls), "Issue reported" only once the backend
// accepted, the error banner for refusals, malformed JSON and a time-out, the accident's
// reload on success, and a page that goes away while a report runs.
#include "config/api_config.h"
#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "shared/services/app_settings.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Kind = OrderDetailsRules::IssueKind;

// Drives the orders page's state object directly, without its widgets: the backend and the
// location are fakes, notices are read from signals, and the sheets are replaced by hooks.
class TestDriverReports : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Not owned here: install() hands it out anew in each init(), and the position tests change
    // its answers before a report runs.
    FakeLocation *location = nullptr;
    std::unique_ptr<FakeServer> backend;

    // Nothing is called to start the load: creating the state is enough. The spy is connected just
    // after construction, which works because loadFinished comes later, from the event loop. Tests
    // create their own spies after this returns, so the first load's signals don't count in them.
    std::unique_ptr<RoventoOrdersPageState> loadedState()
    {
        auto state = std::make_unique<RoventoOrdersPageState>();
        QSignalSpy finished(state.get(), &RoventoOrdersPageState::loadFinished);
        [&] { QVERIFY(waitUntil([&] { return finished.count() >= 1; })); }();
        return state;
    }

    // A notice carries its type as the first argument and its text as the second. Comparing the
    // whole list of types checks the order and also that no extra notice was sent.
    static QList<NotificationType> typesOf(const QSignalSpy &notices)
    {
        QList<NotificationType> types;
        for (const QList<QVariant> &notice : notices)
            types << notice.at(0).value<NotificationType>();
        return types;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // The normal pace for all tests; refusedReports() lowers it for its time-out row, and this
        // line undoes that for the next test.
        fakes.clock->scale = 1.0;
        location = FakeLocation::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // This id ends up in the path of the load, which is why the tests below count requests to
        // driver-acceptances/42.
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray{}}});
    }
    void cleanup()
    {
        // issueSentInGerman() changes the language in a shared instance, so the settings are put
        // back here too.
        AppSettings::instance().resetForTesting();
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    // The status is normalised before the kinds are chosen, so "PICKED_UP" gives the same two
    // kinds as "delivered". A missing status is treated like "accepted" and gives three.
    void kindsByStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("count");
        QTest::newRow("accepted") << "accepted" << 3;
        QTest::newRow("none") << "" << 3;
        QTest::newRow("picked up, capitals") << "PICKED_UP" << 2;
        QTest::newRow("delivered") << "delivered" << 2;
    }
    void kindsByStatus()
    {
        QFETCH(QString, status);
        const QList<Kind> kinds = OrderDetailsRules::issueKindsFor(DriverStatus::normalized(status));
        // QTEST compares with the "count" column of the current row directly, so no QFETCH is
        // needed for it.
        QTEST(int(kinds.size()), "count");
        // The first two kinds are the same in all rows, so the one that goes away after pickup is
        // the third.
        QCOMPARE(kinds.first(), Kind::moneyNotReceived);
        QCOMPARE(kinds.at(1), Kind::truckAccident);
    }

    void issueSentInGerman()
    {
        AppSettings::instance().setSelectedLanguage(u"de_DE"_s);
        backend->on("POST", "/api/rovento/report-issue").reply(200, QJsonObject{{"success", true}});
        // A fixed clock with milliseconds: the timestamp must come out as
        // "2026-12-16T09:30:15.250", with all three decimals and no zone suffix.
        fakes.clock->current = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 15, 250));
        const auto state = loadedState();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        const auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 7104}, {"status", "accepted"}});
        // finish() has to see the report through to its end, because the requests and notices are
        // read straight after it.
        finish(state->_handleIssueReport(order, Kind::moneyNotReceived));
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/report-issue"_s);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().jsonObject();
        // The id goes out in the type it came in: the number 7104 stays a number here, and
        // accidentPosition() checks that the text "77" stays text.
        QCOMPARE(body.value("orderId"), QJsonValue(7104));
        QCOMPARE(body.value("driverId").toString(), RoventoOrdersPageState::_getDriverIdForSettings());
        // Compared with the literal English title although the app's language is German, since the
        // backend gets the same words in each language.
        QCOMPARE(body.value("issueType").toString(), u"Did Not Receive Money"_s);
        QCOMPARE(body.value("timestamp").toString(), u"2026-12-16T09:30:15.250"_s);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(typesOf(notices), QList<NotificationType>{NotificationType::info});
        QVERIFY(notices.first().at(1).toString().endsWith(OrderDetailsRules::issueTitle(Kind::moneyNotReceived)));
    }

    // Each row breaks one condition of acceptance: a 500 is refused although its body says
    // success, a 200 is refused because its body doesn't, and a 201 is refused because it can't be
    // read. Status 0 is no HTTP status but this table's mark for a request that gets no answer.
    void refusedReports_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"message":"no"})");
        QTest::newRow("malformed") << 201 << QByteArray("{{");
        QTest::newRow("time-out") << 0 << QByteArray();
    }
    void refusedReports()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        for (const char *path : {"/api/rovento/report-issue", "/api/rovento/truck-accident"}) {
            if (status == 0)
                backend->on("POST", path).noAnswer();
            else
                backend->on("POST", path).replyRaw(status, body);
        }
        const auto state = loadedState();
        // Lowered only after loadedState() has returned, so the first load still runs at the
        // normal pace and just the reports run into the time-out.
        if (status == 0)
            fakes.clock->scale = 0.001;
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        QSignalSpy reloads(state.get(), &RoventoOrdersPageState::loadFinished);
        const auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 1}});
        finish(state->_handleIssueReport(order, Kind::giveOrderAway));
        // Exactly one notice, the error: nothing claims success before the backend has answered.
        QCOMPARE(typesOf(notices), QList<NotificationType>{NotificationType::error});
        // The accident report below runs on the same state and is compared with an exact list, so
        // the first report's notice has to go.
        notices.clear();
        const int loadsBefore = int(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size());
        finish(state->_processTruckAccident(order));
        // The warning comes while the report is being processed, before its outcome is known; the
        // error then follows it.
        QCOMPARE(typesOf(notices), (QList<NotificationType>{NotificationType::warning, NotificationType::error}));
        QCOMPARE(notices.last().at(1).toString(), u"Failed Process Accident Report"_s);
        // A refused accident report must not load the orders again. The time-out row is left out
        // of this count.
        if (status != 0)
            QCOMPARE(int(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size()), loadsBefore);
    }

    // The columns follow the path to a position: service on, permission held, permission after
    // asking, then a fix. One "no" along the way is enough to end without a position.
    void accidentPosition_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("afterRequest");   // -1: unchanged
        QTest::addColumn<bool>("fixAnswered");
        QTest::addColumn<bool>("withPosition");
        using P = LocationPermission;
        QTest::newRow("allowed") << true << int(P::WhileInUse) << -1 << true << true;
        QTest::newRow("asked and allowed") << true << int(P::Denied) << int(P::Always) << true << true;
        QTest::newRow("asked and refused") << true << int(P::Denied) << int(P::Denied) << true << false;
        // The -1 leaves the fake's answer to a permission request untouched, since this row isn't
        // about asking.
        QTest::newRow("denied for good") << true << int(P::DeniedForever) << -1 << true << false;
        QTest::newRow("service off") << false << int(P::WhileInUse) << -1 << true << false;
        QTest::newRow("no fix") << true << int(P::WhileInUse) << -1 << false << false;
    }
    void accidentPosition()
    {
        QFETCH(bool, service);
        QFETCH(int, permission);
        QFETCH(int, afterRequest);
        QFETCH(bool, fixAnswered);
        QFETCH(bool, withPosition);
        location->serviceEnabled = service;
        location->permission = LocationPermission(permission);
        if (afterRequest >= 0)
            location->permissionAfterRequest = LocationPermission(afterRequest);
        // Service and permission are fine here, but the fake returns an empty position with an
        // error text.
        if (!fixAnswered)
            location->answer = PositionResult{std::nullopt, u"no satellites"_s};
        backend->on("POST", "/api/rovento/truck-accident").reply(201, QJsonObject{{"success", true}});
        const auto state = loadedState();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        const int loadsBefore = int(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size());
        const auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", "77"}});
        finish(state->_processTruckAccident(order));
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/truck-accident"_s);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().jsonObject();
        QCOMPARE(body.value("orderId"), QJsonValue(u"77"_s));
        QCOMPARE(body.value("emergency"), QJsonValue(true));
        if (withPosition) {
            // The test sets no coordinates itself; these are the ones the fake location gives by
            // default.
            QCOMPARE(body.value("latitude").toDouble(), 52.520008);
            QCOMPARE(body.value("longitude").toDouble(), 13.404954);
        } else {
            // isNull() is false for a missing key, which reads as undefined. Both keys therefore
            // have to be in the body with an explicit null.
            QVERIFY(body.value("latitude").isNull());
            QVERIFY(body.value("longitude").isNull());
        }
        QCOMPARE(location->lastAccuracy, PositionAccuracy::High);
        // Success is expected in all rows: a position that can't be had doesn't stop an accident
        // report.
        QCOMPARE(typesOf(notices), (QList<NotificationType>{NotificationType::warning, NotificationType::success}));
        // The accepted orders are loaded again once the backend has the report.
        QCOMPARE(int(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size()), loadsBefore + 1);
    }

    void pageGoneMidReport()
    {
        // The delay keeps the answer open long enough for the state to be destroyed between
        // request and answer.
        backend->on("POST", "/api/rovento/report-issue").delay(100ms).reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        bool noticed = false;
        connect(state.get(), &RoventoOrdersPageState::notice, this, [&noticed] { noticed = true; });
        const auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 1}});
        // Not passed to finish(), which would wait for the end; the report has to be still running
        // when the state goes.
        state->_handleIssueReport(order, Kind::moneyNotReceived);
        // Without this wait the state could be gone before the request was sent, and the case
        // under test would not occur.
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/rovento/report-issue"_s).size() == 1; }));
        state.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        QVERIFY(!noticed);
    }

    void sheetChoiceLeadsOn()
    {
        backend->on("POST", "/api/rovento/report-issue").reply(200, QJsonObject{{"success", true}});
        const auto state = loadedState();
        QList<Kind> offered;
        std::function<void(Kind)> choose;
        // The hook stands in for the sheet: it keeps the offered kinds and the callback, and
        // calling choose() below acts as the driver's tap.
        state->hooks.showReportIssueSheet = [&](DriverOrderRef, bool, QList<Kind> kinds, std::function<void(Kind)> chosen) {
            offered = kinds;
            choose = chosen;
        };
        int accidentSheets = 0;
        state->hooks.showTruckAccidentSheet = [&](DriverOrderRef, bool, RoventoOrdersPageHooks::Callback) { ++accidentSheets; };
        const auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 1}, {"status", "picked_up"}});
        state->_showReportIssueBottomSheet(order, true);
        QCOMPARE(offered, (QList<Kind>{Kind::moneyNotReceived, Kind::truckAccident}));
        choose(Kind::truckAccident);
        // Choosing the accident only opens a second sheet; its own confirmation would be needed to
        // send the report.
        QCOMPARE(accidentSheets, 1);
        // The accident sheet's Cancel sends nothing.
        QVERIFY(backend->requests("POST", u"/api/rovento/truck-accident"_s).isEmpty());
        choose(Kind::moneyNotReceived);
        // The callback returns nothing to wait on, so the request is polled for at the backend.
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/rovento/report-issue"_s).size() == 1; }));
    }
};

QTEST_MAIN(TestDriverReports)
#include "tst_driver_reports.moc"
