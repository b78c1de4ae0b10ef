// The navigation screen's guidance: the position fix and the map following it, the remaining
// distance and time, the progress along the route (off-route re-routing, heading, the current
// instruction) and the banner text with the Arrived decision beside it.
//
// Instructions from the road route keep where their manoeuvre happens; the current one is then
// the first manoeuvre the driver has not passed, at its distance along the route. Lists without
// points (previews, the offline route) follow the share of the route travelled.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_route_rules.h"
#include "platform/clock.h"
#include "platform/geo.h"
#include "platform/haptics.h"
#include "platform/location.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
namespace GuidanceRoute = NavigationRouteRules;
namespace Guidance = NavigationGuidanceRules;

namespace {

// Each position fix is stored first and then drives the rest: a move of more than 10 m recentres
// the map and runs the route progress, and the distance and time refresh follows either way.
// Progress matches the driver to the nearest route point, and from that index come the heading,
// the current instruction or a request for a new route. The banner text is worked out on demand
// from the same members, and asking for it also switches the Arrived button, so the refresh asks
// again shortly afterwards. Two tables, metres along the route per point and route index per
// instruction, must be brought up to date by indexRouteForGuidance before they are read.
constexpr std::chrono::milliseconds positionTimeLimit = 30s;
constexpr std::chrono::milliseconds arrivedRecheckDelay = 100ms;
// Compared with the fix just before, not with the last one that moved the map.
constexpr double movedMetres = 10;
// Measured to the nearest route point, not to the line between two points, so widely spaced points
// add to the measured distance.
constexpr double offRouteMetres = 200;
// Applies to pickups only; in a delivery phase the Arrived button is due at any distance.
constexpr double arrivedDueMetres = 5000;
constexpr double arrivalMetres = 100;
// Equal to arrivedDueMetres but independent of it: this one decides when straight-line figures
// replace the ones from the road route.
constexpr double keepRouteFiguresMetres = 5000;

// A phase in neither this group nor the delivery one makes bannerTarget fall back to the single
// pickup location and never makes the Arrived button due.
bool guidanceIsPickupPhase(NavigationPhase phase)
{
    return phase == NavigationPhase::toPickup || phase == NavigationPhase::atPickup
        || phase == NavigationPhase::multiOrderPickups;
}

bool guidanceIsDeliveryPhase(NavigationPhase phase)
{
    return phase == NavigationPhase::toDelivery || phase == NavigationPhase::multiOrderDeliveries;
}

// Less than any great-circle distance from `a` to `b` (the arc along the meridian alone, less a
// hair for rounding): a point this far away cannot beat a nearer one found already, so a scan
// of the route skips the haversine for most of its points.
double metresAtLeast(const LatLng &a, const LatLng &b)
{
    // Two points 0.01 degrees of latitude apart give about 1112 m, so with a best of 300 m the
    // point is skipped. Equal latitudes give a value just below zero, so such a point is always
    // measured in full.
    return std::abs(b.latitude - a.latitude) * (std::numbers::pi / 180) * Geo::meanEarthRadius * (1 - 1e-6) - 1e-6;
}

// The first route point nearest to `point` (the first of equal minima) and its distance.
// `hint`, a point likely near (the last one found), is measured first, so the scan skips most
// of the others.
std::pair<qsizetype, double> nearestRoutePoint(const QList<LatLng> &route, const LatLng &point, qsizetype hint = -1)
{
    qsizetype best = -1;
    double bestMetres = 0;
    // A hint left over from a longer route may lie past the end of this one; it is then ignored
    // and the scan starts with no best point.
    if (hint >= 0 && hint < route.size()) {
        best = hint;
        bestMetres = GuidanceRoute::calculateDistance(point, route[hint]);
    }
    for (qsizetype i = 0; i < route.size(); ++i) {
        // Strictly greater, so that a point which might tie with the best is still measured and
        // the tie rule below can apply.
        if (best >= 0 && metresAtLeast(point, route[i]) > bestMetres)
            continue;
        const double metres = GuidanceRoute::calculateDistance(point, route[i]);
        // The last clause keeps the result independent of the hint: with hint 40 measured first
        // and an equally near point 12, point 12 wins, as it would in a plain scan from the start.
        if (best < 0 || metres < bestMetres || (metres == bestMetres && i < best)) {
            best = i;
            bestMetres = metres;
        }
    }
    // An empty route gives index -1 with distance 0, so callers must look at the index, or rule
    // out an empty route beforehand, before they trust the distance.
    return {best, bestMetres};
}

} // namespace

// --- targets -------------------------------------------------------------------------------------

LatLng NavigationModalState::currentPickupTarget() const
{
    // The index is checked before the list is read, and a stop with an unknown position is passed
    // over, so distances are then measured to the single pickup location.
    if (_isMultiOrderMode && _currentPickupIndex >= 0 && _currentPickupIndex < _pickupLocations.size()
        && !GuidanceRoute::isUnknown(_pickupLocations.at(_currentPickupIndex)))
        return _pickupLocations.at(_currentPickupIndex);
    return _pickupLocation;
}

LatLng NavigationModalState::currentDeliveryTarget() const
{
    if (_isMultiOrderMode && _currentDeliveryIndex >= 0 && _currentDeliveryIndex < _deliveryLocations.size()
        && !GuidanceRoute::isUnknown(_deliveryLocations.at(_currentDeliveryIndex)))
        return _deliveryLocations.at(_currentDeliveryIndex);
    return _deliveryLocation;
}

LatLng NavigationModalState::bannerTarget() const
{
    if (guidanceIsPickupPhase(_currentPhase))
        return currentPickupTarget();
    if (guidanceIsDeliveryPhase(_currentPhase))
        return currentDeliveryTarget();
    return _pickupLocation;
}

// --- the position fix ----------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_getCurrentLocation()
{
    // One request at a time: ticks come every 2 s and a fix may take 30 s.
    if (_fixRequestInFlight)
        co_return;
    // The screen may be destroyed while the coroutine is suspended, so after each await this
    // pointer is tested before any member is touched.
    QPointer<NavigationModalState> self(this);
    _fixRequestInFlight = true;
    const RunningLoad running(this);
    Location &location = Platform::location();
    LocationPermission permission = co_await location.checkPermission();
    if (!self)
        co_return;
    QString error;
    std::optional<PositionFix> fix;
    // Only a plain denial is asked about again. The answer may itself be DeniedForever, which is
    // why that case is tested after this block and not as its alternative.
    if (permission == LocationPermission::Denied) {
        permission = co_await location.requestPermission();
        if (!self)
            co_return;
        if (permission == LocationPermission::Denied) {
            consoleLine(u"❌ Location permission denied by user"_s);
            error = u"Location permissions are denied"_s;
        }
    }
    if (permission == LocationPermission::DeniedForever)
        error = u"Location permissions are permanently denied"_s;
    if (error.isEmpty()) {
        const PositionResult result = co_await location.currentPosition(Platform::clock().scaled(positionTimeLimit),
                                                                        PositionAccuracy::High);
        if (!self)
            co_return;
        fix = result.fix;
        error = result.error.isEmpty() ? u"No position"_s : result.error;
    }
    // Denied permission and a failed request come through here as well, so the flag is released
    // and a later tick can try again. Returning before this line with the screen still alive would
    // block all further fixes.
    _fixRequestInFlight = false;
    if (!mounted())
        co_return;
    if (!fix) {
        consoleLine(u"❌ GPS error: "_s + error);
        if (_currentLocation)
            consoleLine(u"📍 Keeping the last known position"_s);
        else
            consoleLine(u"📍 No GPS data available yet - route will be shown without current location"_s);
        co_return;
    }
    const LatLng position{fix->latitude, fix->longitude};
    // The first fix counts as a move, so the map and the progress are set up without waiting for
    // the driver to travel 10 m.
    const bool moved = !_currentLocation || GuidanceRoute::calculateDistance(*_currentLocation, position) > movedMetres;
    // Stored only after the comparison above, which needs the old value, and before the calls
    // below, which read the position from this member.
    _currentLocation = position;
    redraw();
    if (moved) {
        if (_mapController != nullptr)
            _mapController->move(position, _navigationStarted ? 17.0 : 12.0);
        _updateNavigationProgress();
    }
    // Called here as well because the progress update returns early before the start, without a
    // route or when off it, and is not run at all for a small move.
    _updateCurrentDistanceAndTime();
}

// --- remaining distance and time -----------------------------------------------------------------

void NavigationModalState::_updateCurrentDistanceAndTime()
{
    if (!mounted() || !_currentLocation)
        return;
    const LatLng position = *_currentLocation;
    // Before the start the figures cover the whole trip, driver to pickup to delivery, so they are
    // fetched once and not overwritten with the distance to the next stop.
    if (!_navigationStarted && _currentPhase == NavigationPhase::toPickup) {
        fetchTripMetricsOnce();
        return;
    }
    LatLng destination;
    // Asked before the phase, so a stop already picked up is measured to its delivery even while
    // the phase still names a pickup.
    if (currentStopIsPickedUp())
        destination = currentDeliveryTarget();
    else if (_currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::multiOrderPickups)
        destination = currentPickupTarget();
    else if (guidanceIsDeliveryPhase(_currentPhase))
        destination = currentDeliveryTarget();
    else
        destination = _pickupLocation;
    const double metres = GuidanceRoute::calculateDistance(position, destination);
    // Far from the stop, loaded online figures are better than a straight line and stay as they
    // are. At 6200 m they are kept; at 4900 m, or while they still read Loading... or mention
    // offline, the straight-line figures replace them.
    const bool keepRouteFigures = metres >= keepRouteFiguresMetres && _totalDistance != u"Loading..."
        && _estimatedArrival != u"Loading..." && !_totalDistance.contains(u"offline")
        && _navigationMode == NavigationMode::online;
    if (!keepRouteFigures) {
        // At a distance of exactly zero the previous distance text stays, while the time is still
        // recalculated.
        if (metres > 0)
            _totalDistance = AppSettings::instance().formatDistance(metres / 1000);
        _estimatedArrival = GuidanceRoute::formatDuration(GuidanceRoute::roundedMinutes(GuidanceRoute::straightLineMinutes(metres)));
        redraw();
        if (_navigationStarted)
            _updateLiveActivity();
    }
    if (_navigationStarted) {
        // The returned text is dropped; the call is made for its side effect of showing or hiding
        // the Arrived button at the new position. With this object as the timer's context, the
        // callback does not run once the object is gone.
        QTimer::singleShot(Platform::clock().scaled(arrivedRecheckDelay), this, [this] {
            if (mounted())
                _getCurrentInstruction();
        });
    }
}

// Fills in the distance and time for both legs before the start. It does nothing while a fetch is
// running, after one has finished or without a position.
QCoro::Task<void> NavigationModalState::fetchTripMetricsOnce()
{
    if (_isFetchingRouteMetrics || _routeMetricsLoaded || !_currentLocation)
        co_return;
    QPointer<NavigationModalState> self(this);
    _isFetchingRouteMetrics = true;
    // Copied before the first await, so both legs and the fallback use the same points even if a
    // new fix arrives in between.
    const LatLng position = *_currentLocation, pickup = _pickupLocation, delivery = _deliveryLocation;
    const GuidanceRoute::RouteMetrics toPickup = co_await _fetchRouteWithMetrics(position, pickup);
    if (!self)
        co_return;
    const GuidanceRoute::RouteMetrics toDelivery = co_await _fetchRouteWithMetrics(pickup, delivery);
    if (!self || !mounted())
        co_return;
    // One failed leg is enough to estimate both in a straight line, so road and straight-line
    // lengths are never added together.
    if (toPickup.fellBack || toDelivery.fellBack) {
        consoleLine(u"⚠️ Failed to fetch real route data, using GPS estimate: no road route"_s);
        const double metres = GuidanceRoute::calculateDistance(position, pickup) + GuidanceRoute::calculateDistance(pickup, delivery);
        _totalDistance = AppSettings::instance().formatDistance(metres / 1000);
        _estimatedArrival = GuidanceRoute::formatDuration(GuidanceRoute::offlineMinutes(metres));
    } else {
        // Legs of 3000 m and 9000 m taking 600 s and 1200 s give 12 km and 30 minutes.
        _totalDistance = AppSettings::instance().formatDistance((toPickup.distance + toDelivery.distance) / 1000);
        _estimatedArrival = GuidanceRoute::formatDuration(GuidanceRoute::roundedMinutes((toPickup.duration + toDelivery.duration) / 60));
    }
    _routeMetricsLoaded = true;
    _isFetchingRouteMetrics = false;
    redraw();
}

// --- the banner ----------------------------------------------------------------------------------

QString NavigationModalState::_getCurrentInstruction()
{
    if (!_currentLocation)
        return localizedText(u"waitingForGpsLocation", u"Waiting for GPS location..."_s);
    const LatLng target = bannerTarget();
    const double metres = GuidanceRoute::calculateDistance(*_currentLocation, target);
    if (_isCalculatingRoute)
        return localizedText(u"calculatingRoute", u"Calculating route..."_s);
    if (!_navigationStarted)
        return u"Tap \"Go!\" to start navigation"_s;
    if (_waitingStartTime) {
        const bool deliveryStop = _currentPhase == NavigationPhase::toDelivery
            || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries);
        if (_scanPhase == u"loading")
            return deliveryStop ? localizedText(u"waitingForBuyerScan", u"Waiting for buyer scan to complete"_s)
                                : localizedText(u"loadingUnloadingQrPending", u"Loading/unloading in progress – 2nd QR scan pending"_s);
        return deliveryStop ? localizedText(u"buyerMustScanQr", u"Buyer must scan QR code"_s)
                            : localizedText(u"operatorMustScanQr", u"Operator must scan QR code"_s);
    }
    if (_showQRScanner)
        return !_scannedCode.isEmpty() ? _scannedCode : localizedText(u"waitingForQrCodeScan", u"Waiting for QR Code scan…"_s);

    // The Arrived button: switched after the frame, never while the view is being built.
    const bool due = guidanceIsDeliveryPhase(_currentPhase) || (guidanceIsPickupPhase(_currentPhase) && metres <= arrivedDueMetres);
    // When the button is due but the security code is showing, neither branch applies and the
    // button keeps its state.
    if (due && !_showArrivedButton && !_showSecurityCode && !_showQRScanner) {
        afterNextFrame([this] {
            // The text can be asked for several times before the frame ends, each time queuing a
            // callback; testing again makes the later ones do nothing.
            if (!_showArrivedButton) {
                _showArrivedButton = true;
                redraw();
            }
        });
    } else if (!due && _showArrivedButton) {
        afterNextFrame([this] {
            if (_showArrivedButton) {
                _showArrivedButton = false;
                redraw();
            }
        });
    }

    const bool metric = AppSettings::instance().effectiveDistanceUnit() == u"Kilometers";
    // Exactly 100 m still counts as under way. The distance is a straight line to the stop, so the
    // arrival text can appear while some road remains.
    if (metres >= arrivalMetres) {
        // The index may not fit a list that is empty or has been replaced; the text then names the
        // stop and the straight-line distance to it.
        if (!_routeInstructions.isEmpty() && _currentInstructionIndex >= 0 && _currentInstructionIndex < _routeInstructions.size()) {
            const QString instruction = Guidance::bareInstruction(_routeInstructions[_currentInstructionIndex]);
            return Guidance::manoeuvreText(_calculateDistanceToNextManeuver(), instruction, metric);
        }
        QString place = u"destination"_s;
        if (_currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::atPickup
            || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups))
            place = localizedText(u"pickupLocation", u"Pickup Location"_s);
        else if (_currentPhase == NavigationPhase::toDelivery || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries))
            place = localizedText(u"deliveryLocation", u"Delivery Location"_s);
        return Guidance::continueTowardsText(place, metres, metric);
    }
    if (_currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::atPickup
        || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups)) {
        QString text = localizedText(u"arrivedAtPickupLocation", u"Arrived at pickup location"_s);
        if (_isMultiOrderMode)
            text += u' ' + QString::number(_currentPickupIndex + 1) + u'/' + QString::number(_pickupLocations.size());
        return text;
    }
    if (_currentPhase == NavigationPhase::toDelivery || (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries)) {
        QString text = localizedText(u"arrivedAtDeliveryLocation", u"Arrived at delivery location"_s);
        if (_isMultiOrderMode)
            text += u' ' + QString::number(_currentDeliveryIndex + 1) + u'/' + QString::number(_deliveryLocations.size());
        return text;
    }
    return localizedText(u"arrivedAtDestination", u"You have arrived at your destination"_s);
}

// All or nothing: one instruction without a point, or lists of different length, sends the whole
// route to the fallback by share travelled.
bool NavigationModalState::instructionsHavePoints() const
{
    if (_routeInstructionPoints.isEmpty() || _routeInstructionPoints.size() != _routeInstructions.size())
        return false;
    return std::all_of(_routeInstructionPoints.begin(), _routeInstructionPoints.end(),
                       [](const std::optional<LatLng> &point) { return point.has_value(); });
}

// Builds both tables from the current route, or returns at once if they still match it.
void NavigationModalState::indexRouteForGuidance()
{
    // The key is the address of the route's buffer, its length and the number of instruction
    // points, not their contents. constData is used because it reads the address without detaching
    // a shared list.
    if (_indexedRouteRevision == _routePoints.constData() && _indexedRouteSize == _routePoints.size()
        && _instructionRouteIndices.size() == _routeInstructionPoints.size())
        return;
    _indexedRouteRevision = _routePoints.constData();
    _indexedRouteSize = _routePoints.size();
    _routeCumulativeMetres.resize(_routePoints.size());
    double along = 0;
    for (qsizetype i = 0; i < _routePoints.size(); ++i) {
        if (i > 0)
            along += GuidanceRoute::calculateDistance(_routePoints.at(i - 1), _routePoints.at(i));
        // Legs of 40 m and 60 m give 0, 40 and 100, so the road distance between two points is one
        // subtraction.
        _routeCumulativeMetres[i] = along;
    }
    _instructionRouteIndices.clear();
    // A missing point is stored as -1 to keep this list in step with the instructions, which are
    // looked up by the same index.
    for (const std::optional<LatLng> &point : _routeInstructionPoints)
        _instructionRouteIndices << (point ? nearestRoutePoint(_routePoints, *point).first : -1);
}

// Remembers the last result, since the banner may be asked for often with nothing changed. Any new
// member that the measurement reads must also be added to these inputs, or an outdated distance
// will be shown.
double NavigationModalState::_calculateDistanceToNextManeuver()
{
    ManoeuvreDistanceInputs inputs{_currentLocation, _routePoints, _routeInstructionPoints, _routeInstructions.size(),
                                   _currentRoutePointIndex, _currentInstructionIndex, _currentPhase, _isMultiOrderMode,
                                   _currentPickupIndex, _currentDeliveryIndex, _pickupLocations, _deliveryLocations,
                                   _pickupLocation, _deliveryLocation};
    if (inputs != _manoeuvreDistanceInputs) {
        _manoeuvreDistance = measureDistanceToNextManeuver();
        _manoeuvreDistanceInputs = std::move(inputs);
    }
    return _manoeuvreDistance;
}

double NavigationModalState::measureDistanceToNextManeuver()
{
    if (_routePoints.isEmpty() || !_currentLocation)
        return 0;
    const LatLng position = *_currentLocation;
    if (instructionsHavePoints() && _currentInstructionIndex < _routeInstructions.size()) {
        indexRouteForGuidance();
        // Searched afresh from the present position, because the stored index changes only when
        // the progress update runs; it serves here just as the hint.
        const qsizetype here = nearestRoutePoint(_routePoints, position, _currentRoutePointIndex).first;
        const qsizetype manoeuvre = _instructionRouteIndices.value(_currentInstructionIndex, -1);
        if (here >= 0 && manoeuvre >= 0) {
            // With the driver at 1200 m along the route and the manoeuvre at 1450 m this gives
            // 250. If the manoeuvre lies behind, the larger index is the driver's own, the
            // difference is 0 and the result becomes 10.
            const double along = _routeCumulativeMetres[std::max(here, manoeuvre)] - _routeCumulativeMetres[here];
            return std::max(along, 10.0);
        }
    }
    // The nearest route point more than 5 m away (the first of equal ones) stands for the next
    // manoeuvre; the points after the one the driver is at are measured first.
    std::optional<LatLng> next;
    qsizetype nextIndex = -1;
    double nextMetres = 0;
    // Up to nine points from the driver's index onwards give a good first minimum, which lets the
    // full scan below skip most of the route. They do not limit the choice, as that scan covers
    // the whole list.
    for (qsizetype i = std::max(0, _currentRoutePointIndex); i < _routePoints.size() && i <= _currentRoutePointIndex + 8; ++i) {
        const double metres = GuidanceRoute::calculateDistance(position, _routePoints.at(i));
        if (metres > 5 && (nextIndex < 0 || metres < nextMetres)) {
            nextIndex = i;
            nextMetres = metres;
        }
    }
    for (qsizetype i = 0; i < _routePoints.size(); ++i) {
        if (nextIndex >= 0 && metresAtLeast(position, _routePoints.at(i)) > nextMetres)
            continue;
        const double metres = GuidanceRoute::calculateDistance(position, _routePoints.at(i));
        if (metres > 5 && (nextIndex < 0 || metres < nextMetres || (metres == nextMetres && i < nextIndex))) {
            nextIndex = i;
            nextMetres = metres;
        }
    }
    if (nextIndex >= 0)
        next = _routePoints.at(nextIndex);
    // Reached when every route point lies within 5 m of the driver; the stop of the current phase
    // then stands in.
    if (!next) {
        if (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderPickups)
            next = _currentPickupIndex >= 0 && _currentPickupIndex < _pickupLocations.size() ? _pickupLocations.at(_currentPickupIndex) : _pickupLocation;
        else if (_isMultiOrderMode && _currentPhase == NavigationPhase::multiOrderDeliveries)
            next = _currentDeliveryIndex >= 0 && _currentDeliveryIndex < _deliveryLocations.size() ? _deliveryLocations.at(_currentDeliveryIndex) : _deliveryLocation;
        else
            next = _currentPhase == NavigationPhase::toPickup ? _pickupLocation : _deliveryLocation;
        nextMetres = GuidanceRoute::calculateDistance(position, *next);
    }
    return Guidance::shownManoeuvreDistance(nextMetres);
}

// --- progress along the route --------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::reRoute()
{
    QPointer<NavigationModalState> self(this);
    // Set before the first await. A QCoro task starts running when called and goes on if the
    // returned task is dropped, so the caller sees the flag at once and need not wait.
    _reRouteRunning = true;
    co_await _generateRoute();
    if (self)
        _reRouteRunning = false;
}

void NavigationModalState::_updateNavigationProgress()
{
    // With an empty route ruled out here, the nearest index below is always valid.
    if (!_navigationStarted || _routeInstructions.isEmpty() || _routePoints.isEmpty() || !_currentLocation)
        return;
    const LatLng position = *_currentLocation;
    const auto [nearest, metres] = nearestRoutePoint(_routePoints, position, _currentRoutePointIndex);
    if (metres > offRouteMetres) {
        consoleLine(u"⚠️ User is "_s + QString::number(qint64(metres)) + u"m off route - recalculating route automatically"_s);
        // One re-route at a time; the next update after it asks again if still off the route.
        if (!_reRouteRunning) {
            Platform::haptics().heavyImpact();
            reRoute();
        }
        // Progress is left untouched, since the nearest point of a route the driver has left says
        // little about the next instruction.
        return;
    }
    // At exactly 200 m the driver is neither re-routed nor moved along the route.
    if (metres == offRouteMetres)
        return;
    bool changed = false;
    if (nearest != _currentRoutePointIndex) {
        _currentRoutePointIndex = int(nearest);
        changed = true;
    }
    // The heading points from the driver to the point after the nearest one. At the last point
    // there is none, so the previous heading stays.
    if (nearest < _routePoints.size() - 1) {
        const double bearing = GuidanceRoute::calculateBearing(position, _routePoints.at(nearest + 1));
        // Changes of up to 2 degrees are ignored, which spares the redraw and the map move for
        // small shifts in position.
        if (std::abs(bearing - _currentBearing) > 2) {
            _currentBearing = bearing;
            redraw();
            if (_mapController != nullptr)
                _mapController->move(position);
            changed = true;
        }
    }
    qsizetype candidate = -1;
    if (instructionsHavePoints()) {
        indexRouteForGuidance();
        // The first manoeuvre not yet passed; past the last one the last one stays.
        candidate = _routeInstructions.size() - 1;
        for (qsizetype k = 0; k < _instructionRouteIndices.size(); ++k) {
            // For manoeuvres at route points 0, 12 and 30, a driver at point 12 still has the
            // second one, at 13 the third, and at 31 the third stays.
            if (_instructionRouteIndices[k] >= nearest) {
                candidate = k;
                break;
            }
        }
    } else if (_routePoints.size() > 1) {
        // At point 30 of 101 with 8 instructions, 0.3 times 8 is 2.4, giving index 2. At the last
        // point the product is 8, and the minimum brings it back to 7.
        candidate = std::min<qsizetype>(qsizetype(std::floor(double(nearest) / double(_routePoints.size() - 1)
                                                               * double(_routeInstructions.size()))),
                                        _routeInstructions.size() - 1);
    }
    // The instruction only moves forward here, even if the nearest point jumps back, so the banner
    // does not return to a manoeuvre already passed.
    if (candidate > _currentInstructionIndex) {
        _currentInstructionIndex = int(candidate);
        Platform::haptics().lightImpact();
        redraw();
    } else if (changed) {
        redraw();
    }
    _updateCurrentDistanceAndTime();
}

// --- the camera ----------------------------------------------------------------------------------

void NavigationModalState::_centerMapOnRoute()
{
    if (!mounted() || !_currentLocation || _mapController == nullptr)
        return;
    // The driver comes first, so the view takes in both the driver and the route or, without one,
    // the current stop.
    QList<LatLng> points{*_currentLocation};
    if (!_routePoints.isEmpty()) {
        points << _routePoints;
    } else if (_isMultiOrderMode) {
        if (_currentPhase == NavigationPhase::multiOrderPickups && _currentPickupIndex >= 0 && _currentPickupIndex < _pickupLocations.size())
            points << _pickupLocations.at(_currentPickupIndex);
        else if (_currentPhase == NavigationPhase::multiOrderDeliveries && _currentDeliveryIndex >= 0
                 && _currentDeliveryIndex < _deliveryLocations.size())
            points << _deliveryLocations.at(_currentDeliveryIndex);
    } else if (_currentPhase == NavigationPhase::toPickup) {
        points << _pickupLocation;
    } else if (_currentPhase == NavigationPhase::toDelivery) {
        points << _deliveryLocation;
    }
    std::optional<LatLngBounds> bounds;
    for (const LatLng &point : points) {
        // A coordinate of exactly zero is treated as not set; including it would stretch the view
        // far away from the route.
        if (point.latitude == 0 || point.longitude == 0)
            continue;
        if (bounds)
            bounds->extend(point);
        else
            bounds = LatLngBounds::around(point);
    }
    if (!bounds) {
        consoleLine(u"⚠️ No valid points to center map on"_s);
        return;
    }
    // Once under way with a known heading the camera follows the driver at close zoom, and the
    // bounds serve only to show that there was a valid point.
    if (_navigationStarted && _currentBearing != 0) {
        _mapController->move(*_currentLocation, 17);
        return;
    }
    MapFitOptions options;
    options.padding = QMarginsF(80, 80, 80, 80);
    options.minZoom = 0;
    _mapController->fitBounds(bounds->widened(0.01), options);
}
