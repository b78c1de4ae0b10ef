/*
 * Loads and holds the data behind the driver's map: open orders, auctions, accepted orders,
 * vehicles, the position and product coordinates. Start-up launches the loads side by side, and
 * two timers repeat most of them once the payout check has answered. Each load is a coroutine that
 * stores its answer in a member and emits `changed`, upon which the view asks again for lists that
 * MapRules filters from those members. A page can go while a request waits, so code that touches
 * members after a co_await first checks the QPointer, then m_disposed.
 */
#include "modules/rovento/map/maps_page_state.h"

#include "config/geocoding_service.h"
#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/rovento/map/map_answers.h"
#include "modules/rovento/map/vehicle_matching.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/location.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Static, so it outlives the page and is shared by all its instances; disposeState leaves it
// filled on purpose of the next page's first frame.
MapOrderList RoventoMapsPageState::_acceptedOrders;

namespace {

// Only a positive answer is stored under this key, so an account that was not usable is asked
// about again at the next start.
const QString payoutVerifiedKey = QStringLiteral("rovento_payout_account_verified");

} // namespace

// With StartUp::Idle the page gets its map controller and nothing else: no signal connection, no
// requests and no timers. Data can then come in through setMapData.
RoventoMapsPageState::RoventoMapsPageState(QObject *parent, StartUp startUp)
    : QObject(parent),
      _mapController(new MapController(this))
{
    _mapController->setZoomLimits(5, 19);
    if (startUp == StartUp::Idle)
        return;
    DriverSignals::hideDockNotifier().set(false);
    connect(&DriverSignals::clearRouteNotifier(), &DriverSignal::changed, this, [this] {
        // _onClearRoute sets the signal back to false, which notifies this handler once more. The
        // test on the value ends that second round here.
        if (DriverSignals::clearRouteNotifier().value())
            _onClearRoute();
    });
    // Runs once control is back in the event loop, so whoever creates the page can connect to its
    // signals before the first `changed`.
    QTimer::singleShot(0, this, &RoventoMapsPageState::startLoads);
}

RoventoMapsPageState::~RoventoMapsPageState()
{
    disposeState();
}

// May run before destruction and then again from the destructor; a second call changes nothing.
// The flag makes waiting coroutines leave when they wake up. The timers can still be null, because
// they are created only after the payout check.
void RoventoMapsPageState::disposeState()
{
    m_disposed = true;
    disconnect(&DriverSignals::clearRouteNotifier(), nullptr, this, nullptr);
    if (_locationTimer)
        _locationTimer->stop();
    if (_auctionTimer)
        _auctionTimer->stop();
}

void RoventoMapsPageState::startLoads()
{
    if (m_disposed)
        return;
    _loadMapSettings();
    _initializeMapsAccess();
}

// Can be called again: an existing timer is stopped and reused, not replaced. The helper takes the
// pointer by reference, so a new timer lands in the member itself.
void RoventoMapsPageState::startTimers()
{
    const auto restart = [this](QTimer *&timer, void (RoventoMapsPageState::*tick)()) {
        if (timer)
            timer->stop();
        else
            timer = new QTimer(this);
        // Without this, each restart would add one more connection and a single timeout would run
        // the tick several times.
        timer->disconnect(this);
        timer->setInterval(Platform::clock().scaled(refreshPeriod));
        connect(timer, &QTimer::timeout, this, tick);
        timer->start();
    };
    restart(_locationTimer, &RoventoMapsPageState::locationTick);
    restart(_auctionTimer, &RoventoMapsPageState::refreshTick);
}

void RoventoMapsPageState::locationTick()
{
    if (!m_disposed)
        _getCurrentLocation();
}

void RoventoMapsPageState::refreshTick()
{
    if (m_disposed)
        return;
    _loadAuctions();
    // The open orders and the acceptances follow the auctions, so a failed start-up load is
    // made good within one period. A load still waiting is not joined by another: a backend
    // that hangs would otherwise collect one open request per tick.
    QPointer<RoventoMapsPageState> self(this);
    // The flag holds back later ticks only; the loads that start-up launches do not set it.
    if (!m_tickOrdersRunning) {
        m_tickOrdersRunning = true;
        // The continuation also runs after an early co_return in the load, so a failed request
        // does not leave the flag set and block later ticks.
        _loadOrders().then([self] {
            if (self)
                self->m_tickOrdersRunning = false;
        });
    }
    if (!m_tickAcceptancesRunning) {
        m_tickAcceptancesRunning = true;
        _loadAcceptedOrders().then([self] {
            if (self)
                self->m_tickAcceptancesRunning = false;
        });
    }
}

// --- start-up and loads ----------------------------------------------------------------------

QCoro::Task<void> RoventoMapsPageState::_initializeMapsAccess()
{
    // The five loads below are started without co_await: each runs to its first suspension and
    // then goes on alone. Only the payout check is waited for, so a slow vehicle list delays
    // neither the lock nor the timers.
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    _getCurrentLocation();
    _loadOrders();
    _loadAcceptedOrders();
    _loadAuctions();
    _loadDriverVehicles();
    const bool usable = co_await _hasPayoutAccountConfigured();
    if (!self || self->m_disposed)
        co_return;
    // The timers start in either case; a locked map keeps its data fresh too.
    m_mapsLocked = !usable;
    startTimers();
}

// Every doubt counts as no: a missing name, a transport error, a status other than 200 or an
// unreadable profile all return false, which locks the map. A stored true answers at once without
// a request.
QCoro::Task<bool> RoventoMapsPageState::_hasPayoutAccountConfigured()
{
    const RunningLoad running;
    PreferenceStore &preferences = Platform::preferences();
    if (preferences.boolean(payoutVerifiedKey) == true)
        co_return true;
    std::optional<QString> name = preferences.firstString({u"username"_s, u"rovento_username"_s});
    if (!name)
        name = AppSettings::instance().userEmail;
    // The trimmed test treats a name of blanks like a missing one and moves on to the next source.
    if (!name || name->trimmed().isEmpty())
        name = AppSettings::instance().userName;
    if (!name || name->trimmed().isEmpty())
        co_return false;
    // From here on no member of the page is used, so this method needs no QPointer; the caller
    // makes that check. Any member access added below would need one.
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/profile/"_s + Http::segment(name->trimmed()), token,
                                                           Platform::clock().scaled(loadTimeout));
    if (!response.errorText.isEmpty()) {
        consoleLine(u"⚠️ Failed to validate payout account for maps lock: "_s + response.errorText);
        co_return false;
    }
    if (response.status != 200)
        co_return false;
    const std::optional<QJsonObject> user = MapAnswers::profileUser(response.body);
    if (!user || !MapRules::payoutAccountUsable(*user))
        co_return false;
    Platform::preferences().setBoolean(payoutVerifiedKey, true);
    co_return true;
}

// An empty result means that the page has gone, not that the request failed. Failures come back as
// a response, with their error text or status for the caller to judge.
QCoro::Task<std::optional<HttpResponse>> RoventoMapsPageState::getWhileLive(QString path)
{
    QPointer<RoventoMapsPageState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // A page that closed while the token was being read sends no request.
    if (!self || self->m_disposed)
        co_return std::nullopt;
    HttpResponse response = co_await BackendApi::get(path, token, Platform::clock().scaled(loadTimeout));
    if (!self || self->m_disposed)
        co_return std::nullopt;
    co_return response;
}

// On a failure the orders of the last good load stay on the map; _loadAuctions does the opposite.
QCoro::Task<void> RoventoMapsPageState::_loadOrders()
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    emit changed();
    const std::optional<HttpResponse> answer = co_await getWhileLive(u"/api/rovento/orders"_s);
    if (!answer || !self || self->m_disposed)
        co_return;
    const HttpResponse &response = *answer;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Failed to load open orders: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        consoleLine(u"❌ Failed to load open orders: "_s + QString::number(response.status));
        co_return;
    }
    QString why;
    std::optional<MapOrderList> orders = MapAnswers::openOrders(response.body, &why);
    if (!orders) {
        consoleLine(why);
        co_return;
    }
    _orders = std::move(*orders);
    // Reads _orders, so it must come after the assignment and before `changed` lets the view read
    // the result.
    _calculatePriceDistribution();
    emit changed();
    // Gets its own copy and is not awaited. The orders show at once, and a later `changed` follows
    // when the product coordinates are in.
    _enrichOrdersInBackground(_orders);
}

// A failed load empties the list, so auctions that could not be confirmed do not linger on the
// map.
QCoro::Task<void> RoventoMapsPageState::_loadAuctions()
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    emit changed();
    const std::optional<HttpResponse> answer = co_await getWhileLive(u"/api/auctions/active"_s);
    if (!answer || !self || self->m_disposed)
        co_return;
    const HttpResponse &response = *answer;
    std::optional<AuctionList> auctions;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"💥 Error loading auctions: "_s + response.errorText);
    } else if (response.status != 200) {
        consoleLine(u"❌ Failed to load auctions: "_s + QString::number(response.status));
        consoleLine(u"❌ Body (truncated): "_s + BackendApi::bodyExcerpt(response.body));
    } else {
        QString why;
        auctions = MapAnswers::activeAuctions(response.body, &why);
        // A reason that already begins with the warning sign is a finished log line; others get
        // the error prefix.
        if (!auctions)
            consoleLine(why.startsWith(u"⚠️"_s) ? why : u"💥 Error loading auctions: "_s + why);
    }
    _auctions = auctions.value_or(AuctionList());
    emit changed();
}

// Does not go through getWhileLive, which drops the answer when the page has gone. The list is
// static and the answer is still wanted for the next page.
QCoro::Task<void> RoventoMapsPageState::_loadAcceptedOrders()
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    const std::optional<QString> driverId =
        Platform::preferences().firstString({u"user_id"_s, u"userId"_s, u"driver_id"_s});
    if (!driverId || driverId->trimmed().isEmpty()) {
        consoleLine(u"❌ Failed to load accepted orders: no driver id"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/driver-acceptances/"_s + Http::segment(driverId->trimmed()), token,
                                 Platform::clock().scaled(loadTimeout));
    if (!response.errorText.isEmpty()) {
        consoleLine(u"💥 Error loading accepted orders: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        consoleLine(u"❌ Failed to load accepted orders: "_s + QString::number(response.status));
        co_return;
    }
    // An answer that cannot be read keeps the previous list; only a parsed one replaces it.
    std::optional<MapOrderList> rows = MapAnswers::acceptances(response.body);
    if (!rows)
        co_return;
    // Filled even when the page has gone meanwhile: the next page starts with it.
    _acceptedOrders = std::move(*rows);
    if (self && !self->m_disposed)
        emit self->changed();
}

QCoro::Task<void> RoventoMapsPageState::_loadDriverVehicles()
{
    // One vehicle load at a time. The flag is set before anything is awaited, so an overlapping
    // call ends here.
    if (_isLoadingVehicles) {
        consoleLine(u"⏳ Already loading vehicles, skipping..."_s);
        co_return;
    }
    if (m_disposed)
        co_return;
    const RunningLoad running;
    _isLoadingVehicles = true;
    emit changed();
    const QString name = Platform::preferences().string(u"username"_s).value_or(QString()).trimmed();
    if (name.isEmpty()) {
        // Nobody to ask for: a path without a name would name no one.
        consoleLine(u"❌ Error loading vehicles: no user name"_s);
        // _loadVehiclesForUser normally clears the flag. It is not reached on this path, and a
        // flag left set would block every later load.
        _isLoadingVehicles = false;
        emit changed();
        co_return;
    }
    co_await _loadVehiclesForUser(name);
}

// Clears the loading flag after success and failure alike. Only a page that has gone leaves it
// set, and nothing reads it then. A failure keeps the vehicles already known.
QCoro::Task<void> RoventoMapsPageState::_loadVehiclesForUser(QString userName)
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    const std::optional<HttpResponse> answer = co_await getWhileLive(u"/api/rovento/vehicles/"_s + Http::segment(userName));
    if (!answer || !self || self->m_disposed)
        co_return;
    const HttpResponse &response = *answer;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading vehicles: "_s + response.errorText);
    } else if (response.status != 200) {
        consoleLine(u"❌ Failed to load vehicles: "_s + QString::number(response.status));
    } else {
        QString why;
        bool refused = false;
        if (std::optional<QList<VehicleRecord>> vehicles = MapAnswers::vehicles(response.body, &why, &refused))
            _driverVehicles = std::move(*vehicles);
        else
            consoleLine(refused ? why : u"❌ Error loading vehicles: "_s + why);
    }
    _isLoadingVehicles = false;
    emit changed();
}

// Goes from the location service to the permission and then to the position. Every step that fails
// leaves _currentLocation as it was, which is also how _showCurrentLocation finds out that there
// is still no position.
QCoro::Task<void> RoventoMapsPageState::_getCurrentLocation()
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    Location &location = Platform::location();
    const auto noFix = [](const QString &reason) {
        // The last position stays: a fix that fails now and then must not make the orders
        // around the driver vanish and return.
        consoleLine(u"📍 No location will be shown - "_s + reason);
    };
    const bool enabled = co_await location.isLocationServiceEnabled();
    if (!self || self->m_disposed)
        co_return;
    if (!enabled) {
        noFix(u"location services are disabled"_s);
        co_return;
    }
    LocationPermission permission = co_await location.checkPermission();
    if (!self || self->m_disposed)
        co_return;
    // Asks once. If the answer is still denied or undecided, this attempt ends, and the next timer
    // tick starts over.
    if (permission == LocationPermission::Denied || permission == LocationPermission::NotDetermined) {
        permission = co_await location.requestPermission();
        if (!self || self->m_disposed)
            co_return;
        if (permission == LocationPermission::Denied || permission == LocationPermission::NotDetermined) {
            noFix(u"permission denied"_s);
            co_return;
        }
    }
    // Placed after the request because the driver's answer to it may itself be a permanent
    // refusal.
    if (permission == LocationPermission::DeniedForever) {
        noFix(u"permission denied for good"_s);
        co_return;
    }
    // The answer is not used: with permission while in use the position is read whatever comes
    // back.
    if (permission == LocationPermission::WhileInUse) {
        co_await location.requestPermission();
        if (!self || self->m_disposed)
            co_return;
    }
    const PositionResult result =
        co_await location.currentPosition(Platform::clock().scaled(positionTimeLimit), PositionAccuracy::High);
    if (!self || self->m_disposed)
        co_return;
    if (!result.fix) {
        noFix(result.error);
        consoleLine(u"Error getting location: "_s + result.error);
        co_return;
    }
    _currentLocation = LatLng{result.fix->latitude, result.fix->longitude};
    emit changed();
    // Before the first camera report there is no map to move, so only the position is kept. Each
    // later fix, those from the timer included, centres the map at zoom 13.
    if (_isMapReady)
        _mapController->move(*_currentLocation, 13);
}

// --- camera and route ------------------------------------------------------------------------

QCoro::Task<void> RoventoMapsPageState::_showCurrentLocation()
{
    // Uses the known position when there is one and waits for a new fix only when there is none.
    QPointer<RoventoMapsPageState> self(this);
    if (!_currentLocation) {
        co_await _getCurrentLocation();
        if (!self || self->m_disposed)
            co_return;
    }
    if (!_currentLocation) {
        emit notice(NotificationType::warning,
                    localizedText(u"couldNotGetLocation",
                                  u"Could not get location. Please enable GPS and location permissions."_s));
        co_return;
    }
    co_await QCoro::sleepFor(Platform::clock().scaled(std::chrono::milliseconds(100)));
    // The position is tested again along with the page, since the pause gives other code time to
    // run.
    if (!self || self->m_disposed || !self->_currentLocation)
        co_return;
    // Closer than the 13 that a new fix sets, and after it, so 15 is the zoom that remains.
    _mapController->move(*_currentLocation, 15);
    emit notice(NotificationType::success, localizedText(u"centeredOnYourLocation", u"Centered on your location"_s));
}

void RoventoMapsPageState::_zoomMap(double step)
{
    Platform::haptics().lightImpact();
    if (!_mapController->isReady())
        return;
    // The centre stays put. The requested zoom is held between 1 and 22: 13 with a step of 1 gives
    // 14, 21.5 gives 22. The controller has limits of its own, 5 and 19, from the constructor.
    _mapController->move(_mapController->center(), qBound(1.0, _mapController->zoom() + step, 22.0));
}

// Reached from the clear-route signal and after an accepted bid. The route members are emptied
// before the signals are set, so listeners find the route already gone.
void RoventoMapsPageState::_onClearRoute()
{
    if (m_disposed)
        return;
    _routePoints.clear();
    _routeInfo.reset();
    _isShowingRoute = false;
    emit changed();
    DriverSignals::hideDockNotifier().set(false);
    // The signal notifies only on a change: set back, so the next request is heard.
    DriverSignals::clearRouteNotifier().set(false);
}

// --- orders and auctions on the map ----------------------------------------------------------

MapRules::Filters RoventoMapsPageState::currentFilters() const
{
    // The braces fill Filters by position, so the order here must follow the struct's members; a
    // swapped pair of prices would still compile.
    return {_currentLocation, _searchRadiusKm, _minPrice, _maxPrice, _selectedWagonType, _selectedIncoterm};
}

MapOrderList RoventoMapsPageState::_filteredOrders() const
{
    const AuctionList merged = _mergedAuctions();
    return MapRules::filteredOrders({_orders, _acceptedOrders, merged, _productCoordinates}, currentFilters());
}

AuctionList RoventoMapsPageState::_mergedAuctions() const
{
    // Built anew on each call, so it always reflects the latest _auctions and _orders and there is
    // no cache to reset after a load.
    return MapRules::mergedAuctions(_auctions, _orders);
}

AuctionList RoventoMapsPageState::_filteredAuctions() const
{
    const AuctionList merged = _mergedAuctions();
    // The current time is an input: the same lists can give fewer or other auctions a moment later
    // without any load.
    return MapRules::filteredAuctions({_orders, _acceptedOrders, merged, _productCoordinates}, currentFilters(),
                                      Platform::clock().now());
}

// Searches the merged list before any filter, so it also finds an auction that the filters hide.
// If several carry the same order id, the first one wins.
std::optional<AuctionRecord> RoventoMapsPageState::_getAuctionForOrder(const QJsonValue &orderId) const
{
    const QString wanted = MapRules::idText(orderId);
    // Stops here so that an order without an id cannot pair up with an auction that has none.
    if (wanted.isEmpty())
        return std::nullopt;
    for (const AuctionRecord &auction : _mergedAuctions()) {
        if (MapRules::idText(auction.fields().value(u"order_id")) == wanted)
            return auction;
    }
    return std::nullopt;
}

// Works from what is already in _productCoordinates and starts no request, so pins can be built
// without waiting. `approximate` may be null when the caller does not care.
LatLng RoventoMapsPageState::_getPickupCoordinatesSync(const MapOrder &order, bool *approximate) const
{
    const MapRules::MapPoint point = MapRules::orderPickupPoint(order, _productCoordinates);
    if (approximate)
        *approximate = point.approximate;
    return point.point;
}

LatLng RoventoMapsPageState::_getAuctionCoordinates(const AuctionRecord &auction, bool *approximate) const
{
    // Unlike an order's pickup point, this uses the auction's own fields alone; product
    // coordinates play no part.
    const MapRules::MapPoint point = MapRules::auctionPoint(auction.fields());
    if (approximate)
        *approximate = point.approximate;
    return point.point;
}

double RoventoMapsPageState::_getOrderPrice(const MapOrder &order) const
{
    return MapRules::orderPrice(order);
}

double RoventoMapsPageState::_getAuctionPrice(const AuctionRecord &auction) const
{
    return MapRules::auctionPrice(auction.fields());
}

QString RoventoMapsPageState::_getOrderRequiredVehicleType(const MapOrder &order) const
{
    return MapRules::orderRequiredVehicleType(order);
}

QString RoventoMapsPageState::_resolvedWagonTypeForAuction(const AuctionRecord &auction) const
{
    // The orders go in as well, so the result can change when _orders is replaced.
    return MapRules::auctionWagonType(auction.fields(), _orders);
}

std::chrono::milliseconds RoventoMapsPageState::_getAuctionRemainingTime(const AuctionRecord &auction) const
{
    return MapRules::remainingTime(auction.fields(), Platform::clock().now());
}

QString RoventoMapsPageState::_formatCountdown(std::chrono::milliseconds remaining)
{
    return MapRules::formatCountdown(remaining);
}

QString RoventoMapsPageState::_getDeliveryAddressFromOrder(const MapOrder &order) const
{
    return MapRules::deliveryAddressFromOrder(order);
}

// Counts all open orders, not the filtered ones. Whoever replaces _orders must call this
// afterwards, as _loadOrders and setMapData do.
void RoventoMapsPageState::_calculatePriceDistribution()
{
    _priceDistribution = MapRules::priceDistribution(_orders);
    QStringList counts;
    for (int count : _priceDistribution)
        counts << QString::number(count);
    consoleLine(u"📊 Price Distribution: ["_s + counts.join(u", "_s) + u']');
}

QCoro::Task<void> RoventoMapsPageState::_enrichOrdersInBackground(MapOrderList orders)
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    consoleLine(u"🔄 Starting background enrichment for "_s + QString::number(orders.size()) + u" orders"_s);
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const MapOrder &order : std::as_const(orders)) {
        // Skips an order without a product id and any product already listed, cached or being
        // fetched. With products 5, 5 and 9 and 9 in the cache, only 5 is requested.
        const std::optional<qint64> id = MapRules::firstLineProductId(order);
        if (!id || seen.contains(*id) || _productCoordinates.contains(*id) || _productCoordinateRequests.contains(*id))
            continue;
        seen.insert(*id);
        ids.append(*id);
    }
    QStringList idTexts;
    for (qint64 id : std::as_const(ids))
        idTexts << QString::number(id);
    consoleLine(u"📦 Need to fetch coordinates for "_s + QString::number(ids.size()) + u" unique products: ["_s
                + idTexts.join(u", "_s) + u']');
    // One product at a time with a pause after each, so a long order list does not send a burst of
    // requests.
    for (qint64 id : std::as_const(ids)) {
        if (!self || self->m_disposed)
            co_return;
        co_await _fetchProductCoordinatesAsync(id);
        if (!self || self->m_disposed)
            co_return;
        co_await QCoro::sleepFor(Platform::clock().scaled(productLookupSpacing));
    }
    if (!self || self->m_disposed)
        co_return;
    consoleLine(u"✅ Background enrichment completed - cached "_s + QString::number(_productCoordinates.size())
                + u" products"_s);
    // Emitted once for the whole batch, not per product, so pins do not jump with every answer.
    // With nothing to fetch it follows at once; a page that goes midway emits neither signal.
    emit changed();
    emit enrichmentFinished();
}

// Each product gets one lookup per page: the outcome is cached even when it is empty, and a cached
// or running id returns at once.
QCoro::Task<void> RoventoMapsPageState::_fetchProductCoordinatesAsync(qint64 productId)
{
    if (_productCoordinates.contains(productId) || _productCoordinateRequests.contains(productId))
        co_return;
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    // Marked before the first co_await, so an enrichment started by a later orders load skips this
    // product while the request waits.
    _productCoordinateRequests.insert(productId);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    HttpResponse response;
    if (self && !self->m_disposed)
        response = co_await BackendApi::get(u"/api/rovento/products/"_s + QString::number(productId), token,
                                            Platform::clock().scaled(productLookupTimeout));
    if (!self)
        co_return;
    // Needs the object but not a live page, hence two separate checks: the mark is taken off after
    // disposal too, and only then does the method leave.
    _productCoordinateRequests.remove(productId);
    if (m_disposed)
        co_return;
    std::optional<LatLng> point;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"💥 Error fetching product "_s + QString::number(productId) + u": "_s + response.errorText);
    } else if (response.status != 200) {
        consoleLine(u"❌ Failed to fetch product "_s + QString::number(productId) + u": "_s
                    + QString::number(response.status));
    } else {
        // A body that is not a JSON object yields an empty one, so it ends in the branch without
        // coordinates and needs no parse check.
        const QJsonObject product = QJsonDocument::fromJson(response.body).object();
        const QJsonValue lat = product.value(u"lat");
        const QJsonValue lng = product.value(u"lng");
        // Both values must be JSON numbers within the range of the globe. A latitude of 91 or one
        // sent as the text "52.5" is turned down.
        if (lat.isDouble() && lng.isDouble() && std::isfinite(lat.toDouble()) && std::isfinite(lng.toDouble())
            && std::abs(lat.toDouble()) <= 90 && std::abs(lng.toDouble()) <= 180)
            point = LatLng{lat.toDouble(), lng.toDouble()};
        else
            consoleLine(u"⚠️ No coordinates in DB for product "_s + QString::number(productId));
    }
    // An empty point is stored as well. It records that the lookup is done, and later enrichments
    // do not ask for the product again.
    _productCoordinates.insert(productId, point);
}

// Uses no member of the page, so it needs no check after the await. Every failure gives an empty
// result, and a missing service address ends it before any request.
QCoro::Task<std::optional<LatLng>> RoventoMapsPageState::_geocodeDeliveryAddress(QJsonObject deliveryAddress)
{
    const RunningLoad running;
    const QUrl url = GeocodingService::searchUrl(MapRules::geocodingQueryText(deliveryAddress));
    if (url.isEmpty()) {
        consoleLine(u"⚠️ Geocoding failed: no geocoding service"_s);
        co_return std::nullopt;
    }
    HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", GeocodingService::userAgent}};
    request.timeout = Platform::clock().scaled(geocodingTimeout);
    // An outside service: no token goes with it (the request names none).
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!response.errorText.isEmpty()) {
        consoleLine(u"⚠️ Geocoding failed: "_s + response.errorText);
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;
    co_return MapRules::geocodingAnswerPoint(response.body);
}

// --- vehicles and load units -----------------------------------------------------------------

std::optional<VehicleRecord> RoventoMapsPageState::_getMatchingVehicle(const QString &wagonType) const
{
    // With several suitable vehicles, the order of _driverVehicles decides.
    return VehicleMatching::firstMatchingVehicle(_driverVehicles, wagonType);
}

bool RoventoMapsPageState::_vehicleMatchesWagonType(const VehicleRecord &vehicle, const QString &wanted)
{
    return VehicleMatching::vehicleMatchesWagonType(vehicle, wanted);
}

QStringList RoventoMapsPageState::_keywordsForAuctionWagonType(const QString &wagonType)
{
    return VehicleMatching::keywordsForWagonType(wagonType);
}

bool RoventoMapsPageState::_isVolumeUnit(const QString &unit)
{
    return LoadUnits::isVolumeUnit(unit);
}

std::optional<double> RoventoMapsPageState::_normalizeToBase(const QString &unit, double value)
{
    return LoadUnits::knownBaseValue(unit, value);
}

LoadUnits::Quantity RoventoMapsPageState::_convertWeightToUserUnit(const QString &unit, double value)
{
    // The setting is read on each call, so a changed weight unit takes effect with the next
    // formatted value.
    return LoadUnits::convertToUserUnit(unit, value, AppSettings::instance().effectiveWeightUnit() == u"Pounds"_s);
}

// Shows as few decimals as the value needs, up to two: 12 stays "12", 12.5 gives tenths of 125 and
// one decimal, 12.25 gives 122.5 and therefore two.
QString RoventoMapsPageState::_formatQuantity(double value)
{
    // Infinity and NaN must leave first, because converting them to qint64 below is undefined.
    if (!std::isfinite(value))
        return QString::number(value);
    // Below 9e15 a double still holds every whole number exactly and fits a qint64; larger values
    // take the general formatting.
    if (value == std::round(value) && std::abs(value) < 9e15)
        return QString::number(qint64(std::round(value)));
    const double tenths = value * 10;
    const int decimals = tenths == std::round(tenths) ? 1 : 2;
    return AppSettings::instance().formatNumber(decimals, value);
}

// Puts given lists in place without any request and, unlike _loadOrders, starts no coordinate
// lookup. The accepted orders are static, so this replaces them for every page.
void RoventoMapsPageState::setMapData(MapOrderList orders, AuctionList auctions, MapOrderList acceptedOrders)
{
    _orders = std::move(orders);
    _auctions = std::move(auctions);
    _acceptedOrders = std::move(acceptedOrders);
    _calculatePriceDistribution();
    emit changed();
}
