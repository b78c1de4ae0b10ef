// The navigation screen's location tracking: a 2 s tick for as long as the screen lives. Each
// tick asks for a fix and moves the guidance on; every 15th reports the driver's position on
// the order and checks its status, every 22nd while driving looks for a last-mile offer.
//
// A tick's number is the count of whole periods since tracking began, read from a monotonic
// timer, so a tick that comes late keeps the cadence of the reports instead of shifting it.
// In a trip the reports and the check name the order of the current stop: the batch's own id
// names no order on the backend.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "platform/clock.h"
#include "platform/location.h"
#include "platform/platform.h"
#include "shared/services/backend_api.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds trackingPeriod = 2s;
constexpr qint64 reportEveryTicks = 15;
constexpr qint64 lastMileEveryTicks = 22;

qint64 trackingNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

QCoro::Task<void> NavigationModalState::_startLocationTracking()
{
    // Once per screen; nothing restarts it.
    if (_locationTimer != nullptr)
        co_return;
    QPointer<NavigationModalState> self(this);
    Location &location = Platform::location();
    LocationPermission permission = co_await location.checkPermission();
    if (!self)
        co_return;
    if (permission == LocationPermission::Denied) {
        permission = co_await location.requestPermission();
        if (!self)
            co_return;
    }
    if (permission == LocationPermission::Denied || permission == LocationPermission::DeniedForever || !mounted()
        || _locationTimer != nullptr)
        co_return;
    _getCurrentLocation();
    _trackingStartedMs = trackingNowMs();
    _lastTickNumber = 0;
    _locationTimer = new QTimer(this);
    _locationTimer->setInterval(Platform::clock().scaled(trackingPeriod));
    connect(_locationTimer, &QTimer::timeout, this, [this] {
        const qint64 period = Platform::clock().scaled(trackingPeriod).count();
        // Rounded: a tick a little early or late is still the tick it was meant to be.
        qint64 n = (trackingNowMs() - _trackingStartedMs + period / 2) / period;
        if (n <= _lastTickNumber)
            n = _lastTickNumber + 1;
        locationTick(n);
    });
    _locationTimer->start();
}

void NavigationModalState::locationTick(qint64 n)
{
    if (!mounted())
        return;
    _lastTickNumber = std::max(_lastTickNumber, n);
    _getCurrentLocation();
    if (_navigationStarted)
        _updateNavigationProgress();
    else
        _updateCurrentDistanceAndTime();
    if (n % reportEveryTicks == 0) {
        const QString orderId = trackingOrderId();
        _updateOrderLocation(orderId);
        periodicStatusCheck(orderId);
    }
    if (_navigationStarted && n % lastMileEveryTicks == 0 && checkLastMileOpportunities)
        checkLastMileOpportunities();
}

QString NavigationModalState::trackingOrderId() const
{
    if (_isMultiOrderMode && _currentOrder && !_currentOrder->hasMultiId()) {
        const QString id = NavigationRules::idText(_currentOrder->idValue());
        if (!id.isEmpty())
            return id;
    }
    if (_isMultiOrderMode) {
        const int index = _currentPhase == NavigationPhase::multiOrderDeliveries ? _currentDeliveryIndex : _currentPickupIndex;
        if (index >= 0 && index < _allOrders.size() && _allOrders[index])
            return NavigationRules::idText(_allOrders[index]->idValue());
    }
    const QString screenId = NavigationRules::idText(screenOrderId());
    // A batch id names no order: nothing is reported for it.
    return NavigationRules::isMultiId(screenId) ? QString() : screenId;
}

QCoro::Task<void> NavigationModalState::periodicStatusCheck(QString orderId)
{
    if (!checkOrderStatus || orderId.isEmpty())
        co_return;
    QPointer<NavigationModalState> self(this);
    const QString status = co_await checkOrderStatus(orderId);
    if (!self || !mounted())
        co_return;
    if (status.isEmpty()) {
        consoleLine(u"❌ Periodic status check failed: no status"_s);
        co_return;
    }
    if (synchronizeUIWithDatabaseStatus)
        synchronizeUIWithDatabaseStatus(status);
}

QCoro::Task<void> NavigationModalState::_updateOrderLocation(QString orderId)
{
    if (!_currentLocation || orderId.isEmpty())
        co_return;
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const LatLng position = *_currentLocation;
    const Json::Ordered body{{u"driver_latitude"_s, position.latitude}, {u"driver_longitude"_s, position.longitude}};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send(
        "PUT", u"/api/orders/"_s + Http::segment(orderId) + u"/driver-location"_s, token, body);
    // A failed report is only printed; the next one follows 15 ticks later.
    if (!response.errorText.isEmpty())
        consoleLine(u"❌ Error updating order location: "_s + response.errorText);
    else if (response.status != 200)
        consoleLine(u"⚠️ Failed to save driver location to orders table: "_s + QString::number(response.status));
}

void NavigationModalState::installGuidanceSeams()
{
    getCurrentLocation = [this] { return _getCurrentLocation(); };
    generateRoute = [this] { _generateRoute(); };
    updateCurrentDistanceAndTime = [this] { _updateCurrentDistanceAndTime(); };
    startLocationTracking = [this] { _startLocationTracking(); };
    centerMapOnRoute = [this] { _centerMapOnRoute(); };
    generateTrafficColors = [this] { _generateTrafficColors(); };
    triggerCompletionAnimation = [this] { _triggerCompletionAnimation(); };
}
