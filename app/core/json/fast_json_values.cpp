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
// answer touches every page of them. In huge pages that is a few dozen faults instead of
// thousands, but only where a buffer covers whole huge pages: the library's own buffers start
// wherever malloc maps them, and the part before the first huge-page boundary (up to 2 MiB of
// each, the part every answer writes first) stays in small pages. So the long buffers are
// mapped here, on a huge-page boundary, and handed to the library; they are taken back before
// it would free them. Elsewhere the library's own buffers serve.
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
constexpr size_t hugePage = size_t(2) << 20;

void *mapAligned(size_t bytes)
{
    const size_t span = bytes + hugePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto from = uintptr_t(mapped);
    const auto start = (from + hugePage - 1) & ~uintptr_t(hugePage - 1);
    if (start > from)
        munmap(mapped, start - from);
    if (const size_t tail = from + span - (start + bytes); tail > 0)
        munmap(reinterpret_cast<void *>(start + bytes), tail);
    // Advice only: where the system has none to give, small pages serve.
    madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(start);
}

template<typename T>
size_t mappedBytes(size_t count)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (count * sizeof(T) + page - 1) / page * page;
}

// Puts `count` mapped elements in `owner` in place of the library's buffer (freed here);
// false, with the library's buffer kept, when the mapping fails.
template<typename T>
bool giveMapped(std::unique_ptr<T[]> &owner, size_t count, size_t &mapped)
{
    const size_t bytes = mappedBytes<T>(count);
    void *buffer = mapAligned(bytes);
    if (!buffer)
        return false;
    owner.reset(static_cast<T *>(buffer));
    mapped = bytes;
    return true;
}

// Takes a mapped buffer back from `owner`, so the library never frees it.
template<typename T>
void takeMapped(std::unique_ptr<T[]> &owner, size_t &mapped)
{
    if (mapped == 0)
        return;
    munmap(owner.release(), mapped);
    mapped = 0;
}
#endif

// A document with its tape and strings mapped apart (see above).
struct ReaderDocument {
    simdjson::dom::document document;
    size_t tapeBytes = 0;
    size_t stringBytes = 0;

    ReaderDocument() = default;
    ReaderDocument(const ReaderDocument &) = delete;
    ReaderDocument &operator=(const ReaderDocument &) = delete;
    ~ReaderDocument() { takeBack(); }

    void takeBack()
    {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
        takeMapped(document.tape, tapeBytes);
        takeMapped(document.string_buf, stringBytes);
#endif
    }

    bool allocate(size_t capacity)
    {
        takeBack();
        if (document.allocate(capacity) != simdjson::SUCCESS)
            return false;
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
        // The sizes the library gives them for this capacity (document::allocate).
        giveMapped(document.tape, SIMDJSON_ROUNDUP_N(capacity + 3, 64), tapeBytes);
        giveMapped(document.string_buf, SIMDJSON_ROUNDUP_N(5 * capacity / 3 + simdjson::SIMDJSON_PADDING, 64), stringBytes);
#endif
        return true;
    }
};

// The one parser, its index of structural characters mapped apart (see above).
struct ReaderParser {
    simdjson::dom::parser parser;
    size_t indexBytes = 0;

    ~ReaderParser() { takeBack(); }

    void takeBack()
    {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
        if (parser.implementation)
            takeMapped(parser.implementation->structural_indexes, indexBytes);
#endif
    }

    bool allocate(size_t capacity)
    {
        takeBack();
        if (parser.allocate(capacity, parser.max_depth()) != simdjson::SUCCESS)
            return false;
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
        // Four bytes for each byte read and a few past the end (the library's set_capacity),
        // which it leaves open in its implementation for this kind of access.
        if (parser.implementation
            && giveMapped(parser.implementation->structural_indexes, SIMDJSON_ROUNDUP_N(capacity, 64) + 2 + 7 + 64, indexBytes))
            parser.implementation->structural_indexes[0] = 0;
#endif
        return true;
    }
};

} // namespace

std::optional<FastAnswer> parseFast(const QByteArray &bytes)
{
    static ReaderParser reader;
    static std::array<std::shared_ptr<ReaderDocument>, 2> spare;
    // The padded copy of answers that come without room past their end.
    static std::unique_ptr<char[]> copy;
    static size_t copyCapacity = 0;

    std::shared_ptr<ReaderDocument> document;
    for (std::shared_ptr<ReaderDocument> &kept : spare) {
        if (!kept)
            kept = std::make_shared<ReaderDocument>();
        if (kept.use_count() == 1) {
            document = kept;
            break;
        }
    }
    if (!document)
        document = std::make_shared<ReaderDocument>();

    const size_t length = size_t(bytes.size());
    // Buffers sized to the answer exactly would be made anew (and faulted in anew) whenever the
    // next answer is a little longer, as a busy merchant's list is after every new order: they
    // grow with room to spare, and never shrink.
    const size_t room = std::max<size_t>(length + length / 4, 64 * 1024);
    if (reader.parser.capacity() < length && !reader.allocate(room))
        return std::nullopt;
    if (document->document.capacity() < length && !document->allocate(room))
        return std::nullopt;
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
    if (reader.parser.parse_into_document(document->document, data, length, false).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    // The records keep the document, which keeps its mapped buffers.
    return FastAnswer{std::shared_ptr<const simdjson::dom::document>(document, &document->document), root};
}

} // namespace Json
