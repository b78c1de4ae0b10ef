/*
 * Turns the backend's wallet answers into page state, display records and a downloadable PDF.
 * `load` keeps the balance and the raw JSON transactions in the account page state; `recent` and
 * `shippingInvoices` read that stored list and build fresh records on each call, so they show
 * whatever the last successful load left there. `fetchDocument` works from one transaction id and
 * reports through its return value instead of the page state. Both coroutines look at a guarded
 * pointer after each wait, because the page state can be destroyed while a request runs.
 */
#include "modules/ravevidi/payments/wallet.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/iso_date_time.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

WalletTransactionRecord WalletTransactionRecord::fromJson(const QJsonObject &object)
{
    WalletTransactionRecord record;
    record.id = Json::asText(object.value("id"_L1));
    // An empty id counts as no id, so callers can test the optional alone before they offer a
    // document.
    if (record.id && record.id->isEmpty())
        record.id.reset();
    // A missing amount becomes 0, which `isIncoming` counts as not incoming.
    record.amount = Json::number(object, {u"amount"}).value_or(0);
    record.type = Json::asText(object.value("type"_L1)).value_or(QString());
    record.description = Json::asText(object.value("description"_L1)).value_or(QString());
    record.createdAt = Json::asText(object.value("created_at"_L1)).value_or(QString());
    record.referenceType = Json::asText(object.value("reference_type"_L1)).value_or(QString());
    record.referenceId = Json::asText(object.value("reference_id"_L1)).value_or(QString());
    return record;
}

QString WalletTransactionRecord::title() const
{
    return description.isEmpty() ? type.toUpper() : description;
}

namespace Wallet {

QCoro::Task<void> load(RavevidiAccountPageState &page)
{
    // The reference would dangle if the page state died during a wait; the QPointer turns null
    // instead and is tested before `page` is used again.
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return;
    const QString path = u"/api/wallet"_s;
    const HttpResponse reply = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = reply.jsonObject();
    if (!reply.errorText.isEmpty() || !body) {
        consoleLine(u"❌ Error loading wallet: "_s + (reply.errorText.isEmpty() ? u"the answer is not JSON"_s : reply.errorText));
        co_return;
    }
    // A refused answer leaves the earlier balance and list in place and prints nothing, unlike the
    // transport or parse failure above.
    if (reply.status != 200 || body->value("success"_L1) != QJsonValue(true))
        co_return;
    page._walletBalance = Json::number(body->value("wallet"_L1).toObject(), {u"balance"}).value_or(0);
    QList<QJsonObject> transactions;
    for (const QJsonValue &entry : body->value("transactions"_L1).toArray())
        if (entry.isObject())
            transactions.append(entry.toObject());
    // Balance, list and loaded flag are set with no wait between them, and `changed` comes last,
    // so listeners see one consistent update.
    page._walletTransactions = std::move(transactions);
    page._walletLoaded = true;
    emit page.changed();
}

std::optional<QDate> dayOf(const QString &isoDateTime)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(isoDateTime);
    if (!parsed)
        return std::nullopt;
    if (!parsed->offsetSeconds)
        return parsed->date;
    // With an offset the day is taken after shifting to UTC: 2024-03-01T00:30+02:00 becomes 22:30
    // on 29 February.
    return parsed->asWritten().addSecs(-*parsed->offsetSeconds).date();
}

QString shortDate(const QString &isoDateTime)
{
    const std::optional<QDate> day = dayOf(isoDateTime);
    return day ? day->toString(u"dd.MM.yyyy"_s) : QString();
}

QList<WalletTransactionRecord> recent(const RavevidiAccountPageState &page, int count)
{
    QList<WalletTransactionRecord> list;
    // `first` requires a length within the list, so a page with 2 entries and a count of 4 yields
    // 2. The count must not be negative.
    for (const QJsonObject &entry : page._walletTransactions.first(std::min<qsizetype>(count, page._walletTransactions.size())))
        list.append(WalletTransactionRecord::fromJson(entry));
    return list;
}

QList<WalletTransactionRecord> shippingInvoices(const RavevidiAccountPageState &page)
{
    QList<WalletTransactionRecord> list;
    for (const QJsonObject &entry : page._walletTransactions) {
        WalletTransactionRecord record = WalletTransactionRecord::fromJson(entry);
        if (record.isShippingPayment())
            list.append(std::move(record));
    }
    return list;
}

QCoro::Task<Document> fetchDocument(RavevidiAccountPageState &page, std::optional<QString> transactionId)
{
    QPointer<RavevidiAccountPageState> self(&page);
    Document document;
    if (!transactionId || transactionId->isEmpty()) {
        document.error = u"Transaction ID not found"_s;
        co_return document;
    }
    const QString id = *transactionId;
    const std::optional<QString> token = co_await page._getStoredToken();
    // The result here has `ok` false and an empty `error`, as the page state it was meant for is
    // gone.
    if (!self)
        co_return document;
    if (!token) {
        document.error = localizedText(u"authenticationRequired", u"Authentication required"_s);
        co_return document;
    }
    HttpRequest request;
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/wallet/receipt/"_s + Http::segment(id));
    request.bearerToken = *token;
    const HttpResponse reply = co_await Http::send(std::move(request));
    if (!self)
        co_return document;
    if (!reply.errorText.isEmpty()) {
        document.error = u"Error downloading document: "_s + reply.errorText;
    } else if (reply.status != 200) {
        document.error = u"Failed to download document: "_s + QString::number(reply.status);
    } else if (!reply.body.startsWith("%PDF-")) {
        // A 200 answer can still carry JSON or HTML; the signature at the start of the body keeps
        // that from being saved as a PDF.
        document.error = u"Error downloading document: the answer is not a PDF"_s;
    } else {
        document.ok = true;
        document.pdf = reply.body;
        // The milliseconds give repeated downloads of one movement different file names.
        document.fileName = u"wallet_document_"_s + id + u'_'
                            + QString::number(Platform::clock().now().toMSecsSinceEpoch());
    }
    co_return document;
}

} // namespace Wallet
