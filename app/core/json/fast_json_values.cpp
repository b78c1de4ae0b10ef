#include "core/json/fast_json_values.h"

#include "core/json/huge_page_buffers.h"

#include <QAnyStringView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// A document with its tape and strings mapped apart (huge_page_buffers.h).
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
        takeMapped(document.tape, tapeBytes);
        takeMapped(document.string_buf, stringBytes);
    }

    bool allocate(size_t capacity)
    {
        takeBack();
        if (document.allocate(capacity) != simdjson::SUCCESS)
            return false;
        // The sizes the library gives them for this capacity (document::allocate).
        giveMapped(document.tape, SIMDJSON_ROUNDUP_N(capacity + 3, 64), tapeBytes);
        giveMapped(document.string_buf, SIMDJSON_ROUNDUP_N(5 * capacity / 3 + simdjson::SIMDJSON_PADDING, 64), stringBytes);
        return true;
    }
};

// The one parser, its index of structural characters mapped apart.
struct ReaderParser {
    simdjson::dom::parser parser;
    MappedStructuralIndex index{parser.implementation};

    bool allocate(size_t capacity)
    {
        index.takeBack();
        if (parser.allocate(capacity, parser.max_depth()) != simdjson::SUCCESS)
            return false;
        index.give(capacity);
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
