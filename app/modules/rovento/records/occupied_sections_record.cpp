/*
 * Checks an occupied-sections answer and converts it into a set of indices and a map of loads
 * under the dashboard's key names. Reading is all or nothing: the first bad entry abandons the
 * half-built record. An index and its load are inserted together, so both containers hold the same
 * keys.
 */
#include "modules/rovento/records/occupied_sections_record.h"

#include <QJsonArray>
#include <QMetaType>
#include <QVariant>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A JSON integer within int: "2" and 2.0 are not indices.
std::optional<int> sectionIndexOf(const QJsonValue &value)
{
    // QJsonValue reports whole and fractional numbers alike as Double; the variant's type shows
    // whether a 64-bit integer is held.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    const qint64 index = value.toInteger();
    // Checked before the narrowing cast, which would turn 4294967298 into 2.
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(index);
}

QJsonValue sentOrNull(const QJsonObject &entry, QLatin1StringView key)
{
    // Putting an undefined value into a QJsonObject drops the key, so an explicit null keeps it
    // present in the load.
    const QJsonValue value = entry.value(key);
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QJsonValue sentOr(const QJsonObject &entry, QLatin1StringView key, const QJsonValue &fallback)
{
    const QJsonValue value = entry.value(key);
    // Null takes the fallback too, but 0 or an empty text is kept as sent.
    return value.isUndefined() || value.isNull() ? fallback : value;
}

} // namespace

std::optional<OccupiedSectionsRecord> OccupiedSectionsRecord::fromAnswer(const QJsonObject &body)
{
    if (body.value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue list = body.value("occupied_sections"_L1);
    // A null list passes like a missing one: toArray() then gives an empty array and the record
    // has no sections.
    if (!list.isUndefined() && !list.isNull() && !list.isArray())
        return std::nullopt;
    OccupiedSectionsRecord record;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonObject entry = item.toObject();
        const std::optional<int> index = sectionIndexOf(entry.value("section_index"_L1));
        if (!index)
            return std::nullopt;
        record.indices.insert(*index);
        record.loads.insert(*index, QJsonObject{
                                        {u"quantity"_s, sentOr(entry, "load_quantity"_L1, 0)},
                                        {u"product"_s, sentOr(entry, "load_product"_L1, u""_s)},
                                        {u"unit"_s, sentOr(entry, "load_unit"_L1, u"kg"_s)},
                                        {u"order_id"_s, sentOrNull(entry, "order_id"_L1)},
                                        {u"auction_status"_s, sentOrNull(entry, "auction_status"_L1)},
                                    });
    }
    return record;
}
