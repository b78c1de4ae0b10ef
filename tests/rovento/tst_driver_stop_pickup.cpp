// The pickup stop against the fake backend: the one code reader and the department rule, the
// arrival with its reports, the code loaders, the scans (match, mismatch and re-arm, read
// failures, several codes in a frame, empty text), check-in and check-out with their reports,
// a batch moving to its next pickup and then to its deliveries, the reopening routines, and
// closing the scanner or the whole screen while a check is under way.
#include "modules/rovento/navigation/stop_codes.h"
#include "modules/rovento/shell/driver_signals.h"
#include "navigation_state_fixture.h"
#include "shared/navigation/route_result.h"
#include "support/fake_qr_scanning.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Stands in for the view's sheets: each open is counted and stays open until the test (or the
// state's own close function) closes it.
class FakeStopSheets final : public QObject {
public:
    // The counts only grow within one object. A test starts from zero because openAt() builds a
    // new FakeStopSheets for each state, so a test that opens a second state also loses its
    // earlier counts.
    int pickupOpens = 0;
    int scannerOpens = 0;
    int deliveryOpens = 0;
    QStringList cameraErrors;
    // Each opening puts a new promise here, and closing finishes it without clearing the optional.
    // An engaged optional therefore means "was opened at least once", not "is open now".
    std::optional<RoutePromise> pickupOpen;
    std::optional<RoutePromise> scannerOpen;

    // The hooks capture this object by plain pointer, so it has to outlive the state that holds
    // them. openAt() and cleanup() both replace or tear down the state before they let go of the
    // old sheets.
    void install(NavigationModalState *state)
    {
        m_state = state;
        state->showPickupSheet = [this] { return showPickup(); };
        state->showScannerSheet = [this](QrScanner *scanner, std::function<void(const QString &)> onDetect) {
            return showScanner(scanner, std::move(onDetect));
        };
        // The camera error and the delivery sheet are only recorded. They hold no promise open, so
        // closeAll() has nothing to wait for on their account.
        state->showCameraErrorSheet = [this](const QString &description) { cameraErrors << description; };
        state->openDeliveryBottomSheet = [this] { ++deliveryOpens; };
    }
    // Both halves are needed: before the first opening there is no promise, and after a close the
    // promise is still there but finished.
    bool pickupIsOpen() const { return pickupOpen && !pickupOpen->isFinished(); }
    bool scannerIsOpen() const { return scannerOpen && !scannerOpen->isFinished(); }
    void closePickup()
    {
        // The check covers a sheet that was never opened. One that was opened and closed keeps its
        // finished promise, so a repeated close, as from closeAll() after a test closed the sheet
        // itself, calls complete() on it again.
        if (pickupOpen)
            pickupOpen->complete();
    }
    void dismissScanner()
    {
        if (scannerOpen)
            scannerOpen->complete();
    }
    // Closes whatever is open and waits until every opener has gone on.
    void closeAll()
    {
        closePickup();
        dismissScanner();
        // Completing a promise only lets the waiting coroutine resume, which may happen later. The
        // count reaches zero once both show functions are past their co_await, and only then can
        // this object be destroyed without a suspended coroutine still using it.
        [this] { QVERIFY(waitUntil([this] { return running == 0; })); }();
    }
    // Openers that have started and not yet finished, for both sheets together. It is raised
    // before the wait and lowered as the last step after it.
    int running = 0;

private:
    QCoro::Task<void> showPickup()
    {
        ++pickupOpens;
        ++running;
        pickupOpen.emplace();
        // The future is taken into a local before waiting, so this coroutine follows its own
        // opening even if pickupOpen is filled again for a later one.
        const RouteFuture closed = pickupOpen->future();
        co_await closed;
        --running;
    }
    // Plays the scanner sheet: it passes camera detections on to the state for as long as the
    // sheet is open, and finishes when either the test or the state closes it.
    QCoro::Task<void> showScanner(QrScanner *scanner, std::function<void(const QString &)> onDetect)
    {
        ++scannerOpens;
        ++running;
        scannerOpen.emplace();
        const RouteFuture closed = scannerOpen->future();
        const QMetaObject::Connection detections = connect(scanner, &QrScanner::detected, this, onDetect);
        // This gives the state its way to close the sheet by itself, which the check-in relies on.
        // The scanner closes after a good scan without the test calling dismissScanner().
        if (m_state)
            m_state->_closeScannerSheet = [this] { dismissScanner(); };
        co_await closed;
        // Without this the connection would outlast the sheet, and after a reopening one detection
        // could be delivered once for each earlier opening of the same scanner.
        disconnect(detections);
        --running;
    }

    // A QPointer turns null when the state is destroyed, so an opening that comes after that skips
    // setting the close function instead of writing to a dead object.
    QPointer<NavigationModalState> m_state;
};

// Wraps an order in the envelope the order route answers with. Passing false for success keeps the
// order in place, so a test can show that the flag alone is enough to reject the answer.
QJsonObject orderAnswer(const QJsonObject &order, bool success = true)
{
    return {{"success", success}, {"order", order}};
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and once per row where a
// matching _data function exists. Every row therefore gets its own server, state and sheets, and
// rows can't influence each other.
class TestDriverStopPickup : public QObject {
    Q_OBJECT

private:
    NavigationStateFixture f;
    FakeQrScanning *cameras = nullptr;
    std::unique_ptr<FakeStopSheets> sheets;

    QList<FakeRequest> requestsTo(QByteArrayView method, const QString &path) const { return f.server->requests(method, path); }

    // A state for `screenOrder` with the fakes installed, standing at its pickup with a fix.
    void openAt(DriverOrderRef screenOrder)
    {
        // The old sheets are closed first, while the old state still exists, so that its suspended
        // openers can finish against a living object.
        if (sheets)
            sheets->closeAll();
        if (f.state) {
            // The load counter is static and shared by every state. Waiting for zero keeps a late
            // answer for the old state from reaching it after destruction, and from being counted
            // against the new one.
            f.state->dispose();
            QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        }
        f.state = std::make_unique<NavigationModalState>(std::move(screenOrder), nullptr, nullptr);
        f.state->_mapController = new MapController(f.state.get());
        f.state->_mapController->setViewportSize(QSizeF(800, 600));
        // The pickup and the driver's fix differ by 0.0001 degrees on each axis, roughly 13
        // metres, so the driver stands at the stop. The values also differ enough for a test to
        // tell which one a report carries: 52.4997 is the driver, 52.4785 the delivery.
        f.state->_pickupLocation = {52.4996, 13.4187};
        f.state->_deliveryLocation = {52.4785, 13.438};
        f.state->_currentLocation = LatLng{52.4997, 13.4188};
        // The assignment destroys the previous fake only now, after the state whose hooks pointed
        // at it has been replaced.
        sheets = std::make_unique<FakeStopSheets>();
        sheets->install(f.state.get());
    }

    // Opens the scanner and reads `text` as the camera would.
    void scan(const QString &text)
    {
        // A scanner that is still closing would make the next call a no-op, since only one can be
        // up at a time. A failed QVERIFY here returns from this helper alone, and the calling test
        // carries on, already marked as failed.
        QVERIFY(waitUntil([this] { return !f.state->_showQRScanner; }));
        f.state->_showQRCodeScanner();
        // The sheet being open isn't enough: the text is injected only once the camera runs, as a
        // real detection could not come earlier.
        QVERIFY(waitUntil([this] { return sheets->scannerIsOpen() && cameras->last() && cameras->last()->isActive(); }));
        // The detection is handled inside this call, so a test may check _isProcessingScan right
        // after scan() without waiting.
        cameras->last()->inject(text);
    }

    // Waits until the check has given its verdict.
    void waitForVerdict()
    {
        // The marks are what distinguish a verdict from any progress text shown during the check.
        // A failure message is cleared again when the camera is re-armed, so callers should
        // compare the text immediately after this returns.
        QVERIFY(waitUntil([this] {
            const QString &message = f.state->_scanStatusMessage;
            return message.startsWith(u"❌"_s) || message.startsWith(u"✅"_s);
        }));
    }

    // Builds orders with the ids 501, 502 and so on. The fixed timestamp becomes part of the
    // batch's own id, which the reports are expected to carry as multi_1700000000000.
    DriverOrderRef batchOf(int count)
    {
        DriverOrderList orders;
        for (int i = 0; i < count; ++i)
            orders << std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 501 + i}, {"status", "accepted"}});
        return DriverOrderRecord::batch(orders, 1700000000000);
    }
    void makeBatch(int count)
    {
        // This must come first, because it replaces f.state. Anything set on the state before it
        // would be lost.
        openAt(batchOf(count));
        f.state->_isMultiOrderMode = true;
        f.state->_allOrders = f.state->order->batchOrders();
        // Stop i lies at latitude 52.50 + i * 0.01, so the second pickup is at 52.51, the value
        // the arrival report is checked against.
        for (int i = 0; i < count; ++i)
            f.state->_pickupLocations << LatLng{52.50 + i * 0.01, 13.41};
        // One delivery is enough whatever the number of pickups: the tests only follow the batch
        // up to the start of its deliveries.
        f.state->_deliveryLocations << LatLng{52.47, 13.43};
        f.state->_currentPhase = NavigationPhase::multiOrderPickups;
    }

private slots:
    void init()
    {
        f.setUp({{"id", 7106}, {"status", "accepted"}});
        cameras = FakeQrScanning::install();
        // The driver id is stored as text, while the reports are expected to send it as the number
        // 42. Tests that need an unknown driver remove this key.
        f.fakes.preferences->setString(u"user_id"_s, u"42"_s);
        // These are the answers of a backend where all goes well. A test that wants a refusal, a
        // delay or silence registers the same route again. Reading an order has no default here,
        // so each test that needs its code adds that route itself.
        f.server->on("POST", u"/api/navigation/start"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("GET", u"/api/navigation/active/:id"_s).reply(200, QJsonObject{{"success", true}, {"hasActiveNavigation", false}});
        f.server->on("POST", u"/api/navigation/arrived"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("POST", u"/api/navigation/multi-order/arrived-pickup"_s).reply(201, QJsonObject{{"success", true}});
        f.server->on("POST", u"/api/navigation/delivery-start"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("POST", u"/api/navigation/multi-order/pickup-completed"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("PUT", u"/api/rovento/orders/:id/status"_s).reply(200, QJsonObject{{"success", true}});
        f.server->on("POST", u"/api/rovento/orders/:id/mark-picked-up"_s).reply(200, QJsonObject{{"success", true}});
        // Reopens the fixture's order in a state that has the fake sheets installed. The order is
        // passed by value as a shared reference, so it survives the destruction of the state it is
        // read from.
        openAt(f.state->order);
    }
    void cleanup()
    {
        if (sheets)
            sheets->closeAll();
        // The state goes before the sheets, because its hooks still point at them. Resetting the
        // sheets first would leave those hooks dangling during the teardown.
        f.tearDown();
        sheets.reset();
    }

    // --- the rules --------------------------------------------------------------------------------

    void theCodeReaderTakesTheFirstUsableValue_data()
    {
        // The rows fix the order of the keys: securityCode, then security_code, then the QR
        // fields, and the nested order only after those. An unusable value doesn't end the search,
        // it passes it on to the next key.
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("code");   // empty: none
        QTest::newRow("securityCode first") << QJsonObject{{"securityCode", "4711"}, {"security_code", "9"}, {"qrCode", "Q"}} << u"4711"_s;
        QTest::newRow("an empty one is passed over") << QJsonObject{{"securityCode", ""}, {"security_code", "0815"}} << u"0815"_s;
        QTest::newRow("a picture is never a code")
            << QJsonObject{{"securityCode", ""}, {"security_code", "data:image/png;base64,AAAA"}, {"qrCode", "PICK-7"}} << u"PICK-7"_s;
        // The reader turns a number into text, but the scan check further down treats a stored
        // number as unreadable. The two rules differ on purpose of these rows, so a change to one
        // must not be carried over to the other.
        QTest::newRow("a number reads as its digits") << QJsonObject{{"security_code", 4711}} << u"4711"_s;
        QTest::newRow("the placeholders are no code")
            << QJsonObject{{"securityCode", "Loading..."}, {"security_code", "Code not found"}, {"qr_code", "R-1"}} << u"R-1"_s;
        QTest::newRow("the nested order last") << QJsonObject{{"qrCode", QJsonValue::Null}, {"order", QJsonObject{{"security_code", "5150"}}}}
                                               << u"5150"_s;
        QTest::newRow("a list is no text") << QJsonObject{{"securityCode", QJsonArray{1}}, {"qrCode", "Q-2"}} << u"Q-2"_s;
        // The nested "order" is text here, so the reader must check its type before looking
        // inside.
        QTest::newRow("nothing anywhere") << QJsonObject{{"id", 7}, {"order", "not a map"}} << QString();
        QTest::newRow("only pictures") << QJsonObject{{"qrCode", "data:image/jpeg;base64,/9j/"}} << QString();
    }
    void theCodeReaderTakesTheFirstUsableValue()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, code);
        const std::optional<QString> read = StopCodes::readCode(fields);
        // An absent code and an empty one look the same after value_or(). That is enough here
        // because the rows use the empty string to mean none.
        QCOMPARE(read.value_or(QString()), code);
        // The screen's own reader says "Loading..." where there is none.
        QCOMPARE(f.state->_extractSecurityCodeFromOrder(DriverOrderRecord(fields)), code.isEmpty() ? u"Loading..."_s : code);
    }

    void departmentsAreTidied_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("department");   // empty: none
        QTest::newRow("trimmed, capitals kept") << QJsonValue(u"  Halle 3b "_s) << u"Halle 3b"_s;
        // The value is trimmed before it is compared with the words that mean "none". In the other
        // order " 0 " would pass as a real department.
        QTest::newRow("zero with blanks") << QJsonValue(u" 0 "_s) << QString();
        QTest::newRow("null in any case") << QJsonValue(u"NuLL"_s) << QString();
        QTest::newRow("undefined") << QJsonValue(u"Undefined"_s) << QString();
        QTest::newRow("blank") << QJsonValue(u"   "_s) << QString();
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("a number as its text") << QJsonValue(12) << u"12"_s;
        // A number is turned into text first and then follows the text rules, so 0 becomes "0" and
        // counts as none, while 12 stays "12".
        QTest::newRow("the number zero") << QJsonValue(0) << QString();
    }
    void departmentsAreTidied()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, department);
        QCOMPARE(NavigationModalState::_normalizedDepartmentValue(value).value_or(QString()), department);
    }

    void theDepartmentComesFromItsFirstMeaningfulKey()
    {
        // The first key holds the word "null" and is passed over, the second gives "Tor 4" after
        // trimming, and the third is never reached.
        QCOMPARE(StopCodes::departmentOf({{"department", "null"}, {"seller_department", " Tor 4 "}, {"sellerDepartment", "X"}}), u"Tor 4"_s);
        QCOMPARE(StopCodes::departmentOf({{"department", "0"}}), std::nullopt);
    }

    void scansMatchExactly_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("match");
        // The enum values travel as int, which the data table and QCOMPARE handle without
        // registering the enum type with Qt.
        const int yes = int(StopCodes::ScanMatch::matches);
        const int no = int(StopCodes::ScanMatch::noMatch);
        const int bad = int(StopCodes::ScanMatch::unreadableOrder);
        QTest::newRow("the stored QR") << QJsonObject{{"qrCode", "PICK-7106"}, {"securityCode", "4711"}} << u"PICK-7106"_s << yes;
        // Either stored code is enough. A QR that differs doesn't fail the scan until the security
        // code has been compared too.
        QTest::newRow("the security code when the QR differs")
            << QJsonObject{{"qrCode", "PICK-7106"}, {"securityCode", "4711"}} << u"4711"_s << yes;
        QTest::newRow("aliases") << QJsonObject{{"qr_code", "Q"}, {"security_code", "S"}} << u"S"_s << yes;
        QTest::newRow("case differs") << QJsonObject{{"qrCode", "pick-7106"}} << u"PICK-7106"_s << no;
        // Unlike departments, scanned text is not trimmed: " 4711" and "4711" are different codes.
        QTest::newRow("a blank around it") << QJsonObject{{"securityCode", "4711"}} << u" 4711"_s << no;
        QTest::newRow("both empty") << QJsonObject{{"qrCode", ""}, {"securityCode", ""}} << u"x"_s << no;
        // An empty scan against an order without codes would be equal if both were compared as
        // empty strings. Absent values have to be left out of the comparison, or anything
        // unreadable would open every order that has no code.
        QTest::newRow("both absent match nothing, not even empty") << QJsonObject{} << QString() << no;
        QTest::newRow("a placeholder stored is no code") << QJsonObject{{"securityCode", "Loading..."}} << u"Loading..."_s << no;
        // This is a third outcome besides match and no match: the digits agree, yet the stored
        // value has the wrong type, so the check itself fails.
        QTest::newRow("a stored number fails the check") << QJsonObject{{"securityCode", 4711}} << u"4711"_s << bad;
        QTest::newRow("null counts as absent") << QJsonObject{{"qrCode", QJsonValue::Null}, {"qr_code", "Q"}} << u"Q"_s << yes;
    }
    void scansMatchExactly()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, scanned);
        QFETCH(int, match);
        QCOMPARE(int(StopCodes::matchScan(stored, scanned)), match);
    }

    // --- arrival ----------------------------------------------------------------------------------

    void theArrivalReportsItsStop_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<int>("pickupIndex");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("phase");
        // These lists are compared as a whole with the keys of the sent body, so an added, missing
        // or reordered key fails the test.
        const QStringList single{u"order_id"_s,        u"driver_id"_s,         u"arrived_at_pickup"_s, u"arrived_at"_s,
                                 u"current_phase"_s,   u"security_code_shown"_s, u"pickup_location"_s, u"driver_location"_s};
        const QStringList multi{u"order_id"_s,         u"driver_id"_s,          u"pickup_index"_s,    u"current_pickup_order_id"_s,
                                u"arrived_at_pickup"_s, u"current_phase"_s,     u"security_code_shown"_s, u"pickup_location"_s,
                                u"driver_location"_s};
        QTest::newRow("one order") << false << 0 << u"/api/navigation/arrived"_s << single << int(NavigationPhase::atPickup);
        // A batch stays in its own pickup phase on arrival and doesn't switch to atPickup as a
        // single order does.
        QTest::newRow("a batch's second pickup") << true << 1 << u"/api/navigation/multi-order/arrived-pickup"_s << multi
                                                 << int(NavigationPhase::multiOrderPickups);
        // With two orders, index 5 points at nothing. The arrival then falls back to the
        // single-order report and phase, and the current order becomes the screen's own.
        QTest::newRow("a batch index outside its orders") << true << 5 << u"/api/navigation/arrived"_s << single
                                                          << int(NavigationPhase::atPickup);
    }
    void theArrivalReportsItsStop()
    {
        QFETCH(bool, batch);
        QFETCH(int, pickupIndex);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        QFETCH(int, phase);
        if (batch) {
            makeBatch(2);
            f.state->_currentPickupIndex = pickupIndex;
            // The wildcard route answers every order id with the same body, which also serves the
            // row whose index lies outside the batch.
            f.server->on("GET", u"/api/rovento/orders/:id"_s).reply(200, orderAnswer({{"id", 502}, {"securityCode", "2222"}}));
        } else {
            f.server->on("GET", u"/api/rovento/orders/7106"_s).reply(200, orderAnswer({{"id", 7106}, {"securityCode", "4711"}}));
        }
        // finish() returns although the pickup sheet is still open, so the arrival starts the
        // sheet but doesn't wait for it to close.
        finish(f.state->_markAsArrived());

        const QList<FakeRequest> reports = requestsTo("POST", path);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().header("Authorization"), QByteArray("Bearer driver-token"));
        QCOMPARE(reports.first().jsonKeys(), keys);
        const QJsonObject body = reports.first().jsonObject();
        QCOMPARE(body.value("driver_id"_L1), QJsonValue(42));
        QCOMPARE(body.value("driver_location"_L1).toObject().value("lat"_L1).toDouble(), 52.4997);
        QCOMPARE(int(f.state->_currentPhase), phase);
        QCOMPARE(f.state->_scanPhase, u"waiting"_s);
        QVERIFY(!f.state->_showArrivedButton);
        QVERIFY(f.state->_navigationStarted);
        QCOMPARE(sheets->pickupOpens, 1);
        if (path.contains("multi-order"_L1)) {
            QCOMPARE(body.value("order_id"_L1).toString(), u"multi_1700000000000"_s);
            QCOMPARE(body.value("current_pickup_order_id"_L1), QJsonValue(502));
            QCOMPARE(body.value("pickup_index"_L1), QJsonValue(1));
            // The same key has two types: a batch sends arrived_at_pickup as text, a single order
            // sends it as true.
            QVERIFY(body.value("arrived_at_pickup"_L1).isString());
            QCOMPARE(body.value("pickup_location"_L1).toObject().value("lat"_L1).toDouble(), 52.51);
            // The pointers are compared, not the contents: the current order has to be the very
            // record in the batch, since later writes to it must show up there.
            QCOMPARE(f.state->_currentOrder.get(), f.state->_allOrders.at(1).get());
        } else {
            QCOMPARE(body.value("arrived_at_pickup"_L1), QJsonValue(true));
            QCOMPARE(body.value("current_phase"_L1), QJsonValue(u"atPickup"_s));
            QCOMPARE(f.state->_currentOrder.get(), f.state->order.get());
        }
        if (!batch) {
            QCOMPARE(f.state->_securityCode, u"4711"_s);
            // The loaded code is also written into the order record, so code that reads the order
            // instead of the screen field finds the same value.
            QCOMPARE(f.state->order->textOf(u"security_code"), u"4711"_s);
        }
    }

    void anArrivalWithoutAFixOrADriverSendsNothingButGoesOn_data()
    {
        QTest::addColumn<bool>("fix");
        QTest::addColumn<bool>("driver");
        QTest::newRow("no fix") << false << true;
        QTest::newRow("no driver id") << true << false;
    }
    void anArrivalWithoutAFixOrADriverSendsNothingButGoesOn()
    {
        QFETCH(bool, fix);
        QFETCH(bool, driver);
        // Each row takes away exactly one of the two things the report needs. With no fix or no
        // driver id the report is skipped, while the code is still loaded and the sheet still
        // opens.
        if (!fix)
            f.state->_currentLocation.reset();
        if (!driver)
            f.fakes.preferences->remove(u"user_id"_s);
        f.server->on("GET", u"/api/rovento/orders/7106"_s).reply(200, orderAnswer({{"securityCode", "4711"}}));
        finish(f.state->_markAsArrived());
        QVERIFY(requestsTo("POST", u"/api/navigation/arrived"_s).isEmpty());
        QCOMPARE(f.state->_securityCode, u"4711"_s);
        QCOMPARE(int(f.state->_currentPhase), int(NavigationPhase::atPickup));
        QCOMPARE(sheets->pickupOpens, 1);
    }

    void aRefusedArrivalKeepsTheStop()
    {
        // Replaces the good answer from init(). The refused report must not hold up the driver:
        // phase, scan phase and sheet end up as after an accepted one.
        f.server->on("POST", u"/api/navigation/arrived"_s).reply(500, QJsonObject{{"error", "down"}});
        f.server->on("GET", u"/api/rovento/orders/7106"_s).reply(200, orderAnswer({{"securityCode", "4711"}}));
        finish(f.state->_markAsArrived());
        QCOMPARE(requestsTo("POST", u"/api/navigation/arrived"_s).size(), 1);
        QCOMPARE(int(f.state->_currentPhase), int(NavigationPhase::atPickup));
        QCOMPARE(f.state->_scanPhase, u"waiting"_s);
        QCOMPARE(sheets->pickupOpens, 1);
        QVERIFY(sheets->pickupIsOpen());
        QVERIFY(f.state->_isPickupSheetOpen);
    }

    void anOrderWithoutAnIdGetsAFourDigitCode_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("no id") << QJsonObject{{"status", "accepted"}};
        // An id of 0, as a number or as the text "0", counts as no id at all, whichever of the two
        // id keys holds it.
        QTest::newRow("id 0") << QJsonObject{{"id", 0}};
        QTest::newRow("id \"0\"") << QJsonObject{{"order_id", "0"}};
    }
    void anOrderWithoutAnIdGetsAFourDigitCode()
    {
        QFETCH(QJsonObject, fields);
        openAt(std::make_shared<DriverOrderRecord>(fields));
        finish(f.state->_markAsArrived());
        bool number = false;
        // toInt() gives 0 for text that is no number, so the flag is checked first to tell "not a
        // number" from a number out of range.
        const int code = f.state->_securityCode.toInt(&number);
        QVERIFY(number);
        // The range excludes codes below 1000, so the code always has four digits and no leading
        // zero gets lost.
        QVERIFY(code >= 1000 && code <= 9999);
        // No code is asked for an order that is none.
        for (const FakeRequest &request : f.server->requests())
            QVERIFY2(request.method != "GET" || !request.path.startsWith("/api/rovento/orders/"_L1), qPrintable(request.path));
    }

    void aSecondArrivalOnlyBringsTheSheetBack()
    {
        // A waiting time that is already set marks the stop as arrived at. The next press then
        // only hides the button and shows the sheet, without a second report.
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        f.state->_showArrivedButton = true;
        finish(f.state->_markAsArrived());
        QVERIFY(!f.state->_showArrivedButton);
        QCOMPARE(sheets->pickupOpens, 1);
        QVERIFY(requestsTo("POST", u"/api/navigation/arrived"_s).isEmpty());
        // Already open: it stays the one sheet.
        finish(f.state->_markAsArrived());
        QCOMPARE(sheets->pickupOpens, 1);
        sheets->closePickup();
        // The open flag is cleared only after the sheet's coroutine has resumed, so the test has
        // to wait for it.
        QVERIFY(waitUntil([this] { return !f.state->_isPickupSheetOpen; }));
    }

    void aSecondPressDuringTheArrivalStartsNothingNew()
    {
        // The delay keeps the first arrival under way while the second press comes in.
        f.server->on("GET", u"/api/rovento/orders/7106"_s).delay(100ms).reply(200, orderAnswer({{"securityCode", "4711"}}));
        QCoro::Task<void> first = f.state->_markAsArrived();
        // The waiting time is set before the arrival first suspends. That is what the second press
        // runs into; if it were set after the report, both presses would send one.
        QVERIFY(f.state->_waitingStartTime.has_value());
        finish(f.state->_markAsArrived());
        finish(std::move(first));
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        QCOMPARE(requestsTo("POST", u"/api/navigation/arrived"_s).size(), 1);
        QCOMPARE(sheets->pickupOpens, 1);
        QCOMPARE(f.state->_securityCode, u"4711"_s);
    }

    // --- the code loaders -------------------------------------------------------------------------

    void theStopsCodeLoaderAnswersOrKeeps_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("written");   // into the order map; empty: untouched
        // The security code is empty, so the loader has to fall through to the QR code. The result
        // is written to both spellings of the security code in the order.
        const QByteArray found = QJsonDocument(orderAnswer({{"securityCode", ""}, {"qrCode", "PICK-7106"}})).toJson();
        QTest::newRow("a code") << 200 << found << true << u"PICK-7106"_s << u"PICK-7106"_s;
        QTest::newRow("only a picture")
            << 200 << QJsonDocument(orderAnswer({{"securityCode", "data:image/png;base64,AA"}})).toJson() << true << u"Code not found"_s
            << QString();
        QTest::newRow("success false") << 200 << QJsonDocument(orderAnswer({{"securityCode", "4711"}}, false)).toJson() << true
                                       << u"Code not found"_s << QString();
        QTest::newRow("refused") << 404 << QByteArray("{}") << true << u"Code not found"_s << QString();
        QTest::newRow("malformed") << 200 << QByteArray("{\"order\": {") << true << u"Code not found"_s << QString();
        // The status of 0 is not sent, since this row uses noAnswer(). It is the one case that
        // keeps the earlier code on screen: every answer without a usable code replaces it with
        // "Code not found".
        QTest::newRow("no answer in time") << 0 << QByteArray() << false << u"earlier"_s << QString();
    }
    void theStopsCodeLoaderAnswersOrKeeps()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answers);
        QFETCH(QString, shown);
        QFETCH(QString, written);
        FakeRoute &route = f.server->on("GET", u"/api/rovento/orders/7106"_s);
        if (answers)
            route.replyRaw(status, body);
        else
            route.noAnswer();
        f.state->_currentOrder = f.state->order;
        f.state->_securityCode = u"earlier"_s;
        finish(f.state->_loadSecurityCodeFromDatabase());
        QCOMPARE(f.state->_securityCode, shown);
        // The order starts without a code, so an empty text shows that a failed load wrote
        // nothing, not even the "Code not found" placeholder.
        QCOMPARE(f.state->order->textOf(u"securityCode"), written);
        QCOMPARE(f.state->order->textOf(u"security_code"), written);
    }

    void theLoaderForAGivenOrderLeavesTheScreenOnFailure()
    {
        f.server->on("GET", u"/api/rovento/orders/A%2F7"_s).reply(404, QJsonObject{});
        f.state->_securityCode = u"earlier"_s;
        // This loader reports failure through its result and leaves the screen field alone, where
        // _loadSecurityCodeFromDatabase() would show "Code not found" for the same 404.
        QVERIFY(!resultOf(f.state->_loadSecurityCodeFromDatabaseForCurrentOrder(QJsonValue(u"A/7"_s))));
        QCOMPARE(f.state->_securityCode, u"earlier"_s);
        // The id is one path segment.
        QCOMPARE(f.server->requests().size(), 1);
        // The slash in the id must be sent as %2F, or the server would see two segments. The
        // expected text is 25 characters long, so taking 27 also catches anything appended to the
        // id.
        QCOMPARE(f.server->requests().first().rawPath.left(27), QByteArray("/api/rovento/orders/A%2F7"));
    }

    void aBatchLoadsTheCodeOfItsCurrentStop()
    {
        makeBatch(2);
        f.state->_currentPickupIndex = 1;
        f.server->on("GET", u"/api/rovento/orders/502"_s).reply(200, orderAnswer({{"security_code", "2222"}}));
        finish(f.state->_loadSecurityCodeFromDatabase());
        QCOMPARE(f.state->_securityCode, u"2222"_s);
        QCOMPARE(f.state->_allOrders.at(1)->textOf(u"securityCode"), u"2222"_s);
        // Only the order at the current index receives the code. Writing it to the first one as
        // well would let its code open the wrong stop.
        QCOMPARE(f.state->_allOrders.at(0)->textOf(u"securityCode"), QString());
    }

    void aPlaceholderIsNeverSaved()
    {
        f.state->_navigationStarted = true;
        f.state->_securityCode = u"Loading..."_s;
        finish(f.state->_saveNavigationState());
        const QList<FakeRequest> saves = requestsTo("POST", u"/api/navigation/start"_s);
        QCOMPARE(saves.size(), 1);
        // The key is still sent, with an empty text in place of the placeholder. Otherwise a
        // restored trip could show "Loading..." as though it were a code.
        QCOMPARE(saves.first().jsonObject().value("security_code"_L1), QJsonValue(QString()));
    }

    // --- scans ------------------------------------------------------------------------------------

    void aScanGetsItsVerdict_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("scanPhase");
        const QByteArray stored = QJsonDocument(orderAnswer({{"qrCode", "PICK-7106"}, {"securityCode", "4711"}})).toJson();
        // A good scan moves the scan phase from waiting to loading, which makes the next good scan
        // the check-out. A failed one leaves the phase at waiting so the driver can try again.
        QTest::newRow("the QR checks in") << 200 << stored << u"PICK-7106"_s << u"✅ Check-in OK · Jetzt Check-out scannen"_s
                                          << u"loading"_s;
        QTest::newRow("the security code checks in when the QR differs")
            << 200 << stored << u"4711"_s << u"✅ Check-in OK · Jetzt Check-out scannen"_s << u"loading"_s;
        QTest::newRow("another code") << 200 << stored << u"pick-7106"_s << u"❌ QR Code does not match order"_s << u"waiting"_s;
        QTest::newRow("refused read") << 404 << QByteArray("{}") << u"4711"_s
                                      << u"❌ Validation failed: Exception: Server error: 404"_s << u"waiting"_s;
        // The status is 200 and success is true, but there is no order to compare with. It gives
        // the same message as a body that can't be parsed.
        QTest::newRow("no order") << 200 << QByteArray("{\"success\":true}") << u"4711"_s
                                  << u"❌ Validation failed: Exception: Invalid response format"_s << u"waiting"_s;
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":tr") << u"4711"_s
                                   << u"❌ Validation failed: Exception: Invalid response format"_s << u"waiting"_s;
    }
    void aScanGetsItsVerdict()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, scanned);
        QFETCH(QString, message);
        QFETCH(QString, scanPhase);
        f.server->on("GET", u"/api/rovento/orders/7106"_s).replyRaw(status, body);
        f.state->_currentOrder = f.state->order;
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        scan(scanned);
        // The processing flag, its notifier and the stopped camera are checked before the answer
        // arrives. Together they keep the next frame from starting a second check.
        QVERIFY(f.state->_isProcessingScan);
        QCOMPARE(f.state->_scanProcessingNotifier->value(), true);
        QVERIFY(!cameras->last()->isActive());
        waitForVerdict();
        QCOMPARE(f.state->_scanStatusMessage, message);
        QCOMPARE(f.state->_scanMessageNotifier->value(), message);
        QCOMPARE(f.state->_scanPhase, scanPhase);
        QVERIFY(!f.state->_isProcessingScan);
        if (scanPhase == "loading"_L1) {
            QVERIFY(f.state->_sellerCheckInAt.has_value());
            // The check-in closes the scanner; the next opening leads to the check-out.
            QVERIFY(waitUntil([this] { return !sheets->scannerIsOpen() && !f.state->_showQRScanner; }));
            QVERIFY(f.state->_showArrivedButton);
            QCOMPARE(f.state->_scanStatusMessage, QString());
        } else {
            // A failure re-arms the camera and clears its message; the sheet stays.
            const int starts = cameras->last()->starts;
            QVERIFY(waitUntil([this, starts] { return cameras->last()->starts > starts; }));
            QVERIFY(cameras->last()->isActive());
            QCOMPARE(f.state->_scanStatusMessage, QString());
            QVERIFY(sheets->scannerIsOpen());
            QVERIFY(!f.state->_sellerCheckInAt);
        }
        sheets->dismissScanner();
        QVERIFY(waitUntil([this] { return !f.state->_showQRScanner; }));
    }

    void aReadThatTakesTooLongFailsTheCheck()
    {
        f.server->on("GET", u"/api/rovento/orders/7106"_s).noAnswer();
        scan(u"4711"_s);
        waitForVerdict();
        // Only the beginning is compared, because the rest of the message is the text of the
        // timeout error.
        QVERIFY(f.state->_scanStatusMessage.startsWith(u"❌ Validation failed: "_s));
        QCOMPARE(f.state->_scanPhase, u"waiting"_s);
        sheets->dismissScanner();
    }

    void onlyTheFirstTextOfAFrameCountsAndEmptyTextNone()
    {
        // The delay keeps the check open long enough for another detection to arrive during it.
        f.server->on("GET", u"/api/rovento/orders/7106"_s).delay(100ms).reply(200, orderAnswer({{"qrCode", "A"}}));
        scan(QString());
        // The first text is empty, so the whole frame is dropped. The "A" behind it would match
        // the order, but it isn't looked at.
        f.state->_onQRCodeDetected({QString(), u"A"_s});
        QVERIFY(!f.state->_isProcessingScan);
        QVERIFY(cameras->last()->isActive());
        // Here "B" is checked and "A" is ignored. As the stored code is "A", the mismatch below
        // proves that the first text was used.
        f.state->_onQRCodeDetected({u"B"_s, u"A"_s});
        QVERIFY(f.state->_isProcessingScan);
        f.state->_onQRCodeDetected({u"A"_s});   // while checking: ignored
        waitForVerdict();
        QCOMPARE(f.state->_scanStatusMessage, u"❌ QR Code does not match order"_s);
        // One read of the order for all these detections shows that neither the empty frames nor
        // the one sent during the check reached the backend.
        QCOMPARE(requestsTo("GET", u"/api/rovento/orders/7106"_s).size(), 1);
        sheets->dismissScanner();
    }

    void oneScannerAtATime()
    {
        f.state->_showQRCodeScanner();
        QVERIFY(waitUntil([this] { return sheets->scannerIsOpen(); }));
        f.state->_showQRCodeScanner();
        // Gives a second sheet the time to appear, since the scanner opens asynchronously and an
        // immediate count would prove little.
        QTest::qWait(20);
        QCOMPARE(sheets->scannerOpens, 1);
        QCOMPARE(cameras->scanners.size(), 1);
        sheets->dismissScanner();
        // Closing releases the camera.
        QVERIFY(waitUntil([this] { return cameras->last() == nullptr; }));
        QCOMPARE(f.state->_scannerController, nullptr);
    }

    void aCameraFailureShowsItsSheet()
    {
        f.state->_showQRCodeScanner();
        QVERIFY(waitUntil([this] { return sheets->scannerIsOpen(); }));
        cameras->last()->fail(QrScanner::Failure::NoCamera);
        // The failure is handled inside fail(), so the error can be counted without waiting.
        QCOMPARE(sheets->cameraErrors.size(), 1);
        // The scanner sheet stays for a picture of the code.
        QVERIFY(sheets->scannerIsOpen());
        sheets->dismissScanner();
    }

    // --- check-in and check-out -------------------------------------------------------------------

    void checkInThenCheckOutLeavesThePickup()
    {
        f.server->on("GET", u"/api/rovento/orders/7106"_s).reply(200, orderAnswer({{"qrCode", "PICK-7106"}}));
        f.state->_currentOrder = f.state->order;
        f.state->_currentPhase = NavigationPhase::atPickup;
        // Leaves the placeholder on screen so that the delivery start below can be checked for not
        // sending it.
        f.state->_securityCode = u"Loading..."_s;
        f.state->_waitingStartTime = QDateTime::currentDateTime();
        scan(u"PICK-7106"_s);
        QVERIFY(waitUntil([this] { return f.state->_scanPhase == "loading"_L1 && !sheets->scannerIsOpen(); }));
        // The check-in alone must not mark the order as picked up. That report belongs to the
        // second scan.
        QVERIFY(requestsTo("PUT", u"/api/rovento/orders/7106/status"_s).isEmpty());

        // The same code is scanned again. The scan phase, not the text, decides that it is a
        // check-out this time.
        scan(u"PICK-7106"_s);
        QVERIFY(waitUntil([this] { return f.state->_currentPhase == NavigationPhase::toDelivery; }));
        QVERIFY(!sheets->scannerIsOpen());
        QCOMPARE(f.state->_scanPhase, u"waiting"_s);
        QVERIFY(!f.state->_waitingStartTime && !f.state->_loadingStartTime);
        QVERIFY(f.state->_sellerCheckOutAt.has_value());
        QVERIFY(!f.state->_showArrivedButton && !f.state->_showQRScanner);
        // The phase may change before every report has reached the server, so the requests are
        // waited for instead of counted at once.
        QVERIFY(waitUntil([this] {
            return requestsTo("POST", u"/api/navigation/delivery-start"_s).size() == 1
                   && requestsTo("POST", u"/api/rovento/orders/7106/mark-picked-up"_s).size() == 1
                   && requestsTo("PUT", u"/api/rovento/orders/7106/status"_s).size() == 1;
        }));
        const QJsonObject status = requestsTo("PUT", u"/api/rovento/orders/7106/status"_s).first().jsonObject();
        QCOMPARE(status.value("status"_L1), QJsonValue(u"picked_up"_s));
        QCOMPARE(status.value("driver_id"_L1), QJsonValue(42));
        const FakeRequest mark = requestsTo("POST", u"/api/rovento/orders/7106/mark-picked-up"_s).first();
        QCOMPARE(mark.jsonKeys(), (QStringList{u"driver_id"_s, u"picked_up_at"_s, u"pickup_notes"_s, u"pickup_location"_s}));
        QCOMPARE(mark.jsonObject().value("pickup_notes"_L1), QJsonValue(u"Product picked up successfully via navigation system"_s));
        const QJsonObject start = requestsTo("POST", u"/api/navigation/delivery-start"_s).first().jsonObject();
        QCOMPARE(start.value("order_id"_L1), QJsonValue(7106));
        QCOMPARE(start.value("current_phase"_L1), QJsonValue(u"toDelivery"_s));
        // The placeholder never leaves the screen.
        QCOMPARE(start.value("security_code"_L1), QJsonValue(QString()));
        QCOMPARE(start.value("delivery_location"_L1).toObject().value("lat"_L1).toDouble(), 52.4785);
    }

    void aSecondCheckOutWhileTheFirstRunsIsIgnored()
    {
        f.state->_currentOrder = f.state->order;
        // In the loading phase a validated scan means check-out, so the test can call the success
        // handler directly without scanning for the check-in first.
        f.state->_scanPhase = u"loading"_s;
        finish(f.state->_onQRCodeValidationSuccess());
        // A scan from a reopened scanner before the pickup has been left.
        finish(f.state->_onQRCodeValidationSuccess());
        // The reports are counted only after the phase has changed and no load is left, so a
        // duplicate sent late would still be seen.
        QVERIFY(waitUntil([this] { return f.state->_currentPhase == NavigationPhase::toDelivery; }));
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        QCOMPARE(requestsTo("PUT", u"/api/rovento/orders/7106/status"_s).size(), 1);
        QCOMPARE(requestsTo("POST", u"/api/rovento/orders/7106/mark-picked-up"_s).size(), 1);
        QCOMPARE(requestsTo("POST", u"/api/navigation/delivery-start"_s).size(), 1);
    }

    // A refused report, and one the backend never answers (held to the screen's limit), both
    // let the driver go on to the delivery.
    void aRefusedPickupReportStillLeavesForTheDelivery_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("refused") << true;
        QTest::newRow("never answered") << false;
    }
    void aRefusedPickupReportStillLeavesForTheDelivery()
    {
        QFETCH(bool, answered);
        // Registering the routes again replaces the defaults from init(). Both pickup reports fail
        // in the same way within a row.
        FakeRoute &mark = f.server->on("POST", u"/api/rovento/orders/:id/mark-picked-up"_s);
        FakeRoute &status = f.server->on("PUT", u"/api/rovento/orders/:id/status"_s);
        if (answered) {
            mark.reply(500, QJsonObject{});
            status.reply(500, QJsonObject{});
        } else {
            mark.noAnswer();
            status.noAnswer();
        }
        f.server->on("GET", u"/api/rovento/orders/7106"_s).reply(200, orderAnswer({{"securityCode", "4711"}}));
        f.state->_currentOrder = f.state->order;
        f.state->_scanPhase = u"loading"_s;
        scan(u"4711"_s);
        QVERIFY(waitUntil([this] { return f.state->_currentPhase == NavigationPhase::toDelivery; }));
        // The delivery start is sent even though neither pickup report succeeded, so the backend
        // still learns that the driver has moved on.
        QVERIFY(waitUntil([this] { return requestsTo("POST", u"/api/navigation/delivery-start"_s).size() == 1; }));
    }

    void aDeliveryPhaseScanNeverChecksInAtThePickup()
    {
        f.server->on("GET", u"/api/rovento/orders/7106"_s).reply(200, orderAnswer({{"qrCode", "PICK-7106"}}));
        f.state->_currentPhase = NavigationPhase::toDelivery;
        // With this scan phase a matching code would check in at a pickup. The delivery phase
        // alone has to prevent that.
        f.state->_scanPhase = u"waiting"_s;
        scan(u"PICK-7106"_s);
        QVERIFY(waitUntil([this] { return requestsTo("GET", u"/api/rovento/orders/7106"_s).size() == 1; }));
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        // The checks below expect that nothing happened, so they need some time in which a late
        // effect could show itself.
        QTest::qWait(50);
        // The scan is the buyer's door, not the pickup: nothing of the pickup is recorded.
        QVERIFY(!f.state->_sellerCheckInAt);
        QVERIFY(requestsTo("POST", u"/api/rovento/orders/7106/mark-picked-up"_s).isEmpty());
        QCOMPARE(int(f.state->_currentPhase), int(NavigationPhase::toDelivery));
        sheets->dismissScanner();
    }

    void dismissingTheScannerMidCheckStillChecksIn()
    {
        // The answer takes long enough for the sheet to be dismissed while the check is still
        // waiting for it.
        f.server->on("GET", u"/api/rovento/orders/7106"_s).delay(150ms).reply(200, orderAnswer({{"qrCode", "PICK-7106"}}));
        f.state->_currentOrder = f.state->order;
        scan(u"PICK-7106"_s);
        sheets->dismissScanner();
        QVERIFY(waitUntil([this] { return !f.state->_showQRScanner; }));
        // The check belongs to the screen and not to the sheet, so closing the sheet doesn't
        // cancel it and its result is still recorded.
        QVERIFY(waitUntil([this] { return f.state->_scanPhase == "loading"_L1; }));
        QVERIFY(f.state->_sellerCheckInAt.has_value());
        // Nothing is left to re-arm or close.
        QTest::qWait(150);
        QCOMPARE(sheets->scannerOpens, 1);
    }

    void closingTheScreenMidCheckStopsEverything()
    {
        f.server->on("GET", u"/api/rovento/orders/7106"_s).delay(150ms).reply(200, orderAnswer({{"qrCode", "PICK-7106"}}));
        f.state->_currentOrder = f.state->order;
        // In this phase the matching code would check out, send reports and change the phase, so
        // every one of those effects would be visible if the closed screen went on.
        f.state->_scanPhase = u"loading"_s;
        scan(u"PICK-7106"_s);
        // Makes sure the read is really under way before the screen closes; otherwise the test
        // might only show that no check was started.
        QVERIFY(waitUntil([this] { return requestsTo("GET", u"/api/rovento/orders/7106"_s).size() == 1; }));
        f.state->dispose();
        QVERIFY(waitUntil([] { return NavigationModalState::loadsInFlight() == 0; }));
        QTest::qWait(100);
        QCOMPARE(f.state->_scanPhase, u"loading"_s);
        // The test never sets a phase, so this is the one the state started with.
        QCOMPARE(int(f.state->_currentPhase), int(NavigationPhase::toPickup));
        QVERIFY(requestsTo("PUT", u"/api/rovento/orders/7106/status"_s).isEmpty());
        QVERIFY(requestsTo("POST", u"/api/navigation/delivery-start"_s).isEmpty());
        sheets->dismissScanner();
    }

    // --- a batch ----------------------------------------------------------------------------------

    void aBatchVisitsItsPickupsThenItsDeliveries()
    {
        makeBatch(2);
        f.server->on("GET", u"/api/rovento/orders/:id"_s).reply(200, orderAnswer({{"qrCode", "BATCH"}}));
        for (int stop = 0; stop < 2; ++stop) {
            // The test sets the current order itself, because it skips the arrival that would
            // normally choose it.
            f.state->_currentOrder = f.state->_allOrders.at(stop);
            f.state->_scanPhase = u"loading"_s;
            scan(u"BATCH"_s);
            // The index rises to 1 after the first stop and to 2 after the last. Being past the
            // last pickup is what sends the batch on to its deliveries.
            QVERIFY(waitUntil([this, stop] { return f.state->_currentPickupIndex == stop + 1; }));
        }
        QCOMPARE(int(f.state->_currentPhase), int(NavigationPhase::multiOrderDeliveries));
        QCOMPARE(f.state->_currentDeliveryIndex, 0);
        // The two times belong to a single stop. If they were kept, the next stop would look as if
        // it had been checked in and out already.
        QVERIFY(!f.state->_sellerCheckInAt && !f.state->_sellerCheckOutAt);
        const QList<FakeRequest> progress = requestsTo("POST", u"/api/navigation/multi-order/pickup-completed"_s);
        QCOMPARE(progress.size(), 2);
        // The phase sent is the one that follows the finished stop: more pickups after the first
        // of two, deliveries after the second.
        QCOMPARE(progress.at(0).jsonObject().value("next_phase"_L1), QJsonValue(u"multiOrderPickups"_s));
        QCOMPARE(progress.at(1).jsonObject().value("next_phase"_L1), QJsonValue(u"multiOrderDeliveries"_s));
        QCOMPARE(progress.at(1).jsonObject().value("current_pickup_order_id"_L1), QJsonValue(502));
        QCOMPARE(progress.at(1).jsonObject().value("order_id"_L1), QJsonValue(u"multi_1700000000000"_s));
        QCOMPARE(requestsTo("POST", u"/api/rovento/orders/501/mark-picked-up"_s).size(), 1);
        QCOMPARE(requestsTo("POST", u"/api/rovento/orders/502/mark-picked-up"_s).size(), 1);
        // A batch's pickups are reported by the batch, not as a delivery start.
        QVERIFY(requestsTo("POST", u"/api/navigation/delivery-start"_s).isEmpty());
    }

    void aBatchShorterThanItsIndexReportsTheBatch()
    {
        makeBatch(1);
        // The second location makes index 1 a valid stop although the batch holds only one order.
        // With no order to name, the reports use the batch's own id instead.
        f.state->_pickupLocations << LatLng{52.6, 13.5};
        f.state->_currentPickupIndex = 1;
        finish(f.state->_saveMultiOrderPickupCompletion());
        QCOMPARE(requestsTo("POST", u"/api/rovento/orders/multi_1700000000000/mark-picked-up"_s).size(), 1);
        const QList<FakeRequest> progress = requestsTo("POST", u"/api/navigation/multi-order/pickup-completed"_s);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().jsonObject().value("current_pickup_order_id"_L1), QJsonValue(u"multi_1700000000000"_s));
    }

    void aFailedBatchPickupSkipsTheProgressButMovesOn()
    {
        makeBatch(2);
        f.server->on("POST", u"/api/rovento/orders/:id/mark-picked-up"_s).reply(500, QJsonObject{});
        f.state->_scanPhase = u"loading"_s;
        f.state->_startDeliveryPhase();
        QVERIFY(waitUntil([this] { return f.state->_currentPickupIndex == 1; }));
        // The progress report depends on the pickup having been marked, so a refusal leaves it
        // out. The driver still moves to the next stop.
        QVERIFY(requestsTo("POST", u"/api/navigation/multi-order/pickup-completed"_s).isEmpty());
        // One of the two pickups is still ahead, so the batch remains in its pickup phase.
        QCOMPARE(int(f.state->_currentPhase), int(NavigationPhase::multiOrderPickups));
    }

    // --- reopening --------------------------------------------------------------------------------

    void resumeScanReopensTheStopsSheet_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("scanPhase");
        QTest::addColumn<int>("pickups");
        QTest::addColumn<int>("deliveries");
        // The scan phase decides whether a sheet comes back at all, and the navigation phase
        // decides which of the two it is.
        QTest::newRow("loading at a pickup") << int(NavigationPhase::atPickup) << u"loading"_s << 1 << 0;
        QTest::newRow("loading at a delivery") << int(NavigationPhase::toDelivery) << u"loading"_s << 0 << 1;
        QTest::newRow("waiting") << int(NavigationPhase::atPickup) << u"waiting"_s << 0 << 0;
    }
    void resumeScanReopensTheStopsSheet()
    {
        QFETCH(int, phase);
        QFETCH(QString, scanPhase);
        QFETCH(int, pickups);
        QFETCH(int, deliveries);
        f.state->_currentPhase = NavigationPhase(phase);
        f.state->_scanPhase = scanPhase;
        f.state->_reopenActiveScanBottomSheet();
        // The rows that expect no sheet need this wait too, so that a late opening is counted.
        QTest::qWait(10);
        QCOMPARE(sheets->pickupOpens, pickups);
        QCOMPARE(sheets->deliveryOpens, deliveries);
        sheets->closePickup();
    }

    void theRestoreReopensOnce_data()
    {
        QTest::addColumn<bool>("timer");
        QTest::addColumn<bool>("scannerOpen");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("afterward");   // after a second call with the scanner closed
        QTest::newRow("a running stop: once per screen") << true << false << 1 << 1;
        QTest::newRow("no stop timer") << false << false << 0 << 0;
        // A call that opens nothing because the scanner is up must not use up the one restore per
        // screen, so the second call still opens the sheet.
        QTest::newRow("the scanner is up: the guard stays clear") << true << true << 0 << 1;
    }
    void theRestoreReopensOnce()
    {
        QFETCH(bool, timer);
        QFETCH(bool, scannerOpen);
        QFETCH(int, opens);
        QFETCH(int, afterward);
        f.state->_currentPhase = NavigationPhase::atPickup;
        f.state->_scanPhase = u"loading"_s;
        if (timer)
            f.state->_loadingStartTime = QDateTime::currentDateTime();
        // Only the flag is set, no scanner is opened, so the test can clear it by hand before the
        // second call.
        f.state->_showQRScanner = scannerOpen;
        f.state->_restoreActiveScanSheetIfNeeded();
        QVERIFY(waitUntil([this, opens] { return sheets->pickupOpens == opens; }));
        // When no opening is expected, the condition above holds at once. The extra wait and
        // second count catch a sheet that opens too late or twice.
        QTest::qWait(10);
        QCOMPARE(sheets->pickupOpens, opens);
        sheets->closePickup();
        QVERIFY(waitUntil([this] { return !f.state->_isPickupSheetOpen; }));
        f.state->_showQRScanner = false;
        f.state->_restoreActiveScanSheetIfNeeded();
        QTest::qWait(10);
        QVERIFY(waitUntil([this, afterward] { return sheets->pickupOpens == afterward; }));
        QTest::qWait(10);
        QCOMPARE(sheets->pickupOpens, afterward);
        sheets->closePickup();
    }

    void closingThePickupSheetSavesTheTrip()
    {
        f.state->_navigationStarted = true;
        f.state->_showPickupBottomSheet();
        // The flag is set before the call returns, which lets a second call see that the sheet is
        // already open.
        QVERIFY(f.state->_isPickupSheetOpen);
        sheets->closePickup();
        QVERIFY(waitUntil([this] { return !f.state->_isPickupSheetOpen; }));
        // Closing the sheet saves the trip in two places: once to the backend and once in the
        // preferences, checked below.
        QVERIFY(waitUntil([this] { return requestsTo("POST", u"/api/navigation/start"_s).size() == 1; }));
        QVERIFY(f.fakes.preferences->contains(u"quick_navigation_state"_s));
    }
};

// The test class is declared in this .cpp file, so the moc output has to be included below it.
// Without that the Q_OBJECT code is missing and the program doesn't link.
QTEST_MAIN(TestDriverStopPickup)
#include "tst_driver_stop_pickup.moc"
