// Arrival at a delivery: the arrival reports, the buyer-scan poll, the driver's own scan and the
// completion of the delivery.
//
// The buyer scans the sheet's QR twice with their own device; the backend records check-in and
// check-out and the 3 s poll sees them. The driver may also scan the buyer's code. Both ways
// can start a completion: `_isCompletingDelivery` lets one run, and the poll's once-flags keep
// overlapping answers from acting twice. A completion that fails leaves the stop where it was
// (timers and poll stopped) and says why; one whose mark the backend took completes even when
// the check after it does not answer.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/delivery_stop_rules.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds deliveryPollPeriod = 3s;
// Longer than the poll period, so requests can overlap: one sent at 3 s may answer as late as 8 s,
// while the tick at 6 s has already sent the next. The once-flags in _checkDeliveryBuyerScanStatus
// are there for this.
constexpr std::chrono::milliseconds deliveryCheckLimit = 5s;
constexpr std::chrono::milliseconds deliveryScannerRearm = 900ms;
constexpr std::chrono::milliseconds deliveryCheckoutClose = 600ms;

QString deliveryNow()
{
    return NavigationRules::localDateTimeText(Platform::clock().now());
}

} // namespace

// Fills the callbacks through which other parts of the screen reach the delivery code. They
// capture `this`, so they must not be called after the screen is destroyed.
void NavigationModalState::installDeliverySeams()
{
    // Lambdas that only forward: a coroutine lambda's captures would die with the function.
    checkOrderStatus = [this](QString orderId) { return checkStatusOfCurrentStop(std::move(orderId)); };
    synchronizeUIWithDatabaseStatus = [this](QString status) { _synchronizeUIWithDatabaseStatus(std::move(status)); };
    // The pickup's Resume scan and the restore reopen the delivery sheet at the door.
    openDeliveryBottomSheet = [this] { _showDeliveryBottomSheet(); };
}

DriverOrderRef NavigationModalState::deliveryStopOrder() const
{
    // Null when neither order is set, so callers test the result before using it.
    return _currentOrder ? _currentOrder : order;
}

QString NavigationModalState::deliveryStopOrderIdText() const
{
    const DriverOrderRef stop = deliveryStopOrder();
    const QString id = stop ? stop->idText() : QString();
    // An id of "0" counts as none. Empty text is thus the one sign of a missing order that the
    // poll, the code lookup and the completion have to test.
    return id == "0"_L1 ? QString() : id;
}

DriverOrderRef NavigationModalState::deliveryBatchOrder() const
{
    // Goes by the delivery index instead of _currentOrder, and gives null outside the list: with
    // three orders, index 3 has no record.
    if (_currentDeliveryIndex >= 0 && _currentDeliveryIndex < _allOrders.size())
        return _allOrders.at(_currentDeliveryIndex);
    return nullptr;
}

QCoro::Task<void> NavigationModalState::_markArrivedAtDelivery()
{
    const bool deliveryPhase =
        _currentPhase == NavigationPhase::toDelivery || _currentPhase == NavigationPhase::multiOrderDeliveries;
    // Back at a stop already under way ("Resume Scan"): only the sheet again.
    if (_waitingStartTime && deliveryPhase && (_scanPhase == "waiting"_L1 || _scanPhase == "loading"_L1)) {
        // The timers, the elapsed seconds and the scan phase stay untouched on this path. Running
        // the full arrival again would reset the waiting time already counted.
        _showArrivedButton = false;
        redraw();
        _showDeliveryBottomSheet();
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    _showArrivedButton = false;
    _navigationStarted = true;
    if (_isMultiOrderMode && _currentDeliveryIndex < _allOrders.size()) {
        // Set before the reports and the code lookup, since deliveryStopOrder() reads
        // _currentOrder and would otherwise still name the previous stop.
        _currentOrder = _allOrders.at(_currentDeliveryIndex);
        _currentPhase = NavigationPhase::multiOrderDeliveries;
    } else {
        _currentOrder = order;
        _currentPhase = NavigationPhase::toDelivery;
    }
    // Clears what an earlier stop, such as the pickup, left behind. It has to come before
    // _startWaitingTimer, or the old times and charges would run on into this stop.
    _waitingStartTime.reset();
    _loadingStartTime.reset();
    _waitingElapsedSeconds = 0;
    _loadingElapsedSeconds = 0;
    _totalWaitingCharges = 0.0;
    _freeTimeWarningShown = false;
    _freeTimeExpiredShown = false;
    // Also raised when a completion begins, so the number differs before and after a stop is
    // finished.
    ++m_deliveryStopGeneration;
    redraw();

    Platform::haptics().heavyImpact();
    _scanPhase = u"waiting"_s;
    // Started ahead of the awaits below, so the waiting time counts from the driver's press and
    // not from when the backend answers.
    _startWaitingTimer();
    _updateLiveActivity(true);
    _saveWaitingStartToOrder(u"buyer"_s);

    // Without an order id there is nothing to look up, so the code has to come from the record in
    // hand. With an id the lookup is awaited, because the sheet's QR address is built from
    // _securityCode.
    if (deliveryStopOrderIdText().isEmpty()) {
        _securityCode = _extractSecurityCodeFromCurrentOrder();
        redraw();
    } else {
        co_await _loadSecurityCodeFromDatabaseForCurrentOrder();
        if (!self || !mounted())
            co_return;
    }

    // The report and the saved state come before the sheet. A report that fails is printed and the
    // sheet still opens.
    co_await _saveArrivalAtDeliveryStatus();
    if (!self || !mounted())
        co_return;
    co_await _saveNavigationState();
    if (!self || !mounted())
        co_return;
    _saveNavigationStateToSharedPreferences();
    _showDeliveryBottomSheet();
}

QString NavigationModalState::_extractSecurityCodeFromCurrentOrder()
{
    // Returns a usable code from the record at once. Otherwise it starts the lookup without
    // waiting, provided there is an order id, and returns the placeholder for the meantime.
    const DriverOrderRef stop = deliveryStopOrder();
    const QString code = stop ? _extractSecurityCodeFromOrder(*stop) : QString();
    if (DeliveryStopRules::isUsableCode(code))
        return code;
    if (!deliveryStopOrderIdText().isEmpty())
        _loadSecurityCodeFromDatabaseForCurrentOrder();
    return u"Loading..."_s;
}

QCoro::Task<void> NavigationModalState::_saveArrivalAtDeliveryStatus()
{
    if (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries) {
        co_await _saveMultiOrderDeliveryArrival();
        co_return;
    }
    const std::optional<qint64> driverId = _getDriverId();
    // Without a driver id or a location no report is sent, and the arrival carries on without it.
    if (!driverId || !_currentLocation)
        co_return;
    RunningLoad load(this);
    const DriverOrderRef stop = deliveryStopOrder();
    const Json::Ordered body{{u"order_id"_s, DeliveryStopRules::idOrZero(stop.get())},
                             {u"driver_id"_s, *driverId},
                             {u"arrived_at_delivery"_s, true},
                             {u"arrived_at"_s, deliveryNow()},
                             {u"current_phase"_s, u"atDelivery"_s},
                             {u"security_code_shown"_s, true},
                             {u"delivery_location"_s, DeliveryStopRules::pointJson(_deliveryLocation)},
                             {u"driver_location"_s, DeliveryStopRules::pointJson(*_currentLocation)}};
    const HttpResponse response = co_await sendStopReport("POST", u"/api/navigation/arrived-delivery"_s, body);
    // A report never stops the stop: a failure is printed only.
    if (!response.isOk())
        consoleLine(u"❌ Error saving arrival at delivery: "_s + response.statusText());
}

QCoro::Task<void> NavigationModalState::_saveMultiOrderDeliveryArrival()
{
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId || !_currentLocation)
        co_return;
    RunningLoad load(this);
    // The body names two orders: `order_id` is the order the screen was opened with,
    // `current_delivery_order_id` the one at this delivery index. When the index has no record,
    // both carry the screen's id.
    const DriverOrderRef batchOrder = deliveryBatchOrder();
    const QJsonValue screenId = DeliveryStopRules::idOrZero(order.get());
    const LatLng point = _currentDeliveryIndex >= 0 && _currentDeliveryIndex < _deliveryLocations.size()
                             ? _deliveryLocations.at(_currentDeliveryIndex)
                             : _deliveryLocation;
    const Json::Ordered body{{u"order_id"_s, screenId},
                             {u"driver_id"_s, *driverId},
                             {u"delivery_index"_s, _currentDeliveryIndex},
                             {u"current_delivery_order_id"_s, batchOrder ? DeliveryStopRules::idOrZero(batchOrder.get()) : screenId},
                             {u"arrived_at_delivery"_s, deliveryNow()},
                             {u"current_phase"_s, u"multiOrderDeliveries"_s},
                             {u"security_code_shown"_s, _showSecurityCode},
                             {u"delivery_location"_s, DeliveryStopRules::pointJson(point)},
                             {u"driver_location"_s, DeliveryStopRules::pointJson(*_currentLocation)}};
    const HttpResponse response = co_await sendStopReport("POST", u"/api/navigation/multi-order/arrived-delivery"_s, body);
    if (!response.isOk())
        consoleLine(u"❌ Error saving multi-order delivery arrival: "_s + response.statusText());
}

QCoro::Task<void> NavigationModalState::_showDeliveryBottomSheet()
{
    if (_isDeliverySheetOpen)
        co_return;
    // Set before the first suspension, so a second call while the sheet is open returns at the top
    // instead of opening another sheet and restarting the poll.
    _isDeliverySheetOpen = true;
    _startDeliveryPolling();
    redraw();
    if (!showDeliverySheet)
        co_return;
    QPointer<NavigationModalState> self(this);
    // Resumes when the sheet's task ends, so the lines after it are the clean-up for a closed
    // sheet. The screen may have gone along with the sheet, hence the test of self.
    co_await showDeliverySheet();
    if (!self)
        co_return;
    _isDeliverySheetOpen = false;
    redraw();
    // A finished trip keeps nothing: its session is gone and stays gone.
    if (mounted() && _currentPhase != NavigationPhase::completed) {
        _saveNavigationState();
        _saveNavigationStateToSharedPreferences();
    }
}

void NavigationModalState::deliverySheetCloseButton()
{
    // Ends the poll but leaves the stop's timers and phase alone. The arrived button comes back,
    // and pressing it takes the short way through _markArrivedAtDelivery, which reopens the sheet
    // and the poll.
    _stopDeliveryPolling();
    _showArrivedButton = true;
    redraw();
}

QString NavigationModalState::_generateDeliveryQRData() const
{
    return DeliveryStopRules::buyerScanAddress(ApiConfig::baseUrl(), deliveryStopOrderIdText(), _securityCode);
}

void NavigationModalState::_startDeliveryPolling()
{
    // A restart, not a resume: the old timer ends, both once-flags are cleared, and the raised run
    // number makes answers to earlier requests stale. The first request goes out one full period
    // later, not at once.
    stopTicker(_deliveryPollingTimer);
    _buyerCheckInHandled = false;
    _buyerCheckOutHandled = false;
    ++m_deliveryPollRun;
    _deliveryPollingTimer = new QTimer(this);
    _deliveryPollingTimer->setInterval(Platform::clock().scaled(deliveryPollPeriod));
    connect(_deliveryPollingTimer, &QTimer::timeout, this, [this] {
        if (!m_mounted) {
            _stopDeliveryPolling();
            return;
        }
        _checkDeliveryBuyerScanStatus();
    });
    _deliveryPollingTimer->start();
}

void NavigationModalState::_stopDeliveryPolling()
{
    stopTicker(_deliveryPollingTimer);
}

QCoro::Task<void> NavigationModalState::_checkDeliveryBuyerScanStatus()
{
    // Kept in a local so that the answer can be compared with the stop that is current when it
    // arrives.
    const QString orderId = deliveryStopOrderIdText();
    if (orderId.isEmpty())
        co_return;
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    const quint64 run = m_deliveryPollRun;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(orderId) + u"/delivery-scan-status"_s, token,
                                 Platform::clock().scaled(deliveryCheckLimit));
    // An answer to an earlier run (the sheet was opened again) or for another stop is stale.
    if (!self || !m_mounted || run != m_deliveryPollRun || orderId != deliveryStopOrderIdText())
        co_return;
    const std::optional<DeliveryStopRules::BuyerScan> scan = DeliveryStopRules::buyerScanFrom(response.status, response.body);
    // An answer that cannot be read as a scan state changes nothing; the next tick asks again.
    if (!scan)
        co_return;
    // Check-in comes before check-out because one answer may carry both, when the buyer scans
    // twice between two polls. Then this block ends the waiting and starts the unloading time, and
    // the next block stops it again and completes the delivery.
    if (scan->checkedIn && !_buyerCheckInHandled) {
        _buyerCheckInHandled = true;
        // A check-in time already known, for instance from the driver's own scan, is kept.
        // Otherwise the backend's time is used, or the present when it sent none.
        if (!_buyerCheckInAt)
            _buyerCheckInAt = scan->checkInAt.value_or(Platform::clock().now());
        // The driver's own scan may have checked in already: its unloading time runs on.
        if (_scanPhase != "loading"_L1) {
            _stopWaitingTimer();
            _saveWaitingTimeToOrder(u"buyer"_s);
            _startLoadingTimer();
            _scanPhase = u"loading"_s;
            Platform::haptics().heavyImpact();
        }
        redraw();
    }
    if (scan->checkedOut && !_buyerCheckOutHandled) {
        // Set before the completion starts, so an overlapping answer that also reports the
        // check-out cannot start it a second time.
        _buyerCheckOutHandled = true;
        _stopDeliveryPolling();
        if (scan->checkOutAt)
            _buyerCheckOutAt = scan->checkOutAt;
        _stopLoadingTimer();
        _saveLoadingTimeToOrder(u"buyer"_s);
        Platform::haptics().heavyImpact();
        _completeCurrentDeliveryAsync();
    }
}

QCoro::Task<void> NavigationModalState::_onDeliveryQRCodeValidationSuccess()
{
    QPointer<NavigationModalState> self(this);
    Platform::haptics().heavyImpact();
    // The phase decides what a valid scan means: in "waiting" it is the check-in, otherwise the
    // check-out. The same code scanned twice therefore takes the stop through both.
    if (_scanPhase == "waiting"_L1) {
        // Set before the await, so a poll answer that reports this check-in meanwhile does not
        // stop the waiting and save it a second time.
        _buyerCheckInHandled = true;
        _stopWaitingTimer();
        // Awaited before the phase changes, so the waiting time is dealt with before the unloading
        // time starts.
        co_await _saveWaitingTimeToOrder(u"buyer"_s);
        if (!self || !mounted())
            co_return;
        _startLoadingTimer();
        _scanPhase = u"loading"_s;
        _buyerCheckInAt = Platform::clock().now();
        CheckinCheckout times;
        times.buyerCheckIn = _buyerCheckInAt;
        _saveCheckinCheckout(times);
        _scanStatusMessage = u"✅ Check-in OK · Jetzt Check-out scannen"_s;
        _scannedCode = _scanStatusMessage;
        // The sheet stays open for the check-out, so the processing state is released and the
        // success animation rewound; otherwise the sheet would still show the finished first scan.
        _isProcessingScan = false;
        if (_scanMessageNotifier)
            _scanMessageNotifier->set(_scanStatusMessage);
        if (_scanProcessingNotifier)
            _scanProcessingNotifier->set(false);
        if (_scanSuccessController) {
            _scanSuccessController->stop();
            _scanSuccessController->setCurrentTime(0);
        }
        // The check-out is scanned in the same sheet once the camera is live again.
        QTimer::singleShot(Platform::clock().scaled(deliveryScannerRearm), this, [this] {
            if (m_mounted && _scannerController)
                _scannerController->start();
        });
        redraw();
        emit notice(NotificationType::success, u"Delivery check-in successful. Timer running – please complete check-out."_s);
        co_return;
    }
    _stopLoadingTimer();
    co_await _saveLoadingTimeToOrder(u"buyer"_s);
    if (!self || !mounted())
        co_return;
    _scanStatusMessage = u"✅ Delivery QR Code Verified!"_s;
    _scannedCode = _scanStatusMessage;
    if (_scanMessageNotifier)
        _scanMessageNotifier->set(_scanStatusMessage);
    redraw();
    emit notice(NotificationType::success, u"Delivery Check-out erfolgreich. Lieferung wird abgeschlossen."_s);
    // Leaves the confirmation readable for a moment before the sheet closes. The completion starts
    // in here too, so it begins after the sheet was told to close.
    QTimer::singleShot(Platform::clock().scaled(deliveryCheckoutClose), this, [this] {
        if (!m_mounted)
            return;
        if (_closeScannerSheet)
            _closeScannerSheet();
        // Back to the starting phase. Left at "loading", the next scan would be taken for a
        // check-out.
        _scanPhase = u"waiting"_s;
        redraw();
        _completeCurrentDeliveryAsync();
    });
}

QCoro::Task<QString> NavigationModalState::_markOrderAsDelivered(QString orderId)
{
    // Everything the request needs is taken now: the state may be gone when it answers.
    const std::optional<qint64> driverId = _getDriverId();
    const std::optional<LatLng> position = _currentLocation;
    QString failure;
    // Returns empty text for success and the reason for failure. A missing order or driver id is a
    // failure of its own and sends no request.
    if (orderId.isEmpty() || orderId == "0"_L1) {
        failure = u"no order id"_s;
    } else if (!driverId) {
        failure = u"no driver id"_s;
    } else {
        RunningLoad load(this);
        Json::Ordered body{{u"driver_id"_s, *driverId},
                           {u"delivered_at"_s, deliveryNow()},
                           {u"delivery_notes"_s, localizedText(u"deliveredSuccessfullyViaNav",
                                                               u"Order delivered successfully via navigation system"_s)}};
        // The position is optional here, unlike in the arrival reports: a delivery can be marked
        // without a GPS fix.
        if (position)
            body.insert(u"delivery_location"_s, DeliveryStopRules::pointJson(*position));
        const HttpResponse response =
            co_await sendStopReport("POST", u"/api/rovento/orders/"_s + Http::segment(orderId) + u"/mark-delivered"_s, body);
        if (response.isOk())
            co_return QString();
        // A transport error gives its own text. Otherwise the status is named, so an answer of 500
        // reads "Failed to mark order as delivered: 500".
        failure = response.errorText.isEmpty() ? u"Failed to mark order as delivered: "_s + QString::number(response.status)
                                               : response.errorText;
    }
    consoleLine(u"❌ Error marking order "_s + orderId + u" as delivered: "_s + failure);
    co_return failure;
}

QCoro::Task<void> NavigationModalState::_completeCurrentDeliveryAsync()
{
    if (_isCompletingDelivery) {
        consoleLine(u"⏳ Delivery completion already in progress - skipping duplicate call"_s);
        co_return;
    }
    // Set before anything is awaited, so the poll's check-out and the driver's own scan cannot
    // both get past the test above.
    _isCompletingDelivery = true;
    ++m_deliveryStopGeneration;
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    // Releases the flag on each way out, the early returns included. It holds its own copy of the
    // pointer because the screen may be gone by then.
    const auto clearGuard = qScopeGuard([self] {
        if (self)
            self->_isCompletingDelivery = false;
    });

    // Everything that could still change the stop is halted before the requests go out, so the
    // times stand still while the backend answers.
    _stopWaitingTimer();
    _stopLoadingTimer();
    _stopDeliveryPolling();
    // The buyer's own check-out time, when the poll brought one.
    if (!_buyerCheckOutAt)
        _buyerCheckOutAt = Platform::clock().now();
    CheckinCheckout times;
    times.buyerCheckOut = _buyerCheckOutAt;
    _saveCheckinCheckout(times);

    const DriverOrderRef stop = deliveryStopOrder();
    if (stop) {
        // A completion that failed and is tried again finds its order listed already, so the stop
        // is not added twice.
        const bool listed = std::any_of(_completedDeliveries.cbegin(), _completedDeliveries.cend(),
                                        [&stop](const DriverOrderRef &done) { return done && done->sameOrder(*stop); });
        if (!listed)
            _completedDeliveries.append(std::make_shared<DriverOrderRecord>(stop->fields()));
    }
    // Taken once and used for the mark, the check and the comparison further down, so all three
    // concern the same order even if the current stop changes during the awaits.
    const QString orderId = deliveryStopOrderIdText();

    const QString markFailure = co_await _markOrderAsDelivered(orderId);
    if (!self || !mounted())
        co_return;
    // Not the end yet: the backend may have taken the mark although its answer was lost, so the
    // order's status is asked for before deciding.
    if (!markFailure.isEmpty())
        consoleLine(u"⚠️ mark-delivered call failed, verifying status anyway: "_s + markFailure);

    // The result that stands when there is no order id. The mark has failed as well in that case,
    // so completionOutcome is given neither a mark nor a status.
    DeliveryStopRules::VerifiedStatus verified{std::nullopt, u"no order id"_s};
    if (!orderId.isEmpty()) {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self || !mounted())
            co_return;
        const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(orderId), token,
                                                               Platform::clock().scaled(deliveryCheckLimit));
        if (!self || !mounted())
            co_return;
        verified = response.errorText.isEmpty() ? DeliveryStopRules::verifiedStatusFrom(response.status, response.body)
                                                : DeliveryStopRules::VerifiedStatus{std::nullopt, response.errorText};
    }
    // These lines just print; whether the delivery completes is decided by completionOutcome
    // below.
    if (verified.status) {
        consoleLine(u"📋 Verified order status: "_s + *verified.status);
        if (*verified.status != "delivered"_L1)
            consoleLine(u"⚠️ Status not yet updated to delivered (still: "_s + *verified.status + u")"_s);
    }
    const DeliveryStopRules::CompletionOutcome outcome = DeliveryStopRules::completionOutcome(markFailure.isEmpty(), verified);
    if (!outcome.completes) {
        consoleLine(u"❌ Error completing delivery for order "_s + orderId + u": "_s + outcome.error);
        emit notice(NotificationType::error,
                    localizedText(u"errorCompletingDelivery", u"Error completing delivery"_s) + u": "_s + outcome.error);
        // The guard releases _isCompletingDelivery here, so the driver can try again. The orders'
        // status fields have not been touched yet.
        co_return;
    }
    const QJsonValue delivered(u"delivered"_s);
    if (_currentOrder)
        _currentOrder->setField(u"status"_s, delivered);
    // In a batch the screen's own order may be another one than the order just delivered, so it is
    // marked only when the ids agree.
    if (order && !orderId.isEmpty() && order->idText() == orderId)
        order->setField(u"status"_s, delivered);

    // With stops still to come the state is saved so that the trip can be resumed; after the last
    // one the session is cleared instead. Both are awaited before the screen is told to move on.
    if (_isMultiOrderMode && !DeliveryStopRules::isFinalDelivery(_currentDeliveryIndex, _deliveryLocations.size())) {
        co_await _saveNavigationState();
        if (!self || !mounted())
            co_return;
    } else {
        co_await clearFinishedSession();
        if (!self || !mounted())
            co_return;
    }
    // True just around the call below, and only if the mark itself was taken. A completion that
    // rests on the status check alone leaves it false.
    m_deliveryMarkedByCompletion = markFailure.isEmpty();
    _synchronizeUIWithDatabaseStatus(u"delivered"_s);
    m_deliveryMarkedByCompletion = false;
}
