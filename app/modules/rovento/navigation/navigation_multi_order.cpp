// The multi-order set-up at the end of the start-up: for a trip, or a single order already
// picked up, an existing navigation of the driver is loaded (the same trip or order) or merged
// (another order); a trip is combined with the driver's other active orders. A new single
// order sends nothing.
//
// Combining keeps the trip's own orders whole and once each; the next pickup is the first
// order not yet picked up, the next delivery the first one not delivered.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each lookup here fills the order list, and the stop lists, indices and phase are then derived
// from it, so orders must be in place before locations are extracted and locations before the
// phase is chosen. The set-up first asks for a running navigation, then for further active orders,
// and falls back to the order on screen if neither switched multi-order mode on. The object may be
// destroyed while a request is pending, so the coroutines hold a QPointer to it and test that
// after a wait before using members. A reply other than 200, or one that is not a JSON object,
// becomes an empty object.
QJsonObject multiOrderBody(const HttpResponse &response)
{
    return response.status == 200 ? QJsonDocument::fromJson(response.body).object() : QJsonObject();
}

} // namespace

QCoro::Task<void> NavigationModalState::_initializeMultiOrderMode()
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    const bool hasBatchKey = order->has(u"batch_orders") || order->has(u"additional_orders");
    const bool newSingle = !hasBatchKey && order->status() != "picked_up"_L1;
    const bool isBatch = hasBatchKey || NavigationRules::isMultiId(order->idText());
    if (!newSingle) {
        co_await _checkForExistingNavigation();
        // A state restored from the database ends the set-up here, so nothing below can replace
        // its orders, indices or phase.
        if (!self || !m_mounted || _restoredFromDatabase)
            co_return;
        if (isBatch) {
            co_await _checkAndCombineActiveOrders();
            if (!self || !m_mounted)
                co_return;
        }
    }
    // Reached with the flag off when no lookup supplied a route, for instance after a failed
    // request or for a new single order.
    if (!_isMultiOrderMode) {
        const QJsonValue additional = order->value(u"additional_orders");
        if (hasBatchOrders()) {
            _allOrders = order->batchOrders();
            _isMultiOrderMode = true;
        } else if (!additional.isUndefined() && !additional.isNull()) {
            // The order itself comes first, followed by the ones it carries. Entries that are not
            // objects are dropped, and an empty array still switches multi-order mode on with a
            // list of one.
            _allOrders = {order};
            for (const QJsonValue &entry : additional.toArray()) {
                if (entry.isObject())
                    _allOrders.append(std::make_shared<DriverOrderRecord>(entry.toObject()));
            }
            _isMultiOrderMode = true;
        } else {
            _allOrders = {order};
            // A lone order takes its phase from its own status, because the phase choice at the
            // end runs only for more than one order.
            _currentPhase = NavigationRules::singleOrderStartPhase(order->status());
        }
        _extractAllLocations();
    }
    // Both indices restart at zero before the phase choice, which overwrites them when there are
    // several orders. With a single order in multi-order mode they stay at zero.
    if (!_restoredFromDatabase && _isMultiOrderMode) {
        _currentPickupIndex = 0;
        _currentDeliveryIndex = 0;
    }
    if (_isMultiOrderMode && _allOrders.size() > 1 && !_restoredFromDatabase)
        _determineOptimalNextPhase();
}

// Asks twice: first for the navigation of the current session, which counts only if its order id
// is a multi id, then for whatever navigation the driver has. The first match ends the search. For
// screen order 17, a navigation for 17 in the second reply is loaded, while one for 18 is merged
// with it.
QCoro::Task<void> NavigationModalState::_checkForExistingNavigation()
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId)
        co_return;
    const std::optional<QString> sessionId = _getOrCreateMultiOrderSessionId();
    const QString activePath = u"/api/navigation/active/"_s + Http::segment(QString::number(*driverId));
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_mounted)
        co_return;
    if (sessionId && !sessionId->isEmpty()) {
        QUrlQuery query;
        // QUrlQuery expects values already percent-encoded. A plus sign in the session id goes out
        // as %2B; passed raw it would stay a plus, which many servers read as a space.
        query.addQueryItem(u"session_id"_s, QString::fromUtf8(QUrl::toPercentEncoding(*sessionId)));
        const HttpResponse response = co_await BackendApi::get(activePath + u'?' + query.toString(QUrl::FullyEncoded), token,
                                                               requestLimit());
        if (!self || !m_mounted)
            co_return;
        const QJsonObject body = multiOrderBody(response);
        const QJsonValue navigation = body.value("navigation"_L1);
        // The comparison with a JSON true is strict, so a number 1 or the text "true" does not
        // count as active, nor does a missing key.
        if (body.value("hasActiveNavigation"_L1) == QJsonValue(true) && navigation.isObject()
            && NavigationRules::isMultiId(NavigationRules::idText(navigation.toObject().value("order_id"_L1)))) {
            _multiOrderSessionId = sessionId;
            _isMultiOrderMode = true;
            _loadExistingNavigationState(navigation.toObject());
            co_return;
        }
    }
    const HttpResponse response = co_await BackendApi::get(activePath, token, requestLimit());
    if (!self || !m_mounted)
        co_return;
    const QJsonObject body = multiOrderBody(response);
    const QJsonValue navigation = body.value("navigation"_L1);
    if (body.value("hasActiveNavigation"_L1) != QJsonValue(true) || !navigation.isObject())
        co_return;
    // The id key takes precedence and order_id is the fallback. Both sides of the comparison then
    // pass through idText, so they are compared as text.
    const QJsonValue screenIdValue = order->has(u"id") ? order->value(u"id") : order->value(u"order_id");
    if (NavigationRules::idText(screenIdValue) == NavigationRules::idText(navigation.toObject().value("order_id"_L1)))
        _loadExistingNavigationState(navigation.toObject());
    else
        co_await _mergeWithExistingNavigation(navigation.toObject());
}

// Translates the server's phase text into the local phase and fits the indices to the stop lists
// as they stand at the call. The phase is matched by substring, pickups first, and a missing phase
// counts as toPickup. Text that matches nothing starts again at the first pickup.
void NavigationModalState::_loadExistingNavigationState(const QJsonObject &navigation)
{
    _navigationStarted = navigation.value("navigation_started"_L1).toBool(false)
        || navigation.value("driver_started_driving"_L1).toBool(false);
    const QString phase = navigation.value("current_phase"_L1).toString(u"toPickup"_s);
    const int pickups = int(_pickupLocations.size());
    const int deliveries = int(_deliveryLocations.size());
    if (phase.contains("toPickup"_L1) || phase.contains("multiOrderPickups"_L1)) {
        _currentPhase = NavigationPhase::multiOrderPickups;
        if (_currentPickupIndex >= pickups)
            _currentPickupIndex = 0;
    } else if (phase.contains("toDelivery"_L1) || phase.contains("multiOrderDeliveries"_L1)) {
        _currentPhase = NavigationPhase::multiOrderDeliveries;
        // An index equal to the count means that all pickups are behind the driver. With 2 pickups
        // and 2 deliveries the pickup index becomes 2, a delivery index of 1 is kept, and one of 2
        // goes back to 0.
        _currentPickupIndex = pickups;
        if (_currentDeliveryIndex >= deliveries)
            _currentDeliveryIndex = 0;
    } else if (phase.contains("completed"_L1)) {
        _currentPhase = NavigationPhase::completed;
        _currentPickupIndex = pickups;
        _currentDeliveryIndex = deliveries;
        if (triggerCompletionAnimation)
            triggerCompletionAnimation();
    } else {
        _currentPhase = NavigationPhase::toPickup;
        _currentPickupIndex = 0;
        _currentDeliveryIndex = 0;
    }
    // The old route is cleared only when the reply holds an array, so a reply without points keeps
    // the present one, while an empty array empties it.
    if (const QJsonValue route = navigation.value("route_points"_L1); route.isArray()) {
        _routePoints.clear();
        for (const QJsonValue &entry : route.toArray())
            _routePoints.append({NavigationRules::coordinate(entry.toObject().value("lat"_L1)),
                                 NavigationRules::coordinate(entry.toObject().value("lng"_L1))});
    }
    // Only text is accepted: a missing, null or numeric value gives the placeholder.
    _totalDistance = navigation.value("total_distance"_L1).toString(u"Loading..."_s);
    _estimatedArrival = navigation.value("estimated_arrival"_L1).toString(u"Loading..."_s);
    // The code in the reply wins over the one extracted from the order. With neither source
    // available the present code stays.
    if (const std::optional<QString> code = Json::text(navigation, {u"security_code"}))
        _securityCode = *code;
    else if (extractSecurityCodeFromOrder)
        _securityCode = extractSecurityCodeFromOrder(*order);
    redraw();
}

// Returns a null reference for an empty id, a status other than 200, an unusable reply or a
// destroyed object, so callers must test the result. The id is taken by value because it is still
// needed after the wait for the token, when a caller's temporary could be gone.
QCoro::Task<DriverOrderRef> NavigationModalState::_getOrderData(QString orderId)
{
    RunningLoad load(this);
    if (orderId.isEmpty())
        co_return DriverOrderRef();
    QPointer<NavigationModalState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return DriverOrderRef();
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(orderId), token, requestLimit());
    if (!self || response.status != 200)
        co_return DriverOrderRef();
    const std::optional<DriverOrderRef> fetched =
        DriverOrderReplies::orderFromJson(QJsonDocument::fromJson(response.body).object());
    co_return fetched.value_or(nullptr);
}

// If the other order cannot be fetched, the order list and the mode flag stay untouched and the
// set-up falls back to the screen order.
QCoro::Task<void> NavigationModalState::_mergeWithExistingNavigation(QJsonObject navigation)
{
    QPointer<NavigationModalState> self(this);
    const DriverOrderRef fetched = co_await _getOrderData(NavigationRules::idText(navigation.value("order_id"_L1)));
    if (!self || !m_mounted || !fetched)
        co_return;
    // The order already under way goes first, and list order matters because the next stop is
    // sought from the front.
    _allOrders = {fetched, order};
    _isMultiOrderMode = true;
    _extractAllLocations();
    emit notice(NotificationType::success, u"🚚 Orders combined! %1 orders in route"_s.arg(_allOrders.size()));
}

QCoro::Task<void> NavigationModalState::_checkAndCombineActiveOrders()
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId)
        co_return;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_mounted)
        co_return;
    const HttpResponse response = co_await BackendApi::get(
        u"/api/rovento/driver/"_s + Http::segment(QString::number(*driverId)) + u"/active-orders"_s, token, requestLimit());
    if (!self || !m_mounted)
        co_return;
    const std::optional<QList<QJsonObject>> active = DriverOrderReplies::activeOrdersFromJson(multiOrderBody(response));
    if (!active || active->isEmpty())
        co_return;
    // The limit is applied before the search below, so an order beyond it is neither matched nor
    // combined. A shorter list is used whole.
    const QList<QJsonObject> used = active->mid(0, NavigationRules::activeOrdersUsed);
    const QJsonValue currentValue = order->has(u"id") ? order->value(u"id") : order->value(u"order_id");
    const QString current = NavigationRules::idText(currentValue);
    // An empty current id matches nothing, so entries without an id are not mistaken for this
    // trip.
    const bool alreadyActive = std::any_of(used.begin(), used.end(), [&current](const QJsonObject &entry) {
        return !current.isEmpty() && NavigationRules::idText(entry.value("id"_L1)) == current;
    });
    // If the only active order is this one, there is nothing to add. For current id 40, a list of
    // just 40 stops here, while 40 and 41 go on to be combined.
    if (alreadyActive && used.size() == 1)
        co_return;
    _combineWithActiveOrders(used);
}

void NavigationModalState::_combineWithActiveOrders(const QList<QJsonObject> &activeOrders)
{
    // The trip's own orders: the batch's, else the order with the ones it carries along.
    DriverOrderList trip = hasBatchOrders() ? order->batchOrders() : DriverOrderList{order};
    if (!hasBatchOrders()) {
        for (const QJsonValue &entry : order->value(u"additional_orders").toArray()) {
            if (entry.isObject())
                trip.append(std::make_shared<DriverOrderRecord>(entry.toObject()));
        }
    }
    // An order cancelled since the trip was put together stays out of it.
    trip.removeIf([](const DriverOrderRef &stop) { return stop && NavigationRules::isCancelled(stop->status()); });
    const DriverOrderList combined = NavigationRules::combineWithActiveOrders(trip, activeOrders);
    // Compares with the trip's distinct orders, not its raw length, so a repeated entry cannot
    // hide an added order. With 2 distinct orders, a result of 2 leaves the state unchanged and a
    // result of 3 is adopted.
    if (combined.size() <= NavigationRules::distinctStopOrders(trip).size())
        return;
    _allOrders = combined;
    _isMultiOrderMode = true;
    // A provisional phase: with more than one order, the end of the set-up chooses again from the
    // stops' progress.
    if (!_restoredFromDatabase)
        _currentPhase = NavigationPhase::multiOrderPickups;
    _extractAllLocations();
    redraw();
    if (m_mounted)
        emit notice(NotificationType::success,
                    u"Multi-Order Navigation: %1 orders combined"_s.arg(_allOrders.size()));
}

// Needs the location lists to be extracted from the present orders, since the indices come from
// the orders but the phase is decided against the number of pickup and delivery locations.
void NavigationModalState::_determineOptimalNextPhase()
{
    if (_restoredFromDatabase)
        return;
    const NavigationRules::NextStops next = NavigationRules::nextStops(NavigationRules::distinctStopOrders(_allOrders));
    _currentPickupIndex = next.pickupIndex;
    _currentDeliveryIndex = next.deliveryIndex;
    _currentPhase = NavigationRules::batchPhase(next, int(_pickupLocations.size()), int(_deliveryLocations.size()));
    // If the chosen phase is already completed, the completion animation is started from here,
    // provided a callback is set.
    if (_currentPhase == NavigationPhase::completed && triggerCompletionAnimation)
        triggerCompletionAnimation();
}
