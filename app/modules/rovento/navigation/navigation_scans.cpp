// The QR scans at a stop: the check against the order, check-in and check-out at the pickup,
// and the way on to the next pickup or the delivery.
//
// A scan matches the order's stored QR, else its stored security code, exactly; a scan that
// does not match says so and the camera starts again. The reports after a scan are each on
// their own: a failure is printed and the stop workflow goes on. They name the driver by
// `_getDriverId`; without an id nothing is sent.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/navigation/stop_codes.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the QR scanner at a stop and turns a detected text into a step of that stop. A detection
// waits a moment, is compared with the order as the backend has it, and then goes to the failure
// path, which rearms the camera, or to the pickup or delivery handler. At a pickup `_scanPhase`
// tells the scans apart: "waiting" makes a scan the check-in, otherwise it is the check-out that
// leads to the delivery or the next pickup. `_isProcessingScan` drops further detections,
// `m_scannerRun` lets callbacks of an earlier opening be ignored, and `m_pickupStepRunning` keeps
// a second pickup step out while one is being handled.
constexpr std::chrono::milliseconds scanCheckDelay = 800ms;
constexpr std::chrono::milliseconds scanRearmDelay = 2s;
constexpr std::chrono::milliseconds scanCheckInCloseDelay = 350ms;
// Unlike the check-in delay, this one also holds back the start of the delivery phase, so
// `m_pickupStepRunning` stays set for its whole length.
constexpr std::chrono::milliseconds scanCheckOutCloseDelay = 600ms;
constexpr std::chrono::milliseconds scanReleasePause = 30ms;
constexpr std::chrono::milliseconds scanCentreDelay = 500ms;
constexpr std::chrono::milliseconds scanOrderReadLimit = 5s;

QJsonObject scanPoint(const LatLng &point)
{
    return {{u"lat"_s, point.latitude}, {u"lng"_s, point.longitude}};
}

// No order, an absent id and a null id all become 0, so a request body built from this carries 0
// rather than null.
QJsonValue scanIdOrZero(const DriverOrderRef &stop)
{
    const QJsonValue id = stop ? stop->idValue() : QJsonValue();
    return id.isUndefined() || id.isNull() ? QJsonValue(0) : id;
}

// Stopping a Qt animation leaves its current time where it was, so the time is set back to 0 as
// well; otherwise the success mark would stay partly or fully drawn after a refused scan.
void scanResetSuccess(QVariantAnimation *controller)
{
    if (!controller)
        return;
    controller->stop();
    controller->setDirection(QAbstractAnimation::Forward);
    controller->setCurrentTime(0);
}

// An empty result means only that an answer arrived, whatever its status, so the caller still has
// to look at the status. A timeout is tested first and gets its own wording whatever error text
// comes with it. The 5 seconds in that wording repeat `scanOrderReadLimit`: change both together.
QString scanFailureDescription(const HttpResponse &response)
{
    if (response.timedOut)
        return u"No answer within 5 seconds"_s;
    if (!response.errorText.isEmpty())
        return u"No connection ("_s + response.errorText.left(120) + u")"_s;
    return {};
}

} // namespace

// The current stop's order wins, then `order`, then 0. Both the check of a scan and the picked_up
// status report take their id from here.
QJsonValue NavigationModalState::scannedStopOrderId() const
{
    const QJsonValue id = _currentOrder ? _currentOrder->idValue() : QJsonValue();
    if (!id.isUndefined() && !id.isNull())
        return id;
    return scanIdOrZero(order);
}

// --- the scanner -----------------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_showQRCodeScanner()
{
    // This coroutine stays suspended for as long as the sheet is open, and the screen can be
    // destroyed in that time; members may be touched after a wait only once `self` has been
    // tested.
    QPointer<NavigationModalState> self(this);
    // One scanner at a time: a second press while it is open does nothing.
    if (!m_mounted || _showQRScanner)
        co_return;
    // The member is emptied before the pause, so nothing that runs meanwhile reaches a scanner
    // about to be deleted. The scanner itself may also go during the pause, hence the guarded
    // `held`.
    if (QrScanner *earlier = std::exchange(_scannerController, nullptr)) {
        QPointer<QrScanner> held(earlier);
        co_await QCoro::sleepFor(Platform::clock().scaled(scanReleasePause));
        if (held) {
            held->stop();
            held->deleteLater();
        }
        if (!self)
            co_return;
    }
    // Asked a second time because the pause above returns to the event loop, where another press
    // may have opened a scanner.
    if (!m_mounted || _showQRScanner)
        co_return;
    // Each opening gets its own number, and the callbacks made below keep a copy. A detection from
    // run 3 that arrives when `m_scannerRun` is already 4 is dropped.
    const quint64 run = ++m_scannerRun;
    scanResetSuccess(_scanSuccessController);
    QrScanner *scanner = Platform::qrScanning().createScanner(this);
    _scannerController = scanner;
    _scanStatusMessage.clear();
    _scannedCode.clear();
    _isProcessingScan = false;
    if (_scanProcessingNotifier)
        _scanProcessingNotifier->set(false);
    if (_scanMessageNotifier)
        _scanMessageNotifier->set(QString());
    connect(scanner, &QrScanner::failed, this, [this, run](QrScanner::Failure failure) {
        if (!m_mounted || run != m_scannerRun)
            return;
        // An unreadable picture is handled like a refused scan, with a message and a rearmed
        // camera. The other failures only tell the driver about the camera and leave the scan
        // state as it is.
        if (failure == QrScanner::Failure::UnreadablePicture) {
            _onQRCodeValidationFailure(u"The picture could not be read"_s);
            return;
        }
        // The sheet stays: a picture of the code dropped on the camera area still scans.
        const QString description = failure == QrScanner::Failure::NoCamera ? u"No camera found on this device."_s
                                                                            : u"The camera could not be opened."_s;
        consoleLine(u"❌ QR scanner camera error: "_s + description);
        if (showCameraErrorSheet)
            showCameraErrorSheet(description);
    });
    _showSecurityCode = false;
    _showQRScanner = true;
    redraw();
    _updateLiveActivity(true);
    Platform::haptics().mediumImpact();

    // A guarded handle of this run's own scanner: the object can be deleted while the sheet is
    // awaited, and the clean-up at the end must be able to notice that.
    QPointer<QrScanner> held(scanner);
    scanner->start();
    // With no sheet installed nothing is awaited, and the code below closes this run again
    // straight away.
    if (showScannerSheet) {
        // Named, not a temporary of the awaited call: its captures are released exactly once.
        std::function<void(const QString &)> onDetect = [self, run](const QString &text) {
            if (self && run == self->m_scannerRun)
                self->_onQRCodeDetected({text});
        };
        QCoro::Task<void> sheet = showScannerSheet(scanner, std::move(onDetect));
        co_await sheet;
    }
    if (!self)
        co_return;
    // Only the newest run may reset the shared scan state. `_startDeliveryPhase` and
    // `clearStopForNextLeg` lower `_showQRScanner` themselves, so another scanner can open before
    // this sheet has ended, and then these members belong to the newer run.
    if (run == m_scannerRun) {
        _closeScannerSheet = {};
        if (_scannerController == scanner)
            _scannerController = nullptr;
        if (_scanProcessingNotifier)
            _scanProcessingNotifier->set(false);
        if (_scanMessageNotifier)
            _scanMessageNotifier->set(QString());
        _showQRScanner = false;
        _scanStatusMessage.clear();
        _isProcessingScan = false;
        // A waiting start time that is still set means the driver is at the stop and not done
        // there, as after a check-in, so the arrived button comes back. Leaving the pickup clears
        // that time and hides the button.
        if (_waitingStartTime)
            _showArrivedButton = true;
        redraw();
        _updateLiveActivity(true);
    }
    // By now the current run has let go of its scanner, so it is stopped and deleted here.
    // `deleteLater` leaves the deletion to the event loop, because this code may be running inside
    // a call that came from the scanner.
    if (held && held != _scannerController) {
        held->stop();
        held->deleteLater();
    }
}

// A camera can report the same code many times in a row. The first detection raises
// `_isProcessingScan` and the rest are dropped until a failure, a check-in, or the closing or
// opening of a sheet lowers it. Only the first text of the list counts; if it is empty, the whole
// detection is ignored.
void NavigationModalState::_onQRCodeDetected(const QStringList &codes)
{
    if (!m_mounted || codes.isEmpty() || _isProcessingScan || codes.first().isEmpty())
        return;
    const QString text = codes.first();
    _isProcessingScan = true;
    _scannedCode = text;
    _scanStatusMessage = text;
    if (_scanProcessingNotifier)
        _scanProcessingNotifier->set(true);
    if (_scanMessageNotifier)
        _scanMessageNotifier->set(text);
    // The camera rests while the code is checked; `_onQRCodeValidationFailure` starts it again
    // after a refusal.
    if (_scannerController)
        _scannerController->stop();
    if (_scanSuccessController) {
        _scanSuccessController->setDirection(QAbstractAnimation::Forward);
        _scanSuccessController->start();
    }
    Platform::haptics().heavyImpact();
    redraw();
    // Passing `this` as the context cancels the call when the screen is destroyed; the `m_mounted`
    // test covers a screen that is closed but still exists.
    QTimer::singleShot(Platform::clock().scaled(scanCheckDelay), this, [this] {
        if (m_mounted)
            _validateQRCodeWithDatabase();
    });
}

// Each check reads the order from the backend and compares the scan with the codes in that answer,
// not with those of the local order. Every failure ends in `_onQRCodeValidationFailure`, a match
// in one of the two success handlers.
QCoro::Task<void> NavigationModalState::_validateQRCodeWithDatabase()
{
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    // The kind of stop, the scanned text and the order id are fixed before the first wait, because
    // the members behind them can change while the request runs.
    const bool delivery = _currentPhase == NavigationPhase::toDelivery
                          || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries);
    const QString scanned = _scannedCode;
    const QString orderId = NavigationRules::idText(scannedStopOrderId());
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_mounted)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(orderId), token,
                                                           Platform::clock().scaled(scanOrderReadLimit));
    if (!self || !m_mounted)
        co_return;
    QString error = scanFailureDescription(response);
    QJsonObject stored;
    // Each check runs only if the ones before it found no error: first the connection, then the
    // status, then the shape of the answer, then the stored code. A 404 gives "Exception: Server
    // error: 404", which the sheet shows as "❌ Validation failed: Exception: Server error: 404".
    if (error.isEmpty() && response.status != 200) {
        error = u"Exception: Server error: "_s + QString::number(response.status);
    } else if (error.isEmpty()) {
        const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
        const QJsonValue value = answer.value("order"_L1);
        // `success` has to be a real JSON boolean: the text "true" falls back to false here and
        // the answer is refused.
        if (!answer.value("success"_L1).toBool(false) || !value.isObject())
            error = u"Exception: Invalid response format"_s;
        else
            stored = value.toObject();
    }
    StopCodes::ScanMatch match = StopCodes::ScanMatch::noMatch;
    if (error.isEmpty()) {
        // An order whose stored code cannot be read is reported as a failed validation, while a
        // code that simply differs gets the plain mismatch message further down.
        match = StopCodes::matchScan(stored, scanned);
        if (match == StopCodes::ScanMatch::unreadableOrder)
            error = u"Exception: The order's stored code is not text"_s;
    }
    if (!error.isEmpty()) {
        consoleLine(u"❌ QR Code validation error: "_s + error);
        _onQRCodeValidationFailure(u"Validation failed: "_s + error);
        co_return;
    }
    if (match != StopCodes::ScanMatch::matches) {
        _onQRCodeValidationFailure(u"QR Code does not match order"_s);
        co_return;
    }
    if (delivery)
        co_await _onDeliveryQRCodeValidationSuccess();
    else
        co_await _onQRCodeValidationSuccess();
}

// Keeps the sheet open for another try. The scan state is released at once, but the camera starts
// only after `scanRearmDelay`, so the message stands for two seconds before the same code can be
// picked up again.
void NavigationModalState::_onQRCodeValidationFailure(const QString &message)
{
    if (!m_mounted)
        return;
    Platform::haptics().mediumImpact();
    scanResetSuccess(_scanSuccessController);
    _scanStatusMessage = u"❌ "_s + message;
    _isProcessingScan = false;
    if (_scanMessageNotifier)
        _scanMessageNotifier->set(_scanStatusMessage);
    if (_scanProcessingNotifier)
        _scanProcessingNotifier->set(false);
    redraw();
    const quint64 run = m_scannerRun;
    // The rearming is dropped when the sheet has closed, another run has begun, or a new scan is
    // already being checked. A picture of the code dropped within the two seconds, for instance,
    // would otherwise lose its message and have the camera start during its check.
    QTimer::singleShot(Platform::clock().scaled(scanRearmDelay), this, [this, run] {
        if (!m_mounted || !_showQRScanner || run != m_scannerRun || _isProcessingScan)
            return;
        _scanStatusMessage.clear();
        if (_scanMessageNotifier)
            _scanMessageNotifier->set(QString());
        if (_scannerController)
            _scannerController->start();
        redraw();
    });
}

// --- check-in and check-out ------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_onQRCodeValidationSuccess()
{
    if (!m_mounted)
        co_return;
    // A step contains waits, and `_scanPhase` changes in the middle of it, so a second scan let in
    // here could be taken for the wrong step.
    if (m_pickupStepRunning) {
        consoleLine(u"⚠️ Pickup scan ignored: the previous scan is still being handled"_s);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    Platform::haptics().heavyImpact();
    m_pickupStepRunning = true;
    const quint64 run = m_scannerRun;
    // Check-in. The order matters: stopping the ticker settles count and charge, the report then
    // sends the count, and only after the report has ended, well or badly, does loading begin.
    // `_waitingStartTime` must still be set, since the report sends nothing without it.
    if (_scanPhase == "waiting"_L1) {
        _stopWaitingTimer();
        co_await _saveWaitingTimeToOrder(u"seller"_s);
        if (!self || !m_mounted)
            co_return;
        _startLoadingTimer();
        _scanPhase = u"loading"_s;
        const QDateTime now = Platform::clock().now();
        _sellerCheckInAt = now;
        CheckinCheckout times;
        times.sellerCheckIn = now;
        // Not awaited. A QCoro task starts at the call and runs on after its handle is dropped, so
        // the check-in continues without waiting for the backend.
        _saveCheckinCheckout(times);
        _scanStatusMessage = u"✅ Check-in OK · Jetzt Check-out scannen"_s;
        _isProcessingScan = false;
        if (_scanMessageNotifier)
            _scanMessageNotifier->set(_scanStatusMessage);
        if (_scanProcessingNotifier)
            _scanProcessingNotifier->set(false);
        scanResetSuccess(_scanSuccessController);
        // Released before the sheet closes: from here on `_scanPhase` is "loading", and the next
        // accepted scan is the check-out.
        m_pickupStepRunning = false;
        redraw();
        QTimer::singleShot(Platform::clock().scaled(scanCheckInCloseDelay), this, [this, run] {
            if (m_mounted && run == m_scannerRun && _closeScannerSheet)
                _closeScannerSheet();
        });
        emit notice(NotificationType::success,
                    localizedText(u"Check-in successful. Now start check-out in pickup confirmation.", u"Check-in successful. Now start check-out in pickup confirmation."_s));
        co_return;
    }
    // Check-out. The loading time is reported before `_startDeliveryPhase` clears the start time
    // and the count that the report is made of.
    _stopLoadingTimer();
    co_await _saveLoadingTimeToOrder(u"seller"_s);
    if (!self || !m_mounted)
        co_return;
    _scanStatusMessage = u"✅ QR Code Verified!"_s;
    if (_scanMessageNotifier)
        _scanMessageNotifier->set(_scanStatusMessage);
    redraw();
    emit notice(NotificationType::success, localizedText(u"Check-out successful. Proceeding to delivery.", u"Check-out successful. Proceeding to delivery."_s));
    // Runs beside the closing delay. Its order id is read before its first wait, so it still names
    // this stop when the trip moves on.
    _updateOrderStatusToPickedUp();
    QTimer::singleShot(Platform::clock().scaled(scanCheckOutCloseDelay), this, [this, run] {
        if (!m_mounted)
            return;
        // Only the sheet this scan came from is closed, but the delivery starts in either case:
        // the driver may have closed or reopened the scanner during the delay, and the check-out
        // has already been accepted.
        if (run == m_scannerRun && _closeScannerSheet)
            _closeScannerSheet();
        _scanPhase = u"waiting"_s;
        _startDeliveryPhase();
    });
}

// Sets only the order's status and needs no position. The pickup itself, with the driver's
// position, is reported separately by `_markOrderAsPickedUp`.
QCoro::Task<void> NavigationModalState::_updateOrderStatusToPickedUp()
{
    const QString orderId = NavigationRules::idText(scannedStopOrderId());
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId) {
        consoleLine(u"⚠️ Status not reported: no driver id"_s);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const Json::Ordered body{{u"status"_s, u"picked_up"_s},
                             {u"picked_up_at"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
                             {u"driver_id"_s, *driverId}};
    const HttpResponse response =
        co_await sendStopReport("PUT", u"/api/rovento/orders/"_s + Http::segment(orderId) + u"/status"_s, body);
    if (!self)
        co_return;
    if (!response.isOk())
        consoleLine(u"⚠️ Order %1: status picked_up not saved: %2"_s.arg(orderId, response.statusText()));
}

// --- leaving the pickup ----------------------------------------------------------------------------

void NavigationModalState::_startDeliveryPhase()
{
    if (!m_mounted)
        return;
    // The tickers stop before the fields are cleared, because `_stopWaitingTimer` computes the
    // charge anew from the old count; a charge set to 0 before that call would come back.
    _stopWaitingTimer();
    _stopLoadingTimer();
    _waitingStartTime.reset();
    _loadingStartTime.reset();
    _waitingElapsedSeconds = 0;
    _loadingElapsedSeconds = 0;
    _totalWaitingCharges = 0.0;
    _freeTimeWarningShown = false;
    _freeTimeExpiredShown = false;
    _scanPhase = u"waiting"_s;
    const QDateTime now = Platform::clock().now();
    _sellerCheckOutAt = now;
    CheckinCheckout times;
    times.sellerCheckOut = now;
    // The stop's order id is read before this call first waits, so the time is filed under the
    // pickup being left and not under the next one.
    _saveCheckinCheckout(times);

    if (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups) {
        // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
        // frame, while captures would live in the lambda object, which is gone when this statement
        // ends.
        [](QPointer<NavigationModalState> self) -> QCoro::Task<void> {
            co_await self->_saveMultiOrderPickupCompletion();
            if (self && self->m_mounted) {
                // Held until the completion report has ended, because `_currentPickupIndex` names
                // the old stop until then. The trip moves on whether or not the report succeeded.
                self->m_pickupStepRunning = false;
                self->_proceedToNextPickup();
            }
        }(QPointer<NavigationModalState>(this));
        return;
    }
    m_pickupStepRunning = false;
    // The body is built before the call first waits, so it carries the position known now and not
    // the one `getCurrentLocation` fetches below.
    _markOrderAsPickedUp(scanIdOrZero(order));
    _currentPhase = NavigationPhase::toDelivery;
    _navigationStarted = true;
    _showSecurityCode = false;
    _showArrivedButton = false;
    _showQRScanner = false;
    _currentInstructionIndex = 0;
    redraw();
    _updateLiveActivity(true);
    // The position is fetched first so that the route and the distances start from a fresh one.
    // The first wait hands control back to the method, so saving the state and reporting the
    // delivery start do not wait for the position or the route.
    [](QPointer<NavigationModalState> self) -> QCoro::Task<void> {
        if (self->getCurrentLocation)
            co_await self->getCurrentLocation();
        if (!self || !self->m_mounted)
            co_return;
        if (self->generateRoute)
            self->generateRoute();
        if (self->updateCurrentDistanceAndTime)
            self->updateCurrentDistanceAndTime();
        // The screen is the timer's context, so the callback cannot run after its destruction;
        // that is why a bare pointer is enough inside it.
        QTimer::singleShot(Platform::clock().scaled(scanCentreDelay), self.data(), [state = self.data()] {
            if (!state->m_mounted)
                return;
            if (state->centerMapOnRoute)
                state->centerMapOnRoute();
            state->_zoomToNavigationView();
        });
    }(QPointer<NavigationModalState>(this));
    _saveNavigationState();
    _saveDeliveryPhaseStart();
    Platform::haptics().mediumImpact();
}

QCoro::Task<void> NavigationModalState::_saveDeliveryPhaseStart()
{
    // The body needs a position and a driver id, so without either nothing is sent; the delivery
    // on the screen goes on regardless.
    if (!_currentLocation) {
        consoleLine(u"⚠️ Delivery start not reported: no position yet"_s);
        co_return;
    }
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId) {
        consoleLine(u"⚠️ Delivery start not reported: no driver id"_s);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    // One time serves as the end of the pickup and the start of the delivery, so the two are equal
    // in the report.
    const QString now = NavigationRules::localDateTimeText(Platform::clock().now());
    const Json::Ordered body{{u"order_id"_s, scanIdOrZero(order)},
                             {u"driver_id"_s, *driverId},
                             {u"current_phase"_s, u"toDelivery"_s},
                             {u"navigation_started"_s, true},
                             {u"delivery_started_at"_s, now},
                             {u"pickup_completed_at"_s, now},
                             {u"current_location"_s, scanPoint(*_currentLocation)},
                             {u"pickup_location"_s, scanPoint(_pickupLocation)},
                             {u"delivery_location"_s, scanPoint(_deliveryLocation)},
                             {u"security_code"_s, StopCodes::sendableCode(_securityCode)}};
    const HttpResponse response = co_await sendStopReport("POST", u"/api/navigation/delivery-start"_s, body);
    if (!self)
        co_return;
    if (!response.isOk())
        consoleLine(u"⚠️ Delivery start not saved: "_s + response.statusText());
}

// Returns nothing on success and the reason otherwise. `_saveMultiOrderPickupCompletion` stops on
// a reason, while `_startDeliveryPhase` ignores the result. If both driver id and position are
// missing, the id is the one named.
QCoro::Task<std::optional<QString>> NavigationModalState::_markOrderAsPickedUp(QJsonValue orderId)
{
    const QString idText = NavigationRules::idText(orderId);
    std::optional<QString> failure;
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId)
        failure = u"no driver id"_s;
    else if (!_currentLocation)
        failure = u"no driver position"_s;
    if (failure) {
        consoleLine(u"❌ Order %1 not marked as picked up: %2"_s.arg(idText, *failure));
        co_return failure;
    }
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const Json::Ordered body{
        {u"driver_id"_s, *driverId},
        {u"picked_up_at"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
        {u"pickup_notes"_s,
         localizedText(u"pickedUpSuccessfullyViaNav", u"Product picked up successfully via navigation system"_s)},
        {u"pickup_location"_s, scanPoint(*_currentLocation)}};
    const HttpResponse response =
        co_await sendStopReport("POST", u"/api/rovento/orders/"_s + Http::segment(idText) + u"/mark-picked-up"_s, body);
    if (!response.errorText.isEmpty())
        failure = response.errorText;
    else if (!response.isOk())
        failure = u"Failed to mark order as picked up: "_s + QString::number(response.status);
    if (failure)
        consoleLine(u"❌ Order %1 not marked as picked up: %2"_s.arg(idText, *failure));
    co_return failure;
}

// Sends two reports for one pickup of a trip: the order itself, then the trip's progress. The
// second goes out only after the first succeeded, so progress is not reported for an order that
// was not marked as picked up.
QCoro::Task<void> NavigationModalState::_saveMultiOrderPickupCompletion()
{
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const QJsonValue batchId = scanIdOrZero(order);
    const int index = _currentPickupIndex;
    const bool inside = index >= 0 && index < _allOrders.size();
    // An index outside the list falls back to the trip's own id: with two orders, index 2 gives
    // `batchId`.
    const QJsonValue currentId = inside ? scanIdOrZero(_allOrders.at(index)) : batchId;
    const std::optional<QString> failure = co_await _markOrderAsPickedUp(currentId);
    if (!self)
        co_return;
    if (failure)
        co_return;
    // Asked again because driver id and position may have changed during the wait. If one is
    // missing now, only the progress report is left out.
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId || !_currentLocation) {
        consoleLine(u"⚠️ Multi-order navigation save error (order pickup still recorded): "_s
                    + (driverId ? u"no driver position"_s : u"no driver id"_s));
        co_return;
    }
    const LatLng pickup = index >= 0 && index < _pickupLocations.size() ? _pickupLocations.at(index) : _pickupLocation;
    // `next_phase` looks one pickup ahead. With three pickups, index 1 gives 2 < 3 and stays with
    // "multiOrderPickups"; index 2 gives 3 < 3, which is false, and so "multiOrderDeliveries".
    // `_proceedToNextPickup` decides by the same comparison after raising the index.
    const Json::Ordered body{
        {u"order_id"_s, batchId},
        {u"driver_id"_s, *driverId},
        {u"pickup_index"_s, index},
        {u"current_pickup_order_id"_s, currentId},
        {u"pickup_completed_at"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
        {u"current_phase"_s, u"multiOrderPickups"_s},
        {u"next_phase"_s, index + 1 < _pickupLocations.size() ? u"multiOrderPickups"_s : u"multiOrderDeliveries"_s},
        {u"pickup_location"_s, scanPoint(pickup)},
        {u"driver_location"_s, scanPoint(*_currentLocation)}};
    const HttpResponse response = co_await sendStopReport("POST", u"/api/navigation/multi-order/pickup-completed"_s, body);
    if (!response.errorText.isEmpty())
        consoleLine(u"⚠️ Multi-order navigation save error (order pickup still recorded): "_s + response.errorText);
    else if (!response.isOk())
        consoleLine(u"⚠️ Multi-order pickup progress refused: "_s + BackendApi::bodyExcerpt(response.body));
}

void NavigationModalState::_proceedToNextPickup()
{
    if (!m_mounted)
        return;
    ++_currentPickupIndex;
    clearStopForNextLeg();
    // `clearStopForNextLeg` leaves the check-in and check-out times alone, so they are cleared
    // here; otherwise the next stop would begin with those of the last one.
    _sellerCheckInAt.reset();
    _sellerCheckOutAt.reset();
    // After the last of three pickups the index goes from 2 to 3 and the deliveries begin at 0.
    // The index then stays at the list's size, so code that uses it has to test the range first.
    if (_currentPickupIndex >= _pickupLocations.size()) {
        _currentPhase = NavigationPhase::multiOrderDeliveries;
        _currentDeliveryIndex = 0;
    }
    redraw();
    // Comes after index and phase are final, because it asks for the route of the new leg and
    // saves the state.
    followNextLeg();
    Platform::haptics().mediumImpact();
}
