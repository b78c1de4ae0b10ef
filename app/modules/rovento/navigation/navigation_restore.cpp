// The navigation screen's restores: the local copy first, then the backend's session when it
// belongs to this order or trip, with the stop clocks it carried.
//
// Ids compare as canonical text (7 is "7"). The order's status asked on the way changes
// nothing by itself: a record of a cancelled order is not applied, and the phase follows the
// status only for a record of this screen's own order. A value of the wrong kind ends the
// apply where it stands; the closing redraw and the code load run in every case. Resuming one
// stop clock stops the other, and each restore cancels the ticker it restarts, so two restores
// leave one ticker.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "platform/clock.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A key read for the restore: absent (or null) gives nothing, the wrong kind is an error.
struct RestoreRead {
    // Stays false once a read has failed, because no reader sets it back to true. Callers can
    // therefore read a whole group of keys and test it once. An empty result alone doesn't say
    // whether the key was absent or of the wrong kind; only this flag tells the two apart.
    bool ok = true;

    // Takes a real JSON boolean only: 1 or "true" counts as the wrong kind and clears ok.
    std::optional<bool> flag(const QJsonObject &object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isBool()) {
            ok = false;
            return std::nullopt;
        }
        return value.toBool();
    }
    std::optional<QString> text(const QJsonObject &object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            ok = false;
            return std::nullopt;
        }
        return value.toString();
    }
    // An integer, or a text holding a decimal integer.
    std::optional<int> index(const QJsonObject &object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        bool parsed = false;
        qint64 number = 0;
        // Lets 3 and 3.0 through as 3. A value such as 2.5 fails the floor comparison, isn't a
        // text either, and so reaches the check below with parsed still false.
        if (value.isDouble() && value.toDouble() == std::floor(value.toDouble())) {
            number = qint64(value.toDouble());
            parsed = true;
        } else if (value.isString()) {
            // "12" gives 12, while "1.5" or "abc" leaves parsed false and ends as an error, not as
            // index 0.
            number = value.toString().toLongLong(&parsed);
        }
        // Out-of-range values are refused, not clamped: -1 is an error here, so an index that came
        // through this reader is never negative.
        if (!parsed || number < 0 || number > std::numeric_limits<int>::max()) {
            ok = false;
            return std::nullopt;
        }
        return int(number);
    }
    std::optional<double> number(const QJsonObject &object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            ok = false;
            return std::nullopt;
        }
        return value.toDouble();
    }
    // All or nothing: one entry that isn't an object rejects the whole list. An empty array gives
    // an empty list, which callers can tell from an absent key.
    std::optional<DriverOrderList> orders(const QJsonObject &object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isArray()) {
            ok = false;
            return std::nullopt;
        }
        DriverOrderList list;
        for (const QJsonValue &entry : value.toArray()) {
            if (!entry.isObject()) {
                ok = false;
                return std::nullopt;
            }
            // Each entry becomes a new record, so a reference to an order kept from an earlier
            // list doesn't follow the restored one.
            list.append(std::make_shared<DriverOrderRecord>(entry.toObject()));
        }
        return list;
    }
    std::optional<DriverOrderRef> order(const QJsonObject &object, QLatin1StringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isObject()) {
            ok = false;
            return std::nullopt;
        }
        return std::make_shared<DriverOrderRecord>(value.toObject());
    }
};

// Prefers order_id and falls back to id only when order_id is absent or null: {"id": 3,
// "order_id": 7} gives "7". The order search in refreshDeliveryPointFromOrders prefers them the
// other way round.
QString restoreEntryId(const QJsonObject &entry)
{
    const QJsonValue orderId = entry.value("order_id"_L1);
    return NavigationRules::idText(!orderId.isUndefined() && !orderId.isNull() ? orderId : entry.value("id"_L1));
}

bool restoreListHolds(const QJsonArray &orders, const QString &id)
{
    // An empty id matches nothing; otherwise an entry whose id text is also empty would pass for
    // this order.
    if (id.isEmpty())
        return false;
    for (const QJsonValue &entry : orders) {
        if (restoreEntryId(entry.toObject()) == id)
            return true;
    }
    return false;
}

// The same test as restoreListHolds, for records already built; null entries are passed over.
bool restoreOrdersHold(const DriverOrderList &orders, const QString &id)
{
    return !id.isEmpty() && std::any_of(orders.begin(), orders.end(), [&id](const DriverOrderRef &order) {
        return order && order->idText() == id;
    });
}

// Minutes aren't carried into hours and seconds are padded to two digits: 125 gives "2:05", 3725
// gives "62:05".
QString restoreElapsedText(int seconds)
{
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

QCoro::Task<void> NavigationModalState::_loadNavigationState()
{
    RunningLoad load(this);
    // The screen can be destroyed or dismissed while a request is pending, so gone() has to be
    // asked after each co_await before a member is touched. The QPointer turns null on
    // destruction, and m_mounted covers a screen that still exists but has been taken down.
    QPointer<NavigationModalState> self(this);
    auto gone = [&self] { return !self || !self->m_mounted; };
    const QString screenId = order->idText().isEmpty() ? u"0"_s : order->idText();
    const std::optional<qint64> driverId = _getDriverId();
    _getSessionId();
    // Runs before the request so that the screen has something to show meanwhile. It can also set
    // _isMultiOrderMode and _allOrders, which the acceptance test below reads when the backend's
    // record carries no order list.
    co_await _loadQuickNavigationState();
    if (gone())
        co_return;
    bool applied = false;
    // Without a driver id the backend isn't asked: the local copy stands, and control goes on to
    // the closing redraw and the code load.
    if (driverId) {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (gone())
            co_return;
        const HttpResponse response =
            co_await BackendApi::get(u"/api/navigation/active/"_s + Http::segment(QString::number(*driverId)), token,
                                     requestLimit());
        if (gone())
            co_return;
        // Another status, or a body that isn't a JSON object, gives an empty object, so the
        // lookups below find nothing and need no checks of their own.
        const QJsonObject body = response.status == 200 ? QJsonDocument::fromJson(response.body).object() : QJsonObject();
        const QJsonValue navigationValue = body.value("navigation"_L1);
        if (response.status == 200 && (body.value("success"_L1) != QJsonValue(true) || !navigationValue.isObject()))
            consoleLine(u"❌ No navigation data found in response"_s);
        if (response.status == 200 && body.value("success"_L1) == QJsonValue(true) && navigationValue.isObject()) {
            const QJsonObject navigation = navigationValue.toObject();
            const QString navOrderId = NavigationRules::idText(navigation.value("order_id"_L1));
            QString status;
            // With no status hook set, status stays empty: no record is then refused as cancelled
            // and no phase is moved by the status further down.
            if (checkOrderStatus) {
                status = DriverStatus::normalized(co_await checkOrderStatus(navOrderId));
                if (gone())
                    co_return;
            }
            // Only the presence of one of these keys counts here, whatever its value. The batch
            // branch below also needs all_orders to be an array; a record without one is judged by
            // the later branches.
            const bool batchData = navigation.contains("is_multi_order_mode"_L1) || navigation.contains("all_orders"_L1)
                || navigation.contains("current_pickup_index"_L1);
            const QJsonValue savedOrders = navigation.value("all_orders"_L1);
            bool accepted = false;
            // A substring test, so "canceled", "cancelled" and longer forms holding either of them
            // all refuse the record.
            if (status.contains("cancel"_L1)) {
                consoleLine(u"❌ Navigation NOT restored - the order was cancelled"_s);
            } else if (batchData && savedOrders.isArray()) {
                // A trip's screen also knows its session by the trip's own multi-order id.
                const bool sameTrip = _multiOrderSessionId && !_multiOrderSessionId->isEmpty()
                    && navOrderId == *_multiOrderSessionId;
                // Any of three matches will do: the record's order is this one, the record's id is
                // the trip's session id, or this order is in the saved list. With screen order 7
                // and a record for order 5 listing 5 and 7, the last one accepts it.
                accepted = navOrderId == screenId || sameTrip || restoreListHolds(savedOrders.toArray(), screenId);
                if (accepted) {
                    // Mode and order list are taken here, ahead of applyNavigationRecord, and they
                    // stay even if that call then returns false. A mode that isn't a boolean
                    // counts as true, since the record has already shown itself to be a batch.
                    const QJsonValue mode = navigation.value("is_multi_order_mode"_L1);
                    _isMultiOrderMode = mode.isBool() ? mode.toBool() : true;
                    RestoreRead read;
                    // An unreadable list keeps the orders already held. The locations are
                    // extracted again either way, from whichever list _allOrders now holds.
                    if (const std::optional<DriverOrderList> orders = read.orders(navigation, "all_orders"_L1))
                        _allOrders = *orders;
                    _extractAllLocations();
                }
            } else if (_isMultiOrderMode && !_allOrders.isEmpty()) {
                // The record has no usable list but the screen already holds a trip, so the
                // record's order must be one of that trip's.
                accepted = restoreOrdersHold(_allOrders, navOrderId);
            } else {
                accepted = navOrderId == screenId;
            }
            if (!accepted) {
                consoleLine(u"❌ Navigation NOT restored - order mismatch or condition not met"_s);
            } else {
                // Awaited before the apply on purpose: takeStopPointsFromRestore runs at the end
                // of the apply and may replace this delivery point with the one from the record's
                // current order or batch.
                co_await refreshDeliveryPointFromOrders(screenId, false);
                if (gone())
                    co_return;
                applied = applyNavigationRecord(navigation);
                // The backend's status of this screen's own order moves a pickup phase on.
                if (applied && navOrderId == screenId && !_isMultiOrderMode) {
                    // Moves forward only: a record saved at toPickup goes to toDelivery and counts
                    // as started, while one already past the pickup phases keeps its phase.
                    // "delivered" completes the navigation from whatever phase was saved.
                    if (status == "picked_up"_L1
                        && (_currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::atPickup)) {
                        _currentPhase = NavigationPhase::toDelivery;
                        _navigationStarted = true;
                    } else if (status == "delivered"_L1) {
                        _currentPhase = NavigationPhase::completed;
                    }
                }
            }
        }
    }
    if (applied) {
        _restoredFromDatabase = true;
        if (restoreActiveScanSheetIfNeeded)
            restoreActiveScanSheetIfNeeded();
        // The flags are read when the callback runs, not when it is queued, so it sees what the
        // rest of this restore has changed by then.
        afterNextFrame([this] {
            if (updateCurrentDistanceAndTime)
                updateCurrentDistanceAndTime();
            redraw();
            if (_navigationStarted)
                _updateLiveActivity(true);
        });
        // In the delivery phase the orders are asked a second time, now after the apply, so
        // coordinates found there win over those of the record. Quiet drops only the line about a
        // bad status; a failed request or a missing order is still printed.
        if (!order->idText().isEmpty() && _currentPhase == NavigationPhase::toDelivery) {
            co_await refreshDeliveryPointFromOrders(order->idText(), true);
            if (gone())
                co_return;
        }
        // The phases atPickup and multiOrderPickups get a route and a map move only when
        // navigation has started; the three named here get them regardless.
        if (_navigationStarted || _currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::toDelivery
            || _currentPhase == NavigationPhase::completed) {
            afterNextFrame([this] {
                if (generateRoute)
                    generateRoute();
            });
            // Passing this as the context drops the call if the screen is destroyed before the
            // delay ends; the m_mounted test covers one that is only dismissed. The phase is
            // looked at when the timer fires.
            QTimer::singleShot(Platform::clock().scaled(500ms), this, [this] {
                if (!m_mounted)
                    return;
                if (_currentPhase == NavigationPhase::completed) {
                    if (!_routePoints.isEmpty() && centerMapOnRoute)
                        centerMapOnRoute();
                } else if (_currentLocation && _mapController != nullptr) {
                    _mapController->move(*_currentLocation, 17.0);
                }
            });
        }
    }
    redraw();
    consoleLine(u"🔐 Loading security code after navigation state restoration..."_s);
    // Awaited last, after the redraw, so the restored screen doesn't wait for this request.
    if (loadSecurityCodeFromDatabase)
        co_await loadSecurityCodeFromDatabase();
}

// Replaces _deliveryLocation with the coordinates the orders list gives for one order; every
// failure leaves the point as it was. The id is taken by value so that the coroutine owns its text
// across the suspensions.
QCoro::Task<void> NavigationModalState::refreshDeliveryPointFromOrders(QString orderIdText, bool quiet)
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_mounted)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders"_s, token, requestLimit());
    if (!self || !m_mounted)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"⚠️ Could not reload order data from API: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        if (!quiet)
            consoleLine(u"⚠️ API returned status "_s + QString::number(response.status));
        co_return;
    }
    for (const QJsonValue &value : QJsonDocument::fromJson(response.body).array()) {
        const QJsonObject entry = value.toObject();
        // Here id comes first and order_id is the fallback, unlike restoreEntryId.
        const QJsonValue id = entry.contains("id"_L1) && !entry.value("id"_L1).isNull() ? entry.value("id"_L1)
                                                                                       : entry.value("order_id"_L1);
        if (NavigationRules::idText(id) != orderIdText)
            continue;
        // Missing levels turn into empty objects, so the chain needs no checks in between; isSet
        // below decides whether the outcome is a usable point.
        const QJsonObject coordinates = entry.value("delivery"_L1).toObject().value("coordinates"_L1).toObject();
        const LatLng point{NavigationRules::coordinate(coordinates.value("lat"_L1)),
                           NavigationRules::coordinate(coordinates.value("lng"_L1))};
        if (NavigationRules::isSet(point))
            _deliveryLocation = point;
        // The first entry with this id ends the search, even when its coordinates weren't usable.
        co_return;
    }
    // Reached when no entry matched, which includes a body that isn't a JSON array.
    consoleLine(u"⚠️ Order %1 not found in API response"_s.arg(orderIdText));
}

// Works in groups: a group's keys are read, ok is tested, and only then are its fields assigned. A
// bad key thus leaves its own group untouched, but earlier groups stay applied: a numeric
// current_phase returns false after the started flag, instruction index and travel texts have been
// replaced. The caller skips its follow-up steps on false.
bool NavigationModalState::applyNavigationRecord(const QJsonObject &navigation)
{
    RestoreRead read;
    const std::optional<bool> started = read.flag(navigation, "navigation_started"_L1);
    const std::optional<bool> driving = read.flag(navigation, "driver_started_driving"_L1);
    if (!read.ok)
        return false;
    _navigationStarted = started.value_or(false) || driving.value_or(false);
    const std::optional<int> instruction = read.index(navigation, "current_instruction_index"_L1);
    const std::optional<QString> distance = read.text(navigation, "total_distance"_L1);
    const std::optional<QString> arrival = read.text(navigation, "estimated_arrival"_L1);
    if (!read.ok)
        return false;
    // Absent keys reset these three to their defaults, whereas the pickup and delivery indexes
    // further down keep their old value when the key is absent.
    _currentInstructionIndex = instruction.value_or(0);
    _totalDistance = distance.value_or(u"Loading..."_s);
    _estimatedArrival = arrival.value_or(u"Loading..."_s);
    // Only a literal true acts here; a false is taken over by the later read of the same key. A
    // record without a session id leaves the known one in place.
    if (navigation.value("is_multi_order_mode"_L1) == QJsonValue(true)) {
        _isMultiOrderMode = true;
        if (const QString id = NavigationRules::idText(navigation.value("multi_order_session_id"_L1)); !id.isEmpty())
            _multiOrderSessionId = id;
    }
    const std::optional<QString> phase = read.text(navigation, "current_phase"_L1);
    const std::optional<QString> mode = read.text(navigation, "navigation_mode"_L1);
    if (!read.ok)
        return false;
    _currentPhase = NavigationRules::phaseFromSavedText(phase.value_or(u"NavigationPhase.toPickup"_s));
    _restoredFromDatabase = true;
    _navigationMode = NavigationRules::modeFromSavedText(mode.value_or(u"NavigationMode.online"_s));
    if (const QJsonValue location = navigation.value("current_location"_L1); location.isObject()) {
        const LatLng point{NavigationRules::coordinate(location.toObject().value("lat"_L1)),
                           NavigationRules::coordinate(location.toObject().value("lng"_L1))};
        // Exactly 0, 0 is not taken as a position and keeps the previous one. One zero coordinate
        // is fine: 0, 32.5 passes.
        if (point.latitude != 0.0 || point.longitude != 0.0)
            _currentLocation = point;
    }
    if (const QJsonValue route = navigation.value("route_points"_L1); route.isArray()) {
        // Any array replaces the old route, even an empty one; a missing or other value keeps it.
        // Traffic colours are generated anew only when there are points.
        _routePoints.clear();
        for (const QJsonValue &entry : route.toArray())
            _routePoints.append({NavigationRules::coordinate(entry.toObject().value("lat"_L1)),
                                 NavigationRules::coordinate(entry.toObject().value("lng"_L1))});
        if (!_routePoints.isEmpty() && generateTrafficColors)
            generateTrafficColors();
    }
    if (const std::optional<QString> code = Json::text(navigation, {u"security_code"}))
        _securityCode = *code;
    // All five are read before one is assigned, so a bad index can't leave a new order list paired
    // with old indexes.
    const std::optional<bool> multi = read.flag(navigation, "is_multi_order_mode"_L1);
    const std::optional<int> pickupIndex = read.index(navigation, "current_pickup_index"_L1);
    const std::optional<int> deliveryIndex = read.index(navigation, "current_delivery_index"_L1);
    const std::optional<DriverOrderList> orders = read.orders(navigation, "all_orders"_L1);
    const std::optional<DriverOrderRef> current = read.order(navigation, "current_order"_L1);
    if (!read.ok)
        return false;
    if (multi)
        _isMultiOrderMode = *multi;
    if (pickupIndex)
        _currentPickupIndex = *pickupIndex;
    if (deliveryIndex)
        _currentDeliveryIndex = *deliveryIndex;
    // One order's session carries an empty list: the screen keeps its own order.
    if (orders && (!orders->isEmpty() || _isMultiOrderMode)) {
        _allOrders = *orders;
        // The stop lists have to be rebuilt whenever _allOrders changes, because the indexes are
        // used against those lists in the derivation and in takeStopPointsFromRestore.
        _extractAllLocations();
    }
    if (current)
        _currentOrder = *current;
    // A nested copy of the batch fields, consulted only if the top-level keys left the screen in
    // single-order mode.
    if (!_isMultiOrderMode && navigation.contains("multi_order_data"_L1)) {
        QJsonValue data = navigation.value("multi_order_data"_L1);
        // The nested data may be an object or a JSON text of one. A text that doesn't parse to an
        // object becomes an empty object and still goes through the block: mode false, both
        // indexes 0, orders and current order kept.
        if (data.isString())
            data = QJsonDocument::fromJson(data.toString().toUtf8()).object();
        if (data.isObject()) {
            const QJsonObject object = data.toObject();
            const std::optional<bool> dataMulti = read.flag(object, "is_multi_order_mode"_L1);
            const std::optional<int> dataPickup = read.index(object, "current_pickup_index"_L1);
            const std::optional<int> dataDelivery = read.index(object, "current_delivery_index"_L1);
            const std::optional<DriverOrderList> dataOrders = read.orders(object, "all_orders"_L1);
            const std::optional<DriverOrderRef> dataCurrent = read.order(object, "current_order"_L1);
            if (!read.ok)
                return false;
            _isMultiOrderMode = dataMulti.value_or(false);
            _currentPickupIndex = dataPickup.value_or(0);
            _currentDeliveryIndex = dataDelivery.value_or(0);
            if (dataOrders) {
                _allOrders = *dataOrders;
                _extractAllLocations();
            }
            if (dataCurrent)
                _currentOrder = *dataCurrent;
        }
    }
    const std::optional<bool> showCode = read.flag(navigation, "show_security_code"_L1);
    const std::optional<bool> showArrived = read.flag(navigation, "show_arrived_button"_L1);
    if (!read.ok)
        return false;
    const bool pickupPhase =
        _currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::multiOrderPickups;
    // Assigned before the derivation because its condition reads _showSecurityCode, and again
    // after it because the derivation may have overwritten both flags. At atPickup with
    // show_security_code false and no show_arrived_button, the branch sets true and false, then
    // the record puts the code back to false; the arrived button stays off.
    if (showCode)
        _showSecurityCode = *showCode;
    if (showArrived)
        _showArrivedButton = *showArrived;
    if (_currentPhase == NavigationPhase::atPickup
        || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups && _showSecurityCode)) {
        _showSecurityCode = true;
        _showArrivedButton = false;
    } else if (_isMultiOrderMode && pickupPhase && _currentPickupIndex < _pickupLocations.size() && _currentLocation
               && Geo::haversineDistance(*_currentLocation, _pickupLocations.at(_currentPickupIndex)) < 5000.0) {
        _showArrivedButton = true;
        _showSecurityCode = false;
    }
    // What the record carries wins over the derivation.
    if (showCode)
        _showSecurityCode = *showCode;
    if (showArrived)
        _showArrivedButton = *showArrived;
    // Reports nothing back: a timer value of the wrong kind ends only the timer restore, and the
    // record still counts as applied.
    _restoreTimerState(navigation);
    if (restoreActiveScanSheetIfNeeded)
        restoreActiveScanSheetIfNeeded();
    // Has to come after the current order, the mode, the indexes and the extracted locations are
    // in place, since it reads all of them.
    takeStopPointsFromRestore();
    return true;
}

// Sets the active pickup and delivery points, later sources overriding earlier ones: first the
// current order's own coordinates, then, in multi-order mode, the stops at the current indexes. A
// source without a usable point leaves the earlier value.
void NavigationModalState::takeStopPointsFromRestore()
{
    if (_currentOrder) {
        const DriverOrderRecord &current = *_currentOrder;
        const QJsonValue pickupLat = current.value(u"pickup_lat");
        const QJsonValue pickupLng = current.value(u"pickup_lng");
        // Both pickup keys must be present; half a pair is ignored.
        if (!pickupLat.isUndefined() && !pickupLat.isNull() && !pickupLng.isUndefined() && !pickupLng.isNull()) {
            const LatLng pickup{NavigationRules::coordinate(pickupLat), NavigationRules::coordinate(pickupLng)};
            if (NavigationRules::isSet(pickup))
                _pickupLocation = pickup;
        }
        LatLng delivery{NavigationRules::coordinate(current.value(u"delivery_lat")),
                        NavigationRules::coordinate(current.value(u"delivery_lng"))};
        // The delivery point has three sources, each tried only while no point is set: the flat
        // delivery_lat and delivery_lng, the nested delivery coordinates, and at last the point
        // worked out for an order that has a deliveryAddress.
        if (!NavigationRules::isSet(delivery)) {
            const QJsonValue coordinates = current.value(u"delivery").toObject().value("coordinates"_L1);
            if (coordinates.isObject())
                delivery = {NavigationRules::coordinate(coordinates.toObject().value("lat"_L1)),
                            NavigationRules::coordinate(coordinates.toObject().value("lng"_L1))};
        }
        if (!NavigationRules::isSet(delivery) && current.has(u"deliveryAddress"))
            delivery = NavigationRules::singleOrderDeliveryPoint(current, delivery);
        if (NavigationRules::isSet(delivery))
            _deliveryLocation = delivery;
    }
    if (_isMultiOrderMode) {
        // An index past the end is skipped: with two deliveries and index 2, the point found above
        // stays.
        if (_currentDeliveryIndex >= 0 && _currentDeliveryIndex < _deliveryLocations.size())
            _deliveryLocation = _deliveryLocations.at(_currentDeliveryIndex);
        if (_currentPickupIndex >= 0 && _currentPickupIndex < _pickupLocations.size())
            _pickupLocation = _pickupLocations.at(_currentPickupIndex);
    }
}

// Applies the locally stored copy. Nothing in it awaits, so it needs no check that the screen
// still exists. It changes nothing when no copy is stored, the copy isn't an object, or it belongs
// to another order.
QCoro::Task<void> NavigationModalState::_loadQuickNavigationState()
{
    const std::optional<QString> stored = Platform::preferences().string(u"quick_navigation_state"_s);
    if (!stored)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        co_return;
    const QJsonObject quick = document.object();
    const QString screenId = order->idText().isEmpty() ? u"0"_s : order->idText();
    RestoreRead read;
    const bool multi = read.flag(quick, "is_multi_order_mode"_L1).value_or(false);
    if (!read.ok)
        co_return;
    const QJsonValue savedOrders = quick.value("all_orders"_L1);
    // A batch copy belongs here if its list holds this order; a single copy, or a batch one
    // without a list, must name this order as current_order_id.
    const bool belongs = multi && savedOrders.isArray()
        ? restoreListHolds(savedOrders.toArray(), screenId)
        : NavigationRules::idText(quick.value("current_order_id"_L1)) == screenId;
    if (!belongs)
        co_return;
    const std::optional<bool> active = read.flag(quick, "navigation_active"_L1);
    const std::optional<bool> showCode = read.flag(quick, "show_security_code"_L1);
    const std::optional<bool> showArrived = read.flag(quick, "show_arrived_button"_L1);
    const std::optional<QString> code = read.text(quick, "security_code"_L1);
    if (!read.ok)
        co_return;
    // Absent flags count as false here and overwrite what the screen had.
    _navigationStarted = active.value_or(false);
    _showSecurityCode = showCode.value_or(false);
    _showArrivedButton = showArrived.value_or(false);
    // An empty saved code leaves a code already loaded; the code is fetched again anyway.
    if (code && !code->isEmpty())
        _securityCode = *code;
    if (multi) {
        const std::optional<int> pickupIndex = read.index(quick, "current_pickup_index"_L1);
        const std::optional<int> deliveryIndex = read.index(quick, "current_delivery_index"_L1);
        const std::optional<DriverOrderList> orders = read.orders(quick, "all_orders"_L1);
        const std::optional<DriverOrderRef> current = read.order(quick, "current_order"_L1);
        // The flags and code above are already in place at this point, so they are drawn, but the
        // batch fields and the timers of this copy are left out.
        if (!read.ok) {
            redraw();
            co_return;
        }
        // The mode is only ever switched on here; a copy without it doesn't end a multi-order mode
        // already set.
        _isMultiOrderMode = true;
        _currentPickupIndex = pickupIndex.value_or(0);
        _currentDeliveryIndex = deliveryIndex.value_or(0);
        if (orders) {
            _allOrders = *orders;
            _extractAllLocations();
        }
        if (current)
            _currentOrder = *current;
    }
    _restoreTimerState(quick);
    if (restoreActiveScanSheetIfNeeded)
        restoreActiveScanSheetIfNeeded();
    redraw();
    if (_navigationStarted)
        afterNextFrame([this] { _updateLiveActivity(true); });
}

void NavigationModalState::_restoreTimerState(const QJsonObject &navigation)
{
    RestoreRead read;
    // Must come first, since the phase picks the clock to resume at the end. An empty or non-text
    // value keeps the current phase.
    if (const QJsonValue phase = navigation.value("scan_phase"_L1); phase.isString() && !phase.toString().isEmpty())
        _scanPhase = phase.toString();
    // An absent or null time keeps the field, so a record can't clear a time by sending null.
    auto timeOf = [&navigation](QLatin1StringView key, std::optional<QDateTime> &field) {
        const QJsonValue value = navigation.value(key);
        if (!value.isUndefined() && !value.isNull())
            field = NavigationRules::savedDateTime(value);
    };
    // The four check-in and check-out times are taken before the numbers are tested, so they hold
    // even when a wrong number ends the restore below.
    timeOf("seller_check_in_at"_L1, _sellerCheckInAt);
    timeOf("seller_check_out_at"_L1, _sellerCheckOutAt);
    timeOf("buyer_check_in_at"_L1, _buyerCheckInAt);
    timeOf("buyer_check_out_at"_L1, _buyerCheckOutAt);
    const std::optional<double> freeMinutes = read.number(navigation, "waiting_free_minutes"_L1);
    const std::optional<double> rate = read.number(navigation, "waiting_rate_per_hour"_L1);
    const std::optional<bool> warningShown = read.flag(navigation, "free_time_warning_shown"_L1);
    const std::optional<bool> expiredShown = read.flag(navigation, "free_time_expired_shown"_L1);
    const std::optional<double> charges = read.number(navigation, "total_waiting_charges"_L1);
    const std::optional<double> waitingSeconds = read.number(navigation, "waiting_elapsed_seconds"_L1);
    const std::optional<double> loadingSeconds = read.number(navigation, "loading_elapsed_seconds"_L1);
    if (!read.ok)
        return;
    // Clamped before the conversion, because converting a double that doesn't fit into an int is
    // undefined. Fractions are cut: 12.9 becomes 12.
    if (freeMinutes)
        _waitingFreeMinutes = int(std::clamp(*freeMinutes, 0.0, 100000.0));
    if (rate)
        _waitingRatePerHour = *rate;
    // The local copy and the backend's session both bring back the same wait, the second one
    // possibly saved before a notice this screen has shown since: a notice shown for this very
    // wait stays shown.
    const std::optional<QDateTime> waitingSince = _waitingStartTime;
    // The earlier flags and start time must be copied before timeOf overwrites _waitingStartTime,
    // or the comparison below would always hold whenever a start time is set.
    const bool warnedBefore = _freeTimeWarningShown;
    const bool expiredBefore = _freeTimeExpiredShown;
    timeOf("waiting_start_time"_L1, _waitingStartTime);
    // A record without waiting_start_time leaves the field alone, so a wait already known then
    // counts as the same one.
    const bool sameWait = waitingSince && _waitingStartTime && *waitingSince == *_waitingStartTime;
    // Say the screen has warned for a wait begun at 10:00 and the record says false: with the same
    // start the flag stays true, with a start of 11:00 it becomes false and the new wait can warn
    // again.
    _freeTimeWarningShown = warningShown.value_or(false) || (sameWait && warnedBefore);
    _freeTimeExpiredShown = expiredShown.value_or(false) || (sameWait && expiredBefore);
    _totalWaitingCharges = charges.value_or(0.0);
    timeOf("loading_start_time"_L1, _loadingStartTime);
    // The upper bound of 1e9 fits in an int, so the conversion can't overflow.
    const int savedWaiting = int(std::clamp(waitingSeconds.value_or(0.0), 0.0, 1e9));
    const int savedLoading = int(std::clamp(loadingSeconds.value_or(0.0), 0.0, 1e9));
    const QDateTime now = Platform::clock().now();
    // A running wait is measured from its start, not from the saved seconds, so time spent with
    // the screen closed counts: started 12:00:00 and restored 12:07:30 gives 450 seconds, "7:30".
    // A start later than the clock gives 0 instead of a negative count.
    if (_scanPhase == "waiting"_L1 && _waitingStartTime) {
        _waitingElapsedSeconds = int(std::max<qint64>(0, _waitingStartTime->secsTo(now)));
        if (calculateWaitingCharges)
            calculateWaitingCharges();
        resumeWaitingTicker();
        consoleLine(u"🔄 Waiting timer resumed — elapsed: "_s + restoreElapsedText(_waitingElapsedSeconds));
    } else if (_scanPhase == "loading"_L1 && _loadingStartTime) {
        _loadingElapsedSeconds = int(std::max<qint64>(0, _loadingStartTime->secsTo(now)));
        // The wait is over by the loading phase, so its saved total is used as it is, and only
        // loading is measured from its start time.
        _waitingElapsedSeconds = savedWaiting;
        if (calculateWaitingCharges)
            calculateWaitingCharges();
        resumeLoadingTicker();
        consoleLine(u"🔄 Loading timer resumed — elapsed: "_s + restoreElapsedText(_loadingElapsedSeconds));
    } else if (_scanPhase == "done"_L1) {
        // Both counts are final in this phase: they come from the saved seconds and no ticker is
        // started.
        _waitingElapsedSeconds = savedWaiting;
        _loadingElapsedSeconds = savedLoading;
        if (calculateWaitingCharges)
            calculateWaitingCharges();
        consoleLine(u"🔄 Timers restored (both complete) — waiting: "_s + restoreElapsedText(savedWaiting) + u", loading: "_s
                    + restoreElapsedText(savedLoading));
    }
}

// Takes the member by reference and nulls it first, so a repeated call does nothing. deleteLater
// is needed because a tick handler can stop its own timer, and a QTimer must not be deleted while
// it is still emitting timeout.
void NavigationModalState::stopTicker(QTimer *&timer)
{
    if (QTimer *running = std::exchange(timer, nullptr)) {
        running->stop();
        running->deleteLater();
    }
}

void NavigationModalState::resumeWaitingTicker()
{
    stopTicker(_loadingTimer);
    stopTicker(_waitingTimer);
    _waitingTimer = new QTimer(this);
    _waitingTimer->setInterval(Platform::clock().scaled(1s));
    connect(_waitingTimer, &QTimer::timeout, this, [this] {
        if (!m_mounted) {
            stopTicker(_waitingTimer);
            return;
        }
        // Counts ticks and doesn't look at the clock, so late ticks aren't made up here; the next
        // restore derives the count from the start time again.
        ++_waitingElapsedSeconds;
        if (calculateWaitingCharges)
            calculateWaitingCharges();
        const int freeSeconds = _waitingFreeMinutes * 60;
        // The warning covers the last 300 seconds of free time: with 15 free minutes it can fire
        // from 600 to 899. A wait restored at 950 skips it and goes straight to the expiry below.
        if (!_freeTimeWarningShown && _waitingElapsedSeconds >= freeSeconds - 300 && _waitingElapsedSeconds < freeSeconds) {
            _freeTimeWarningShown = true;
            if (showWaitingTimeWarning)
                showWaitingTimeWarning();
        }
        // At or past the limit, not just equal to it, so a wait restored after the free time has
        // run out is still caught on its first tick.
        if (!_freeTimeExpiredShown && _waitingElapsedSeconds >= freeSeconds) {
            _freeTimeExpiredShown = true;
            // A second flag beside _freeTimeExpiredShown: a restore can set that one back to
            // false, but neither restore touches this one, so the notification isn't sent again.
            // The exchange comes first in the condition, so the flag is set even if no hook is
            // there to notify.
            if (!std::exchange(_freeTimeExpiredNotified, true) && showFreeTimeExpiredNotification)
                showFreeTimeExpiredNotification();
        }
        redraw();
        // The live activity is refreshed once a minute of waiting, not on every tick.
        if (_waitingElapsedSeconds % 60 == 0)
            _updateLiveActivity(true);
    });
    _waitingTimer->start();
}

// Counterpart of resumeWaitingTicker for the loading clock. It works out no charges and shows no
// notices; the waiting count stays where the restore put it.
void NavigationModalState::resumeLoadingTicker()
{
    stopTicker(_waitingTimer);
    stopTicker(_loadingTimer);
    _loadingTimer = new QTimer(this);
    _loadingTimer->setInterval(Platform::clock().scaled(1s));
    connect(_loadingTimer, &QTimer::timeout, this, [this] {
        // A dismissed screen may still exist, and its timer with it, so the tick ends its own
        // timer here before it counts or redraws.
        if (!m_mounted) {
            stopTicker(_loadingTimer);
            return;
        }
        ++_loadingElapsedSeconds;
        redraw();
        if (_loadingElapsedSeconds % 60 == 0)
            _updateLiveActivity(true);
    });
    _loadingTimer->start();
}
