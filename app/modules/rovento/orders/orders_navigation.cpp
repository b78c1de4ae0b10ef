// The running navigation of the orders page: the check for a saved navigation and its
// resumption, and the launch of the navigation screen for one order or a trip.
//
// The check asks the backend for the navigation session the screen saved and decides, in this
// order: a session whose order is gone is stale and deleted (once per order id); a completed
// session whose order is not delivered is deleted; a delivered order's session is deleted and
// the row turns delivered at once; a running session on an order in the current list (or a
// trip) is offered for resumption; anything else shows no running navigation. A session is
// stale only on a definite answer (the order absent from the driver's acceptances, cancelled,
// or completed while not delivered): a request that fails on the way deletes and hides
// nothing, and the next check asks again.
//
// Every delayed or awaited step acts only while the state exists; the flag that tells the
// shell the navigation screen is open is cleared when the screen's route ends, also after the
// page is gone.
#include "modules/rovento/orders/orders_page_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/records/navigation_session_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds foregroundCheckDelay{500};
constexpr std::chrono::milliseconds reloadAfterClearDelay{500};
constexpr std::chrono::milliseconds reloadAfterCompletionDelay{300};
constexpr std::chrono::milliseconds refreshAfterCloseDelay{500};
// A backend that never answers must not keep a check open forever: checks are not serialised,
// so each tick would add one more. The same limit as the list's load.
constexpr std::chrono::milliseconds navigationRequestLimit{15s};
constexpr int tripOrderLimit = 3;

std::optional<std::chrono::milliseconds> navigationTimeLimit()
{
    return Platform::clock().scaled(navigationRequestLimit);
}

QString navigationIdText(const QJsonValue &id)
{
    if (!id.isDouble() && !id.isString())
        return {};
    return Json::asText(id).value_or(QString());
}

bool navigationIsMultiId(const QJsonValue &id)
{
    return id.isString() && id.toString().startsWith("multi_"_L1);
}

// What the driver's acceptances say of the order of a saved navigation.
enum class NavigationVerdict {
    Navigable,     // the order may still be navigated
    Stale,         // definitely over: not among the acceptances, or cancelled
    Undecided,     // no definite answer (a failed request) or a status it cannot run on
};

NavigationVerdict navigationVerdictOfStatus(const QString &status)
{
    if (DriverStatus::isNavigable(status))
        return NavigationVerdict::Navigable;
    if (status.contains("cancel"_L1))
        return NavigationVerdict::Stale;
    return NavigationVerdict::Undecided;
}

DriverOrderRef navigationRowWithId(const DriverOrderList &list, const QString &idText)
{
    if (idText.isEmpty())
        return {};
    const auto found =
        std::find_if(list.cbegin(), list.cend(), [&](const DriverOrderRef &row) { return row->idText() == idText; });
    return found == list.cend() ? DriverOrderRef() : *found;
}

// Step 3 and 4 of the verification: the order is not in the list on screen, so the driver's
// acceptances decide. Reads the list only through `self`, which may be gone after the await.
QCoro::Task<NavigationVerdict> navigationVerdictFromBackend(QPointer<RoventoOrdersPageState> self, QString idText)
{
    const std::optional<QString> driver = RoventoOrdersPageState::driverId();
    if (!driver || driver->isEmpty())
        co_return NavigationVerdict::Undecided;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return NavigationVerdict::Undecided;
    const HttpResponse response = co_await BackendApi::get(
        u"/api/rovento/driver-acceptances/"_s + Http::segment(*driver), token, navigationTimeLimit());
    if (!self)
        co_return NavigationVerdict::Undecided;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error verifying order exists: "_s + response.errorText);
        co_return NavigationVerdict::Undecided;
    }
    if (response.status != 200)
        co_return NavigationVerdict::Undecided;
    QString why;
    const std::optional<DriverOrderList> rows = DriverOrderReplies::acceptancesFromJsonBytes(response.body, &why);
    if (!rows) {
        consoleLine(u"❌ Error verifying order exists: "_s + why);
        co_return NavigationVerdict::Undecided;
    }
    const DriverOrderRef row = navigationRowWithId(*rows, idText);
    // A complete list without the order: the driver no longer has it.
    co_return row ? navigationVerdictOfStatus(row->status()) : NavigationVerdict::Stale;
}

QCoro::Task<NavigationVerdict> navigationVerdictOf(QPointer<RoventoOrdersPageState> self, QJsonValue orderId)
{
    if (navigationIsMultiId(orderId))
        co_return NavigationVerdict::Navigable;
    const QString idText = navigationIdText(orderId);
    if (idText.isEmpty() || !self)
        co_return NavigationVerdict::Undecided;
    if (const DriverOrderRef row = navigationRowWithId(self->_filteredOrders, idText))
        co_return navigationVerdictOfStatus(row->status());
    co_return co_await navigationVerdictFromBackend(self, idText);
}

// The backend's status of the session's order (step 7): the answer's status when it gives
// one, else what the local row says when the request failed on the way, else nothing.
struct NavigationOrderStatus {
    std::optional<QString> status;     // normalised; nothing when undetermined
    std::optional<QString> reported;   // the backend's own status text, lower-cased, to write into the row
};

QCoro::Task<NavigationOrderStatus> navigationOrderStatus(QPointer<RoventoOrdersPageState> self, QString idText,
                                                         DriverOrderRef localRow)
{
    const auto fromLocalRow = [&localRow](const QString &reason) {
        consoleLine(u"⚠️ Could not fetch order status from database: "_s + reason);
        NavigationOrderStatus local;
        if (localRow)
            local.status = localRow->status();
        return local;
    };
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return NavigationOrderStatus{};
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(idText), token, navigationTimeLimit());
    if (!self)
        co_return NavigationOrderStatus{};
    if (!response.errorText.isEmpty())
        co_return fromLocalRow(response.errorText);
    if (response.status != 200)
        co_return NavigationOrderStatus{};
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        co_return fromLocalRow(u"the answer is not a JSON object"_s);
    const std::optional<DriverOrderRef> order = DriverOrderReplies::orderFromJson(*body);
    if (!order)
        co_return NavigationOrderStatus{};
    NavigationOrderStatus answer;
    answer.status = (*order)->status();
    const std::optional<QString> reported = Json::text((*order)->fields(), {u"status"});
    if (reported && !reported->isEmpty())
        answer.reported = reported->toLower();
    co_return answer;
}

// The target of a running trip of several orders, for which the page has no row of its own.
DriverOrderRef multiOrderResumeTarget(const QJsonValue &orderId)
{
    // Written by hand: the keys keep this order, which a JSON writer would sort.
    const QString address = uR"({"street":"Delivery Address","city":"Unknown","name":"Delivery Location"})"_s;
    return std::make_shared<DriverOrderRecord>(QJsonObject{{u"order_id"_s, orderId},
                                                           {u"id"_s, orderId},
                                                           {u"username"_s, localizedText(u"customer", u"Customer"_s)},
                                                           {u"amount"_s, u"0.00"_s},
                                                           {u"deliveryAddress"_s, address}});
}

// Every trip gets an id of its own, also two built within one millisecond.
qint64 nextTripMilliseconds()
{
    static qint64 last = 0;
    last = std::max(Platform::clock().now().toMSecsSinceEpoch(), last + 1);
    return last;
}

} // namespace

// --- the check ---------------------------------------------------------------------------------

void RoventoOrdersPageState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    consoleLine(u"📱 App resumed - checking for active navigation..."_s);
    QTimer::singleShot(Platform::clock().scaled(foregroundCheckDelay), this, [this] { _checkActiveNavigation(); });
}

QCoro::Task<void> RoventoOrdersPageState::_checkActiveNavigation()
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const std::optional<QString> driver = driverId();
    if (!driver || driver->isEmpty())
        co_return;
    // Checks overlap (the start, each load, the tick, the foreground): one that ends after a
    // newer one does not undo what the newer one showed. The check at start, made before the
    // list is there, would otherwise hide a Resume that the check after the load has just shown.
    const int sequence = ++m_lastCheckStarted;
    const auto newest = [this, sequence] {
        if (sequence < m_lastCheckApplied)
            return false;
        m_lastCheckApplied = sequence;
        return true;
    };
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/navigation/active/"_s + Http::segment(*driver), token,
                                                           navigationTimeLimit());
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error checking active navigation: "_s + response.errorText);
        if (!newest())
            co_return;
        _hasActiveNavigation = false;
        emit changed();
        co_return;
    }
    if (response.status != 200)
        co_return;
    const ActiveNavigationReply reply = ActiveNavigationReply::fromJsonBytes(response.body);
    if (reply.kind == ActiveNavigationReply::Kind::Unreadable) {
        consoleLine(u"❌ Error checking active navigation: "_s + reply.why);
        if (!newest())
            co_return;
        _hasActiveNavigation = false;
        emit changed();
        co_return;
    }
    if (reply.kind == ActiveNavigationReply::Kind::NoneRunning || reply.session.orderIdText().isEmpty()) {
        // A session that names no order can be neither resumed nor deleted.
        if (!newest())
            co_return;
        _activeNavigationOrder.reset();
        _hasActiveNavigation = false;
        emit changed();
        co_return;
    }
    const NavigationSessionRecord &session = reply.session;
    const QJsonValue orderId = session.orderId();
    const QString idText = session.orderIdText();

    const NavigationVerdict verdict = co_await navigationVerdictOf(self, orderId);
    if (!self)
        co_return;
    if (verdict == NavigationVerdict::Stale) {
        if (!_clearedNavigationOrderIds.contains(idText))
            co_await _clearInvalidNavigation(orderId);
        co_return;
    }
    if (verdict == NavigationVerdict::Undecided)
        co_return;

    const DriverOrderRef localRow = session.isMultiOrder() ? DriverOrderRef() : navigationRowWithId(_filteredOrders, idText);
    const NavigationOrderStatus orderStatus = co_await navigationOrderStatus(self, idText, localRow);
    if (!self)
        co_return;
    if (orderStatus.reported) {
        if (const DriverOrderRef row = navigationRowWithId(_allOrders, idText)) {
            row->setField(u"status"_s, *orderStatus.reported);
            emit changed();
        }
    }
    const bool delivered = orderStatus.status && DriverStatus::isDelivered(*orderStatus.status);

    // Completed while not delivered: over, though the order never arrived. Without a status
    // (the question failed) only a trip's own word counts.
    if (session.isCompleted() && !delivered && (orderStatus.status || session.isMultiOrder())) {
        if (!_clearedNavigationOrderIds.contains(idText))
            co_await _clearInvalidNavigation(orderId);
        co_return;
    }
    if (delivered) {
        if (!_clearedNavigationOrderIds.contains(idText))
            co_await _clearInvalidNavigation(orderId);
        if (!self)
            co_return;
        if (const DriverOrderRef row = navigationRowWithId(_allOrders, idText))
            row->setField(u"status"_s, u"delivered"_s);
        _filteredOrders = _filterOrders(_allOrders);
        _updateActiveOrderCount();
        emit changed();
        co_return;
    }
    if (!newest())
        co_return;
    if (session.isUnderWay() && !session.isCompleted() && (localRow || session.isMultiOrder())) {
        _hasActiveNavigation = true;
        if (localRow)
            _activeNavigationOrder = localRow;
        // The trip this page started is kept with its stops; only a trip it does not know gets
        // the stand-in target.
        else if (!_activeNavigationOrder || _activeNavigationOrder->idText() != idText)
            _activeNavigationOrder = multiOrderResumeTarget(orderId);
        emit changed();
        co_return;
    }
    _activeNavigationOrder.reset();
    _hasActiveNavigation = false;
    emit changed();
}

QCoro::Task<bool> RoventoOrdersPageState::_verifyOrderExists(QJsonValue orderId)
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    co_return co_await navigationVerdictOf(self, orderId) == NavigationVerdict::Navigable;
}

QCoro::Task<void> RoventoOrdersPageState::_clearInvalidNavigation(QJsonValue orderId)
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const QString idText = navigationIdText(orderId);
    if (idText.isEmpty())
        co_return;
    // Taken before the request goes out: a check that meets the same session meanwhile sends
    // no second deletion.
    _clearedNavigationOrderIds.insert(idText);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("DELETE"),
                                                            u"/api/navigation/clear/"_s + Http::segment(idText), token,
                                                            std::nullopt, navigationTimeLimit());
    if (!self)
        co_return;
    QString failure;
    if (!response.errorText.isEmpty()) {
        failure = u"❌ Error clearing invalid navigation: "_s + response.errorText;
    } else if (response.status != 200) {
        failure = u"❌ Failed to clear navigation: HTTP "_s + QString::number(response.status);
    } else if (const std::optional<QJsonObject> body = response.jsonObject(); !body) {
        failure = u"❌ Error clearing invalid navigation: the answer is not a JSON object"_s;
    } else if (body->value("success"_L1) != QJsonValue(true)) {
        failure = u"⚠️ API returned success: false when clearing navigation"_s;
    }
    if (!failure.isEmpty()) {
        consoleLine(failure);
        // Free again: a later check may retry.
        _clearedNavigationOrderIds.remove(idText);
        co_return;
    }
    _activeNavigationOrder.reset();
    _hasActiveNavigation = false;
    emit changed();
    QTimer::singleShot(Platform::clock().scaled(reloadAfterClearDelay), this, [this] { _loadAcceptedOrders(); });
}

void RoventoOrdersPageState::_clearActiveNavigationState()
{
    _activeNavigationOrder.reset();
    _hasActiveNavigation = false;
    emit changed();
}

// --- the launch --------------------------------------------------------------------------------

void RoventoOrdersPageState::_openNavigationModal(DriverOrderRef order, bool isLight)
{
    // One screen at a time: a second tap before the first screen is up opens nothing more.
    if (!order || _navigationStarted)
        return;
    if (_isMultiSelectMode && !_selectedOrderIds.isEmpty()) {
        _showMultiOrderConfirmation(isLight);
        return;
    }
    if (_hasActiveNavigation && _activeNavigationOrder) {
        if (!order->sameOrder(*_activeNavigationOrder)) {
            _showAddToNavigationDialog(order, isLight);
            return;
        }
        _navigationStarted = true;
        emit changed();
        openNavigationScreen(order->isBatch() ? order : _activeNavigationOrder);
        return;
    }
    _activeNavigationOrder = order;
    _hasActiveNavigation = true;
    _navigationStarted = true;
    emit changed();
    openNavigationScreen(order);
}

void RoventoOrdersPageState::_showAddToNavigationDialog(DriverOrderRef order, bool isLight)
{
    if (!order || !_activeNavigationOrder)
        return;
    const DriverOrderList currentTrip =
        _activeNavigationOrder->isBatch() ? _activeNavigationOrder->batchOrders() : DriverOrderList{_activeNavigationOrder};
    if (currentTrip.size() >= tripOrderLimit) {
        emit notice(NotificationType::warning, localizedText(u"max3OrdersNavigation", u"Max3 Orders Navigation"_s));
        return;
    }
    if (!hooks.showAddToRouteSheet)
        return;
    QPointer<RoventoOrdersPageState> self(this);
    hooks.showAddToRouteSheet(order, currentTrip, isLight, [self, order, currentTrip] {
        if (self)
            self->_addOrderToExistingNavigation(order, currentTrip);
    });
}

void RoventoOrdersPageState::_addOrderToExistingNavigation(DriverOrderRef order, DriverOrderList currentTripOrders)
{
    if (!order || _navigationStarted)
        return;
    // An order already on the route is not a second stop: the running trip goes on.
    const bool onRoute = std::any_of(currentTripOrders.cbegin(), currentTripOrders.cend(),
                                     [&](const DriverOrderRef &stop) { return stop && stop->sameOrder(*order); });
    if (onRoute) {
        if (!_activeNavigationOrder)
            return;
        _navigationStarted = true;
        emit changed();
        openNavigationScreen(_activeNavigationOrder);
        return;
    }
    DriverOrderList stops = currentTripOrders;
    stops.append(order);
    const DriverOrderRef trip = DriverOrderRecord::batch(std::move(stops), nextTripMilliseconds());
    _activeNavigationOrder = trip;
    _hasActiveNavigation = true;
    _navigationStarted = true;
    emit changed();
    openNavigationScreen(trip);
}

void RoventoOrdersPageState::_showMultiOrderConfirmation(bool isLight)
{
    DriverOrderList selected;
    QSet<QString> taken;
    for (const DriverOrderRef &row : std::as_const(_allOrders)) {
        if (_selectedOrderIds.contains(row->idText()) && !taken.contains(row->idText())) {
            taken.insert(row->idText());
            selected.append(row);
        }
    }
    if (selected.isEmpty()) {
        emit notice(NotificationType::warning, localizedText(u"noOrdersSelected", u"No Orders Selected"_s));
        return;
    }
    if (!hooks.showMultiOrderSheet)
        return;
    QPointer<RoventoOrdersPageState> self(this);
    hooks.showMultiOrderSheet(selected, isLight, [self, selected] {
        if (self)
            self->_startMultiOrderNavigation(selected);
    });
}

void RoventoOrdersPageState::_startMultiOrderNavigation(DriverOrderList orders)
{
    if (orders.isEmpty() || _navigationStarted)
        return;
    const DriverOrderRef trip = DriverOrderRecord::batch(std::move(orders), nextTripMilliseconds());
    _activeNavigationOrder = trip;
    _hasActiveNavigation = true;
    _navigationStarted = true;
    _selectedOrderIds.clear();
    _isMultiSelectMode = false;
    emit changed();
    openNavigationScreen(trip);
}

void RoventoOrdersPageState::_handleNavigationCompleted(DriverOrderRef order)
{
    if (order) {
        const DriverOrderList stops = order->isBatch() ? order->batchOrders() : DriverOrderList{order};
        for (const DriverOrderRef &stop : stops) {
            if (!stop)
                continue;
            if (const DriverOrderRef row = navigationRowWithId(_allOrders, stop->idText()))
                row->setField(u"status"_s, u"delivered"_s);
        }
    }
    _filteredOrders = _filterOrders(_allOrders);
    _updateActiveOrderCount();
    _activeNavigationOrder.reset();
    _hasActiveNavigation = false;
    emit changed();

    QTimer::singleShot(Platform::clock().scaled(reloadAfterCompletionDelay), this, [this] {
        QPointer<RoventoOrdersPageState> self(this);
        _loadAcceptedOrders().then([self] {
            if (!self)
                return;
            self->_filteredOrders = self->_filterOrders(self->_allOrders);
            emit self->changed();
        });
        _checkActiveNavigation();
    });
}

void RoventoOrdersPageState::openNavigationScreen(DriverOrderRef order)
{
    DriverSignals::navigationModalOpenNotifier().set(true);
    if (!hooks.pushNavigation) {
        // No view to show the screen on: it closes at once.
        navigationClosed();
        return;
    }
    QPointer<RoventoOrdersPageState> self(this);
    // The screen reports its start to the backend itself; the page learns of it by its next check.
    const RoventoOrdersPageHooks::Callback started = [] {};
    const RoventoOrdersPageHooks::Callback completed = [self, order] {
        if (self)
            self->_handleNavigationCompleted(order);
    };
    const RoventoOrdersPageHooks::Callback closed = [self] {
        if (self)
            self->navigationClosed();
        else
            DriverSignals::navigationModalOpenNotifier().set(false);
    };
    hooks.pushNavigation(order, started, completed, closed);
}

void RoventoOrdersPageState::navigationClosed()
{
    DriverSignals::navigationModalOpenNotifier().set(false);
    _navigationStarted = false;
    emit changed();
    _loadAcceptedOrders();
    QTimer::singleShot(Platform::clock().scaled(refreshAfterCloseDelay), this, [this] {
        _checkActiveNavigation();
        _loadAcceptedOrders();
    });
}
