// The delivery stop against a fake backend: the buyer's QR address, the buyer-scan poll, the
// completion with its mark and check, a trip's next delivery and its end, the status check and
// what the status synchronisation does with each status.
#include "modules/rovento/navigation/delivery_stop_rules.h"

#include "navigation_state_fixture.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The `:id` part matches whichever order the request names, so one handler serves the poll tests.
// Counting goes by the concrete path instead, for example
// /api/rovento/orders/7106/delivery-scan-status.
const QString scanPath = u"/api/rovento/orders/:id/delivery-scan-status"_s;

// The body that the check after a mark reads. The id is fixed at 7106, also where the trip test
// completes 501 to 503; those completions still go through, because a successful mark is enough
// whatever the check finds.
QJsonObject orderAnswer(const QString &status)
{
    return {{"success", true}, {"order", QJsonObject{{"id", 7106}, {"status", status}}}};
}

} // namespace

// Each test builds a real navigation state with makeState, sets its underscore members directly to
// reach the wanted moment, runs one step and then compares the state, the requests the fake server
// recorded and the three records below. Handlers that differ from the defaults in init have to be
// registered before the step that sends the request.
class TestDriverStopDelivery : public QObject {
    Q_OBJECT

    NavigationStateFixture fx;
    // Counts the completion callback given to the state's constructor. It runs when the phase
    // becomes completed, before the screen closes.
    int completedCalls = 0;
    // Counts the calls of the endScreen seam, which come from the delayed close. A test that
    // expects one has to wait for it, where completedCalls can be compared straight away.
    int screenEnds = 0;
    // Notices in the order they were emitted, type and text, so a test can show both what was said
    // and that it was said once.
    QList<QPair<NotificationType, QString>> notices;

    // A state for `fields` (or a trip of `batch`), at its delivery stop, with the seams of the
    // delivery installed and the route seams quiet.
    void makeState(const QJsonObject &fields, const QList<QJsonObject> &batch = {})
    {
        // `fields` is used only when `batch` is empty; trip tests pass {} for it.
        DriverOrderRef order;
        if (batch.isEmpty()) {
            order = std::make_shared<DriverOrderRecord>(fields);
        } else {
            DriverOrderList orders;
            for (const QJsonObject &entry : batch)
                orders << std::make_shared<DriverOrderRecord>(entry);
            // The fixed time makes the trip's id predictable: the reports are expected to name it
            // as multi_1700000000000.
            order = DriverOrderRecord::batch(orders, 1700000000000);
        }
        // The fixture owns the state, so a test can destroy it early with fx.state.reset(). The
        // callback captures this test object, which outlives the state.
        fx.state = std::make_unique<NavigationModalState>(order, nullptr, [this] { ++completedCalls; });
        NavigationModalState &state = *fx.state;
        // No screen lays out a map here, so the controller gets its viewport size by hand.
        state._mapController = new MapController(&state);
        state._mapController->setViewportSize(QSizeF(800, 600));
        // The installs come before the overrides that follow, so the values set here are the ones
        // that stay: no route is generated, the map is not centred and the end of the screen is
        // merely counted.
        state.installGuidanceSeams();
        state.installDeliverySeams();
        state.generateRoute = nullptr;
        state.centerMapOnRoute = nullptr;
        state.endScreen = [this] { ++screenEnds; };
        connect(&state, &NavigationModalState::notice, this,
                [this](NotificationType type, const QString &text) { notices.append({type, text}); });
        // The stop and the driver get slightly different coordinates, 52.4785 against 52.4790 in
        // latitude, so that a test can tell which of the two a request carries.
        state._deliveryLocation = {52.4785, 13.438};
        state._currentLocation = LatLng{52.4790, 13.4370};
        if (batch.isEmpty()) {
            state._allOrders = {order};
            state._currentOrder = order;
            state._currentPhase = NavigationPhase::toDelivery;
        } else {
            // A trip needs its order list before _extractAllLocations runs. The session id is the
            // trip's id with the driver's id behind it, multi_1700000000000 and 42; the clear
            // request at the end of the trip goes by this longer form, while the reports carry the
            // shorter one.
            state._isMultiOrderMode = true;
            state._allOrders = order->batchOrders();
            state._extractAllLocations();
            state._multiOrderSessionId = u"multi_1700000000000_42"_s;
            state._currentPhase = NavigationPhase::multiOrderDeliveries;
            // Matches a delivery index of 0. A test that raises the index on its own leaves this
            // order behind until the state catches up.
            state._currentOrder = state._allOrders.first();
        }
        state._navigationStarted = true;
        // A usable code, so the tests start from a stop that could show its QR. The QR test
        // replaces it per row.
        state._securityCode = u"4711"_s;
    }

    // Takes the concrete path with the id filled in, not a route pattern. The cast lets the count
    // be compared with plain int values.
    int hits(QByteArrayView method, const QString &path) const { return int(fx.server->requests(method, path).size()); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so neither
    // counters nor recorded requests carry over from one row to the next.
    void init()
    {
        fx.setUp();
        // Stored as text, yet the requests are expected to carry driver_id as the number 42. The
        // tests of a missing driver remove this key again.
        fx.fakes.preferences->setString(u"user_id"_s, u"42"_s);
        completedCalls = 0;
        screenEnds = 0;
        notices.clear();
        // Default answers for requests that follow from a completion or a status change and that
        // most tests do not look at. The mark, the order check, the scan poll and the arrival
        // reports have no default: a test that needs them registers its own.
        fx.server->on("POST", "/api/navigation/start").reply(200, QJsonObject{{"success", true}});
        fx.server->on("DELETE", "/api/navigation/clear/:id").reply(200, QJsonObject{{"success", true}});
        fx.server->on("POST", "/api/navigation/multi-order/delivery-completed").reply(200, QJsonObject{{"success", true}});
        fx.server->on("PUT", "/api/rovento/orders/:id/*").reply(200, QJsonObject{{"success", true}});
    }
    // Qt Test also calls this after a failed test, so a state left in the middle of a poll or a
    // completion is still taken down before the next one.
    void cleanup() { fx.tearDown(); }

    // --- the buyer's QR ---------------------------------------------------------------------
    void qrPayloadCarriesTheOrderAndItsCode_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expectedPath");   // empty: no payload at all
        QTest::newRow("order 42") << QJsonObject{{"id", 42}} << u"4711"_s << u"/api/rovento/orders/42/buyer-scan/4711"_s;
        // With both ids present order_id wins: the path holds A-9, not 3.
        QTest::newRow("order_id first") << QJsonObject{{"order_id", "A-9"}, {"id", 3}} << u"88"_s
                                        << u"/api/rovento/orders/A-9/buyer-scan/88"_s;
        // The id and the code are encoded as single path segments: "/" becomes %2F, "?" becomes
        // %3F and "=" becomes %3D, while the dots stay. Left as they are, the slashes would split
        // the id into further segments and the "?" would start a query.
        QTest::newRow("segments encoded") << QJsonObject{{"id", "7/../x"}} << u"1?a=b"_s
                                          << u"/api/rovento/orders/7%2F..%2Fx/buyer-scan/1%3Fa%3Db"_s;
        // The code field can also hold a display text such as this one or the next. Neither may
        // end up in a QR, so the payload is empty.
        QTest::newRow("code loading") << QJsonObject{{"id", 42}} << u"Loading..."_s << QString();
        QTest::newRow("code not found") << QJsonObject{{"id", 42}} << u"Code not found"_s << QString();
        // A code that is itself an image as a data URL cannot serve as a path segment, so it
        // counts as no code.
        QTest::newRow("code is a picture") << QJsonObject{{"id", 42}} << u"data:image/png;base64,AAAA"_s << QString();
        QTest::newRow("no code") << QJsonObject{{"id", 42}} << QString() << QString();
        QTest::newRow("no order id") << QJsonObject{{"status", "picked_up"}} << u"4711"_s << QString();
        // An id of 0 is treated like a missing one, even though the field is there and the code is
        // good.
        QTest::newRow("order id 0") << QJsonObject{{"id", 0}} << u"4711"_s << QString();
    }
    void qrPayloadCarriesTheOrderAndItsCode()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, code);
        QFETCH(QString, expectedPath);
        makeState(fields);
        // Has to follow makeState, which puts 4711 into the same field.
        fx.state->_securityCode = code;
        const QString payload = fx.state->_generateDeliveryQRData();
        // The payload is a full address: the origin the fake server has in this run, then the path
        // of the row. Rows without a path expect an empty string and not a bare origin.
        QCOMPARE(payload, expectedPath.isEmpty() ? QString() : fx.server->origin() + expectedPath);
    }

    // --- the readers ------------------------------------------------------------------------
    void buyerScanAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<bool>("checkedIn");
        QTest::addColumn<bool>("checkedOut");
        QTest::addColumn<bool>("inTimeRead");
        // The key is present but null, which means the buyer has not scanned. The answer still
        // counts as a valid one.
        QTest::newRow("nothing yet") << 200 << QByteArray("{\"success\":true,\"buyer_check_in_at\":null}") << true << false
                                     << false << false;
        // A time without a zone, with milliseconds; the next row has the form with Z. Both have to
        // be readable.
        QTest::newRow("checked in") << 200 << QByteArray("{\"success\":true,\"buyer_check_in_at\":\"2026-12-16T10:00:01.000\"}")
                                    << true << true << false << true;
        QTest::newRow("both in one answer")
            << 200
            << QByteArray("{\"success\":true,\"buyer_check_in_at\":\"2026-12-16T10:00:01Z\",\"buyer_check_out_at\":\"2026-12-16T10:09:00Z\"}")
            << true << true << true << true;
        // Whether a scan happened and when it happened are separate: any text in the field counts
        // as a check-in, even "soon", and only the time stays unset. A bad time format therefore
        // cannot hold up the stop.
        QTest::newRow("unreadable time still a scan")
            << 200 << QByteArray("{\"success\":true,\"buyer_check_in_at\":\"soon\"}") << true << true << false << false;
        // Without success the whole answer is dropped, including a check-in time that would be
        // readable.
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"buyer_check_in_at\":\"2026-12-16T10:00:01\"}")
                                       << false << false << false << false;
        // Success has to be the boolean true; the text "true" does not count.
        QTest::newRow("success as text") << 200 << QByteArray("{\"success\":\"true\",\"buyer_check_in_at\":\"x\"}") << false
                                         << false << false << false;
        // The HTTP status is judged as well as the body: this body would count with a 200.
        QTest::newRow("server error") << 500 << QByteArray("{\"success\":true,\"buyer_check_in_at\":\"x\"}") << false << false
                                      << false << false;
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":true,\"buyer_ch") << false << false << false << false;
        QTest::newRow("a list") << 200 << QByteArray("[{\"success\":true}]") << false << false << false << false;
    }
    void buyerScanAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, counts);
        QFETCH(bool, checkedIn);
        QFETCH(bool, checkedOut);
        QFETCH(bool, inTimeRead);
        // Two levels of result: no value means the answer does not count, a value with both flags
        // false means that the server answered and nobody has scanned yet.
        const std::optional<DeliveryStopRules::BuyerScan> scan = DeliveryStopRules::buyerScanFrom(status, body);
        QCOMPARE(scan.has_value(), counts);
        // For answers that do not count, the remaining columns are only filler.
        if (!scan)
            return;
        QCOMPARE(scan->checkedIn, checkedIn);
        QCOMPARE(scan->checkedOut, checkedOut);
        // Compares whether a time was read, not which one. The exact times are checked in the poll
        // tests.
        QCOMPARE(scan->checkInAt.has_value(), inTimeRead);
    }

    void acceptanceStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("expected");   // "-" for none
        // Four acceptances that differ in form: a numeric order_id, a textual id with an
        // upper-case status, one without a status and one with a prefixed status. The rows ask for
        // them by the id as text.
        const QByteArray list = "{\"success\":true,\"acceptances\":[{\"order_id\":17,\"status\":\"picked_up\"},"
                                "{\"id\":\"18\",\"status\":\"DELIVERED\"},{\"order_id\":19},{\"order_id\":20,\"status\":\"ROVENTO_DELIVERED\"}]}";
        // The id is a number in the list and text in the question, 17 against "17", and still has
        // to match.
        QTest::newRow("number matches its text") << 200 << list << u"17"_s << u"picked_up"_s;
        QTest::newRow("upper case counts") << 200 << list << u"18"_s << u"delivered"_s;
        // The prefix is removed and the case lowered, so ROVENTO_DELIVERED and DELIVERED both read
        // as delivered and callers compare with one word.
        QTest::newRow("prefixed form normalised") << 200 << list << u"20"_s << u"delivered"_s;
        // An acceptance that is found but has no status gives the caller's fallback. That differs
        // from an acceptance that is not found, which gives no value.
        QTest::newRow("without a status") << 200 << list << u"19"_s << u"Unknown"_s;
        QTest::newRow("no such acceptance") << 200 << list << u"99"_s << u"-"_s;
        // The list holds single orders, so a trip's id matches none of them.
        QTest::newRow("a batch id names none") << 200 << list << u"multi_1_42"_s << u"-"_s;
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"acceptances\":[{\"order_id\":17,\"status\":\"x\"}]}")
                                       << u"17"_s << u"-"_s;
        QTest::newRow("no list") << 200 << QByteArray("{\"success\":true}") << u"17"_s << u"-"_s;
        // The same list that answers the first row, but with a 403: the body is not used.
        QTest::newRow("refused") << 403 << list << u"17"_s << u"-"_s;
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":tr") << u"17"_s << u"-"_s;
    }
    void acceptanceStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, orderId);
        QFETCH(QString, expected);
        const std::optional<QString> found = DeliveryStopRules::acceptanceStatusFrom(status, body, orderId, u"Unknown"_s);
        // An empty result is turned into "-", which no row uses as a real status, so that one text
        // column covers both cases.
        QCOMPARE(found.value_or(u"-"_s), expected);
    }

    // The rule in these rows: a successful mark completes the delivery whatever the check says,
    // and the check decides only when the mark failed. A failed mark still completes if the
    // backend already has the order as delivered, for example when an earlier mark got through.
    void completionOutcomes_data()
    {
        QTest::addColumn<bool>("markSucceeded");
        QTest::addColumn<QString>("verified");   // "!" for a failed check
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QString>("error");
        QTest::newRow("marked, delivered") << true << u"delivered"_s << true << QString();
        QTest::newRow("marked, not yet delivered") << true << u"picked_up"_s << true << QString();
        QTest::newRow("marked, check failed") << true << u"!"_s << true << QString();
        QTest::newRow("mark failed, delivered") << false << u"delivered"_s << true << QString();
        // The check worked and gave another status, so the error names the mark. In the next row
        // the check itself failed and its own error is passed on instead.
        QTest::newRow("mark failed, other status") << false << u"picked_up"_s << false << u"Failed to mark order as delivered"_s;
        QTest::newRow("mark failed, check failed") << false << u"!"_s << false << u"Invalid response format"_s;
    }
    void completionOutcomes()
    {
        QFETCH(bool, markSucceeded);
        QFETCH(QString, verified);
        QFETCH(bool, completes);
        QFETCH(QString, error);
        // Builds what the check would hand over: either no status with an error text, or a status
        // with no error.
        const DeliveryStopRules::VerifiedStatus check = verified == "!"_L1
                                                            ? DeliveryStopRules::VerifiedStatus{std::nullopt, u"Invalid response format"_s}
                                                            : DeliveryStopRules::VerifiedStatus{verified, {}};
        const DeliveryStopRules::CompletionOutcome outcome = DeliveryStopRules::completionOutcome(markSucceeded, check);
        QCOMPARE(outcome.completes, completes);
        QCOMPARE(outcome.error, error);
    }

    // --- the completion against the backend -------------------------------------------------
    void completionAgainstTheBackend_data()
    {
        QTest::addColumn<int>("markStatus");
        QTest::addColumn<int>("checkStatus");
        QTest::addColumn<QByteArray>("checkBody");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QString>("noticeText");
        // Serialised here because the check is answered with raw bytes, which lets the same column
        // also carry a cut-off body.
        const QByteArray delivered = QJsonDocument(orderAnswer(u"delivered"_s)).toJson();
        const QByteArray pickedUp = QJsonDocument(orderAnswer(u"picked_up"_s)).toJson();
        // A 201 counts as a successful mark just as a 200 does.
        QTest::newRow("mark 201, delivered") << 201 << 200 << delivered << true << QString();
        QTest::newRow("mark ok, backend lags") << 200 << 200 << pickedUp << true << QString();
        // The mark's body has no success field, and this check brings no status either. The
        // delivery completes on the mark's HTTP status alone.
        QTest::newRow("mark ok, check refused") << 200 << 500 << QByteArray("{}") << true << QString();
        QTest::newRow("mark refused, backend has it") << 500 << 200 << delivered << true << QString();
        QTest::newRow("mark refused, not delivered")
            << 500 << 200 << pickedUp << false << u"Error completing delivery: Failed to mark order as delivered"_s;
        // The number in the notice is the check's 503, not the mark's 409: when both fail, the
        // check's error is the one shown.
        QTest::newRow("mark refused, check refused")
            << 409 << 503 << QByteArray("{}") << false << u"Error completing delivery: Failed to check order status: 503"_s;
        QTest::newRow("mark refused, malformed check")
            << 500 << 200 << QByteArray("{\"success\":true,\"ord") << false << u"Error completing delivery: Invalid response format"_s;
    }
    void completionAgainstTheBackend()
    {
        QFETCH(int, markStatus);
        QFETCH(int, checkStatus);
        QFETCH(QByteArray, checkBody);
        QFETCH(bool, completes);
        QFETCH(QString, noticeText);
        fx.server->on("POST", "/api/rovento/orders/:id/mark-delivered").reply(markStatus, QJsonObject{{"message", "ok"}});
        fx.server->on("GET", "/api/rovento/orders/:id").replyRaw(checkStatus, checkBody);
        makeState({{"id", 7106}, {"status", "picked_up"}});
        // Not the value a fresh stop has, which is waiting, so the refused rows can show that the
        // scan phase is kept.
        fx.state->_scanPhase = u"loading"_s;
        // A stored navigation to resume. It has to be gone after a completion and still there
        // after a refusal, or the driver could not come back to the open stop.
        fx.fakes.preferences->setString(u"quick_navigation_state"_s, u"{\"navigation_active\":true}"_s);

        finish(fx.state->_completeCurrentDeliveryAsync());

        const QList<FakeRequest> marks = fx.server->requests("POST", u"/api/rovento/orders/7106/mark-delivered"_s);
        QCOMPARE(marks.size(), 1);
        // The keys are compared as a list, so their order in the sent body matters too, not just
        // their presence.
        QCOMPARE(marks.first().jsonKeys(),
                 (QStringList{u"driver_id"_s, u"delivered_at"_s, u"delivery_notes"_s, u"delivery_location"_s}));
        const QJsonObject body = marks.first().jsonObject();
        QCOMPARE(body.value("driver_id").toInteger(), 42);
        // Local time without a zone, as every time the screen sends.
        QVERIFY(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s)
                    .match(body.value("delivered_at").toString()).hasMatch());
        QCOMPARE(body.value("delivery_notes").toString(), u"Delivered successfully via navigation system"_s);
        // The driver's latitude, not the stop's 52.4785: the mark reports where the driver was
        // when handing over.
        QCOMPARE(body.value("delivery_location").toObject().value("lat").toDouble(), 52.4790);

        // The flag has to fall on both outcomes. If it stayed set after a refusal, the next
        // attempt would be skipped as a second completion.
        QVERIFY(!fx.state->_isCompletingDelivery);
        // These two hold for the refused rows as well: the delivery is recorded and the check-out
        // time set regardless of whether the mark goes through. Neither can therefore be read as
        // proof that the backend has the delivery.
        QCOMPARE(fx.state->_completedDeliveries.size(), 1);
        QVERIFY(fx.state->_buyerCheckOutAt.has_value());
        // From here the outcomes part. A completion ends the phase, calls back once, clears the
        // session on the server and the stored state, and sets the order's own status; a refusal
        // does none of these.
        QCOMPARE(fx.state->_currentPhase == NavigationPhase::completed, completes);
        QCOMPARE(completedCalls, completes ? 1 : 0);
        QCOMPARE(hits("DELETE", u"/api/navigation/clear/7106"_s), completes ? 1 : 0);
        QCOMPARE(fx.fakes.preferences->contains(u"quick_navigation_state"_s), !completes);
        QCOMPARE(fx.state->order->status() == "delivered"_L1, completes);
        if (noticeText.isEmpty()) {
            QVERIFY(notices.isEmpty());
        } else {
            // The stop stays: same phase and scan phase, the error said once.
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first, NotificationType::error);
            QCOMPARE(notices.first().second, noticeText);
            QCOMPARE(fx.state->_currentPhase, NavigationPhase::toDelivery);
            QCOMPARE(fx.state->_scanPhase, u"loading"_s);
        }
    }

    void aSecondCompletionWhileOneRunsIsSkipped()
    {
        // The delay keeps the first completion waiting for its mark while the second call comes
        // in.
        fx.server->on("POST", "/api/rovento/orders/:id/mark-delivered").delay(100ms).reply(200, QJsonObject{});
        fx.server->on("GET", "/api/rovento/orders/:id").reply(200, orderAnswer(u"delivered"_s));
        makeState({{"id", 7106}});
        bool firstDone = false;
        fx.state->_completeCurrentDeliveryAsync().then([&firstDone] { firstDone = true; });
        // The flag is set before the first call returns, so there is no gap in which a second call
        // could slip through.
        QVERIFY(fx.state->_isCompletingDelivery);
        finish(fx.state->_completeCurrentDeliveryAsync());   // ends at once
        // Shows that the second call ended on its own and did not simply wait for the first.
        QVERIFY(!firstDone);
        QVERIFY(waitUntil([&] { return firstDone; }));
        QCOMPARE(hits("POST", u"/api/rovento/orders/7106/mark-delivered"_s), 1);
        QCOMPARE(completedCalls, 1);
        QCOMPARE(fx.state->_completedDeliveries.size(), 1);
    }

    void closingMidCompletionTouchesNothing()
    {
        // Long enough for the state to be destroyed while this answer is still out.
        fx.server->on("POST", "/api/rovento/orders/:id/mark-delivered").delay(200ms).reply(200, QJsonObject{});
        fx.server->on("GET", "/api/rovento/orders/:id").reply(200, orderAnswer(u"delivered"_s));
        makeState({{"id", 7106}});
        fx.state->_completeCurrentDeliveryAsync();
        // Waits until the mark has reached the server. Destroying the state earlier could mean
        // that nothing was in flight and the test showed nothing.
        QVERIFY(fx.server->waitForRequests(1));
        fx.state.reset();
        // The counter is static, so it can still be asked once the state is gone. At 0 the late
        // answer has been dealt with, and the zero counts that follow are final.
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        // Gone before the answer: no check, no clear, no callback.
        QCOMPARE(hits("GET", u"/api/rovento/orders/7106"_s), 0);
        QCOMPARE(hits("DELETE", u"/api/navigation/clear/7106"_s), 0);
        QCOMPARE(completedCalls, 0);
    }

    // --- the buyer-scan poll ----------------------------------------------------------------
    void bothScansInOnePollCompleteOnce()
    {
        // Both times come in the very first answer, as when the buyer scans twice between two
        // polls. The same answer would be given to further polls, so a poll that kept running
        // could start a second completion.
        fx.server->on("GET", scanPath)
            .reply(200, QJsonObject{{"success", true},
                                    {"buyer_check_in_at", "2026-12-16T10:00:01.000"},
                                    {"buyer_check_out_at", "2026-12-16T10:09:30.000"}});
        fx.server->on("POST", "/api/rovento/orders/:id/mark-delivered").reply(200, QJsonObject{});
        fx.server->on("GET", "/api/rovento/orders/:id").reply(200, orderAnswer(u"delivered"_s));
        makeState({{"id", 7106}});
        fx.state->_startDeliveryPolling();
        QVERIFY(fx.state->_deliveryPollingTimer != nullptr);

        QVERIFY(waitUntil([this] { return fx.state->_currentPhase == NavigationPhase::completed; }));
        // The poll is stopped and its timer pointer cleared, which the tests use as the sign that
        // no poll runs.
        QVERIFY(fx.state->_deliveryPollingTimer == nullptr);
        QVERIFY(fx.state->_buyerCheckInHandled);
        QVERIFY(fx.state->_buyerCheckOutHandled);
        // The check-in is handled before the check-out even if both arrive together, so the scan
        // phase has passed through to loading by the time the delivery ends.
        QCOMPARE(fx.state->_scanPhase, u"loading"_s);
        // The buyer's own times are kept, not the moment the poll saw them.
        QCOMPARE(fx.state->_buyerCheckInAt, QDateTime(QDate(2026, 12, 16), QTime(10, 0, 1)));
        QCOMPARE(fx.state->_buyerCheckOutAt, QDateTime(QDate(2026, 12, 16), QTime(10, 9, 30)));
        // The close 2 s after the end comes, and nothing completes a second time before it.
        QVERIFY(waitUntil([this] { return screenEnds == 1; }));
        // Counted after the close, so a repeated mark in the two seconds between the end and the
        // close would show up here.
        QCOMPARE(hits("POST", u"/api/rovento/orders/7106/mark-delivered"_s), 1);
        QCOMPARE(completedCalls, 1);
        const QList<FakeRequest> polls = fx.server->requests("GET", u"/api/rovento/orders/7106/delivery-scan-status"_s);
        QVERIFY(!polls.isEmpty());
        // The poll has to identify the driver like the other calls do; checked on the first
        // request already.
        QCOMPARE(polls.first().header("Authorization"), QByteArray("Bearer driver-token"));
    }

    void aCheckInMovesTheStopToUnloading()
    {
        // The answer repeats the same check-in on each poll and never has a check-out, so the stop
        // should move once and then stay in loading.
        fx.server->on("GET", scanPath).reply(200, QJsonObject{{"success", true}, {"buyer_check_in_at", "2026-12-16T10:00:01"}});
        makeState({{"id", 7106}});
        fx.state->_startDeliveryPolling();
        QVERIFY(waitUntil([this] { return fx.state->_scanPhase == "loading"_L1; }));
        QCOMPARE(fx.state->_buyerCheckInAt, QDateTime(QDate(2026, 12, 16), QTime(10, 0, 1)));
        const QDateTime seen = *fx.state->_buyerCheckInAt;
        // Later answers with the same check-in change nothing; the poll goes on for the check-out.
        const qsizetype asked = fx.server->requests().size();
        // Waits for a total, not for new requests alone: with 4 seen so far it waits for the
        // sixth. Two more polls make sure that at least one answer with the known check-in had
        // time to come back.
        QVERIFY(fx.server->waitForRequests(asked + 2));
        QCOMPARE(fx.state->_buyerCheckInAt, seen);
        QVERIFY(fx.state->_deliveryPollingTimer != nullptr);
        // A check-in alone must not complete the delivery; that takes the check-out.
        QCOMPARE(hits("POST", u"/api/rovento/orders/7106/mark-delivered"_s), 0);
    }

    void answersThatDoNotCountKeepPolling_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // This body reports both scans and would complete the delivery if the 500 were overlooked.
        QTest::newRow("refused") << 500 << QByteArray("{\"success\":true,\"buyer_check_in_at\":\"x\",\"buyer_check_out_at\":\"x\"}");
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":true,\"buyer_check_o");
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"buyer_check_out_at\":\"x\"}");
    }
    void answersThatDoNotCountKeepPolling()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        fx.server->on("GET", scanPath).replyRaw(status, body);
        makeState({{"id", 7106}});
        fx.state->_startDeliveryPolling();
        // A third request means the poll outlived the first answers. The stop has to look as if
        // nothing had been received.
        QVERIFY(fx.server->waitForRequests(3));
        QCOMPARE(fx.state->_scanPhase, u"waiting"_s);
        QVERIFY(!fx.state->_buyerCheckInHandled);
        QVERIFY(fx.state->_deliveryPollingTimer != nullptr);
        QCOMPARE(fx.state->_currentPhase, NavigationPhase::toDelivery);
    }

    void aPollThatTimesOutIsIgnored()
    {
        // Requests are accepted and never answered, so a poll that waited for its previous answer
        // would stay at one request and the wait for three would fail.
        fx.server->on("GET", scanPath).noAnswer();
        makeState({{"id", 7106}});
        fx.state->_startDeliveryPolling();
        // Ticks go on while an answer is still out (each check has its own limit).
        QVERIFY(fx.server->waitForRequests(3));
        QCOMPARE(fx.state->_scanPhase, u"waiting"_s);
        // Ends the ticks here, so no new request starts while the test is taken down.
        fx.state->_stopDeliveryPolling();
    }

    void theCloseButtonStopsThePollAndOffersTheButtonAgain()
    {
        fx.server->on("GET", scanPath).reply(200, QJsonObject{{"success", true}});
        makeState({{"id", 7106}});
        // No seam to show the sheet is set, so nothing is displayed. The open flag and the poll
        // have to work without it.
        QVERIFY(!fx.state->showDeliverySheet);
        fx.state->_showDeliveryBottomSheet();
        QVERIFY(fx.state->_isDeliverySheetOpen);
        QVERIFY(fx.state->_deliveryPollingTimer != nullptr);
        fx.state->deliverySheetCloseButton();
        // Closing the sheet does not end the delivery: the poll stops and the arrived button comes
        // back, from which the driver can open the sheet again.
        QVERIFY(fx.state->_deliveryPollingTimer == nullptr);
        QVERIFY(fx.state->_showArrivedButton);
    }

    // --- the arrival ------------------------------------------------------------------------
    void arrivalReportsAndOpensTheSheetWhateverTheAnswer_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<int>("answer");
        QTest::newRow("one order, accepted") << false << 200;
        QTest::newRow("one order, refused") << false << 500;
        QTest::newRow("trip, accepted") << true << 200;
        QTest::newRow("trip, refused") << true << 403;
    }
    void arrivalReportsAndOpensTheSheetWhateverTheAnswer()
    {
        QFETCH(bool, batch);
        QFETCH(int, answer);
        // Single orders and trips report their arrival to different endpoints, with different
        // keys.
        const QString path = batch ? u"/api/navigation/multi-order/arrived-delivery"_s : u"/api/navigation/arrived-delivery"_s;
        fx.server->on("POST", path).reply(answer, QJsonObject{{"success", answer == 200}});
        fx.server->on("GET", scanPath).reply(200, QJsonObject{{"success", true}});
        if (batch) {
            makeState({}, {QJsonObject{{"id", 501}, {"delivery_lat", 52.1}, {"delivery_lng", 13.1}},
                           QJsonObject{{"id", 502}, {"delivery_lat", 52.2}, {"delivery_lng", 13.2}}});
            // Only the index moves; _currentOrder still points to 501 from makeState. The arrival
            // has to go by the index, so the report names 502 and the current order is 502
            // afterwards.
            fx.state->_currentDeliveryIndex = 1;
        } else {
            // An order without an id on purpose: the report then carries order_id 0 and is sent
            // all the same.
            makeState({{"status", "picked_up"}, {"securityCode", "5150"}});
        }
        fx.state->_showArrivedButton = true;
        finish(fx.state->_markArrivedAtDelivery());

        const QList<FakeRequest> reports = fx.server->requests("POST", path);
        QCOMPARE(reports.size(), 1);
        const QJsonObject body = reports.first().jsonObject();
        if (batch) {
            QCOMPARE(reports.first().jsonKeys(),
                     (QStringList{u"order_id"_s, u"driver_id"_s, u"delivery_index"_s, u"current_delivery_order_id"_s,
                                  u"arrived_at_delivery"_s, u"current_phase"_s, u"security_code_shown"_s,
                                  u"delivery_location"_s, u"driver_location"_s}));
            // The trip's own id, without the driver's suffix that the session id has.
            QCOMPARE(body.value("order_id").toString(), u"multi_1700000000000"_s);
            QCOMPARE(body.value("current_delivery_order_id").toInteger(), 502);
            // Taken from order 502 itself, not from the 52.4785 that makeState put into the
            // delivery location.
            QCOMPARE(body.value("delivery_location").toObject().value("lat").toDouble(), 52.2);
            QVERIFY(body.value("arrived_at_delivery").isString());
            QCOMPARE(fx.state->_currentPhase, NavigationPhase::multiOrderDeliveries);
            QCOMPARE(fx.state->_currentOrder->idText(), u"502"_s);
        } else {
            QCOMPARE(reports.first().jsonKeys(),
                     (QStringList{u"order_id"_s, u"driver_id"_s, u"arrived_at_delivery"_s, u"arrived_at"_s,
                                  u"current_phase"_s, u"security_code_shown"_s, u"delivery_location"_s,
                                  u"driver_location"_s}));
            QCOMPARE(body.value("order_id").toInteger(), 0);
            // The report says atDelivery although the state keeps its phase at toDelivery. The
            // phase in the body is a value for the backend, not a copy of _currentPhase.
            QCOMPARE(body.value("current_phase").toString(), u"atDelivery"_s);
            QCOMPARE(fx.state->_currentPhase, NavigationPhase::toDelivery);
        }
        QCOMPARE(body.value("driver_id").toInteger(), 42);
        QCOMPARE(body.value("driver_location").toObject().value("lng").toDouble(), 13.4370);
        // A refused report is only printed: the stop goes on and the sheet is open.
        QVERIFY(!fx.state->_showArrivedButton);
        QVERIFY(fx.state->_navigationStarted);
        QCOMPARE(fx.state->_scanPhase, u"waiting"_s);
        QVERIFY(fx.state->_isDeliverySheetOpen);
        QVERIFY(fx.state->_deliveryPollingTimer != nullptr);
        QVERIFY(notices.isEmpty());
    }

    void arrivalWithoutADriverIdSendsNothing()
    {
        // Without the stored id there is nobody to report for, so the report is skipped rather
        // than sent with an empty driver.
        fx.fakes.preferences->remove(u"user_id"_s);
        makeState({{"id", 7106}});
        finish(fx.state->_saveArrivalAtDeliveryStatus());
        QCOMPARE(hits("POST", u"/api/navigation/arrived-delivery"_s), 0);
    }

    void resumeScanOnlyReopensTheSheet()
    {
        fx.server->on("GET", scanPath).reply(200, QJsonObject{{"success", true}});
        makeState({{"id", 7106}});
        // Together with the counters and the scan phase this makes a stop already under way: five
        // minutes of waiting, then 12 seconds of unloading after the check-in.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-300);
        fx.state->_waitingStartTime = started;
        fx.state->_waitingElapsedSeconds = 300;
        fx.state->_loadingElapsedSeconds = 12;
        fx.state->_scanPhase = u"loading"_s;
        fx.state->_showArrivedButton = true;
        // The same call as for a first arrival. Here it must not restart the waiting time or fall
        // back to the waiting phase, since the buyer has already checked in.
        finish(fx.state->_markArrivedAtDelivery());
        QCOMPARE(fx.state->_waitingStartTime, started);
        QCOMPARE(fx.state->_waitingElapsedSeconds, 300);
        QCOMPARE(fx.state->_loadingElapsedSeconds, 12);
        QCOMPARE(fx.state->_scanPhase, u"loading"_s);
        QVERIFY(!fx.state->_showArrivedButton);
        QVERIFY(fx.state->_isDeliverySheetOpen);
        // The arrival was reported the first time; reopening the sheet does not report it again.
        QCOMPARE(hits("POST", u"/api/navigation/arrived-delivery"_s), 0);
    }

    // --- a trip's deliveries ----------------------------------------------------------------
    void aTripMovesOnThenEndsAndClosesOnce()
    {
        fx.server->on("POST", "/api/rovento/orders/:id/mark-delivered").reply(200, QJsonObject{});
        fx.server->on("GET", "/api/rovento/orders/:id").reply(200, orderAnswer(u"delivered"_s));
        makeState({}, {QJsonObject{{"id", 501}, {"delivery_lat", 52.1}, {"delivery_lng", 13.1}},
                       QJsonObject{{"id", 502}, {"delivery_lat", 52.2}, {"delivery_lng", 13.2}},
                       QJsonObject{{"id", 503}, {"delivery_lat", 52.3}, {"delivery_lng", 13.3}}});
        // Leftovers of the first stop: the scan phase and the check-in time have to be reset for
        // the second, or its sheet would open as if that buyer had already scanned.
        fx.state->_scanPhase = u"loading"_s;
        fx.state->_buyerCheckInAt = QDateTime::currentDateTime();

        finish(fx.state->_completeCurrentDeliveryAsync());
        // The first completion moves to the next order and stays in the same phase. The callback
        // and the clear are left for the end of the trip.
        QCOMPARE(fx.state->_currentDeliveryIndex, 1);
        QCOMPARE(fx.state->_currentOrder->idText(), u"502"_s);
        QCOMPARE(fx.state->_currentPhase, NavigationPhase::multiOrderDeliveries);
        QCOMPARE(fx.state->_scanPhase, u"waiting"_s);
        QVERIFY(!fx.state->_buyerCheckInAt);
        QVERIFY(!fx.state->_buyerCheckOutAt);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().second, u"✅ Delivery completed! Proceeding to next delivery..."_s);
        // The batch record may still be on its way when the completion has finished, so its
        // arrival is waited for.
        QVERIFY(waitUntil([this] { return hits("POST", u"/api/navigation/multi-order/delivery-completed"_s) == 1; }));
        const QJsonObject record = fx.server->requests("POST", u"/api/navigation/multi-order/delivery-completed"_s).first().jsonObject();
        QCOMPARE(record.value("order_id").toString(), u"multi_1700000000000"_s);
        // The index and the order id are those of the delivery just finished, 0 and 501, although
        // the state already stands at 1 and 502.
        QCOMPARE(record.value("delivery_index").toInt(), 0);
        QCOMPARE(record.value("current_delivery_order_id").toInteger(), 501);
        QCOMPARE(record.value("next_phase").toString(), u"multiOrderDeliveries"_s);
        QCOMPARE(record.value("is_final_delivery").toBool(), false);
        QCOMPARE(record.value("delivery_location").toObject().value("lat").toDouble(), 52.1);
        // The record follows the completion's mark: the order is marked once.
        QCOMPARE(hits("POST", u"/api/rovento/orders/501/mark-delivered"_s), 1);
        // The session has to survive between deliveries, as the rest of the trip still belongs to
        // it.
        QCOMPARE(hits("DELETE", u"/api/navigation/clear/multi_1700000000000_42"_s), 0);

        finish(fx.state->_completeCurrentDeliveryAsync());
        QCOMPARE(fx.state->_currentDeliveryIndex, 2);
        QVERIFY(waitUntil([this] { return hits("POST", u"/api/navigation/multi-order/delivery-completed"_s) == 2; }));
        QCOMPARE(fx.server->requests("POST", u"/api/navigation/multi-order/delivery-completed"_s).last().jsonObject().value("delivery_index").toInt(), 1);

        // Both stored states are put in just before the last delivery, so that their absence
        // afterwards can be traced to the end of the trip.
        fx.fakes.preferences->setString(u"quick_navigation_state"_s, u"{}"_s);
        fx.fakes.preferences->setString(u"navigation_state"_s, u"{}"_s);
        finish(fx.state->_completeCurrentDeliveryAsync());
        QCOMPARE(fx.state->_currentPhase, NavigationPhase::completed);
        QVERIFY(!fx.state->_navigationStarted);
        QCOMPARE(completedCalls, 1);
        // The last delivery has no batch record; the session goes by the trip's own id.
        QCOMPARE(hits("POST", u"/api/navigation/multi-order/delivery-completed"_s), 2);
        QCOMPARE(hits("DELETE", u"/api/navigation/clear/multi_1700000000000_42"_s), 1);
        // A single order is cleared by its own id, a trip only by its session id, so the last
        // order's id must not appear in a clear request.
        QCOMPARE(hits("DELETE", u"/api/navigation/clear/503"_s), 0);
        QVERIFY(!fx.fakes.preferences->contains(u"quick_navigation_state"_s));
        QVERIFY(!fx.fakes.preferences->contains(u"navigation_state"_s));
        QVERIFY(!fx.fakes.preferences->contains(u"multi_order_session_id"_s));
        QCOMPARE(fx.state->_completedDeliveries.size(), 3);

        // A late "delivered" changes nothing and schedules no second close.
        fx.state->_synchronizeUIWithDatabaseStatus(u"delivered"_s);
        QCOMPARE(completedCalls, 1);
        // The wait covers the delayed close. The marks are counted after it, one for each of the
        // three orders, so neither the records nor the late status has marked an order again.
        QVERIFY(waitUntil([this] { return screenEnds == 1; }));
        for (int mark : {501, 502, 503})
            QCOMPARE(hits("POST", u"/api/rovento/orders/%1/mark-delivered"_s.arg(mark)), 1);
    }

    void theCloseClosesTheSheetsItKnows()
    {
        makeState({{"id", 7106}});
        int sheetCloses = 0;
        int scannerCloses = 0;
        // Replaces the seams that would close the two sheets with counters. The delayed close
        // calls both and then ends the screen.
        fx.state->closeDeliverySheet = [&sheetCloses] { ++sheetCloses; };
        fx.state->_closeScannerSheet = [&scannerCloses] { ++scannerCloses; };
        // Upper case, as the backend may send it; the status is brought to lower case before it is
        // compared.
        fx.state->_synchronizeUIWithDatabaseStatus(u"DELIVERED"_s);
        QCOMPARE(fx.state->_currentPhase, NavigationPhase::completed);
        // Still 0 right after the status, although the phase is already completed: the sheets stay
        // open until the close two seconds later.
        QCOMPARE(sheetCloses, 0);
        QVERIFY(waitUntil([this] { return screenEnds == 1; }));
        QCOMPARE(sheetCloses, 1);
        QCOMPARE(scannerCloses, 1);
    }

    void theCloseWaitsForTheClock()
    {
        makeState({{"id", 7106}});
        fx.fakes.clock->scale = 1000;   // 2 s become more than half an hour
        fx.state->_synchronizeUIWithDatabaseStatus(u"delivered"_s);
        QVERIFY(fx.state->_completionCloseTimer != nullptr);
        // The close asks for 2000 ms and the fake clock stretches it by 1000, which gives
        // 2,000,000 ms, about 33 minutes. With so long an interval the pending close can be looked
        // at without racing it.
        QCOMPARE(fx.state->_completionCloseTimer->interval(), 2000 * 1000);
        QCOMPARE(screenEnds, 0);
    }

    // --- the synchronisation ----------------------------------------------------------------
    void statusesAndPhases_data()
    {
        // Phases travel through the table as int and are cast back in the test.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("expectedPhase");
        const int toPickup = int(NavigationPhase::toPickup);
        const int atPickup = int(NavigationPhase::atPickup);
        const int toDelivery = int(NavigationPhase::toDelivery);
        const int completed = int(NavigationPhase::completed);
        const int pickups = int(NavigationPhase::multiOrderPickups);
        // A pickup seen by the backend moves a single order on to its delivery, from the way to
        // the pickup as well as from the door.
        QTest::newRow("picked up on the way") << toPickup << u"picked_up"_s << toDelivery;
        QTest::newRow("picked up at the door") << atPickup << u"ROVENTO_PICKED_UP"_s << toDelivery;
        // A trip still in its pickups stays there: one order being picked up does not start the
        // deliveries.
        QTest::newRow("picked up in a trip's pickups") << pickups << u"picked_up"_s << pickups;
        QTest::newRow("picked up when delivering") << toDelivery << u"picked_up"_s << toDelivery;
        // An older status arriving late does not take a finished delivery back.
        QTest::newRow("picked up when done") << completed << u"picked_up"_s << completed;
        QTest::newRow("delivered") << toDelivery << u"Delivered"_s << completed;
        QTest::newRow("another status") << toDelivery << u"accepted"_s << toDelivery;
        QTest::newRow("unknown") << atPickup << u"Unknown"_s << atPickup;
        // The status is compared as a whole. A search for "delivered" inside the text would end
        // this stop by mistake.
        QTest::newRow("a status that only contains it") << toDelivery << u"not_delivered"_s << toDelivery;
    }
    void statusesAndPhases()
    {
        QFETCH(int, phase);
        QFETCH(QString, status);
        QFETCH(int, expectedPhase);
        makeState({{"id", 7106}});
        fx.state->_currentPhase = NavigationPhase(phase);
        // The phases have to follow the status even if navigation was never started.
        fx.state->_navigationStarted = false;
        // Both flags belong to the phase on screen. They are raised here to show that a change of
        // phase lowers them and that a status without effect leaves them alone.
        fx.state->_showArrivedButton = true;
        fx.state->_showSecurityCode = true;
        fx.state->_synchronizeUIWithDatabaseStatus(status);
        QCOMPARE(int(fx.state->_currentPhase), expectedPhase);
        const bool moved = expectedPhase != phase;
        QCOMPARE(fx.state->_showArrivedButton, !moved);
        QCOMPARE(fx.state->_showSecurityCode, !moved);
        // The callback belongs to reaching completed. Moving on to the delivery does not call it,
        // nor does a status for a delivery already done.
        QCOMPARE(completedCalls, expectedPhase == int(NavigationPhase::completed) && moved ? 1 : 0);
    }

    void theStatusCheckOnlyAnswers()
    {
        fx.server->on("GET", "/api/rovento/driver-acceptances/:driverId")
            .reply(200, QJsonObject{{"success", true},
                                    {"acceptances", QJsonArray{QJsonObject{{"order_id", 7106}, {"status", "DELIVERED"}}}}});
        makeState({{"id", 7106}});
        QCOMPARE(resultOf(fx.state->_checkOrderStatus(u"7106"_s)), u"delivered"_s);
        // An order without an acceptance gives an empty text, not an error and not the fallback
        // for a missing status.
        QCOMPARE(resultOf(fx.state->_checkOrderStatus(u"9999"_s)), QString());
        // Its callers hand the status on; the check itself moves nothing.
        QCOMPARE(fx.state->_currentPhase, NavigationPhase::toDelivery);
        // The list is asked for by driver, with the stored user id 42 in the path, and the order
        // is then looked up in the answer.
        QCOMPARE(fx.server->requests().first().path, u"/api/rovento/driver-acceptances/42"_s);

        fx.fakes.preferences->remove(u"user_id"_s);
        const qsizetype asked = fx.server->requests().size();
        QCOMPARE(resultOf(fx.state->_checkOrderStatus(u"7106"_s)), QString());
        // Without a driver id there is no path to ask, so the check gives an empty text and no
        // request goes out.
        QCOMPARE(fx.server->requests().size(), asked);
    }

    void aLateCheckForALeftStopCountsForNone()
    {
        // The delay leaves time for the trip to move on before this answer arrives. It reports 501
        // as delivered, which is true but belongs to a stop already left.
        fx.server->on("GET", "/api/rovento/driver-acceptances/:driverId")
            .delay(100ms)
            .reply(200, QJsonObject{{"success", true},
                                    {"acceptances", QJsonArray{QJsonObject{{"order_id", 501}, {"status", "delivered"}}}}});
        makeState({}, {QJsonObject{{"id", 501}, {"delivery_lat", 52.1}, {"delivery_lng", 13.1}},
                       QJsonObject{{"id", 502}, {"delivery_lat", 52.2}, {"delivery_lng", 13.2}},
                       QJsonObject{{"id", 503}, {"delivery_lat", 52.3}, {"delivery_lng", 13.3}}});
        // An optional, so that "no answer yet" and "answered with an empty text" stay apart.
        std::optional<QString> answer;
        // Goes through the seam without the underscore, which adds the guard to the plain check:
        // the answer is used only if the order it was asked for is still the current one.
        fx.state->checkOrderStatus(u"501"_s).then([&answer](QString status) { answer = status; });
        // The trip moves on to 502 while the check for 501 is out.
        fx.state->_synchronizeUIWithDatabaseStatus(u"delivered"_s);
        QCOMPARE(fx.state->_currentDeliveryIndex, 1);
        QVERIFY(waitUntil([&answer] { return answer.has_value(); }));
        // Passing on "delivered" here would complete 502, which nobody has delivered yet.
        QCOMPARE(*answer, QString());

        // While a completion runs the check answers nothing either.
        fx.state->_isCompletingDelivery = true;
        QCOMPARE(resultOf(fx.state->checkOrderStatus(u"502"_s)), QString());
        fx.state->_isCompletingDelivery = false;
        QCOMPARE(fx.state->_currentDeliveryIndex, 1);
    }
};

// Supplies main with an application object, whose event loop the timers and network replies need.
// The class with its Q_OBJECT stands in a .cpp file, so the generated moc code has to be included
// after it.
QTEST_MAIN(TestDriverStopDelivery)
#include "tst_driver_stop_delivery.moc"
