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
    // `text` is set to the string's text, and left null for any other value.
    QJsonValue value(simdjson::dom::element element, QString &text)
    {
        if (!element.is_string()) {
            text = QString();
            return fromFastElement(element);
        }
        const std::string_view view(element);
        constexpr size_t shortText = 24;
        constexpr size_t kept = 32;
        if (view.size() > shortText) {
            text = QString::fromUtf8(view.data(), qsizetype(view.size()));
            return QJsonValue(text);
        }
        for (const Known &known : m_texts) {
            if (known.bytes == view) {
                text = known.text;
                return known.value;
            }
        }
        text = QString::fromUtf8(view.data(), qsizetype(view.size()));
        QJsonValue value(text);
        if (m_texts.size() < kept)
            m_texts.push_back({std::string(view), value, text});
        return value;
    }

private:
    struct Known {
        std::string bytes;
        QJsonValue value;
        QString text;
    };
    std::vector<Known> m_texts;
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
        // Four at a time, the one that closes the value looked for only in the four where the
        // count comes down to nothing: an order of a long list has a hundred or more.
        int open = 0;
        for (; index + 4 <= limit; index += 4) {
            const int first = open + nesting(at(index));
            const int second = first + nesting(at(index + 1));
            const int third = second + nesting(at(index + 2));
            const int fourth = third + nesting(at(index + 3));
            if (std::min(std::min(first, second), std::min(third, fourth)) <= 0)
                return index + (first <= 0 ? 1 : second <= 0 ? 2 : third <= 0 ? 3 : 4);
            open = fourth;
        }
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
            // Most members of an entry are not asked for: their first letter tells, without a call.
            const std::string_view asked = m_names[m_order[at]];
            if (!name.empty() && !asked.empty() && asked.front() != name.front())
                continue;
            if (asked == name)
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

// A list of the top level: where its '[' and ']' lie in the index, and which of the entries
// found while walking it are its own.
struct ListAt {
    size_t open;
    size_t close;
    size_t firstEntry;
    size_t entryCount;
};

// The parser of the reading that finished last, kept for the next: its buffers are faulted in
// already. A reading that starts while another runs makes its own.
std::unique_ptr<ListParser> &spareListParser()
{
    static std::unique_ptr<ListParser> spare;
    return spare;
}

} // namespace

struct FastListReading::Work {
    Work(QByteArray bytes, std::string_view listName, std::span<const std::string_view> members,
         std::span<const std::string_view> fieldNames, FastListVisitor &visitor)
        : bytes(std::move(bytes))
        , listName(listName)
        , members(members)
        , fieldNames(fieldNames)
        , visitor(visitor)
        , fieldIndex(fieldNames)
        , fields(fieldNames.size(), QJsonValue(QJsonValue::Undefined))
        , texts(fieldNames.size())
    {
    }

    ~Work()
    {
        if (lists && !spareListParser())
            spareListParser() = std::move(lists);
    }

    enum class Phase { Index, Top, Entries, Done };

    QByteArray bytes;
    std::string_view listName;
    std::span<const std::string_view> members;
    std::span<const std::string_view> fieldNames;
    FastListVisitor &visitor;
    Phase phase = Phase::Index;
    std::optional<FastListTop> result;

    std::unique_ptr<ListParser> lists;
    QByteArray answer;                 // the bytes with the room the parser reads into
    std::optional<Positions> positions;
    size_t length = 0;

    // The top level, walked member by member; the entries of a list are walked one by one
    // (where each begins and ends), so the list is gone through once.
    std::vector<uint32_t> top;         // the index of the top level, each list left empty
    std::vector<ListAt> listsAt;
    std::vector<std::pair<size_t, size_t>> entries;   // each entry's first and after-last structural
    size_t listBytes = 0;
    size_t at = 1;                     // the next member of the top level
    bool inList = false;
    size_t listMember = 0;             // the member whose list is being walked
    size_t entryAt = 0;                // the next entry of that list

    // The entries read, piece by piece.
    FieldNameIndex fieldIndex;
    SharedTexts sharedTexts;
    std::vector<QJsonValue> fields;
    std::vector<QString> texts;
    std::vector<size_t> filled;        // the fields of the entry read last
    size_t list = 0;                   // the list being read
    size_t nextEntry = 0;              // its next entry (of `entries`)
    bool entriesAreObjects = true;
    bool lastListIsArray = false;

    bool fail()
    {
        result.reset();
        phase = Phase::Done;
        return true;
    }

    bool index();
    bool walkTop(Clock::time_point until);
    bool readTop();
    bool readEntries(Clock::time_point until);
    bool afterValue(size_t valueEnd);
};

// The answer indexed by the first stage. False when the reading ended.
bool FastListReading::Work::index()
{
    if (!objectReader().parser.implementation)   // the objects could not be read again
        return fail(), false;
    length = size_t(bytes.size());
    // The parser reads a little past the end: an answer with that room is read where it lies
    // (the HTTP layer leaves it), any other is copied once, and the objects point into that.
    answer = bytes;
    if (size_t(std::max<qsizetype>(0, bytes.capacity() - bytes.size())) < simdjson::SIMDJSON_PADDING) {
        answer = QByteArray(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
        std::memcpy(answer.data(), bytes.constData(), length);
        std::memset(answer.data() + length, 0, simdjson::SIMDJSON_PADDING);
        answer.resize(bytes.size());   // keeps the room
    }
    lists = std::move(spareListParser());
    if (!lists)
        lists = std::make_unique<ListParser>();
    // Buffers sized to the answer exactly would be made anew (and faulted in anew) whenever the
    // next answer is a little longer, as a busy merchant's list is after every new order: they
    // grow with room to spare, and never shrink.
    const size_t room = std::max<size_t>(length + length / 4, 64 * 1024);
    // A parser made just now has no buffers at all, not even for an empty answer.
    if ((!lists->parser.implementation || lists->parser.capacity() < length) && !lists->allocate(room))
        return fail(), false;
    const char *base = answer.constData();
    simdjson::internal::dom_parser_implementation &stages = *lists->parser.implementation;
    if (stages.stage1(reinterpret_cast<const uint8_t *>(base), length, simdjson::stage1_mode::regular) != simdjson::SUCCESS)
        return fail(), false;
    positions.emplace(base, stages.structural_indexes.get(), stages.n_structural_indexes);
    if (positions->count() < 2 || positions->at(0) != '{')
        return fail(), false;
    top.push_back(positions->offset(0));
    phase = Phase::Top;
    return true;
}

// What follows a member's value ending at `valueEnd`: false when the top level ends there.
bool FastListReading::Work::afterValue(size_t valueEnd)
{
    const Positions &p = *positions;
    const size_t count = p.count();
    if (valueEnd >= count)
        return false;
    top.push_back(p.offset(valueEnd));
    if (p.at(valueEnd) != ',') {
        p.copy(valueEnd + 1, count, top);   // what follows, for the second stage to refuse
        return false;
    }
    at = valueEnd + 1;
    return true;
}

// The top level walked, each list's entries found. False when the reading ended; true with
// the phase still Top when `until` passed first.
bool FastListReading::Work::walkTop(Clock::time_point until)
{
    static std::vector<uint8_t> scratch;
    const Positions &p = *positions;
    const char *base = answer.constData();
    const size_t count = p.count();
    simdjson::internal::dom_parser_implementation &stages = *lists->parser.implementation;
    while (true) {
        if (inList) {
            // The entries one after another: each ends where its brackets close, and a comma
            // or the list's ']' follows it.
            for (int steps = 1;; ++steps) {
                if (entryAt >= count)
                    return fail(), false;
                const std::optional<size_t> end = p.after(entryAt, count);
                if (!end || *end >= count)
                    return fail(), false;
                entries.emplace_back(entryAt, *end);
                const char next = p.at(*end);
                if (next == ']') {
                    entryAt = *end;
                    break;
                }
                if (next != ',' || *end + 1 >= count || p.at(*end + 1) == ']')
                    return fail(), false;   // no comma between entries, or one after the last
                entryAt = *end + 1;
                if (steps % 64 == 0 && Clock::now() >= until)
                    return true;
            }
            ListAt &walked = listsAt.back();
            walked.close = entryAt;
            walked.entryCount = entries.size() - walked.firstEntry;
            top.insert(top.end(), {p.offset(listMember), p.offset(listMember + 1), p.offset(walked.open), p.offset(walked.close)});
            listBytes += p.offset(walked.close) - p.offset(walked.open);
            inList = false;
            if (!afterValue(walked.close + 1))
                break;
            continue;
        }
        if (p.at(at) != '"' || at + 2 >= count)
            break;   // no member name: the second stage refuses what it was handed
        // The name runs to the last quote before the next structural character.
        const char *quote = base + p.offset(at + 1);
        while (quote > base + p.offset(at) && *--quote != '"') {
        }
        const char *from = base + p.offset(at) + 1;
        std::string_view name(from, size_t(std::max<qsizetype>(0, quote - from)));
        if (name.find('\\') != std::string_view::npos) {
            scratch.resize(name.size() + simdjson::SIMDJSON_PADDING);
            const uint8_t *end = stages.parse_string(reinterpret_cast<const uint8_t *>(from), scratch.data());
            if (!end)
                return fail(), false;
            name = std::string_view(reinterpret_cast<const char *>(scratch.data()), size_t(end - scratch.data()));
        }
        if (name == listName && p.at(at + 2) == '[') {
            listsAt.push_back({at + 2, 0, entries.size(), 0});
            listMember = at;
            if (at + 3 < count && p.at(at + 3) == ']') {   // an empty list
                listsAt.back().close = at + 3;
                top.insert(top.end(), {p.offset(at), p.offset(at + 1), p.offset(at + 2), p.offset(at + 3)});
                listBytes += p.offset(at + 3) - p.offset(at + 2);
                if (!afterValue(at + 4))
                    break;
                continue;
            }
            inList = true;
            entryAt = at + 3;
            continue;
        }
        const std::optional<size_t> valueEnd = p.after(at + 2, count);
        if (!valueEnd)
            return fail(), false;
        p.copy(at, *valueEnd, top);
        if (!afterValue(*valueEnd))
            break;
    }
    return readTop();
}

// The top level read by the second stage: its members, and what its lists are.
bool FastListReading::Work::readTop()
{
    std::swap(lists->piece, top);
    const std::optional<simdjson::dom::element> topElement = lists->readPiece(length - listBytes, length);
    std::swap(lists->piece, top);
    if (!topElement || !topElement->is_object())
        return fail(), false;
    result.emplace();
    result->members.assign(members.size(), QJsonValue(QJsonValue::Undefined));
    for (const simdjson::dom::key_value_pair member : simdjson::dom::object(*topElement)) {
        if (member.key == listName) {
            lastListIsArray = member.value.is_array();
            result->list = lastListIsArray ? FastListTop::List::Array
                         : member.value.is_null() ? FastListTop::List::Null
                                                  : FastListTop::List::Other;
            continue;
        }
        const qsizetype asked = indexOf(members, member.key);
        if (asked >= 0)
            result->members[size_t(asked)] = fromFastElement(member.value);   // the last of duplicates
    }
    phase = Phase::Entries;
    return true;
}

// The entries, a piece at a time, each list beginning for the visitor as it comes (the lists
// of the top level named so that are arrays, in order, are those walked). False when the
// reading ended.
bool FastListReading::Work::readEntries(Clock::time_point until)
{
    const Positions &p = *positions;
    std::vector<uint32_t> &piece = lists->piece;
    while (list < listsAt.size()) {
        const ListAt &current = listsAt[list];
        if (nextEntry == current.firstEntry) {
            visitor.listBegins();
            entriesAreObjects = true;
        }
        const size_t listEnd = current.firstEntry + current.entryCount;
        while (nextEntry < listEnd) {
            // One piece: '[', some entries with their commas, ']'.
            piece.clear();
            piece.push_back(p.offset(current.open));
            const size_t first = nextEntry;
            const uint32_t firstByte = p.offset(entries[first].first);
            constexpr uint32_t pieceBytes = 64 * 1024;
            size_t last = first;
            while (true) {
                const auto [start, end] = entries[last];
                p.copy(start, end, piece);
                if (last + 1 >= listEnd || p.offset(end) - firstByte >= pieceBytes)
                    break;
                piece.push_back(p.offset(end));   // the comma
                ++last;
            }
            const uint32_t lastByte = p.offset(entries[last].second < current.close ? entries[last].second : current.close);
            piece.push_back(p.offset(current.close));
            const std::optional<simdjson::dom::element> read = lists->readPiece(lastByte - firstByte + 2, length);
            if (!read || !read->is_array())
                return fail(), false;
            size_t entry = first;
            for (const simdjson::dom::element value : simdjson::dom::array(*read)) {
                const auto [start, end] = entries[entry];
                ++entry;
                if (!value.is_object()) {
                    entriesAreObjects = false;
                    continue;
                }
                for (const size_t slot : filled) {
                    fields[slot] = QJsonValue(QJsonValue::Undefined);
                    texts[slot] = QString();
                }
                filled.clear();
                for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value)) {
                    const qsizetype slot = fieldIndex.find(field.key);
                    if (slot < 0)
                        continue;
                    // The last of duplicates stays.
                    fields[size_t(slot)] = sharedTexts.value(field.value, texts[size_t(slot)]);
                    filled.push_back(size_t(slot));
                }
                // From its '{' to its '}', the structural character before what follows it.
                const uint32_t from = p.offset(start);
                const uint32_t to = p.offset(end - 1) + 1;
                visitor.entry(FastObject(answer, qsizetype(from), qsizetype(to - from)), fields, texts);
            }
            nextEntry = last + 1;
            if (Clock::now() >= until && nextEntry < listEnd)
                return true;
        }
        ++list;
        if (list < listsAt.size() && Clock::now() >= until)
            return true;
    }
    result->entriesAreObjects = lastListIsArray ? entriesAreObjects : true;
    phase = Phase::Done;
    return true;
}

FastListReading::FastListReading(QByteArray bytes, std::string_view listName, std::span<const std::string_view> members,
                                 std::span<const std::string_view> fieldNames, FastListVisitor &visitor)
    : m_work(std::make_unique<Work>(std::move(bytes), listName, members, fieldNames, visitor))
{
}

FastListReading::~FastListReading() = default;

bool FastListReading::advance(Clock::time_point until)
{
    Work &work = *m_work;
    while (work.phase != Work::Phase::Done) {
        bool going = true;
        switch (work.phase) {
        case Work::Phase::Index:
            going = work.index();
            break;
        case Work::Phase::Top:
            going = work.walkTop(until);
            break;
        case Work::Phase::Entries:
            going = work.readEntries(until);
            break;
        case Work::Phase::Done:
            break;
        }
        if (!going || work.phase == Work::Phase::Done)
            break;
        if (Clock::now() >= until)
            return false;
    }
    if (work.phase == Work::Phase::Done && work.lists) {
        // Its buffers serve the next reading; the positions point into them no more.
        work.positions.reset();
        if (!spareListParser())
            spareListParser() = std::move(work.lists);
        work.lists.reset();
    }
    return true;
}

bool FastListReading::finished() const
{
    return m_work->phase == Work::Phase::Done;
}

const std::optional<FastListTop> &FastListReading::result() const
{
    return m_work->result;
}

std::optional<FastListTop> readFastList(const QByteArray &bytes, std::string_view listName,
                                        std::span<const std::string_view> members,
                                        std::span<const std::string_view> fieldNames, FastListVisitor &visitor)
{
    FastListReading reading(bytes, listName, members, fieldNames, visitor);
    reading.advance(FastListReading::Clock::time_point::max());
    return reading.result();
}

} // namespace Json
