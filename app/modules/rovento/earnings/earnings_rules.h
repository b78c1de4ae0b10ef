// The rules of the driver's earnings, payouts and payout account as pure functions: what the
// earnings section, the waiting-time receipts, the payout sheet and the bank account sheet
// show and send, grouped by where they are used. Nothing here touches the network or a widget.
#pragma once

#include "core/json/ordered_json.h"
#include "modules/rovento/records/driver_account_data_record.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace EarningsRules {

// --- waiting-time credits -----------------------------------------------------------------------

// One `charges` entry read with its defaults.
struct WaitingChargeCredit {
    QString orderId;
    QString seller;               // `seller_name`, else `seller_username`, else "Unknown"
    double totalCharges = 0;      // dollars
    qint64 sellerSeconds = 0;     // truncated
    qint64 buyerSeconds = 0;
    std::optional<QString> orderDate;   // the text as sent; none when absent
    qint64 freeMinutes = 15;
    double ratePerHour = 0;
    bool paid = false;            // `waiting_charges_paid` true or 1
};
WaitingChargeCredit readCredit(const QJsonObject &entry, const QString &unknownSeller);

// A duration: "1h 2m", "2m 5s", "59s"; negative counts read as 0.
QString fmtSec(qint64 seconds);
// The row's minutes: the waited seconds rounded up to whole minutes.
qint64 creditMinutes(const WaitingChargeCredit &credit);
// Waited beyond the free minutes, between 0 and all that was waited.
qint64 chargeableSeconds(const WaitingChargeCredit &credit);
// The order's date as "dd.MM.yyyy": a text with a zone read in UTC, one without in local time;
// none when it does not parse.
std::optional<QString> creditDate(const QString &orderDate);
// The receipt's date: `today` when the credit has none, "—" when it does not parse.
QString receiptDate(const WaitingChargeCredit &credit, const QDate &today);
// What the driver has received: paid credits only (an unpaid one is still pending).
double totalReceived(const QList<QJsonObject> &credits);

// --- the earnings section -----------------------------------------------------------------------

// `groupAggregation.memberCount` as a whole number; 1 when absent or not whole.
qint64 memberCount(const QJsonObject &groupAggregation);
// The role box: none unless the driver is in a group.
struct GroupRole {
    bool host = false;
    QString line;
};
std::optional<GroupRole> groupRole(const DriverAccountDataRecord *data);
// The next payout day: today on the 1st, else the 1st of the next month.
QDate nextPayoutDate(const QDate &today);

// --- payouts -----------------------------------------------------------------------------------

// The one balance that both "Available" and the instant payout use: `pendingPayout`, 0 when absent.
double payoutBalance(const DriverAccountDataRecord *data);
// The payout's id: `id`, else `payout_id`, as text; none when both are absent or blank.
std::optional<QString> payoutId(const QJsonObject &payout);
// Only such ids reach a request path or a file name: letters, digits, "_" and "-", 1 to 64.
bool isInvoiceIdAllowed(const QString &id);
QString invoiceFileName(const QString &id);
// `amount` as dollars; 0 when absent or unreadable.
double payoutAmount(const QJsonObject &payout);
// "1 delivery", "3 deliveries".
QString deliveriesLine(const QJsonObject &payout);
// "5 MAR", or `notAvailable` when `created_at` is absent, no text or unparsable.
QString payoutRowDate(const QJsonValue &createdAt, const QString &notAvailable);

enum class PayoutStatusIcon { completed, pending, failed, unknown };
struct PayoutStatusLook {
    QString text;
    PayoutStatusIcon icon;
    QColor colour;
};
// By the exact status text; absent counts as pending.
PayoutStatusLook payoutStatusLook(const QJsonObject &payout, bool isLight, const QString &pendingText);

// --- the payout account ------------------------------------------------------------------------

// The one test of whether a payout account is known, for the card, the add tile and the
// payout: `paymentInfo` with a holder, IBAN or account number; a top-level payout key; or the
// profile's `bankDetails` with an IBAN, account number or holder.
bool hasPayoutAccount(const DriverAccountDataRecord *data);

// What the bank card shows.
struct BankFace {
    bool us = false;
    QString type;      // "ach" or "sepa"
    QString lastFour;
    QString holder;
    QString fourth;    // routing number or BIC
};
BankFace bankFace(const DriverAccountDataRecord *data);

// A stored account map (or the profile's bank data) is a US one: by its own data (`bankType`
// or `paymentSystem` "ACH", `country` "US", `currency` "usd"), else by having a routing number
// and no IBAN. The language shown plays no part.
bool isUsAccount(const QJsonObject &account);

// The identity both payout-account requests send: `username`, else `email`, `user_id`,
// `userId`, `id`; none when all are absent or blank.
std::optional<QString> payoutIdentity(const DriverAccountDataRecord *data);

// The store body: `userId`, `paymentInfo` (its keys in the sheet's order), `stripeData`.
Json::Ordered storeBody(const QString &userId, const QJsonObject &account, const QString &usaLabel);

// --- the bank account sheet --------------------------------------------------------------------

struct BankForm {
    bool us = true;
    QString holder;
    QString bankName;
    QString accountNumber;
    QString routingNumber;
    QString accountType = QStringLiteral("checking");
    QString iban;
    QString bic;
    QString lastDetectedBankName;
    QString lastDetectedBic;
};
// The form as the stored `paymentInfo` fills it.
BankForm formFromStored(const QJsonObject &paymentInfo);
// The first failing check as {translation key, English text}; none when the form is complete.
struct FormError {
    QString key;
    QString english;
};
std::optional<FormError> validateBankForm(const BankForm &form);
// The account map of the form shown.
QJsonObject accountMap(const BankForm &form, const QDateTime &now, const QString &usaLabel);
// Local time, no zone: "2024-03-05T09:04:02.007", six fraction digits when microseconds show.
QString updatedAtText(const QDateTime &now);

} // namespace EarningsRules
