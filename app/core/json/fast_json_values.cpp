#include "core/json/fast_json_values.h"

#include <QAnyStringView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Json {

QJsonValue fromFastElement(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        QJsonObject object;
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element))
            object.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), fromFastElement(field.value));
        return object;
    }
    case Type::ARRAY: {
        QJsonArray array;
        for (const simdjson::dom::element entry : simdjson::dom::array(element))
            array.append(fromFastElement(entry));
        return array;
    }
    case Type::STRING: {
        const std::string_view text = std::string_view(element);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case Type::INT64:
        return qint64(int64_t(element));
    case Type::UINT64:
        return double(uint64_t(element));
    case Type::DOUBLE:
        return double(element);
    case Type::BOOL:
        return bool(element);
    case Type::NULL_VALUE:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonValue fastField(simdjson::dom::element object, QStringView key)
{
    if (!object.is_object())
        return QJsonValue(QJsonValue::Undefined);
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(object)) {
        if (QAnyStringView::equal(QUtf8StringView(field.key.data(), qsizetype(field.key.size())), key))
            found = field.value;
    }
    return found ? fromFastElement(*found) : QJsonValue(QJsonValue::Undefined);
}

bool sameFastElement(simdjson::dom::element a, simdjson::dom::element b)
{
    using Type = simdjson::dom::element_type;
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::OBJECT: {
        const simdjson::dom::object x(a);
        const simdjson::dom::object y(b);
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (i.key() != j.key() || !sameFastElement(i.value(), j.value()))
                return false;
        }
        return i == x.end() && j == y.end();
    }
    case Type::ARRAY: {
        const simdjson::dom::array x(a);
        const simdjson::dom::array y(b);
        auto i = x.begin();
        auto j = y.begin();
        for (; i != x.end() && j != y.end(); ++i, ++j) {
            if (!sameFastElement(*i, *j))
                return false;
        }
        return i == x.end() && j == y.end();
    }
    case Type::STRING:
        return std::string_view(a) == std::string_view(b);
    case Type::INT64:
        return int64_t(a) == int64_t(b);
    case Type::UINT64:
        return uint64_t(a) == uint64_t(b);
    case Type::DOUBLE:
        return std::bit_cast<uint64_t>(double(a)) == std::bit_cast<uint64_t>(double(b));
    case Type::BOOL:
        return bool(a) == bool(b);
    case Type::NULL_VALUE:
        return true;
    }
    return false;
}

namespace {

// The reader's buffers run to tens of megabytes for a busy merchant's list, and the first
// answer touches every page of them: asked for in huge pages, that is a few dozen faults
// instead of thousands. Advice only: where the system has none to give, nothing changes.
void preferHugePages([[maybe_unused]] const void *start, [[maybe_unused]] size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = (uintptr_t(start) + page - 1) & ~(page - 1);
    const auto to = (uintptr_t(start) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
}

} // namespace

std::optional<FastAnswer> parseFast(const QByteArray &bytes)
{
    static simdjson::dom::parser parser;
    static std::array<std::shared_ptr<simdjson::dom::document>, 2> spare;
    // The padded copy of answers that come without room past their end.
    static std::unique_ptr<char[]> copy;
    static size_t copyCapacity = 0;

    std::shared_ptr<simdjson::dom::document> document;
    for (std::shared_ptr<simdjson::dom::document> &kept : spare) {
        if (!kept)
            kept = std::make_shared<simdjson::dom::document>();
        if (kept.use_count() == 1) {
            document = kept;
            break;
        }
    }
    if (!document)
        document = std::make_shared<simdjson::dom::document>();

    const size_t length = size_t(bytes.size());
    // Buffers sized to the answer exactly would be made anew (and faulted in anew) whenever the
    // next answer is a little longer, as a busy merchant's list is after every new order: they
    // grow with room to spare, and never shrink.
    const size_t room = std::max<size_t>(length + length / 4, 64 * 1024);
    if (parser.capacity() < length) {
        if (parser.allocate(room, parser.max_depth()) != simdjson::SUCCESS)
            return std::nullopt;
        // Its index of structural characters, four bytes for each byte read (the library keeps
        // it in its implementation, which it leaves open for this kind of access).
        if (parser.implementation)
            preferHugePages(parser.implementation->structural_indexes.get(), room * sizeof(uint32_t));
    }
    if (document->capacity() < length) {
        if (document->allocate(room) != simdjson::SUCCESS)
            return std::nullopt;
        // As large as the document makes them: a tape word and 5/3 of a byte for each byte.
        preferHugePages(document->tape.get(), room * sizeof(uint64_t));
        preferHugePages(document->string_buf.get(), 5 * room / 3);
    }
    // The reader reads a little past the end: an answer with that room is read where it lies
    // (the HTTP layer leaves it), any other is copied once.
    const char *data = bytes.constData();
    if (size_t(std::max<qsizetype>(0, bytes.capacity() - bytes.size())) < simdjson::SIMDJSON_PADDING) {
        if (!copy || copyCapacity < length) {   // an empty first answer still needs the padding
            copy.reset(new char[room + simdjson::SIMDJSON_PADDING]);
            copyCapacity = room;
        }
        std::memcpy(copy.get(), data, length);
        std::memset(copy.get() + length, 0, simdjson::SIMDJSON_PADDING);
        data = copy.get();
    }
    simdjson::dom::element root;
    if (parser.parse_into_document(*document, data, length, false).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return FastAnswer{std::move(document), root};
}

} // namespace Json
