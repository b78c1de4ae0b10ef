#include "core/json/fast_list_reader.h"

#include "core/json/fast_json_values.h"
#include "core/json/huge_page_buffers.h"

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

// The parser of long lists. Its first stage indexes the whole answer once (that index, four
// bytes for each structural character, mapped on huge pages); its second stage then reads the
// answer piece by piece into one small document: the top level with each list left empty, and
// the list's entries a few dozen at a time. Each piece is handed to the second stage as an
// index of its own, the positions of its structural characters, which the second stage reads
// the answer's bytes at; every value is still checked as the general reader would. A parsed
// form of the whole answer would be twice its size, all of it fresh memory.
struct ListParser {
    simdjson::dom::parser parser;
    MappedStructuralIndex index{parser.implementation};
    simdjson::dom::document document;
    std::vector<uint32_t> piece;   // the index of the piece being read
    std::vector<size_t> starts;    // where the piece's entries begin and end in the whole index
    std::vector<size_t> ends;

    // One level less than the general reader's limit: a list's entry is read one level up.
    static constexpr size_t deepest = 1023;

    bool allocate(size_t capacity)
    {
        index.takeBack();
        if (parser.allocate(capacity, deepest) != simdjson::SUCCESS)
            return false;
        index.give(capacity);
        return true;
    }

    // The second stage over `piece`, read into the document; its root, or nothing when the
    // piece is no JSON. `bytes` bounds the bytes its values take in the answer, of `length`
    // bytes that the first stage indexed.
    std::optional<simdjson::dom::element> readPiece(size_t bytes, size_t length)
    {
        const size_t room = std::max<size_t>(bytes + 64, 64 * 1024);
        if (document.capacity() < bytes + 64 && document.allocate(room + room / 2) != simdjson::SUCCESS)
            return std::nullopt;
        simdjson::internal::dom_parser_implementation &stages = *parser.implementation;
        const size_t count = piece.size();
        // What the first stage leaves past the last position, which the second one reads.
        piece.insert(piece.end(), {uint32_t(length), uint32_t(length), 0});
        std::unique_ptr<uint32_t[]> own(piece.data());
        std::swap(own, stages.structural_indexes);
        const uint32_t wholeCount = std::exchange(stages.n_structural_indexes, uint32_t(count));
        const simdjson::error_code error = stages.stage2(document);
        stages.n_structural_indexes = wholeCount;
        std::swap(own, stages.structural_indexes);
        (void)own.release();   // the vector's
        piece.resize(count);
        if (error != simdjson::SUCCESS)
            return std::nullopt;
        return document.root();
    }
};

// The structural characters of an answer the first stage indexed, and where each lies.
class Positions {
public:
    Positions(const char *base, const uint32_t *structurals, size_t count)
        : m_base(base)
        , m_at(structurals)
        , m_count(count)
    {
    }

    size_t count() const { return m_count; }
    char at(size_t index) const { return m_base[m_at[index]]; }
    uint32_t offset(size_t index) const { return m_at[index]; }
    // The positions of the structural characters `from` to `to` (not included) put after `into`.
    void copy(size_t from, size_t to, std::vector<uint32_t> &into) const { into.insert(into.end(), m_at + from, m_at + to); }

    // The structural character after the value beginning at `index`, before `limit`; nothing
    // when its brackets do not close before `limit`.
    std::optional<size_t> after(size_t index, size_t limit) const
    {
        if (nesting(at(index)) <= 0)
            return index + 1;
        // Counted without a branch on the character: which one comes next is not foreseeable.
        int open = 0;
        for (; index < limit; ++index) {
            open += nesting(at(index));
            if (open <= 0)
                return index + 1;
        }
        return std::nullopt;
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
    const uint32_t *m_at;
    size_t m_count;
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

namespace {

// A list of the top level: where its '[' and ']' lie in the index.
struct ListAt {
    size_t open;
    size_t close;
};

} // namespace

std::optional<FastListTop> readFastList(const QByteArray &bytes, std::string_view listName,
                                        std::span<const std::string_view> members,
                                        std::span<const std::string_view> fieldNames, FastListVisitor &visitor)
{
    static ListParser lists;
    // Where a name with escapes is unescaped.
    static std::vector<uint8_t> scratch;

    if (!objectReader().parser.implementation)   // the objects could not be read again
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
    const char *base = answer.constData();
    simdjson::internal::dom_parser_implementation &stages = *lists.parser.implementation;
    if (stages.stage1(reinterpret_cast<const uint8_t *>(base), length, simdjson::stage1_mode::regular) != simdjson::SUCCESS)
        return std::nullopt;
    const Positions positions(base, stages.structural_indexes.get(), stages.n_structural_indexes);
    const size_t count = positions.count();
    if (count < 2 || positions.at(0) != '{')
        return std::nullopt;

    // The top level, each list named `listName` left empty: its members read, and its shape
    // checked, by the second stage.
    std::vector<uint32_t> &piece = lists.piece;
    piece.clear();
    piece.push_back(positions.offset(0));
    std::vector<ListAt> listsAt;
    size_t listBytes = 0;
    for (size_t at = 1; at < count;) {
        if (positions.at(at) != '"' || at + 2 >= count)
            break;   // no member name: the second stage refuses what it was handed
        // The name runs to the last quote before the next structural character.
        const char *quote = base + positions.offset(at + 1);
        while (quote > base + positions.offset(at) && *--quote != '"') {
        }
        const char *from = base + positions.offset(at) + 1;
        std::string_view name(from, size_t(std::max<qsizetype>(0, quote - from)));
        if (name.find('\\') != std::string_view::npos) {
            scratch.resize(name.size() + simdjson::SIMDJSON_PADDING);
            const uint8_t *end = stages.parse_string(reinterpret_cast<const uint8_t *>(from), scratch.data());
            if (!end)
                return std::nullopt;
            name = std::string_view(reinterpret_cast<const char *>(scratch.data()), size_t(end - scratch.data()));
        }
        const std::optional<size_t> valueEnd = positions.after(at + 2, count);
        if (!valueEnd)
            return std::nullopt;
        if (name == listName && positions.at(at + 2) == '[') {
            piece.insert(piece.end(), {positions.offset(at), positions.offset(at + 1), positions.offset(at + 2),
                                       positions.offset(*valueEnd - 1)});
            listsAt.push_back({at + 2, *valueEnd - 1});
            listBytes += positions.offset(*valueEnd - 1) - positions.offset(at + 2);
        } else {
            positions.copy(at, *valueEnd, piece);
        }
        if (*valueEnd >= count)
            break;
        piece.push_back(positions.offset(*valueEnd));
        if (positions.at(*valueEnd) != ',') {
            positions.copy(*valueEnd + 1, count, piece);   // what follows, for the second stage to refuse
            break;
        }
        at = *valueEnd + 1;
    }
    const std::optional<simdjson::dom::element> top = lists.readPiece(length - listBytes, length);
    if (!top || !top->is_object())
        return std::nullopt;

    FastListTop result;
    result.members.assign(members.size(), QJsonValue(QJsonValue::Undefined));
    bool lastListIsArray = false;
    for (const simdjson::dom::key_value_pair member : simdjson::dom::object(*top)) {
        if (member.key == listName) {
            lastListIsArray = member.value.is_array();
            result.list = lastListIsArray ? FastListTop::List::Array
                        : member.value.is_null() ? FastListTop::List::Null
                                                 : FastListTop::List::Other;
            continue;
        }
        const qsizetype asked = indexOf(members, member.key);
        if (asked >= 0)
            result.members[size_t(asked)] = fromFastElement(member.value);   // the last of duplicates
    }
    // The entries, a piece at a time, each list beginning for the visitor as it comes (the
    // lists of the top level named so that are arrays, in order, are those found above).
    const FieldNameIndex fieldIndex(fieldNames);
    SharedTexts texts;
    std::vector<QJsonValue> fields(fieldNames.size(), QJsonValue(QJsonValue::Undefined));
    std::vector<size_t> filled;   // the fields of the entry read last
    bool entriesAreObjects = true;
    for (const ListAt &list : listsAt) {
        visitor.listBegins();
        entriesAreObjects = true;
        size_t at = list.open + 1;
        while (at < list.close) {
            // One piece: '[', some entries with their commas, ']'.
            std::vector<size_t> &starts = lists.starts;
            std::vector<size_t> &ends = lists.ends;
            piece.clear();
            starts.clear();
            ends.clear();
            piece.push_back(positions.offset(list.open));
            const uint32_t firstByte = positions.offset(at);
            constexpr uint32_t pieceBytes = 64 * 1024;
            while (true) {
                const std::optional<size_t> end = positions.after(at, list.close);
                if (!end)
                    return std::nullopt;
                starts.push_back(at);
                ends.push_back(*end);
                positions.copy(at, *end, piece);
                if (*end >= list.close) {
                    at = *end;
                    break;
                }
                if (positions.at(*end) != ',' || *end + 1 >= list.close)
                    return std::nullopt;   // no comma between entries, or one after the last
                at = *end + 1;
                if (positions.offset(*end) - firstByte >= pieceBytes)
                    break;
                piece.push_back(positions.offset(*end));
            }
            const uint32_t lastByte = positions.offset(ends.back() < list.close ? ends.back() : list.close);
            piece.push_back(positions.offset(list.close));
            const std::optional<simdjson::dom::element> entries = lists.readPiece(lastByte - firstByte + 2, length);
            if (!entries || !entries->is_array())
                return std::nullopt;
            size_t entry = 0;
            for (const simdjson::dom::element value : simdjson::dom::array(*entries)) {
                const size_t start = starts[entry];
                const size_t end = ends[entry];
                ++entry;
                if (!value.is_object()) {
                    entriesAreObjects = false;
                    continue;
                }
                for (const size_t slot : filled)
                    fields[slot] = QJsonValue(QJsonValue::Undefined);
                filled.clear();
                for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value)) {
                    const qsizetype slot = fieldIndex.find(field.key);
                    if (slot < 0)
                        continue;
                    fields[size_t(slot)] = texts.value(field.value);   // the last of duplicates stays
                    filled.push_back(size_t(slot));
                }
                // From its '{' to its '}', the structural character before what follows it.
                const uint32_t from = positions.offset(start);
                const uint32_t to = positions.offset(end - 1) + 1;
                visitor.entry(FastObject(answer, qsizetype(from), qsizetype(to - from)), fields);
            }
        }
    }
    result.entriesAreObjects = lastListIsArray ? entriesAreObjects : true;
    return result;
}

} // namespace Json
