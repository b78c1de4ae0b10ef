// Values of the fast JSON reader's documents as the general reader makes them, for the answers
// that are read fast (a long list) and then handled as ordinary JSON maps.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <simdjson.h>

namespace Json {

// `element` as QJsonDocument would have read it: integers beyond 64 bits as reals, null as null.
QJsonValue fromFastElement(simdjson::dom::element element);

// The value of the object's field `key` as `fromFastElement` makes it (the last of duplicate
// keys, as in the general reader's map); undefined when the object has none.
QJsonValue fastField(simdjson::dom::element object, QStringView key);

// Whether the two hold the same JSON written alike: the same types and values, object keys in
// the same order, numbers bit for bit. What holds for one holds for the other.
bool sameFastElement(simdjson::dom::element a, simdjson::dom::element b);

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

// One answer parsed by the fast reader, into a document that the records read from keep alive.
struct FastAnswer {
    std::shared_ptr<const simdjson::dom::document> document;
    simdjson::dom::element root;
};
// Nothing when the fast reader refuses the bytes (the general reader may still take them).
// The tape of a long answer lies beyond malloc's mmap threshold, so a fresh document would
// fault in fresh pages on every parse: a document that nothing reads any more is used again
// (two of them serve a list and the reload replacing it), and the parser keeps its buffers.
// UI thread only.
std::optional<FastAnswer> parseFast(const QByteArray &bytes);

} // namespace Json
