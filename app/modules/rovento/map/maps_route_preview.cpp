// The route preview of an auction: two legs from the routing service, the growing line, the
// camera's flight and the route box's close. Every step after a wait checks that the page is
// still there.
#include "modules/rovento/map/maps_page_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/rovento/bidding/auction_sheet_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

// After its one wait this coroutine reads no member, so it holds no guard of its own; the caller
// checks that the page still exists before using the leg.
QCoro::Task<RoutePreviewRules::RouteLeg> RoventoMapsPageState::_getRouteWithTrafficFromAPI(LatLng from, LatLng to)
{
    RouteFetchRequest request;
    request.points = {from, to};
    request.query = u"overview=full&geometries=geojson&annotations=true&steps=true"_s;
    request.userAgent = routePreviewUserAgent;
    request.timeout = Platform::clock().scaled(routeLegTimeout);
    const RouteFetchResult result = co_await RouteAnswers::fetch(std::move(request));
    // Status 0 with an error text prints that text. Every other outcome without a route prints the
    // status, so a failed answer with status 500 ends in the second line. Neither branch returns:
    // the result goes on to legOf either way.
    if (result.outcome == RouteOutcome::Failed && !result.errorText.isEmpty() && result.status == 0)
        consoleLine(u"Error getting route with traffic from API: "_s + result.errorText);
    else if (result.outcome != RouteOutcome::Found)
        consoleLine(u"No route found in API response or request failed: "_s + QString::number(result.status));
    co_return RoutePreviewRules::legOf(result);
}

// Resolves the delivery point first, then asks for the two legs one after the other, and writes
// the preview's fields only once there are points to draw. An early return therefore leaves an
// earlier preview as it was.
QCoro::Task<void> RoventoMapsPageState::_showRouteForAuction(AuctionRecord auction, LatLng pickup)
{
    QPointer<RoventoMapsPageState> self(this);
    const RunningLoad running;
    if (!_currentLocation) {
        emit notice(NotificationType::error, u"Location not available. Please enable GPS."_s);
        co_return;
    }
    // Copied before the first wait, because the position timer may replace _currentLocation while
    // the requests run.
    const LatLng driver = *_currentLocation;
    const QJsonObject &fields = auction.fields();
    QString error;
    const std::optional<QJsonObject> address = AuctionSheetRules::deliveryAddressMap(fields.value("delivery_address"_L1), &error);
    if (!error.isEmpty())
        consoleLine(u"❌ Error parsing delivery coordinates: "_s + error);
    // An address that already holds a point skips the geocoding request. Without any address,
    // delivery stays empty and only the leg to the pickup is fetched.
    std::optional<LatLng> delivery = address ? RoutePreviewRules::addressPoint(*address) : std::nullopt;
    if (delivery) {
        consoleLine(u"✅ Using delivery coordinates from address: "_s + QString::number(delivery->latitude) + u", "_s
                    + QString::number(delivery->longitude));
    } else if (address) {
        delivery = co_await _geocodeDeliveryAddress(*address);
        // The order matters: m_disposed is read through this, so self has to be tested first. The
        // same holds after each later wait.
        if (!self || m_disposed)
            co_return;
    }

    const RoutePreviewRules::RouteLeg toPickup = co_await _getRouteWithTrafficFromAPI(driver, pickup);
    if (!self || m_disposed)
        co_return;
    // Stays the empty leg when there is no delivery point, so the joining and the route box below
    // need no separate case.
    RoutePreviewRules::RouteLeg toDelivery;
    if (delivery) {
        toDelivery = co_await _getRouteWithTrafficFromAPI(pickup, *delivery);
        if (!self || m_disposed)
            co_return;
    }
    const QList<LatLng> points = RoutePreviewRules::joined(toPickup, toDelivery);
    if (points.isEmpty()) {
        consoleLine(u"❌ No route points calculated!"_s);
        emit notice(NotificationType::error, localizedText(u"couldNotCalculateRoute", u"Could not calculate route"_s));
        co_return;
    }

    // The resolved wagon type goes into a copy, so later readers of _selectedAuction find it under
    // wagon_type while the auction passed in keeps its own value.
    QJsonObject selected = fields;
    selected.insert(u"wagon_type"_s, _resolvedWagonTypeForAuction(auction));
    // From here to changed() there is no wait, so listeners never see the new points with the old
    // auction or route box. isRoutePreviewed() needs both the flag and the points.
    _routePoints = points;
    _isShowingRoute = true;
    _selectedAuction = AuctionRecord(selected);
    _pickupToDeliveryKm = toDelivery.distanceKm;
    _routeInfo = QJsonObject{
        {u"pickupLocation"_s, QJsonObject{{u"lat"_s, pickup.latitude}, {u"lng"_s, pickup.longitude}}},
        {u"currentToPickupDistance"_s, toPickup.distanceKm},
        {u"currentToPickupDuration"_s, toPickup.durationMinutes},
        {u"pickupToDeliveryDistance"_s, toDelivery.distanceKm},
        {u"pickupToDeliveryDuration"_s, toDelivery.durationMinutes},
        {u"pickupAddress"_s, Json::text(fields, {u"pickup_address"}).value_or(localizedText(u"pickup", u"Pickup"_s))},
        {u"deliveryAddress"_s, RoutePreviewRules::deliveryBoxText(address, localizedText(u"delivery", u"Delivery"_s))},
    };
    emit changed();
    _startRouteDrawingAnimation();
    // Not awaited: a QCoro task starts at once and runs on after its handle is dropped, so the
    // dock and the banner don't wait for the flight. It takes its own copy of the points.
    _animateCameraToRoute(points);
    DriverSignals::hideDockNotifier().set(true);
    if (!delivery) {
        emit notice(NotificationType::warning,
                    localizedText(u"deliveryPointUnknown", u"Delivery point not found: the route ends at the pickup"_s));
        co_return;
    }
    // Names the second leg alone: with 12 km to the pickup and 80 km onward, the distance
    // formatted is 80 km.
    emit notice(NotificationType::success, u"Route calculated: "_s
                                               + AppSettings::instance().formatDistance(toDelivery.distanceKm)
                                               + u" (Pickup → Delivery)"_s);
}

QCoro::Task<void> RoventoMapsPageState::_animateCameraToRoute(QList<LatLng> points)
{
    QPointer<RoventoMapsPageState> self(this);
    const std::optional<RoutePreviewRules::CameraTarget> target = RoutePreviewRules::cameraTarget(points);
    if (!target)
        co_return;
    if (!_mapController->isReady()) {
        consoleLine(u"❌ Error animating camera: the map is not shown yet"_s);
        co_return;
    }
    // Read once, before the first frame. Each frame is computed from this fixed start, not from
    // the camera's present place, so rounding doesn't add up and a move made meanwhile is
    // overridden by the next frame.
    const LatLng start = _mapController->center();
    const double startZoom = _mapController->zoom();
    // Both ends are included, so k runs from 0 to 30, with a wait before each frame: 31 × 16 = 496
    // ms before the clock's scaling.
    for (int k = 0; k <= cameraFrames; ++k) {
        co_await QCoro::sleepFor(Platform::clock().scaled(cameraFrameSpacing));
        if (!self || m_disposed)
            break;
        const double p = RoutePreviewRules::flightProgress(k, cameraFrames);
        // Linear between start and target by p: from zoom 13 to zoom 9, p = 0.5 gives 13 + (9 -
        // 13) × 0.5 = 11.
        _mapController->move({start.latitude + (target->center.latitude - start.latitude) * p,
                              start.longitude + (target->center.longitude - start.longitude) * p},
                             startZoom + (target->zoom - startZoom) * p);
    }
    Platform::haptics().lightImpact();
}

void RoventoMapsPageState::_startRouteDrawingAnimation()
{
    // Deleting the previous animation also ends its connection, so only one animation at a time
    // drives the redraws.
    delete _routeAnimationController;
    _routeAnimationController = new QVariantAnimation(this);
    _routeAnimation = QEasingCurve(QEasingCurve::InOutCubic);
    _routeAnimationController->setDuration(int(Platform::clock().scaled(routeDrawingDuration).count()));
    _routeAnimationController->setStartValue(0.0);
    _routeAnimationController->setEndValue(1.0);
    _routeAnimationController->setEasingCurve(*_routeAnimation);
    // The value isn't passed on: changed() makes the view redraw, and
    // _buildTrafficAwarePolylines() reads the current value from the controller itself.
    connect(_routeAnimationController, &QVariantAnimation::valueChanged, this, [this] {
        if (!m_disposed)
            emit changed();
    });
    _routeAnimationController->start();
    Platform::haptics().mediumImpact();
}

bool RoventoMapsPageState::_listEquals(const QList<LatLng> &a, const QList<LatLng> &b)
{
    return a == b;
}

QList<MapPolyline> RoventoMapsPageState::_buildTrafficAwarePolylines()
{
    // Emptying _cachedRoutePoints is enough to void the cache, since the test below demands that
    // it isn't empty; the old animation value may stay.
    if (_routePoints.isEmpty()) {
        _cachedPolylines.clear();
        _cachedRoutePoints.clear();
        return {};
    }
    // Without an animation the line counts as fully drawn.
    const double p = _routeAnimationController ? _routeAnimationController->currentValue().toDouble() : 1.0;
    // Once the animation rests at 1.0, both keys stay equal and each redraw gets the stored lines
    // without a rebuild.
    if (!_cachedRoutePoints.isEmpty() && _cachedAnimationValue == p && _listEquals(_cachedRoutePoints, _routePoints))
        return _cachedPolylines;
    _cachedRoutePoints = _routePoints;
    _cachedAnimationValue = p;
    _cachedPolylines = RoutePreviewRules::routeLines(_routePoints, p);
    ++m_routeLineBuilds;
    return _cachedPolylines;
}

QString RoventoMapsPageState::_formatRouteDuration(double minutes)
{
    return RoutePreviewRules::formatRouteDuration(minutes);
}

// Clears what the route box and the lines are drawn from, but leaves _selectedAuction and
// _pickupToDeliveryKm as they were. The cached lines go at the next build, which finds no points.
void RoventoMapsPageState::closeRoutePreview()
{
    if (m_disposed)
        return;
    Platform::haptics().lightImpact();
    _isShowingRoute = false;
    _routeInfo.reset();
    _routePoints.clear();
    emit changed();
    DriverSignals::hideDockNotifier().set(false);
    DriverSignals::activeOrderNotifier().set(std::nullopt);
}
