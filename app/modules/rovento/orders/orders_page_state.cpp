/*
 * Keeps the data behind the orders page and tells the view of changes through changed(). The
 * constructor starts the header animation, the refresh timer and the first loads, and the timer
 * then repeats the list load, the requests and the navigation check. An answer of the backend
 * becomes _allOrders, from which _filterOrders derives _filteredOrders by the selected filter, and
 * the navigation check that ends a successful load reads that filtered list. Loads may overlap, so
 * they carry sequence numbers, and the coroutines look at a QPointer after each await because the
 * page can go away meanwhile.
 */
#include "modules/rovento/orders/orders_page_state.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/rovento/orders/order_texts.h"
#include "platform/application_state.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QScopeGuard>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds headerEntranceDuration{600};
constexpr std::chrono::milliseconds ordersRefreshPeriod{30s};
// A load that hangs ends as a failure, so the error view shows and the next tick tries again.
constexpr std::chrono::milliseconds acceptancesTimeout{15s};

QString acceptancesPath(const QString &driverId)
{
    return u"/api/rovento/driver-acceptances/"_s + Http::segment(driverId);
}

// Why an answer does not count, as the error view shows it: plain text, the body only as a
// short excerpt.
QString ordersFailureOf(const HttpResponse &response)
{
    // The error text is asked first: when it is set, the request itself failed and the status is
    // not looked at.
    if (!response.errorText.isEmpty())
        return response.errorText;
    return u"HTTP "_s + QString::number(response.status) + u": "_s + BackendApi::bodyExcerpt(response.body);
}

} // namespace

RoventoOrdersPageState::RoventoOrdersPageState(QObject *parent)
    : QObject(parent),
      _refreshTimer(new QTimer(this)),
      _headerAnimController(new QVariantAnimation(this))
{
    // With this object as the receiver, Qt drops the connection when the page state is destroyed.
    connect(&ApplicationState::instance(), &ApplicationState::stateChanged, this,
            &RoventoOrdersPageState::didChangeAppLifecycleState);

    _headerAnimController->setDuration(VelkaroTheme::animationMs(headerEntranceDuration));
    _headerAnimController->setStartValue(0.0);
    _headerAnimController->setEndValue(1.0);
    connect(_headerAnimController, &QVariantAnimation::valueChanged, this, &RoventoOrdersPageState::headerAnimated);
    _headerAnimController->start();

    // A zero timer runs only once control is back in the event loop, so whoever creates the state
    // can connect to its signals and set the hooks before the first load emits anything.
    QTimer::singleShot(0, this, &RoventoOrdersPageState::startLoads);

    _refreshTimer->setInterval(Platform::clock().scaled(ordersRefreshPeriod));
    connect(_refreshTimer, &QTimer::timeout, this, &RoventoOrdersPageState::refreshTick);
    _refreshTimer->start();
}

// The timer and the animation are children of this object, so QObject deletes them.
RoventoOrdersPageState::~RoventoOrdersPageState() = default;

void RoventoOrdersPageState::startLoads()
{
    // None of these calls is awaited: a load that has to wait returns here at its first suspension
    // and the next one starts. The navigation check below can therefore run before the list is
    // there, and _loadAcceptedOrders makes it again once the rows are in.
    _loadAcceptedOrders();
    _loadDriverRequests();
    _loadDriverPricingSettings();
    _initRequestNotifications();
    _refreshDriverLocationForRequests();
    _checkActiveNavigation();
}

void RoventoOrdersPageState::refreshTick()
{
    _checkActiveNavigation();
    // A load still waiting for its answer is not joined by another: a backend that hangs would
    // otherwise collect one open request per tick.
    if (!m_tickLoadRunning) {
        // Set before the call, because without a stored driver id the load ends without waiting.
        // Set afterwards, the flag could stay true and no later tick would load the list. It
        // covers the tick's own loads only; those started elsewhere may still overlap and are
        // sorted out by their sequence numbers.
        m_tickLoadRunning = true;
        QPointer<RoventoOrdersPageState> self(this);
        _loadAcceptedOrders().then([self] {
            if (self)
                self->m_tickLoadRunning = false;
        });
    }
    _loadDriverRequests();
    _refreshDriverLocationForRequests();
}

double RoventoOrdersPageState::_headerSlideAnim() const
{
    // An animation that is not running counts as finished, so the header rests at offset 0. While
    // it runs the offset climbs from -50 towards 0: where the curve gives 0.875, it is -50 * 0.125
    // = -6.25.
    const double t = _headerAnimController->state() == QAbstractAnimation::Running
        ? _headerAnimController->currentValue().toDouble()
        : 1.0;
    return -50.0 * (1.0 - VelkaroTheme::easeOutCubic().valueForProgress(t));
}

double RoventoOrdersPageState::_headerFadeAnim() const
{
    const double t = _headerAnimController->state() == QAbstractAnimation::Running
        ? _headerAnimController->currentValue().toDouble()
        : 1.0;
    return VelkaroTheme::easeOut().valueForProgress(t);
}

std::optional<QString> RoventoOrdersPageState::driverId()
{
    PreferenceStore &preferences = Platform::preferences();
    // The first key that is present wins, even when its text is empty; the later keys are then not
    // tried. Callers therefore have to test for an empty id as well as for a missing one.
    for (const QString &key : {u"user_id"_s, u"userId"_s, u"driver_id"_s}) {
        if (std::optional<QString> id = preferences.string(key))
            return id;
    }
    return std::nullopt;
}

// --- records -----------------------------------------------------------------------------------

QString RoventoOrdersPageState::_getStatusDisplayText(const QString &status) const
{
    return DriverOrderTexts::statusLabel(status);
}

// Called for display, yet it may start a request: a stored code is returned at once, otherwise the
// first call for a record sends the question and later calls only report how it stands. The answer
// arrives through changed(), upon which the view asks again.
QString RoventoOrdersPageState::_getSecurityCode(const DriverOrderRef &order)
{
    if (!order)
        return u"Code missing"_s;
    if (const std::optional<QString> code = DriverOrderTexts::storedSecurityCode(*order))
        return *code;
    // Asked once per record: the flag is true while the request runs and false once it ended
    // without a code, so a redraw meanwhile still says it is loading.
    if (order->securityCodeRequested())
        return order->value(u"_loading_security_code") == QJsonValue(true) ? u"Loading..."_s : u"Code missing"_s;
    // A record without an integer id is treated like id 0: nothing is requested and the record is
    // not marked.
    const qint64 id = order->integerId().value_or(0);
    if (id == 0)
        return u"Code missing"_s;
    // Marked before the request starts. Marked afterwards, it could overwrite the false that a
    // request ending at once has already written, and the text would stay at loading.
    order->setField(u"_loading_security_code"_s, true);
    _loadSecurityCodeFromDatabase(id, order);
    return u"Loading..."_s;
}

// The record is taken as a shared reference by value, so it lives in the coroutine until the
// request ends, even if a reload has meanwhile replaced the list it came from.
QCoro::Task<void> RoventoOrdersPageState::_loadSecurityCodeFromDatabase(qint64 orderId, DriverOrderRef order)
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    bool found = false;
    // However the request ends without a code, the record says so (and is not asked again).
    const auto ended = qScopeGuard([&found, order, self] {
        if (found || !order)
            return;
        // The guard also runs when the page state is gone. The record can still be written then,
        // since the coroutine shares its ownership; only the signal needs the page.
        order->setField(u"_loading_security_code"_s, false);
        if (self)
            emit self->changed();
    });
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/rovento/orders/"_s + Http::segment(orderId) + u"/security-code"_s, token);
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading security code from database: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200)
        co_return;
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(u"❌ Error loading security code from database: the answer is not a JSON object"_s);
        co_return;
    }
    const std::optional<QString> code = DriverOrderReplies::securityCodeFromJson(*body);
    if (!code)
        co_return;
    // Tells the guard that a code arrived, so it neither writes the flag nor emits. The loading
    // flag keeps its value, which _getSecurityCode reads only after it has looked for a stored
    // code.
    found = true;
    order->setField(u"qrCode"_s, *code);
    order->setField(u"securityCode"_s, *code);
    emit changed();
}

QString RoventoOrdersPageState::_getPickupAddress(const DriverOrderRecord &order) const
{
    return DriverOrderTexts::pickupAddress(order, DriverOrderTexts::deploymentShopAddress());
}

QString RoventoOrdersPageState::_getDeliveryAddressText(const DriverOrderRecord &order) const
{
    return DriverOrderTexts::deliveryAddressText(order);
}

QString RoventoOrdersPageState::_getRavevidiName(const DriverOrderRecord &order) const
{
    return DriverOrderTexts::ravevidiName(order);
}

QString RoventoOrdersPageState::_getSellerPhone(const DriverOrderRecord &order) const
{
    return DriverOrderTexts::sellerPhone(order);
}

// --- the list ----------------------------------------------------------------------------------

QCoro::Task<void> RoventoOrdersPageState::_loadAcceptedOrders()
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    // Numbers the loads in the order they start. If load 2 is answered before load 1, it sets
    // m_lastApplied to 2, and load 1 then finds 1 < 2 and changes nothing.
    const int sequence = ++m_lastStarted;
    _isLoading = true;
    _errorMessage.reset();
    emit changed();

    QString failure;
    std::optional<DriverOrderList> rows;
    QByteArray answerBody;     // of an answer read anew
    bool answerRead = true;
    if (const std::optional<QString> id = driverId(); id && !id->isEmpty()) {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self)
            co_return;
        const HttpResponse response = co_await BackendApi::get(acceptancesPath(*id), token, Platform::clock().scaled(acceptancesTimeout));
        if (!self)
            co_return;
        // The same bytes as last time stand for the same rows, unless one of them was changed
        // here since (a record read anew would not hold that change).
        const bool sameAnswer = response.errorText.isEmpty() && response.status == 200
            && !m_acceptancesAnswerBody.isNull() && response.body == m_acceptancesAnswerBody
            && std::all_of(m_acceptancesAnswerRows.cbegin(), m_acceptancesAnswerRows.cend(),
                           [](const DriverOrderRef &row) { return row->revision() == 0; });
        if (sameAnswer)
            rows = m_acceptancesAnswerRows;
        else if (response.errorText.isEmpty() && response.status == 200)
            rows = DriverOrderReplies::acceptancesFromJsonBytes(response.body, &failure);
        else
            failure = ordersFailureOf(response);
        if (!sameAnswer && rows)
            answerBody = response.body;
        answerRead = !sameAnswer;
    } else {
        failure = u"no driver id is stored"_s;
    }
    // Created only after the last await, where the page is known to exist. From here on each way
    // out emits loadFinished, also that of an outdated answer; a load whose page has gone emits
    // nothing.
    const auto finished = qScopeGuard([this] { emit loadFinished(); });
    // An older answer never replaces what a newer one showed.
    if (sequence < m_lastApplied)
        co_return;
    m_lastApplied = sequence;
    // After a failure or without a driver id the remembered body becomes null and its rows empty,
    // so the next good answer is parsed anew. The comparison above asks for isNull because a null
    // QByteArray equals an empty one.
    if (answerRead) {
        m_acceptancesAnswerBody = answerBody;
        m_acceptancesAnswerRows = rows ? *rows : DriverOrderList();
    }

    if (!rows) {
        consoleLine(u"❌ Error loading accepted orders: "_s + failure);
        _errorMessage = u"Exception: "_s + failure;
        _isLoading = false;
        // A failed load empties the page's lists instead of leaving old rows beside the error. The
        // navigation state is not touched here and no check follows.
        _allOrders.clear();
        _filteredOrders.clear();
        emit changed();
        co_return;
    }

    DriverOrderList kept;
    kept.reserve(rows->size());
    for (const DriverOrderRef &row : std::as_const(*rows)) {
        // The rows of a navigation cleared as stale stay hidden until they are delivered.
        if (_clearedNavigationOrderIds.contains(row->idText()) && !DriverStatus::isDelivered(row->status()))
            continue;
        kept.append(row);
    }
    // Orders the answer brings unchanged stay the records already shown, so the cards drawn
    // from them are not made again.
    const DriverOrderList read = kept;
    // The loop below pairs the two lists by index, so keepUnchanged has to return as many rows as
    // it was given, in the same order.
    _allOrders = DriverOrderReplies::keepUnchanged(_allOrders, std::move(kept));
    // The answer's rows then stand for the records shown: the same bytes next time compare
    // nothing more.
    QHash<const DriverOrderRecord *, DriverOrderRef> shownFor;
    // Say the answer brought a2 and b2, and b2 equals the b1 already shown. Then _allOrders holds
    // a2 and b1, shownFor maps b2 to b1, and the remembered rows become a2 and b1. The raw
    // pointers used as keys stay valid because read still owns the records.
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read.at(i) != _allOrders.at(i))
            shownFor.insert(read.at(i).get(), _allOrders.at(i));
    }
    if (!shownFor.isEmpty()) {
        // Rows without an entry, such as new ones or those hidden above, fall back to themselves.
        for (DriverOrderRef &row : m_acceptancesAnswerRows)
            row = shownFor.value(row.get(), row);
    }
    _filteredOrders = _filterOrders(_allOrders);
    _isLoading = false;
    _updateActiveOrderCount();
    emit changed();
    // Comes after _filteredOrders is rebuilt, since the check looks there for the order of a
    // running session.
    _checkActiveNavigation();
}

DriverOrderList RoventoOrdersPageState::_filterOrders(const DriverOrderList &orders) const
{
    // For requests the given orders are ignored and the separately loaded list is returned.
    if (_selectedFilter == "requests"_L1)
        return _requestOrders;
    // Open is the default, so an unknown filter name also shows the open orders.
    bool (*passes)(const QString &) = DriverStatus::isOpen;
    if (_selectedFilter == "delivered"_L1)
        passes = DriverStatus::isDelivered;
    else if (_selectedFilter == "all"_L1)
        passes = DriverStatus::isVisibleInAll;
    DriverOrderList result;
    for (const DriverOrderRef &order : orders) {
        if (passes(order->status()))
            result.append(order);
    }
    return result;
}

// Answers for any filter without changing the selection, and always from _allOrders. For all it
// uses a different predicate than _filterOrders, so neither function can stand in for the other
// unchecked.
DriverOrderList RoventoOrdersPageState::_filterOrdersByType(const QString &filter) const
{
    if (filter == "requests"_L1)
        return _requestOrders;
    bool (*passes)(const QString &) = DriverStatus::isOpen;
    if (filter == "delivered"_L1)
        passes = DriverStatus::isDelivered;
    else if (filter == "all"_L1)
        passes = DriverStatus::isShownOnAllPage;
    DriverOrderList result;
    for (const DriverOrderRef &order : _allOrders) {
        if (passes(order->status()))
            result.append(order);
    }
    return result;
}

int RoventoOrdersPageState::_getOpenOrdersCount() const
{
    // Counts over _allOrders, so the selected filter has no influence. The test is isReady, not
    // the isOpen of the open filter, and the number need not match the length of that list.
    return int(std::count_if(_allOrders.cbegin(), _allOrders.cend(),
                             [](const DriverOrderRef &order) { return DriverStatus::isReady(order->status()); }));
}

void RoventoOrdersPageState::_changeFilterByIndex(int index)
{
    static const QString filters[] = {u"open"_s, u"delivered"_s, u"all"_s, u"requests"_s};
    // An index outside the table selects the first entry: 7 gives open and tab 0. The bound has to
    // follow the length of the table.
    const bool known = index >= 0 && index < 4;
    const QString &filter = filters[known ? index : 0];
    if (filter == _selectedFilter)
        return;
    // Must be set before _filterOrders runs, which reads it.
    _selectedFilter = filter;
    _selectedTabIndex = known ? index : 0;
    _filteredOrders = _filterOrders(_allOrders);
    emit changed();
    // The requests already held are shown first; this load then brings them up to date.
    if (filter == "requests"_L1)
        _loadDriverRequests();
}

// Stores no count: it ends the shown navigation once no order is open, and an empty list counts as
// such. Call it after _allOrders has its new rows or statuses, otherwise it decides on the old
// ones.
void RoventoOrdersPageState::_updateActiveOrderCount()
{
    const bool anyOpen = std::any_of(_allOrders.cbegin(), _allOrders.cend(),
                                     [](const DriverOrderRef &order) { return DriverStatus::isOpen(order->status()); });
    if (!anyOpen && _hasActiveNavigation)
        _clearActiveNavigationState();
}

void RoventoOrdersPageState::didUpdateWidget()
{
    _loadAcceptedOrders();
}

DriverOrderRef RoventoOrdersPageState::rowWithId(const DriverOrderList &list, const QString &idText)
{
    // An empty id matches nothing, not even a row that has no id itself. Among duplicates the
    // first row wins.
    if (idText.isEmpty())
        return {};
    for (const DriverOrderRef &row : list) {
        if (row->idText() == idText)
            return row;
    }
    return {};
}

// --- the list's actions ------------------------------------------------------------------------

bool RoventoOrdersPageState::_isOrderActiveInNavigation(const DriverOrderRecord &order) const
{
    if (!_hasActiveNavigation || !_activeNavigationOrder)
        return false;
    // With a multi id the single stops are not compared, so every order counts as active.
    if (_activeNavigationOrder->hasMultiId())
        return true;
    return order.sameOrder(*_activeNavigationOrder);
}

void RoventoOrdersPageState::toggleMultiSelectMode()
{
    if (_hasActiveNavigation) {
        Platform::haptics().heavyImpact();
        emit notice(NotificationType::warning, u"Complete current navigation before starting multi-select"_s);
        return;
    }
    Platform::haptics().mediumImpact();
    _isMultiSelectMode = !_isMultiSelectMode;
    // Leaving the mode drops the selection, so the next one starts empty.
    if (!_isMultiSelectMode)
        _selectedOrderIds.clear();
    emit changed();
}

void RoventoOrdersPageState::toggleOrderSelection(const DriverOrderRecord &order)
{
    const QString &id = order.idText();
    // Removal is tried before the limit is checked, so a full selection can still shrink. With
    // three selected, a tap on one of them leaves two, while a tap on a fourth gives the notice
    // and changes nothing.
    if (_selectedOrderIds.remove(id)) {
        emit changed();
        return;
    }
    if (_selectedOrderIds.size() >= 3) {
        emit notice(NotificationType::warning, localizedText(u"max3OrdersNavigation", u"Max3 Orders Navigation"_s));
        return;
    }
    _selectedOrderIds.insert(id);
    emit changed();
}
