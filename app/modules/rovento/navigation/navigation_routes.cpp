// The navigation screen's routes: the road route from the routing service with its turn steps,
// the segment fetches of the previews, the offline stand-ins, and the decision which route the
// screen shows now (the picked-up leg, the leg to the current stop, or a preview of the trip).
//
// Builds overlap when the driver is re-routed while an older build waits for the service: each
// build carries a generation number and only the newest writes the route, so a slow answer to
// an old question never replaces the route of a newer one.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "modules/rovento/navigation/navigation_route_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "shared/routing/route_answer.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
namespace RouteRules = NavigationRouteRules;

namespace {

// The timeout text in routeFailureText names 30 seconds in words, so the two have to change
// together.
constexpr std::chrono::milliseconds routingTimeLimit = 30s;
constexpr std::chrono::milliseconds previewWaitPeriod = 2s;
constexpr std::chrono::milliseconds recentreDelay = 300ms;
constexpr std::chrono::milliseconds streetZoomDelay = 500ms;
constexpr double streetZoom = 17;
const QByteArray routingUserAgent = QByteArrayLiteral("PenviraRavevidiApp/1.0");
// Only this query asks for turn steps, which _fetchRealRoute turns into the instruction list. The
// segment query leaves them out because the previews write their own texts. Both ask for the full
// geometry instead of a simplified line.
const QString stepsQuery = u"overview=full&geometries=geojson&steps=true&alternatives=false"_s;
const QString segmentQuery = u"overview=full&geometries=geojson&alternatives=false"_s;

// Why a fetch gave no route, as the console line names it.
QString routeFailureText(const RouteFetchResult &result)
{
    // The order of the tests matters: a timeout is named first whatever the outcome says, and an
    // HTTP error comes before the service's own code. NoRoute with status 400 gives the API
    // failure line, while NoRoute with 200 gives the answer's code and message.
    if (result.timedOut)
        return u"Network timeout after 30 seconds - using offline route"_s;
    if (result.outcome == RouteOutcome::NoRoute && result.status != 200 && result.status != 0)
        return u"OSRM API failed: "_s + QString::number(result.status);
    if (result.outcome == RouteOutcome::NoRoute) {
        const QString message = result.answer.message.isEmpty() ? localizedText(u"Unknown error", u"Unknown error"_s)
                                                                : result.answer.message;
        return u"No route found: "_s + result.answer.code + u" - "_s + message;
    }
    // Found without points counts as a failure in routeFound, so it needs a reason of its own
    // here.
    if (result.outcome == RouteOutcome::Found && result.answer.points.isEmpty())
        return u"No valid route coordinates found"_s;
    return result.errorText.isEmpty() ? u"Unknown error"_s : result.errorText;
}

bool routeFound(const RouteFetchResult &result)
{
    // Both parts are needed: an answer can report success and still carry no geometry, and the
    // callers draw the points without checking them again.
    return result.outcome == RouteOutcome::Found && !result.answer.points.isEmpty();
}

// The coordinates and the query are taken by value because a coroutine keeps its parameters across
// the wait, while a reference could outlive what it points to.
QCoro::Task<RouteFetchResult> fetchRoadRoute(LatLng from, LatLng to, QString query, bool withHeaders)
{
    RouteFetchRequest request;
    request.points = {from, to};
    request.query = std::move(query);
    if (withHeaders) {
        request.userAgent = routingUserAgent;
        request.acceptJson = true;
    }
    request.timeout = Platform::clock().scaled(routingTimeLimit);
    co_return co_await RouteAnswers::fetch(std::move(request));
}

QString routeKmText(double metres)
{
    return AppSettings::instance().formatDistance(metres / 1000);
}

} // namespace

// --- pure services -------------------------------------------------------------------------------

double NavigationModalState::_calculateDistance(const LatLng &a, const LatLng &b)
{
    return RouteRules::calculateDistance(a, b);
}

double NavigationModalState::_calculateBearing(const LatLng &from, const LatLng &to)
{
    return RouteRules::calculateBearing(from, to);
}

QString NavigationModalState::_formatDuration(qint64 minutes)
{
    return RouteRules::formatDuration(minutes);
}

QString NavigationModalState::_convertOSRMInstruction(QStringView type, const QString &text)
{
    return RouteRules::convertOSRMInstruction(type, text);
}

QList<LatLng> NavigationModalState::_generateSimpleRoute(const LatLng &from, const LatLng &to)
{
    return RouteRules::generateSimpleRoute(from, to);
}

void NavigationModalState::_generateTrafficColors()
{
    // Gives one colour per segment, so it has to run after _routePoints is set; otherwise the
    // colours would belong to the previous line. The global generator makes the colours differ
    // from call to call, even for the same points.
    _routeSegmentColors = RouteRules::generateTrafficColors(_routePoints.size(), *QRandomGenerator::global());
}

void NavigationModalState::_triggerCompletionAnimation()
{
    if (_completionController != nullptr)
        _completionController->start();
    Platform::haptics().heavyImpact();
    // The two later pulses follow at 600 and 800 ms from the start, each weaker than the one
    // before. Passing this as the context cancels them when the object is destroyed first.
    QTimer::singleShot(Platform::clock().scaled(600ms), this, [] { Platform::haptics().mediumImpact(); });
    QTimer::singleShot(Platform::clock().scaled(800ms), this, [] { Platform::haptics().lightImpact(); });
}

void NavigationModalState::_zoomToNavigationView()
{
    // The position is read when the timer fires, not when it is set, so a fix that arrives during
    // the delay is the one used. The conditions are tested then too, because they can change in
    // the meantime.
    QTimer::singleShot(Platform::clock().scaled(streetZoomDelay), this, [this] {
        if (mounted() && _currentLocation && _mapController != nullptr)
            _mapController->move(*_currentLocation, streetZoom);
    });
}

// Callers resuming from a wait test their QPointer first and call this second. Calling it on a
// destroyed object would already be an error, so the order in those conditions must stay.
bool NavigationModalState::isCurrentRouteBuild(quint64 generation) const
{
    return mounted() && generation == _routeBuildGeneration;
}

// --- the road route ------------------------------------------------------------------------------

QCoro::Task<bool> NavigationModalState::_fetchRealRoute(LatLng from, LatLng to, quint64 generation)
{
    // Turns null if the object is destroyed while the coroutine waits, which the bare this pointer
    // could not show.
    QPointer<NavigationModalState> self(this);
    // The three rejections return before any field is written and before a request is sent. The
    // caller sees the same false as for a failed fetch and chooses its own fallback.
    if (RouteRules::isUnknown(from)) {
        consoleLine(u"❌ Route fetching failed: Invalid start coordinates"_s);
        co_return false;
    }
    if (RouteRules::isUnknown(to)) {
        consoleLine(u"❌ Route fetching failed: Invalid end coordinates"_s);
        co_return false;
    }
    if (!RouteRules::inRange(from) || !RouteRules::inRange(to)) {
        consoleLine(u"❌ Route fetching failed: Invalid coordinate range"_s);
        co_return false;
    }
    const RunningLoad running(this);
    const RouteFetchResult result = co_await fetchRoadRoute(from, to, stepsQuery, true);
    // A newer build owns the fields now: this answer is dropped whole.
    if (!self || !isCurrentRouteBuild(generation))
        co_return false;
    // The general texts are a first fallback. The leg to the current stop replaces them with
    // offline texts, while the picked-up leg keeps them. The points are cleared because these
    // texts belong to no place on the map.
    if (!routeFound(result)) {
        consoleLine(u"❌ Route fetching failed: "_s + routeFailureText(result));
        _routeInstructions = RouteRules::genericInstructions();
        _routeInstructionPoints.clear();
        co_return false;
    }
    const RouteAnswer &answer = result.answer;
    // The points come first because the colours are counted from them.
    _routePoints = answer.points;
    _generateTrafficColors();
    _totalDistance = routeKmText(answer.distance);
    // The service gives seconds: 5400 become 90 minutes and read "1 h 30 min".
    _estimatedArrival = RouteRules::formatDuration(RouteRules::roundedMinutes(answer.duration / 60));
    // Once navigation has started, a new route no longer overwrites these four, so they keep the
    // figures from before the start.
    if (!_navigationStarted) {
        _routeDistanceText = _totalDistance;
        _routeDurationText = _estimatedArrival;
        _fullRouteDistance = _totalDistance;
        _fullRouteDuration = _estimatedArrival;
    }
    _routeInstructions.clear();
    _routeInstructionPoints.clear();
    for (const RouteStep &step : answer.steps) {
        const QString text = RouteRules::stepInstruction(step.maneuver.type, step.maneuver.modifier, step.maneuver.instruction);
        // Skipping happens before either list is touched. Text and point are appended as a pair,
        // so the same index names the same manoeuvre in both lists.
        if (!RouteRules::listsInstruction(text))
            continue;
        _routeInstructions << text;
        _routeInstructionPoints << step.maneuver.location;
    }
    co_return true;
}

// Writes none of the route fields, so it needs no generation; the caller checks that after each
// wait. Unlike fetchRouteSegment, its fallback after a failed request carries estimated figures.
QCoro::Task<RouteRules::RouteMetrics> NavigationModalState::_fetchRouteWithMetrics(LatLng from, LatLng to)
{
    if (RouteRules::isUnknown(from) || RouteRules::isUnknown(to)) {
        consoleLine(RouteRules::isUnknown(from) ? u"❌ Invalid start coordinates (0.0, 0.0) - using fallback"_s
                                           : u"❌ Invalid end coordinates (0.0, 0.0) - using fallback"_s);
        // With one end unknown a straight-line distance would mean nothing, so both figures are 0
        // and only the flag tells the caller what happened.
        co_return RouteRules::RouteMetrics{RouteRules::generateSimpleRoute(from, to), 0, 0, true};
    }
    const RunningLoad running(this);
    const RouteFetchResult result = co_await fetchRoadRoute(from, to, segmentQuery, false);
    if (routeFound(result))
        co_return RouteRules::RouteMetrics{result.answer.points, result.answer.distance, result.answer.duration, false};
    if (result.outcome == RouteOutcome::Failed)
        consoleLine(u"❌ Error fetching route metrics: "_s + routeFailureText(result));
    // 60 s per straight-line kilometre.
    const double metres = RouteRules::calculateDistance(from, to);
    // A 3 km leg gets 180 seconds. These figures show in the full preview when the other leg did
    // find a road; if both fell back, the preview measures the distance again itself.
    co_return RouteRules::RouteMetrics{RouteRules::generateSimpleRoute(from, to), metres, metres / 1000 * 60, true};
}

QCoro::Task<QList<LatLng>> NavigationModalState::_fetchRoutePoints(LatLng from, LatLng to)
{
    co_return (co_await fetchRouteSegment(from, to)).points;
}

// Gives a line in each case, from the service or from generateSimpleRoute, so callers need no
// error path. It changes no route fields, which lets an outdated build finish its wait without
// harm.
QCoro::Task<RouteRules::RouteMetrics> NavigationModalState::fetchRouteSegment(LatLng from, LatLng to)
{
    // The figures stay 0 in this fallback. The multi-order and no-fix previews that use it measure
    // straight-line distances themselves and read only the points and the flag.
    const auto fallback = [&] { return RouteRules::RouteMetrics{RouteRules::generateSimpleRoute(from, to), 0, 0, true}; };
    if (RouteRules::isUnknown(from) || RouteRules::isUnknown(to)) {
        consoleLine(RouteRules::isUnknown(from) ? u"❌ Invalid start coordinates (0.0, 0.0) - using fallback route"_s
                                           : u"❌ Invalid end coordinates (0.0, 0.0) - using fallback route"_s);
        co_return fallback();
    }
    if (!RouteRules::inRange(from) || !RouteRules::inRange(to)) {
        consoleLine(u"❌ Coordinates out of valid range - using fallback route"_s);
        co_return fallback();
    }
    const RunningLoad running(this);
    const RouteFetchResult result = co_await fetchRoadRoute(from, to, segmentQuery, true);
    if (routeFound(result))
        co_return RouteRules::RouteMetrics{result.answer.points, result.answer.distance, result.answer.duration, false};
    // Status 200 means the service answered but knew no road, so its code and message are worth
    // logging; with another status only the number is.
    if (result.outcome == RouteOutcome::NoRoute && result.status == 200)
        consoleLine(u"❌ OSRM error for segment: "_s + result.answer.code + u" - "_s + result.answer.message);
    else if (result.outcome == RouteOutcome::NoRoute)
        consoleLine(u"❌ OSRM HTTP error: "_s + QString::number(result.status));
    else
        consoleLine(u"❌ Error fetching route segment: "_s + routeFailureText(result));
    consoleLine(u"🛣️ Using fallback realistic route for segment"_s);
    co_return fallback();
}

// --- the route decision --------------------------------------------------------------------------

bool NavigationModalState::currentStopIsPickedUp() const
{
    const DriverOrderRef &stop = _currentOrder ? _currentOrder : order;
    // The current order takes precedence over the one the screen was opened with. With neither
    // there is nothing picked up, and the comparison ignores case.
    return stop && stop->value(u"status").toString().toLower() == u"picked_up";
}

// Picks one of four routes in a fixed order: the preview without a fix, the leg to the delivery
// once the stop is picked up, the preview from the fix before the start, and otherwise the leg to
// the current stop.
QCoro::Task<void> NavigationModalState::_generateRoute()
{
    QPointer<NavigationModalState> self(this);
    // Counting up before anything else makes each call outdate the builds still waiting, including
    // a call that returns early below.
    const quint64 generation = ++_routeBuildGeneration;
    if (!_currentLocation) {
        consoleLine(u"🗺️ GPS not available yet - generating preview route from pickup to delivery"_s);
        co_await _generateRouteWithoutGPS(generation);
        co_return;
    }
    const LatLng position = *_currentLocation;

    // Tested before _navigationStarted, so goods already on board show the delivery leg even if
    // navigation was never started on this screen.
    if (currentStopIsPickedUp()) {
        LatLng destination = _deliveryLocation;
        if (_isMultiOrderMode) {
            // at() requires a valid index, so a negative one or one past the last delivery ends
            // the build here.
            if (_currentDeliveryIndex < 0 || _currentDeliveryIndex >= _deliveryLocations.size()) {
                consoleLine(u"⚠️ Invalid delivery index in multi-order mode"_s);
                co_return;
            }
            destination = _deliveryLocations.at(_currentDeliveryIndex);
        }
        // Without a delivery point there is nothing to draw a line to; a line to (0, 0) would
        // lead into the ocean.
        if (RouteRules::isUnknown(destination)) {
            consoleLine(u"❌ Invalid destination coordinates (0.0, 0.0)"_s);
            co_return;
        }
        _isCalculatingRoute = true;
        _routePoints.clear();
        _routeInstructions.clear();
        _routeInstructionPoints.clear();
        // Draws the cleared route and the running state before the wait; without it the old line
        // would stay up until the answer arrives.
        redraw();
        const bool found = co_await _fetchRealRoute(position, destination, generation);
        // An outdated build leaves without resetting _isCalculatingRoute. Resetting it would end
        // the loading state of the newer build while that one is still waiting.
        if (!self || !isCurrentRouteBuild(generation))
            co_return;
        if (found) {
            _navigationMode = NavigationMode::online;
        } else {
            // Only the line, its colours and the mode are replaced here; the instructions remain
            // as _fetchRealRoute left them.
            consoleLine(u"❌ Error fetching picked_up route: offline route instead"_s);
            _routePoints = RouteRules::generateSimpleRoute(position, destination);
            _generateTrafficColors();
            _navigationMode = NavigationMode::offline;
        }
        _isCalculatingRoute = false;
        redraw();
        _updateCurrentDistanceAndTime();
        _centerMapOnRoute();
        co_return;
    }

    if (!_navigationStarted) {
        if (_isMultiOrderMode)
            co_await _generateMultiOrderFullRoute(generation);
        else
            co_await _generateFullPreviewRoute(generation);
        co_return;
    }

    // The leg to the current stop.
    LatLng destination = _pickupLocation;
    std::optional<RouteRules::StopLabel> stopLabel;
    if (_isMultiOrderMode) {
        // With three pickups, index 3 means all are done and the phase moves on. The test below
        // reads the new phase, so the same call already routes to the first open delivery.
        if (_currentPhase == NavigationPhase::multiOrderPickups && _currentPickupIndex >= _pickupLocations.size())
            _currentPhase = NavigationPhase::multiOrderDeliveries;
        if (_currentPhase == NavigationPhase::multiOrderPickups) {
            destination = _pickupLocations.value(_currentPickupIndex);
            // The index counts from 0 and the label from 1: index 1 of three pickups reads "pickup
            // 2 of 3".
            stopLabel = RouteRules::StopLabel{true, _currentPickupIndex + 1, int(_pickupLocations.size())};
        } else if (_currentPhase == NavigationPhase::multiOrderDeliveries) {
            // With no delivery left there is nothing to route to. The phase is set and drawn
            // before the animation starts, and no request is sent.
            if (_currentDeliveryIndex >= _deliveryLocations.size()) {
                _currentPhase = NavigationPhase::completed;
                redraw();
                _triggerCompletionAnimation();
                co_return;
            }
            destination = _deliveryLocations.value(_currentDeliveryIndex);
            stopLabel = RouteRules::StopLabel{false, _currentDeliveryIndex + 1, int(_deliveryLocations.size())};
        } else {
            stopLabel = RouteRules::StopLabel{false, _currentDeliveryIndex + 1, int(_deliveryLocations.size())};
        }
    } else if (_currentPhase != NavigationPhase::toPickup && _currentPhase != NavigationPhase::multiOrderPickups) {
        destination = _deliveryLocation;
    }
    _isCalculatingRoute = true;
    _estimatedArrival = u"Loading..."_s;
    _totalDistance = u"Loading..."_s;
    _routePoints.clear();
    _routeSegmentColors.clear();
    _routeInstructions.clear();
    _routeInstructionPoints.clear();
    redraw();
    // The old line is already cleared at this point, so an unknown destination shows no line
    // instead of the one to the previous stop.
    if (RouteRules::isUnknown(destination)) {
        consoleLine(u"❌ Invalid destination coordinates (0.0, 0.0)"_s);
        _isCalculatingRoute = false;
        redraw();
        co_return;
    }
    const bool found = co_await _fetchRealRoute(position, destination, generation);
    if (!self || !isCurrentRouteBuild(generation))
        co_return;
    if (found) {
        _navigationMode = NavigationMode::online;
    } else {
        // Replaces the general texts from _fetchRealRoute with ones that name the stop and its
        // distance. A 12 km leg is estimated at 24 minutes, marked as an estimate.
        const double metres = RouteRules::calculateDistance(position, destination);
        _routePoints = RouteRules::generateSimpleRoute(position, destination);
        _generateTrafficColors();
        _totalDistance = RouteRules::offlineDistanceText(metres, _isMultiOrderMode);
        _estimatedArrival = RouteRules::offlineArrivalText(metres);
        _routeInstructions = RouteRules::offlineInstructions(metres, stopLabel);
        _routeInstructionPoints.clear();
        _navigationMode = NavigationMode::offline;
    }
    _isCalculatingRoute = false;
    // The bearing follows the first segment, since a road often leaves in another direction than
    // the destination lies. It needs a second point, hence the size test.
    if (_routePoints.size() > 1) {
        _currentBearing = RouteRules::calculateBearing(position, _routePoints.at(1));
        if (_mapController != nullptr)
            _mapController->move(position);
    }
    redraw();
    _updateCurrentDistanceAndTime();
    // The map has just moved to the driver; this brings the route into view a little later. The
    // context drops the call if the object is gone, and mounted() covers one that still exists but
    // is no longer on screen.
    QTimer::singleShot(Platform::clock().scaled(recentreDelay), this, [this] {
        if (mounted())
            _centerMapOnRoute();
    });
    // Reached only by the leg to the current stop; the previews and the picked-up leg have
    // returned before this.
    _saveNavigationState();
}

// --- previews before the first fix ---------------------------------------------------------------

void NavigationModalState::startPreviewWaitTimer()
{
    // One waiting timer at a time: a second preview before the first fix finds it running.
    if (_previewWaitTimer != nullptr)
        return;
    // Asks every two seconds whether a fix has arrived and does nothing while there is none.
    _previewWaitTimer = new QTimer(this);
    _previewWaitTimer->setInterval(Platform::clock().scaled(previewWaitPeriod));
    connect(_previewWaitTimer, &QTimer::timeout, this, [this] {
        // The timer is cleared away before the route is built: a new build may come back to
        // startPreviewWaitTimer, which returns at once while the pointer is set. deleteLater is
        // needed because this code runs inside the timer's own signal.
        if (!mounted() || _currentLocation) {
            _previewWaitTimer->stop();
            _previewWaitTimer->deleteLater();
            _previewWaitTimer = nullptr;
            if (mounted())
                _generateRoute();
        }
    });
    _previewWaitTimer->start();
}

QCoro::Task<void> NavigationModalState::_generateRouteWithoutGPS(quint64 generation)
{
    if (_isMultiOrderMode) {
        co_await _generateMultiOrderRouteWithoutGPS(generation);
        co_return;
    }
    QPointer<NavigationModalState> self(this);
    _isCalculatingRoute = true;
    _routeInstructions.clear();
    _routeInstructionPoints.clear();
    redraw();
    if (RouteRules::isUnknown(_pickupLocation) || RouteRules::isUnknown(_deliveryLocation)) {
        consoleLine(RouteRules::isUnknown(_pickupLocation) ? u"❌ Invalid pickup coordinates"_s : u"❌ Invalid delivery coordinates"_s);
        _isCalculatingRoute = false;
        redraw();
        co_return;
    }
    // Copies, so the distance and the texts after the wait describe the same two places that were
    // asked for, even if the members have changed.
    const LatLng pickup = _pickupLocation, delivery = _deliveryLocation;
    RouteRules::RouteMetrics segment = co_await fetchRouteSegment(pickup, delivery);
    if (!self || !isCurrentRouteBuild(generation))
        co_return;
    const double metres = RouteRules::calculateDistance(pickup, delivery);
    const bool online = !segment.fellBack;
    _routePoints = std::move(segment.points);
    _routeInstructions = RouteRules::previewWithoutFixInstructions(metres, online);
    _totalDistance = routeKmText(metres);
    _estimatedArrival = RouteRules::formatDuration(RouteRules::offlineMinutes(metres)) + (online ? u" (estimate)"_s : u" (est.)"_s);
    _navigationMode = online ? NavigationMode::online : NavigationMode::offline;
    _isCalculatingRoute = false;
    _generateTrafficColors();
    redraw();
    _centerMapOnRoute();
    // Started only once a preview is on screen; the first fix then replaces it with a route from
    // the driver's position.
    startPreviewWaitTimer();
}

QCoro::Task<void> NavigationModalState::_generateMultiOrderRouteWithoutGPS(quint64 generation)
{
    QPointer<NavigationModalState> self(this);
    _isCalculatingRoute = true;
    _routeInstructions.clear();
    _routeInstructionPoints.clear();
    redraw();
    const QList<LatLng> pickups = _pickupLocations, deliveries = _deliveryLocations;
    // Both lists must have an entry, because the connecting leg takes the last pickup and the
    // first delivery.
    if (pickups.isEmpty() || deliveries.isEmpty()) {
        consoleLine(u"❌ No pickup/delivery locations available"_s);
        _isCalculatingRoute = false;
        redraw();
        co_return;
    }
    // The legs in driving order: the pickups one after another, then the deliveries.
    QList<std::pair<LatLng, LatLng>> legs;
    for (qsizetype i = 1; i < pickups.size(); ++i)
        legs.append({pickups[i - 1], pickups[i]});
    // Joins the two halves of the trip. Two pickups and three deliveries give four legs, one fewer
    // than there are stops.
    legs.append({pickups.last(), deliveries.first()});
    for (qsizetype i = 1; i < deliveries.size(); ++i)
        legs.append({deliveries[i - 1], deliveries[i]});
    RouteRules::TripLegs metres;
    // The position in the list tells the kind of leg. With two pickups, index 0 lies between
    // pickups, index 1 leads to the first delivery, and the rest lie between deliveries.
    for (qsizetype i = 0; i < legs.size(); ++i) {
        const double leg = RouteRules::calculateDistance(legs[i].first, legs[i].second);
        if (i < pickups.size() - 1)
            metres.pickupLegs << leg;
        else if (i == pickups.size() - 1)
            metres.firstDeliveryLeg = leg;
        else
            metres.deliveryLegs << leg;
    }
    QList<LatLng> route;
    bool online = true;
    for (const auto &[from, to] : legs) {
        // The legs are fetched one after another, which keeps the points in driving order. The
        // check after each wait stops an outdated build before it sends its remaining requests.
        RouteRules::RouteMetrics fetched = co_await fetchRouteSegment(from, to);
        if (!self || !isCurrentRouteBuild(generation))
            co_return;
        online = online && !fetched.fellBack;
        QList<LatLng> segment = std::move(fetched.points);
        // Each later segment begins where the one before ended, so its first point is dropped to
        // avoid listing the joint twice.
        if (!route.isEmpty() && !segment.isEmpty())
            segment.removeFirst();
        route << segment;
    }
    const int orders = int(_allOrders.size());
    const double total = metres.total();
    _routePoints = std::move(route);
    _routeInstructions = RouteRules::tripPreviewWithoutFixInstructions(metres, int(pickups.size()), int(deliveries.size()), orders, online);
    _totalDistance = routeKmText(total);
    _estimatedArrival = RouteRules::formatDuration(RouteRules::offlineMinutes(total)) + (online ? u" (estimate)"_s : u" (est.)"_s);
    _navigationMode = online ? NavigationMode::online : NavigationMode::offline;
    _isCalculatingRoute = false;
    _generateTrafficColors();
    redraw();
    _centerMapOnMultiOrderRoute();
    startPreviewWaitTimer();
}

void NavigationModalState::_centerMapOnMultiOrderRoute()
{
    if (!mounted() || _mapController == nullptr)
        return;
    QList<LatLng> points = _routePoints;
    // Without a line the stops themselves are framed.
    if (points.isEmpty())
        points = _pickupLocations + _deliveryLocations;
    std::optional<LatLngBounds> bounds;
    for (const LatLng &point : points) {
        if (point.latitude == 0 || point.longitude == 0)
            continue;
        // The box starts at the first usable point. Starting from a default box could draw in a
        // place the route never touches.
        if (bounds)
            bounds->extend(point);
        else
            bounds = LatLngBounds::around(point);
    }
    if (!bounds) {
        consoleLine(u"⚠️ No valid points to center map on"_s);
        return;
    }
    MapFitOptions options;
    options.padding = QMarginsF(50, 50, 50, 50);
    options.minZoom = 0;
    options.maxZoom = 22;
    _mapController->fitBounds(bounds->widened(0.01), options);
}

// --- previews from the fix -----------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_generateFullPreviewRoute(quint64 generation)
{
    QPointer<NavigationModalState> self(this);
    if (!_currentLocation)
        co_return;
    const LatLng position = *_currentLocation, pickup = _pickupLocation, delivery = _deliveryLocation;
    _isCalculatingRoute = true;
    _routeInstructions.clear();
    _routeInstructionPoints.clear();
    redraw();
    const RouteRules::RouteMetrics toPickup = co_await _fetchRouteWithMetrics(position, pickup);
    if (!self || !isCurrentRouteBuild(generation))
        co_return;
    // If the delivery is unknown this stays empty with fellBack false, which is why the offline
    // test below asks for the unknown delivery separately.
    RouteRules::RouteMetrics toDelivery;
    if (RouteRules::isUnknown(delivery)) {
        consoleLine(u"⚠️ Skipping Pickup → Delivery segment (invalid delivery coords)"_s);
    } else {
        toDelivery = co_await _fetchRouteWithMetrics(pickup, delivery);
        if (!self || !isCurrentRouteBuild(generation))
            co_return;
    }
    // The service had no road for the trip at all: the offline preview and its texts, so the
    // driver sees an estimate marked as one rather than road figures.
    const bool offline = toPickup.fellBack && (toDelivery.fellBack || RouteRules::isUnknown(delivery));
    if (offline) {
        QList<LatLng> second = toDelivery.points;
        if (!second.isEmpty())
            second.removeFirst();
        _routePoints = toPickup.points + second;
        // Measured anew so that the unknown-delivery case counts only the way to the pickup. With
        // 3 km and 5 km the preview shows 8 km in total and 16 minutes.
        const double metres = RouteRules::calculateDistance(position, pickup)
            + (RouteRules::isUnknown(delivery) ? 0 : RouteRules::calculateDistance(pickup, delivery));
        _routeInstructions = RouteRules::fullPreviewOfflineInstructions();
        _totalDistance = routeKmText(metres) + u" total"_s;
        _estimatedArrival = RouteRules::offlineArrivalText(metres);
        _navigationMode = NavigationMode::offline;
    } else {
        // One road is enough to get here, so the sums may combine road figures with the estimate
        // of a leg that fell back.
        _routePoints = toPickup.points + toDelivery.points;
        _routeInstructions = RouteRules::fullPreviewInstructions(toPickup.distance, toDelivery.distance);
        _totalDistance = routeKmText(toPickup.distance + toDelivery.distance);
        // The seconds are added before rounding: two legs of 90 seconds give 3 minutes, while
        // rounding each one first would give 4.
        _estimatedArrival = RouteRules::formatDuration(RouteRules::roundedMinutes((toPickup.duration + toDelivery.duration) / 60));
        _navigationMode = NavigationMode::online;
    }
    _isCalculatingRoute = false;
    _generateTrafficColors();
    redraw();
    _centerMapOnRoute();
    _updateCurrentDistanceAndTime();
}

QCoro::Task<void> NavigationModalState::_generateMultiOrderFullRoute(quint64 generation)
{
    QPointer<NavigationModalState> self(this);
    if (!_currentLocation)
        co_return;
    const QList<LatLng> pickups = _pickupLocations, deliveries = _deliveryLocations;
    // One of the lists is enough here, because the trip starts at the driver; the preview without
    // a fix needs both.
    if (pickups.isEmpty() && deliveries.isEmpty()) {
        consoleLine(u"❌ No pickup or delivery locations available - cannot generate multi-order route"_s);
        co_return;
    }
    _isCalculatingRoute = true;
    _routeInstructions.clear();
    _routeInstructionPoints.clear();
    redraw();
    LatLng from = *_currentLocation;
    QList<LatLng> route;
    QList<double> pickupLegs, deliveryLegs;
    double total = 0;
    bool online = true;
    // Pickups come first, so the index alone tells a pickup leg from a delivery leg. The first leg
    // starts at the driver, which gives one leg per stop.
    const QList<LatLng> stops = pickups + deliveries;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        RouteRules::RouteMetrics fetched = co_await fetchRouteSegment(from, stops[i]);
        if (!self || !isCurrentRouteBuild(generation))
            co_return;
        online = online && !fetched.fellBack;
        QList<LatLng> segment = std::move(fetched.points);
        if (!segment.isEmpty()) {
            // The first point is dropped only if it equals the last one. The service may place the
            // ends of two answers on slightly different spots of the road, and then both points
            // are kept.
            if (!route.isEmpty() && segment.first() == route.last())
                segment.removeFirst();
            route << segment;
            // Measured in a straight line because a segment that fell back reports a distance of
            // 0, which would shorten the total.
            const double leg = RouteRules::calculateDistance(from, stops[i]);
            total += leg;
            (i < pickups.size() ? pickupLegs : deliveryLegs) << leg;
        }
        // The stop just reached is the start of the next leg; without this each leg would begin at
        // the driver.
        from = stops[i];
    }
    _routePoints = std::move(route);
    if (online) {
        _routeInstructions = RouteRules::tripPreviewInstructions(int(pickups.size()), int(deliveries.size()), pickupLegs, deliveryLegs);
    } else {
        _routeInstructions = RouteRules::tripPreviewOfflineInstructions(int(pickups.size()), int(deliveries.size()));
        _navigationMode = NavigationMode::offline;
    }
    _totalDistance = routeKmText(total) + u" total"_s;
    // Marked as an estimate even when every road was found, since the total is the sum of straight
    // lines. A total of 15 km gives "30 min (est.)".
    _estimatedArrival = RouteRules::formatDuration(RouteRules::offlineMinutes(total)) + u" (est.)"_s;
    _isCalculatingRoute = false;
    _generateTrafficColors();
    redraw();
    _centerMapOnRoute();
    _updateCurrentDistanceAndTime();
}
