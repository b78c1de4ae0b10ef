// Arrival at a pickup: the arrival reports, the security code and the reopening of an
// interrupted scan sheet.
//
// The arrival reports name the driver by `_getDriverId`: without an id nothing is sent, and a
// failed or refused report is printed and leaves the stop as it is. The code the driver shows
// comes from the one code reader (stop_codes.h); the placeholders stand only on the screen.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/navigation/stop_codes.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/backend_api.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Shared by both ways of fetching a code, the one for a given order id and the one that picks the
// stop itself.
constexpr std::chrono::milliseconds pickupCodeReadLimit = 5s;

// Same lat and lng shape as the points in the saved navigation record.
QJsonObject pickupPoint(const LatLng &point)
{
    return {{u"lat"_s, point.latitude}, {u"lng"_s, point.longitude}};
}

// An id that names an order: present and not 0 (7 and "7" alike).
bool pickupHasOrderId(const QJsonValue &id)
{
    const QString text = NavigationRules::idText(id);
    return !text.isEmpty() && text != "0"_L1;
}

// A missing stop, an undefined id and a null id all become 0, the value pickupHasOrderId rejects,
// so callers need a single test.
QJsonValue pickupIdOrZero(const DriverOrderRef &stop)
{
    const QJsonValue id = stop ? stop->idValue() : QJsonValue();
    return id.isUndefined() || id.isNull() ? QJsonValue(0) : id;
}

// Writes the code under both spellings, so a reader of either one gets the same value. The order
// is changed in place, and a null stop is accepted, which spares callers the test.
void pickupWriteCode(const DriverOrderRef &stop, const QString &code)
{
    if (!stop)
        return;
    stop->setField(u"securityCode"_s, code);
    stop->setField(u"security_code"_s, code);
}

} // namespace

// Fills the hooks through which other parts of the screen reach these methods. The hooks hold a
// plain this and must not outlive the object.
void NavigationModalState::installPickupSeams()
{
    restoreActiveScanSheetIfNeeded = [this] { _restoreActiveScanSheetIfNeeded(); };
    // The task is handed back, so the caller can choose to await the load.
    loadSecurityCodeFromDatabase = [this] { return _loadSecurityCodeFromDatabase(); };
    extractSecurityCodeFromOrder = [this](const DriverOrderRecord &stop) { return _extractSecurityCodeFromOrder(stop); };
}

// --- arrival ---------------------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_markAsArrived()
{
    // Runs in two parts: up to the first await it changes the state, the timer and the screen, so
    // the driver sees the arrival at once; after that it talks to the backend. A failed request
    // does not undo the first part.
    if (!m_mounted)
        co_return;
    QPointer<NavigationModalState> self(this);
    // Already at this stop: the button only brings the sheet back.
    if (_waitingStartTime) {
        // A second tap ends here, so the waiting time is not started anew and the arrival is not
        // reported twice.
        _showArrivedButton = false;
        redraw();
        _showPickupBottomSheet();
        co_return;
    }
    _showArrivedButton = false;
    _navigationStarted = true;
    // An index outside the list falls to the single-order branch even in a trip. The phase is then
    // atPickup, and _saveArrivalStatus picks its address by that phase.
    if (_isMultiOrderMode && _currentPickupIndex >= 0 && _currentPickupIndex < _allOrders.size()) {
        _currentOrder = _allOrders.at(_currentPickupIndex);
        _currentPhase = NavigationPhase::multiOrderPickups;
    } else {
        _currentOrder = order;
        _currentPhase = NavigationPhase::atPickup;
    }
    redraw();
    Platform::haptics().heavyImpact();
    // Together with a running timer, this value is what lets _restoreActiveScanSheetIfNeeded bring
    // the sheet back after an interruption.
    _scanPhase = u"waiting"_s;
    _startWaitingTimer();
    _updateLiveActivity(true);
    _saveWaitingStartToOrder(u"seller"_s);

    const QJsonValue stopId = pickupIdOrZero(_currentOrder ? _currentOrder : order);
    // For an order without an id the code is made here: bounded(9000) gives 0 to 8999, so the
    // result lies between 1000 and 9999 and has four digits.
    if (!pickupHasOrderId(stopId)) {
        // An order without an id has no code on the backend: the merchant matches this one.
        _securityCode = QString::number(1000 + QRandomGenerator::global()->bounded(9000));
        redraw();
    } else {
        // The result is not looked at: if no code is found, the arrival is still reported and
        // saved.
        co_await _loadSecurityCodeFromDatabaseForCurrentOrder(stopId);
        if (!self || !m_mounted)
            co_return;
    }
    // The screen may close during each of these awaits, so both its existence and m_mounted are
    // tested before the next step.
    co_await _saveArrivalStatus();
    if (!self || !m_mounted)
        co_return;
    co_await _saveNavigationState();
    if (!self || !m_mounted)
        co_return;
    // Needed although a save also writes the local copy: when another save is already running, the
    // call above returns at once without having written anything.
    _saveNavigationStateToSharedPreferences();
    _showPickupBottomSheet();
}

// Sends one of two reports, for a stop of a trip or for a single order. The body is built
// completely before the first await, so it shows the state at arrival.
QCoro::Task<void> NavigationModalState::_saveArrivalStatus()
{
    // The position is part of both bodies and is read below without another test, so this return
    // has to come first.
    if (!_currentLocation) {
        consoleLine(u"⚠️ Arrival not reported: no position yet"_s);
        co_return;
    }
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId) {
        consoleLine(u"⚠️ Arrival not reported: no driver id"_s);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const QJsonValue screenId = pickupIdOrZero(order);
    const QString now = NavigationRules::localDateTimeText(Platform::clock().now());
    QString path;
    Json::Ordered body;
    if (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups) {
        // The orders and the pickup points are separate lists that can differ in length, so the
        // index is tested against each. With index 2, three orders and two points, the order is
        // the third and the point falls back to _pickupLocation.
        const bool inside = _currentPickupIndex >= 0 && _currentPickupIndex < _allOrders.size();
        const LatLng pickup = _currentPickupIndex >= 0 && _currentPickupIndex < _pickupLocations.size()
                                  ? _pickupLocations.at(_currentPickupIndex)
                                  : _pickupLocation;
        path = u"/api/navigation/multi-order/arrived-pickup"_s;
        // In a trip, order_id names the order the screen was opened with and
        // current_pickup_order_id the stop just reached. Outside the list both are the same.
        body = Json::Ordered{{u"order_id"_s, screenId},
                             {u"driver_id"_s, *driverId},
                             {u"pickup_index"_s, _currentPickupIndex},
                             {u"current_pickup_order_id"_s, inside ? pickupIdOrZero(_allOrders.at(_currentPickupIndex)) : screenId},
                             {u"arrived_at_pickup"_s, now},
                             {u"current_phase"_s, u"multiOrderPickups"_s},
                             {u"security_code_shown"_s, _showSecurityCode},
                             {u"pickup_location"_s, pickupPoint(pickup)},
                             {u"driver_location"_s, pickupPoint(*_currentLocation)}};
    } else {
        path = u"/api/navigation/arrived"_s;
        // The two bodies differ in meaning, not only in address: here arrived_at_pickup is true
        // and the time stands in arrived_at, while the trip's report puts the time in
        // arrived_at_pickup.
        body = Json::Ordered{{u"order_id"_s, screenId},
                             {u"driver_id"_s, *driverId},
                             {u"arrived_at_pickup"_s, true},
                             {u"arrived_at"_s, now},
                             {u"current_phase"_s, u"atPickup"_s},
                             {u"security_code_shown"_s, true},
                             {u"pickup_location"_s, pickupPoint(_pickupLocation)},
                             {u"driver_location"_s, pickupPoint(*_currentLocation)}};
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // What follows reads only the response, so the screen is not tested again.
    const HttpResponse response = co_await BackendApi::send("POST", path, token, body);
    if (!response.errorText.isEmpty())
        consoleLine(u"❌ Arrival report failed: "_s + response.errorText);
    else if (response.status != 200 && response.status != 201)
        consoleLine(u"⚠️ Arrival report refused: "_s + QString::number(response.status));
    else
        consoleLine(u"✅ Arrival reported"_s);
}

// --- security code ---------------------------------------------------------------------------------

QCoro::Task<bool> NavigationModalState::_loadSecurityCodeFromDatabaseForCurrentOrder(QJsonValue orderId)
{
    // Returns true only when a code was found and stored. In each other case it returns false and
    // leaves the shown code untouched, without a placeholder.
    const QString idText = NavigationRules::idText(orderId);
    if (idText.isEmpty() || !m_mounted)
        co_return false;
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_mounted)
        co_return false;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(idText), token,
                                                           Platform::clock().scaled(pickupCodeReadLimit));
    // A failed request, another status and a closed screen are treated alike, because none of them
    // gives a code to show.
    if (!self || !m_mounted || !response.errorText.isEmpty() || response.status != 200)
        co_return false;
    const QJsonValue stored = QJsonDocument::fromJson(response.body).object().value("order"_L1);
    if (!stored.isObject())
        co_return false;
    const std::optional<QString> code = StopCodes::readCode(stored.toObject());
    if (!code)
        co_return false;
    _securityCode = *code;
    // The code goes to the field for the screen and into the current order, so a later
    // _extractSecurityCodeFromOrder on that order can find it without a request.
    pickupWriteCode(_currentOrder, *code);
    redraw();
    Platform::haptics().mediumImpact();
    co_return true;
}

QCoro::Task<void> NavigationModalState::_loadSecurityCodeFromDatabaseForCurrentOrder()
{
    // Serves callers that have no id at hand; whether a code was found is not passed on.
    co_await _loadSecurityCodeFromDatabaseForCurrentOrder(scannedStopOrderId());
}

// Works out the stop itself, then fetches its code. Unlike the load by id, it puts the not-found
// placeholder on the screen when the backend answers without a code.
QCoro::Task<void> NavigationModalState::_loadSecurityCodeFromDatabase()
{
    // The stop being served, and the batch order whose maps take the code.
    QJsonValue orderId;
    DriverOrderRef batchStop;
    if (_isMultiOrderMode && !_allOrders.isEmpty()) {
        // The index to use depends on the phase: the pickup index while collecting, the delivery
        // index while delivering. In another phase, or with an index out of range, no batch stop
        // is chosen.
        if (_currentPhase == NavigationPhase::multiOrderPickups && _currentPickupIndex >= 0
            && _currentPickupIndex < _allOrders.size())
            batchStop = _allOrders.at(_currentPickupIndex);
        else if (_currentPhase == NavigationPhase::multiOrderDeliveries && _currentDeliveryIndex >= 0
                 && _currentDeliveryIndex < _allOrders.size())
            batchStop = _allOrders.at(_currentDeliveryIndex);
        // Without a batch stop the screen's own order is asked for.
        orderId = batchStop ? batchStop->idValue() : order->idValue();
    } else {
        // The field orderId is tried only when the usual id is undefined or null; an id of 0 is
        // not replaced and is turned away below.
        orderId = order->idValue();
        if (orderId.isUndefined() || orderId.isNull())
            orderId = order->value(u"orderId");
    }
    if (!pickupHasOrderId(orderId)) {
        consoleLine(u"⚠️ Cannot load security code: orderId is null or 0"_s);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(NavigationRules::idText(orderId)), token,
                                 Platform::clock().scaled(pickupCodeReadLimit));
    if (!self || !response.errorText.isEmpty())
        co_return;   // no answer: the screen keeps what it shows
    std::optional<QString> code;
    // The backend did answer from here on. A 404, a refusal or an order without a code leaves code
    // empty and leads to the placeholder at the end.
    if (response.status == 200) {
        const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
        const QJsonValue stored = answer.value("order"_L1);
        if (answer.value("success"_L1).toBool(false) && stored.isObject())
            code = StopCodes::readCode(stored.toObject());
    }
    // The orders get the code before m_mounted is tested, so it is kept with them even if the
    // screen has just been closed.
    if (code) {
        pickupWriteCode(_currentOrder, *code);
        // In a trip the stop and the current order can be two different records; when they are the
        // same one, the second write is skipped.
        if (batchStop && batchStop != _currentOrder)
            pickupWriteCode(batchStop, *code);
    }
    if (!m_mounted)
        co_return;
    // Only the field takes the placeholder. The orders do not, so it cannot be read back from them
    // as a code.
    _securityCode = code.value_or(StopCodes::notFoundPlaceholder);
    redraw();
}

// The loading placeholder doubles as the sign for "no code in this order": _showPickupBottomSheet
// compares with it to decide whether to fetch.
QString NavigationModalState::_extractSecurityCodeFromOrder(const DriverOrderRecord &stop) const
{
    return StopCodes::readCode(stop.fields()).value_or(StopCodes::loadingPlaceholder);
}

std::optional<QString> NavigationModalState::_normalizedDepartmentValue(const QJsonValue &value)
{
    return StopCodes::normalizedDepartment(value);
}

// --- the pickup sheet ------------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_showPickupBottomSheet()
{
    // Opens the sheet at most once, starts the code loads beside it, waits for it to end and then
    // saves. Callers may drop the task, since a QCoro task starts running at once.
    if (_isPickupSheetOpen || !m_mounted)
        co_return;
    // Set before the first await, so a second call made while the sheet is up returns above.
    _isPickupSheetOpen = true;
    QPointer<NavigationModalState> self(this);
    const bool inBatch = _isMultiOrderMode && _currentPickupIndex >= 0 && _currentPickupIndex < _allOrders.size();
    const DriverOrderRef stop = inBatch ? _allOrders.at(_currentPickupIndex) : order;
    // The screen's order without a code of its own: fetch it while the sheet shows its spinner.
    if (_extractSecurityCodeFromOrder(*order) == StopCodes::loadingPlaceholder)
        _loadSecurityCodeFromDatabase();
    // A trip's stop is asked for by its own id, in addition to the load above, which runs only
    // when the screen's order has no code.
    if (_isMultiOrderMode && stop && pickupHasOrderId(stop->idValue())) {
        // The pointer and the id are passed as parameters, not captured: a coroutine copies its
        // parameters into its frame, while captures would vanish with this temporary lambda at the
        // end of the statement.
        [](QPointer<NavigationModalState> state, QJsonValue id) -> QCoro::Task<void> {
            const bool found = co_await state->_loadSecurityCodeFromDatabaseForCurrentOrder(id);
            if (found && state)
                state->redraw();
        }(self, stop->idValue());
    }
    // If no hook is installed there is nothing to wait for, and the sheet counts as closed
    // straight away.
    if (showPickupSheet)
        co_await showPickupSheet();
    if (!self)
        co_return;
    // Reset before m_mounted is tested, so the flag does not stay set when the screen was closed
    // under the sheet.
    _isPickupSheetOpen = false;
    if (!m_mounted)
        co_return;
    // Not awaited: the backend save goes on by itself while the local copy is written on the next
    // line without waiting for the network.
    _saveNavigationState();
    _saveNavigationStateToSharedPreferences();
}

void NavigationModalState::_reopenActiveScanBottomSheet()
{
    // Acts only in the loading phase, and not while the scanner covers the screen. Unlike the
    // restore below, it can run any number of times.
    if (!m_mounted || _scanPhase != "loading"_L1 || _showQRScanner)
        return;
    const bool delivery = _currentPhase == NavigationPhase::toDelivery
                          || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries);
    if (delivery) {
        if (!_isDeliverySheetOpen && openDeliveryBottomSheet)
            openDeliveryBottomSheet();
    } else if (!_isPickupSheetOpen) {
        // Needs no further test here, as the method looks at the open flag and m_mounted itself.
        _showPickupBottomSheet();
    }
}

// Brings a sheet back once after an interruption. The tests only return and do not use up the one
// attempt, so a call made before the state is loaded can be followed by a successful one.
void NavigationModalState::_restoreActiveScanSheetIfNeeded()
{
    if (!m_mounted || _scanSheetRestoreChecked)
        return;
    if (_scanPhase != "waiting"_L1 && _scanPhase != "loading"_L1)
        return;
    // The phase text alone is not enough: one of the two timers has to be set, or there is no
    // interrupted stop to return to.
    if (!_waitingStartTime && !_loadingStartTime)
        return;
    if (_showQRScanner || _isPickupSheetOpen || _isDeliverySheetOpen)
        return;
    const bool delivery = _currentPhase == NavigationPhase::toDelivery
                          || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries);
    const bool pickup = _currentPhase == NavigationPhase::atPickup || _currentPhase == NavigationPhase::toPickup
                        || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups);
    // In single-order mode the two trip phases match neither group, so no sheet is opened for
    // them.
    if (!delivery && !pickup)
        return;
    // Set now and not in the callback, so a second call before the next frame does not queue a
    // second sheet.
    _scanSheetRestoreChecked = true;
    afterNextFrame([this, delivery] {
        consoleLine(u"🔁 Restoring active scan sheet: %1 (phase=%2, scanPhase=%3)"_s.arg(
            delivery ? u"delivery"_s : u"pickup"_s, navigationPhaseText(_currentPhase), _scanPhase));
        if (delivery) {
            // The open flag is tested again, because the sheet may have been opened between the
            // request and this frame.
            if (openDeliveryBottomSheet && !_isDeliverySheetOpen)
                openDeliveryBottomSheet();
        } else {
            _showPickupBottomSheet();
        }
    });
}
