/*
 * Keeps the merchant's order list current and carries out the actions taken on single orders. A
 * timer starts loads; each reply is read in slices, compared with the list shown to announce new
 * and newly accepted orders, and only then put in its place, followed by changed(). Loads may
 * overlap, so each carries a sequence number and an older reply gives way to a newer one. The
 * saving, Rovento and payment actions send one request, report the result through notice(), and
 * start a reload on success instead of editing the list themselves. A second timer polls the
 * driver's position for the one order whose owner object is still alive.
 */
#include "modules/ravevidi/orders/orders_page_state.h"

#include "config/api_config.h"
#include "core/async/next_turn.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The id as the JSON value it is: 2 and "2" are two orders for the acceptance check, as they
// are for QJsonValue's equality; 2 and 2.0 are one.
QString acceptanceIdKey(const QJsonValue &id)
{
    // A letter for the type goes in front of the value so that different types cannot collide: the
    // number 2 becomes "n2" and the text "2" becomes "s2".
    switch (id.type()) {
    case QJsonValue::Double:
        // Seventeen significant digits are enough to keep any two different doubles apart, and the
        // 'g' format drops trailing zeros, so 2 and 2.0 both give "n2".
        return u"n"_s + QString::number(id.toDouble(), 'g', 17);
    case QJsonValue::String:
        return u"s"_s + id.toString();
    case QJsonValue::Bool:
        return id.toBool() ? u"t"_s : u"f"_s;
    case QJsonValue::Array:
        return u"a"_s + QString::fromUtf8(QJsonDocument(id.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        // QJsonObject keeps its keys sorted, so two objects with equal members give the same text
        // whatever order they arrived in.
        return u"o"_s + QString::fromUtf8(QJsonDocument(id.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
        return u"z"_s;
    default:
        return u"u"_s;
    }
}


const QString readOrderIdsKey = u"read_order_ids"_s;

// Only the id goes through Http::segment; the tail is appended as it is and must bring its own
// slash. Id 42 with the tail "/read" ends in orders/42/read.
QString orderPath(const QString &orderId, QStringView tail = {})
{
    return u"/api/ravevidi/orders/"_s + Http::segment(orderId) + tail.toString();
}

// Used for log lines only. A transport error text takes precedence over the status number.
QString statusOf(const HttpResponse &response)
{
    return response.errorText.isEmpty() ? QString::number(response.status) : response.errorText;
}

} // namespace

OrdersPageState::OrdersPageState(QObject *parent)
    : QObject(parent),
      _selectedFilter(OrderRules::defaultFilter),
      _orderCheckTimer(new QTimer(this)),
      _liveLocationTimer(new QTimer(this))
{
    // The stored read marks are restored before the first load starts, so isNew already knows them
    // when the first list appears.
    const QStringList stored = Platform::preferences().stringList(readOrderIdsKey).value_or(QStringList());
    for (const QString &id : stored)
        _readOrderIds.insert(id);

    // The first load is started by hand because the timer would fire only after a full interval.
    loadUnlessLoading();
    _orderCheckTimer->setInterval(Platform::clock().scaled(30s));
    connect(_orderCheckTimer, &QTimer::timeout, this, &OrdersPageState::loadUnlessLoading);
    _orderCheckTimer->start();

    _liveLocationTimer->setInterval(Platform::clock().scaled(10s));
    // This timer is only set up here; _startLiveLocationTracking starts it. A tick that finds its
    // owner gone stops the timer instead of asking for a position nobody shows.
    connect(_liveLocationTimer, &QTimer::timeout, this, [this] {
        if (!m_liveOwner) {
            _liveLocationTimer->stop();
            return;
        }
        loadLiveLocationOnce(m_liveOrderId);
    });
}

// The timers are children of this object and go with it.
OrdersPageState::~OrdersPageState() = default;

// --- the list --------------------------------------------------------------------------------

// A load still waiting for its reply is not joined by another: a backend that hangs would
// otherwise collect one open request per tick, and a first load slower than the period would
// race the first tick's.
void OrdersPageState::loadUnlessLoading()
{
    if (m_timedLoadRunning)
        return;
    // Raised before the call because the coroutine begins running at once. Only timed loads use
    // this flag: the reloads after an action call _loadOrders directly and can overlap one, which
    // is why replies are ordered by sequence number.
    m_timedLoadRunning = true;
    QPointer<OrdersPageState> self(this);
    // The flag falls when the whole load ends, reading included, and not merely when the reply
    // arrives. The pointer is checked because the load may outlast this object.
    _loadOrders().then([self] {
        if (self)
            self->m_timedLoadRunning = false;
    });
}

QCoro::Task<void> OrdersPageState::_loadOrders()
{
    QPointer<OrdersPageState> self(this);
    // Numbers follow the order in which loads start, not the order of their replies. If load 4,
    // started after a save, is applied before the reply to load 3 arrives, then 3 is below
    // m_lastApplied and is dropped.
    const int sequence = ++m_lastStarted;
    consoleLine(u"🔄 Loading merchant orders"_s);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // The one request allowed a longer answer than others (see ordersAnswerMaxBytes).
    HttpRequest request;
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/ravevidi/orders"_s);
    request.headers = {{"Content-Type", "application/json"}};
    request.bearerToken = token.value_or(QString());
    request.maxBodyBytes = ordersAnswerMaxBytes;
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    const auto finished = qScopeGuard([this] { emit loadFinished(); });
    consoleLine(u"📦 Orders response status: "_s + statusOf(response));
    // This comes before the error handling, so a late failure of an older load cannot put an error
    // over a newer list.
    if (sequence < m_lastApplied) {
        consoleLine(u"📦 Orders reply dropped: a newer list is shown"_s);
        co_return;
    }

    QString why;
    std::optional<OrdersReply> reply;
    if (!response.errorText.isEmpty()) {
        why = response.errorText;
    } else if (response.status != 200) {
        why = u"Server error: "_s + QString::number(response.status);
    } else {
        // Read a little on each turn of the event loop, so no frame waits for a long answer;
        // the list shown stays until the whole answer is read, and an answer that arrives
        // meanwhile replaces this one.
        m_newestReading = std::max(m_newestReading, sequence);
        OrdersReplyReading reading(response.body, m_lastReply, _orders);
        // Each pass gets a deadline one readingTurn ahead and then yields to the event loop. The
        // loop ends when the reading is complete or a newer one has taken over, so the check after
        // it must tell the two apart.
        while (sequence == m_newestReading && !reading.advance(OrdersReplyReading::Clock::now() + readingTurn)) {
            co_await Async::nextTurn();
            if (!self)
                co_return;
        }
        // If load 5 is half read when load 6 begins reading, m_newestReading becomes 6 and load 5
        // stops here without touching the list.
        if (sequence < m_newestReading) {
            consoleLine(u"📦 Orders reply dropped: a newer one is being read"_s);
            co_return;
        }
        if (sequence < m_lastApplied) {
            consoleLine(u"📦 Orders reply dropped: a newer list is shown"_s);
            co_return;
        }
        reply = reading.take(&why);
    }
    // Failures of transport, status and content meet here with the reason in why. The known ids,
    // m_lastReply and m_lastApplied stay as they were, so the next good reply is compared with the
    // list still shown.
    if (!reply) {
        consoleLine(u"❌ Error loading orders: "_s + why);
        // The list on screen stays: it is the last one the backend gave.
        _loadError = why;
        _isLoading = false;
        emit changed();
        co_return;
    }

    m_lastApplied = sequence;
    // The first list only fills in the known ids; otherwise every order already there would be
    // announced as new when the page opens.
    if (!m_hasLoadedOnce) {
        m_hasLoadedOnce = true;
        _knownOrderIds.clear();
        for (const OrderRef &order : reply->orders)
            _knownOrderIds.insert(order->idText());
    } else {
        // Both checks must run before _orders is replaced, since they compare the reply with the
        // list still held there.
        _checkForNewOrders(reply->orders, reply->unchanged);
        _checkForNewRoventoAcceptedOrders(reply->orders, reply->unchanged);
    }
    // The totals are taken while the reply is still whole, before its orders are moved out and the
    // rest is kept for comparison.
    _totalOrders = reply->totalOrders();
    _totalRevenue = reply->totalRevenue();
    _orders = std::move(reply->orders);
    m_lastReply = std::move(*reply);   // without its orders: what the next poll is compared with
    _loadError.clear();
    _isLoading = false;
    emit changed();

    QStringList firstIds;
    // The minimum keeps the log within a short list: three orders print three, a hundred print
    // five.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, _orders.size()); ++i) {
        const MerchantOrderRecord &order = *_orders[i];
        firstIds << order.idText() + u" (parent "_s + order.textOf(u"parent_order_id") + u", part "_s
                        + order.textOf(u"split_order_part") + u')';
    }
    consoleLine(u"📦 Loaded "_s + QString::number(_orders.size()) + u" orders; first: "_s + firstIds.join(u", "_s));
    consoleLine(u"💰 Totals: "_s + QString::number(_totalOrders) + u" orders, revenue "_s
                + QString::number(_totalRevenue, 'f', 2));
}

void OrdersPageState::_checkForNewOrders(const OrderList &orders, const QList<bool> &unchanged)
{
    // The known ids are those of the list shown, so an order kept from it is known.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const OrderRef &order = orders[i];
        // QList::value gives false past the end, so an order without a matching flag counts as
        // changed and is examined.
        if (unchanged.value(i)) {
            ++kept;
            continue;
        }
        // A changed order with a known id is an update, not an arrival, so it is passed over
        // without a notice.
        if (_knownOrderIds.contains(order->idText()))
            continue;
        const QString customer = order->customerLabel(localizedText(u"customer", u"Customer"_s));
        Platform::haptics().heavyImpact();
        announce(NotificationType::success, u"🎉 "_s + localizedText(u"newOrderFrom", u"New Order From"_s) + u" #"_s
                                                + order->displayNumber() + u" from "_s + customer + u" - "_s
                                                + AppSettings::instance().formatCurrency(order->amount()));
    }
    // Every order of the list shown kept and nothing added: the ids stay the same.
    if (kept == orders.size() && kept == _orders.size())
        return;
    // The set is rebuilt from this reply and not added to, so an order that leaves the list and
    // later returns is announced again.
    _knownOrderIds.clear();
    for (const OrderRef &order : orders)
        _knownOrderIds.insert(order->idText());
}

void OrdersPageState::_checkForNewRoventoAcceptedOrders(const OrderList &orders, const QList<bool> &unchanged)
{
    // The old statuses by id, made once when the first changed accepted order needs them: a
    // search of the old list per order made a busy merchant's reload quadratic.
    QHash<QString, QString> before;
    bool indexed = false;
    for (qsizetype i = 0; i < orders.size(); ++i) {
        if (unchanged.value(i))
            continue;
        const OrderRef &order = orders[i];
        const QString &status = order->statusLower();
        // Only these two statuses count as an acceptance. Other changes end here, before the old
        // list has to be indexed.
        if (status != "rovento_accepted"_L1 && status != "driver_accepted"_L1)
            continue;
        // std::exchange returns the previous value, so the index is built for the first order that
        // gets this far and reused for the others.
        if (!std::exchange(indexed, true)) {
            before.reserve(_orders.size());
            // The first of duplicate ids counts, as the search did.
            for (const OrderRef &old : std::as_const(_orders)) {
                const QString key = acceptanceIdKey(old->idValue());
                if (!before.contains(key))
                    before.insert(key, old->statusLower());
            }
        }
        // An order missing from the old list yields an empty text and is skipped, since
        // _checkForNewOrders deals with arrivals. Only a change of status is announced: pending to
        // driver_accepted is, and so is rovento_accepted to driver_accepted, but a repeated status
        // is not.
        const QString was = before.value(acceptanceIdKey(order->idValue()));
        if (was.isEmpty() || was == status)
            continue;
        Platform::haptics().lightImpact();
        announce(NotificationType::info, u"🚀 "_s
                                             + localizedText(u"orderAcceptedByDriver", u"Order Accepted By Driver"_s)
                                             + u" #"_s + order->displayNumber());
    }
}

OrderList OrdersPageState::visibleOrders() const
{
    // Worked out afresh on each call from the full list, the filter and the pins, so changing a
    // filter or a pin needs only changed() and no reload.
    return OrderRules::applyFilter(_orders, _selectedFilter, _pinnedOrderIds);
}

int OrdersPageState::needsInfoCount() const
{
    // Counts over all loaded orders, so the number does not depend on the selected filter.
    return OrderRules::needsInfoCount(_orders);
}

void OrdersPageState::selectFilter(const QString &key)
{
    _selectedFilter = key;
    emit changed();
}

void OrdersPageState::togglePin(const QString &idText)
{
    // remove() reports whether the id was present, so one call both unpins a pinned order and
    // detects one that has to be pinned. Unlike the read marks, pins are not written to the
    // preferences here.
    if (!_pinnedOrderIds.remove(idText))
        _pinnedOrderIds.insert(idText);
    emit changed();
}

bool OrdersPageState::isNew(const MerchantOrderRecord &order) const
{
    // Either mark is enough. The local one covers the time until a reload brings the backend's
    // own, and still holds if sending it failed.
    return !order.isReadOnBackend() && !_readOrderIds.contains(order.idText());
}

QCoro::Task<void> OrdersPageState::_markOrderRead(OrderRef order)
{
    const QString id = order->idText();
    // An order without an id has nowhere to send the mark.
    if (id.isEmpty() || order->isReadOnBackend() || _readOrderIds.contains(id))
        co_return;
    // Marked locally before the request, so the order stops looking new at once and a second call
    // returns early while the first still waits. A failed request is only logged and the mark
    // stays.
    _readOrderIds.insert(id);
    emit changed();
    PreferenceStore &preferences = Platform::preferences();
    QStringList stored = preferences.stringList(readOrderIdsKey).value_or(QStringList());
    // The stored list is read again and extended only when the id is absent, which keeps it free
    // of duplicates.
    if (!stored.contains(id)) {
        stored << id;
        preferences.setStringList(readOrderIdsKey, stored);
    }
    const QString path = orderPath(id, u"/read");
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("PATCH"), path, token);
    if (!response.errorText.isEmpty())
        consoleLine(u"❌ Error marking order "_s + id + u" read: "_s + response.errorText);
}

void OrdersPageState::announce(NotificationType type, const QString &message)
{
    emit notice(type, message);
}

// --- the driver -------------------------------------------------------------------------------

QCoro::Task<std::optional<OrderDriverRecord>> OrdersPageState::_loadDriverAcceptanceInfo(QString orderId)
{
    // The id is taken by value because the coroutine suspends below; a reference could outlive the
    // caller's string.
    const QString path = orderPath(orderId, u"/driver-acceptance");
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(path, token);
    consoleLine(u"🚗 Driver acceptance of order "_s + orderId + u": "_s + statusOf(response));
    // A status other than 200 and a body that is not a JSON object both end as an empty result, so
    // the caller cannot tell them apart; the status is in the log line above.
    if (response.status != 200)
        co_return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    co_return body ? OrderDriverRecord::fromReply(*body) : std::nullopt;
}

QCoro::Task<std::optional<DriverLocationRecord>> OrdersPageState::_loadDriverLiveLocation(QString orderId)
{
    const QString path = orderPath(orderId, u"/driver-location");
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(path, token);
    consoleLine(u"📍 Driver location of order "_s + orderId + u": "_s + statusOf(response));
    if (response.status != 200)
        co_return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    // The requested id goes into the record along with the reply, which lets liveLocationFor check
    // which order a position belongs to.
    co_return body ? DriverLocationRecord::fromReply(orderId, *body) : std::nullopt;
}

void OrdersPageState::_startLiveLocationTracking(const QString &orderId, QObject *owner)
{
    if (orderId.isEmpty() || owner == nullptr)
        return;
    // Only one order is tracked at a time. The previous owner must be disconnected first, or its
    // later destruction would stop the poll that now serves the new one.
    disconnect(m_liveOwnerConnection);
    m_liveOrderId = orderId;
    m_liveOwner = owner;
    // The poll belongs to the sheet that shows it.
    m_liveOwnerConnection = connect(owner, &QObject::destroyed, this, [this] { _liveLocationTimer->stop(); });
    // Starting a timer that already runs restarts its interval, so the next tick comes a full
    // period after this call.
    _liveLocationTimer->start();
    // Asks for a position straight away, so the sheet does not stay empty for the first interval.
    loadLiveLocationOnce(orderId);
}

bool OrdersPageState::isTrackingLiveLocation() const
{
    return _liveLocationTimer->isActive();
}

const DriverLocationRecord *OrdersPageState::liveLocationFor(const QString &orderId) const
{
    // The id is compared because the stored record may still be that of an order tracked earlier.
    // The pointer leads into this object's own record, which the next position overwrites, so use
    // it at once and do not keep it.
    return _driverLiveLocation && _driverLiveLocation->orderId == orderId ? &*_driverLiveLocation : nullptr;
}

void OrdersPageState::loadLiveLocationOnce(QString orderId)
{
    ++m_liveLoads;
    ++s_liveLoadsInFlight;
    QPointer<OrdersPageState> self(this);
    _loadDriverLiveLocation(orderId).then([self, orderId](const std::optional<DriverLocationRecord> &record) {
        // Counted down before the pointer check, since this counter is not tied to one object: a
        // page closed during a request must still give back its count.
        --s_liveLoadsInFlight;
        // A position for an order no longer tracked is not this order's.
        if (!self || !record || orderId != self->m_liveOrderId || !self->isTrackingLiveLocation())
            return;
        self->_driverLiveLocation = record;
        emit self->liveLocationChanged();
    });
}

// --- actions ----------------------------------------------------------------------------------

Json::Ordered OrdersPageState::sellerInfoBody(const MerchantOrderRecord &order, const SellerForm &form)
{
    // The form holds its dates in the display format from the settings, so the same format is
    // needed to read them before they are sent as ISO dates.
    const QString format = AppSettings::instance().effectiveDateFormat();
    // Saving also moves the order on: one with a nonzero rovento value goes to ready_for_pickup,
    // any other to confirmed.
    return Json::Ordered{
        {u"best_before_date"_s, OrderRules::sellerDateToIso(form.bestBefore, format)},
        {u"production_date"_s, OrderRules::sellerDateToIso(form.productionDate, format)},
        {u"batch_number"_s, form.batchNumber},
        {u"seller_notes"_s, form.notes},
        {u"status"_s, order.roventoNonZero() ? u"ready_for_pickup"_s : u"confirmed"_s},
    };
}

QCoro::Task<bool> OrdersPageState::_saveSellerInfo(OrderRef order, SellerForm form)
{
    QPointer<OrdersPageState> self(this);
    const QString id = order->idText();
    consoleLine(u"📝 Saving seller information of order "_s + id + u" (rovento "_s
                + (order->roventoNonZero() ? u"1"_s : u"0"_s) + u')');
    const double owed = order->numberOf(u"seller_waiting_charges");
    // Both conditions must hold to refuse the save: an amount owed above zero and no paid mark.
    // This comes before the field check, so an unpaid charge is reported even when the form is
    // incomplete.
    if (owed > 0 && !order->waitingChargesPaid()) {
        announce(NotificationType::error, localizedText(u"waitingCharges", u"Waiting Charges"_s) + u" — "_s
                                              + AppSettings::instance().formatCurrency(owed) + u' '
                                              + localizedText(u"mustBePaidFirst",
                                                              u"must be paid before completing the order"_s));
        co_return false;
    }
    // The seller notes are left out of this test and may be empty.
    if (form.bestBefore.isEmpty() || form.productionDate.isEmpty() || form.batchNumber.isEmpty()) {
        announce(NotificationType::error,
                 localizedText(u"pleaseFillInAllRequiredFields", u"Please Fill In All Required Fields"_s));
        co_return false;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    consoleLine(token ? u"🔑 Token available"_s : u"🔑 No token stored"_s);
    const HttpResponse response =
        co_await BackendApi::send(QByteArrayLiteral("PUT"), orderPath(id), token, sellerInfoBody(*order, form));
    if (!self)
        co_return false;
    consoleLine(u"📝 Seller information reply: "_s + statusOf(response));
    const BackendApi::Outcome outcome =
        BackendApi::judge(response, localizedText(u"failedToSave", u"Failed To Save"_s));
    if (!outcome.ok) {
        consoleLine(u"❌ Error saving seller information: "_s + outcome.failure);
        announce(NotificationType::error, localizedText(u"error", u"Error"_s) + u": "_s + outcome.failure);
        co_return false;
    }
    announce(NotificationType::success,
             localizedText(u"sellerInfoSavedSuccessfully", u"Seller Info Saved Successfully"_s));
    // Not awaited: the caller gets its true at once and the fresh list arrives later through
    // changed(). It goes past loadUnlessLoading on purpose of effect, starting even while a timed
    // load is waiting, because that load may carry the order as it was before the save.
    _loadOrders();
    co_return true;
}

QCoro::Task<bool> OrdersPageState::_toggleRoventoShipping(QString orderId, bool enabled)
{
    QPointer<OrdersPageState> self(this);
    consoleLine(u"🚚 Rovento delivery of order "_s + orderId + (enabled ? u": enabled"_s : u": disabled"_s));
    const QString path = orderPath(orderId, u"/rovento");
    const Json::Ordered body{{u"rovento_enabled"_s, enabled}};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("PATCH"), path, token, body);
    if (!self)
        co_return false;
    consoleLine(u"🚚 Rovento switch reply: "_s + statusOf(response));
    // Serves twice, as the fallback reason handed to judge and as the opening of the notice.
    const QString failedText = localizedText(u"failedToToggleRovento", u"Failed to toggle Rovento"_s);
    const BackendApi::Outcome outcome = BackendApi::judge(response, failedText);
    if (!outcome.ok) {
        consoleLine(u"❌ Error switching Rovento delivery: "_s + outcome.failure);
        announce(NotificationType::error, failedText + u": "_s + outcome.failure);
        co_return false;
    }
    Platform::haptics().lightImpact();
    if (enabled)
        announce(NotificationType::success, localizedText(u"roventoShippingEnabled", u"Rovento Shipping Enabled"_s));
    else
        announce(NotificationType::warning,
                 localizedText(u"roventoDisabledHandleShipping", u"Rovento Disabled Handle Shipping"_s));
    // Nothing is switched in the local record; the new delivery state reaches the list through
    // this reload.
    _loadOrders();
    co_return true;
}

QCoro::Task<bool> OrdersPageState::_sendMessage(QString recipientName, QString roleLabel, QJsonValue orderId,
                                                QString text)
{
    QPointer<OrdersPageState> self(this);
    // The text form is only for the message wording. The request carries orderId as the JSON value
    // it came as, so a numeric id stays a number.
    const QString idText = Json::asText(orderId).value_or(QString());
    const Json::Ordered body{
        {u"recipient_name"_s, recipientName},
        {u"recipient_type"_s, roleLabel.toLower()},
        {u"order_id"_s, orderId},
        {u"message"_s, localizedText(u"regardingOrderMessage", u"Regarding Order"_s) + u" #"_s + idText
                           + u"\n\n"_s + text.trimmed()},
    };
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("POST"), u"/api/ravevidi/send-message"_s, token, body);
    consoleLine(u"📤 Message sent response: "_s + statusOf(response));
    const QString failedText = localizedText(u"failedToSendMessage", u"Failed to send message"_s);
    const BackendApi::Outcome outcome = BackendApi::judge(response, failedText);
    // The result is returned even when the page has gone, since the message was sent or refused
    // regardless; only the notice and the haptic tap need the object, hence the separate checks of
    // self.
    if (!outcome.ok) {
        consoleLine(u"❌ Error sending message: "_s + outcome.failure);
        if (self)
            announce(NotificationType::error, failedText + u": "_s + outcome.failure);
        co_return false;
    }
    if (self) {
        Platform::haptics().lightImpact();
        announce(NotificationType::success, localizedText(u"messageSentTo", u"Message sent to"_s) + u' '
                                                + recipientName + u" ("_s + roleLabel + u')');
    }
    co_return true;
}

QCoro::Task<bool> OrdersPageState::_transferWaitingCharges(OrderRef order, double amount)
{
    QPointer<OrdersPageState> self(this);
    const QString id = order->idText();
    // An order already marked paid settles its key first, so the begin() below refuses it and no
    // second payment is sent.
    if (order->waitingChargesPaid())
        _moneyActions.markDone(waitingChargesKey(id));
    // The key is made from the order id, so payments for different orders do not block each other.
    // Without a ticket the call ends quietly, with neither a request nor a notice.
    SingleFlight::Ticket ticket = _moneyActions.begin(waitingChargesKey(id));
    if (!ticket)
        co_return false;
    consoleLine(u"⏱️ Paying the waiting charges of order "_s + id);
    // The amount goes out as a decimal, so a whole amount reads 5.0.
    QString number = QString::number(amount, 'g', QLocale::FloatingPointShortest);
    // The shortest form of 5 is "5" and becomes "5.0"; 12.5 already has its point, and a form with
    // an exponent such as 1e+20 is left alone because a suffix would make it invalid.
    if (!number.contains(u'.') && !number.contains(u'e'))
        number += u".0"_s;
    // Assembled as text because Qt's JSON writer would print a whole double as 5 and lose the
    // decimal added above.
    const QByteArray body = QByteArrayLiteral("{\"amount\":") + number.toLatin1() + '}';
    const QString path = orderPath(id, u"/pay-waiting-charges");
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::sendJsonText(QByteArrayLiteral("POST"), path, token, body);
    if (!self)
        co_return false;
    consoleLine(u"⏱️ Waiting charges reply: "_s + statusOf(response));
    const BackendApi::Outcome outcome = BackendApi::judge(response, u"Transfer failed"_s, {u"error", u"message"});
    if (!outcome.ok) {
        consoleLine(u"❌ Error paying the waiting charges: "_s + outcome.failure);
        announce(NotificationType::error, u"Error: "_s + outcome.failure);
        co_return false;
    }
    // Reached only after an accepted reply. The refused case returns earlier, so the key is not
    // settled by a payment that did not go through.
    ticket.succeeded();
    // The record in hand is marked paid at once, so views refreshed by changed() need not wait for
    // the reload to return.
    order->setField(u"waiting_charges_paid"_s, true);
    emit changed();
    _loadOrders();
    Platform::haptics().heavyImpact();
    announce(NotificationType::success,
             u"Waiting charges paid · "_s + AppSettings::instance().formatCurrency(amount));
    co_return true;
}
