// Shipping costs the merchant pays drivers: the payments due (authorised one by one from the
// wallet), and the default by which drivers are paid ("wallet" or "card").
#pragma once

#include "modules/ravevidi/records/payment_method_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class RavevidiAccountPageState;

// One element of `pending_payments`.
struct PendingShippingPaymentRecord {
    QString orderId;          // text form; empty when missing
    QString productName;      // "Order #<id>" when missing
    double shippingCost = 0;  // US dollars
    QString incoterm;
    QString date;             // ISO date-time as received

    static PendingShippingPaymentRecord fromJson(const QJsonObject &object);
};

namespace ShippingPayments {

// `GET /api/wallet/pending-shipping` into `_pendingShippingPayments` (on 200 with `success`).
QCoro::Task<void> loadPending(RavevidiAccountPageState &page);
// `GET /api/wallet/defaults` and the saved methods together: `_defaultPaymentShipping` from a
// 200 answer, `_savedPaymentMethods` in every case; nothing changes on a failed exchange.
QCoro::Task<void> loadDefaults(RavevidiAccountPageState &page);

QList<PendingShippingPaymentRecord> pending(const RavevidiAccountPageState &page);

// The kind label of a saved method for the driver payment option.
QString kindLabel(const QString &type);
// The saved-method option's subtitle: bank name, masked last digits and kind.
QString savedMethodSubtitle(const QList<PaymentMethodRecord> &methods);
// The wallet option's subtitle.
QString walletSubtitle(const RavevidiAccountPageState &page);

struct PayOutcome {
    enum class Kind { paid, insufficientBalance, refused, failed, alreadyRunning } kind = Kind::failed;
    QString message;    // the banner
};

} // namespace ShippingPayments

// The shipping payments and the default while the payment settings sheet is open: which
// orders are being paid (their buttons are disabled meanwhile) and which default is being
// saved. Lives as a part of the page's state.
class ShippingPaymentsPart final : public QObject {
    Q_OBJECT

public:
    explicit ShippingPaymentsPart(RavevidiAccountPageState &page);

    // `POST /api/wallet/pay-shipping/<id>`; on success the balance, the list and the wallet
    // are brought up to date. Does nothing while that order's payment runs.
    QCoro::Task<ShippingPayments::PayOutcome> pay(QString orderId, double cost);
    bool isPaying(const QString &orderId) const;

    // `PUT /api/wallet/defaults`; `_defaultPaymentShipping` changes once the backend confirmed.
    // The banner on failure; none when it succeeded.
    QCoro::Task<std::optional<QString>> saveDefault(QString value);
    // The default being saved; empty when none is.
    QString savingDefault() const { return m_savingDefault; }

signals:
    void changed();

private:
    RavevidiAccountPageState &m_page;
    QString m_savingDefault;
    int m_defaultRequest = 0;
};
