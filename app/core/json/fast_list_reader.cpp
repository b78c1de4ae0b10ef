#include "core/json/fast_list_reader.h"

#include "core/json/fast_json_values.h"

#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Json {

namespace {

// Two short texts of the same length compared here: a call of the library's compare costs
// more than the few bytes of a name or a status.
bool sameBytes(std::string_view a, std::string_view b)
{
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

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
            if (known.bytes.size() == view.size() && sameBytes(known.bytes, view)) {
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

// The second stage reads the answer's bytes at the positions of its index, and the answer's
// length where a value ends it: both are taken from the last input of the first stage, which
// for a window is that window. Only the implementation's own class holds them, so the second
// stage is pointed back at the whole answer through it; an implementation not known here is
// handed whole answers only.
using PointStages = void (*)(simdjson::internal::dom_parser_implementation &, const uint8_t *, size_t);

template<typename Stages>
void pointStagesOf(simdjson::internal::dom_parser_implementation &stages, const uint8_t *bytes, size_t length)
{
    auto &own = static_cast<Stages &>(stages);
    own.buf = bytes;
    own.len = length;
}

PointStages pointStagesFor(const std::string &implementation)
{
#if SIMDJSON_IMPLEMENTATION_HASWELL
    if (implementation == "haswell")
        return &pointStagesOf<simdjson::haswell::dom_parser_implementation>;
#endif
#if SIMDJSON_IMPLEMENTATION_ICELAKE
    if (implementation == "icelake")
        return &pointStagesOf<simdjson::icelake::dom_parser_implementation>;
#endif
#if SIMDJSON_IMPLEMENTATION_WESTMERE
    if (implementation == "westmere")
        return &pointStagesOf<simdjson::westmere::dom_parser_implementation>;
#endif
#if SIMDJSON_IMPLEMENTATION_FALLBACK
    if (implementation == "fallback")
        return &pointStagesOf<simdjson::fallback::dom_parser_implementation>;
#endif
    return nullptr;
}

// The bytes of an answer the first stage indexes at once. Its index is four bytes for each
// structural character, a few megabytes for a busy merchant's list if it were made whole: all
// of it fresh memory for the first answer of a session, which the system supplies slowly at
// times. A window's index is small and serves every window after it.
constexpr size_t usualWindow = 128 * 1024;
size_t windowForTesting = 0;

// The positions of structural characters in an answer, the oldest let go of from the front.
// Its slots are not cleared beforehand: only those the first stage writes are touched.
class RollingIndex {
public:
    size_t size() const { return m_count; }
    uint32_t *data() { return m_slots.get(); }
    const uint32_t *data() const { return m_slots.get(); }
    void clear() { m_count = 0; }

    // Room for `more` positions after the last.
    void reserveMore(size_t more)
    {
        if (m_count + more <= m_capacity)
            return;
        // With room for what the next window carries over.
        const size_t capacity = std::max(m_count + more + more / 2, m_capacity + m_capacity / 2);
        std::unique_ptr<uint32_t[]> fresh(new uint32_t[capacity]);
        if (m_count > 0)
            std::memcpy(fresh.get(), m_slots.get(), m_count * sizeof(uint32_t));
        m_slots = std::move(fresh);
        m_capacity = capacity;
    }
    void grow(size_t added) { m_count += added; }
    void dropFront(size_t count)
    {
        std::memmove(m_slots.get(), m_slots.get() + count, (m_count - count) * sizeof(uint32_t));
        m_count -= count;
    }

private:
    std::unique_ptr<uint32_t[]> m_slots;
    size_t m_capacity = 0;
    size_t m_count = 0;
};

// The parser of long lists. Its first stage indexes the answer a window at a time; its second
// stage reads the answer piece by piece into one small document: the list's entries a few
// dozen at a time as the windows bring them, and at the end the top level with each list left
// empty. Each piece is handed to the second stage as an index of its own, the positions of its
// structural characters, which the second stage reads the answer's bytes at; every value is
// still checked as the general reader would. A parsed form of the whole answer would be twice
// its size, all of it fresh memory.
struct ListParser {
    simdjson::dom::parser parser;
    simdjson::dom::document document;
    PointStages pointStages = nullptr;
    RollingIndex structurals;            // of the windows still needed
    // An entry walked and not read yet: its first and after-last structural, and, when the walk
    // found it well formed, the fields asked for (`chosen` from `firstChosen`): then only those
    // are handed to the second stage.
    struct Pending {
        size_t first;
        size_t second;
        bool checked = false;
        uint32_t firstChosen = 0;
        uint32_t chosenCount = 0;
    };
    std::vector<Pending> pending;
    // Of each checked entry, the structural characters (first and after-last) of each asked field.
    std::vector<std::pair<size_t, size_t>> chosen;
    std::vector<uint32_t> piece;         // the index of the piece being read

    // One level less than the general reader's limit: a list's entry is read one level up.
    static constexpr size_t deepest = 1023;

    // The first stage writes into `structurals` instead of the library's own index, which is
    // never touched and so costs no page.
    bool allocate(size_t capacity)
    {
        const bool made = !parser.implementation;
        if (parser.allocate(capacity, deepest) != simdjson::SUCCESS)
            return false;
        if (made)
            pointStages = pointStagesFor(simdjson::get_active_implementation()->name());
        return true;
    }

    // The second stage over `piece`, read into the document; its root, or nothing when the
    // piece is no JSON. `bytes` bounds the bytes its values take in `answer`, of `length` bytes.
    std::optional<simdjson::dom::element> readPiece(size_t bytes, const char *answer, size_t length)
    {
        const size_t room = std::max<size_t>(bytes + 64, 64 * 1024);
        if (document.capacity() < bytes + 64 && document.allocate(room + room / 2) != simdjson::SUCCESS)
            return std::nullopt;
        simdjson::internal::dom_parser_implementation &stages = *parser.implementation;
        if (pointStages)
            pointStages(stages, reinterpret_cast<const uint8_t *>(answer), length);
        const size_t count = piece.size();
        // What the first stage leaves past the last position, which the second one reads.
        piece.insert(piece.end(), {uint32_t(length), uint32_t(length), 0});
        std::unique_ptr<uint32_t[]> own(piece.data());
        std::swap(own, stages.structural_indexes);
        const uint32_t indexCount = std::exchange(stages.n_structural_indexes, uint32_t(count));
        const simdjson::error_code error = stages.stage2(document);
        stages.n_structural_indexes = indexCount;
        std::swap(own, stages.structural_indexes);
        (void)own.release();   // the vector's
        piece.resize(count);
        if (error != simdjson::SUCCESS)
            return std::nullopt;
        return document.root();
    }
};

// +1 for an opening bracket, -1 for a closing one, 0 for anything else.
int nesting(char c)
{
    static constexpr std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t{};
        t['{'] = t['['] = 1;
        t['}'] = t[']'] = -1;
        return t;
    }();
    return table[uint8_t(c)];
}

// Whether `c` may follow a number or a literal inside an object or a list, as the second stage
// reads its end (a few of the characters it takes are not here: those cases are left to it).
bool endsScalar(char c)
{
    switch (c) {
    case ',':
    case '}':
    case ']':
    case ' ':
    case '\t':
    case '\n':
    case '\r':
        return true;
    default:
        return false;
    }
}

// A number written plainly, which the second stage takes whatever it holds: at most 18 digits
// before an optional fraction (a whole number within 64 bits, a finite double), no exponent.
// False for any other, also for many that it takes (those are left to it to judge).
bool plainNumber(const char *at)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (*at == '-')
        ++at;
    if (*at == '0') {
        ++at;
    } else if (*at >= '1' && *at <= '9') {
        const char *digits = at;
        while (isDigit(*at))
            ++at;
        if (at - digits > 18)
            return false;
    } else {
        return false;
    }
    if (*at == '.') {
        const char *digits = ++at;
        while (isDigit(*at))
            ++at;
        if (at == digits)
            return false;
    }
    return endsScalar(*at);
}

// What a string holds, as far as the second stage is concerned.
enum class Escapes { None, Taken, InDoubt };

// The escapes of a string that opens at `quote`, the next structural character at `next`:
// none, only those the second stage takes (\", \\, \/, \b, \f, \n, \r and \t), or others. A
// \u is left to it (its surrogates have rules of their own). The first stage has checked the
// string's UTF-8 and its control characters already. One escape after another.
Escapes escapesOneByOne(const char *quote, const char *next)
{
    Escapes found = Escapes::None;
    for (const char *at = quote + 1; at < next;) {
        const void *slash = std::memchr(at, '\\', size_t(next - at));
        if (!slash)
            break;
        at = static_cast<const char *>(slash) + 1;
        switch (*at) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            found = Escapes::Taken;
            ++at;
            break;
        default:
            return Escapes::InDoubt;
        }
    }
    return found;
}

// The same, sixteen bytes at a time: most strings are shorter and have no backslash, and those
// that have (a JSON text in a string, an address) escape quotes. Anything else is looked at
// one escape after another. The answer has room past its end (the parser's), so a look a few
// bytes past `next` stays inside it.
inline Escapes escapesOf(const char *quote, const char *next)
{
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('\\');
    const __m128i mark = _mm_set1_epi8('"');
    Escapes found = Escapes::None;
    unsigned escapedFirst = 0;   // a backslash ended the sixteen before
    for (const char *at = quote + 1; at < next; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        auto slashes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, slash)));
        const ptrdiff_t left = next - at;
        if (left < 16)
            slashes &= (1u << left) - 1;
        if ((slashes | escapedFirst) == 0)
            continue;
        const auto marks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, mark)));
        // Each backslash escapes the byte after it unless two stand together (then which
        // escapes which depends on the run): every escaped byte must be a quote.
        const unsigned escaped = (slashes << 1) | escapedFirst;
        if ((slashes & escaped) != 0 || (escaped & 0xffff & ~marks) != 0)
            return escapesOneByOne(quote, next);
        escapedFirst = escaped >> 16;
        found = Escapes::Taken;
    }
    if (escapedFirst != 0)
        return escapesOneByOne(quote, next);
    return found;
#else
    return escapesOneByOne(quote, next);
#endif
}

// Where a window that should reach `from` ends: just past a comma that follows a closing
// bracket (between two entries of a list, "},{"), which is hardly ever inside a string, within
// `reach` bytes; else just past the first ',', '}' or ']'; else at the end. Either way outside
// any number or literal, and outside a string unless that character lies in one.
size_t windowEnd(const char *bytes, size_t from, size_t length, size_t reach)
{
    if (from >= length)
        return length;
    const size_t last = std::min(length, from + reach);
    for (size_t at = std::max<size_t>(from, 1); at < last; ++at) {
        if (bytes[at] == ',' && (bytes[at - 1] == '}' || bytes[at - 1] == ']'))
            return at + 1;
    }
    for (size_t at = from; at < length; ++at) {
        const char c = bytes[at];
        if (c == ',' || c == '}' || c == ']')
            return at + 1;
    }
    return length;
}

qsizetype indexOf(std::span<const std::string_view> names, std::string_view name)
{
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : qsizetype(at - names.begin());
}

// The asked field names by their length and first letter: each member of every entry is looked
// up, most are not asked for, and a table tells so without a compare; an asked one is compared
// with the one asked name of its length and letter. Names that share both are searched from
// the front, so the first of equal names wins, as a search from the front would find it.
class FieldNameIndex {
public:
    explicit FieldNameIndex(std::span<const std::string_view> names) : m_names(names)
    {
        for (auto &row : m_cells)
            row.fill(none);
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string_view name = names[i];
            if (!tabled(name))
                continue;   // a name looked up in the table is never equal to it
            int16_t &cell = m_cells[name.size()][uint8_t(name.front())];
            // A name past what a cell can hold is searched, as those that share a cell are.
            if (cell == none && i <= size_t(std::numeric_limits<int16_t>::max()))
                cell = int16_t(i);
            else if (cell == none || (cell >= 0 && names[size_t(cell)] != name))
                cell = several;
        }
    }

    qsizetype find(std::string_view name) const
    {
        if (tabled(name)) {
            const int16_t cell = m_cells[name.size()][uint8_t(name.front())];
            if (cell == none)
                return -1;
            if (cell >= 0)
                return sameBytes(m_names[size_t(cell)], name) ? qsizetype(cell) : -1;
        }
        return indexOf(m_names, name);
    }

private:
    static constexpr size_t longest = 40;   // longer names, and those of other first bytes, are searched
    static constexpr int16_t none = -1;
    static constexpr int16_t several = -2;
    static bool tabled(std::string_view name)
    {
        return !name.empty() && name.size() <= longest && uint8_t(name.front()) < 128;
    }

    std::span<const std::string_view> m_names;
    std::array<std::array<int16_t, 128>, longest + 1> m_cells;
};

} // namespace

const QString &RepeatedTextForms::of(const QString &text)
{
    for (const auto &[known, form] : m_known) {
        if (known.constData() == text.constData() && known.size() == text.size())
            return form;
    }
    for (const auto &[known, form] : m_known) {
        if (known == text)
            return form;
    }
    constexpr size_t kept = 16;
    if (m_known.size() >= kept) {
        m_unknown = m_make(text);
        return m_unknown;
    }
    m_known.emplace_back(text, m_make(text));
    return m_known.back().second;
}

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

// The parser of the reading that finished last, kept for the next: its buffers are faulted in
// already. A reading that starts while another runs makes its own.
std::unique_ptr<ListParser> &spareListParser()
{
    static std::unique_ptr<ListParser> spare;
    return spare;
}

} // namespace

void setFastListWindowForTesting(size_t bytes)
{
    windowForTesting = bytes;
}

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

    enum class Phase { Index, Top, Done };

    QByteArray bytes;
    std::string_view listName;
    std::span<const std::string_view> members;
    std::span<const std::string_view> fieldNames;
    FastListVisitor &visitor;
    Phase phase = Phase::Index;
    std::optional<FastListTop> result;

    std::unique_ptr<ListParser> lists;
    QByteArray answer;                 // the bytes with the room the parser reads into
    size_t length = 0;

    // The structural characters, indexed a window at a time: `lists->structurals` holds those
    // from the `dropped`-th on. A window begins where the one before ended, outside any string
    // (the first at the start; a window the first stage finds ending inside a string is made
    // longer), so each is indexed as it would be within the whole answer.
    size_t window = usualWindow;
    size_t dropped = 0;
    size_t indexed = 0;                // the bytes indexed so far
    size_t keep = 0;                   // the first structural character still needed
    bool unreadable = false;           // the first stage refused the answer
    std::optional<uint32_t> anyClosingBracket;

    // The top level, walked member by member, each list's entries read as the walk finds them;
    // the top level itself is read last.
    std::vector<uint32_t> top;         // the index of the top level, each list left empty
    size_t listBytes = 0;
    size_t at = 1;                     // the next member of the top level
    bool inList = false;
    uint32_t listMemberAt = 0;         // where the name, colon and '[' of the list walked lie
    uint32_t listColon = 0;
    uint32_t listOpen = 0;
    size_t entryAt = 0;                // the next entry of that list

    FieldNameIndex fieldIndex;
    SharedTexts sharedTexts;
    std::vector<QJsonValue> fields;
    std::vector<QString> texts;
    std::vector<size_t> filled;        // the fields of the entry read last
    bool entriesAreObjects = true;
    bool lastListIsArray = false;

    bool fail()
    {
        result.reset();
        phase = Phase::Done;
        return true;
    }

    size_t known() const { return dropped + lists->structurals.size(); }
    uint32_t offsetOf(size_t index) const { return lists->structurals.data()[index - dropped]; }
    char charAt(size_t index) const { return answer.constData()[offsetOf(index)]; }
    // The positions of the structural characters `from` to `to` (not included) put after `into`.
    void copy(size_t from, size_t to, std::vector<uint32_t> &into) const
    {
        const uint32_t *first = lists->structurals.data() + (from - dropped);
        into.insert(into.end(), first, first + (to - from));
    }
    // Whether there is a structural character `index`, the windows up to it indexed. Those
    // before `keep` may be let go of meanwhile.
    bool has(size_t index)
    {
        while (index >= known()) {
            if (indexed >= length || !indexMore())
                return false;
        }
        return true;
    }

    bool index();
    bool indexMore();
    std::optional<size_t> after(size_t index);
    std::optional<size_t> checkedEntry(size_t index);
    bool walkTop(Clock::time_point until);
    bool readPending(uint32_t close);
    bool readTop();
    bool afterValue(size_t valueEnd);
};

// The answer made ready and its first structural characters indexed. False when the reading
// ended.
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
    lists->structurals.clear();
    lists->pending.clear();
    lists->chosen.clear();
    if (windowForTesting > 0)
        window = windowForTesting;
    // A parser made just now has no buffers at all, not even for an empty answer. Its buffers
    // grow with room to spare, and never shrink.
    if (!lists->parser.implementation && !lists->allocate(std::max<size_t>(window + window / 2, 64 * 1024)))
        return fail(), false;
    if (!has(1) || charAt(0) != '{')
        return fail(), false;
    top.push_back(offsetOf(0));
    phase = Phase::Top;
    return true;
}

// The next window indexed, after those before `keep` were let go of. False when the first
// stage refuses the answer.
bool FastListReading::Work::indexMore()
{
    RollingIndex &structurals = lists->structurals;
    if (keep > dropped) {
        const size_t gone = std::min(keep - dropped, structurals.size());
        structurals.dropFront(gone);
        dropped += gone;
    }
    const char *base = answer.constData();
    const size_t start = indexed;
    simdjson::internal::dom_parser_implementation &stages = *lists->parser.implementation;
    // A window that ends inside a string ends at the next place instead, a few times; then
    // at places twice, four and eight times as far; then at the end.
    constexpr int nextPlaces = 3;
    constexpr int fartherPlaces = 3;
    size_t end = start;
    for (int attempt = 0;; ++attempt) {
        const size_t reach = window << std::max(0, attempt - nextPlaces);
        end = !lists->pointStages || attempt > nextPlaces + fartherPlaces
            ? length
            : windowEnd(base, attempt == 0 ? start + window : std::max(end, start + (attempt > nextPlaces ? reach : 0)), length, reach);
        const size_t bytes = end - start;
        if (stages.capacity() < bytes && !lists->allocate(bytes + bytes / 4))
            return unreadable = true, false;
        // The first stage writes the window's positions after those kept, and may write a
        // few past them (the library's set_capacity).
        structurals.reserveMore(SIMDJSON_ROUNDUP_N(bytes, 64) + 2 + 7 + 64);
        std::unique_ptr<uint32_t[]> into(structurals.data() + structurals.size());
        std::swap(into, stages.structural_indexes);
        const simdjson::error_code error = bytes == 0 ? simdjson::EMPTY
            : stages.stage1(reinterpret_cast<const uint8_t *>(base + start), bytes, simdjson::stage1_mode::regular);
        std::swap(into, stages.structural_indexes);
        (void)into.release();   // the rolling index's
        if (error == simdjson::SUCCESS || error == simdjson::EMPTY) {   // blanks only: nothing to add
            const size_t count = error == simdjson::SUCCESS ? stages.n_structural_indexes : 0;
            uint32_t *found = structurals.data() + structurals.size();
            for (size_t i = 0; i < count; ++i)
                found[i] += uint32_t(start);
            structurals.grow(count);
            indexed = end;
            return true;
        }
        // Any other refusal is the whole answer's: what a window holds reads as it does there.
        if (error != simdjson::UNCLOSED_STRING || end >= length)
            return unreadable = true, false;
    }
}

// The structural character after the value beginning at `index` (there is one); nothing when
// its brackets do not close before the end.
std::optional<size_t> FastListReading::Work::after(size_t index)
{
    if (nesting(charAt(index)) <= 0)
        return index + 1;
    // Counted without a branch on the character: which one comes next is not foreseeable.
    // Four at a time, the one that closes the value looked for only in the four where the
    // count comes down to nothing: an order of a long list has a hundred or more.
    const char *base = answer.constData();
    int open = 0;
    while (true) {
        const size_t limit = known();
        const uint32_t *at = lists->structurals.data();
        size_t i = index - dropped;
        const size_t end = limit - dropped;
        for (; i + 4 <= end; i += 4) {
            const int first = open + nesting(base[at[i]]);
            const int second = first + nesting(base[at[i + 1]]);
            const int third = second + nesting(base[at[i + 2]]);
            const int fourth = third + nesting(base[at[i + 3]]);
            if (std::min(std::min(first, second), std::min(third, fourth)) <= 0)
                return dropped + i + (first <= 0 ? 1 : second <= 0 ? 2 : third <= 0 ? 3 : 4);
            open = fourth;
        }
        for (; i < end; ++i) {
            open += nesting(base[at[i]]);
            if (open <= 0)
                return dropped + i + 1;
        }
        index = limit;
        if (!has(limit))
            return std::nullopt;
    }
}

// The entry whose '{' is the structural character `index`, walked as the second stage reads
// it: the structural character after it when every part of it is one the second stage takes
// for certain, the fields asked for put in `chosen` (only those need reading then); nothing
// when any part is in doubt (an odd number, a \u escape, an escaped name, deep nesting, any
// slip of the grammar), and the second stage is left to read and judge the whole entry.
std::optional<size_t> FastListReading::Work::checkedEntry(size_t index)
{
    std::vector<std::pair<size_t, size_t>> &chosen = lists->chosen;
    const size_t chosenBefore = chosen.size();
    const auto doubt = [&chosen, chosenBefore]() -> std::optional<size_t> {
        chosen.resize(chosenBefore);
        return std::nullopt;
    };
    const char *base = answer.constData();
    // The index read directly, looked up again only when a window is added.
    const uint32_t *positions = nullptr;
    size_t first = 0;
    size_t limit = 0;
    const auto reach = [&](size_t wanted) {
        if (wanted < limit)
            return true;
        if (!has(wanted))
            return false;
        positions = lists->structurals.data();
        first = dropped;
        limit = known();
        return true;
    };
    const auto at = [&](size_t i) { return base + positions[i - first]; };
    constexpr size_t none = ~size_t(0);
    // What closes each bracket open inside the entry; an entry nested deeper is left to the
    // second stage.
    constexpr int deepest = 64;
    std::array<char, deepest> closers;
    int depth = 0;
    size_t fieldStart = 0;    // the name of the entry's own field being walked
    bool asked = false;       // whether that field is one asked for
    size_t openField = none;  // an asked field whose list or object is being walked
    size_t i = index + 1;

    // One label for each place of the grammar; `i` is the structural character to read.
objectStart:
    if (!reach(i))
        return doubt();
    if (*at(i) == '}') {
        ++i;
        goto closed;
    }
objectField: {
    if (!reach(i + 1))
        return doubt();
    const char *key = at(i);
    const char *colon = at(i + 1);
    if (*key != '"' || *colon != ':')
        return doubt();
    if (depth == 0) {
        // An escaped name is read by the second stage, which unescapes it.
        if (escapesOf(key, colon) != Escapes::None)
            return doubt();
        // The name runs to the last quote before the colon.
        const char *quote = colon;
        while (*--quote != '"') {
        }
        asked = fieldIndex.find(std::string_view(key + 1, size_t(quote - (key + 1)))) >= 0;
        fieldStart = i;
    }
    i += 2;
    goto value;
}
arrayStart:
    if (!reach(i))
        return doubt();
    if (*at(i) == ']') {
        ++i;
        goto closed;
    }
value: {
    if (!reach(i + 1))
        return doubt();
    const char *text = at(i);
    switch (*text) {
    case '{':
    case '[':
        if (depth == deepest)
            return doubt();
        if (depth == 0 && asked)
            openField = fieldStart;
        closers[size_t(depth++)] = *text == '{' ? '}' : ']';
        ++i;
        if (*text == '{')
            goto objectStart;
        goto arrayStart;
    case '"':
        break;   // its escapes are looked at with the others at the end
    case 't':
        if (std::memcmp(text, "true", 4) != 0 || !endsScalar(text[4]))
            return doubt();
        break;
    case 'f':
        if (std::memcmp(text, "false", 5) != 0 || !endsScalar(text[5]))
            return doubt();
        break;
    case 'n':
        if (std::memcmp(text, "null", 4) != 0 || !endsScalar(text[4]))
            return doubt();
        break;
    default:
        if (!plainNumber(text))
            return doubt();
        break;
    }
    ++i;
    if (depth == 0 && asked)
        chosen.emplace_back(fieldStart, i);
}
afterValue: {
    // Reached already.
    const char c = *at(i);
    const char closer = depth == 0 ? '}' : closers[size_t(depth - 1)];
    if (c == ',') {
        ++i;
        if (closer == '}')
            goto objectField;
        goto value;
    }
    if (c != closer)
        return doubt();
    ++i;
}
closed:
    // `i` follows the bracket that closed what was open innermost: the entry itself at depth 0.
    // Then the escapes of all its strings at once: a backslash outside a string would have
    // made a number or a literal that the walk did not take.
    if (depth == 0) {
        if (escapesOf(at(index), at(i - 1)) == Escapes::InDoubt)
            return doubt();
        return i;
    }
    --depth;
    if (depth == 0 && openField != none) {
        chosen.emplace_back(openField, i);
        openField = none;
    }
    if (!reach(i))
        return doubt();
    goto afterValue;
}

// What follows a member's value ending at `valueEnd`: false when the top level ends there.
bool FastListReading::Work::afterValue(size_t valueEnd)
{
    keep = valueEnd;
    if (!has(valueEnd))
        return false;
    top.push_back(offsetOf(valueEnd));
    if (charAt(valueEnd) != ',') {
        // What follows, for the second stage to refuse.
        for (size_t from = valueEnd + 1;;) {
            keep = from;
            if (!has(from))
                break;
            const size_t to = known();
            copy(from, to, top);
            from = to;
        }
        return false;
    }
    at = valueEnd + 1;
    return true;
}

// The top level walked, each list's entries read a piece at a time as they are found, then
// the top level read. False when the reading ended; true with the phase still Top when
// `until` passed first.
bool FastListReading::Work::walkTop(Clock::time_point until)
{
    static std::vector<uint8_t> scratch;
    const char *base = answer.constData();
    std::vector<ListParser::Pending> &pending = lists->pending;
    constexpr uint32_t pieceBytes = 64 * 1024;
    while (true) {
        if (inList) {
            // The entries one after another: each ends where its brackets close, and a comma
            // or the list's ']' follows it.
            for (int steps = 1;; ++steps) {
                keep = pending.empty() ? entryAt : pending.front().first;
                if (!has(entryAt))
                    return fail(), false;
                // An entry the walk finds well formed hands only its asked fields to the
                // second stage; any other is read whole.
                const size_t firstChosen = lists->chosen.size();
                std::optional<size_t> end = charAt(entryAt) == '{' ? checkedEntry(entryAt) : std::nullopt;
                const bool checked = end.has_value();
                if (!end)
                    end = after(entryAt);
                if (!end || !has(*end))
                    return fail(), false;
                pending.push_back({entryAt, *end, checked, uint32_t(firstChosen), uint32_t(lists->chosen.size() - firstChosen)});
                keep = pending.front().first;
                const char next = charAt(*end);
                if (next == ']') {
                    entryAt = *end;
                    break;
                }
                if (next != ',' || !has(*end + 1) || charAt(*end + 1) == ']')
                    return fail(), false;   // no comma between entries, or one after the last
                entryAt = *end + 1;
                // A piece is also read where the window is about to end, so that little is
                // carried over to the next.
                constexpr size_t fewLeft = 256;
                const bool windowEnds = indexed < length && known() - entryAt < fewLeft;
                if (windowEnds || offsetOf(*end) - offsetOf(pending.front().first) >= pieceBytes) {
                    // The list's ']' is not indexed yet: the piece ends at any ']' of the
                    // answer, whose character is all the second stage reads there.
                    if (!anyClosingBracket) {
                        const size_t found = std::string_view(base, length).rfind(']');
                        if (found == std::string_view::npos)
                            return fail(), false;   // the list never closes
                        anyClosingBracket = uint32_t(found);
                    }
                    if (!readPending(*anyClosingBracket))
                        return fail(), false;
                    if (Clock::now() >= until)
                        return true;
                } else if (steps % 64 == 0 && Clock::now() >= until) {
                    return true;
                }
            }
            const uint32_t close = offsetOf(entryAt);
            if (!readPending(close))
                return fail(), false;
            top.insert(top.end(), {listMemberAt, listColon, listOpen, close});
            listBytes += close - listOpen;
            inList = false;
            if (!afterValue(entryAt + 1))
                break;
            continue;
        }
        keep = at;
        if (!has(at) || charAt(at) != '"' || !has(at + 2))
            break;   // no member name: the second stage refuses what it was handed
        // The name runs to the last quote before the next structural character.
        const char *quote = base + offsetOf(at + 1);
        while (quote > base + offsetOf(at) && *--quote != '"') {
        }
        const char *from = base + offsetOf(at) + 1;
        std::string_view name(from, size_t(std::max<qsizetype>(0, quote - from)));
        if (name.find('\\') != std::string_view::npos) {
            scratch.resize(name.size() + simdjson::SIMDJSON_PADDING);
            const uint8_t *end = lists->parser.implementation->parse_string(reinterpret_cast<const uint8_t *>(from), scratch.data());
            if (!end)
                return fail(), false;
            name = std::string_view(reinterpret_cast<const char *>(scratch.data()), size_t(end - scratch.data()));
        }
        if (name == listName && charAt(at + 2) == '[') {
            listMemberAt = offsetOf(at);
            listColon = offsetOf(at + 1);
            listOpen = offsetOf(at + 2);
            // A member named as the list begins: the visitor forgets what an earlier one brought.
            visitor.listBegins();
            entriesAreObjects = true;
            if (has(at + 3) && charAt(at + 3) == ']') {   // an empty list
                const uint32_t close = offsetOf(at + 3);
                top.insert(top.end(), {listMemberAt, listColon, listOpen, close});
                listBytes += close - listOpen;
                if (!afterValue(at + 4))
                    break;
                continue;
            }
            inList = true;
            entryAt = at + 3;
            continue;
        }
        const std::optional<size_t> valueEnd = after(at + 2);
        if (!valueEnd)
            return fail(), false;
        copy(at, *valueEnd, top);
        if (!afterValue(*valueEnd))
            break;
    }
    // The rest of the answer indexed too: the first stage refuses what it refuses anywhere.
    keep = known();
    while (!unreadable && indexed < length)
        indexMore();
    if (unreadable)
        return fail(), false;
    return readTop();
}

// The entries walked and not read yet, read as one piece ('[', the entries with their commas,
// the ']' at `close`) and told to the visitor. False when the second stage refuses them.
bool FastListReading::Work::readPending(uint32_t close)
{
    std::vector<ListParser::Pending> &pending = lists->pending;
    if (pending.empty())
        return true;
    std::vector<std::pair<size_t, size_t>> &chosen = lists->chosen;
    std::vector<uint32_t> &piece = lists->piece;
    piece.clear();
    piece.push_back(listOpen);
    const uint32_t firstByte = offsetOf(pending.front().first);
    for (size_t entry = 0; entry < pending.size(); ++entry) {
        const ListParser::Pending &walked = pending[entry];
        if (walked.checked) {
            // Its '{', the asked fields with a comma between each two (the one that follows
            // the first of them: another field follows it), its '}'. The second stage reads
            // the characters at those places only, so this reads as that object of the
            // asked fields alone, in their order.
            piece.push_back(offsetOf(walked.first));
            for (uint32_t field = 0; field < walked.chosenCount; ++field) {
                const auto [from, to] = chosen[walked.firstChosen + field];
                copy(from, to, piece);
                if (field + 1 < walked.chosenCount)
                    piece.push_back(offsetOf(to));
            }
            piece.push_back(offsetOf(walked.second - 1));
        } else {
            copy(walked.first, walked.second, piece);
        }
        if (entry + 1 < pending.size())
            piece.push_back(offsetOf(walked.second));   // the comma
    }
    const uint32_t lastByte = offsetOf(pending.back().second);
    piece.push_back(close);
    const std::optional<simdjson::dom::element> read = lists->readPiece(lastByte - firstByte + 2, answer.constData(), length);
    if (!read || !read->is_array())
        return false;
    size_t entry = 0;
    for (const simdjson::dom::element value : simdjson::dom::array(*read)) {
        const size_t start = pending[entry].first;
        const size_t end = pending[entry].second;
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
        const uint32_t from = offsetOf(start);
        const uint32_t to = offsetOf(end - 1) + 1;
        visitor.entry(FastObject(answer, qsizetype(from), qsizetype(to - from)), fields, texts);
    }
    pending.clear();
    chosen.clear();
    return true;
}

// The top level read by the second stage: its members, and what its lists are.
bool FastListReading::Work::readTop()
{
    std::swap(lists->piece, top);
    const std::optional<simdjson::dom::element> topElement = lists->readPiece(length - listBytes, answer.constData(), length);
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
        case Work::Phase::Done:
            break;
        }
        if (!going || work.phase == Work::Phase::Done)
            break;
        if (Clock::now() >= until)
            return false;
    }
    if (work.phase == Work::Phase::Done && work.lists) {
        // Its buffers serve the next reading.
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
