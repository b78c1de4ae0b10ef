// The orders page's incoming requests (load, notifications, position, accept and reject), the
// request prices, and joining an order by its security code.
#include "modules/rovento/orders/orders_page_state.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "core/json/json_fields.h"
#include "modules/rovento/orders/request_rules.h"
#include "modules/rovento/orders/request_sheets_state.h"
#include "platform/clock.h"
#include "platform/location.h"
#include "platform/notifications.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/single_flight.h"

#include <QScopeGuard>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// None is asked for; a request that hangs still ends, so its buttons and spinner free again.
constexpr std::chrono::milliseconds requestsTimeout{20s};
constexpr std::chrono::milliseconds requestActionTimeout{20s};
// One limit serves both the GET that loads the prices and the PUT that saves them.
constexpr std::chrono::milliseconds pricingTimeout{20s};
constexpr std::chrono::milliseconds joinTimeout{20s};
constexpr std::chrono::milliseconds requestsPositionLimit{30s};

// Printed by the load but returned by the save, where it becomes the text the caller shows.
const QString missingPricingIdentity = u"Missing driver identity for pricing settings"_s;

// Load and save build their address here, so both reach the same resource. The id is encoded as
// one segment, so a slash or space stored in it cannot change the path.
QString pricingPath(const QString &driverId)
{
    return u"/api/rovento/driver/"_s + Http::segment(driverId) + u"/pricing-settings"_s;
}

// Accept and reject of a row share this key, so either one blocks the other: row 17 gives
// "driver-request:17" for both. A row without an id would share its key with every other such row;
// `_sendRequestAction` turns those away before it asks for a key.
QString requestActionKey(const DriverOrderRecord &row)
{
    return u"driver-request:"_s + row.idText();
}

// Made on first use as a child of the state, so it goes when the state goes. Call it only from
// code that acts on a row; a plain query such as `isRequestActionRunning` copes with the null
// pointer instead.
SingleFlight &requestActionsOf(RoventoOrdersPageState &state)
{
    if (!state.m_requestActions) {
        state.m_requestActions = new SingleFlight(&state);
        // Passes the start and end of an action on as a change of the page, so the row's buttons
        // are drawn anew.
        QObject::connect(state.m_requestActions, &SingleFlight::changed, &state, &RoventoOrdersPageState::changed);
    }
    return *state.m_requestActions;
}

// A refused accept, reject or save: the answer's `message`, else `fallback`; a transport error
// in its own words. Empty when the request went through (status 200, whatever the body).
QString requestActionFailure(const HttpResponse &response, const QString &fallback)
{
    // Tested before the status, so a transport error wins over whatever status the response holds.
    if (!response.errorText.isEmpty())
        return response.errorText;
    // Only 200 passes; even a 201 is treated as a refusal here, unlike in the chat's send.
    if (response.status == 200)
        return {};
    const std::optional<QJsonObject> answer = response.jsonObject();
    // A 409 whose `message` is "Already taken" gives that text; an answer that is no JSON object,
    // or has no `message`, gives the fallback, such as "Accept failed".
    return (answer ? Json::text(*answer, {u"message"}) : std::nullopt).value_or(fallback);
}

// Takes out every occurrence, not only a leading one: "Exception: Exception: taken" becomes
// "taken".
QString withoutExceptionPrefix(QString text)
{
    return text.remove(u"Exception: "_s);
}

} // namespace

// --- identity ------------------------------------------------------------------------------------

std::optional<QString> RoventoOrdersPageState::_driverIdOrUsernameForRequestsApi()
{
    return DriverRequestRules::driverIdOrUsernameForRequestsApi(Platform::preferences());
}

QString RoventoOrdersPageState::_getDriverIdForSettings()
{
    return DriverRequestRules::driverIdForSettings(Platform::preferences());
}

// --- the request list ----------------------------------------------------------------------------

QCoro::Task<void> RoventoOrdersPageState::_loadDriverRequests()
{
    // Taken before the first wait. The state can be destroyed during any `co_await`, so each one
    // is followed by a test of `self` before a member is touched.
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    _isLoadingRequests = true;
    emit changed();
    // However the load ends, the first to end takes the spinner away.
    const auto finished = qScopeGuard([self] {
        // The coroutine can outlive the state, so the guard holds the guarded pointer and not
        // `this`. It runs on each early return as well, which is why none of them resets the flag.
        if (!self)
            return;
        self->_isLoadingRequests = false;
        emit self->changed();
    });

    const std::optional<QString> segment = _driverIdOrUsernameForRequestsApi();
    if (!segment) {
        consoleLine(u"❌ Error loading driver requests: no driver id or user name is stored"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/driver-requests/"_s + Http::segment(*segment),
                                                           token, Platform::clock().scaled(requestsTimeout));
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading driver requests: "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        consoleLine(u"❌ driver-requests HTTP "_s + QString::number(response.status) + u": "_s
                    + BackendApi::bodyExcerpt(response.body));
        co_return;
    }
    // The same bytes as last time read as the same rows, unless one of them was changed here
    // since (a record read anew would not hold that change).
    const bool sameAnswer = !m_requestsAnswerBody.isNull() && response.body == m_requestsAnswerBody
        && std::all_of(m_requestsAnswerRows.cbegin(), m_requestsAnswerRows.cend(),
                       [](const DriverOrderRef &row) { return row->revision() == 0; });
    std::optional<DriverRequestRules::RequestsAnswer> parsed;
    if (sameAnswer) {
        // The cache holds the rows before the filter below, so a request handled since the last
        // load still disappears although the bytes are the same.
        parsed = DriverRequestRules::RequestsAnswer{m_requestsAnswerRows, m_requestsAnswerDriverId};
    } else {
        // Dropped before parsing, so an answer that cannot be read leaves no old rows behind for a
        // later answer to be matched with.
        m_requestsAnswerBody = QByteArray();
        m_requestsAnswerRows.clear();
        QString why;
        const std::optional<QJsonObject> answer = DriverRequestRules::decodeJsonObjectLoose(response.body, &why);
        if (!answer) {
            if (!why.isEmpty())
                consoleLine(u"❌ driver-requests json.decode: "_s + why);
            consoleLine(u"❌ driver-requests: could not parse JSON object"_s);
            co_return;
        }
        parsed = DriverRequestRules::requestsAnswerFrom(*answer);
        if (!parsed)
            co_return;
        // Body, rows and driver id belong together and are stored only after the whole answer was
        // understood; changing one alone would pair these bytes with the wrong rows.
        m_requestsAnswerBody = response.body;
        m_requestsAnswerRows = parsed->rows;
        m_requestsAnswerDriverId = parsed->resolvedDriverId;
    }

    DriverOrderList visible;
    visible.reserve(parsed->rows.size());
    // A row without an id cannot be matched with the handled ones and stays visible. It is left
    // out of `ids` below, so it is never counted as new or notified.
    for (const DriverOrderRef &row : parsed->rows) {
        // Ids compare as canonical text, so 17 and "17" are one request.
        if (row->idText().isEmpty() || !_handledRequestIds.contains(row->idText()))
            visible.append(row);
    }
    QSet<QString> ids;
    for (const DriverOrderRef &row : std::as_const(visible)) {
        if (!row->idText().isEmpty())
            ids.insert(row->idText());
    }
    QSet<QString> newIds;
    DriverOrderRef notified;
    // The first successful load only records what is there; otherwise each request already waiting
    // would be announced when the page opens. Later, known ids 17 and 18 and visible ids 18, 19
    // and 20 give 19 and 20 as new.
    if (_requestsLoadedOnce) {
        newIds = ids - _knownRequestIds;
        for (const DriverOrderRef &row : std::as_const(visible)) {
            if (newIds.contains(row->idText())) {
                // The first new row in list order stands for all of them: one notification goes
                // out per load, with the number of new ids as its count.
                notified = row;
                break;
            }
        }
    }
    if (visible.isEmpty() && !parsed->resolvedDriverId.isEmpty())
        consoleLine(u"ℹ️ driver-requests: none for driver "_s + parsed->resolvedDriverId);

    // Replaced, not merged, and only after `newIds` was taken from the old set. A request that
    // drops out of one answer and returns in a later one therefore counts as new again.
    _knownRequestIds = std::move(ids);
    _requestsLoadedOnce = true;
    // A request listed as before keeps its record, so what the tab drew from it stays (a reload
    // lands while the driver scrolls: only what changed is laid out again).
    _requestOrders = DriverOrderReplies::keepUnchanged(_requestOrders, std::move(visible));
    // Under the other filters the shown list is left as it is.
    if (_selectedFilter == "requests"_L1)
        _filteredOrders = _filterOrders(_allOrders);
    emit changed();

    // Comes last, when the rows are already shown. Nothing but the guard runs after this wait, and
    // it tests `self` on its own; the loading flag stays set until the notification call has
    // ended.
    if (notified)
        co_await _showIncomingRequestNotification(int(newIds.size()), notified);
}

// --- notifications -------------------------------------------------------------------------------

void RoventoOrdersPageState::_initRequestNotifications()
{
    QPointer<RoventoOrdersPageState> self(this);
    Notifications &service = Platform::notifications();
    // The answer may arrive after the state is gone, hence the test of `self`. After a failure
    // `_localNotifications` keeps its value, null if it was never set.
    service.initialize().then([self, &service](const QString &failure) {
        if (!failure.isEmpty()) {
            consoleLine(u"⚠️ Could not initialize local notifications: "_s + failure);
            return;
        }
        if (self)
            self->_localNotifications = &service;
    });
}

QCoro::Task<void> RoventoOrdersPageState::_showIncomingRequestNotification(int count, DriverOrderRef row)
{
    if (!row)
        co_return;
    const DriverRequestRules::NotificationText text = DriverRequestRules::incomingRequestNotification(count, *row);
    // Whole seconds since the epoch, as long as they are new; two within one second still get
    // ids of their own, so the second does not take the first's place. Kept within 31 bits.
    const quint32 seconds = quint32(Platform::clock().now().toSecsSinceEpoch() % 0x7fffffff);
    // With 1000 as the last id, a call in second 1000 gets 1001 and the next one in that second
    // 1002; a call in second 1005 gets 1005 again. After 0x7ffffffe the count goes on at 1, so an
    // id is never 0. A clock set back also just counts on.
    const quint32 id = seconds > m_lastNotificationId ? seconds : (m_lastNotificationId % 0x7ffffffe) + 1;
    // Stored before the wait below, so an overlapping call cannot take the same id.
    m_lastNotificationId = id;
    const LocalNotification notification{id, text.title, text.body};
    const QString failure = co_await Platform::notifications().show(notification);
    if (!failure.isEmpty())
        consoleLine(u"⚠️ Could not show request notification: "_s + failure);
}

// --- the driver's position -----------------------------------------------------------------------

QCoro::Task<void> RoventoOrdersPageState::_refreshDriverLocationForRequests()
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    Location &location = Platform::location();
    const bool enabled = co_await location.isLocationServiceEnabled();
    if (!self || !enabled)
        co_return;
    LocationPermission permission = co_await location.checkPermission();
    if (!self)
        co_return;
    // Only a plain Denied leads to the system's question; DeniedForever is not asked again. The
    // answer to the question then passes the same test as a permission found at once.
    if (permission == LocationPermission::Denied) {
        permission = co_await location.requestPermission();
        if (!self)
            co_return;
    }
    if (permission == LocationPermission::Denied || permission == LocationPermission::DeniedForever)
        co_return;
    const PositionResult result =
        co_await location.currentPosition(Platform::clock().scaled(requestsPositionLimit), PositionAccuracy::Medium);
    if (!self)
        co_return;
    // A failed attempt keeps the previous position, so distances may rest on an older fix until a
    // later attempt succeeds.
    if (!result.fix) {
        consoleLine(u"⚠️ Could not refresh driver location for requests: "_s + result.error);
        co_return;
    }
    _driverPosition = LatLng{result.fix->latitude, result.fix->longitude};
    emit changed();
}

// --- accept and reject ---------------------------------------------------------------------------

bool RoventoOrdersPageState::isRequestActionRunning(const DriverOrderRecord &row) const
{
    // Before the first accept or reject there is no SingleFlight, hence nothing can be running.
    return m_requestActions && m_requestActions->isInFlight(requestActionKey(row));
}

// Collects a missing driver id and a refused request in one `failure` text, so both leave through
// the same banner. A row without an id and a row already being handled return false without any
// banner.
QCoro::Task<bool> RoventoOrdersPageState::_sendRequestAction(DriverOrderRef row, QString path, QJsonObject body,
                                                             QString failedText)
{
    if (!row || row->idText().isEmpty())
        co_return false;
    // Taken before the first wait, so a second tap made while the token is being read already
    // finds the row busy.
    SingleFlight::Ticket ticket = requestActionsOf(*this).begin(requestActionKey(*row));
    if (!ticket)
        co_return false;
    QPointer<RoventoOrdersPageState> self(this);
    QString failure;
    if (const QString driver = _getDriverIdForSettings(); driver.isEmpty()) {
        failure = u"no driver id is stored"_s;
    } else {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self)
            co_return false;
        // Both ids are inserted here, replacing any value the caller put under these keys. The
        // order id goes out as the record's own JSON value, not as the canonical text used for
        // keys and banners.
        body.insert(u"orderId"_s, row->idValue());
        body.insert(u"driverId"_s, driver);
        const HttpResponse response =
            co_await BackendApi::send("POST", path, token, body, Platform::clock().scaled(requestActionTimeout));
        if (!self)
            co_return false;
        failure = requestActionFailure(response, failedText);
    }
    if (!failure.isEmpty()) {
        // Given back before the banner is emitted, so whoever reacts to the banner finds the row
        // free for another try.
        ticket.release();
        emit notice(NotificationType::error,
                    localizedText(u"errorPrefix", u"Error"_s) + u' ' + withoutExceptionPrefix(failure));
        co_return false;
    }
    ticket.succeeded();
    co_return true;
}

QCoro::Task<void> RoventoOrdersPageState::_acceptRequestOrder(DriverOrderRef row)
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    // A null row is allowed this far, because `_sendRequestAction` is what turns it down.
    const QString idText = row ? row->idText() : QString();
    if (!co_await _sendRequestAction(row, u"/api/rovento/accept-order"_s, QJsonObject(), u"Accept failed"_s))
        co_return;
    emit notice(NotificationType::success, localizedText(u"orderAccepted", u"Order Accepted"_s) + u" #"_s + idText);
    // Must come before the reload: the backend may still list the request for a moment, and
    // without the entry the row would stay on the page.
    _handledRequestIds.insert(idText);
    // The reloads run one after the other, and `self` is tested between them because the second is
    // a call on the state itself.
    co_await _loadDriverRequests();
    if (!self)
        co_return;
    co_await _loadAcceptedOrders();
}

QCoro::Task<void> RoventoOrdersPageState::_rejectRequestOrder(DriverOrderRef row)
{
    const RunningLoad running;
    const QString idText = row ? row->idText() : QString();
    // The shared helper adds `orderId` and `driverId`, so a reject sends three keys; an accept
    // starts from an empty object and sends those two alone.
    const QJsonObject reason{{u"reason"_s, u"rejected_in_orders_requests_tab"_s}};
    if (!co_await _sendRequestAction(row, u"/api/rovento/reject-order"_s, reason, u"Reject failed"_s))
        co_return;
    _handledRequestIds.insert(idText);
    emit notice(NotificationType::info, u"Order #"_s + idText + u" rejected"_s);
    // A reject adds nothing to the accepted orders, so only the requests are reloaded. No member
    // is touched after this wait, so no guarded pointer is needed.
    co_await _loadDriverRequests();
}

// --- request prices ------------------------------------------------------------------------------

bool RoventoOrdersPageState::_useMilesForPricingInput()
{
    // Any unit other than exactly "Miles" counts as kilometres.
    return AppSettings::instance().effectiveDistanceUnit() == "Miles"_L1;
}

// For display only: the page holds, loads and saves the price per kilometre. Text typed in the
// driver's unit has to pass through `_selectedDistancePriceToKm` before it reaches
// `_saveDriverPricingSettings`.
double RoventoOrdersPageState::_kmToSelectedDistancePrice(double pricePerKm)
{
    return DriverRequestRules::kmToSelectedDistancePrice(pricePerKm, _useMilesForPricingInput());
}

double RoventoOrdersPageState::_selectedDistancePriceToKm(double price)
{
    return DriverRequestRules::selectedDistancePriceToKm(price, _useMilesForPricingInput());
}

QCoro::Task<void> RoventoOrdersPageState::_loadDriverPricingSettings(bool force)
{
    // `force` overrides only the loaded flag. A forced call during a running load returns at once
    // and does not start another one afterwards.
    if (_isLoadingPricing || (_pricingLoaded && !force))
        co_return;
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    // Set before the first wait, since this flag is what keeps a second call out.
    _isLoadingPricing = true;
    emit changed();
    const auto finished = qScopeGuard([self] {
        if (!self)
            return;
        self->_isLoadingPricing = false;
        emit self->changed();
    });

    const QString driver = _getDriverIdForSettings();
    if (driver.isEmpty()) {
        consoleLine(u"❌ Error loading pricing settings: "_s + missingPricingIdentity);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(pricingPath(driver), token, Platform::clock().scaled(pricingTimeout));
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading pricing settings: "_s + response.errorText);
        co_return;
    }
    // Each failed exit leaves `_pricingLoaded` as it was: after a failed first load the next plain
    // call asks again, while a failed forced reload keeps the earlier prices as loaded.
    if (response.status != 200)
        co_return;
    const std::optional<QJsonObject> answer = response.jsonObject();
    if (!answer) {
        consoleLine(u"❌ Error loading pricing settings: the answer is not a JSON object"_s);
        co_return;
    }
    const DriverRequestRules::PricingAnswer pricing = DriverRequestRules::pricingAnswerFrom(*answer);
    if (!pricing.counts)
        co_return;
    if (pricing.failure) {
        consoleLine(u"❌ Error loading pricing settings: "_s + *pricing.failure);
        co_return;
    }
    // All three are set without a wait in between, so a listener of `changed` never sees a new
    // price beside an old one. The guard then emits once more, when the loading flag is cleared.
    _pricePerKm = pricing.pricePerKm;
    _cleaningCertificatePrice = pricing.cleaningCertificatePrice;
    _pricingLoaded = true;
    emit changed();
}

// Shows no banner itself; the caller gets the text. `pricePerKm` has to be in kilometres already,
// whatever unit the driver typed.
QCoro::Task<std::optional<QString>> RoventoOrdersPageState::_saveDriverPricingSettings(double pricePerKm,
                                                                                      double cleaningCertificatePrice)
{
    const QString driver = _getDriverIdForSettings();
    if (driver.isEmpty())
        co_return missingPricingIdentity;
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // Nothing has been sent at this point, so reporting a failure is true even though nobody may
    // be left to read it.
    if (!self)
        co_return u"Failed to save settings"_s;
    const QJsonObject body{{u"price_per_km"_s, pricePerKm}, {u"cleaning_certificate_price"_s, cleaningCertificatePrice}};
    const HttpResponse response =
        co_await BackendApi::send("PUT", pricingPath(driver), token, body, Platform::clock().scaled(pricingTimeout));
    // Judged before `self` is tested: once the request was sent, the caller learns its real
    // outcome even if the page is gone, and only the update of the members is skipped.
    const QString failure = requestActionFailure(response, u"Failed to save settings"_s);
    if (!failure.isEmpty())
        co_return failure;
    if (self) {
        // The page takes the values it sent, not any the answer may hold. With `_pricingLoaded`
        // set, the next plain load is skipped and these values stay.
        _pricePerKm = pricePerKm;
        _cleaningCertificatePrice = cleaningCertificatePrice;
        _pricingLoaded = true;
        emit changed();
    }
    co_return std::nullopt;
}

void RoventoOrdersPageState::_showRequestPricingSettingsSheet(bool isLight)
{
    // Calling an empty std::function throws, so a hook that was not set has to be tested first.
    if (hooks.showRequestPricingSettingsSheet)
        hooks.showRequestPricingSettingsSheet(isLight);
}

// --- join by code --------------------------------------------------------------------------------

void RoventoOrdersPageState::_showJoinOrderDialog(bool isLight)
{
    if (hooks.showJoinOrderDialog)
        hooks.showJoinOrderDialog(isLight);
}

QCoro::Task<void> RoventoOrdersPageState::_joinOrderBySecurityCode(QPointer<JoinOrderSheetState> sheet, QString code)
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    DriverRequestRules::JoinOutcome outcome;
    const std::optional<QString> driver = driverId();
    // `driverId()` can return a stored but empty text; it is refused here like a missing one, and
    // no request is sent.
    if (!driver || driver->isEmpty()) {
        outcome.failure = u"no driver id is stored"_s;
        consoleLine(u"❌ Error joining order: "_s + outcome.failure);
    } else {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self)
            co_return;
        const QJsonObject body{{u"security_code"_s, code}, {u"driver_id"_s, *driver}};
        const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento/orders/join"_s, token, body,
                                                                Platform::clock().scaled(joinTimeout));
        if (!self)
            co_return;
        outcome = DriverRequestRules::joinOutcomeOf(response.status, response.body, response.errorText);
        if (!outcome.orderId)
            // The refusal's words may repeat the code: the console gets the status alone.
            consoleLine(u"❌ Error joining order: "_s
                        + (response.errorText.isEmpty() ? u"HTTP "_s + QString::number(response.status) : response.errorText));
    }
    // An order id is the only sign of success. Its absence covers both the missing driver id,
    // where nothing was sent, and a refused or failed request.
    if (!outcome.orderId) {
        if (sheet) {
            const DriverRequestRules::BannerText banner = DriverRequestRules::joinFailureBanner(outcome.failure);
            emit notice(NotificationType::error, localizedText(banner.key, QString::fromUtf16(banner.english)));
        }
        co_return;
    }
    // The driver may have closed the sheet during the request. The order is joined all the same,
    // so the reload and the success banner still follow.
    if (sheet)
        sheet->close();
    // Awaited before the banner, so the list has been asked for again by the time the success is
    // announced. The banner does not depend on how that reload ended.
    co_await _loadAcceptedOrders();
    if (!self)
        co_return;
    emit notice(NotificationType::success, localizedText(u"orderJoinedSuccessfully", u"Order joined successfully!"_s)
                                               + u" (#"_s + *outcome.orderId + u')');
}
