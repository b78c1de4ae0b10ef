// The merchant's money figures as the backend sends them, read once at the edge into the maps
// the account page keeps: the earnings summary with the business group's summary and the
// recent payouts, the earnings history, the waiting-charge deductions, the group members'
// earnings, and the total of the paid orders that stands in when no earnings answer is usable.
//
// Amounts are US dollars. Every reader takes what it knows and defaults the rest; a value of
// the wrong kind never fails a whole answer, except where a list holds something that is not
// an object (then the answer is refused and the page keeps what it had).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace EarningsRecords {

// A number, or a text holding one; 0 for anything else (missing, unparsable, not finite).
double decimalOf(const QJsonValue &value);

// The `earnings`, `groupEarnings` and `recentPayouts` of a successful earnings answer.
struct EarningsSummary {
    QJsonObject earningsData;                 // totalEarnings, availableBalance, totalPayouts, totalWaitingCharges, lastUpdated
    std::optional<QJsonObject> groupEarnings; // groupId, groupName, totalEarnings, totalMembers, totalDeliveries, averagePerDelivery
    QList<QJsonObject> recentPayouts;         // payout records
};
EarningsSummary earningsSummaryFrom(const QJsonObject &answer);

// A payout: `id`, `payout_date`, `created_at`, `status`, `stripe_transfer_id` and `notes` as
// they arrive, `amount` as a decimal.
QJsonObject payoutRecord(const QJsonObject &raw);

// One row of the earnings history: `amount`, `source` ("sale"), `description` ("Order #<id>"
// and " · <status>" when there is one), `created_at` (from `created_at`, `date`, `createdAt`),
// `customer` (from `customer`, `buyerUsername`, `buyer_username`) and `order_id` (from
// `orderId`, `order_id`, `id`). Nothing for a row that is not an object.
std::optional<QJsonObject> historyEntry(const QJsonValue &row);
// The history of a successful answer: its `transactions`, else its `earnings`; rows that are
// not objects are skipped.
QList<QJsonObject> historyFrom(const QJsonObject &answer);

// The `charges` of a successful waiting-charges answer, as they arrive (none: an empty list);
// nothing when `charges` is not a list of objects.
std::optional<QList<QJsonObject>> deductionsFrom(const QJsonObject &answer);

// The `memberEarnings` of a member earnings answer with `success` true; nothing when the
// answer is not one or the list holds something that is not an object.
std::optional<QList<QJsonObject>> memberEarningsFrom(const QJsonObject &answer);

// The orders whose status (in lower case) is paid, bought, confirmed, completed, delivered or
// succeeded, added up by `amount` (else `total_amount`); nothing when the orders answer is not
// a success.
std::optional<double> paidOrdersTotal(const QJsonObject &ordersAnswer);

} // namespace EarningsRecords
