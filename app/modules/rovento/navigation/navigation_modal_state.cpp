// The navigation screen's lifecycle: creation, the start-up up to the first frame, the reset,
// the animations, the theme listener, the live status and the disposal.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/map/map_controller.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "shared/services/app_settings.h"

#include <QEasingCurve>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The controller is a child of owner and runs linearly from 0 to 1; easing is left to
// navigationTween, so several animations can shape one run differently.
QVariantAnimation *navigationController(QObject *owner, std::chrono::milliseconds duration)
{
    auto *controller = new QVariantAnimation(owner);
    controller->setStartValue(0.0);
    controller->setEndValue(1.0);
    controller->setDuration(int(Platform::clock().scaled(duration).count()));
    return controller;
}

double navigationProgress(const QVariantAnimation *controller)
{
    // Before _setupAnimations has run the controllers are null and read as 0, which puts each
    // animation at its start value.
    return controller != nullptr ? controller->currentValue().toDouble() : 0.0;
}

// A tween of `from` to `to` on `curve`, over the part [begin, end] of its controller's run.
double navigationTween(const QVariantAnimation *controller, double from, double to, QEasingCurve::Type curve,
                       double begin = 0.0, double end = 1.0)
{
    // Maps the window to 0..1 and holds the ends outside it; end must be greater than begin. For
    // the checkmark's window 0.4 to 0.8, a progress of 0.5 gives t = 0.25, which InOutQuad turns
    // into 0.125.
    const double t = std::clamp((navigationProgress(controller) - begin) / (end - begin), 0.0, 1.0);
    return from + (to - from) * QEasingCurve(curve).valueForProgress(t);
}

} // namespace

// _checkPreLoadedNavigationState compares an order's stored phase with these exact texts, so
// changing one stops stored values from matching.
QString navigationPhaseText(NavigationPhase phase)
{
    switch (phase) {
    case NavigationPhase::toPickup: return u"NavigationPhase.toPickup"_s;
    case NavigationPhase::atPickup: return u"NavigationPhase.atPickup"_s;
    case NavigationPhase::toDelivery: return u"NavigationPhase.toDelivery"_s;
    case NavigationPhase::completed: return u"NavigationPhase.completed"_s;
    case NavigationPhase::multiOrderPickups: return u"NavigationPhase.multiOrderPickups"_s;
    case NavigationPhase::multiOrderDeliveries: return u"NavigationPhase.multiOrderDeliveries"_s;
    }
    // Reached only by a value outside the enumerators, which then reads as the first phase.
    return u"NavigationPhase.toPickup"_s;
}

QString navigationModeText(NavigationMode mode)
{
    return mode == NavigationMode::offline ? u"NavigationMode.offline"_s : u"NavigationMode.online"_s;
}

NavigationModalState::NavigationModalState(DriverOrderRef order_, Callback onNavigationStarted_,
                                           Callback onNavigationCompleted_, QObject *parent)
    : QObject(parent),
      order(order_ ? std::move(order_) : std::make_shared<DriverOrderRecord>()),
      onNavigationStarted(std::move(onNavigationStarted_)),
      onNavigationCompleted(std::move(onNavigationCompleted_)),
      _scanProcessingNotifier(std::make_unique<DriverValue<bool>>(false)),
      _scanMessageNotifier(std::make_unique<DriverValue<QString>>())
{
}

NavigationModalState::~NavigationModalState()
{
    // Does nothing if the state was already disposed, as dispose runs its body once.
    dispose();
}

void NavigationModalState::redraw()
{
    if (m_mounted)
        emit changed();
}

bool NavigationModalState::hasBatchOrders() const
{
    // The record keeps a batch's orders apart from its map; null and an empty list leave none.
    return order->isBatch() && !order->batchOrders().isEmpty();
}

QJsonValue NavigationModalState::screenOrderId() const
{
    return order->idValue();
}

// The order of steps matters. The map controller must exist before the reset, which may rotate it,
// and the reset must come before the multi-order set-up, because it empties the lists that step
// fills.
void NavigationModalState::initState()
{
    if (std::exchange(m_initialized, true))
        return;
    installGuidanceSeams();
    installStopTimerSeams();
    installPickupSeams();
    installDeliverySeams();
    installLastMileSeams();
    _isFetchingRouteMetrics = false;
    _routeMetricsLoaded = false;
    _setupAnimations();
    _mapController = new MapController(this);
    _currentOrder = order;
    // Not awaited: the start-up goes on while the check may still be running, and
    // m_sessionCheckRunning tells the later steps whether to hold back.
    _checkAndClearSessionsIfNeeded(screenOrderId());
    _resetNavigationState();
    _checkPreLoadedNavigationState();
    _initializeMultiOrderModeSync();
}

void NavigationModalState::firstFrameDrawn()
{
    // The start flag is set last, after the other two tests, so a frame drawn before initState
    // does not use up the single start.
    if (!m_initialized || !m_mounted || std::exchange(m_loadingStarted, true))
        return;
    // A clear decided by the session check must land before anything is restored: the chain
    // then starts when the check ends.
    if (m_sessionCheckRunning) {
        m_chainWaitsForCheck = true;
        return;
    }
    _loadCoordinatesAndInitialize();
}

void NavigationModalState::_setupAnimations()
{
    // The pulse controller doubles as the mark that all four have been made.
    if (_pulseController != nullptr)
        return;
    _pulseController = navigationController(this, 2s);
    _completionController = navigationController(this, 2s);
    _securityCodePanelController = navigationController(this, 600ms);
    _scanSuccessController = navigationController(this, 1200ms);
    // Forward and back without end: one run of the controller is there and back again.
    _pulseController->setDuration(int(Platform::clock().scaled(4s).count()));
    // With an unscaled clock the value is 0.5 after 1 s, 1 after 2 s, 0.5 after 3 s and 0 after 4
    // s. It ends where it began, so the loop restarts without a jump.
    _pulseController->setKeyValueAt(0.5, 1.0);
    _pulseController->setEndValue(0.0);
    _pulseController->setLoopCount(-1);
    // Every step of a running controller asks for a redraw. Only the pulse is started here, so
    // changed is emitted repeatedly from now until dispose stops it.
    for (QVariantAnimation *controller :
         {_pulseController, _completionController, _securityCodePanelController, _scanSuccessController})
        connect(controller, &QVariantAnimation::valueChanged, this, &NavigationModalState::redraw);
    _pulseController->start();
}

double NavigationModalState::_pulseAnimation() const
{
    // At a controller value of 0.25 the curve gives 0.125, so the result is 0.8 + 0.4 * 0.125 =
    // 0.85.
    return navigationTween(_pulseController, 0.8, 1.2, QEasingCurve::InOutQuad);
}
double NavigationModalState::_completionScaleAnimation() const
{
    // The elastic curve overshoots: only the progress is clamped, not the result, so the scale
    // rises above 1 for a moment before settling.
    return navigationTween(_completionController, 0.0, 1.0, QEasingCurve::OutElastic, 0.0, 0.6);
}
double NavigationModalState::_completionFadeAnimation() const
{
    return navigationTween(_completionController, 0.0, 1.0, QEasingCurve::OutQuad, 0.0, 0.4);
}
double NavigationModalState::_checkmarkAnimation() const
{
    // Starts where the fade ends: from 0.8 s to 1.6 s of the 2 s run.
    return navigationTween(_completionController, 0.0, 1.0, QEasingCurve::InOutQuad, 0.4, 0.8);
}
double NavigationModalState::_confettiAnimation() const
{
    // Starts as the scale settles, at 1.2 s, and fills the rest of the run.
    return navigationTween(_completionController, 0.0, 1.0, QEasingCurve::OutQuad, 0.6, 1.0);
}
double NavigationModalState::_securityCodeScaleAnimation() const
{
    return navigationTween(_securityCodePanelController, 0.8, 1.0, QEasingCurve::OutCubic);
}
double NavigationModalState::_securityCodeFadeAnimation() const
{
    return navigationTween(_securityCodePanelController, 0.0, 1.0, QEasingCurve::OutQuad);
}
double NavigationModalState::_scanSuccessScaleAnimation() const
{
    // Can pass 1 briefly, like the completion scale, while the fade on the same controller stays
    // within 0 to 1.
    return navigationTween(_scanSuccessController, 0.0, 1.0, QEasingCurve::OutElastic);
}
double NavigationModalState::_scanSuccessFadeAnimation() const
{
    return navigationTween(_scanSuccessController, 0.0, 1.0, QEasingCurve::OutQuad);
}

namespace {

// Kept outside the class instances, so a load that outlives its state can still be counted down. A
// plain int is enough as everything runs on the UI thread.
int navigationLoadsInFlight = 0;

} // namespace

std::chrono::milliseconds NavigationModalState::requestLimit()
{
    return Platform::clock().scaled(15s);
}

int NavigationModalState::loadsInFlight()
{
    return navigationLoadsInFlight;
}

// The state is deliberately not stored: the destructor touches only the shared counter and so
// works after the state is gone.
NavigationModalState::RunningLoad::RunningLoad(NavigationModalState *)
{
    ++navigationLoadsInFlight;
}

NavigationModalState::RunningLoad::~RunningLoad()
{
    --navigationLoadsInFlight;
}

void NavigationModalState::afterNextFrame(std::function<void()> step)
{
    // A zero delay runs the step from the event loop, after the current call has returned. The
    // context object drops it if the state is destroyed, and the mounted test covers a state
    // disposed but not yet deleted.
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        if (m_mounted && step)
            step();
    });
}

// Decides the shape of the trip: a non-empty batch wins, then additional_orders, and otherwise it
// is a single order. The two trip forms share the steps after the branches, while a single order
// returns early with no session id and no save.
void NavigationModalState::_initializeMultiOrderModeSync()
{
    const bool hasBatch = hasBatchOrders();
    const QJsonValue additional = order->value(u"additional_orders");
    if (hasBatch) {
        _allOrders = order->batchOrders();
    } else if (!additional.isUndefined() && !additional.isNull()) {
        // This order goes first and the extras follow in their given order; entries that are not
        // objects are skipped. An empty array still selects multi-order mode, with one order in
        // the list.
        _allOrders = {order};
        for (const QJsonValue &entry : additional.toArray()) {
            if (entry.isObject())
                _allOrders.append(std::make_shared<DriverOrderRecord>(entry.toObject()));
        }
    } else {
        _allOrders = {order};
        _isMultiOrderMode = false;
        _currentPhase = NavigationRules::singleOrderStartPhase(order->status());
        if (_currentPhase == NavigationPhase::toDelivery)
            consoleLine(u"📦 Order already picked up, starting navigation at delivery phase"_s);
        return;
    }
    _isMultiOrderMode = true;
    // Reads the orders, so it has to follow the branches that fill _allOrders.
    _extractAllLocations();
    _currentPhase = NavigationPhase::multiOrderPickups;
    // Made at once, so the first save below and every later caller share the one id.
    if (const std::optional<QString> id = _getOrCreateMultiOrderSessionId())
        _multiOrderSessionId = id;
    // Saved once the session check has ended: its clean-up would wipe a save made before.
    if (_allOrders.size() > 1) {
        if (m_sessionCheckRunning)
            m_saveWaitsForCheck = true;
        else
            _saveNavigationState();
    }
}

void NavigationModalState::_checkPreLoadedNavigationState()
{
    const QJsonValue phase = order->value(u"navigation_phase");
    // Only the delivery phase is taken over; a missing key, a value that is not text or another
    // phase leaves everything as it was.
    if (!phase.isString() || phase.toString() != navigationPhaseText(NavigationPhase::toDelivery))
        return;
    _currentPhase = NavigationPhase::toDelivery;
    _navigationStarted = true;
    _restoredFromDatabase = true;
    redraw();
    // Announced with force set, since the trip is resumed here rather than moved on by a step.
    _updateLiveActivity(true);
}

void NavigationModalState::_resetNavigationState()
{
    // Holds the batch while the lists are emptied; it is put back at the end, so a batch order
    // leaves the reset with its orders in place but multi-order mode off.
    const DriverOrderList batch = hasBatchOrders() ? order->batchOrders() : DriverOrderList{};
    _allOrders.clear();
    _pickupLocations.clear();
    _deliveryLocations.clear();
    _completedDeliveries.clear();
    _routePoints.clear();
    _routeInstructions.clear();
    _routeSegmentColors.clear();
    _isMultiOrderMode = false;
    _currentBearing = 0.0;
    if (m_mounted && _mapController != nullptr) {
        // The camera is turned only once the map reports a zoom and is ready; before that the
        // reset just logs a line.
        if (_mapController->zoom() > 0 && _mapController->isReady())
            _mapController->rotate(0);
        else
            consoleLine(u"ℹ️ Map controller not ready yet, rotation will be reset on render"_s);
    }
    _isFetchingRouteMetrics = false;
    _routeMetricsLoaded = false;
    if (!batch.isEmpty())
        _allOrders = batch;
}

void NavigationModalState::_updateLiveActivity(bool force)
{
    if (!m_mounted)
        return;
    // The current stop's order decides the status, with the screen's own order standing in while
    // none is set.
    const DriverOrderRef current = _currentOrder ? _currentOrder : order;
    // The values are passed by position, so their sequence must match what liveActivityFor
    // expects.
    const NavigationRules::LiveActivity activity = NavigationRules::liveActivityFor(
        *current, {_currentPhase, _isMultiOrderMode, _showQRScanner, _scanPhase, _waitingStartTime.has_value(),
                   _waitingElapsedSeconds, _loadingElapsedSeconds});
    // The live-activity sink of a phone has no counterpart on this desktop: nothing is shown
    // or sent; the status is only announced for whoever listens.
    emit liveActivityUpdated(activity.status, force);
}

void NavigationModalState::didChangeDependencies(AppSettings *settings)
{
    // The same object again needs no new connection, which would make one change redraw twice.
    // Null is accepted and simply ends the listening.
    if (settings == _appSettings.data())
        return;
    // The old object is let go first; otherwise it would go on asking for redraws after being
    // replaced.
    if (_appSettings)
        disconnect(_appSettings.data(), &AppSettings::changed, this, &NavigationModalState::_onAppThemeChanged);
    _appSettings = settings;
    if (_appSettings)
        connect(_appSettings.data(), &AppSettings::changed, this, &NavigationModalState::_onAppThemeChanged);
    // The new object may already differ from the old one without emitting a change, so one redraw
    // is asked for at once.
    _onAppThemeChanged();
}

void NavigationModalState::_onAppThemeChanged()
{
    // The look is read afresh at every redraw; a change only asks for one.
    if (!m_mounted || !_appSettings)
        return;
    redraw();
}

void NavigationModalState::dispose()
{
    // Cleared before anything is stopped, so signals raised during the teardown no longer cause a
    // redraw and steps queued by afterNextFrame are skipped. A second call, such as the
    // destructor's, returns here.
    if (!std::exchange(m_mounted, false))
        return;
    for (QVariantAnimation *controller :
         {_pulseController, _completionController, _securityCodePanelController, _scanSuccessController}) {
        if (controller != nullptr)
            controller->stop();
    }
    // Both notifiers are null from here on, so code resuming after a wait must check mounted
    // before using them.
    _scanProcessingNotifier.reset();
    _scanMessageNotifier.reset();
    // The member is emptied before stop is called, so code reached from there finds no scanner.
    // deleteLater leaves the object alive until control is back in the event loop, in case one of
    // its own signals led here.
    if (QrScanner *scanner = std::exchange(_scannerController, nullptr)) {
        scanner->stop();
        scanner->deleteLater();
    }
    // The list holds the addresses of the members, so that each can be set to null before its
    // timer is stopped and queued for deletion.
    for (QTimer **timer : {&_locationTimer, &_waitingTimer, &_loadingTimer, &_deliveryPollingTimer}) {
        if (QTimer *running = std::exchange(*timer, nullptr)) {
            running->stop();
            running->deleteLater();
        }
    }
    if (_appSettings)
        disconnect(_appSettings.data(), &AppSettings::changed, this, &NavigationModalState::_onAppThemeChanged);
    _appSettings = nullptr;
}
