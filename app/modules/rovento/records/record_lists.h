// A list answer read all or nothing: an array whose every item is an object, each read by the
// record's own `fromJson`. Anything else (not an array, an item of another type) gives no list,
// so a malformed answer is told apart from an empty one.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace RoventoRecords {

template <typename Record>
std::optional<QList<Record>> objectListOf(const QJsonValue &array)
{
    if (!array.isArray())
        return std::nullopt;
    const QJsonArray items = array.toArray();
    QList<Record> records;
    records.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            return std::nullopt;
        records.append(Record::fromJson(item.toObject()));
    }
    return records;
}

} // namespace RoventoRecords
