// The navigation screen's actions: Go! with the start-location report, the hand-over to an
// outside map app (its own address when the desktop has an app for it, else the web directions
// for Google Maps), the my-location button, and closing, which saves what runs so the trip can
// be resumed and ends the screen's own sheets and route.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// _startNavigation does not wait for _generateRoute, so this pause is the time the route points
// get to arrive before the bearing is worked out from them.
constexpr std::chrono::milliseconds goRotationPause = 500ms;
constexpr std::chrono::milliseconds myLocationDelay = 100ms;

} // namespace

// --- Go! -----------------------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_startNavigation()
{
    // Single-flight: a second press while the first start runs does nothing.
    if (_isStartingNavigation || _navigationStarted)
        co_return;
    // The screen can be destroyed while a co_await is suspended, so the code tests this pointer on
    // resuming, before it touches a member. The order of the test matters too: mounted() is a
    // member call and may run only once self is known to be set.
    QPointer<NavigationModalState> self(this);
    // Set before the first suspension. _navigationStarted turns true only after the location
    // report, so on its own it would let a second press through while that report is under way.
    _isStartingNavigation = true;
    co_await _saveDriverStartLocation();
    if (!self || !mounted())
        co_return;
    // Reached whether or not the report was saved: _saveDriverStartLocation prints its failures
    // and returns nothing, so a backend that is down does not hold up the trip.
    _navigationStarted = true;
    _currentInstructionIndex = 0;
    redraw();
    _updateLiveActivity(true);
    _generateRoute();
    if (_selectedMapApp != u"none" && _currentLocation) {
        co_await _launchExternalMapApp(_selectedMapApp, _getDestinationForCurrentPhase());
        if (!self || !mounted())
            co_return;
    }
    co_await QCoro::sleepFor(Platform::clock().scaled(goRotationPause));
    if (!self || !mounted())
        co_return;
    // Point 1 is read below, so a route of 0 or 1 points must not get there. The location is
    // tested again because awaits lie in between. Failing here costs the bearing and the camera
    // move; the state is still saved and the callback still runs.
    if (!_currentLocation || _routePoints.size() < 2) {
        consoleLine(u"⚠️ Cannot calculate bearing: location="_s + consoleFlag(_currentLocation.has_value())
                    + u", points="_s + QString::number(_routePoints.size()));
    } else {
        // The bearing runs from the driver to the second route point, as a first point at or near
        // the driver would give no useful direction.
        _currentBearing = _calculateBearing(*_currentLocation, _routePoints.at(1));
        if (_mapController != nullptr)
            _mapController->move(*_currentLocation, 17);
        redraw();
    }
    co_await _saveNavigationState();
    if (!self || !mounted())
        co_return;
    if (onNavigationStarted)
        onNavigationStarted();
    // onNavigationStarted is set from outside and may end the screen, so self is tested again
    // although nothing was awaited.
    if (!self)
        co_return;
    Platform::haptics().heavyImpact();
    _zoomToNavigationView();
    // From here on _navigationStarted alone turns further presses away.
    _isStartingNavigation = false;
}

QCoro::Task<void> NavigationModalState::_saveDriverStartLocation()
{
    if (!_currentLocation) {
        consoleLine(u"⚠️ Cannot save driver start location - GPS not available"_s);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const LatLng position = *_currentLocation;
    LatLng pickup = _pickupLocation;
    // An index outside the list keeps the single-order pickup. With two pickups, index 2 fails 2 <
    // 2 and the distance is measured to _pickupLocation.
    if (_isMultiOrderMode && _currentPickupIndex >= 0 && _currentPickupIndex < _pickupLocations.size())
        pickup = _pickupLocations.at(_currentPickupIndex);
    // Built in full before the first co_await, so position, distance and time all belong to the
    // moment of the press, however long the token and the request take.
    const Json::Ordered body{{u"order_id"_s, screenOrderId()},
                             {u"driver_start_latitude"_s, position.latitude},
                             {u"driver_start_longitude"_s, position.longitude},
                             {u"distance_to_pickup"_s, _calculateDistance(position, pickup)},
                             {u"timestamp"_s, NavigationRules::localDateTimeText(Platform::clock().now())}};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/driver/save-start-location"_s, token, body);
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Exception saving driver start location: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        consoleLine(u"❌ Error saving driver start location: "_s + QString::number(response.status));
        co_return;
    }
    // A status of 200 is not yet success: the body must also say so. A body that is no JSON object
    // parses to an empty one, so `success` reads false and the warning is printed with an empty
    // message.
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    if (answer.value("success"_L1).toBool(false))
        consoleLine(u"✅ Driver start location saved"_s);
    else
        consoleLine(u"⚠️ Failed to save driver start location: "_s + answer.value("message"_L1).toString().left(200));
}

LatLng NavigationModalState::_getDestinationForCurrentPhase() const
{
    // In multi-order mode a phase other than these two, or an index outside its list, falls
    // through to the single-order points below, where toDelivery gives the delivery and any other
    // phase the pickup.
    if (_isMultiOrderMode) {
        if (_currentPhase == NavigationPhase::multiOrderPickups && _currentPickupIndex >= 0
            && _currentPickupIndex < _pickupLocations.size())
            return _pickupLocations.at(_currentPickupIndex);
        if (_currentPhase == NavigationPhase::multiOrderDeliveries && _currentDeliveryIndex >= 0
            && _currentDeliveryIndex < _deliveryLocations.size())
            return _deliveryLocations.at(_currentDeliveryIndex);
    }
    return _currentPhase == NavigationPhase::toDelivery ? _deliveryLocation : _pickupLocation;
}

// --- map apps ------------------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_launchExternalMapApp(QString id, LatLng destination)
{
    // An id without an address ends here silently; the notice at the end is for an address that
    // exists but could not be opened.
    const QUrl url = NavigationGuidanceRules::mapAppUrl(id, destination);
    if (url.isEmpty())
        co_return;
    QPointer<NavigationModalState> self(this);
    UrlOpener &opener = Platform::urlOpener();
    const bool canOpen = co_await opener.canOpen(url);
    if (!self)
        co_return;
    // Both answers count: an app that is reported as available but then refuses to open still
    // leads on to the fallback.
    if (canOpen && opener.open(url))
        co_return;
    if (id == u"google") {
        const QUrl web = NavigationGuidanceRules::googleMapsWebUrl(destination);
        if (!web.isEmpty()) {
            const bool canOpenWeb = co_await opener.canOpen(web);
            if (!self)
                co_return;
            if (canOpenWeb && opener.open(web))
                co_return;
        }
    }
    if (mounted())
        emit notice(NotificationType::error,
                    localizedText(u"noNavigationAppAvailable", u"App not available on this device"_s));
}

QCoro::Task<QStringList> NavigationModalState::availableMapApps()
{
    QPointer<NavigationModalState> self(this);
    QStringList ids;
    for (const NavigationGuidanceRules::MapApp &app : NavigationGuidanceRules::mapApps()) {
        // An app without a probe is listed unasked. The others are asked one after another, so the
        // ids keep the order of mapApps().
        if (!app.probe.isEmpty()) {
            const bool offered = co_await Platform::urlOpener().canOpen(QUrl(QString(app.probe) + u"://"_s));
            // The list is the coroutine's own, so what was gathered so far can be returned even
            // when the screen is gone.
            if (!self)
                co_return ids;
            if (!offered)
                continue;
        }
        ids << QString(app.id);
    }
    co_return ids;
}

void NavigationModalState::chooseMapApp(const QString &id)
{
    // Kept even when there is no location yet: _startNavigation reads it later and opens the app
    // then.
    _selectedMapApp = id;
    redraw();
    if (id != u"none" && _currentLocation)
        _launchExternalMapApp(id, _getDestinationForCurrentPhase());
}

// --- my location ---------------------------------------------------------------------------------

void NavigationModalState::_centerOnMyLocation()
{
    if (!mounted())
        return;
    if (!_currentLocation) {
        consoleLine(u"⚠️ Cannot center on location - GPS not available"_s);
        return;
    }
    const LatLng position = *_currentLocation;
    if (_navigationStarted && _routePoints.size() >= 2) {
        // A linear search over the route's points, not the stretches between them. The strict
        // comparison keeps the earlier of two equally distant points. Distances of 40, 12 and 30 m
        // give index 1, and the bearing then goes to point 2.
        qsizetype nearest = 0;
        double nearestMetres = _calculateDistance(position, _routePoints.constFirst());
        for (qsizetype i = 1; i < _routePoints.size(); ++i) {
            const double metres = _calculateDistance(position, _routePoints.at(i));
            if (metres < nearestMetres) {
                nearest = i;
                nearestMetres = metres;
            }
        }
        // The last point has no successor to face, so a driver nearest to it gets the plain
        // centring below, with the bearing unchanged.
        if (nearest < _routePoints.size() - 1) {
            _currentBearing = _calculateBearing(position, _routePoints.at(nearest + 1));
            redraw();
            // With `this` as its context the timer is dropped if the screen is destroyed. The
            // location is read afresh when it fires, since it may have moved on or been lost by
            // then.
            QTimer::singleShot(Platform::clock().scaled(myLocationDelay), this, [this] {
                if (mounted() && _currentLocation && _mapController != nullptr)
                    _mapController->move(*_currentLocation, 16);
            });
            return;
        }
    }
    if (_mapController != nullptr)
        _mapController->move(position, 16);
    Platform::haptics().mediumImpact();
}

// --- closing -------------------------------------------------------------------------------------

void NavigationModalState::_closeNavigation()
{
    if (_isClosing) {
        consoleLine(u"⚠️ Close navigation already in progress - ignoring duplicate call"_s);
        return;
    }
    // A QCoro task runs at once up to its first suspension, so _isClosing is already set when this
    // call returns and a second press finds it.
    runCloseNavigation();
}

QCoro::Task<void> NavigationModalState::runCloseNavigation()
{
    QPointer<NavigationModalState> self(this);
    _isClosing = true;
    // A route build still waiting for the service must not draw on a closing screen.
    ++_routeBuildGeneration;
    const QString side = _currentPhase == NavigationPhase::toDelivery || _currentPhase == NavigationPhase::multiOrderDeliveries
        ? u"buyer"_s
        : u"seller"_s;
    // The stop's progress is sent before the state is saved, and the close does not wait for the
    // loading report to be answered.
    if (_scanPhase == u"waiting" && _waitingStartTime) {
        if (saveWaitingStartToOrder)
            saveWaitingStartToOrder(side);
    } else if (_scanPhase == u"loading" && _loadingStartTime) {
        _saveLoadingProgressToOrder(side);
    }
    // Awaited ahead of endScreen, which may destroy the object whose state is being saved.
    co_await _saveNavigationState();
    if (!self)
        co_return;
    _saveNavigationStateToSharedPreferences();
    if (mounted() && endScreen)
        endScreen();
    // endScreen may have deleted the screen. If it still exists, the flag is released so that it
    // can be closed again later.
    if (self)
        _isClosing = false;
}

QCoro::Task<void> NavigationModalState::_saveLoadingProgressToOrder(QString side)
{
    if (!_loadingStartTime)
        co_return;
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    // The current order goes before the screen's own. The id is turned into text before the first
    // co_await, so a change of stop during the request cannot redirect the report.
    const DriverOrderRef &stop = _currentOrder ? _currentOrder : order;
    const QString orderId = stop ? NavigationRules::idText(stop->idValue()) : QString();
    if (orderId.isEmpty()) {
        consoleLine(u"⚠️ Failed to save loading progress: no order id"_s);
        co_return;
    }
    // An interim value: the start goes along with the seconds counted so far, and the timer is not
    // stopped here.
    const Json::Ordered body{{u"phase"_s, side},
                             {u"loading_start_time"_s, NavigationRules::localDateTimeText(*_loadingStartTime)},
                             {u"loading_seconds"_s, _loadingElapsedSeconds}};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send(
        "PUT", u"/api/rovento/orders/"_s + Http::segment(orderId) + u"/loading-time"_s, token, body);
    if (!response.errorText.isEmpty())
        consoleLine(u"❌ Error saving loading progress: "_s + response.errorText);
    else if (response.status == 200)
        consoleLine(u"✅ ["_s + side + u"] Loading progress saved (timer still running)"_s);
    else
        consoleLine(u"⚠️ Failed to save loading progress: "_s + QString::number(response.status));
}
