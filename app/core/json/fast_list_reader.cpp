#include "core/json/fast_list_reader.h"

#include "core/json/fast_json_values.h"
#include "core/json/huge_page_buffers.h"

#include <QJsonArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <simdjson.h>

namespace Json {

namespace {

namespace od = simdjson::ondemand;

// The general reader's limit, which the parsed form's reader shares.
constexpr int deepest = 1024;

// The parser that reads one object again when a field of it is asked for, kept with the object
// it read last: a card asks a dozen fields of one order in a row. Its implementation also
// unescapes the strings of the fast read.
struct ObjectReader {
    simdjson::dom::parser parser;
    std::string lastText;
    simdjson::dom::element last;
    bool hasLast = false;

    ObjectReader()
    {
        if (parser.allocate(4096) != simdjson::SUCCESS)
            parser.implementation.reset();
    }

    // `text` lies in an answer with room past its end, which the parser reads a little into.
    std::optional<simdjson::dom::element> read(std::string_view text)
    {
        if (hasLast && lastText == text)
            return last;
        hasLast = false;
        if (parser.parse(text.data(), text.size(), false).get(last) != simdjson::SUCCESS)
            return std::nullopt;
        lastText.assign(text);
        hasLast = true;
        return last;
    }
};

ObjectReader &objectReader()
{
    static ObjectReader reader;
    return reader;
}

// The on-demand parser keeps its first stage private, where the DOM parser shows it; its
// index of structural characters is the one buffer a long answer fills (the strings are
// unescaped elsewhere), and mapped on huge pages it costs the first answer a few faults
// instead of a thousand. An explicit instantiation may name a private member: this one
// hands out a pointer to it.
using OnDemandStageOne = MappedStructuralIndex::StageOne od::parser::*;
OnDemandStageOne onDemandStageOne();
template<OnDemandStageOne member>
struct StageOneOf {
    friend OnDemandStageOne onDemandStageOne() { return member; }
};
template struct StageOneOf<&od::parser::implementation>;

// The parser of long lists, its structural index mapped apart.
struct ListParser {
    od::parser parser;
    MappedStructuralIndex index{parser.*onDemandStageOne()};

    bool allocate(size_t capacity)
    {
        index.takeBack();
        if (parser.allocate(capacity) != simdjson::SUCCESS)
            return false;
        index.give(capacity);
        return true;
    }
};

// One pass over an answer: every value checked, the asked ones converted.
class Walk {
public:
    Walk(const simdjson::internal::dom_parser_implementation &strings, uint8_t *scratch, const char *end)
        : m_strings(strings)
        , m_scratch(scratch)
        , m_end(end)
    {
    }

    // A member of an object: its name unescaped (see `text`) and its value, not yet read.
    template<typename Field>
    std::optional<std::string_view> member(Field &field, od::value &value) const
    {
        od::raw_json_string key;
        if (field.key().get(key) != simdjson::SUCCESS || field.value().get(value) != simdjson::SUCCESS)
            return std::nullopt;
        // The name's closing quote is the last one before its value.
        const char *quote = value.raw_json_token().data();
        while (*--quote != '"') {
        }
        return text(key.raw(), quote);
    }

    // A string value, read (its closing quote is the last one of its token: the string and the
    // blanks after it).
    std::optional<std::string_view> text(od::value value) const
    {
        const std::string_view token = value.raw_json_token();   // before the value is read
        od::raw_json_string raw;
        if (value.get_raw_json_string().get(raw) != simdjson::SUCCESS)
            return std::nullopt;
        const char *quote = token.data() + token.size();
        while (*--quote != '"') {
        }
        return text(raw.raw(), quote);
    }

    // The string from `from` to its closing quote unescaped: where it lies when it holds no
    // escape (as most do; its bytes were checked with the whole answer), else in the scratch
    // buffer until the next string; nothing when its escapes are not JSON's. Strings are read
    // in the answer's order, so the next backslash is looked for once past each.
    std::optional<std::string_view> text(const char *from, const char *quote) const
    {
        if (m_nextBackslash < from) {
            const void *found = std::memchr(from, '\\', size_t(m_end - from));
            m_nextBackslash = found ? static_cast<const char *>(found) : m_end;
        }
        if (m_nextBackslash >= quote)
            return std::string_view(from, size_t(quote - from));
        return unescaped(from);
    }

    std::optional<std::string_view> unescaped(const char *from) const
    {
        const uint8_t *end = m_strings.parse_string(reinterpret_cast<const uint8_t *>(from), m_scratch);
        if (!end)
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char *>(m_scratch), size_t(end - m_scratch));
    }

    bool check(od::value value, int depth) const
    {
        if (depth > deepest)
            return false;
        od::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS)
            return false;
        switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS)
                return false;
            for (auto field : object) {
                od::value value;
                if (!member(field, value) || !check(value, depth + 1))
                    return false;
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS)
                return false;
            for (auto element : array) {
                od::value entry;
                if (element.get(entry) != simdjson::SUCCESS || !check(entry, depth + 1))
                    return false;
            }
            return true;
        }
        case od::json_type::string:
            return text(value).has_value();
        case od::json_type::number: {
            od::number number;
            return value.get_number().get(number) == simdjson::SUCCESS;
        }
        case od::json_type::boolean: {
            bool flag = false;
            return value.get_bool().get(flag) == simdjson::SUCCESS;
        }
        case od::json_type::null: {
            bool isNull = false;
            return value.is_null().get(isNull) == simdjson::SUCCESS && isNull;
        }
        }
        return false;
    }

    // As fromFastElement makes it from the parsed form.
    std::optional<QJsonValue> convert(od::value value, int depth) const
    {
        if (depth > deepest)
            return std::nullopt;
        od::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS)
            return std::nullopt;
        switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS)
                return std::nullopt;
            QJsonObject result;
            for (auto field : object) {
                od::value value;
                const std::optional<std::string_view> name = member(field, value);
                if (!name)
                    return std::nullopt;
                const QString nameText = QString::fromUtf8(name->data(), qsizetype(name->size()));
                const std::optional<QJsonValue> converted = convert(value, depth + 1);
                if (!converted)
                    return std::nullopt;
                result.insert(nameText, *converted);   // the last of duplicates stays
            }
            return result;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS)
                return std::nullopt;
            QJsonArray result;
            for (auto element : array) {
                od::value entry;
                if (element.get(entry) != simdjson::SUCCESS)
                    return std::nullopt;
                const std::optional<QJsonValue> converted = convert(entry, depth + 1);
                if (!converted)
                    return std::nullopt;
                result.append(*converted);
            }
            return result;
        }
        case od::json_type::string: {
            const std::optional<std::string_view> unescaped = text(value);
            if (!unescaped)
                return std::nullopt;
            return stringValue(*unescaped);
        }
        case od::json_type::number: {
            od::number number;
            if (value.get_number().get(number) != simdjson::SUCCESS)
                return std::nullopt;
            switch (number.get_number_type()) {
            case od::number_type::signed_integer:
                return QJsonValue(qint64(number.get_int64()));
            case od::number_type::unsigned_integer:
                return QJsonValue(double(number.get_uint64()));
            case od::number_type::floating_point_number:
                return QJsonValue(number.get_double());
            }
            return std::nullopt;
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag) != simdjson::SUCCESS)
                return std::nullopt;
            return QJsonValue(flag);
        }
        case od::json_type::null: {
            bool isNull = false;
            if (value.is_null().get(isNull) != simdjson::SUCCESS || !isNull)
                return std::nullopt;
            return QJsonValue(QJsonValue::Null);
        }
        }
        return std::nullopt;
    }

private:
    // Short texts repeat across a long list (statuses, kinds, names): each is made once per
    // answer and shared by the values that hold it.
    QJsonValue stringValue(std::string_view text) const
    {
        constexpr size_t shortText = 24;
        constexpr size_t kept = 32;
        if (text.size() > shortText)
            return QJsonValue(QString::fromUtf8(text.data(), qsizetype(text.size())));
        for (const auto &[known, value] : m_shortTexts) {
            if (known == text)
                return value;
        }
        QJsonValue value(QString::fromUtf8(text.data(), qsizetype(text.size())));
        if (m_shortTexts.size() < kept)
            m_shortTexts.emplace_back(std::string(text), value);
        return value;
    }

    mutable std::vector<std::pair<std::string, QJsonValue>> m_shortTexts;
    const simdjson::internal::dom_parser_implementation &m_strings;
    uint8_t *m_scratch;
    const char *m_end;
    mutable const char *m_nextBackslash = nullptr;
};

qsizetype indexOf(std::span<const std::string_view> names, std::string_view name)
{
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : qsizetype(at - names.begin());
}

// The asked field names by length: each member of every entry is looked up, and its name is
// compared only with the asked names of its length (the first of equal names wins, as a
// search from the front would find it).
class FieldNameIndex {
public:
    explicit FieldNameIndex(std::span<const std::string_view> names) : m_names(names), m_order(names.size())
    {
        std::iota(m_order.begin(), m_order.end(), 0);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [names](size_t a, size_t b) { return bucket(names[a]) < bucket(names[b]); });
        size_t at = 0;
        for (size_t length = 0; length <= longest; ++length) {
            m_starts[length] = at;
            while (at < m_order.size() && bucket(names[m_order[at]]) == length)
                ++at;
        }
        m_starts[longest + 1] = at;
    }

    qsizetype find(std::string_view name) const
    {
        const size_t length = bucket(name);
        for (size_t at = m_starts[length]; at < m_starts[length + 1]; ++at) {
            if (m_names[m_order[at]] == name)
                return qsizetype(m_order[at]);
        }
        return -1;
    }

private:
    static constexpr size_t longest = 40;   // longer names share the last bucket
    static size_t bucket(std::string_view name) { return std::min(name.size(), longest); }

    std::span<const std::string_view> m_names;
    std::vector<size_t> m_order;
    std::array<size_t, longest + 2> m_starts{};
};

} // namespace

FastObject::FastObject(QByteArray answer, qsizetype offset, qsizetype length)
    : m_answer(std::move(answer))
    , m_offset(offset)
    , m_length(length)
{
}

std::string_view FastObject::text() const
{
    return std::string_view(m_answer.constData() + m_offset, size_t(m_length));
}

QJsonValue FastObject::field(QStringView key) const
{
    const std::optional<simdjson::dom::element> object = objectReader().read(text());
    return object ? fastField(*object, key) : QJsonValue(QJsonValue::Undefined);
}

QJsonObject FastObject::object() const
{
    const std::optional<simdjson::dom::element> object = objectReader().read(text());
    return object ? fromFastElement(*object).toObject() : QJsonObject();
}

QByteArray FastObject::minified() const
{
    const std::optional<simdjson::dom::element> object = objectReader().read(text());
    return object ? QByteArray::fromStdString(simdjson::minify(*object)) : QByteArray();
}

std::optional<FastListTop> readFastList(const QByteArray &bytes, std::string_view listName,
                                        std::span<const std::string_view> members,
                                        std::span<const std::string_view> fieldNames, FastListVisitor &visitor)
{
    static ListParser lists;
    // Where strings are unescaped, one at a time: as long as the longest string, and only
    // that much of it is ever touched.
    static std::unique_ptr<uint8_t[]> scratch;
    static size_t scratchCapacity = 0;

    ObjectReader &strings = objectReader();
    if (!strings.parser.implementation)
        return std::nullopt;
    const size_t length = size_t(bytes.size());
    // The parser reads a little past the end: an answer with that room is read where it lies
    // (the HTTP layer leaves it), any other is copied once, and the objects point into that.
    QByteArray answer = bytes;
    if (size_t(std::max<qsizetype>(0, bytes.capacity() - bytes.size())) < simdjson::SIMDJSON_PADDING) {
        answer = QByteArray(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
        std::memcpy(answer.data(), bytes.constData(), length);
        std::memset(answer.data() + length, 0, simdjson::SIMDJSON_PADDING);
        answer.resize(bytes.size());   // keeps the room
    }
    // Buffers sized to the answer exactly would be made anew (and faulted in anew) whenever the
    // next answer is a little longer, as a busy merchant's list is after every new order: they
    // grow with room to spare, and never shrink.
    const size_t room = std::max<size_t>(length + length / 4, 64 * 1024);
    if (lists.parser.capacity() < length && !lists.allocate(room))
        return std::nullopt;
    if (scratchCapacity < length + simdjson::SIMDJSON_PADDING) {
        scratch.reset(new uint8_t[room + simdjson::SIMDJSON_PADDING]);
        scratchCapacity = room + simdjson::SIMDJSON_PADDING;
    }
    const char *base = answer.constData();
    const Walk walk(*strings.parser.implementation, scratch.get(), base + length);

    od::document document;
    if (lists.parser.iterate(base, length, size_t(answer.capacity())).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    od::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS)
        return std::nullopt;
    FastListTop top;
    top.members.assign(members.size(), QJsonValue(QJsonValue::Undefined));
    const FieldNameIndex fieldIndex(fieldNames);
    std::vector<QJsonValue> fields(fieldNames.size(), QJsonValue(QJsonValue::Undefined));
    std::vector<size_t> filled;   // the fields of the entry read last
    for (auto member : root) {
        od::value value;
        const std::optional<std::string_view> key = walk.member(member, value);
        if (!key)
            return std::nullopt;
        const bool isList = *key == listName;
        const qsizetype asked = isList ? -1 : indexOf(members, *key);
        if (asked >= 0) {
            std::optional<QJsonValue> converted = walk.convert(value, 2);
            if (!converted)
                return std::nullopt;
            top.members[size_t(asked)] = std::move(*converted);
            continue;
        }
        if (!isList) {
            if (!walk.check(value, 2))
                return std::nullopt;
            continue;
        }
        od::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS)
            return std::nullopt;
        top.entriesAreObjects = true;
        if (type != od::json_type::array) {
            top.list = type == od::json_type::null ? FastListTop::List::Null : FastListTop::List::Other;
            if (!walk.check(value, 2))
                return std::nullopt;
            continue;
        }
        top.list = FastListTop::List::Array;
        visitor.listBegins();
        od::array list;
        if (value.get_array().get(list) != simdjson::SUCCESS)
            return std::nullopt;
        for (auto element : list) {
            od::value entry;
            od::json_type entryType;
            if (element.get(entry) != simdjson::SUCCESS || entry.type().get(entryType) != simdjson::SUCCESS)
                return std::nullopt;
            if (entryType != od::json_type::object) {
                top.entriesAreObjects = false;
                if (!walk.check(entry, 3))
                    return std::nullopt;
                continue;
            }
            const char *start = entry.raw_json_token().data();
            od::object object;
            if (entry.get_object().get(object) != simdjson::SUCCESS)
                return std::nullopt;
            for (const size_t slot : filled)
                fields[slot] = QJsonValue(QJsonValue::Undefined);
            filled.clear();
            for (auto field : object) {
                od::value fieldValue;
                const std::optional<std::string_view> name = walk.member(field, fieldValue);
                if (!name)
                    return std::nullopt;
                const qsizetype slot = fieldIndex.find(*name);
                if (slot < 0) {
                    if (!walk.check(fieldValue, 4))
                        return std::nullopt;
                    continue;
                }
                std::optional<QJsonValue> converted = walk.convert(fieldValue, 4);
                if (!converted)
                    return std::nullopt;
                fields[size_t(slot)] = std::move(*converted);
                filled.push_back(size_t(slot));
            }
            // The object ends at the last '}' before what follows it (a ',' or the ']').
            const char *after = nullptr;
            if (document.current_location().get(after) != simdjson::SUCCESS)
                return std::nullopt;
            const char *end = after;
            while (end > start && end[-1] != '}')
                --end;
            visitor.entry(FastObject(answer, qsizetype(start - base), qsizetype(end - start)), fields);
        }
    }
    // Nothing may follow the object.
    const char *rest = nullptr;
    if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return top;
}

} // namespace Json
