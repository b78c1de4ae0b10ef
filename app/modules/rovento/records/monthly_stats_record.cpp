/*
 * Reads the monthly history in two static steps over raw JSON objects, first filtering the
 * answer's list and then sorting it, while the instance readers interpret one field at a time.
 * Figures and counts go through DeliveryStatsRecord, so its number rules apply here too.
 */
#include "modules/rovento/records/monthly_stats_record.h"

#include "modules/rovento/records/delivery_stats_record.h"

#include <QJsonArray>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

std::optional<QString> MonthlyStatsRecord::month() const
{
    const QJsonValue month = m_fields.value("month"_L1);
    return month.isString() ? std::optional(month.toString()) : std::nullopt;
}

double MonthlyStatsRecord::figure(QStringView key) const
{
    return DeliveryStatsRecord::realOf(m_fields.value(key));
}

qint64 MonthlyStatsRecord::deliveries() const
{
    return DeliveryStatsRecord::countOf(m_fields.value("deliveries"_L1));
}

std::optional<QList<QJsonObject>> MonthlyStatsRecord::listFromAnswer(const QJsonObject &body)
{
    // The comparison is by type as well, so a `success` of 1 or "true" is refused.
    if (body.value("success"_L1) != QJsonValue(true) || !body.value("data"_L1).isArray())
        return std::nullopt;
    QList<QJsonObject> entries;
    for (const QJsonValue &entry : body.value("data"_L1).toArray()) {
        if (entry.isObject())
            entries.append(entry.toObject());
    }
    return entries;
}

QList<QJsonObject> MonthlyStatsRecord::chronological(QList<QJsonObject> entries)
{
    // Text order equals time order because months are zero-padded: "2024-09" sorts before
    // "2024-10". Entries without a text month have an empty key and come first.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return MonthlyStatsRecord(a).sortKey() < MonthlyStatsRecord(b).sortKey();
    });
    return entries;
}
