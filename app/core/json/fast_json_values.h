// Values of the fast JSON reader's documents as the general reader makes them, for the answers
// that are read fast (a long list) and then handled as ordinary JSON maps.
#pragma once

#include <QJsonValue>
#include <QStringView>
#include <array>
#include <string_view>
#include <simdjson.h>

namespace Json {

// `element` as QJsonDocument would have read it: integers beyond 64 bits as reals, null as null.
QJsonValue fromFastElement(simdjson::dom::element element);

// The value of the object's field `key` as `fromFastElement` makes it (the last of duplicate
// keys, as in the general reader's map); undefined when the object has none.
QJsonValue fastField(simdjson::dom::element object, QStringView key);

// The position of `key` among the names of the fields a record reads at once from an answer
// (ASCII names); -1 when it is not one of them.
template<size_t N>
int slotIndex(const std::array<std::string_view, N> &names, QStringView key)
{
    for (size_t i = 0; i < N; ++i) {
        // The length first: a record asks this of every field it reads, in long lists.
        if (key.size() == qsizetype(names[i].size()) && key == QLatin1StringView(names[i].data(), qsizetype(names[i].size())))
            return int(i);
    }
    return -1;
}

} // namespace Json
