#include "modules/rovento/map/maps_page_state.h"

#include "modules/rovento/shell/driver_signals.h"
#include "platform/map/map_controller.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

MapOrderList RoventoMapsPageState::_acceptedOrders;

RoventoMapsPageState::RoventoMapsPageState(QObject *parent, StartUp startUp)
    : QObject(parent),
      _mapController(new MapController(this))
{
    _mapController->setZoomLimits(5, 19);
    if (startUp == StartUp::Idle)
        return;
    DriverSignals::hideDockNotifier().set(false);
    connect(&DriverSignals::clearRouteNotifier(), &DriverSignal::changed, this, [this] {
        if (DriverSignals::clearRouteNotifier().value())
            _onClearRoute();
    });
    QTimer::singleShot(0, this, &RoventoMapsPageState::startLoads);
}

RoventoMapsPageState::~RoventoMapsPageState()
{
    disposeState();
}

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
    _loadMapSettings();
    _initializeMapsAccess();
}

void RoventoMapsPageState::startTimers()
{
}

void RoventoMapsPageState::refreshTick()
{
}

QCoro::Task<void> RoventoMapsPageState::_initializeMapsAccess()
{
    co_return;
}

QCoro::Task<bool> RoventoMapsPageState::_hasPayoutAccountConfigured()
{
    co_return false;
}

QCoro::Task<void> RoventoMapsPageState::_loadOrders()
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_loadAuctions()
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_loadAcceptedOrders()
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_loadDriverVehicles()
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_loadVehiclesForUser(QString)
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_getCurrentLocation()
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_showCurrentLocation()
{
    co_return;
}

void RoventoMapsPageState::_zoomMap(double)
{
}

void RoventoMapsPageState::_onClearRoute()
{
    _routePoints.clear();
    _routeInfo.reset();
    _isShowingRoute = false;
    emit changed();
    DriverSignals::hideDockNotifier().set(false);
    DriverSignals::clearRouteNotifier().set(false);
}

MapOrderList RoventoMapsPageState::_filteredOrders() const
{
    return {};
}

AuctionList RoventoMapsPageState::_mergedAuctions() const
{
    return _auctions;
}

AuctionList RoventoMapsPageState::_filteredAuctions() const
{
    return {};
}

std::optional<AuctionRecord> RoventoMapsPageState::_getAuctionForOrder(const QJsonValue &) const
{
    return std::nullopt;
}

LatLng RoventoMapsPageState::_getPickupCoordinatesSync(const MapOrder &, bool *approximate) const
{
    if (approximate)
        *approximate = true;
    return {53.549, 9.99};
}

LatLng RoventoMapsPageState::_getAuctionCoordinates(const AuctionRecord &, bool *approximate) const
{
    if (approximate)
        *approximate = true;
    return {51.3388, 6.5853};
}

double RoventoMapsPageState::_getOrderPrice(const MapOrder &) const
{
    return 0;
}

double RoventoMapsPageState::_getAuctionPrice(const AuctionRecord &) const
{
    return 0;
}

QString RoventoMapsPageState::_getOrderRequiredVehicleType(const MapOrder &) const
{
    return u"refrigerated"_s;
}

QString RoventoMapsPageState::_resolvedWagonTypeForAuction(const AuctionRecord &) const
{
    return u"refrigerated"_s;
}

std::chrono::milliseconds RoventoMapsPageState::_getAuctionRemainingTime(const AuctionRecord &) const
{
    return std::chrono::hours(48);
}

QString RoventoMapsPageState::_formatCountdown(std::chrono::milliseconds)
{
    return u"Expired"_s;
}

QString RoventoMapsPageState::_getDeliveryAddressFromOrder(const MapOrder &) const
{
    return {};
}

void RoventoMapsPageState::_calculatePriceDistribution()
{
}

QCoro::Task<void> RoventoMapsPageState::_enrichOrdersInBackground(MapOrderList)
{
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_fetchProductCoordinatesAsync(qint64)
{
    co_return;
}

QCoro::Task<std::optional<LatLng>> RoventoMapsPageState::_geocodeDeliveryAddress(QJsonObject)
{
    co_return std::nullopt;
}

std::optional<VehicleRecord> RoventoMapsPageState::_getMatchingVehicle(const QString &) const
{
    return std::nullopt;
}

bool RoventoMapsPageState::_vehicleMatchesWagonType(const VehicleRecord &, const QString &)
{
    return false;
}

QStringList RoventoMapsPageState::_keywordsForAuctionWagonType(const QString &)
{
    return {};
}

bool RoventoMapsPageState::_isVolumeUnit(const QString &unit)
{
    return LoadUnits::isVolumeUnit(unit);
}

std::optional<double> RoventoMapsPageState::_normalizeToBase(const QString &unit, double value)
{
    return LoadUnits::normalizeToBase(unit, value);
}

LoadUnits::Quantity RoventoMapsPageState::_convertWeightToUserUnit(const QString &unit, double value)
{
    return LoadUnits::convertToUserUnit(unit, value, false);
}

QString RoventoMapsPageState::_formatQuantity(double value)
{
    return QString::number(value);
}

void RoventoMapsPageState::setMapData(MapOrderList orders, AuctionList auctions, MapOrderList acceptedOrders)
{
    _orders = std::move(orders);
    _auctions = std::move(auctions);
    _acceptedOrders = std::move(acceptedOrders);
    _calculatePriceDistribution();
    emit changed();
}
