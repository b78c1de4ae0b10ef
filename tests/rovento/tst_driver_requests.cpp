// The incoming requests of the driver's orders page against a fake backend: the request sent
// (identity segment, token), the rows shown, the failures that keep the list (refusal,
// malformed JSON, success false, a time-out), new-request notifications and their ids, the
// handled ids, accept and reject (bodies, busy, banners, what is reloaded), the position for
// the chips, and a state that goes away while a load runs.
#include "driver_orders_fixture.h"

#include "config/api_config.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/fake_location.h"
#include "support/fake_notifications.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The flag has to be true for the rows to be taken over: the "success false" row of
// failuresKeepTheList_data shows that a list under a false flag is ignored.
QJsonObject requestsAnswer(const QJsonArray &rows)
{
    return {{"success", true}, {"requests", rows}};
}

// The rows differ on purpose in how the id is written (number as text, integer, plain text) and in
// the key that holds the seller. Tests address them by position, so the order matters: first is
// 17, index 1 is 18, last is A-19.
const QJsonArray threeRequests{
    QJsonObject{{"order_id", "17"}, {"amount", "14.5"}, {"seller_ravevidi_name", "Backstube"}},
    QJsonObject{{"order_id", 18}, {"sellerName", "Hofladen"}},
    QJsonObject{{"order_id", "A-19"}, {"product_seller", "Kiosk"}},
};

// Goes through idText(), so an integer 17 and a text "17" look the same here; a test that cares
// about the type compares idValue() instead. The order is kept, so comparing the result also
// checks the order of the rows.
QStringList idsOf(const DriverOrderList &rows)
{
    QStringList ids;
    for (const DriverOrderRef &row : rows)
        ids << row->idText();
    return ids;
}

} // namespace

// QObject has to stay the first base, as moc requires with multiple inheritance. Qt Test runs the
// private slots on one single object, with init() and cleanup() around each test function and each
// of its data rows; a slot ending in _data only supplies rows to its namesake.
class TestDriverRequests : public QObject, private DriverOrdersFixture {
    Q_OBJECT

private:
    FakeNotifications *notifications = nullptr;
    // What the default route answers with. A test changes it between two loads to play a backend
    // whose list has changed.
    QJsonArray served = threeRequests;

    // A state whose start-up loads have ended.
    std::unique_ptr<RoventoOrdersPageState> started()
    {
        // The second half also ends the wait once some request has reached the backend, since a
        // test may set things up so that the request list never loads successfully.
        return startedWhen([this](const RoventoOrdersPageState &state) {
            return state._requestsLoadedOnce || !backend->requests().isEmpty();
        });
    }

private slots:
    // QSignalSpy keeps signal arguments as QVariant, so the type must be known to the meta-type
    // system before a banner's type can be read back.
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    void init()
    {
        // Comes first because the routes below are registered on the backend it provides.
        startBackend();
        notifications = FakeNotifications::install();
        // The test object outlives each test, so rows appended or replaced by an earlier one would
        // otherwise still be here.
        served = threeRequests;
        // The handler reads the member when a request arrives, not when the route is set up, so a
        // changed list shows up in the next load without a new route. A test that needs a delay or
        // a broken answer registers its own route over this one.
        backend->on("GET", "/api/rovento/driver-requests/:id").handle([this](const FakeRequest &) {
            return FakeResponse::json(200, requestsAnswer(served));
        });
    }
    void cleanup()
    {
        stopBackend();
    }

    // --- loading ---

    void loadsTheRequestsOfTheDriver()
    {
        // An id with a slash would split into two path segments if it were put into the address
        // unescaped.
        fakes.preferences->setString(u"user_id"_s, u"a/b"_s);
        const auto state = started();
        const QList<FakeRequest> sent = backend->requests("GET", u"/api/rovento/driver-requests/a/b"_s);
        QCOMPARE(sent.size(), 1);
        // The lookup above uses the decoded path, which cannot tell an escaped slash from a real
        // one; only the raw path shows that %2F was sent.
        QVERIFY(sent.first().rawPath.endsWith("/driver-requests/a%2Fb"));
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(idsOf(state->_requestOrders), (QStringList{"17", "18", "A-19"}));
        // Normalised: the text "17" is the integer 17, "A-19" stays text.
        QCOMPARE(state->_requestOrders.first()->idValue(), QJsonValue(17));
        // Checked by value and type: QJsonValue(17) and QJsonValue("17") are not equal, so this
        // pair of checks pins down the conversion that idsOf() cannot see.
        QCOMPARE(state->_requestOrders.last()->idValue(), QJsonValue("A-19"));
        QVERIFY(!state->_isLoadingRequests);
        QVERIFY(state->_requestsLoadedOnce);
        // Not on the Requests tab: the shown list is another filter's.
        QVERIFY(state->_filteredOrders.isEmpty());
        // Index 3 is the Requests tab. Switching to it fills the shown list from the rows already
        // loaded.
        state->_changeFilterByIndex(3);
        QCOMPARE(idsOf(state->_filteredOrders), (QStringList{"17", "18", "A-19"}));
    }

    void listSentAsDoublyEncodedText()
    {
        // The array becomes text, is put into a one-element array so that Qt quotes and escapes
        // it, and then loses the outer brackets: ["[{...}]"] turns into "[{...}]" with its quotes.
        // As a value in the answer it is encoded once more, so the reader has to decode text twice
        // before it meets an array.
        const QString once = QString::fromUtf8(QJsonDocument(threeRequests).toJson(QJsonDocument::Compact));
        const QByteArray twice = QJsonDocument(QJsonArray{once}).toJson(QJsonDocument::Compact);
        const QString twiceText = QString::fromUtf8(twice.mid(1, twice.size() - 2));
        backend->on("GET", "/api/rovento/driver-requests/:id").reply(200, QJsonObject{{"success", true}, {"requests", twiceText}});
        const auto state = started();
        QCOMPARE(idsOf(state->_requestOrders), (QStringList{"17", "18", "A-19"}));
    }

    void noIdentitySendsNothing()
    {
        fakes.preferences->remove(u"user_id"_s);
        const auto state = std::make_unique<RoventoOrdersPageState>();
        // Without this pause the counter could be read as 0 before the start-up loads have begun,
        // and the test would pass without having checked anything.
        QTest::qWait(50);
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // Requests to other paths are allowed here; just the request list must not be asked for
        // without an identity.
        for (const FakeRequest &request : backend->requests())
            QVERIFY(!request.path.startsWith("/api/rovento/driver-requests"_L1));
        QVERIFY(!state->_requestsLoadedOnce);
    }

    void failuresKeepTheList_data()
    {
        // Status and body feed the raw answer; with hang set, the route gives no answer at all.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::newRow("refused") << 500 << QByteArray(R"({"success":false,"message":"boom"})") << false;
        QTest::newRow("malformed") << 200 << QByteArray("{not json") << false;
        QTest::newRow("not an object") << 200 << QByteArray("[1]") << false;
        // Carries an empty list on purpose: code that ignored the flag would clear the rows, and
        // the test would notice.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"requests":[]})") << false;
        // The body is a valid empty success, so if it did get through, the list would be emptied
        // and the comparison would fail.
        QTest::newRow("time-out") << 200 << QByteArray(R"({"success":true,"requests":[]})") << true;
    }
    void failuresKeepTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        const auto state = started();
        QCOMPARE(state->_requestOrders.size(), 3);
        // Taken before the failing load. Were the known ids lost in a failure, the next good load
        // would announce old requests as new.
        const QSet<QString> known = state->_knownRequestIds;
        // Set after started(), so the first load still runs with its normal time-out and the three
        // rows are there to be kept.
        fakes.clock->scale = 0.001;   // the request's time-out passes in 20 ms
        // Replaces the route from init(). The body goes out raw because some of these answers are
        // not valid JSON.
        FakeRoute &route = backend->on("GET", "/api/rovento/driver-requests/:id").replyRaw(status, body);
        if (hang)
            route.noAnswer();
        finish(state->_loadDriverRequests());
        QCOMPARE(idsOf(state->_requestOrders), (QStringList{"17", "18", "A-19"}));
        QCOMPARE(state->_knownRequestIds, known);
        QVERIFY(!state->_isLoadingRequests);
        QVERIFY(notifications->shown.isEmpty());
    }

    void anEmptyListIsASuccess()
    {
        const auto state = started();
        served = {};
        finish(state->_loadDriverRequests());
        QVERIFY(state->_requestOrders.isEmpty());
        // The known ids follow the list, in contrast to a failed load, which leaves both
        // untouched. A request that turns up again after this counts as new.
        QVERIFY(state->_knownRequestIds.isEmpty());
    }

    // --- notifications ---

    void newRequestsAreNotified()
    {
        // Fixes the clock, because the first notification's id is expected to be exactly this
        // number of seconds.
        fakes.clock->current = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        const auto state = started();
        // The first load only learns the ids.
        QVERIFY(notifications->shown.isEmpty());

        // The two blanks in seller_ravevidi_name win over sellerName. The expected body therefore
        // has three spaces before the full stop: one from the sentence and two from the name.
        served.append(QJsonObject{{"order_id", 20}, {"seller_ravevidi_name", "  "}, {"sellerName", "Other"}});
        finish(state->_loadDriverRequests());
        QCOMPARE(notifications->shown.size(), 1);
        QCOMPARE(notifications->shown.at(0).title, u"New delivery request"_s);
        // The blank seller name is used as it stands in the notification.
        QCOMPARE(notifications->shown.at(0).body, u"You received a new request from   ."_s);

        // Two new ids in one load share a single notification that gives their number; 17, 18,
        // A-19 and 20 are known by now and do not count.
        served.append(QJsonObject{{"order_id", 21}});
        served.append(QJsonObject{{"order_id", 22}});
        finish(state->_loadDriverRequests());
        QCOMPARE(notifications->shown.size(), 2);
        QCOMPARE(notifications->shown.at(1).title, u"2 new delivery requests"_s);
        QCOMPARE(notifications->shown.at(1).body, u"Open Requests to review and accept them."_s);
        // Same second, yet ids of their own: the second does not replace the first.
        QCOMPARE(notifications->shown.at(0).id, 1'800'000'000u);
        // With the clock standing still, an id made from the seconds alone would repeat, so the
        // second one has to be moved off it.
        QVERIFY(notifications->shown.at(1).id != notifications->shown.at(0).id);

        // Nothing new: nothing shown.
        finish(state->_loadDriverRequests());
        QCOMPARE(notifications->shown.size(), 2);

        // An id that went and comes back is new again.
        const QJsonArray all = served;
        // Takes 22 out for one load, which also drops it from the known ids. When the full list
        // returns, 22 is the sole new id, so the title is the one for a single request.
        served.removeLast();
        finish(state->_loadDriverRequests());
        served = all;
        finish(state->_loadDriverRequests());
        QCOMPARE(notifications->shown.size(), 3);
        QCOMPARE(notifications->shown.at(2).title, u"New delivery request"_s);
    }

    // A reload keeps the record of every request listed as before, so what the tab drew from it
    // stays; a request changed on the backend or here is read anew.
    void aReloadKeepsTheRecordsOfUnchangedRequests_data()
    {
        QTest::addColumn<QString>("change");
        // One flag for each row in list order: true where the very same record must still be in
        // the list after the reload.
        QTest::addColumn<QList<bool>>("kept");
        QTest::newRow("the same answer") << u"none"_s << QList<bool>{true, true, true};
        QTest::newRow("one changed on the backend") << u"served"_s << QList<bool>{true, false, true};
        QTest::newRow("one changed here") << u"here"_s << QList<bool>{true, false, true};
    }
    void aReloadKeepsTheRecordsOfUnchangedRequests()
    {
        QFETCH(QString, change);
        QFETCH(QList<bool>, kept);
        const auto state = started();
        // Copies the references, not the records: a change made through this list also reaches the
        // state's own row.
        const DriverOrderList before = state->_requestOrders;
        QCOMPARE(before.size(), 3);
        if (change == "served"_L1) {
            // toObject() gives a copy, so the changed object has to be put back with replace() to
            // reach the answer.
            QJsonObject second = served.at(1).toObject();
            second.insert(u"amount"_s, 99);
            served.replace(1, second);
        } else if (change == "here"_L1) {
            // The backend's answer stays as it was, so just the local record differs from it. Row
            // 18 is served without an amount; after the reload the 99 must be gone and the field
            // missing again.
            before[1]->setField(u"amount"_s, 99);
        }
        finish(state->_loadDriverRequests());
        QCOMPARE(idsOf(state->_requestOrders), idsOf(before));
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(state->_requestOrders[i] == before[i], kept[i]);
        // What a row holds is the answer's.
        QCOMPARE(state->_requestOrders[1]->value(u"amount"), served.at(1).toObject().value(u"amount"));
    }

    void rowsWithoutIdAreNeverNotified()
    {
        const auto state = started();
        // Without an id there is nothing to remember the row by, and it would look new on each
        // load. It is still listed, hence four rows.
        served.append(QJsonObject{{"amount", 3}});
        finish(state->_loadDriverRequests());
        QVERIFY(notifications->shown.isEmpty());
        QCOMPARE(state->_requestOrders.size(), 4);
    }

    void aRefusedNotificationStillUpdatesTheList()
    {
        const auto state = started();
        // Makes showing a notification fail, as on a desktop without a notification service. The
        // load must still end normally and take over the fourth row.
        notifications->showFailure = u"org.freedesktop.DBus.Error.ServiceUnknown"_s;
        served.append(QJsonObject{{"order_id", 30}});
        finish(state->_loadDriverRequests());
        QCOMPARE(state->_requestOrders.size(), 4);
        QVERIFY(notifications->shown.isEmpty());
    }

    // --- accept and reject ---

    void acceptSendsAndReloads_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QJsonValue>("orderId");
        // The backend listed this id as the text "17"; the body sent must hold the normalised
        // integer.
        QTest::newRow("integer id") << 0 << QJsonValue(17);
        QTest::newRow("text id") << 2 << QJsonValue("A-19");
    }
    void acceptSendsAndReloads()
    {
        QFETCH(int, row);
        QFETCH(QJsonValue, orderId);
        // Gives the actions an id different from the one in the list address: the body below
        // carries d-9, while the reloads still go to 42.
        fakes.preferences->setString(u"driver_id"_s, u"d-9"_s);
        backend->on("POST", "/api/rovento/accept-order").reply(200, QJsonObject{{"success", true}});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        // Forgets the start-up requests, so the counts below cover just what accepting causes.
        backend->clearRequests();
        // A reference of its own, because the reload removes the row from the state's list while
        // the checks below still need its id.
        const DriverOrderRef target = state->_requestOrders.at(row);
        finish(state->_acceptRequestOrder(target));

        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/accept-order"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{"orderId", orderId}, {"driverId", "d-9"}}));
        QCOMPARE(sent.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::success);
        QCOMPARE(bannersOf(banners).first().text, u"Order Accepted #"_s + target->idText());
        // The requests, then the accepted orders, are loaded again.
        QCOMPARE(backend->requests("GET", u"/api/rovento/driver-requests/42"_s).size(), 1);
        QCOMPARE(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).size(), 1);
        // Hidden from now on, whatever the backend still lists.
        QVERIFY(!idsOf(state->_requestOrders).contains(target->idText()));
        // The fake backend still serves all three rows, so the missing one was hidden by the
        // state.
        QCOMPARE(state->_requestOrders.size(), 2);
    }

    void handledIdsHideTextAndIntegerAlike()
    {
        backend->on("POST", "/api/rovento/accept-order").reply(200, QJsonObject{{"success", true}});
        const auto state = started();
        finish(state->_acceptRequestOrder(state->_requestOrders.first()));   // 17
        // The first two rows name the handled 17 once as an integer and once as text under another
        // key; both must be hidden. The third has no id, and an empty id must not match a handled
        // one, so it stays.
        served = {QJsonObject{{"order_id", 17}}, QJsonObject{{"id", "17"}}, QJsonObject{{"amount", 1}}};
        finish(state->_loadDriverRequests());
        QCOMPARE(state->_requestOrders.size(), 1);
        QVERIFY(state->_requestOrders.first()->idText().isEmpty());
    }

    void refusedAcceptShowsWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        // The leading "Exception: " is cut off before the message is shown, which leaves "Error
        // Already taken".
        QTest::newRow("with message") << 409 << QByteArray(R"({"success":false,"message":"Exception: Already taken"})")
                                      << "Error Already taken";
        // With no message to show, a fixed text takes its place; a body that cannot be parsed, as
        // in the next row, ends the same way.
        QTest::newRow("without message") << 500 << QByteArray(R"({"success":false})") << "Error Accept failed";
        QTest::newRow("not json") << 502 << QByteArray("<html>") << "Error Accept failed";
    }
    void refusedAcceptShowsWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        backend->on("POST", "/api/rovento/accept-order").replyRaw(status, body);
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        backend->clearRequests();
        finish(state->_acceptRequestOrder(state->_requestOrders.first()));
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::error);
        QCOMPARE(bannersOf(banners).first().text, banner);
        QCOMPARE(state->_requestOrders.size(), 3);
        // An id entered here in spite of the refusal would hide the row at the next load, although
        // the driver never got the order.
        QVERIFY(state->_handledRequestIds.isEmpty());
        // Nothing reloaded; the row can be tried again.
        QVERIFY(backend->requests("GET", u"/api/rovento/driver-requests/42"_s).isEmpty());
        QVERIFY(!state->isRequestActionRunning(*state->_requestOrders.first()));
    }

    void acceptTimesOut()
    {
        backend->on("POST", "/api/rovento/accept-order").noAnswer();
        const auto state = started();
        // Shortened only after the start, so that the loads of the list are not cut off as well.
        fakes.clock->scale = 0.001;
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        finish(state->_acceptRequestOrder(state->_requestOrders.first()));
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::error);
        // Just the prefix is compared; the wording after it depends on how the time-out is
        // reported.
        QVERIFY(bannersOf(banners).first().text.startsWith("Error "_L1));
        QVERIFY(!state->isRequestActionRunning(*state->_requestOrders.first()));
    }

    void busyWhileRunning()
    {
        FakeRoute &accept = backend->on("POST", "/api/rovento/accept-order").reply(200, QJsonObject{{"success", true}});
        // Keeps the first request open long enough for the two further taps to fall within it.
        accept.delay(300ms);
        const auto state = started();
        const DriverOrderRef row = state->_requestOrders.first();
        bool done = false;
        // Not passed to finish(), which would wait for the end; the test has to act while the
        // request runs. The continuation sets the flag that is waited for below.
        state->_acceptRequestOrder(row).then([&done] { done = true; });
        // Must hold as soon as the call returns, before the event loop runs again, or a quick
        // second tap could slip through. The next check shows that being busy belongs to one row,
        // not to the whole list.
        QVERIFY(state->isRequestActionRunning(*row));
        QVERIFY(!state->isRequestActionRunning(*state->_requestOrders.at(1)));
        // A second tap, Accept or Reject, while the first runs sends nothing.
        finish(state->_acceptRequestOrder(row));
        // Reject is held back by a running Accept of the same row, so the two share one busy mark.
        // A call held back still completes, otherwise finish() would not return.
        finish(state->_rejectRequestOrder(row));
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order"_s).size(), 1);
        QVERIFY(backend->requests("POST", u"/api/rovento/reject-order"_s).isEmpty());
        QVERIFY(!state->isRequestActionRunning(*row));
    }

    void rejectSendsItsReason()
    {
        backend->on("POST", "/api/rovento/reject-order").reply(200, QJsonObject{{"success", true}});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        backend->clearRequests();
        finish(state->_rejectRequestOrder(state->_requestOrders.at(1)));
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/reject-order"_s);
        QCOMPARE(sent.size(), 1);
        // No driver_id is set in this test, so the driver is named by the same 42 that stands in
        // the list address; compare acceptSendsAndReloads, where a stored driver_id takes its
        // place.
        QCOMPARE(sent.first().jsonObject(),
                 (QJsonObject{{"orderId", 18}, {"driverId", "42"}, {"reason", "rejected_in_orders_requests_tab"}}));
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::info);
        QCOMPARE(bannersOf(banners).first().text, u"Order #18 rejected"_s);
        QCOMPARE(backend->requests("GET", u"/api/rovento/driver-requests/42"_s).size(), 1);
        // Rejecting does not reload the accepted orders.
        QVERIFY(backend->requests("GET", u"/api/rovento/driver-acceptances/42"_s).isEmpty());
        // The backend keeps listing 18, so a rejected id is hidden in the same way as an accepted
        // one.
        QCOMPARE(idsOf(state->_requestOrders), (QStringList{"17", "A-19"}));
    }

    void refusedRejectShowsWhy()
    {
        // The answer has no success field; the status and the message are enough for a refusal,
        // and the row stays in the list.
        backend->on("POST", "/api/rovento/reject-order").reply(403, QJsonObject{{"message", "Not yours"}});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        finish(state->_rejectRequestOrder(state->_requestOrders.at(1)));
        QCOMPARE(bannersOf(banners).first().text, u"Error Not yours"_s);
        QCOMPARE(state->_requestOrders.size(), 3);
    }

    void noIdentityForActionsSendsNothing()
    {
        // Leaves the identity as an integer under the other key. The three rows loaded below show
        // that the list accepts it, while accepting an order stops with an error banner before
        // anything is sent.
        fakes.preferences->remove(u"user_id"_s);
        fakes.preferences->setInteger(u"userId"_s, 42);   // the request list takes it; actions want text
        const auto state = started();
        QCOMPARE(state->_requestOrders.size(), 3);
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        finish(state->_acceptRequestOrder(state->_requestOrders.first()));
        QVERIFY(backend->requests("POST", u"/api/rovento/accept-order"_s).isEmpty());
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::error);
    }

    // --- position ---

    void positionForTheChips_data()
    {
        QTest::addColumn<bool>("serviceOn");
        // Permissions travel as plain integers so that -1 can stand for no change in the next
        // column.
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("afterAsking");   // -1: unchanged
        QTest::addColumn<bool>("known");
        QTest::newRow("granted") << true << int(LocationPermission::WhileInUse) << -1 << true;
        // Denied still allows the driver to be asked, and the answer then decides. DeniedForever
        // two rows below has no answer to an asking and must end without a position.
        QTest::newRow("asked and granted") << true << int(LocationPermission::Denied) << int(LocationPermission::WhileInUse) << true;
        QTest::newRow("asked and refused") << true << int(LocationPermission::Denied) << int(LocationPermission::DeniedForever) << false;
        QTest::newRow("denied for good") << true << int(LocationPermission::DeniedForever) << -1 << false;
        // The permission alone is not enough: with the service switched off there is no position
        // even though it is granted.
        QTest::newRow("service off") << false << int(LocationPermission::WhileInUse) << -1 << false;
    }
    void positionForTheChips()
    {
        QFETCH(bool, serviceOn);
        QFETCH(int, permission);
        QFETCH(int, afterAsking);
        QFETCH(bool, known);
        // Installed before started(), because the position is already read during the start.
        FakeLocation *location = FakeLocation::install();
        location->serviceEnabled = serviceOn;
        location->permission = LocationPermission(permission);
        if (afterAsking >= 0)
            location->permissionAfterRequest = LocationPermission(afterAsking);
        const auto state = started();
        QCOMPARE(state->_driverPosition.has_value(), known);
        if (known) {
            QCOMPARE(state->_driverPosition->latitude, 52.520008);
            QCOMPARE(location->lastAccuracy, PositionAccuracy::Medium);
        }
        // A failed read later keeps the position taken.
        location->permission = LocationPermission::WhileInUse;
        // From here on a read gives no position, only an error. Where one was known it must
        // survive this, and where none was known none may appear.
        location->answer = PositionResult{std::nullopt, u"no fix"_s};
        finish(state->_refreshDriverLocationForRequests());
        QCOMPARE(state->_driverPosition.has_value(), known);
    }

    // --- lifetime ---

    void stateGoneWhileLoading()
    {
        // The delay leaves the answer outstanding while the state is destroyed.
        backend->on("GET", "/api/rovento/driver-requests/:id").reply(200, requestsAnswer(threeRequests)).delay(200ms);
        // Built directly, since started() would wait until the loads have ended and there would be
        // nothing left to interrupt.
        auto state = std::make_unique<RoventoOrdersPageState>();
        // Makes sure a request is really on its way before the state goes; destroyed earlier, it
        // might not have sent anything yet.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        // The counter is static, so it can be read without a state. Reaching 0 shows that the
        // interrupted load came to its end instead of hanging.
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        QVERIFY(notifications->shown.isEmpty());
    }
};

// Supplies main() with an application object, which the event loop needs. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestDriverRequests)
#include "tst_driver_requests.moc"
