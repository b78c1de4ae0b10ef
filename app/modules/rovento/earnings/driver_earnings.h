// What the driver's earnings add to the account page's state: the waiting-time credits loader
// (registered for `DriverAccountLoad::waitingChargeCredits`), the payouts (history, invoices,
// the instant payout) and the payout bank account (its test, store and removal).
//
// The payouts and the account are kept in `page.part<DriverPayouts>()` and
// `page.part<DriverPayoutAccount>()`, made with the page's state and gone with it. Every request
// checks that the state still exists after each wait; banners go out through the state's
// `notice`. No account number, IBAN, password or body reaches the console.
#pragma once

#include "shared/services/single_flight.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class RoventoAccountPageState;

namespace DriverEarnings {

// `_loadWaitingChargeCredits`: the driver's credits into the state's `_waitingChargeCredits`
// (id from the preference `userId`, else `user_id`); every failure is logged and leaves the list.
QCoro::Task<void> loadWaitingChargeCredits(RoventoAccountPageState &page);

// Earnings requests still awaited, also those of pages already gone.
int loadsInFlight();

} // namespace DriverEarnings

class DriverPayouts final : public QObject {
    Q_OBJECT

public:
    explicit DriverPayouts(RoventoAccountPageState &page);

    // The sheets the instant payout shows; the payout sheet's view puts them in place. Without
    // a confirmation the payout does not run.
    std::function<QCoro::Task<bool>(double balance)> confirmPayout;
    std::function<void()> showProcessing;
    std::function<void()> closeProcessing;

    // The next payout day in the user's date format.
    QString _getNextPayoutDate() const;
    // The payouts of `GET /api/rovento/payout-history/{username}`; empty for every failure.
    QCoro::Task<QList<QJsonObject>> _loadPayoutHistory();
    // Fetches the payout's invoice into Documents as `Payout_<id>.pdf` and opens it.
    QCoro::Task<void> _downloadPayoutInvoice(QJsonObject payout);
    // Checks, asks, sends `POST /api/rovento/payout/instant` (30 s at most), tells the outcome
    // and reloads the page's data. One at a time.
    QCoro::Task<void> _processDriverInstantPayout();

    // Grows each time a payout went through: the payout sheet reloads its history on it.
    int payoutsDone() const { return m_payoutsDone; }
    bool isPayoutRunning() const { return m_money.isInFlight(instantPayoutKey()); }
    static QString instantPayoutKey() { return QStringLiteral("driverInstantPayout"); }

signals:
    void payoutCompleted();

private:
    QPointer<RoventoAccountPageState> m_page;
    SingleFlight m_money;
    int m_payoutsDone = 0;
};

class DriverPayoutAccount final : public QObject {
    Q_OBJECT

public:
    explicit DriverPayoutAccount(RoventoAccountPageState &page);

    // Whether a payout account is known (the one test of `EarningsRules::hasPayoutAccount`).
    bool _hasPaymentInfo() const;
    // The bank account sheet's save: the map into the data at once, then stored.
    void saveFromSheet(const QJsonObject &account);
    // `PATCH /api/driver/stripe-payment`; a failure puts back the account known before.
    QCoro::Task<void> _updateStripePaymentInDatabase(QJsonObject account, QJsonValue previous);
    // `DELETE /api/driver/stripe-payment`.
    QCoro::Task<void> _deletePaymentMethod();

    bool isStoring() const { return m_storing > 0; }

private:
    QPointer<RoventoAccountPageState> m_page;
    int m_storing = 0;
};
