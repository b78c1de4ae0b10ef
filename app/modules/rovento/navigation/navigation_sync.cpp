// The screen brought in line with the order's status on the backend, and the way on to the next
// delivery of a trip.
//
// Statuses come from the delivery completion and from the status check of the tracking and the
// restore. `_checkOrderStatus` only answers; its callers hand the status on. The check behind
// the seam answers nothing while a completion runs or once the stop it asked about is left, so
// a late "delivered" for the previous stop never moves a trip past its next delivery.
//
// The last delivery ends the trip: the session is deleted by its own id (a trip's multi-order
// id) and the local copies cleared, the completed callback runs once, and 2 s later the screen
// closes with the sheets it opened.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/delivery_stop_rules.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds syncInstructionDelay = 100ms;
constexpr std::chrono::milliseconds syncAutoCloseDelay = 2s;
constexpr std::chrono::milliseconds syncSessionClearLimit = 5s;

} // namespace

void NavigationModalState::_synchronizeUIWithDatabaseStatus(QString status)
{
    status = DriverStatus::normalized(status);
    consoleLine(u"🔄 Synchronizing UI with database status: "_s + status + u", current phase: "_s
                + navigationPhaseText(_currentPhase));
    if (status == "picked_up"_L1
        && (_currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::atPickup)) {
        _currentPhase = NavigationPhase::toDelivery;
        _navigationStarted = true;
        _showArrivedButton = false;
        _showSecurityCode = false;
        _showQRScanner = false;
        redraw();
        _updateLiveActivity(true);
        QTimer::singleShot(Platform::clock().scaled(syncInstructionDelay), this, [this] {
            if (!m_mounted)
                return;
            if (updateCurrentDistanceAndTime)
                updateCurrentDistanceAndTime();
            _getCurrentInstruction();
        });
        return;
    }
    if (status != "delivered"_L1 || _currentPhase == NavigationPhase::completed)
        return;

    if (_isMultiOrderMode && !DeliveryStopRules::isFinalDelivery(_currentDeliveryIndex, _deliveryLocations.size())) {
        consoleLine(u"🚚 Multi-order mode: Proceeding to next delivery ("_s + QString::number(_currentDeliveryIndex + 1)
                    + u" of "_s + QString::number(_deliveryLocations.size()) + u")"_s);
        _saveMultiOrderDeliveryCompletion();
        if (const DriverOrderRef done = deliveryBatchOrder()) {
            const bool listed = std::any_of(_completedDeliveries.cbegin(), _completedDeliveries.cend(),
                                            [&done](const DriverOrderRef &entry) { return entry && entry->sameOrder(*done); });
            if (!listed)
                _completedDeliveries.append(std::make_shared<DriverOrderRecord>(done->fields()));
        }
        _proceedToNextDelivery();
        if (m_mounted)
            emit notice(NotificationType::success, u"✅ Delivery completed! Proceeding to next delivery..."_s);
        return;
    }

    _currentPhase = NavigationPhase::completed;
    _navigationStarted = false;
    _showArrivedButton = false;
    _showSecurityCode = false;
    _showQRScanner = false;
    redraw();
    _triggerCompletionAnimation();
    // The close is set before the callback, so it goes first when the view keeps a close of
    // its own; one close is kept whatever hands "delivered" in again.
    if (_completionCloseTimer == nullptr) {
        _completionCloseTimer = new QTimer(this);
        _completionCloseTimer->setSingleShot(true);
        _completionCloseTimer->setInterval(Platform::clock().scaled(syncAutoCloseDelay));
        connect(_completionCloseTimer, &QTimer::timeout, this, [this] {
            if (!m_mounted)
                return;
            consoleLine(u"🚪 Auto-closing navigation - all deliveries completed"_s);
            if (closeDeliverySheet)
                closeDeliverySheet();
            if (_closeScannerSheet)
                _closeScannerSheet();
            if (endScreen)
                endScreen();
        });
        _completionCloseTimer->start();
    }
    if (onNavigationCompleted)
        onNavigationCompleted();
}

void NavigationModalState::_proceedToNextDelivery()
{
    // Only a trip with a delivery after this one moves on.
    if (!_isMultiOrderMode || DeliveryStopRules::isFinalDelivery(_currentDeliveryIndex, _deliveryLocations.size()))
        return;
    ++_currentDeliveryIndex;
    ++m_deliveryStopGeneration;
    clearStopForNextLeg();
    _stopDeliveryPolling();
    _buyerCheckInAt.reset();
    _buyerCheckOutAt.reset();
    if (const DriverOrderRef next = deliveryBatchOrder())
        _currentOrder = next;
    redraw();
    followNextLeg();
    _saveNavigationStateToSharedPreferences();
    Platform::haptics().mediumImpact();
}

QCoro::Task<void> NavigationModalState::_saveMultiOrderDeliveryCompletion()
{
    // The record carries the values of the moment it was asked for; the screen moves on.
    const std::optional<qint64> driverId = _getDriverId();
    const int index = _currentDeliveryIndex;
    const DriverOrderRef batchOrder = deliveryBatchOrder();
    const QJsonValue screenId = DeliveryStopRules::idOrZero(order.get());
    const QJsonValue deliveryOrderId = batchOrder ? DeliveryStopRules::idOrZero(batchOrder.get()) : screenId;
    const bool finalDelivery = DeliveryStopRules::isFinalDelivery(index, _deliveryLocations.size());
    const LatLng point = index >= 0 && index < _deliveryLocations.size() ? _deliveryLocations.at(index) : _deliveryLocation;
    const std::optional<LatLng> position = _currentLocation;
    const bool alreadyMarked = m_deliveryMarkedByCompletion;
    if (!driverId) {
        consoleLine(u"❌ Error saving multi-order delivery completion: no driver id"_s);
        co_return;
    }
    RunningLoad load(this);
    // The completion marked the order already; a status seen by the check has not been.
    if (!alreadyMarked) {
        const QString failure = co_await _markOrderAsDelivered(NavigationRules::idText(deliveryOrderId));
        if (!failure.isEmpty()) {
            consoleLine(u"❌ Error saving multi-order delivery completion: "_s + failure);
            co_return;
        }
    }
    Json::Ordered body{{u"order_id"_s, screenId},
                       {u"driver_id"_s, *driverId},
                       {u"delivery_index"_s, index},
                       {u"current_delivery_order_id"_s, deliveryOrderId},
                       {u"delivery_completed_at"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
                       {u"current_phase"_s, u"multiOrderDeliveries"_s},
                       {u"next_phase"_s, finalDelivery ? u"completed"_s : u"multiOrderDeliveries"_s},
                       {u"is_final_delivery"_s, finalDelivery},
                       {u"delivery_location"_s, DeliveryStopRules::pointJson(point)}};
    body.insert(u"driver_location"_s, position ? Json::OrderedValue(DeliveryStopRules::pointJson(*position)) : Json::OrderedValue(nullptr));
    const HttpResponse response = co_await sendStopReport("POST", u"/api/navigation/multi-order/delivery-completed"_s, body);
    if (!response.errorText.isEmpty())
        consoleLine(u"⚠️ Multi-order navigation save error (order delivery still recorded): "_s + response.errorText);
    else if (!response.isOk())
        consoleLine(u"⚠️ Multi-order navigation not saved locally (using memory): "_s + BackendApi::bodyExcerpt(response.body));
}

QCoro::Task<QString> NavigationModalState::_checkOrderStatus(QString orderId)
{
    const std::optional<qint64> driverId = _getDriverId();
    const QString wanted = NavigationRules::idText(QJsonValue(orderId));
    if (!driverId || wanted.isEmpty())
        co_return QString();
    RunningLoad load(this);
    const QString unknown = localizedText(u"unknown", u"Unknown"_s);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(
        u"/api/rovento/driver-acceptances/"_s + Http::segment(QString::number(*driverId)), token, requestLimit());
    if (!response.errorText.isEmpty())
        co_return QString();
    co_return DeliveryStopRules::acceptanceStatusFrom(response.status, response.body, wanted, unknown).value_or(QString());
}

QCoro::Task<QString> NavigationModalState::checkStatusOfCurrentStop(QString orderId)
{
    // A completion hands its own status on; an answer to a stop already left counts for none.
    if (_isCompletingDelivery)
        co_return QString();
    QPointer<NavigationModalState> self(this);
    const quint64 stop = m_deliveryStopGeneration;
    const QString status = co_await _checkOrderStatus(std::move(orderId));
    if (!self || _isCompletingDelivery || stop != m_deliveryStopGeneration)
        co_return QString();
    co_return status;
}

QCoro::Task<void> NavigationModalState::clearFinishedSession()
{
    const std::optional<QString> sessionId = _getSessionId();
    clearLocalNavigationKeys();
    if (!sessionId || sessionId->isEmpty() || *sessionId == "0"_L1 || !_getDriverId())
        co_return;
    RunningLoad load(this);
    const QString id = *sessionId;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send("DELETE", u"/api/navigation/clear/"_s + Http::segment(id), token,
                                                            std::nullopt, Platform::clock().scaled(syncSessionClearLimit));
    if (response.status == 200 && response.errorText.isEmpty()
        && QJsonDocument::fromJson(response.body).object().value("success"_L1) == QJsonValue(true))
        consoleLine(u"✅ Navigation cleared from backend for order "_s + id);
    else
        consoleLine(u"⚠️ Navigation not cleared from backend: "_s + response.statusText());
}

void NavigationModalState::clearLocalNavigationKeys()
{
    PreferenceStore &preferences = Platform::preferences();
    for (const QString &key : preferences.keys()) {
        if (key.startsWith("navigation_"_L1) || key.startsWith("multi_order_"_L1))
            preferences.remove(key);
    }
    preferences.remove(u"quick_navigation_state"_s);
}
