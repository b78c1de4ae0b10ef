// The orders page's running navigation against a fake backend: the check of the saved session
// (resume, none, stale sessions deleted once per order id, a retry after a failed deletion,
// nothing deleted when a question fails), the foreground return, and the four ways the page
// opens the navigation screen (the stand-in) with their trip maps, the shell's flag, the two
// trip sheets and the reloads that follow a completed trip and a closed screen; and a page that
// goes away while a check, a delay or the screen is pending.
#include "config/api_config.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/navigation_trip_sheets.h"
#include "modules/rovento/pages/orders_navigation_hooks.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "modules/rovento/records/navigation_session_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/application_state.h"
#include "platform/map/map_tile_loader.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The id is a JSON value, not a number, so a test can list an order as 17 or as "17". Without a
// business name the key is left out altogether rather than sent as empty text.
QJsonObject row(const QJsonValue &id, const QString &status, const QString &business = {})
{
    QJsonObject fields{{"order_id", id}, {"status", status}};
    if (!business.isEmpty())
        fields.insert(u"ravevidiName"_s, business);
    return fields;
}

// The defaults describe a navigation that was started but not yet driven: navigation_started alone
// makes it count as under way. Tests vary the phase to delivery_completed to get a session that is
// over.
QJsonObject session(const QJsonValue &orderId, bool started = true, const QString &phase = u"to_pickup"_s)
{
    return {{"order_id", orderId}, {"navigation_started", started}, {"driver_started_driving", false},
            {"current_phase", phase}};
}

// The final 2 in both paths is the user_id that init() stores in the preferences. The request
// counts compare whole paths, so with another id they would stay at zero and loadedState() would
// wait in vain for its first load.
const QString activePath = u"/api/navigation/active/2"_s;
const QString acceptancesPath = u"/api/rovento/driver-acceptances/2"_s;

} // namespace

namespace {

// A flat one-colour tile, encoded in memory, so that the map on the navigation screen gets an
// image it can decode without a file on disk.
QByteArray tilePng()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0xE4, 0xE8));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named: a buffer has no file name from which QImage could derive it.
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row, so no row
// sees the fields of another. The fields are the script of the fake backend: the routes read them
// when a request arrives, and a test changes the next answer by assigning a field. The tests reach
// directly into the state's underscore members to see what the page would show.
class TestDriverOrderNavigation : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Assigning this after the first load changes what the next reload brings, not the rows the
    // state already holds.
    QJsonArray acceptances;
    QJsonValue navigation;                  // undefined: no running navigation
    QHash<QString, QString> orderStatuses;  // the status GET /api/rovento/orders/:id answers
    QList<int> clearStatuses;               // what the deletions answer, in turn (then 200)
    std::function<void()> onClear;          // runs as a deletion arrives
    int finishedLoads = 0;                  // loads of the accepted orders the state ended

    // Registers the default answers. A test replaces one of them by calling on() again for the
    // same pattern, and gets the defaults back by calling serve() once more, as the test of
    // overlapping checks does.
    void serve()
    {
        backend->on("GET", "/api/rovento/driver-acceptances/:id").handle([this](const FakeRequest &) {
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"acceptances", acceptances}});
        });
        backend->on("GET", "/api/navigation/active/:id").handle([this](const FakeRequest &) {
            QJsonObject body{{"success", true}};
            // An undefined value leaves the key out of the answer, while a null one would be sent
            // as "navigation": null. The reader must treat both as nothing running, but they are
            // different bodies.
            if (!navigation.isUndefined())
                body.insert(u"navigation"_s, navigation);
            return FakeResponse::json(200, body);
        });
        backend->on("GET", "/api/rovento/orders/:id").handle([this](const FakeRequest &request) {
            const QString id = request.params.value(u"id"_s);
            // An id without an entry is refused with 404. Tests that leave orderStatuses empty
            // rely on this to make the status of an order unknown.
            if (!orderStatuses.contains(id))
                return FakeResponse::json(404, QJsonObject{{"success", false}});
            return FakeResponse::json(200, QJsonObject{{"success", true},
                                                       {"order", QJsonObject{{"order_id", id}, {"status", orderStatuses.value(id)}}}});
        });
        backend->on("DELETE", "/api/navigation/clear/:id").handle([this](const FakeRequest &) {
            // Runs before the answer is built, so a change it makes to the acceptances is in place
            // before the state learns that the deletion succeeded, and hence before the reload
            // that follows.
            if (onClear)
                onClear();
            // Each deletion consumes one entry. With {500} the first deletion fails and the
            // second, finding the list empty, gets 200. The deletion leaves the navigation field
            // alone, so the fake goes on reporting the same session afterwards.
            const int status = clearStatuses.isEmpty() ? 200 : clearStatuses.takeFirst();
            return FakeResponse::json(status, QJsonObject{{"success", status == 200}});
        });
    }

    // A state whose first loads (the list, then its check) have ended; its 30 s refresh is
    // stopped so each test decides when a check runs.
    std::unique_ptr<RoventoOrdersPageState> loadedState()
    {
        // The constructor starts the first loads. The timer is stopped before the event loop runs
        // again, so it cannot add a load that the exact request counts do not expect.
        auto state = std::make_unique<RoventoOrdersPageState>();
        state->_refreshTimer->stop();
        // Connected before the event loop has delivered an answer, so the first load is counted
        // too: one load at start and one reload make 2.
        connect(state.get(), &RoventoOrdersPageState::loadFinished, this, [this] { ++finishedLoads; });
        // QVERIFY leaves the enclosing function with a bare return, which does not compile in a
        // function that returns a pointer; the lambda gives it a void scope. A failure is
        // recorded, yet the state is still returned. The wait needs both conditions: before the
        // first request has arrived, a count of zero loads in flight could mean that nothing has
        // begun.
        [&] { QVERIFY(waitUntil([&] { return acceptanceLoads() >= 1 && RoventoOrdersPageState::loadsInFlight() == 0; }, 10s)); }();
        return state;
    }

    // Waits until nothing more is asked of the backend. The counters are static and cover all
    // instances, so this also works after a test has destroyed its state. A wait that fails ends
    // this function only; the caller goes on with the test already marked as failed.
    static void settleLoads()
    {
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }, 10s));
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }, 10s));
        // The screen's map asks for tiles once it knows where it is.
        QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }, 10s));
    }

    // What reached the backend apart from the screen's map tiles.
    QList<FakeRequest> requestsBesideTiles() const
    {
        // The map may ask for tiles at any moment while a screen is up, so a test that expects
        // silence from the page must leave them out of the count.
        QList<FakeRequest> found;
        for (const FakeRequest &request : backend->requests()) {
            if (!request.path.startsWith(u"/tiles/"_s))
                found << request;
        }
        return found;
    }

    // The screen's own start-up has asked the backend all it asks when it opens.
    static void settleScreen(const NavigationModal *screen)
    {
        // The start-up has to be over first: the number of loads in flight could be zero between
        // two of its steps.
        QVERIFY(waitUntil([screen] { return screen->state()->startUpFinished(); }, 10s));
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }, 10s));
    }

    // Runs one check from start to end. It waits for this very check and not for the in-flight
    // count, so a test can look at the result while another, older check is still pending.
    void check(RoventoOrdersPageState &state)
    {
        bool done = false;
        state._checkActiveNavigation().then([&done] { done = true; });
        QVERIFY(waitUntil([&] { return done; }, 10s));
    }

    // Matches on the path prefix, so a deletion sent for a wrong order is counted as well. Tests
    // that name an order compare this total with the count for the exact path.
    qsizetype deletionsOfAnyId() const
    {
        qsizetype count = 0;
        for (const FakeRequest &request : backend->requests())
            count += request.method == "DELETE" && request.path.startsWith("/api/navigation/clear/"_L1) ? 1 : 0;
        return count;
    }
    // Both counts run from the start of the test, including the loads made by loadedState(). Tests
    // that look at a later step take the value first and compare the difference.
    qsizetype acceptanceLoads() const { return backend->requests("GET", acceptancesPath).size(); }
    qsizetype activeChecks() const { return backend->requests("GET", activePath).size(); }

private slots:
    // The order matters: the fake server must exist before its origin can be given to the
    // configuration, and routes, token and user id must be in place before a test creates its
    // state, whose constructor asks at once.
    void init()
    {
        fakes = FakePlatform::install();
        // Waits of 500 ms take 100 ms, and a request's 15 s time-out takes 3 s: long enough for
        // every answer of the fake backend also on a busy machine, short enough for the
        // time-out rows.
        fakes.clock->scale = 0.2;
        // Map tiles stay in memory: nothing of a test run lands in the user's cache.
        MapTileLoader::shared().setDiskDirectory({});
        // The settings and the shell's signals are shared by the whole process, so what one row
        // sets, such as the flag for an open navigation screen, would otherwise still be set in
        // the next.
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // A development backend on this machine: the screen's map takes its tiles (and routes)
        // from it too, so no test reaches an outside service.
        ApiConfig::setDevelopmentBuildForTesting(true);
        ApiConfig::setCandidatesForTesting({}, {backend->origin()});
        ApiConfig::setBaseUrlForTesting(backend->origin());
        backend->on("GET", "/tiles/*").replyRaw(200, tilePng(), "image/png");
        // The checks must carry this token: the first one is expected to arrive with the header
        // "Bearer tok-drv".
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        // Tests address these rows by position: 31, 32 and 33 are the open orders at 0, 1 and 2,
        // and the delivered 40 is at 3. Reordering or inserting rows here changes which order they
        // mean.
        acceptances = QJsonArray{row(31, u"accepted"_s, u"Alpha Foods"_s), row(32, u"picked_up"_s, u"Beta Market"_s),
                                 row(33, u"ready_for_pickup"_s, u"Gamma Goods"_s), row(40, u"delivered"_s)};
        // Has to be spelled out, because a default-constructed QJsonValue is null, not undefined,
        // and null would put the key into the answer.
        navigation = QJsonValue(QJsonValue::Undefined);
        orderStatuses.clear();
        clearStatuses.clear();
        onClear = {};
        finishedLoads = 0;
        serve();
    }
    void cleanup()
    {
        // The loads must end before the server goes, or a request still on its way would lose its
        // backend and its late answer could fall into the next test.
        settleLoads();
        backend.reset();
    }

    // --- the reader ------------------------------------------------------------------------------

    void theSessionAnswerReads_data()
    {
        // The columns after the kind hold the values that the session must show for that body.
        // They are compared for the kinds without a session too, where id text is empty and both
        // flags are false.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("idText");
        QTest::addColumn<bool>("underWay");
        QTest::addColumn<bool>("completed");
        using Kind = ActiveNavigationReply::Kind;
        QTest::newRow("running") << QByteArray(R"({"success":true,"navigation":{"order_id":31,"navigation_started":true}})")
                                 << int(Kind::Running) << "31" << true << false;
        QTest::newRow("text id, driving") << QByteArray(R"({"success":true,"navigation":{"order_id":"31","driver_started_driving":true}})")
                                          << int(Kind::Running) << "31" << true << false;
        // A flag counts only as a JSON boolean. The number 1 leaves the session running, with its
        // id read, but not under way.
        QTest::newRow("1 is not true") << QByteArray(R"({"success":true,"navigation":{"order_id":31,"navigation_started":1}})")
                                       << int(Kind::Running) << "31" << false << false;
        // Completion is read from the phase alone, here with neither of the two flags present.
        QTest::newRow("completed phase") << QByteArray(R"({"success":true,"navigation":{"order_id":31,"current_phase":"delivery_completed"}})")
                                         << int(Kind::Running) << "31" << false << true;
        QTest::newRow("no navigation") << QByteArray(R"({"success":true})") << int(Kind::NoneRunning) << "" << false << false;
        QTest::newRow("null navigation") << QByteArray(R"({"success":true,"navigation":null})") << int(Kind::NoneRunning) << ""
                                         << false << false;
        // A refusal outranks the navigation object beside it: order 31 is in the body, yet nothing
        // counts as running and its id is not taken over.
        QTest::newRow("refused") << QByteArray(R"({"success":false,"navigation":{"order_id":31}})") << int(Kind::NoneRunning)
                                 << "" << false << false;
        // Text in place of the object is unreadable rather than "none running". The two kinds must
        // stay apart, since one is an answer and the other is not.
        QTest::newRow("navigation is text") << QByteArray(R"({"success":true,"navigation":"31"})") << int(Kind::Unreadable) << ""
                                            << false << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << int(Kind::Unreadable) << "" << false << false;
        // An id that is neither number nor text reads as empty text, while the reply itself still
        // counts as running.
        QTest::newRow("id an object") << QByteArray(R"({"success":true,"navigation":{"order_id":{"a":1}}})") << int(Kind::Running)
                                      << "" << false << false;
    }
    void theSessionAnswerReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, idText);
        QFETCH(bool, underWay);
        QFETCH(bool, completed);
        const ActiveNavigationReply reply = ActiveNavigationReply::fromJsonBytes(body);
        QCOMPARE(int(reply.kind), kind);
        QCOMPARE(reply.session.orderIdText(), idText);
        QCOMPARE(reply.session.isUnderWay(), underWay);
        QCOMPARE(reply.session.isCompleted(), completed);
    }

    // --- the check -------------------------------------------------------------------------------

    void noRunningNavigationShowsNoResume()
    {
        const auto state = loadedState();
        QCOMPARE(activeChecks(), 2);   // at start, and after the first load
        QVERIFY(!state->_hasActiveNavigation);
        QVERIFY(!state->_activeNavigationOrder);
        QCOMPARE(backend->requests("GET", activePath).first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(deletionsOfAnyId(), 0);
    }

    // Tab 0 is the list of open orders and tab 1 the delivered ones. Order 31 stays accepted in
    // every row; what varies is how the list spells the status and whether the row is on screen.
    void aRunningSessionOffersItsRow_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("listStatus");
        QTest::addColumn<bool>("resume");
        QTest::newRow("open tab") << 0 << u"accepted"_s << true;
        // The prefixed form means the same status.
        QTest::newRow("prefixed status") << 0 << u"ROVENTO_ACCEPTED"_s << true;
        // Not in the list on screen: valid (the acceptances say so), but no row to resume.
        QTest::newRow("delivered tab") << 1 << u"accepted"_s << false;
    }
    void aRunningSessionOffersItsRow()
    {
        QFETCH(int, tab);
        QFETCH(QString, listStatus);
        QFETCH(bool, resume);
        // Position 0 is order 31 in the list from init(). The replacement happens before the state
        // exists, so its first load already brings this status.
        acceptances.replace(0, row(31, listStatus));
        navigation = session(31);
        orderStatuses.insert(u"31"_s, u"accepted"_s);
        const auto state = loadedState();
        state->_changeFilterByIndex(tab);
        // The checks made while loading ran on the open tab. This one runs after the change of
        // tab, so the outcome is judged against the list now on screen.
        check(*state);
        QCOMPARE(state->_hasActiveNavigation, resume);
        if (resume) {
            // The pointers are compared, not the ids: a copy of the row would pass a comparison of
            // ids but would not follow later changes to the row in the list.
            QVERIFY(state->_activeNavigationOrder);
            // The row itself, shared with the list.
            QCOMPARE(state->_activeNavigationOrder.get(), state->_filteredOrders.first().get());
        } else {
            QVERIFY(!state->_activeNavigationOrder);
            QVERIFY(!backend->requests("GET", acceptancesPath).isEmpty());
        }
        QCOMPARE(deletionsOfAnyId(), 0);
    }

    // A trip has an id in text form that no row of the list carries, so the state has to build a
    // record to resume. The values checked below are the placeholders it fills in.
    void aRunningTripGetsTheStandInTarget()
    {
        navigation = session(u"multi_1765000000000"_s);
        const auto state = loadedState();
        // The trip's own status question fails (404); a trip is resumed all the same.
        QVERIFY(state->_hasActiveNavigation);
        const DriverOrderRef target = state->_activeNavigationOrder;
        QVERIFY(target);
        // Both spellings of the key are needed, as list rows carry order_id while the built record
        // must also answer to id.
        QCOMPARE(target->value(u"order_id"), QJsonValue(u"multi_1765000000000"_s));
        QCOMPARE(target->value(u"id"), QJsonValue(u"multi_1765000000000"_s));
        QCOMPARE(target->value(u"username"), QJsonValue(u"Customer"_s));
        QCOMPARE(target->value(u"amount"), QJsonValue(u"0.00"_s));
        // The address is a string that contains JSON, not a nested object, which is why the
        // expected value is compared as raw text with its keys in this order.
        QCOMPARE(target->value(u"deliveryAddress").toString(),
                 uR"({"street":"Delivery Address","city":"Unknown","name":"Delivery Location"})"_s);
        QCOMPARE(deletionsOfAnyId(), 0);
    }

    // Each stale session is deleted once, the Resume state goes, the list reloads 500 ms later,
    // and later checks that meet the same session send nothing.
    void aStaleSessionIsDeletedOnce_data()
    {
        // An empty listStatus leaves the list from init() as it is, and an empty backendStatus
        // lets the status question end in 404. Each row therefore supplies a different reason for
        // which the session counts as stale.
        QTest::addColumn<qint64>("orderId");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("listStatus");      // of the order's row at the first load
        QTest::addColumn<QString>("backendStatus");   // of the order's own answer
        QTest::addColumn<bool>("rowStays");           // after the reload
        QTest::newRow("not among the acceptances") << qint64(77) << u"to_pickup"_s << QString() << QString() << false;
        QTest::newRow("cancelled") << qint64(31) << u"to_pickup"_s << u"cancelled"_s << QString() << false;
        // The backend goes on listing order 32 as picked up after the deletion, and still the row
        // must be gone: once its navigation is cleared, an order that comes back in an open status
        // is kept out of the list.
        QTest::newRow("completed, picked up") << qint64(32) << u"delivery_completed"_s << u"picked_up"_s << u"picked_up"_s
                                              << false;
        // Here the row stays, because the reload brings the order back as delivered. Having been
        // cleared hides an order while it is listed as open, not once it is listed as delivered.
        QTest::newRow("delivered") << qint64(32) << u"to_delivery"_s << u"picked_up"_s << u"delivered"_s << true;
    }
    void aStaleSessionIsDeletedOnce()
    {
        QFETCH(qint64, orderId);
        QFETCH(QString, phase);
        QFETCH(QString, listStatus);
        QFETCH(QString, backendStatus);
        QFETCH(bool, rowStays);
        const QString id = QString::number(orderId);
        // The index follows the list from init(): 31 is at 0 and 32 at 1. Order 77 has an empty
        // listStatus and does not get here; a new data row with a third listed order would need
        // its own index.
        if (!listStatus.isEmpty())
            acceptances.replace(orderId == 31 ? 0 : 1, row(orderId, listStatus));
        if (!backendStatus.isEmpty())
            orderStatuses.insert(id, backendStatus);
        navigation = session(orderId, true, phase);
        // The backend now lists what the navigation left behind.
        if (backendStatus == "delivered"_L1)
            onClear = [this, orderId] { acceptances.replace(1, row(orderId, u"delivered"_s)); };
        const auto state = loadedState();
        // The state checks at start and again after the first load, and both checks may meet the
        // session. One deletion in total shows that the second did not repeat the first.
        QCOMPARE(deletionsOfAnyId(), 1);
        QCOMPARE(backend->requests("DELETE", u"/api/navigation/clear/"_s + id).size(), 1);
        QVERIFY(state->_clearedNavigationOrderIds.contains(id));
        QVERIFY(!state->_hasActiveNavigation);
        // The reload 500 ms after the deletion.
        QVERIFY(waitUntil([&] { return finishedLoads >= 2; }));
        // The wait above ends as soon as the reload has finished. Settling before the exact
        // comparison gives a surplus load the time to show up, so 2 means the first load and one
        // reload.
        settleLoads();
        QCOMPARE(finishedLoads, 2);
        // The fake still reports the session after its deletion, so each of these checks meets it
        // again. Only the remembered order id keeps the state from sending another deletion.
        for (int i = 0; i < 3; ++i)
            check(*state);
        settleLoads();
        QCOMPARE(deletionsOfAnyId(), 1);
        // Gives a null reference when no row has the id, so that absence can be compared with
        // rowStays like any other result.
        const DriverOrderRef kept = [&] {
            for (const DriverOrderRef &order : std::as_const(state->_allOrders)) {
                if (order->idText() == id)
                    return order;
            }
            return DriverOrderRef();
        }();
        QCOMPARE(bool(kept), rowStays);
        if (kept)
            QCOMPARE(kept->status(), u"delivered"_s);
    }

    // A delivered order's row turns delivered at once, before the list reloads.
    void aDeliveredOrderSwitchesTabAtOnce()
    {
        navigation = session(32);
        orderStatuses.insert(u"32"_s, u"delivered"_s);
        // The list says picked up and the order's own answer says delivered, and nothing changes
        // the list later. A delivered row can therefore come only from the state marking it
        // itself.
        acceptances = QJsonArray{row(32, u"picked_up"_s)};
        const auto state = loadedState();
        state->_changeFilterByIndex(1);
        QCOMPARE(state->_filteredOrders.size(), 1);
        QCOMPARE(state->_filteredOrders.first()->idText(), u"32"_s);
        // Still one load: the row moved to the delivered tab without the list having been fetched
        // again. The assertions follow the loading directly, because the reload is due 500 ms
        // after the deletion, 100 ms of real time.
        QCOMPARE(acceptanceLoads(), 1);
    }

    void aFailedDeletionIsRetried_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("server error") << 500;
        QTest::newRow("success false") << 400;
    }
    void aFailedDeletionIsRetried()
    {
        QFETCH(int, failure);
        // Only the first deletion fails. The list is then empty, so the retry gets 200 from the
        // same route.
        clearStatuses = {failure};
        navigation = session(77);
        const auto state = loadedState();
        QCOMPARE(deletionsOfAnyId(), 1);
        // The id may be remembered only after a deletion that succeeded. If a failed one were
        // remembered too, the next check would skip the session and it would stay on the backend.
        QVERIFY(!state->_clearedNavigationOrderIds.contains(u"77"_s));
        check(*state);
        QCOMPARE(deletionsOfAnyId(), 2);
        QVERIFY(state->_clearedNavigationOrderIds.contains(u"77"_s));
        // The third check meets the same session, now with its id remembered, and the count stays
        // at 2.
        check(*state);
        QCOMPARE(deletionsOfAnyId(), 2);
    }

    // Without a definite answer nothing is deleted or hidden.
    void aFailedQuestionDeletesNothing_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("how");   // 0 no answer (time-out), 1 status 500, 2 malformed JSON
        QTest::addColumn<bool>("keepsResume");
        // The failing check itself does not treat its failures alike: a time-out and a malformed
        // answer take Resume away, while a refusal with status 500 leaves it. When the acceptances
        // fail, Resume stays in each of the three cases.
        QTest::newRow("check times out") << u"active"_s << 0 << false;
        QTest::newRow("check refused") << u"active"_s << 1 << true;
        QTest::newRow("check malformed") << u"active"_s << 2 << false;
        QTest::newRow("acceptances time out") << u"acceptances"_s << 0 << true;
        QTest::newRow("acceptances refused") << u"acceptances"_s << 1 << true;
        QTest::newRow("acceptances malformed") << u"acceptances"_s << 2 << true;
    }
    void aFailedQuestionDeletesNothing()
    {
        QFETCH(QString, failing);
        QFETCH(int, how);
        QFETCH(bool, keepsResume);
        // The state loads while the routes still answer normally; the failing route is put in
        // afterwards. So the failure hits the check under test and not the first load.
        const auto state = loadedState();
        // Resume is set by hand, because the backend had no running navigation during the load.
        // This gives the check something that it could wrongly hide.
        state->_activeNavigationOrder = state->_filteredOrders.first();
        state->_hasActiveNavigation = true;
        // A session whose order is not on the list: only the acceptances could tell it is stale.
        navigation = session(77);
        FakeRoute &route = backend->on("GET", failing == "active"_L1 ? u"/api/navigation/active/:id"_s
                                                                     : u"/api/rovento/driver-acceptances/:id"_s);
        // No answer means that the request has to run into its own time-out, 15 s scaled by 0.2 to
        // 3 s, which fits into the 10 s that check() waits. The malformed case answers 200 with
        // text that breaks off, so it passes as a success until it is parsed.
        if (how == 0)
            route.noAnswer();
        else if (how == 1)
            route.reply(500, QJsonObject{{"success", false}});
        else
            route.replyRaw(200, "{\"success\": tru");
        check(*state);
        // A deletion would not have to be part of what check() waits for, so the test lets all
        // loads end before it counts.
        settleLoads();
        QCOMPARE(deletionsOfAnyId(), 0);
        // The session must not be remembered as handled either, or a later check with a definite
        // answer would skip it.
        QVERIFY(state->_clearedNavigationOrderIds.isEmpty());
        QCOMPARE(state->_hasActiveNavigation, keepsResume);
    }

    // The order's status question: a failure on the way goes on with the row's own status, a
    // refusal leaves the status unknown, and a completed session is deleted only on a status.
    void aCompletedSessionNeedsAStatus_data()
    {
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<int>("deleted");
        // Both rows have the list saying accepted and the session saying completed. Without an
        // answer the state falls back on accepted, which is a status, and deletes; the 404 leaves
        // no status, and it does not.
        QTest::newRow("status question times out: the row says accepted") << true << 1;
        QTest::newRow("status question refused") << false << 0;
    }
    void aCompletedSessionNeedsAStatus()
    {
        QFETCH(bool, timesOut);
        QFETCH(int, deleted);
        if (timesOut)
            backend->on("GET", "/api/rovento/orders/:id").noAnswer();
        // orderStatuses is empty here, so unless the route was replaced above, the question about
        // order 31 is refused with 404.
        navigation = session(31, true, u"delivery_completed"_s);
        const auto state = loadedState();
        QCOMPARE(deletionsOfAnyId(), deleted);
        QVERIFY(!state->_hasActiveNavigation);
    }

    // Checks overlap; one that ends after a newer one does not undo what the newer one showed.
    void anOlderCheckDoesNotHideResume()
    {
        navigation = session(31);
        orderStatuses.insert(u"31"_s, u"accepted"_s);
        const auto state = loadedState();
        QVERIFY(state->_hasActiveNavigation);
        // The older check will be told, one second late, that nothing is running. Taken by itself
        // this answer would hide Resume.
        backend->on("GET", "/api/navigation/active/:id").delay(1s).reply(200, QJsonObject{{"success", true}});
        const qsizetype before = activeChecks();
        bool olderDone = false;
        state->_checkActiveNavigation().then([&olderDone] { olderDone = true; });
        // The older question must have reached the backend before the routes change, since it is
        // then bound to the delayed answer. Otherwise both checks could get the new one and would
        // not overlap as intended.
        QVERIFY(waitUntil([&] { return activeChecks() == before + 1; }));
        serve();   // the newer check is answered at once, with the running session
        check(*state);
        QVERIFY(state->_hasActiveNavigation);
        // Resume is tested once after the newer check and again after the older one has ended. The
        // second test is the one that matters, as only then has the outdated answer been
        // processed.
        QVERIFY(waitUntil([&] { return olderDone; }));
        QVERIFY(state->_hasActiveNavigation);
        QCOMPARE(state->_activeNavigationOrder->idText(), u"31"_s);
    }

    void theForegroundReturnChecks()
    {
        const auto state = loadedState();
        const qsizetype before = activeChecks();
        ConsoleCapture console;
        ApplicationState::instance().report(Qt::ApplicationInactive);
        ApplicationState::instance().report(Qt::ApplicationActive);
        // The message is written while the change is being reported, but the question goes out
        // later, so the request has to be waited for.
        QVERIFY(console.contains(u"📱 App resumed - checking for active navigation..."_s));
        QVERIFY(waitUntil([&] { return activeChecks() == before + 1; }));
        settleLoads();
        // Going to the background checks nothing.
        ApplicationState::instance().report(Qt::ApplicationHidden);
        // Absence can only be shown by letting time pass. qWait() runs in real time: at a scale of
        // 0.2 these 300 ms cover 1500 ms of the application's own waits.
        QTest::qWait(300);
        QCOMPARE(activeChecks(), before + 1);
    }

    void aPageGoneBeforeTheForegroundCheckChecksNothing()
    {
        auto state = loadedState();
        const qsizetype before = activeChecks();
        ApplicationState::instance().report(Qt::ApplicationInactive);
        ApplicationState::instance().report(Qt::ApplicationActive);
        // The event loop does not run between the report and the destruction, so the check is
        // still pending when the page goes and has to be dropped with it.
        state.reset();
        QTest::qWait(300);
        QCOMPARE(activeChecks(), before);
    }

    void aPageGoneWhileACheckWaitsChangesNothing()
    {
        navigation = session(77);
        auto state = loadedState();
        clearStatuses = {500};
        backend->on("GET", "/api/navigation/active/:id").delay(30ms).reply(200, QJsonObject{{"success", true}, {"navigation", session(77)}});
        const qsizetype deletedBefore = deletionsOfAnyId();
        state->_checkActiveNavigation();
        // One more request than before means that the question is at the backend and its answer is
        // held for 30 ms. The state is destroyed within that time, so the answer arrives for a
        // page that no longer exists.
        QVERIFY(backend->waitForRequests(backend->requests().size() + 1));
        state.reset();
        settleLoads();
        QCOMPARE(deletionsOfAnyId(), deletedBefore);
    }

    // --- the launch ------------------------------------------------------------------------------

    void aFreshStartOpensTheScreenOnTheRow()
    {
        // Declared before the state, so the state is destroyed first, while the page that its
        // hooks were given still exists.
        NavigatorWindow window(QSize(1000, 700));
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        const DriverOrderRef order = state->_filteredOrders.first();
        state->_openNavigationModal(order);
        // These are checked without a wait: the state takes over the order and sets the flags
        // during the call, before the event loop runs.
        QVERIFY(state->_hasActiveNavigation);
        QVERIFY(state->_navigationStarted);
        QCOMPARE(state->_activeNavigationOrder.get(), order.get());
        QVERIFY(DriverSignals::navigationModalOpenNotifier().value());
        auto *screen = qobject_cast<NavigationModal *>(window.navigator->currentPage());
        QVERIFY(screen);
        QCOMPARE(screen->order().get(), order.get());

        // A second tap while the screen is up opens nothing more.
        state->_openNavigationModal(order);
        // The window's own page and one screen make 2. A second screen would make 3.
        QCOMPARE(window.navigator->depth(), 2);

        // The screen's start-up requests have to be over before the counts are taken, or they
        // could be mistaken for those that follow the closing.
        settleScreen(screen);
        const qsizetype loadsBefore = acceptanceLoads();
        const qsizetype checksBefore = activeChecks();
        screen->closeScreen();
        QVERIFY(waitUntil([&] { return !state->_navigationStarted; }));
        QVERIFY(!DriverSignals::navigationModalOpenNotifier().value());
        // At once a reload, 500 ms later a check and another reload (each reload checks too).
        QVERIFY(waitUntil([&] { return acceptanceLoads() >= loadsBefore + 2; }));
        settleLoads();
        QCOMPARE(acceptanceLoads(), loadsBefore + 2);
        // One reload with its check, the delayed check, and the second reload with its check: 2
        // loads and 1 + 1 + 1 = 3 checks.
        QCOMPARE(activeChecks(), checksBefore + 3);
    }

    void resumeReopensTheRunningNavigation()
    {
        navigation = session(31);
        orderStatuses.insert(u"31"_s, u"accepted"_s);
        NavigatorWindow window(QSize(1000, 700));
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        // The record comes from the check made while loading, not from the test. Passing that same
        // record back is what makes the call a resume; another order would open the sheet for
        // adding to the route.
        const DriverOrderRef running = state->_activeNavigationOrder;
        QVERIFY(running);
        state->_openNavigationModal(running);
        auto *screen = qobject_cast<NavigationModal *>(window.navigator->currentPage());
        QVERIFY(screen);
        QCOMPARE(screen->order().get(), running.get());
        QCOMPARE(state->_activeNavigationOrder.get(), running.get());
        // Resuming must not wrap the order into a trip of one.
        QVERIFY(!running->isBatch());
        screen->closeScreen();
        QVERIFY(waitUntil([&] { return !state->_navigationStarted; }));
    }

    void anOrderIsAddedToTheRunningRoute()
    {
        NavigatorWindow window(QSize(1000, 700));
        // The clock is fixed because the trip's id is made from the time: 1900000000000 ms gives
        // multi_1900000000000 below.
        fakes.clock->current = QDateTime::fromMSecsSinceEpoch(1900000000000, Qt::UTC);
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        const DriverOrderRef first = state->_filteredOrders.at(0);
        const DriverOrderRef second = state->_filteredOrders.at(1);
        // The running navigation is set by hand, as the backend reports none. The next call names
        // a different order, which leads to the sheet instead of a screen.
        state->_activeNavigationOrder = first;
        state->_hasActiveNavigation = true;

        state->_openNavigationModal(second);
        AddToRouteSheet *sheet = nullptr;
        // The sheet appears through the event loop, so the condition searches for it again each
        // time and keeps the pointer once it is found.
        QVERIFY(waitUntil([&] { return (sheet = window.window->findChild<AddToRouteSheet *>()) != nullptr; }));
        QCOMPARE(sheet->findChild<VelkaroText *>(u"tripSheetSubtitle"_s)->text(), u"1 order already in route"_s);
        // The 2 is the length of the route after the addition: 1 order already in it plus the one
        // being added.
        QCOMPARE(sheet->findChild<VelkaroText *>(u"routeOptimizedText"_s)->text(), u"Route will be optimized (2)"_s);
        QCOMPARE(sheet->findChild<VelkaroText *>(u"addedOrderLabel"_s)->text(), u"Beta Market"_s);
        // Until the driver confirms, an open sheet must not count as a started navigation.
        QVERIFY(!state->_navigationStarted);
        sheet->confirmButton()->click();

        NavigationModal *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = qobject_cast<NavigationModal *>(window.navigator->currentPage())) != nullptr; }));
        const DriverOrderRef trip = screen->order();
        QVERIFY(trip->isBatch());
        QCOMPARE(trip->idText(), u"multi_1900000000000"_s);
        QCOMPARE(trip->batchOrders().size(), 2);
        // The running order comes first and the added one last, and both are the list's own
        // records rather than copies.
        QCOMPARE(trip->batchOrders().at(0).get(), first.get());
        QCOMPARE(trip->batchOrders().at(1).get(), second.get());
        // The trip takes the place of the single order as the running navigation, so a later
        // addition would extend the trip.
        QCOMPARE(state->_activeNavigationOrder.get(), trip.get());
        QVERIFY(DriverSignals::navigationModalOpenNotifier().value());
        screen->closeScreen();
        QVERIFY(waitUntil([&] { return !DriverSignals::navigationModalOpenNotifier().value(); }));
    }

    void theRouteCountLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << 1 << u"1 order already in route"_s;
        QTest::newRow("two") << 2 << u"2 orders already in route"_s;
    }
    void theRouteCountLine()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(AddToRouteSheet::routeCountLine(count), line);
    }

    void aFullRouteTakesNoFourthOrder()
    {
        NavigatorWindow window(QSize(1000, 700));
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        const DriverOrderList three = state->_allOrders.mid(0, 3);
        // A trip of three is at the limit. The state has to count the orders inside the trip, not
        // the trip as one order.
        state->_activeNavigationOrder = DriverOrderRecord::batch(three, 1);
        state->_hasActiveNavigation = true;
        QList<QString> notices;
        connect(state.get(), &RoventoOrdersPageState::notice, this,
                [&](NotificationType, const QString &message) { notices << message; });
        // Index 3 is order 40, which is not part of the trip, so the refusal comes from the length
        // of the route and not from a duplicate.
        state->_openNavigationModal(state->_allOrders.at(3));
        QCOMPARE(notices, QList<QString>{u"Max3 Orders Navigation"_s});
        // A sheet would open through the event loop, so the loop runs for a moment before the test
        // states that there is none.
        QTest::qWait(20);
        QVERIFY(!window.window->findChild<AddToRouteSheet *>());
        QCOMPARE(window.navigator->depth(), 1);
        QCOMPARE(state->_activeNavigationOrder->batchOrders().size(), 3);
    }

    // Listed 31, 32, 33 and picked 33 then 31: the trip holds them in list order.
    void theSelectionStartsATripInListOrder()
    {
        NavigatorWindow window(QSize(1000, 700));
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        state->toggleMultiSelectMode();
        // Index 2 is order 33 and index 0 is order 31, picked against the order of the list on
        // purpose.
        state->toggleOrderSelection(*state->_allOrders.at(2));
        state->toggleOrderSelection(*state->_allOrders.at(0));
        // Whatever order Navigate was pressed on, the selection's sheet opens.
        state->_openNavigationModal(state->_allOrders.at(1));
        MultiOrderConfirmationSheet *sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = window.window->findChild<MultiOrderConfirmationSheet *>()) != nullptr; }));
        QStringList labels;
        // The sheet already has to show the stops in list order, since that is what the driver
        // confirms.
        for (VelkaroText *label : sheet->findChildren<VelkaroText *>(u"stopLabel"_s))
            labels << label->text();
        QCOMPARE(labels, (QStringList{u"Alpha Foods"_s, u"Gamma Goods"_s}));
        sheet->confirmButton()->click();

        NavigationModal *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = qobject_cast<NavigationModal *>(window.navigator->currentPage())) != nullptr; }));
        const DriverOrderRef trip = screen->order();
        QCOMPARE(trip->batchOrders().size(), 2);
        QCOMPARE(trip->batchOrders().at(0)->idText(), u"31"_s);
        QCOMPARE(trip->batchOrders().at(1)->idText(), u"33"_s);
        QVERIFY(trip->hasMultiId());
        // A confirmed start ends the selection mode and empties the selection. Otherwise the next
        // press on Navigate would open this sheet again.
        QVERIFY(!state->_isMultiSelectMode);
        QVERIFY(state->_selectedOrderIds.isEmpty());
        QCOMPARE(state->_activeNavigationOrder.get(), trip.get());
        screen->closeScreen();
        QVERIFY(waitUntil([&] { return !state->_navigationStarted; }));
    }

    void aCancelledSheetStartsNothing()
    {
        NavigatorWindow window(QSize(1000, 700));
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        state->toggleMultiSelectMode();
        state->toggleOrderSelection(*state->_allOrders.at(0));
        state->_showMultiOrderConfirmation();
        MultiOrderConfirmationSheet *sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = window.window->findChild<MultiOrderConfirmationSheet *>()) != nullptr; }));
        sheet->cancelButton()->click();
        // The sheet has to be gone before the state is examined, as its result is handled when it
        // closes; the short wait after it lets that handling finish.
        QVERIFY(waitUntil([&] { return !window.window->findChild<MultiOrderConfirmationSheet *>(); }));
        QTest::qWait(20);
        QVERIFY(!state->_hasActiveNavigation);
        // Cancelling goes back to choosing: the mode and the one selected order are kept.
        QVERIFY(state->_isMultiSelectMode);
        QCOMPARE(state->_selectedOrderIds.size(), 1);
        QVERIFY(!DriverSignals::navigationModalOpenNotifier().value());
    }

    void anEmptySelectionWarns()
    {
        const auto state = loadedState();
        QList<QString> notices;
        connect(state.get(), &RoventoOrdersPageState::notice, this,
                [&](NotificationType, const QString &message) { notices << message; });
        // Neither hooks nor window are needed, because the state warns and returns before it would
        // ask for a sheet.
        state->_showMultiOrderConfirmation();
        QCOMPARE(notices, QList<QString>{u"No Orders Selected"_s});
        QVERIFY(!state->_hasActiveNavigation);
    }

    // The screen reports the trip done: its orders turn delivered at once (17 and "17" are one
    // order), the running navigation ends, 300 ms later the list reloads; the screen closes
    // itself 2 s later and the closing refresh follows.
    void aCompletedTripIsMarkedDelivered()
    {
        // Order 17 is listed with a text id and is part of the trip with a numeric one. Marking
        // must compare ids as text, or this row would stay accepted.
        acceptances = QJsonArray{row(u"17"_s, u"accepted"_s), row(18, u"picked_up"_s), row(19, u"accepted"_s)};
        NavigatorWindow window(QSize(1000, 700));
        const auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        const DriverOrderRef seventeen = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 17}});
        // Order 99 is not in the list at all. Completing a trip must pass over such an order and
        // still mark the others.
        const DriverOrderRef absent = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 99}});
        state->_startMultiOrderNavigation({seventeen, state->_allOrders.at(1), absent});
        auto *screen = qobject_cast<NavigationModal *>(window.navigator->currentPage());
        QVERIFY(screen);
        const qsizetype loadsBefore = acceptanceLoads();
        // The backend still lists the orders open: what the reload brings replaces the local marks.
        screen->completeTrip();
        // The marks are read right after the call, before a reload can replace them. Order 19 was
        // not in the trip and keeps its status.
        QCOMPARE(state->_allOrders.at(0)->status(), u"delivered"_s);
        QCOMPARE(state->_allOrders.at(1)->status(), u"delivered"_s);
        QCOMPARE(state->_allOrders.at(2)->status(), u"accepted"_s);
        QVERIFY(!state->_hasActiveNavigation);
        QVERIFY(!state->_activeNavigationOrder);
        // Completion ends the running navigation, but the screen is still up. The started state
        // and the shell's flag therefore last until the screen closes, and a second one cannot be
        // opened meanwhile.
        QVERIFY(state->_navigationStarted);
        QVERIFY(DriverSignals::navigationModalOpenNotifier().value());
        QVERIFY(waitUntil([&] { return acceptanceLoads() >= loadsBefore + 1; }));
        QVERIFY(waitUntil([&] { return !DriverSignals::navigationModalOpenNotifier().value(); }));
        QVERIFY(!state->_navigationStarted);
    }

    void aPageGoneWhileTheScreenIsUpOnlyClearsTheFlag()
    {
        NavigatorWindow window(QSize(1000, 700));
        auto state = loadedState();
        installOrdersNavigationHooks(state->hooks, window.page);
        state->_openNavigationModal(state->_filteredOrders.first());
        auto *screen = qobject_cast<NavigationModal *>(window.navigator->currentPage());
        QVERIFY(screen);
        settleScreen(screen);
        // The shell's flag outlives the page, so the closing of the screen must still clear it,
        // while the reloads that belong to the page must not happen.
        state.reset();
        backend->clearRequests();
        screen->completeTrip();
        QVERIFY(waitUntil([&] { return !DriverSignals::navigationModalOpenNotifier().value(); }));
        QTest::qWait(30);
        QVERIFY(requestsBesideTiles().isEmpty());
    }

    void aPageGoneBeforeTheReloadAfterCompletionLoadsNothing()
    {
        auto state = loadedState();
        // The completion is handed over directly, without a screen, so that the pending reload is
        // the only thing left when the state goes.
        state->_handleNavigationCompleted(state->_allOrders.first());
        state.reset();
        backend->clearRequests();
        // The reload would come after 300 ms, 60 ms of real time at the scale of 0.2, so this wait
        // is well beyond it.
        QTest::qWait(300);
        QVERIFY(backend->requests().isEmpty());
    }

    // The page itself: Resume in its header reopens the running navigation over the window, the
    // header hides while the screen shows and returns when it closes.
    void thePagesResumeOpensTheScreen()
    {
        navigation = session(31);
        orderStatuses.insert(u"31"_s, u"accepted"_s);
        NavigatorWindow window(QSize(1200, 900));
        auto *page = new RoventoOrdersPage;
        window.navigator->push(std::make_unique<Route>(page, RouteSettings{u"/orders"_s, {}}));
        // The page creates its own state, so the timer is stopped here as loadedState() does for
        // the other tests.
        page->state()->_refreshTimer->stop();
        auto *resume = page->findChild<VelkaroButton *>(u"resumeNavigation"_s);
        QVERIFY(resume);
        // The button shows once the page's own check has found session 31 and its row; nothing is
        // set by hand in this test.
        QVERIFY(waitUntil([&] { return resume->isVisible(); }));
        settleLoads();
        resume->click();
        auto *screen = qobject_cast<NavigationModal *>(window.navigator->currentPage());
        QVERIFY(screen);
        QCOMPARE(screen->order()->idText(), u"31"_s);
        QVERIFY(page->state()->_navigationStarted);
        QVERIFY(DriverSignals::navigationModalOpenNotifier().value());
        screen->closeScreen();
        // Both conditions are awaited together, because the route ending and the state handling
        // that end need not fall into the same moment.
        QVERIFY(waitUntil([&] { return window.navigator->currentPage() == page && !page->state()->_navigationStarted; }));
        QVERIFY(!DriverSignals::navigationModalOpenNotifier().value());
        QVERIFY(waitUntil([&] { return resume->isVisible(); }));
    }

    // The stand-in screen: each callback once, the same record it was given, a close 2 s after
    // the completion, and its route ends also when something lies over it.
    void theStandInKeepsItsContract()
    {
        NavigatorWindow window(QSize(800, 600));
        const auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 5}});
        int started = 0;
        int completed = 0;
        Awaited ended;
        auto *screen = new NavigationModal(order, [&] { ++started; }, [&] { ++completed; });
        auto endedTask = awaitInto(NavigationModal::open(window.page, screen), &ended);
        QCOMPARE(screen->order().get(), order.get());
        screen->startGuidance();
        screen->startGuidance();
        // Two calls, one callback: a repeated start must not be reported again. The same holds for
        // the completion below.
        QCOMPARE(started, 1);
        screen->completeTrip();
        screen->completeTrip();
        QCOMPARE(completed, 1);
        // Completing does not close the screen at once, so the route is still awaited here and
        // ends later by itself.
        QCOMPARE(ended.completions, 0);
        QVERIFY(waitUntil([&] { return ended.completions == 1; }));
        QCOMPARE(window.navigator->depth(), 1);

        auto *covered = new NavigationModal(order, {}, {});
        Awaited coveredEnded;
        auto coveredTask = awaitInto(NavigationModal::open(window.page, covered), &coveredEnded);
        // The second route lies on top, so closing the screen cannot simply remove the topmost
        // page; it has to take out its own route from beneath.
        window.navigator->push(std::make_unique<Route>(new QLabel(u"over"_s), RouteSettings{u"over"_s, {}}));
        covered->closeScreen();
        QVERIFY(waitUntil([&] { return coveredEnded.completions == 1; }));
        // The screen's route is gone from the middle of the stack, and the page above it is still
        // there.
        QCOMPARE(window.navigator->routeNames(), (QStringList{u"/"_s, u"over"_s}));
    }

    // Without a view the screen cannot show: the flag does not stay set.
    void withoutAViewTheFlagIsReset()
    {
        const auto state = loadedState();
        // No hooks are installed, so the state sets its flags and gets no screen whose closing
        // could reset them. It has to take them back itself, before this call returns.
        state->_openNavigationModal(state->_filteredOrders.first());
        QVERIFY(!DriverSignals::navigationModalOpenNotifier().value());
        QVERIFY(!state->_navigationStarted);
    }
};

// The moc include has to follow because the Q_OBJECT class is declared in a source file and not in
// a header: its generated meta-object code is compiled here, and without it the program would not
// link.
QTEST_MAIN(TestDriverOrderNavigation)
#include "tst_driver_order_navigation.moc"
