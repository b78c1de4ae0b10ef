#include "core/json/fast_list_reader.h"

#include "core/json/fast_json_values.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
#include <simdjson.h>

namespace Json {

namespace {

// The parser that reads one object again when a field of it is asked for, kept with the object
// it read last: a card asks a dozen fields of one order in a row.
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

// Short texts repeat across a long list (statuses, kinds, names): each is made once per answer
// and shared by the values that hold it.
class SharedTexts {
public:
    QJsonValue value(simdjson::dom::element element)
    {
        if (!element.is_string())
            return fromFastElement(element);
        const std::string_view text(element);
        constexpr size_t shortText = 24;
        constexpr size_t kept = 32;
        if (text.size() > shortText)
            return QJsonValue(QString::fromUtf8(text.data(), qsizetype(text.size())));
        for (const auto &[known, value] : m_texts) {
            if (known == text)
                return value;
        }
        QJsonValue value(QString::fromUtf8(text.data(), qsizetype(text.size())));
        if (m_texts.size() < kept)
            m_texts.emplace_back(std::string(text), value);
        return value;
    }

private:
    std::vector<std::pair<std::string, QJsonValue>> m_texts;
};

// Walks the structural characters of an answer the parser accepted, beside its parsed form:
// the parsed form has the values, this where each of them lies in the answer's bytes.
class Positions {
public:
    Positions(const char *base, std::span<const uint32_t> structurals)
        : m_base(base)
        , m_at(structurals)
    {
    }

    char at(size_t index) const { return m_base[m_at[index]]; }
    uint32_t offset(size_t index) const { return m_at[index]; }

    // The structural character after the value beginning at `index`: a ',' or the closing
    // bracket of what holds it. The answer was accepted, so every bracket has its match.
    size_t after(size_t index) const
    {
        if (nesting(at(index)) <= 0)
            return index + 1;
        // Counted without a branch on the character: which one comes next is not foreseeable.
        int open = 0;
        for (;; ++index) {
            open += nesting(at(index));
            if (open == 0)
                return index + 1;
        }
    }

private:
    // +1 for an opening bracket, -1 for a closing one, 0 for anything else.
    static int nesting(char c)
    {
        static constexpr std::array<signed char, 256> table = [] {
            std::array<signed char, 256> t{};
            t['{'] = t['['] = 1;
            t['}'] = t[']'] = -1;
            return t;
        }();
        return table[uint8_t(c)];
    }

    const char *m_base;
    std::span<const uint32_t> m_at;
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
    if (!objectReader().parser.implementation)   // the objects could not be read again
        return std::nullopt;
    // The parser reads a little past the end: an answer with that room is read where it lies
    // (the HTTP layer leaves it), any other is copied once, and the objects point into that.
    QByteArray answer = bytes;
    if (size_t(std::max<qsizetype>(0, bytes.capacity() - bytes.size())) < simdjson::SIMDJSON_PADDING) {
        answer = QByteArray(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
        std::memcpy(answer.data(), bytes.constData(), size_t(bytes.size()));
        std::memset(answer.data() + bytes.size(), 0, simdjson::SIMDJSON_PADDING);
        answer.resize(bytes.size());   // keeps the room
    }
    // The parser checks every value as the general reader would. Its parsed form lives only
    // while the list is read (the next answer reuses the document); the records keep their
    // text in the answer's bytes.
    const std::optional<FastAnswer> parsed = parseFast(answer);
    if (!parsed || !parsed->root.is_object())
        return std::nullopt;
    const Positions positions(answer.constData(), parsed->structurals);
    SharedTexts texts;

    FastListTop top;
    top.members.assign(members.size(), QJsonValue(QJsonValue::Undefined));
    const FieldNameIndex fieldIndex(fieldNames);
    std::vector<QJsonValue> fields(fieldNames.size(), QJsonValue(QJsonValue::Undefined));
    std::vector<size_t> filled;   // the fields of the entry read last
    size_t next = 1;              // the structural character after the answer's '{'
    for (const simdjson::dom::key_value_pair member : simdjson::dom::object(parsed->root)) {
        const size_t valueAt = next + 2;   // past the name and the ':'
        next = positions.after(valueAt) + 1;
        if (member.key != listName) {
            const qsizetype asked = indexOf(members, member.key);
            if (asked >= 0)
                top.members[size_t(asked)] = fromFastElement(member.value);
            continue;
        }
        top.entriesAreObjects = true;
        if (!member.value.is_array()) {
            top.list = member.value.is_null() ? FastListTop::List::Null : FastListTop::List::Other;
            continue;
        }
        top.list = FastListTop::List::Array;
        visitor.listBegins();
        size_t entryAt = valueAt + 1;
        for (const simdjson::dom::element entry : simdjson::dom::array(member.value)) {
            const size_t entryEnd = positions.after(entryAt);
            const size_t start = std::exchange(entryAt, entryEnd + 1);
            if (!entry.is_object()) {
                top.entriesAreObjects = false;
                continue;
            }
            for (const size_t slot : filled)
                fields[slot] = QJsonValue(QJsonValue::Undefined);
            filled.clear();
            for (const simdjson::dom::key_value_pair field : simdjson::dom::object(entry)) {
                const qsizetype slot = fieldIndex.find(field.key);
                if (slot < 0)
                    continue;
                fields[size_t(slot)] = texts.value(field.value);   // the last of duplicates stays
                filled.push_back(size_t(slot));
            }
            // From its '{' to its '}', the structural character before what follows it.
            const uint32_t from = positions.offset(start);
            const uint32_t to = positions.offset(entryEnd - 1) + 1;
            visitor.entry(FastObject(answer, qsizetype(from), qsizetype(to - from)), fields);
        }
    }
    return top;
}

} // namespace Json
