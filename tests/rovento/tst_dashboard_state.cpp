// The driver dashboard's state against a fake backend: whose figures each request asks for
// (and that nothing goes out without an identity), the statistics with their failure zeros and
// single failure signal, the history and vehicles that keep what is shown on failure, the
// primary vehicle, the sections and occupied sections, refresh, the choice of a vehicle, the
// last answer winning, and a state that goes away while its loads run.
#include "config/api_config.h"
#include "modules/rovento/home/home_page_state.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wraps figures in the envelope the statistics answers use. The failure rows further down send the
// same envelope with a part of it broken.
QJsonObject statsReply(const QJsonObject &data)
{
    return {{"success", true}, {"data", data}};
}

// Ordinary figures with none of the broken cases in them. The 40 deliveries matter: tests first
// see 40 and then a failure's 0 or a refresh's 41, so a load that did nothing cannot pass for one
// that worked.
const QJsonObject someStats{
    {"totalDeliveries", 40}, {"totalDistance", 812.5}, {"totalEarnings", 1520.75}, {"averageRating", 4.87},
    {"today", QJsonObject{{"deliveries", 2}, {"distance", 31.5}, {"earnings", 64}}},
    {"thisWeek", QJsonObject{{"deliveries", 9}, {"distance", 140}, {"earnings", 310}}},
    {"thisMonth", QJsonObject{{"deliveries", 12}, {"distance", 240}, {"earnings", 480.5}}},
};

// November comes before December, and December's earnings are text while November's are a number.
// The chart test expects 200 and 150, so a text amount has to be read as a figure too.
const QJsonArray someMonths{
    QJsonObject{{"month", "2024-11"}, {"earnings", 200}, {"deliveries", 10}, {"distance", 100}},
    QJsonObject{{"month", "2024-12"}, {"earnings", "150"}, {"deliveries", 8}, {"distance", 90}},
};

// Each vehicle tests another shape of the data: sections as a list, sections as JSON text, and
// text that is no JSON. The primary one is second in the list and marked with the number 1 instead
// of true, so picking the first vehicle or accepting just a boolean would fail. The last id is
// text, the others are numbers.
const QJsonArray threeVehicles{
    QJsonObject{{"id", 1}, {"license_plate", "B-RV 1"}, {"vehicle_type", "refrigerated_van"},
                {"vehicle_sections", QJsonArray{QJsonObject{{"name", "Front"}, {"percentage", 40}},
                                                QJsonObject{{"name", "Rear"}, {"percentage", 60}}}}},
    QJsonObject{{"id", 2}, {"is_primary_vehicle", 1}, {"vehicle_make", "MAN"},
                {"vehicle_sections", R"([{"name":"A"},{"name":"B"},{"name":"C"}])"}},
    QJsonObject{{"id", "t-3"}, {"vehicle_sections", "not json"}},
};

// The vehicles stand under a key of their own and not under "data" as the statistics do. A failure
// row below sends a list under "data" and expects it to be refused.
QJsonObject vehiclesReply(const QJsonArray &vehicles)
{
    return {{"success", true}, {"vehicles", vehicles}};
}

// Answers for one vehicle's occupied sections. With an empty list it says that nothing is loaded,
// which is a valid answer and no failure.
QJsonObject occupiedReply(const QJsonArray &sections)
{
    return {{"success", true}, {"occupied_sections", sections}};
}

// The entry names no unit, yet the state is expected to hold "kg" for it. Index 1 is also the
// value later tests look for to see that nothing was overwritten.
const QJsonArray milkInSection1{QJsonObject{{"section_index", 1}, {"load_quantity", 12}, {"load_product", "Milk"}}};

// Builds the exact path a request must have had. The routes are registered with the pattern :id,
// so the vehicle asked for shows just in the recorded path.
QString occupiedPath(const QString &vehicleId)
{
    return u"/api/rovento/vehicles/"_s + vehicleId + u"/occupied-sections"_s;
}

} // namespace

// Runs the real state against a local HTTP server. Creating a RoventoHomePageState is enough to
// start its loads, so routes must be registered before it. Most tests begin with loaded(), which
// waits for that first round, then replace one route's answer, call a single loader and compare
// what the state holds and what the server recorded. Loaders return tasks: finish() takes one to
// its end, while a task kept in a variable lets a test look at the state halfway.
class TestDashboardState : public QObject {
    Q_OBJECT

private:
    // Holds the fake secure store, preferences and the rest; init() installs a new set for each
    // test, so stored identities do not carry over.
    FakePlatform fakes;
    // A pointer, so that a test can close the server in the middle of its run, which is how
    // requests that never get an answer are brought to an end.
    std::unique_ptr<FakeServer> backend;

    // Registers a good answer for each route the dashboard uses. Registering a route again
    // replaces its answer, so a test calls this first and then overrides the one route it is
    // about.
    void serveDefaults()
    {
        backend->on("GET", "/api/delivery-stats").reply(200, statsReply(someStats));
        backend->on("GET", "/api/delivery-stats/monthly").reply(200, QJsonObject{{"success", true}, {"data", someMonths}});
        backend->on("GET", "/api/rovento/vehicles/:id").reply(200, vehiclesReply(threeVehicles));
        backend->on("GET", "/api/rovento/vehicles/:id/occupied-sections").reply(200, occupiedReply(milkInSection1));
        backend->on("PUT", "/api/rovento/vehicle/:id/set-primary").reply(200, QJsonObject{{"success", true}});
    }

    // Every load of the start has ended: statistics, history, vehicles and their sections.
    std::unique_ptr<RoventoHomePageState> loaded(qsizetype requests = 4)
    {
        // The loads start here, in the constructor, with whatever routes are registered at this
        // moment.
        auto state = std::make_unique<RoventoHomePageState>();
        // QVERIFY leaves the enclosing function with a plain return, which does not compile in a
        // function that returns a value. The lambda gives it a void function to leave. After a
        // failed wait the state is still returned and the test goes on, already marked as failed.
        [&] {
            // The fourth request is the one for the occupied sections, which goes out once the
            // vehicles are in and one is selected.
            QVERIFY(backend->waitForRequests(requests));
            QVERIFY(waitUntil([&] { return !state->_isLoadingStats && !state->_isLoadingVehicles; }));
            // History and occupied sections have no loading flag here, so their contents show that
            // they have arrived. A test whose answers leave either one empty would run into the
            // time-out and has to create its state itself.
            QVERIFY(waitUntil([&] { return !state->_monthlyData.isEmpty() && !state->_occupiedSectionIndices.isEmpty(); }));
        }();
        return state;
    }

    // Matches the whole path, so the monthly requests, whose path starts the same way, are not
    // counted.
    QList<FakeRequest> statsRequests() const { return backend->requests("GET", u"/api/delivery-stats"_s); }

private slots:
    void init()
    {
        // The fakes come first because the token and the username below are put into them.
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // The new server has no routes and no recorded requests, so request counts start from zero
        // in each test.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token shows up in the requests as "Bearer tok-drv". One test also searches the
        // console output for it.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // With the username as the one stored identity, statistics and vehicles are both asked for
        // as driver42.
        fakes.preferences->setString(u"username"_s, u"driver42"_s);
    }
    void cleanup()
    {
        // Closing the backend ends every request still awaited, also those of a gone state.
        backend.reset();
        // The count is shared by all states. Waiting for zero keeps a load of this test from going
        // on into the next one, where the fakes have been replaced.
        QVERIFY(waitUntil([] { return RoventoHomePageState::loadsInFlight() == 0; }));
    }

    // --- identity ---

    void identityGoesIntoQueryAndPath_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("statsId");
        QTest::addColumn<QString>("vehiclesId");
        // Neither id is stored, so both requests fall back to the username.
        QTest::newRow("only username") << QVariantMap{{"username", "driver42"}} << "driver42" << "driver42";
        // With both ids stored the two requests part ways: the statistics take driverId, 9, and
        // the vehicles take userId, 7.
        QTest::newRow("each chain its own order") << QVariantMap{{"userId", "7"}, {"driverId", "9"}} << "9" << "7";
        // Unescaped, the "/" would add a path segment, "?" and "#" would cut the path off, and "&"
        // and "=" would make a second query item out of one id.
        QTest::newRow("reserved characters stay inside") << QVariantMap{{"username", "a b/c?d&e=f#g"}} << "a b/c?d&e=f#g"
                                                         << "a b/c?d&e=f#g";
        // In a path, ".." means one level up, so the request could end at /api/rovento/ instead of
        // under vehicles. It has to arrive as %2E%2E there, while in a query the two dots have no
        // such meaning.
        QTest::newRow("dot segment") << QVariantMap{{"username", ".."}} << ".." << "%2E%2E";
    }
    void identityGoesIntoQueryAndPath()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, statsId);
        QFETCH(QString, vehiclesId);
        // Removes the username init() stored, which would otherwise be an identity in the rows
        // that leave it out.
        fakes.preferences->clear();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->setString(it.key(), it.value().toString());
        serveDefaults();
        RoventoHomePageState state;
        // Three requests carry the identity: statistics, history and vehicles. The one for the
        // occupied sections carries a vehicle's id and may or may not have gone out yet.
        QVERIFY(backend->waitForRequests(3));
        QVERIFY(waitUntil([&] { return !state._isLoadingStats && !state._isLoadingVehicles; }));
        // value(0) gives an empty request if there is none, so the comparison below fails with a
        // message instead of the test crashing.
        const FakeRequest stats = statsRequests().value(0);
        QCOMPARE(stats.query.queryItemValue(u"driverId"_s, QUrl::FullyDecoded), statsId);
        QCOMPARE(stats.query.queryItems().size(), 1);   // the id added no query item of its own
        const QList<FakeRequest> monthly = backend->requests("GET", u"/api/delivery-stats/monthly"_s);
        QCOMPARE(monthly.size(), 1);
        QCOMPARE(monthly[0].query.queryItemValue(u"driverId"_s, QUrl::FullyDecoded), statsId);
        QList<FakeRequest> vehicles;
        // Searches by prefix and not by the expected path, so that a wrongly escaped id shows up
        // in the comparison as the path really sent. The occupied-sections requests share the
        // prefix and are left out.
        for (const FakeRequest &request : backend->requests()) {
            if (request.path.startsWith(u"/api/rovento/vehicles/") && !request.path.endsWith(u"/occupied-sections"))
                vehicles << request;
        }
        QCOMPARE(vehicles.size(), 1);
        QCOMPARE(vehicles[0].path, u"/api/rovento/vehicles/"_s + vehiclesId);
        for (const FakeRequest &request : backend->requests()) {
            // Checked for all requests recorded so far. The content type is sent with GET requests
            // too, although they have no body.
            QCOMPARE(request.header("Authorization"), "Bearer tok-drv");
            QCOMPARE(request.header("Content-Type"), "application/json");
        }
    }

    void noIdentitySendsNothing_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("welcome");
        QTest::newRow("nothing stored") << QVariantMap{} << "";
        // An id stored as empty text is not skipped in favour of the username: no request goes
        // out. The username still fills the welcome line, which does not depend on the identity.
        QTest::newRow("userId stored empty") << QVariantMap{{"userId", ""}, {"username", "driver42"}} << "driver42";
        QTest::newRow("driverId empty, userId empty") << QVariantMap{{"driverId", ""}, {"userId", ""}} << "";
    }
    void noIdentitySendsNothing()
    {
        QFETCH(QVariantMap, stored);
        fakes.preferences->clear();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->setString(it.key(), it.value().toString());
        serveDefaults();
        // Has to exist before the state, or a message written while the state starts would be
        // missed.
        ConsoleCapture console;
        RoventoHomePageState state;
        // The spy can be connected just after the constructor, so this test also needs the failure
        // to be reported on a later turn. A signal sent from within the constructor would be lost
        // and the wait below would time out.
        QSignalSpy failed(&state, &RoventoHomePageState::statsLoadFailed);
        QVERIFY(failed.wait(2000));
        QVERIFY(waitUntil([&] { return !state._isLoadingVehicles; }));
        // Statistics, history and vehicles all lack an identity, but one signal is sent and not
        // three.
        QCOMPARE(failed.size(), 1);
        QVERIFY(state._deliveryStats);
        // The map is filled with its full set of keys although no answer came, so whoever reads a
        // figure finds an entry.
        QCOMPARE(state._deliveryStats->size(), 15);
        QVERIFY(!state._isLoadingStats);
        QVERIFY(state._vehicles.isEmpty());
        QVERIFY(state._monthlyData.isEmpty());
        // The routes are all registered, so a request that did go out would have been answered and
        // recorded here.
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(console.all().contains(u"no driver identity"_s));
        QFETCH(QString, welcome);
        // An unset username and an empty one count as the same, since both leave the welcome line
        // without a name.
        QCOMPARE(state._username.value_or(QString()), welcome);
    }

    // --- statistics ---

    void statisticsFlattenTheAnswer()
    {
        serveDefaults();
        // As the wire has it: a count written 7.0 is no count, the text "7" is.
        backend->on("GET", "/api/delivery-stats")
            .replyRaw(200, R"({"success":true,"data":{"totalDeliveries":7.0,"totalDistance":"12.5","totalEarnings":99.5,
                              "today":{"deliveries":"7","distance":1.5,"earnings":"20"},"thisMonth":{"deliveries":3}}})");
        ConsoleCapture console;
        auto state = std::make_unique<RoventoHomePageState>();
        QVERIFY(state->_isLoadingStats);
        // Before the first answer there is no map at all, which differs from a failed load: that
        // one leaves a map of zeros.
        QVERIFY(!state->_deliveryStats);
        QSignalSpy failed(state.get(), &RoventoHomePageState::statsLoadFailed);
        QVERIFY(waitUntil([&] { return !state->_isLoadingStats; }));
        QCOMPARE(failed.size(), 0);
        // The body says 7.0, so the count is refused and becomes 0 without failing the load. The
        // answer is sent raw because Qt's JSON writer would turn 7.0 into 7.
        QCOMPARE(state->stat(u"totalDeliveries"_s), 0.0);
        // Amounts are read more freely than counts: the text "12.5" gives 12.5.
        QCOMPARE(state->stat(u"totalDistance"_s), 12.5);
        QCOMPARE(state->stat(u"totalEarnings"_s), 99.5);
        // Nested groups are flattened by prefix: "deliveries" inside "today" becomes
        // todayDeliveries, and here the text "7" is accepted as a count.
        QCOMPARE(state->stat(u"todayDeliveries"_s), 7.0);
        QCOMPARE(state->stat(u"todayEarnings"_s), 20.0);
        // The answer has no "thisWeek" group. Its figures become 0 and the load still counts as a
        // success.
        QCOMPARE(state->stat(u"weekEarnings"_s), 0.0);
        QCOMPARE(state->stat(u"monthDeliveries"_s), 3.0);
        QCOMPARE(state->_deliveryStats->size(), 15);
        // The entrance starts once the statistics are in.
        QVERIFY(waitUntil([&] { return state->contentAnimValue() == 1.0; }));
        QVERIFY(!console.all().contains(u"tok-drv"_s));
    }

    void statisticsFailuresLeaveZeros_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is a good one, so the status alone must make the load fail. If the 5 came
        // through, the check for zeros would notice.
        QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true,"data":{"totalDeliveries":5}})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"data":{"totalDeliveries":5}})");
        QTest::newRow("no data") << 200 << QByteArray(R"({"success":true})");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"success\":true,\"data\":{\"totalDel");
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]");
        // Status 0 is no HTTP status but this table's sign for the test to use a port on which
        // nothing listens.
        QTest::newRow("connection refused") << 0 << QByteArray();
    }
    void statisticsFailuresLeaveZeros()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveDefaults();
        // Loads good figures first, so the zeros at the end come from the failure and not from a
        // state that never had figures.
        auto state = loaded();
        QCOMPARE(state->stat(u"totalDeliveries"_s), 40.0);
        if (status == 0)
            ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        else
            backend->on("GET", "/api/delivery-stats").replyRaw(status, body);
        QSignalSpy failed(state.get(), &RoventoHomePageState::statsLoadFailed);
        // A direct call to one loader, so the single signal counted below belongs to this load.
        finish(state->_loadDeliveryStats());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!state->_isLoadingStats);
        QCOMPARE(state->_deliveryStats->size(), 15);
        for (auto it = state->_deliveryStats->cbegin(); it != state->_deliveryStats->cend(); ++it)
            QCOMPARE(it.value(), 0.0);
    }

    void lastStatisticsAnswerWins()
    {
        serveDefaults();
        auto state = loaded();
        // The delay belongs to the answer registered now. The second load gets another one, so the
        // two can be told apart by 1 and 2.
        backend->on("GET", "/api/delivery-stats").delay(1000ms).reply(200, statsReply(QJsonObject{{"totalDeliveries", 1}}));
        const qsizetype before = statsRequests().size();
        auto slow = state->_loadDeliveryStats();
        // The slow request must have reached the server before the route is replaced, otherwise it
        // would get the quick answer and both loads would bring 2.
        QVERIFY(waitUntil([&] { return statsRequests().size() == before + 1; }));
        backend->on("GET", "/api/delivery-stats").reply(200, statsReply(QJsonObject{{"totalDeliveries", 2}}));
        // This load starts second and ends first, within the slow one's delay, so for now the
        // state shows 2.
        finish(state->_loadDeliveryStats());
        QCOMPARE(state->stat(u"totalDeliveries"_s), 2.0);
        // The load that started first answers last, and its answer is what stays.
        finish(std::move(slow));
        // Answers are applied in the order they arrive, not the order they were asked for: the
        // figure goes from 2 back to 1.
        QCOMPARE(state->stat(u"totalDeliveries"_s), 1.0);
    }

    // --- monthly history ---

    void historyFailuresKeepTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The refused bodies of the first two rows hold a valid empty list. Had one been accepted,
        // the two months would be gone, so the size check tells refusal from acceptance.
        QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true,"data":[]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"data":[]})");
        QTest::newRow("data not a list") << 200 << QByteArray(R"({"success":true,"data":{}})");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"success\":tr");
    }
    void historyFailuresKeepTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveDefaults();
        auto state = loaded();
        QCOMPARE(state->_monthlyData.size(), 2);
        backend->on("GET", "/api/delivery-stats/monthly").replyRaw(status, body);
        QSignalSpy failed(state.get(), &RoventoHomePageState::statsLoadFailed);
        // Unlike the statistics, a failed history load neither clears what is there nor sends a
        // signal.
        finish(state->_loadMonthlyData());
        QCOMPARE(state->_monthlyData.size(), 2);
        QCOMPARE(failed.size(), 0);   // silent
    }

    void historyIsKeptAsSent()
    {
        serveDefaults();
        backend->on("GET", "/api/delivery-stats/monthly")
            .replyRaw(200, R"({"success":true,"data":[{"month":"2024-12","earnings":"150"},{"month":"2024-11","earnings":200,"deliveries":3.0}]})");
        auto state = loaded();
        QCOMPARE(state->_monthlyData.size(), 2);
        // The backend sent December first, and the list has to keep that order.
        QCOMPARE(state->_monthlyData[0].value("month"), QJsonValue("2024-12"));   // not reordered
        QCOMPARE(state->_monthlyData[1].value("deliveries"), QJsonValue("3.0"));  // a real stays no count
        // December's 150 against November's 200 gives (150 - 200) / 200 = -25 percent. The other
        // way round it would be about +33, so the sign shows which month is the base. December's
        // amount arrives as text.
        QCOMPARE(state->_calcPercentChange(u"earnings"_s), -25.0);
    }

    // --- vehicles, sections, occupied sections ---

    void vehiclesLoadSelectsThePrimary()
    {
        serveDefaults();
        auto state = loaded();
        QCOMPARE(state->_vehicles.size(), 3);
        QVERIFY(state->_selectedVehicle);
        // The backend's id is the number 2, but ids are compared as text, because others such as
        // "t-3" are not numbers.
        QCOMPARE(state->_selectedVehicle->idText(), u"2"_s);
        // Its sections came from the JSON text, and its occupied sections were asked for.
        QCOMPARE(state->_vehicleSections.size(), 3);
        QCOMPARE(state->_vehicleSections[1].value("name"), QJsonValue("B"));
        // One request in all: the occupied sections are loaded for the selected vehicle, not for
        // the whole list.
        QCOMPARE(backend->requests("GET", occupiedPath(u"2"_s)).size(), 1);
        QCOMPARE(state->_occupiedSectionIndices, QSet<int>{1});
        // The load is stored under its section index, with load_product and load_quantity renamed
        // to product and quantity.
        const QJsonObject load = state->_occupiedSectionData.value(1);
        QCOMPARE(load.value("product"), QJsonValue("Milk"));
        QCOMPARE(load.value("quantity"), QJsonValue(12));
        QCOMPARE(load.value("unit"), QJsonValue("kg"));
    }

    void emptyVehicleListSelectsNone()
    {
        serveDefaults();
        backend->on("GET", "/api/rovento/vehicles/:id").reply(200, vehiclesReply({}));
        // loaded() is no use here, since it waits for occupied sections and without a vehicle none
        // are asked for.
        auto state = std::make_unique<RoventoHomePageState>();
        QVERIFY(backend->waitForRequests(3));
        QVERIFY(waitUntil([&] { return !state->_isLoadingStats && !state->_isLoadingVehicles; }));
        QVERIFY(state->_vehicles.isEmpty());
        QVERIFY(!state->_selectedVehicle);
        // The history has no flag to wait for. Once it is in, the three requests counted below
        // have all been dealt with.
        QVERIFY(waitUntil([&] { return !state->_monthlyData.isEmpty(); }));
        QCOMPARE(backend->requests().size(), 3);   // no sections request
    }

    void vehicleFailuresKeepWhatIsShown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The empty list is valid in itself and would clear the vehicles if the status were
        // ignored.
        QTest::newRow("status 404") << 404 << QByteArray(R"({"success":true,"vehicles":[]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"vehicles":[]})");
        QTest::newRow("no vehicles") << 200 << QByteArray(R"({"success":true,"data":[]})");
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"vehicles":[)");
    }
    void vehicleFailuresKeepWhatIsShown()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveDefaults();
        auto state = loaded();
        backend->on("GET", "/api/rovento/vehicles/:id").replyRaw(status, body);
        // Reloads the vehicles alone. The list, the selection, the sections and the occupied
        // sections must all stay, since a failure that dropped one of them would leave the others
        // without their vehicle.
        finish(state->_loadDriverVehicles());
        QVERIFY(!state->_isLoadingVehicles);
        QCOMPARE(state->_vehicles.size(), 3);
        QCOMPARE(state->_selectedVehicle->idText(), u"2"_s);
        QCOMPARE(state->_vehicleSections.size(), 3);
        QCOMPARE(state->_occupiedSectionIndices, QSet<int>{1});
    }

    void sectionsOfAVehicle_data()
    {
        QTest::addColumn<QJsonValue>("sections");
        QTest::addColumn<int>("count");
        QTest::newRow("list") << QJsonValue(QJsonArray{QJsonObject{{"name", "Front"}}, QJsonObject{{"name", "Rear"}}}) << 2;
        QTest::newRow("JSON text") << QJsonValue(R"([{"name":"A"}])") << 1;
        QTest::newRow("invalid text") << QJsonValue("[{") << 0;
        QTest::newRow("text of an object") << QJsonValue(R"({"name":"A"})") << 0;
        QTest::newRow("a number") << QJsonValue(3) << 0;
        // Undefined stands for a vehicle without the field; the test then leaves the key out.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void sectionsOfAVehicle()
    {
        QFETCH(QJsonValue, sections);
        serveDefaults();
        auto state = loaded();
        QJsonObject fields{{"id", 9}};
        if (!sections.isUndefined())
            fields.insert(u"vehicle_sections"_s, sections);
        // Vehicle 9 is in no list, so it is made the shown one by hand. An occupied answer for a
        // vehicle that is not shown would be dropped.
        state->_selectedVehicle = VehicleRecord(fields);
        backend->clearRequests();
        finish(state->_loadVehicleSectionsFromVehicle(VehicleRecord(fields)));
        // QTEST compares with the "count" column of the row and needs the same type as that
        // column, hence the cast to int.
        QTEST(int(state->_vehicleSections.size()), "count");
        // The occupied sections are asked for whatever the sections were.
        QCOMPARE(backend->requests("GET", occupiedPath(u"9"_s)).size(), 1);
    }

    void occupiedAnswersThatChangeNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The first entry is fine and the second is not. The whole answer is refused: taking the
        // good entry alone would give {0} instead of {1}.
        QTest::newRow("index as text") << 200 << QByteArray(R"({"success":true,"occupied_sections":[{"section_index":0},{"section_index":"2"}]})");
        // As with the counts in the statistics, 2.0 is not accepted as a whole number.
        QTest::newRow("index as real") << 200 << QByteArray(R"({"success":true,"occupied_sections":[{"section_index":2.0}]})");
        QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true,"occupied_sections":[]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"occupied_sections":[]})");
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"success":true,"occupied_sections":[)");
    }
    void occupiedAnswersThatChangeNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveDefaults();
        auto state = loaded();
        backend->on("GET", "/api/rovento/vehicles/:id/occupied-sections").replyRaw(status, body);
        // Vehicle 2 is the one shown, so the answer is refused for its contents and not for
        // belonging to another vehicle.
        finish(state->_loadOccupiedSections(u"2"_s));
        QCOMPARE(state->_occupiedSectionIndices, QSet<int>{1});
        QCOMPARE(state->_occupiedSectionData.keys(), QList<int>{1});
    }

    void occupiedAnswerWithoutListEmptiesTheSections()
    {
        serveDefaults();
        auto state = loaded();
        // Success without a list means that nothing is occupied. The vehicles are stricter: there
        // a missing list is a failure and the old content stays.
        backend->on("GET", "/api/rovento/vehicles/:id/occupied-sections").reply(200, QJsonObject{{"success", true}});
        finish(state->_loadOccupiedSections(u"2"_s));
        QVERIFY(state->_occupiedSectionIndices.isEmpty());
        QVERIFY(state->_occupiedSectionData.isEmpty());
    }

    void occupiedSectionsOfAnotherVehicleAreDropped()
    {
        serveDefaults();
        auto state = loaded();
        backend->on("GET", "/api/rovento/vehicles/:id/occupied-sections")
            .reply(200, occupiedReply(QJsonArray{QJsonObject{{"section_index", 0}}}));
        // Vehicle 1's answer arrives while vehicle 2 is shown.
        finish(state->_loadOccupiedSections(u"1"_s));
        QCOMPARE(state->_occupiedSectionIndices, QSet<int>{1});
    }

    // --- choosing a vehicle ---

    void choosingAVehicleMakesItPrimary()
    {
        serveDefaults();
        auto state = loaded();
        // A copy, because the reload that follows the choice fills the list again.
        const VehicleRecord first = state->_vehicles[0];
        // The backend now marks vehicle 1.
        QJsonArray marked = threeVehicles;
        // Reading an element of a QJsonArray as an object gives a copy, so each changed vehicle
        // has to be written back into the array.
        QJsonObject one = marked[0].toObject();
        one.insert(u"is_primary_vehicle"_s, true);
        marked[0] = one;
        QJsonObject two = marked[1].toObject();
        // Vehicle 2 loses its mark, so after the reload vehicle 1 is the only primary one.
        two.remove(u"is_primary_vehicle"_s);
        marked[1] = two;
        backend->on("GET", "/api/rovento/vehicles/:id").reply(200, vehiclesReply(marked));
        // From now on nothing is occupied, so an index 1 seen later could only be left over from
        // vehicle 2.
        backend->on("GET", "/api/rovento/vehicles/:id/occupied-sections").reply(200, occupiedReply({}));
        backend->clearRequests();
        // The task is kept and not finished yet: the checks that follow look at what the choice
        // changes before any answer has come.
        auto choice = state->chooseVehicle(first);
        // At once: the chosen vehicle, no occupied section.
        QCOMPARE(state->_selectedVehicle->idText(), u"1"_s);
        // Without this the milk in vehicle 2 would show in vehicle 1 until the answer arrives.
        QVERIFY(state->_occupiedSectionIndices.isEmpty());
        finish(std::move(choice));
        // The path for the change says "vehicle", the one for loading says "vehicles".
        const QList<FakeRequest> puts = backend->requests("PUT", u"/api/rovento/vehicle/1/set-primary"_s);
        QCOMPARE(puts.size(), 1);
        QVERIFY(puts[0].body.isEmpty());
        QCOMPARE(puts[0].header("Authorization"), "Bearer tok-drv");
        // After the change the list is loaded again, by the driver's identity, so the new mark
        // comes from the backend.
        QCOMPARE(backend->requests("GET", u"/api/rovento/vehicles/driver42"_s).size(), 1);
        QCOMPARE(state->_selectedVehicle->idText(), u"1"_s);
        QVERIFY(state->_vehicles[0].isPrimary());
        QCOMPARE(state->_vehicleSections.size(), 2);
        // Leaves open how often they are asked for, since both the choice and the reload of the
        // list can lead to such a request.
        QVERIFY(backend->requests("GET", occupiedPath(u"1"_s)).size() >= 1);
    }

    void failedPrimaryChangeKeepsTheChoice_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})");
        QTest::newRow("malformed") << 200 << QByteArray("{");
    }
    void failedPrimaryChangeKeepsTheChoice()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveDefaults();
        auto state = loaded();
        backend->on("PUT", "/api/rovento/vehicle/:id/set-primary").replyRaw(status, body);
        backend->clearRequests();
        // The third vehicle has a text id, which has to go into the path as it is.
        finish(state->chooseVehicle(state->_vehicles[2]));
        // The choice is not taken back when the backend refuses it; the driver goes on seeing the
        // vehicle just chosen.
        QCOMPARE(state->_selectedVehicle->idText(), u"t-3"_s);
        QCOMPARE(backend->requests("PUT", u"/api/rovento/vehicle/t-3/set-primary"_s).size(), 1);
        // No reload of the vehicles; the chosen vehicle's sections ("not json": none) and its
        // occupied sections were loaded.
        QCOMPARE(backend->requests("GET", u"/api/rovento/vehicles/driver42"_s).size(), 0);
        QVERIFY(state->_vehicleSections.isEmpty());
        QCOMPARE(backend->requests("GET", occupiedPath(u"t-3"_s)).size(), 1);
    }

    void choosingTheShownVehicleDoesNothing()
    {
        serveDefaults();
        auto state = loaded();
        backend->clearRequests();
        finish(state->chooseVehicle(*state->_selectedVehicle));
        // Neither the change nor a reload goes out, and the occupied sections are not cleared as
        // they are for a real choice.
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(state->_occupiedSectionIndices, QSet<int>{1});
    }

    void vehicleWithoutIdIsNotMadePrimary()
    {
        serveDefaults();
        auto state = loaded();
        backend->clearRequests();
        // Calls the step behind the choice directly. Without an id there is no path to build, so
        // it has to end without a request.
        finish(state->_setVehicleAsPrimary(VehicleRecord(QJsonObject{{"license_plate", "X"}})));
        QVERIFY(backend->requests().isEmpty());
    }

    // --- refresh ---

    void refreshKeepsTheContent()
    {
        serveDefaults();
        auto state = loaded();
        QVERIFY(waitUntil([&] { return state->contentAnimValue() == 1.0; }));
        // The delay leaves time to look at the state while the refresh runs, and 41 differs from
        // the 40 shown before.
        backend->on("GET", "/api/delivery-stats").delay(200ms).reply(200, statsReply(QJsonObject{{"totalDeliveries", 41}}));
        auto refresh = state->_refreshAllData();
        QVERIFY(state->_isRefreshing);
        QVERIFY(state->_isLoadingStats);
        // The loading flag alone does not bring the loading view back: with figures already there,
        // the content stays in view.
        QVERIFY(!state->showsLoadingView());
        QCOMPARE(state->stat(u"totalDeliveries"_s), 40.0);   // the old figures stay meanwhile
        finish(std::move(refresh));
        QVERIFY(!state->_isRefreshing);
        QCOMPARE(state->stat(u"totalDeliveries"_s), 41.0);
        // The entrance is not replayed.
        QCOMPARE(state->_contentAnimController->state(), QAbstractAnimation::Stopped);
        QCOMPARE(state->contentAnimValue(), 1.0);
        // One request from the start and one from the refresh; the same holds for the history and
        // the vehicles.
        QCOMPARE(statsRequests().size(), 2);
        QCOMPARE(backend->requests("GET", u"/api/delivery-stats/monthly"_s).size(), 2);
        QCOMPARE(backend->requests("GET", u"/api/rovento/vehicles/driver42"_s).size(), 2);
    }

    void periodAndChartChoices()
    {
        serveDefaults();
        auto state = loaded();
        QSignalSpy changed(state.get(), &RoventoHomePageState::changed);
        state->selectPeriod(u"2024-11"_s);
        QCOMPARE(state->_selectedPeriod, u"2024-11"_s);
        // The spy was connected after the loads had ended, so the one signal is that of the
        // period.
        QCOMPARE(changed.size(), 1);
        state->setInitialChartPeriod();
        QCOMPARE(state->_selectedChartPeriod, u"7 Days"_s);
        state->showChartOf(u"earnings"_s);
        // The chart holds the months in list order as numbers, with December's text "150"
        // converted.
        QCOMPARE(state->_chartData, (QList<double>{200, 150}));
        state->selectChartPeriod(u"deliveries"_s, u"1 Year"_s);
        QCOMPARE(state->_selectedChartPeriod, u"1 Year"_s);
        // Changing the chart takes the new figure's values: 10 and 8 deliveries for the same two
        // months.
        QCOMPARE(state->_chartData, (QList<double>{10, 8}));
        // Reloads do not change the chosen period.
        finish(state->_refreshAllData());
        QCOMPARE(state->_selectedPeriod, u"2024-11"_s);
    }

    // --- going away ---

    void stateGoneWhileLoadsRun()
    {
        // A backend that never answers: the client has no time-out, so the loads wait until the
        // connections close.
        backend->on("GET", "/api/delivery-stats").noAnswer();
        backend->on("GET", "/api/delivery-stats/monthly").noAnswer();
        backend->on("GET", "/api/rovento/vehicles/:id").noAnswer();
        auto state = std::make_unique<RoventoHomePageState>();
        // Each round has three requests, the start's and then the refresh's. Waiting for them
        // makes sure that all six are pending when the state goes.
        QVERIFY(backend->waitForRequests(3));
        auto refresh = state->_refreshAllData();
        QVERIFY(backend->waitForRequests(6));
        // The refresh task outlives the state it was started on, and its loads still wait for the
        // server.
        state.reset();
        // The connections close: every load ends without touching the gone state.
        backend.reset();
        finish(std::move(refresh));
    }

    void stateGoneBeforeAnswersArrive()
    {
        serveDefaults();
        // Status 500 takes the failure path, which would set zeros and send the signal. The
        // vehicles' good answer takes the other path, so both are tried without a state.
        backend->on("GET", "/api/delivery-stats").delay(100ms).reply(500, QJsonObject{});
        backend->on("GET", "/api/rovento/vehicles/:id").delay(100ms).reply(200, vehiclesReply(threeVehicles));
        auto state = std::make_unique<RoventoHomePageState>();
        QVERIFY(backend->waitForRequests(3));
        auto refresh = state->_refreshAllData();
        QVERIFY(backend->waitForRequests(6));
        state.reset();
        finish(std::move(refresh));
        // Nothing went on after the answers: no sections request for the gone state.
        QCOMPARE(backend->requests().size(), 6);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its generated .moc has to be included after
// it.
QTEST_MAIN(TestDashboardState)
#include "tst_dashboard_state.moc"
