// The navigation screen's saved session: the driver and session ids, the saves to the backend
// and to the local copy, the points of a trip, and the clears of old sessions.
//
// Saves run one at a time: a save asked for while one is on its way runs after it, with the
// state of that moment, so an older state never reaches the backend after a newer one. The
// trip's multi-order id is made at once (nothing is awaited on the way), so the set-up and the
// first save of a trip always share it; it is reused only for the same orders.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/navigation/stop_codes.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Written by _saveNavigationStateToSharedPreferences and removed by _clearAllMultiOrderSessions.
const QString quickStateKey = u"quick_navigation_state"_s;
// This key and the orders key below are written and removed as a pair, because an id is reused
// only when the stored order list matches the trip on the screen.
const QString multiOrderSessionKey = u"multi_order_session_id"_s;
// The orders the stored multi-order id was made for (canonical ids, sorted, comma-joined).
const QString multiOrderSessionOrdersKey = u"multi_order_session_orders"_s;
// _checkAndClearSessionsIfNeeded reads this one: a text other than blank or "{}" stops the check
// before it asks the backend.
const QString navigationStateKey = u"navigation_state"_s;

// Both limits go through Platform::clock().scaled before use, so the real wait follows the clock
// of the platform.
constexpr std::chrono::milliseconds sessionCheckLimit = 5s;
// The limit holds for each clean-up request, not for the whole clean-up; three attempts can take
// up to three times as long.
constexpr std::chrono::milliseconds cleanupLimit = 3s;

// Keys the local copy leaves out of every order: codes are fetched again, names are not kept.
const QStringList persistenceDroppedKeys{u"security_code"_s, u"securityCode"_s, u"qrCode"_s,       u"qr_code"_s,
                                         u"pickup_code"_s,   u"delivery_code"_s, u"pickupCode"_s,   u"deliveryCode"_s,
                                         u"customer_name"_s, u"customerName"_s,  u"buyer_name"_s,   u"buyerName"_s,
                                         u"_loading_security_code"_s};

// A point is always an object with lat and lng as numbers, the shape shared by the locations and
// the route points of the record.
QJsonObject persistencePoint(const LatLng &point)
{
    return {{u"lat"_s, point.latitude}, {u"lng"_s, point.longitude}};
}

// An unset time becomes an explicit null, so the key stays in the record and a cleared timer
// overwrites an older value instead of leaving a gap.
QJsonValue persistenceTime(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(NavigationRules::localDateTimeText(*time)) : QJsonValue(QJsonValue::Null);
}

// The order is taken by value: the removals work on this copy, and the order held by the screen
// keeps its codes and names.
QJsonObject persistenceLocalOrder(QJsonObject order)
{
    for (const QString &key : persistenceDroppedKeys)
        order.remove(key);
    // Removing keys reaches the top level only, so the orders nested in a batch are cleaned by the
    // same function, to whatever depth they nest.
    if (order.value("batch_orders"_L1).isArray()) {
        QJsonArray batch;
        // An entry that is not an object has no keys to drop and is carried over as it is, which
        // keeps the batch at its length.
        for (const QJsonValue &entry : order.value("batch_orders"_L1).toArray())
            batch.append(entry.isObject() ? QJsonValue(persistenceLocalOrder(entry.toObject())) : entry);
        order.insert(u"batch_orders"_s, batch);
    }
    return order;
}

// With local set, each order passes through persistenceLocalOrder; without it the full order is
// written. Null entries are left out, so a list of three with one null gives an array of two.
QJsonArray persistenceOrders(const DriverOrderList &orders, bool local)
{
    QJsonArray list;
    for (const DriverOrderRef &order : orders) {
        if (order)
            list.append(local ? persistenceLocalOrder(order->toJson()) : order->toJson());
    }
    return list;
}

// No order is written as null, so a reader can tell "none" from an order with empty fields.
QJsonValue persistenceOrder(const DriverOrderRef &order, bool local)
{
    if (!order)
        return QJsonValue::Null;
    return local ? persistenceLocalOrder(order->toJson()) : order->toJson();
}

// Builds the text that identifies a trip by its set of orders. The ids are sorted as text, so
// orders 9 and 10 give "10,9" whichever comes first in the list, and a reordered trip keeps its
// session id.
QString persistenceTripKey(const DriverOrderList &orders)
{
    QStringList ids;
    for (const DriverOrderRef &order : NavigationRules::distinctStopOrders(orders))
        ids.append(order->idText());
    std::sort(ids.begin(), ids.end());
    return ids.join(u',');
}

// Whether a returned session belongs to the order or trip `orderIdText`: its `order_id`, or
// an entry of its `all_orders`, as canonical text.
bool persistenceSessionBelongs(const QJsonObject &navigation, const QString &orderIdText)
{
    // Without this an empty id could equal the empty text of a session that carries no id, and a
    // foreign session would count as ours.
    if (orderIdText.isEmpty())
        return false;
    if (NavigationRules::idText(navigation.value("order_id"_L1)) == orderIdText)
        return true;
    for (const QJsonValue &entry : navigation.value("all_orders"_L1).toArray()) {
        const QJsonObject order = entry.toObject();
        // The order_id wins, and id is the fallback when it is missing or null: an entry with
        // order_id null and id 7 is compared as "7".
        const QJsonValue id = order.contains("order_id"_L1) && !order.value("order_id"_L1).isNull()
            ? order.value("order_id"_L1)
            : order.value("id"_L1);
        if (NavigationRules::idText(id) == orderIdText)
            return true;
    }
    return false;
}

} // namespace

// Read from the preferences on each call. An empty result is a normal case: the callers in this
// code then skip their request to the backend.
std::optional<qint64> NavigationModalState::_getDriverId()
{
    return NavigationRules::driverIdFrom(Platform::preferences());
}

// For a single order the answer is its id as text, or "0" when it has none, so it is never
// empty-handed. For a trip it is empty only when a new id is needed and no driver id is known.
std::optional<QString> NavigationModalState::_getSessionId()
{
    if (_isMultiOrderMode) {
        // An id already held in the field wins without another look at the stored order list; the
        // comparison happens only when the field is unset or empty.
        if (_multiOrderSessionId && !_multiOrderSessionId->isEmpty())
            return _multiOrderSessionId;
        // Kept in the field when found, so later saves return above and the record can carry it as
        // multi_order_session_id.
        const std::optional<QString> id = _getOrCreateMultiOrderSessionId();
        if (id)
            _multiOrderSessionId = id;
        return id;
    }
    const QString id = order->idText();
    return id.isEmpty() ? u"0"_s : id;
}

// Returns the stored id if it was made for the same orders, otherwise makes and stores a new one.
// The caller puts the result in _multiOrderSessionId; this method leaves the field alone.
std::optional<QString> NavigationModalState::_getOrCreateMultiOrderSessionId()
{
    PreferenceStore &preferences = Platform::preferences();
    // Before the trip's list is filled, the screen's own order stands in for it, so the key is
    // built from that order alone.
    const QString trip = persistenceTripKey(_allOrders.isEmpty() ? DriverOrderList{order} : _allOrders);
    const std::optional<QString> stored = preferences.string(multiOrderSessionKey);
    // A stored id without its order list reads as made for the empty text, so it does not match a
    // trip that has ids and is replaced.
    if (stored && !stored->isEmpty() && preferences.string(multiOrderSessionOrdersKey).value_or(QString()) == trip)
        return stored;
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId)
        return std::nullopt;
    // The time in milliseconds and the driver id make up the id: at 1700000000000 for driver 42 it
    // is "multi_1700000000000_42".
    const QString id =
        u"multi_%1_%2"_s.arg(QString::number(Platform::clock().now().toMSecsSinceEpoch()), QString::number(*driverId));
    preferences.setString(multiOrderSessionKey, id);
    preferences.setString(multiOrderSessionOrdersKey, trip);
    return id;
}

// One caller runs the loop and the others only leave a mark. Five calls during a running save lead
// to one more run, not five, since that run reads the fields as they are then.
QCoro::Task<void> NavigationModalState::_saveNavigationState()
{
    if (m_saveRunning) {
        // This caller returns at once, before its state has been saved; code that needs the local
        // copy written by now has to write it itself.
        m_saveQueued = true;
        co_return;
    }
    RunningLoad load(this);
    m_saveRunning = true;
    QPointer<NavigationModalState> self(this);
    do {
        // Cleared before the run, not after it: a request that comes in during the run sets it
        // again and is seen by the loop condition. Clearing it afterwards would lose that request.
        m_saveQueued = false;
        co_await runSaveNavigationState();
        // The screen may have been destroyed during the save, and the loop condition reads a
        // member.
        if (!self)
            co_return;
    } while (m_saveQueued);
    // Nothing is awaited between the last look at m_saveQueued and this line, so on the one thread
    // no request can slip in between and stay unserved.
    m_saveRunning = false;
}

// Does one save: decides whether there is anything to save, builds the whole record, posts it and
// then writes the local copy. It is meant to be reached through _saveNavigationState, which keeps
// two runs from overlapping.
QCoro::Task<void> NavigationModalState::runSaveNavigationState()
{
    // One running timer, waiting or loading, is enough to make the state worth saving, even if
    // navigation itself was never marked as started.
    const bool timersIdle = !_waitingStartTime && !_loadingStartTime;
    if (!_navigationStarted && timersIdle && !_showQRScanner && !_showSecurityCode && !_showArrivedButton
        && _currentPhase == NavigationPhase::toPickup) {
        // Neither the backend nor the local copy is written on this path, so an untouched screen
        // does not overwrite what is stored.
        consoleLine(u"⏸️ No active navigation state - skipping database save"_s);
        co_return;
    }
    // Broader than _navigationStarted: a driver with a running waiting timer, or in a phase past
    // toPickup, is reported as started although the flag is false.
    const bool started = _navigationStarted || !timersIdle || _currentPhase != NavigationPhase::toPickup;
    const std::optional<QString> sessionId = _getSessionId();
    const std::optional<qint64> driverId = _getDriverId();
    if (!sessionId || !driverId) {
        consoleLine(u"❌ Error saving navigation to cloud: no driver id"_s);
        // Without ids the backend cannot be addressed, but the state can still be kept on the
        // device.
        _saveNavigationStateToSharedPreferences();
        co_return;
    }
    const std::optional<LatLng> current = _currentLocation;
    // Decides which stop stands in for the driver's position while none is known: the delivery
    // point in these two phases, the pickup point in the others.
    const bool deliveryPhase =
        _currentPhase == NavigationPhase::toDelivery || _currentPhase == NavigationPhase::multiOrderDeliveries;
    QJsonArray route;
    // The route is thinned for the request only; _routePoints itself keeps its full detail for the
    // screen.
    for (const LatLng &point : _simplifyRouteForAPI(_routePoints))
        route.append(persistencePoint(point));
    QJsonArray instructions;
    // Instructions past the limit are cut from the end, counted from the first one and not from
    // the current index.
    for (qsizetype i = 0; i < _routeInstructions.size() && i < NavigationRules::savedInstructionLimit; ++i)
        instructions.append(_routeInstructions.at(i));
    // All fields are read here, before the first await, so the record shows one moment even if the
    // driver goes on while the token is fetched. Orders are written in full, unlike in the local
    // copy, and all_orders is empty outside a trip.
    const Json::Ordered record{
        {u"order_id"_s, *sessionId},
        {u"driver_id"_s, *driverId},
        {u"current_phase"_s, navigationPhaseText(_currentPhase)},
        {u"navigation_started"_s, started},
        {u"driver_started_driving"_s, started},
        {u"started_at"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
        {u"current_location"_s, persistencePoint(current.value_or(deliveryPhase ? _deliveryLocation : _pickupLocation))},
        {u"pickup_location"_s, persistencePoint(_pickupLocation)},
        {u"delivery_location"_s, persistencePoint(_deliveryLocation)},
        {u"current_instruction_index"_s, _currentInstructionIndex},
        {u"route_points"_s, route},
        {u"route_instructions"_s, instructions},
        {u"total_distance"_s, _totalDistance},
        {u"estimated_arrival"_s, _estimatedArrival},
        {u"navigation_mode"_s, navigationModeText(_navigationMode)},
        {u"security_code"_s, StopCodes::sendableCode(_securityCode)},
        {u"is_multi_order_mode"_s, _isMultiOrderMode},
        {u"current_pickup_index"_s, _currentPickupIndex},
        {u"current_delivery_index"_s, _currentDeliveryIndex},
        {u"all_orders"_s, _isMultiOrderMode ? persistenceOrders(_allOrders, false) : QJsonArray()},
        {u"multi_order_session_id"_s, _multiOrderSessionId ? QJsonValue(*_multiOrderSessionId) : QJsonValue(QJsonValue::Null)},
        {u"show_security_code"_s, _showSecurityCode},
        {u"show_arrived_button"_s, _showArrivedButton},
        {u"current_order"_s, persistenceOrder(_currentOrder, false)},
        {u"completed_deliveries"_s, persistenceOrders(_completedDeliveries, false)},
        {u"scan_phase"_s, _scanPhase},
        {u"waiting_start_time"_s, persistenceTime(_waitingStartTime)},
        {u"waiting_elapsed_seconds"_s, _waitingElapsedSeconds},
        {u"waiting_free_minutes"_s, _waitingFreeMinutes},
        {u"waiting_rate_per_hour"_s, _waitingRatePerHour},
        {u"total_waiting_charges"_s, _totalWaitingCharges},
        {u"free_time_warning_shown"_s, _freeTimeWarningShown},
        {u"free_time_expired_shown"_s, _freeTimeExpiredShown},
        {u"loading_start_time"_s, persistenceTime(_loadingStartTime)},
        {u"loading_elapsed_seconds"_s, _loadingElapsedSeconds},
        {u"seller_check_in_at"_s, persistenceTime(_sellerCheckInAt)},
        {u"seller_check_out_at"_s, persistenceTime(_sellerCheckOutAt)},
        {u"buyer_check_in_at"_s, persistenceTime(_buyerCheckInAt)},
        {u"buyer_check_out_at"_s, persistenceTime(_buyerCheckOutAt)},
    };
    // The screen can close during either await below, so self is checked after each one before a
    // member is used again.
    QPointer<NavigationModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/navigation/start"_s, token, record, requestLimit());
    if (!self)
        co_return;
    if (response.status == 200 || response.status == 201) {
        // Success needs both the status and a true "success" in the body; a 200 whose body lacks
        // it, or cannot be parsed, prints nothing.
        if (QJsonDocument::fromJson(response.body).object().value("success"_L1).toBool())
            consoleLine(u"✅ Navigation saved to cloud"_s);
    } else if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error saving navigation to cloud: "_s + response.errorText);
    } else {
        consoleLine(u"⚠️ Failed to save navigation to cloud: "_s + QString::number(response.status));
    }
    // Written whatever the backend answered. It reads the fields again, so it can be newer than
    // the record that was just sent.
    _saveNavigationStateToSharedPreferences();
}

// Builds the local copy from the fields without changing them. Orders go through the local filter,
// which drops codes and names, and all_orders is written in single-order mode as well.
QByteArray NavigationModalState::quickNavigationStateJson() const
{
    // The id falls back to the screen's order while current_order does not: with no current order,
    // current_order_id names the screen's order and current_order is null.
    const DriverOrderRef current = _currentOrder ? _currentOrder : order;
    const QJsonValue currentId = current->idValue();
    // An undefined id is turned into null, so the key is present whether or not the order has an
    // id.
    const Json::Ordered quick{
        {u"navigation_active"_s, _navigationStarted},
        {u"current_order_id"_s, currentId.isUndefined() ? QJsonValue(QJsonValue::Null) : currentId},
        {u"current_phase"_s, navigationPhaseText(_currentPhase)},
        {u"show_security_code"_s, _showSecurityCode},
        {u"show_arrived_button"_s, _showArrivedButton},
        {u"is_multi_order_mode"_s, _isMultiOrderMode},
        {u"current_pickup_index"_s, _currentPickupIndex},
        {u"current_delivery_index"_s, _currentDeliveryIndex},
        {u"all_orders"_s, persistenceOrders(_allOrders, true)},
        {u"current_order"_s, persistenceOrder(_currentOrder, true)},
        // The code is fetched again when the screen comes back; it is not kept on disk.
        {u"security_code"_s, QString()},
        {u"updated_at"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
        {u"scan_phase"_s, _scanPhase},
        {u"waiting_start_time"_s, persistenceTime(_waitingStartTime)},
        {u"waiting_elapsed_seconds"_s, _waitingElapsedSeconds},
        {u"waiting_free_minutes"_s, _waitingFreeMinutes},
        {u"waiting_rate_per_hour"_s, _waitingRatePerHour},
        {u"total_waiting_charges"_s, _totalWaitingCharges},
        {u"free_time_warning_shown"_s, _freeTimeWarningShown},
        {u"free_time_expired_shown"_s, _freeTimeExpiredShown},
        {u"loading_start_time"_s, persistenceTime(_loadingStartTime)},
        {u"loading_elapsed_seconds"_s, _loadingElapsedSeconds},
        {u"seller_check_in_at"_s, persistenceTime(_sellerCheckInAt)},
        {u"seller_check_out_at"_s, persistenceTime(_sellerCheckOutAt)},
        {u"buyer_check_in_at"_s, persistenceTime(_buyerCheckInAt)},
        {u"buyer_check_out_at"_s, persistenceTime(_buyerCheckOutAt)},
    };
    return quick.toJson();
}

// Replaces the whole stored text in one go. There is no test for an active navigation here, so
// each call overwrites the previous copy.
void NavigationModalState::_saveNavigationStateToSharedPreferences()
{
    Platform::preferences().setString(quickStateKey, QString::fromUtf8(quickNavigationStateJson()));
}

QList<LatLng> NavigationModalState::_simplifyRouteForAPI(const QList<LatLng> &points)
{
    return NavigationRules::simplifyRoute(points);
}

// Rebuilds both stop lists from _allOrders in one pass. Call it again after the orders change,
// because _saveArrivalStatus looks up the pickup by index in _pickupLocations.
void NavigationModalState::_extractAllLocations()
{
    QStringList warnings;
    NavigationRules::TripStops stops = NavigationRules::extractAllLocations(_allOrders, &warnings);
    for (const QString &line : std::as_const(warnings))
        consoleLine(line);
    // Both lists are replaced together, so pickups and deliveries come from the same set of
    // orders.
    _pickupLocations = std::move(stops.pickups);
    _deliveryLocations = std::move(stops.deliveries);
}

// Clears old sessions only when neither the device nor the backend holds one worth keeping. Each
// doubtful outcome returns early and leaves all as it is; reaching the end of the method means a
// clear is allowed.
QCoro::Task<void> NavigationModalState::_checkAndClearSessionsIfNeeded(QJsonValue orderId)
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    // The start-up goes on once this check has decided, however it ends.
    m_sessionCheckRunning = true;
    // A guard, because the method has many exits and the waiting steps have to run after each of
    // them. It holds a QPointer and does nothing once the screen is gone.
    const auto finished = qScopeGuard([self] {
        if (!self)
            return;
        // The flag falls before the waiting steps start, so they do not find the check still
        // running and wait once more. Each waiting mark is reset as it is read, which makes its
        // step run once.
        self->m_sessionCheckRunning = false;
        // A trip's first save waited for the clean-up, which also reset the fields: the trip is
        // set up again and saved now.
        if (std::exchange(self->m_saveWaitsForCheck, false) && self->m_mounted)
            self->_initializeMultiOrderModeSync();
        if (std::exchange(self->m_chainWaitsForCheck, false) && self->m_mounted)
            self->_loadCoordinatesAndInitialize();
    });
    const QString orderIdText = NavigationRules::idText(orderId);
    const std::optional<QString> saved = Platform::preferences().string(navigationStateKey);
    // A saved state on this device settles it without a request. Text such as " {} " is trimmed
    // first and counts as no state.
    if (saved && !saved->trimmed().isEmpty() && saved->trimmed() != "{}"_L1)
        co_return;
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId) {
        consoleLine(u"⚠️ Could not verify DB session before clear (no driver id) — skipping clear to be safe"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/navigation/active/"_s + Http::segment(QString::number(*driverId)), token,
                                 Platform::clock().scaled(sessionCheckLimit));
    if (!self)
        co_return;
    // Only a definite answer clears: a session of another order, none, or no such session (404).
    if (!response.errorText.isEmpty() || (response.status != 200 && response.status != 404)) {
        // A timeout or a 500 ends here and keeps the sessions, while a 404 goes past this block
        // and the one for 200, straight to the clear.
        consoleLine(u"⚠️ Could not verify DB session before clear (network issue) — skipping clear to be safe: "_s
                    + response.statusText());
        co_return;
    }
    if (response.status == 200) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            // A 200 with a body that is not a JSON object says nothing about the session, so it is
            // treated like a failed request.
            consoleLine(u"⚠️ Could not verify DB session before clear (network issue) — skipping clear to be safe: "
                        "unreadable answer"_s);
            co_return;
        }
        const QJsonObject body = document.object();
        const QJsonValue navigation = body.value("navigation"_L1);
        // Compared with the boolean itself: the text "true" or the number 1 does not pass.
        if (body.value("success"_L1) != QJsonValue(true)) {
            consoleLine(u"⚠️ Could not verify DB session before clear — skipping clear to be safe: refused"_s);
            co_return;
        }
        // With success true and navigation null or missing, the backend has no session for the
        // driver, and the code goes on to the clear.
        if (navigation.isObject()) {
            const QJsonObject session = navigation.toObject();
            // A trip's session goes by its own id too (the stored multi-order id).
            const std::optional<QString> tripId = Platform::preferences().string(multiOrderSessionKey);
            // Two ways to recognise our own session: it names this order, or this is a trip, the
            // session carries the stored multi-order id, and that id was made for the orders now
            // on the screen. The last test keeps an id left by another trip from matching.
            if (persistenceSessionBelongs(session, orderIdText)
                || (NavigationRules::isMultiId(orderIdText) && tripId && !tripId->isEmpty()
                    && NavigationRules::idText(session.value("order_id"_L1)) == *tripId
                    && persistenceTripKey(order->batchOrders()) == Platform::preferences().string(multiOrderSessionOrdersKey))) {
                consoleLine(u"🔄 Active DB session found for order %1 on different device — preserving for "
                            "cross-device resumption"_s.arg(orderIdText));
                co_return;
            }
        }
    }
    // The clean-up ends before the check does: a save of this screen made while it still ran was
    // wiped by it, here and on the backend.
    if (NavigationRules::isMultiId(orderIdText)) {
        // The clear resets the navigation fields, so the list of orders is filled again from the
        // screen's order right after it.
        co_await _clearAllMultiOrderSessions();
        if (!self)
            co_return;
        if (hasBatchOrders())
            _allOrders = order->batchOrders();
    } else if (!order->has(u"batch_orders") && !order->has(u"additional_orders") && order->status() != "picked_up"_L1) {
        // A single order leads to a clear only if it has neither batch field and is not yet picked
        // up; with a parcel already on board, the stored sessions stay.
        co_await _clearAllMultiOrderSessions();
    }
}

// Clears the device first and the backend last. All up to the final await runs without a pause, so
// no other code sees the preferences half cleared.
QCoro::Task<void> NavigationModalState::_clearAllMultiOrderSessions()
{
    PreferenceStore &preferences = Platform::preferences();
    // The id this screen made for its own trip is not an old session: the trip keeps it, so
    // its saves before and after the clear share one id.
    const std::optional<QString> ownTrip = preferences.string(multiOrderSessionOrdersKey);
    // The order list was read above, because it has to survive this removal to be written back.
    preferences.remove(multiOrderSessionKey);
    preferences.remove(multiOrderSessionOrdersKey);
    preferences.remove(navigationStateKey);
    preferences.remove(quickStateKey);
    // Both parts are needed to keep the id. If only the field is set and no order list was stored,
    // the id could not be matched to a trip later, so it is dropped.
    if (_multiOrderSessionId && !_multiOrderSessionId->isEmpty() && ownTrip) {
        preferences.setString(multiOrderSessionKey, *_multiOrderSessionId);
        preferences.setString(multiOrderSessionOrdersKey, *ownTrip);
    } else {
        _multiOrderSessionId.reset();
    }
    _resetNavigationState();
    // Awaited, so that a caller which waits for this method also waits for the backend's part.
    co_await _clearDatabaseSessionsAsync();
}

// Tries three addresses one after the other. A failure is not reported to the caller; the local
// clear stands in any case.
QCoro::Task<void> NavigationModalState::_clearDatabaseSessionsAsync()
{
    RunningLoad load(this);
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId)
        co_return;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // Taken from a local value, like all that follows the await: no member is read from here on.
    const QString driver = Http::segment(QString::number(*driverId));
    // Each of these answers for the backend's clean-up; the first 200 ends it. Nothing here
    // touches the state, so it may run on after the screen is gone.
    for (const QString &path : {u"/api/navigation/clear-all-sessions/"_s + driver, u"/api/navigation/clear-all/"_s + driver,
                                u"/api/rovento/clear-navigation/"_s + driver}) {
        // The requests go out in turn, so a later address is used only after the earlier one
        // failed or ran into its limit.
        const HttpResponse response =
            co_await BackendApi::send("DELETE", path, token, std::nullopt, Platform::clock().scaled(cleanupLimit));
        if (response.status == 200)
            co_return;
        // An answer with another status, such as 404, is passed over without a line of its own.
        if (!response.errorText.isEmpty())
            consoleLine(u"⚠️ Failed to clear via "_s + path + u": "_s + response.errorText);
    }
    // Reached only when none of the three answered 200.
    consoleLine(u"⚠️ All database cleanup attempts failed, but local data is cleared"_s);
}
