/*
 * Fetches what the sheet shows, keeps the chosen way to pay and sends the payment. Loading starts
 * on construction and runs in two steps, cost then saved methods, each ending in `changed`. Both
 * coroutines can outlive the object: load() stops once it is gone, while pay() carries its request
 * through and still informs the page.
 */
#include "modules/ravevidi/orders/pay_driver_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/backend_api.h"

using namespace Qt::Literals::StringLiterals;

PayDriverState::PayDriverState(OrdersPageState *page, OrderRef order, QObject *parent)
    : QObject(parent), m_page(page), m_order(std::move(order))
{
    load();
}

QCoro::Task<void> PayDriverState::load()
{
    // The object can be deleted during any wait below, so `self` is checked after each one before
    // a member is touched. The order id and the paths are copied into locals beforehand.
    QPointer<PayDriverState> self(this);
    const QString id = m_order->idText();
    const QString acceptancePath = u"/api/ravevidi/orders/"_s + Http::segment(id) + u"/driver-acceptance"_s;
    const QString methodsPath = u"/api/ravevidi/payment-methods"_s;
    shippingCost = m_order->shippingCost();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // A cost of 12.5 on the order skips this request; a missing cost or 0 asks the driver's
    // acceptance.
    if (!shippingCost || *shippingCost == 0) {
        const HttpResponse acceptance = co_await BackendApi::get(acceptancePath, token);
        if (!self)
            co_return;
        const std::optional<QJsonObject> body = acceptance.jsonObject();
        if (acceptance.status == 200 && body && body->value("driverAcceptance"_L1).isObject()) {
            // The order's own value is replaced only if the acceptance has the cost under either
            // spelling; otherwise 0 or nothing stays.
            const QJsonObject driverAcceptance = body->value("driverAcceptance"_L1).toObject();
            if (driverAcceptance.contains("shipping_cost"_L1) || driverAcceptance.contains("shippingCost"_L1))
                shippingCost = OrderDriverRecord::shippingCostOf(*body);
        } else {
            consoleLine(u"❌ Shipping cost of order "_s + id + u" not found: "_s
                        + (acceptance.errorText.isEmpty() ? QString::number(acceptance.status) : acceptance.errorText));
        }
        emit changed();
    }
    const HttpResponse reply = co_await BackendApi::get(methodsPath, token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = reply.jsonObject();
    const auto list = reply.status == 200 && body ? PaymentMethodRecord::listFromReply(*body) : std::nullopt;
    if (list)
        methods = *list;
    else
        consoleLine(u"❌ Saved payment methods not loaded: "_s
                    + (reply.errorText.isEmpty() ? QString::number(reply.status) : reply.errorText));
    // Set after a failed request as well: it tells that loading ended, not that it worked.
    loaded = true;
    emit changed();
}

void PayDriverState::select(const QString &choice)
{
    selection = choice;
    emit changed();
}

Json::Ordered PayDriverState::paymentBody() const
{
    const PreferenceStore &preferences = Platform::preferences();
    // The second key counts only when the first has no value; with neither, the name is sent
    // empty.
    const QString seller = preferences.string(u"username"_s)
                               .value_or(preferences.string(u"seller_username"_s).value_or(QString()));
    Json::Ordered body{{u"seller_username"_s, seller},
                       {u"payment_type"_s, selection == walletSelection ? u"wallet"_s : u"card"_s}};
    if (selection != walletSelection) {
        // "saved_pm_7" loses its six-character prefix and is sent as "pm_7".
        QString method = selection;
        if (method.startsWith(u"saved_"_s))
            method.remove(0, 6);
        body.insert(u"payment_method_id"_s, method);
    }
    return body;
}

QCoro::Task<void> PayDriverState::pay()
{
    if (busy || !m_page)
        co_return;
    // The page's guard, not this sheet's flag, keeps a second sheet of the order from paying too.
    SingleFlight::Ticket ticket = m_page->_moneyActions.begin(OrdersPageState::shippingPaymentKey(m_order->idText()));
    // No ticket means a payment for this order is running or went through. The ticket lives in the
    // coroutine, so closing the sheet does not release it early.
    if (!ticket)
        co_return;
    QPointer<PayDriverState> self(this);
    busy = true;
    message.reset();
    emit changed();
    // The body is fixed before the first wait: choosing another row afterwards does not alter this
    // payment.
    const Json::Ordered body = paymentBody();
    const QPointer<OrdersPageState> page = m_page;
    const QString path = u"/api/rovento/orders/"_s + Http::segment(m_order->idText()) + u"/pay-shipping"_s;
    consoleLine(u"💳 Paying the driver's shipping of order "_s + m_order->idText() + u" by "_s
                + (selection == walletSelection ? u"wallet"_s : u"card"_s));
    // There is no `self` check between these two waits: they use locals only, so the payment is
    // sent even if the sheet closes in between.
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("POST"), path, token, body);
    // The page and its list learn of a payment even when this sheet was closed meanwhile.
    const std::optional<QJsonObject> reply = response.jsonObject();
    // The flags in the body decide, not the HTTP status, and only a JSON true counts. An order
    // that was already paid ends as a success too.
    const bool succeeded = reply && (reply->value("success"_L1) == QJsonValue(true)
                                     || reply->value("already_paid"_L1) == QJsonValue(true));
    consoleLine(u"💳 Driver payment reply: "_s
                + (response.errorText.isEmpty() ? QString::number(response.status) : response.errorText));
    if (succeeded) {
        // Comes before the `self` check, so the order is marked as paid even without its sheet.
        ticket.succeeded();
        if (page) {
            page->announce(NotificationType::success, u"Driver payment confirmed!"_s);
            page->_loadOrders();
        }
        if (self) {
            busy = false;
            emit paid();
        }
        co_return;
    }
    if (!self)
        co_return;
    busy = false;
    // A transport error wins over the body. Without one, {"success": false, "message": "Card
    // declined"} shows "Card declined", and a reply with no message shows the general text.
    if (!response.errorText.isEmpty())
        message = u"Payment failed: "_s + response.errorText;
    else if (!reply)
        message = u"Payment failed: the reply is not JSON"_s;
    else
        message = Json::asText(reply->value("message"_L1)).value_or(u"Payment failed"_s);
    emit changed();
}
