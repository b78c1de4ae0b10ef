/*
 * Loads the shipping payments due and the default way of paying drivers, pays single orders from
 * the wallet and saves a new default. The loaders write into the page's fields and emit its
 * `changed`; the subtitles and `pending` read those fields or the lists made from them.
 * `ShippingPaymentsPart` adds what is under way: `pay` holds a ticket of the page's guard per
 * order, and `saveDefault` numbers its requests so that only the latest one counts. Each coroutine
 * checks after its waits that the page or the part still exists before it writes to it.
 */
#include "modules/ravevidi/payments/shipping_payments.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "modules/ravevidi/payments/wallet.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// The id is read first because the product name falls back on it: without a name, order "42"
// becomes "Order #42". A missing cost reads as 0.
PendingShippingPaymentRecord PendingShippingPaymentRecord::fromJson(const QJsonObject &object)
{
    PendingShippingPaymentRecord record;
    record.orderId = Json::asText(object.value("order_id"_L1)).value_or(QString());
    record.productName = Json::asText(object.value("product_name"_L1)).value_or(u"Order #"_s + record.orderId);
    record.shippingCost = Json::number(object, {u"shipping_cost"}).value_or(0);
    record.incoterm = Json::asText(object.value("incoterm"_L1)).value_or(QString());
    record.date = Json::asText(object.value("date"_L1)).value_or(QString());
    return record;
}

namespace ShippingPayments {

namespace {

QString failureOf(const HttpResponse &reply)
{
    return reply.errorText.isEmpty() ? u"the answer is not JSON"_s : reply.errorText;
}

} // namespace

// Replaces the list only on a full success; without a token, or after a failed or refused request,
// the list shown before stays.
QCoro::Task<void> loadPending(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return;
    const QString path = u"/api/wallet/pending-shipping"_s;
    const HttpResponse reply = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = reply.jsonObject();
    if (!body) {
        consoleLine(u"❌ Error loading pending shipping payments: "_s + failureOf(reply));
        co_return;
    }
    // `success` has to be the JSON value true; a missing field or the string "true" leaves the
    // list alone.
    if (reply.status != 200 || body->value("success"_L1) != QJsonValue(true))
        co_return;
    QList<QJsonObject> list;
    // A missing `pending_payments` reads as an empty array and so clears the list, and elements
    // that are no objects are dropped.
    for (const QJsonValue &entry : body->value("pending_payments"_L1).toArray())
        if (entry.isObject())
            list.append(entry.toObject());
    page._pendingShippingPayments = std::move(list);
    emit page.changed();
}

QCoro::Task<void> loadDefaults(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return;
    // A QCoro task starts running when it is created, so both requests are under way before the
    // first is awaited, and the waits overlap instead of adding up.
    QCoro::Task<HttpResponse> defaultsRequest = BackendApi::get(u"/api/wallet/defaults"_s, token);
    QCoro::Task<QList<PaymentMethodRecord>> methodsRequest = SavedPaymentMethods::load(page);
    const HttpResponse reply = co_await std::move(defaultsRequest);
    const QList<PaymentMethodRecord> methods = co_await std::move(methodsRequest);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = reply.jsonObject();
    // Returns before either field is written, so the methods fetched alongside are discarded too.
    if (!body) {
        consoleLine(u"❌ Error loading payment defaults: "_s + failureOf(reply));
        co_return;
    }
    if (reply.status == 200) {
        // A missing or null value means that no default was chosen and reads as "wallet"; a value
        // that has no text form becomes an empty string.
        const QJsonValue value = body->value("default_payment_shipping"_L1);
        page._defaultPaymentShipping = value.isUndefined() || value.isNull()
                                           ? u"wallet"_s
                                           : Json::asText(value).value_or(QString());
    }
    // Reached with other statuses as well: an error answer with a JSON body keeps the old default
    // but still stores the methods.
    QList<QJsonObject> saved;
    for (const PaymentMethodRecord &method : methods)
        saved.append(method.toJson());
    page._savedPaymentMethods = std::move(saved);
    emit page.changed();
}

QList<PendingShippingPaymentRecord> pending(const RavevidiAccountPageState &page)
{
    QList<PendingShippingPaymentRecord> list;
    for (const QJsonObject &entry : page._pendingShippingPayments)
        list.append(PendingShippingPaymentRecord::fromJson(entry));
    return list;
}

// Compares in lower case, so "SEPA_Debit" is also "SEPA"; a type not listed here is shown in
// capitals, "wire" as "WIRE".
QString kindLabel(const QString &type)
{
    const QString lower = type.toLower();
    if (lower == "sepa"_L1 || lower == "sepa_debit"_L1)
        return u"SEPA"_s;
    if (lower == "us_bank_account"_L1 || lower == "ach"_L1)
        return u"ACH"_s;
    if (lower == "card"_L1)
        return u"Card"_s;
    return type.toUpper();
}

QString savedMethodSubtitle(const QList<PaymentMethodRecord> &methods)
{
    if (methods.isEmpty())
        return localizedText(u"noPaymentMethodOnFile", u"No payment method on file"_s);
    // Only the first method is described. Blank parts are left out together with their separator:
    // without a bank name, last four "3000" and type "ach" read "•••• 3000  ·  ACH".
    const PaymentMethodRecord &first = methods.first();
    QStringList parts;
    if (!first.bankName.trimmed().isEmpty())
        parts.append(first.bankName.trimmed());
    if (!first.last4.trimmed().isEmpty())
        parts.append(u"•••• "_s + first.last4.trimmed());
    parts.append(kindLabel(first.type));
    return parts.join(u"  ·  "_s);
}

QString walletSubtitle(const RavevidiAccountPageState &page)
{
    // The missing method is tested before the balance, because the wallet option needs one as
    // fallback however much the wallet holds. Until `_walletLoaded` is set, the text names no
    // amount.
    if (page._savedPaymentMethods.isEmpty())
        return localizedText(u"bankAccountRequiredAsFallback", u"Bank account required as fallback"_s);
    if (!page._walletLoaded)
        return localizedText(u"remainderChargedFromBank", u"Remainder charged from bank"_s);
    return localizedText(u"walletBalanceLabel", u"Balance"_s) + u": "_s
           + AppSettings::instance().formatCurrency(page._walletBalance) + u"  ·  "_s
           + localizedText(u"remainderFromBank", u"remainder from bank"_s);
}

} // namespace ShippingPayments

using ShippingPayments::PayOutcome;

// The page is the parent and deletes the part, so `m_page` may be used after a wait as soon as the
// part itself is known to exist.
ShippingPaymentsPart::ShippingPaymentsPart(RavevidiAccountPageState &page) : QObject(&page), m_page(page) {}

// Asks the page's guard and not a list of its own, so a payment begun elsewhere under the same key
// counts too.
bool ShippingPaymentsPart::isPaying(const QString &orderId) const
{
    return m_page._moneyActions.isInFlight(RavevidiAccountPageState::walletShippingKey(orderId));
}

QCoro::Task<PayOutcome> ShippingPaymentsPart::pay(QString orderId, double cost)
{
    // The page's guard: a second tap, from this list or another, sends nothing.
    SingleFlight::Ticket ticket = m_page._moneyActions.begin(RavevidiAccountPageState::walletShippingKey(orderId));
    if (!ticket)
        co_return PayOutcome{PayOutcome::Kind::alreadyRunning, {}};
    QPointer<ShippingPaymentsPart> self(this);
    emit changed();
    const QString path = u"/api/wallet/pay-shipping/"_s + Http::segment(orderId);
    const QByteArray post = "POST";
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return {};
    const HttpResponse reply = co_await BackendApi::send(post, path, token);
    if (!self)
        co_return {};
    // The ticket is settled before `changed` goes out, so a slot that calls `isPaying` meets the
    // guard's new state. Any answer other than a 200 with `success` true releases it.
    const std::optional<QJsonObject> body = reply.jsonObject();
    if (body && reply.status == 200 && body->value("success"_L1) == QJsonValue(true))
        ticket.succeeded();
    else
        ticket.release();
    emit changed();
    // Comes before the test for 402: without a JSON body even that status is reported as `failed`,
    // not as `insufficientBalance`.
    if (!body) {
        co_return PayOutcome{PayOutcome::Kind::failed,
                             localizedText(u"error", u"Error"_s) + u": "_s + ShippingPayments::failureOf(reply)};
    }
    if (reply.status == 200 && body->value("success"_L1) == QJsonValue(true)) {
        m_page._walletBalance = Json::number(*body, {u"balance"}).value_or(0);
        // Ids are compared through `fromJson`, the same conversion that `pending` uses for the ids
        // it hands out.
        m_page._pendingShippingPayments.removeIf([&](const QJsonObject &entry) {
            return PendingShippingPaymentRecord::fromJson(entry).orderId == orderId;
        });
        emit m_page.changed();
        // Built before the last wait; after it nothing of the part is touched, so no further
        // `self` check is needed.
        const QString message = localizedText(u"walletShippingAuthorizedPrefix", u"Shipping payment authorized for Order"_s)
                                + u" #"_s + orderId + u" · "_s + AppSettings::instance().formatCurrency(cost) + u' '
                                + localizedText(u"walletDeductedSuffix", u"deducted"_s);
        co_await Wallet::load(m_page);
        co_return PayOutcome{PayOutcome::Kind::paid, message};
    }
    if (reply.status == 402)
        co_return PayOutcome{PayOutcome::Kind::insufficientBalance,
                             localizedText(u"walletInsufficientBalanceTopup",
                                           u"Insufficient wallet balance. Please top up first."_s)};
    // Also reached by a 200 without `success` true; the backend's own words win over the general
    // text.
    const QString error = body->value("error"_L1).toString();
    co_return PayOutcome{PayOutcome::Kind::refused,
                         error.isEmpty() ? localizedText(u"walletPaymentFailed", u"Payment failed"_s) : error};
}

QCoro::Task<std::optional<QString>> ShippingPaymentsPart::saveDefault(QString value)
{
    QPointer<ShippingPaymentsPart> self(this);
    // Saves may overlap. If "wallet" is request 1 and "card" request 2, a late answer to 1 finds
    // the counter at 2 and so neither sets the default nor clears the mark that "card" is being
    // saved.
    const int request = ++m_defaultRequest;
    m_savingDefault = value;
    emit changed();
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return std::nullopt;
    std::optional<QString> failure;
    // No early return here, because the mark set above still has to be cleared at the end.
    if (!token) {
        failure = localizedText(u"authenticationRequired", u"Authentication required"_s);
    } else {
        const QByteArray put = "PUT";
        const QString path = u"/api/wallet/defaults"_s;
        const Json::Ordered change{{u"default_payment_shipping"_s, value}};
        const HttpResponse reply = co_await BackendApi::send(put, path, token, change);
        if (!self)
            co_return std::nullopt;
        const std::optional<QJsonObject> body = reply.jsonObject();
        // Only an explicit false refuses: an answer without `success` counts as saved, unlike in
        // `pay`.
        if (reply.status == 200 && body && body->value("success"_L1) != QJsonValue(false)) {
            if (request == m_defaultRequest) {
                m_page._defaultPaymentShipping = value;
                emit m_page.changed();
            }
        } else {
            const QString why = reply.errorText.isEmpty() ? u"Server error: "_s + QString::number(reply.status) : reply.errorText;
            consoleLine(u"❌ Error saving shipping payment default: "_s + why);
            failure = u"Could not save how drivers are paid: "_s + why;
        }
    }
    if (request == m_defaultRequest)
        m_savingDefault.clear();
    emit changed();
    co_return failure;
}
