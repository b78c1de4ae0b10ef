// The merchant's prepaid wallet: its balance and movements as the backend reports them, and
// the PDF document of one movement (the invoice of a top-up, the confirmation of any other).
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class RavevidiAccountPageState;

// One element of `transactions` in the wallet's answer.
struct WalletTransactionRecord {
    std::optional<QString> id;        // text form; none without an `id` (no document then)
    double amount = 0;                // US dollars; above 0 is money into the wallet
    QString type;                     // "topup", "payment", "refund" or anything else
    QString description;
    QString createdAt;
    QString referenceType;            // "shipping_payment" for an order's shipping
    QString referenceId;

    static WalletTransactionRecord fromJson(const QJsonObject &object);

    bool isIncoming() const { return amount > 0; }
    // `description`, else `type` in capitals.
    QString title() const;
    bool isShippingPayment() const { return referenceType == u"shipping_payment"; }
};

namespace Wallet {

// `GET /api/wallet`: on 200 with `success` true sets `_walletBalance`, `_walletTransactions`
// and `_walletLoaded` in one update; leaves them otherwise.
QCoro::Task<void> load(RavevidiAccountPageState &page);

// The day of an ISO date-time as it stands in the text (no conversion to local time);
// none when it does not parse.
std::optional<QDate> dayOf(const QString &isoDateTime);
// dd.MM.yyyy of `dayOf`; empty when it does not parse.
QString shortDate(const QString &isoDateTime);

// The first `count` transactions of the page, in the order received.
QList<WalletTransactionRecord> recent(const RavevidiAccountPageState &page, int count);
// Every shipping payment of the page, in the order received.
QList<WalletTransactionRecord> shippingInvoices(const RavevidiAccountPageState &page);

struct Document {
    bool ok = false;
    QByteArray pdf;
    QString fileName;   // "wallet_document_<id>_<ms>"
    QString error;      // the banner when not ok
};
// `GET /api/wallet/receipt/<id>`; the answer must be a PDF.
QCoro::Task<Document> fetchDocument(RavevidiAccountPageState &page, std::optional<QString> transactionId);

} // namespace Wallet
