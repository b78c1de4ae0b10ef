// The order's tools opened from its details sheet: issue and accident reports, and the order
// chat's fetch and send.
#include "modules/rovento/orders/orders_page_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/location.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Status 200 or 201 and `success` true; otherwise the reason for the console.
std::optional<QString> reportRefusalOf(const HttpResponse &response)
{
    // An empty result means the report was accepted, so callers test for a refusal and not for
    // success. The checks run from transport to status to body, and the first that fails supplies
    // the reason.
    if (!response.errorText.isEmpty())
        return response.errorText;
    if (response.status != 200 && response.status != 201)
        return u"HTTP "_s + QString::number(response.status) + u": "_s + BackendApi::bodyExcerpt(response.body);
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        return u"the answer is not a JSON object"_s;
    // `success` must be the boolean true; a missing key is refused like false. The message is cut
    // to 200 characters for the console.
    if (body->value(u"success") != QJsonValue(true)) {
        const QString message = body->value(u"message").toString();
        return u"API returned success=false: "_s + (message.isEmpty() ? u"Unknown error"_s : message.left(200));
    }
    return std::nullopt;
}

// The position for an accident report, when the service is on and the driver allows it.
QCoro::Task<std::optional<PositionFix>> accidentPosition(std::chrono::milliseconds timeLimit)
{
    Location &location = Platform::location();
    // With the service switched off no position can come, so the driver is not bothered with a
    // permission question.
    if (!co_await location.isLocationServiceEnabled())
        co_return std::nullopt;
    LocationPermission permission = co_await location.checkPermission();
    // The driver is asked only when the permission is plainly denied; any other state is judged as
    // it stands by the next check.
    if (permission == LocationPermission::Denied)
        permission = co_await location.requestPermission();
    if (permission != LocationPermission::WhileInUse && permission != LocationPermission::Always)
        co_return std::nullopt;
    const PositionResult result = co_await location.currentPosition(timeLimit, PositionAccuracy::High);
    // A failed fix is only logged. The empty result travels on, and the accident is reported
    // without coordinates.
    if (!result.fix)
        consoleLine(u"⚠️ Could not get GPS location: "_s + result.error);
    co_return result.fix;
}

} // namespace

// Opens the sheet through a hook and returns at once; the driver's choice arrives later in the
// callback. Without an order or a connected hook nothing happens.
void RoventoOrdersPageState::_showReportIssueBottomSheet(DriverOrderRef order, bool isLight)
{
    if (!order || !hooks.showReportIssueSheet)
        return;
    QPointer<RoventoOrdersPageState> self(this);
    hooks.showReportIssueSheet(order, isLight, OrderDetailsRules::issueKindsFor(order->status()),
                               [self, order, isLight](OrderDetailsRules::IssueKind kind) {
                                   // The page may be gone by the time a kind is chosen, and the
                                   // QPointer is null then.
                                   if (!self)
                                       return;
                                   // An accident gets its own sheet and its own endpoint, so it
                                   // never goes out as an ordinary issue report. For the other
                                   // kinds the returned task is dropped, which is fine because a
                                   // QCoro task starts running when called.
                                   if (kind == OrderDetailsRules::IssueKind::truckAccident)
                                       self->_showTruckAccidentModal(order, isLight);
                                   else
                                       self->_handleIssueReport(order, kind);
                               });
}

// Sends one report and tells the driver the outcome through `notice`. Each failure shows the same
// banner text, while the exact reason goes to the console only.
QCoro::Task<void> RoventoOrdersPageState::_handleIssueReport(DriverOrderRef order, OrderDetailsRules::IssueKind kind)
{
    if (!order)
        co_return;
    // The page can be destroyed during any co_await, so `self` is tested after each one before a
    // member or signal is touched. A new wait needs the same test.
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const QString driver = _getDriverIdForSettings();
    // No banner text of its own: "Error: " and the kind, in the driver's language.
    const QString failedText = localizedText(u"errorPrefix", u"Error"_s) + u": "_s + OrderDetailsRules::issueTitle(kind);
    if (driver.isEmpty()) {
        consoleLine(u"❌ Error reporting issue: no driver is signed in"_s);
        emit notice(NotificationType::error, failedText);
        co_return;
    }
    // The body, with its timestamp, is built before the first wait, so the report carries the time
    // of the driver's choice and not that of a slow request.
    const QJsonObject body = OrderDetailsRules::issueReportBody(order->idValue(), driver, kind, Platform::clock().now());
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento/report-issue"_s, token, body,
                                                            Platform::clock().scaled(reportTimeout));
    if (!self)
        co_return;
    // The driver is told it was reported only once the backend has it.
    if (const std::optional<QString> refusal = reportRefusalOf(response)) {
        consoleLine(u"❌ Error reporting issue: "_s + *refusal);
        emit notice(NotificationType::error, failedText);
        co_return;
    }
    consoleLine(u"✅ Issue reported for order "_s + order->idText());
    emit notice(NotificationType::info, localizedText(u"issueReported", u"Issue reported"_s) + u": "_s +
                                            OrderDetailsRules::issueTitle(kind));
}

// Nothing is sent on opening: the report leaves only when the sheet runs the callback. The page
// may have closed by then, hence the guarded pointer.
void RoventoOrdersPageState::_showTruckAccidentModal(DriverOrderRef order, bool isLight)
{
    if (!order || !hooks.showTruckAccidentSheet)
        return;
    QPointer<RoventoOrdersPageState> self(this);
    hooks.showTruckAccidentSheet(order, isLight, [self, order] {
        if (self)
            self->_processTruckAccident(order);
    });
}

// Runs in a fixed order: position, token, request, then a reload of the accepted orders. A missing
// position does not stop the report, but a missing driver or a refusal ends it with an error
// banner and without the reload.
QCoro::Task<void> RoventoOrdersPageState::_processTruckAccident(DriverOrderRef order)
{
    if (!order)
        co_return;
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const QString driver = _getDriverIdForSettings();
    const QString failedText = localizedText(u"failedProcessAccidentReport", u"Failed Process Accident Report"_s);
    if (driver.isEmpty()) {
        consoleLine(u"❌ Error processing truck accident: no driver is signed in"_s);
        emit notice(NotificationType::error, failedText);
        co_return;
    }
    // Shown before the position is requested, because permission questions and the search for a
    // fix can take a while and the driver should see that something is happening.
    emit notice(NotificationType::warning, localizedText(u"processingAccidentReport", u"Processing Accident Report"_s));

    const std::optional<PositionFix> fix = co_await accidentPosition(Platform::clock().scaled(positionTimeLimit));
    if (!self)
        co_return;
    // Built only after the position is settled, so the timestamp is later than the driver's
    // confirmation by the time that search took.
    const QJsonObject body = OrderDetailsRules::accidentReportBody(order->idValue(), driver, fix, Platform::clock().now());
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento/truck-accident"_s, token, body,
                                                            Platform::clock().scaled(reportTimeout));
    if (!self)
        co_return;
    if (const std::optional<QString> refusal = reportRefusalOf(response)) {
        consoleLine(u"❌ Error processing truck accident: "_s + *refusal);
        emit notice(NotificationType::error, failedText);
        co_return;
    }
    // The text to look up is the whole English sentence itself, so changing the wording of the key
    // breaks its translations.
    emit notice(NotificationType::success, localizedText(u"Accident reported • Customer notified • Order reposted",
                                                         u"Accident reported • Customer notified • Order reposted"_s));
    // Reloaded because the accident changes which orders the driver holds. This comes last, and no
    // member is used after the wait.
    co_await _loadAcceptedOrders();
}

void RoventoOrdersPageState::_showMessageBottomSheet(DriverOrderRef order, bool isLight, QString partnerName,
                                                     QString partnerType)
{
    if (order && hooks.showMessageSheet)
        hooks.showMessageSheet(order, isLight, partnerName, partnerType);
}

// The result is an empty list both when the chat has no messages and when the fetch fails. The
// parameters are taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<QList<MessageRecord>> RoventoOrdersPageState::_fetchOrderMessages(QJsonValue orderId, QString partnerType)
{
    Q_UNUSED(partnerType);
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const std::optional<QString> id = Json::asText(orderId);
    // Without an id the path would end at its last slash and name no order, so no request is made.
    if (!id || id->isEmpty())
        co_return {};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return {};
    const HttpResponse response = co_await BackendApi::get(u"/api/messages/order/"_s + Http::segment(*id), token,
                                                           Platform::clock().scaled(reportTimeout));
    if (!self)
        co_return {};
    // Transport errors are logged here; an answer with a bad status or shape is turned into an
    // empty list below without a console line.
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error fetching messages: "_s + response.errorText);
        co_return {};
    }
    co_return OrderDetailsRules::orderMessagesOf(response).value_or(QList<MessageRecord>());
}

// True only once the backend has confirmed the message; each failure is logged and gives false,
// and no banner is shown from here. The sender is the signed-in driver, and `partnerType` names
// the receiving side.
QCoro::Task<bool> RoventoOrdersPageState::_sendMessage(QString text, QJsonValue orderId, QString partnerType)
{
    QPointer<RoventoOrdersPageState> self(this);
    const RunningLoad running;
    const QString sender = _getDriverIdForSettings();
    if (sender.isEmpty()) {
        consoleLine(u"❌ Error sending message: no driver is signed in"_s);
        co_return false;
    }
    // The order id goes out as the JSON value it came in, so a number stays a number. The sender
    // type "driver" is the same word isOwnMessage looks for when the chat is read back.
    const QJsonObject body{{u"sender_id"_s, sender},
                           {u"sender_type"_s, u"driver"_s},
                           {u"recipient_type"_s, partnerType},
                           {u"order_id"_s, orderId},
                           {u"message"_s, text.trimmed()}};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return false;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/messages/send"_s, token, body,
                                                            Platform::clock().scaled(reportTimeout));
    if (!self)
        co_return false;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error sending message: "_s + response.errorText);
        co_return false;
    }
    if (response.status != 200 && response.status != 201) {
        consoleLine(u"❌ Failed to send message: HTTP "_s + QString::number(response.status));
        co_return false;
    }
    const std::optional<QJsonObject> answer = response.jsonObject();
    // A 200 or 201 alone is not enough: the body must be JSON with `success` as the boolean true.
    if (!answer || answer->value(u"success") != QJsonValue(true)) {
        consoleLine(u"⚠️ API returned success: false"_s);
        co_return false;
    }
    consoleLine(u"✅ Message sent successfully"_s);
    co_return true;
}
