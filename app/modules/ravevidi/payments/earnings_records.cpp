/*
 * Reads the backend's JSON answers into the maps and lists that the payment views draw from. The
 * functions share no state: each takes one answer or one row and returns a new value. Loose fields
 * pass through small helpers that supply defaults, so a missing or odd amount becomes 0 instead of
 * failing the answer. Lists follow one of two policies: payouts and history rows skip entries that
 * are not objects, while deductions and member earnings refuse the whole list, which lets a caller
 * tell "unreadable" from "empty".
 */
#include "modules/ravevidi/payments/earnings_records.h"

#include "core/json/json_fields.h"
#include "modules/ravevidi/records/merchant_order_record.h"

#include <QJsonArray>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace EarningsRecords {

namespace {

// The first present of `names` in its text form; empty when none is.
QString firstText(const QJsonObject &object, Json::Names names)
{
    // A value that is present but has no text form also comes out empty, so callers that must tell
    // it from a missing one ask `Json::value` first, as `historyEntry` does.
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asText(*found).value_or(QString()) : QString();
}

// `key` copied as it arrived, when it arrived.
void copyKey(QJsonObject &to, const QJsonObject &from, const QString &key)
{
    // Only an absent key reads as undefined. A JSON null is copied as null, so the record keeps
    // the difference between "sent as null" and "not sent".
    const QJsonValue value = from.value(key);
    if (!value.isUndefined())
        to.insert(key, value);
}

// All or nothing: a list such as [{}, 3] gives nothing, while [] gives an empty list.
std::optional<QList<QJsonObject>> objectsOf(const QJsonValue &list)
{
    if (!list.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    const QJsonArray array = list.toArray();
    objects.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (!entry.isObject())
            return std::nullopt;
        objects.append(entry.toObject());
    }
    return objects;
}

} // namespace

double decimalOf(const QJsonValue &value)
{
    return Json::asNumber(value).value_or(0.0);
}

QJsonObject payoutRecord(const QJsonObject &raw)
{
    QJsonObject payout;
    for (const QString &key : {u"id"_s, u"payout_date"_s, u"created_at"_s, u"status"_s, u"stripe_transfer_id"_s, u"notes"_s})
        copyKey(payout, raw, key);
    // Unlike the copied keys, the amount is always written, so a payout sent without one carries
    // 0.
    payout.insert(u"amount"_s, decimalOf(raw.value("amount"_L1)));
    return payout;
}

EarningsSummary earningsSummaryFrom(const QJsonObject &answer)
{
    EarningsSummary summary;
    // When `earnings` is missing or not an object this is an empty object, and the amounts below
    // all read as 0.
    const QJsonObject earnings = answer.value("earnings"_L1).toObject();
    // The backend's `totalPaidOut` is kept under the name `totalPayouts`. All five keys are always
    // written; `lastUpdated` is null when it was not sent.
    summary.earningsData = {
        {u"totalEarnings"_s, decimalOf(earnings.value("totalEarnings"_L1))},
        {u"availableBalance"_s, decimalOf(earnings.value("availableBalance"_L1))},
        {u"totalPayouts"_s, decimalOf(earnings.value("totalPaidOut"_L1))},
        {u"totalWaitingCharges"_s, decimalOf(earnings.value("totalWaitingCharges"_L1))},
        {u"lastUpdated"_s, earnings.contains("lastUpdated"_L1) ? earnings.value("lastUpdated"_L1) : QJsonValue()},
    };
    const QJsonValue group = answer.value("groupEarnings"_L1);
    // For anything but an object `groupEarnings` stays unset, which is different from a group
    // whose figures are all 0.
    if (group.isObject()) {
        const QJsonObject raw = group.toObject();
        QJsonObject read;
        copyKey(read, raw, u"groupId"_s);
        copyKey(read, raw, u"groupName"_s);
        read.insert(u"totalEarnings"_s, decimalOf(raw.value("totalEarnings"_L1)));
        // The two counts keep the kind they arrived in, even a text; only a missing one is
        // replaced by 0.
        read.insert(u"totalMembers"_s, raw.contains("totalMembers"_L1) ? raw.value("totalMembers"_L1) : QJsonValue(0));
        read.insert(u"totalDeliveries"_s,
                    raw.contains("totalDeliveries"_L1) ? raw.value("totalDeliveries"_L1) : QJsonValue(0));
        read.insert(u"averagePerDelivery"_s, decimalOf(raw.value("averagePerDelivery"_L1)));
        summary.groupEarnings = read;
    }
    // A payout that is not an object has nothing to show: it is left out.
    for (const QJsonValue &payout : answer.value("recentPayouts"_L1).toArray()) {
        if (payout.isObject())
            summary.recentPayouts.append(payoutRecord(payout.toObject()));
    }
    return summary;
}

std::optional<QJsonObject> historyEntry(const QJsonValue &row)
{
    if (!row.isObject())
        return std::nullopt;
    const QJsonObject raw = row.toObject();
    const QString orderId = firstText(raw, {u"orderId", u"order_id", u"id"});
    const QString status = firstText(raw, {u"status"});
    QJsonObject entry{
        {u"amount"_s, decimalOf(raw.value("amount"_L1))},
        {u"source"_s, Json::value(raw, {u"source"}) ? firstText(raw, {u"source"}) : u"sale"_s},
        {u"customer"_s, firstText(raw, {u"customer", u"buyerUsername", u"buyer_username"})},
        {u"order_id"_s, orderId},
    };
    // A description that was sent wins over the built one. Otherwise a row with `id` "12" and
    // `status` "paid" reads "Order #12 · paid", and without a status just "Order #12".
    if (Json::value(raw, {u"description"}))
        entry.insert(u"description"_s, firstText(raw, {u"description"}));
    else
        entry.insert(u"description"_s, u"Order #"_s + orderId + (status.isEmpty() ? QString() : u" · "_s + status));
    // The key is left out, not written empty, when the row carries none of the three dates.
    if (Json::value(raw, {u"created_at", u"date", u"createdAt"}))
        entry.insert(u"created_at"_s, firstText(raw, {u"created_at", u"date", u"createdAt"}));
    return entry;
}

QList<QJsonObject> historyFrom(const QJsonObject &answer)
{
    // The first key found decides alone: an empty `transactions` list gives an empty history even
    // if `earnings` has rows.
    const std::optional<QJsonValue> rows = Json::value(answer, {u"transactions", u"earnings"});
    QList<QJsonObject> entries;
    if (!rows)
        return entries;
    for (const QJsonValue &row : rows->toArray()) {
        if (std::optional<QJsonObject> entry = historyEntry(row))
            entries.append(*entry);
    }
    return entries;
}

std::optional<QList<QJsonObject>> deductionsFrom(const QJsonObject &answer)
{
    const QJsonValue charges = answer.value("charges"_L1);
    // A missing or null `charges` means there is nothing to deduct, which is a valid answer. Any
    // other kind that is not a list falls through to `objectsOf` and is refused.
    if (charges.isUndefined() || charges.isNull())
        return QList<QJsonObject>();
    return objectsOf(charges);
}

std::optional<QList<QJsonObject>> memberEarningsFrom(const QJsonObject &answer)
{
    // The comparison includes the JSON type, so 1 or "true" does not count as success.
    if (answer.value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    return objectsOf(answer.value("memberEarnings"_L1));
}

std::optional<double> paidOrdersTotal(const QJsonObject &ordersAnswer)
{
    const std::optional<OrdersReply> reply = OrdersReply::fromJson(ordersAnswer);
    if (!reply)
        return std::nullopt;
    // Built once, on the first call. New entries must be in lower case, because they are looked up
    // with `statusLower()`.
    static const QSet<QString> paid{u"paid"_s,      u"bought"_s,    u"confirmed"_s,
                                    u"completed"_s, u"delivered"_s, u"succeeded"_s};
    // A readable answer without a paid order gives 0, not nothing, so callers can tell "no sales"
    // from "no answer".
    double total = 0.0;
    for (const OrderRef &order : reply->orders) {
        if (paid.contains(order->statusLower()))
            total += order->amount();
    }
    return total;
}

} // namespace EarningsRecords
