// The navigation screen's loading chain after the first frame: the session check's verdict,
// waiting settings, saved session, fresh order data, the immediate restore, the saved session
// again, then phase, first fix, route and tracking.
//
// The fresh order data is written into the screen's order maps in place (the orders page holds
// the same records); a key an entry does not give keeps the order's value, and an order the
// list holds as cancelled leaves a trip. A failed or refused order list refreshes nothing (a
// single order's points are then read from its own map) and the chain goes on.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QStringList initializationPickupKeys{u"pickup_lat"_s,    u"pickup_lng"_s,     u"pickup_street"_s,
                                           u"pickup_city"_s,   u"pickup_zip"_s,     u"product_seller"_s,
                                           u"seller_department"_s};

// QJsonObject::value gives Undefined for a missing key; that and an explicit null both count as
// not given, while 0, false and an empty string count as given.
bool initializationGiven(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// An entry's id for the look-ups in the order list: `id`, else `order_id`, as canonical text.
QString initializationEntryId(const QJsonObject &entry)
{
    // An `id` of null falls through to `order_id`, but an empty string does not, since it counts
    // as given.
    const QJsonValue id = initializationGiven(entry.value("id"_L1)) ? entry.value("id"_L1) : entry.value("order_id"_L1);
    return NavigationRules::idText(id);
}

// The department as the stop sheets read it: `department`, else `seller_department`.
QJsonValue initializationDepartment(const QJsonObject &entry)
{
    // A value of blanks only is trimmed to nothing and gives way to the next key; null is returned
    // when neither key holds text.
    for (const QString &key : {u"department"_s, u"seller_department"_s}) {
        const QString text = Json::text(entry, {key}).value_or(QString()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QJsonValue::Null;
}

void initializationWritePickup(DriverOrderRecord &order, const QJsonObject &entry)
{
    // Both callers come here only after finding `pickup_lat` and `pickup_lng` in the entry.
    for (const QString &key : initializationPickupKeys)
        order.setField(key, entry.contains(key) ? entry.value(key) : QJsonValue(QJsonValue::Null));
    order.setField(u"department"_s, initializationDepartment(entry));
    order.setField(u"loading_instruction"_s,
                   entry.contains("loading_instruction"_L1) ? entry.value("loading_instruction"_L1) : QJsonValue(QJsonValue::Null));
}

// An entry without a status keeps the order's: a wiped status sent a picked-up order back to
// its pickup.
void initializationWriteStatus(DriverOrderRecord &order, const QJsonObject &entry)
{
    // A null status is treated like a missing one.
    if (initializationGiven(entry.value("status"_L1)))
        order.setField(u"status"_s, entry.value("status"_L1));
}

// Reads `delivery.coordinates` and gives nothing unless both levels are objects. The values inside
// are not checked here, so the result can lack `lat` or `lng`.
std::optional<QJsonObject> initializationCoordinates(const QJsonObject &entry)
{
    const QJsonValue delivery = entry.value("delivery"_L1);
    if (!delivery.isObject())
        return std::nullopt;
    const QJsonValue coordinates = delivery.toObject().value("coordinates"_L1);
    if (!coordinates.isObject())
        return std::nullopt;
    return coordinates.toObject();
}

} // namespace

QCoro::Task<void> NavigationModalState::_loadCoordinatesAndInitialize()
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    // Runs on every way out, the early returns included, so the start-up counts as finished even
    // when the chain stops halfway. It holds its own QPointer because the screen may have been
    // destroyed by then.
    const auto finished = qScopeGuard([self] {
        if (self)
            self->m_startUpFinished = true;
    });
    // Each co_await can outlast the screen. This has to be asked after every one of them, before a
    // member is touched; it tests the pointer first, since m_mounted is itself a member.
    auto gone = [&self] { return !self || !self->m_mounted; };
    if (loadWaitingTimeSettings) {
        co_await loadWaitingTimeSettings();
        if (gone())
            co_return;
    }
    const bool isBatch = order->has(u"batch_orders") || NavigationRules::isMultiId(order->idText());
    co_await _loadNavigationState();
    if (gone())
        co_return;
    // The stops have to be in place before the order list arrives, because _applyFreshOrders walks
    // _allOrders to write the fresh values.
    if (isBatch && hasBatchOrders())
        _allOrders = order->batchOrders();

    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (gone())
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/orders"_s, token, requestLimit());
    if (gone())
        co_return;
    // The body is applied only after a clean answer with status 200. A list that parses counts as
    // refreshed even if the order is not in it.
    const bool refreshed = response.errorText.isEmpty() && response.status == 200 && _applyFreshOrders(response.body);
    if (!response.errorText.isEmpty())
        consoleLine(u"⚠️ Could not pre-load delivery coordinates: "_s + response.errorText);
    else if (response.status == 200 && !refreshed)
        consoleLine(u"⚠️ Could not pre-load delivery coordinates: the order list is no list"_s);
    // Without a fresh list a single order's points come from its own map: left at (0, 0) they
    // sent the driver nowhere.
    if (!refreshed && !hasBatchOrders())
        _extractOrderLocations();
    // Comes after the fresh orders because their batch branch sets the phase to multiOrderPickups;
    // a matching active navigation then overwrites it with the saved phase.
    co_await _checkAndLoadActiveNavigation();
    if (gone())
        co_return;
    co_await _loadNavigationState();
    if (gone())
        co_return;
    co_await _finishInitialization();
}

// Returns false only when the body is no JSON array, and nothing has been changed by then.
// Otherwise it updates the stops of a batch or the single order, derives the locations from them
// and asks for a route preview.
bool NavigationModalState::_applyFreshOrders(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return false;
    const QJsonArray list = document.array();
    // Returns the first entry with this id. An empty id finds nothing, so an order without an id
    // cannot be paired with an entry that has none either.
    auto entryWithId = [&list](const QString &id) -> std::optional<QJsonObject> {
        if (id.isEmpty())
            return std::nullopt;
        for (const QJsonValue &value : list) {
            if (value.isObject() && initializationEntryId(value.toObject()) == id)
                return value.toObject();
        }
        return std::nullopt;
    };
    // The condition is tested twice: once now, and again when the callback runs, because the
    // restore steps that follow in the chain can start or complete the navigation in between.
    auto schedulePreview = [this] {
        if (_navigationStarted || _currentPhase == NavigationPhase::completed)
            return;
        afterNextFrame([this] {
            if (!_navigationStarted && _currentPhase != NavigationPhase::completed && generateRoute)
                generateRoute();
        });
    };

    // A batch writes into each stop's record, and the rest of the screen's state is then derived
    // from the list of stops.
    if (hasBatchOrders()) {
        for (const DriverOrderRef &stop : std::as_const(_allOrders)) {
            // An id that stands for several orders has no single entry to match, so such a stop
            // keeps its values.
            if (!stop || NavigationRules::isMultiId(stop->idText()))
                continue;
            const std::optional<QJsonObject> entry = entryWithId(stop->idText());
            if (!entry)
                continue;
            // An entry without a pickup point leaves the stop's own: a stop at (0, 0) sent the
            // driver nowhere.
            if (initializationGiven(entry->value("pickup_lat"_L1)) && initializationGiven(entry->value("pickup_lng"_L1)))
                initializationWritePickup(*stop, *entry);
            if (const std::optional<QJsonObject> coordinates = initializationCoordinates(*entry)) {
                stop->setField(u"delivery_lat"_s, coordinates->value("lat"_L1));
                stop->setField(u"delivery_lng"_s, coordinates->value("lng"_L1));
            }
            // The status has to be written before dropCancelledStops runs, since that reads it
            // from the record; otherwise a stop cancelled in the fresh list would stay in the
            // trip.
            initializationWriteStatus(*stop, *entry);
        }
        // Dropping comes before the locations are extracted, so that a cancelled stop is gone from
        // the list by then.
        dropCancelledStops();
        _extractAllLocations();
        // When every stop was cancelled, mode and phase stay as they were.
        if (!_allOrders.isEmpty()) {
            _isMultiOrderMode = true;
            _currentPhase = NavigationPhase::multiOrderPickups;
            redraw();
        }
        schedulePreview();
        return true;
    }

    // An order that is not in the list keeps its record, and its locations are still read from it
    // below.
    if (const std::optional<QJsonObject> entry = entryWithId(order->idText())) {
        if (initializationGiven(entry->value("pickup_lat"_L1)) && initializationGiven(entry->value("pickup_lng"_L1)))
            initializationWritePickup(*order, *entry);
        // Unlike for a batch, the delivery point goes into _deliveryLocation and not into the
        // record. _extractOrderLocations then hands it to singleOrderDeliveryPoint along with the
        // order. A point that is not set leaves the earlier one in place.
        if (const std::optional<QJsonObject> coordinates = initializationCoordinates(*entry)) {
            const LatLng point{NavigationRules::coordinate(coordinates->value("lat"_L1)),
                               NavigationRules::coordinate(coordinates->value("lng"_L1))};
            if (NavigationRules::isSet(point))
                _deliveryLocation = point;
        }
        initializationWriteStatus(*order, *entry);
    }
    // Has to follow the writes above, as the pickup point is read from the order's record.
    _extractOrderLocations();
    schedulePreview();
    return true;
}

void NavigationModalState::dropCancelledStops()
{
    // Walks from the back so that removeAt does not shift stops still to be looked at. With stops
    // A, B, C, D, the pickup index 3 on D, and A and C cancelled, removing C makes the index 2 and
    // removing A makes it 1, which is still D.
    for (qsizetype i = _allOrders.size() - 1; i >= 0; --i) {
        const DriverOrderRef &stop = _allOrders.at(i);
        if (!stop || !NavigationRules::isCancelled(stop->status()))
            continue;
        // The line is printed before the removal because `stop` refers into the list.
        consoleLine(u"🚫 Order %1 was cancelled - it leaves the trip"_s.arg(stop->idText()));
        // Only an index behind the removed stop moves. One equal to `i` stays and then refers to
        // the stop that followed.
        if (_currentPickupIndex > i)
            --_currentPickupIndex;
        if (_currentDeliveryIndex > i)
            --_currentDeliveryIndex;
        _allOrders.removeAt(i);
    }
}

void NavigationModalState::_extractOrderLocations()
{
    const LatLng pickup = NavigationRules::pickupPoint(*order);
    // One zero coordinate is enough for the warning, but the point is stored all the same.
    if (pickup.latitude == 0.0 || pickup.longitude == 0.0)
        consoleLine(u"⚠️ Invalid pickup coordinates for order %1: %2, %3"_s.arg(
            order->idText(), QString::number(pickup.latitude), QString::number(pickup.longitude)));
    _pickupLocation = pickup;
    QStringList warnings;
    // The present delivery point is passed in and replaced by the result; the warnings are
    // collected first and printed afterwards.
    _deliveryLocation = NavigationRules::singleOrderDeliveryPoint(*order, _deliveryLocation, &warnings);
    for (const QString &line : std::as_const(warnings))
        consoleLine(line);
    // The code found in the order is set first, then the database load is started; each step is
    // skipped when its function is not installed.
    if (extractSecurityCodeFromOrder)
        _securityCode = extractSecurityCodeFromOrder(*order);
    if (loadSecurityCodeFromDatabase)
        loadSecurityCodeFromDatabase();
}

// Restores phase and started flag from the backend's active navigation if it belongs to this
// order. Without a driver id no request is sent, and on each early return the screen's state stays
// untouched.
QCoro::Task<void> NavigationModalState::_checkAndLoadActiveNavigation()
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId)
        co_return;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !m_mounted)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/navigation/active/"_s + Http::segment(QString::number(*driverId)), token,
                                 requestLimit());
    if (!self || !m_mounted)
        co_return;
    if (response.status != 200) {
        consoleLine(u"⚠️ Could not load the active navigation: "_s + response.statusText());
        co_return;
    }
    // A body that does not parse gives an empty object, which then fails the success test below
    // and ends the restore without a message.
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    const QJsonValue navigationValue = body.value("navigation"_L1);
    // Only the JSON value true passes; a 1 or the text "true" does not.
    if (body.value("success"_L1) != QJsonValue(true) || !navigationValue.isObject())
        co_return;
    const QJsonObject navigation = navigationValue.toObject();
    const QString navOrder = NavigationRules::idText(navigation.value("order_id"_L1));
    // An order without an id is compared as "0".
    const QString current = order->idText().isEmpty() ? u"0"_s : order->idText();
    bool matches = navOrder == current;
    // A saved trip of several orders carries a combined id, so this order is looked for among its
    // `all_orders`, under either id key.
    if (!matches && navOrder.contains("multi_order"_L1)) {
        for (const QJsonValue &entry : navigation.value("all_orders"_L1).toArray()) {
            const QJsonObject saved = entry.toObject();
            if (NavigationRules::idText(saved.value("order_id"_L1)) == current
                || NavigationRules::idText(saved.value("id"_L1)) == current)
                matches = true;
        }
    }
    if (!matches)
        co_return;
    const QJsonValue phase = navigation.value("current_phase"_L1);
    // A phase that is not text is read as toPickup.
    _currentPhase = NavigationRules::phaseFromSavedText(phase.isString() ? phase.toString() : u"NavigationPhase.toPickup"_s);
    _navigationStarted = navigation.value("navigation_started"_L1).toBool(false);
    // Tells the callbacks in _finishInitialization to leave the restored phase alone, and lets
    // that method ask for the route itself.
    _restoredFromDatabase = true;
    redraw();
}

QCoro::Task<void> NavigationModalState::_finishInitialization()
{
    RunningLoad load(this);
    QPointer<NavigationModalState> self(this);
    afterNextFrame([this] {
        if (!_restoredFromDatabase)
            _initializeMultiOrderMode();
        redraw();
    });
    // The status is copied now and captured by value, so the callback decides on the status the
    // order had when it was queued.
    const QString status = order->status();
    afterNextFrame([this, status] {
        if (_restoredFromDatabase)
            return;
        // An order already on its way to delivery starts guidance at once, while one bound for
        // pickup waits for the driver. `keep` leaves before the redraw because nothing has
        // changed.
        switch (NavigationRules::statusStart(status)) {
        case NavigationRules::StatusStart::toDelivery:
            _currentPhase = NavigationPhase::toDelivery;
            _navigationStarted = true;
            break;
        case NavigationRules::StatusStart::completed: {
            _currentPhase = NavigationPhase::completed;
            _navigationStarted = false;
            _showArrivedButton = false;
            _showSecurityCode = false;
            _showQRScanner = false;
            // The animation is triggered 100 ms after this callback and again 500 ms later, so at
            // 600 ms before scaling. Passing `this` as context cancels a timer when the object is
            // destroyed; the m_mounted tests cover a screen that is closed but still exists.
            QTimer::singleShot(Platform::clock().scaled(100ms), this, [this] {
                if (!m_mounted)
                    return;
                if (triggerCompletionAnimation)
                    triggerCompletionAnimation();
                QTimer::singleShot(Platform::clock().scaled(500ms), this, [this] {
                    if (m_mounted && triggerCompletionAnimation)
                        triggerCompletionAnimation();
                });
            });
            break;
        }
        case NavigationRules::StatusStart::toPickup:
            _currentPhase = NavigationPhase::toPickup;
            _navigationStarted = false;
            break;
        case NavigationRules::StatusStart::keep:
            return;
        }
        redraw();
    });
    // Fills in the locations only if one of the lists is still empty, so the work done in
    // _applyFreshOrders is not repeated.
    if (_isMultiOrderMode && !_allOrders.isEmpty() && (_pickupLocations.isEmpty() || _deliveryLocations.isEmpty()))
        _extractAllLocations();
    // Awaited so that the location request has ended before the route, the figures and the
    // tracking start.
    if (getCurrentLocation) {
        co_await getCurrentLocation();
        if (!self || !m_mounted)
            co_return;
    }
    // Only a restored trip asks for its route here; for others _applyFreshOrders has scheduled the
    // preview.
    if (_restoredFromDatabase && _currentPhase != NavigationPhase::completed && generateRoute)
        generateRoute();
    if (updateCurrentDistanceAndTime)
        updateCurrentDistanceAndTime();
    if (startLocationTracking)
        startLocationTracking();
}
