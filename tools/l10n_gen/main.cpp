// l10n_gen: turns the translation TSV files into constant C++ tables and the accessors of
// AppLocalizations, so the application parses nothing and allocates nothing for its texts.
//
//   l10n_gen accessors <accessors.inc> <accessor_list.inc> <en.tsv>
//   l10n_gen table <table.inc> <en.tsv> [<lang>.tsv ...]
//
// en.tsv lines are  key<TAB>rule<TAB>text  (rule T or S computes the text from the key,
// rule - takes the text given); the other languages are  key<TAB>text. In texts, the two
// characters \n stand for a line break. Any fault in the input stops the build with
// file:line, so a broken translation never ships.

#include "key_hash.h"
#include "text_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Thrown by fail from any depth and caught in main alone, which prints it and returns 1.
struct InputError {
    std::string where;
    std::string message;
};

// A line of 0 or less means that the fault concerns the file as a whole, and then only its path is
// given.
[[noreturn]] void fail(const std::string &file, int line, const std::string &message)
{
    throw InputError{line > 0 ? file + ':' + std::to_string(line) : file, message};
}

struct Line {
    int number;
    std::string text;
};

std::vector<Line> readLines(const std::string &path)
{
    // Opened as binary so that the bytes arrive alike on each platform; the carriage returns of
    // CRLF files are removed below.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, 0, "cannot open file");
    std::vector<Line> lines;
    std::string text;
    // Blank lines are counted although they are not returned, so the numbers in error messages
    // match what an editor shows.
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // A byte order mark would otherwise become part of the first key, which would then be
        // refused as no identifier.
        if (number == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        if (!text.empty())
            lines.push_back({number, text});
    }
    return lines;
}

// Keeps empty fields: n tabs give n + 1 fields, so a key, rule T and a closing tab make three
// fields with the last one empty. The callers rely on that to check the number of columns.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

bool isKey(std::string_view key)
{
    // The limit of 255 comes from the table, where a key's length takes the low 8 bits of its
    // reference. Keys are plain ASCII, since they also become C++ function names.
    if (key.empty() || key.size() > 255 || key.front() < 'a' || key.front() > 'z')
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// UTF-8 text with \n escapes -> code points; rejects what must never reach a screen.
std::u32string decodeText(const std::string &raw, const std::string &file, int line)
{
    std::u32string out;
    // The index moves on by a whole escape or a whole UTF-8 sequence at a time, so each round
    // starts at a lead byte.
    for (std::size_t i = 0; i < raw.size();) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        // The two characters of the escape become one line break here. It is added directly and so
        // does not meet the check for control characters further down.
        if (byte == '\\') {
            if (i + 1 < raw.size() && raw[i + 1] == 'n') {
                out += U'\n';
                i += 2;
                continue;
            }
            fail(file, line, "unknown escape in text (only \\n is allowed)");
        }
        char32_t cp;
        int extra;
        // The high bits of the lead byte tell how many bytes follow, and its remaining bits start
        // the code point. A continuation byte in this place matches no branch and is refused.
        if (byte < 0x80) {
            cp = byte;
            extra = 0;
        } else if ((byte & 0xE0) == 0xC0) {
            cp = byte & 0x1F;
            extra = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            cp = byte & 0x0F;
            extra = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            cp = byte & 0x07;
            extra = 3;
        } else {
            fail(file, line, "invalid UTF-8");
        }
        // The last byte of the sequence is at i + extra and must lie inside the text. E2 82 at the
        // end has extra 2 and only one byte after the lead, so it fails here before the loop reads
        // beyond the text.
        if (extra > 0 && i + extra >= raw.size())
            fail(file, line, "invalid UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(raw[i + k]);
            if ((next & 0xC0) != 0x80)
                fail(file, line, "invalid UTF-8");
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 and then to
            // 0x20AC, the euro sign.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of following
        // bytes. Anything below it is an overlong form: C0 80 decodes to 0, which is less than
        // 0x80. Surrogates and values past U+10FFFF are refused along with it.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail(file, line, "invalid UTF-8");
        // Covers the controls below the space, DEL and the range 0x80 to 0x9F.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            fail(file, line, "control character in text");
        out += cp;
        i += 1 + extra;
    }
    // Also true for a text without any characters, so a decoded text always has at least one
    // visible code point.
    if (std::all_of(out.begin(), out.end(), [](char32_t c) { return c == U' ' || c == U'\n'; }))
        fail(file, line, "empty text");
    return out;
}

// {0}, {name}: the callers replace them, so every language must carry the same set.
std::multiset<std::string> placeholdersOf(const std::string &raw)
{
    // A multiset, because repetition counts: a text using {0} twice does not match one using it
    // once.
    std::multiset<std::string> found;
    // The search goes on right behind the opening brace and not behind the match, so {{0}} still
    // yields {0}.
    for (std::size_t open = raw.find('{'); open != std::string::npos; open = raw.find('{', open + 1)) {
        std::size_t end = open + 1;
        while (end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[end])) || raw[end] == '_'))
            ++end;
        // Empty braces, an unclosed brace or other characters inside are ordinary text and are not
        // counted.
        if (end > open + 1 && end < raw.size() && raw[end] == '}')
            found.insert(raw.substr(open, end - open + 1));
    }
    return found;
}

// Widens char by char, which is right for ASCII only; UTF-8 text has to go through decodeText.
std::u32string fromAscii(std::string_view s) { return {s.begin(), s.end()}; }

struct Entry {
    std::string key;
    std::string raw;  // as written in the file (for placeholders and comments)
    std::u32string text;
};

// An entry's position in this list is its number throughout: the accessors pass it to textAt,
// Language::texts is indexed by it, and so are the key and text references of the table.
// Reordering the lines of en.tsv therefore changes both outputs.
struct English {
    std::vector<Entry> entries;  // in file order
    std::unordered_map<std::string, std::size_t> indexOf;
};

English readEnglish(const std::string &path)
{
    English english;
    for (const Line &line : readLines(path)) {
        const auto fields = splitTabs(line.text);
        if (fields.size() != 3)
            fail(path, line.number, "expected key<TAB>rule<TAB>text (a tab inside the text?)");
        const std::string &key = fields[0];
        const std::string &rule = fields[1];
        if (!isKey(key))
            fail(path, line.number, "key '" + key + "' is not an identifier starting with a-z");
        if (english.indexOf.count(key))
            fail(path, line.number, "duplicate key '" + key + "'");
        Entry entry{key, fields[2], {}};
        if (rule == "T" || rule == "S") {
            // A text beside a computing rule would be ignored without notice, so it is refused.
            if (!fields[2].empty())
                fail(path, line.number, "rule " + rule + " computes the text; leave the text field empty");
            // The computed text is stored as raw too, so that the comment over the accessor and
            // the placeholder check have it at hand.
            entry.raw = rule == "T" ? TextRules::titleCase(key) : TextRules::sentenceCase(key);
            entry.text = fromAscii(entry.raw);
        } else if (rule == "-") {
            if (fields[2].empty())
                fail(path, line.number, "empty text");
            entry.text = decodeText(fields[2], path, line.number);
        } else {
            fail(path, line.number, "rule must be T, S or -, not '" + rule + "'");
        }
        // Has to come before the push_back, while the size of the list is still the index the new
        // entry will get.
        english.indexOf.emplace(key, english.entries.size());
        english.entries.push_back(std::move(entry));
    }
    // With at least one key guaranteed, the table has no arrays of length zero and the average
    // number of probes can be divided by the key count.
    if (english.entries.empty())
        fail(path, 1, "no keys");
    return english;
}

// Owns only its code. The pointers lead into the English entries or into the storage that runTable
// holds, and both must outlive it.
struct Language {
    std::string code;
    std::vector<const std::u32string *> texts;  // by English index; nullptr = falls back to English
};

std::string languageCodeOf(const std::string &path)
{
    const std::string code = std::filesystem::path(path).stem().string();
    // At most three letters, so that a code and its closing zero fit the four chars each language
    // gets in the generated table.
    const bool valid = (code.size() == 2 || code.size() == 3)
        && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!valid)
        fail(path, 0, "file name must be a lower-case language code, like de.tsv");
    return code;
}

void readTranslation(const std::string &path, const English &english, Language &language,
                     std::deque<std::u32string> &storage)
{
    // The line on which each key was seen. 0 means not yet, which works because line numbers start
    // at 1.
    std::vector<int> lineOf(english.entries.size(), 0);
    std::vector<std::pair<std::size_t, std::u32string>> found;
    for (const Line &line : readLines(path)) {
        const auto fields = splitTabs(line.text);
        if (fields.size() != 2)
            fail(path, line.number, "expected key<TAB>text (a tab inside the text?)");
        const auto known = english.indexOf.find(fields[0]);
        if (known == english.indexOf.end())
            fail(path, line.number, "unknown key '" + fields[0] + "' (not in English)");
        const std::size_t index = known->second;
        if (lineOf[index])
            fail(path, line.number,
                 "duplicate key '" + fields[0] + "' (first on line " + std::to_string(lineOf[index]) + ")");
        lineOf[index] = line.number;
        if (fields[1].empty())
            fail(path, line.number, "empty text");
        // Compared in the text as written, before decoding. The order may differ, since word order
        // does between languages, but the same placeholders must occur equally often.
        if (placeholdersOf(fields[1]) != placeholdersOf(english.entries[index].raw))
            fail(path, line.number, "placeholders of '" + fields[0] + "' differ from the English text");
        found.emplace_back(index, decodeText(fields[1], path, line.number));
    }
    // Keys the file does not mention keep nullptr, so an incomplete translation is accepted and
    // falls back to English.
    language.texts.assign(english.entries.size(), nullptr);
    for (auto &[index, text] : found) {
        // Appending to a deque leaves the addresses of its existing elements valid, so pointers
        // handed out earlier, for other languages too, still hold.
        storage.push_back(std::move(text));
        language.texts[index] = &storage.back();
    }
}

// --- output ---------------------------------------------------------------------------

void writeIfChanged(const std::string &path, const std::string &content)
{
    {
        // The inner block closes the input again before the same path is opened for writing.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream existing;
            existing << in.rdbuf();
            if (existing.str() == content)
                return;  // untouched outputs keep every view from recompiling
        }
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Reached only when the file does not exist yet or its content differs.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        fail(path, 0, "cannot write file");
}

// Code points above U+FFFF take a surrogate pair. The result must equal what the compiler makes of
// the literal from cLiteralBody, since the offsets into the text pool are summed from it.
std::size_t utf16Length(const std::u32string &text)
{
    std::size_t n = 0;
    for (char32_t c : text)
        n += c > 0xFFFF ? 2 : 1;
    return n;
}

std::string cLiteralBody(const std::u32string &text)
{
    std::string out;
    char buffer[16];
    for (char32_t c : text) {
        if (c == U'\n') {
            out += "\\n";
        } else if (c == U'"' || c == U'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // These escapes have a fixed length of four or eight digits, so a digit or letter that
            // follows in the text cannot be taken for part of them. The longest is ten characters,
            // which fits the buffer with its closing zero.
            std::snprintf(buffer, sizeof buffer, c > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

// Keeps the text on one line and short: a line break would end the // comment and leave the rest
// as code. Above 100 bytes, 97 are kept and three dots added.
std::string commentText(const std::string &raw)
{
    std::string out;
    for (char c : raw)
        out += c == '\n' ? ' ' : c;
    if (out.size() > 100)
        out = out.substr(0, 97) + "...";
    return out;
}

// Keys that cannot be a member function's name as they stand get a trailing underscore.
bool needsSuffix(const std::string &key)
{
    // A key missing from this set shows up only when the generated header is compiled, so a new
    // member of AppLocalizations that could clash has to be added here.
    static const std::set<std::string> reserved = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
        "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const",
        "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
        "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
        "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
        "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
        "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
        "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
        "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
        "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
        // macros of Qt and the C library, and the members of AppLocalizations itself
        "emit", "signals", "slots", "foreach", "forever", "major", "minor", "makedev", "unix", "linux",
        "errno", "assert", "offsetof", "tr", "of", "locale", "textAt", "languageIndex"};
    return reserved.count(key) != 0;
}

int runAccessors(const std::string &headerPath, const std::string &listPath, const std::string &enPath)
{
    const English english = readEnglish(enPath);
    std::ostringstream header;
    std::ostringstream list;
    header << "// Generated by l10n_gen from en.tsv: one accessor per key, each answering tr of its own key.\n"
              "// Included inside class AppLocalizations.\n";
    list << "// Generated by l10n_gen from en.tsv: every accessor with its key.\n";
    // All keys are collected before the first name is formed, because a clash may come from a key
    // further down the file.
    std::set<std::string> names;
    for (std::size_t i = 0; i < english.entries.size(); ++i)
        names.insert(english.entries[i].key);
    for (std::size_t i = 0; i < english.entries.size(); ++i) {
        const Entry &entry = english.entries[i];
        std::string name = entry.key;
        // The key default becomes the accessor default_. If default_ is a key itself, the two
        // would collide and the run stops.
        if (needsSuffix(name)) {
            name += '_';
            if (names.count(name))
                fail(enPath, 0, "accessor name '" + name + "' is taken by another key");
        }
        // The number written here is the entry's place in en.tsv, and runTable numbers its texts
        // the same way. Accessors and table must therefore be generated from the same en.tsv, or
        // accessors would answer with other keys' texts.
        header << "// \"" << commentText(entry.raw) << "\"\nQString " << name << "() const { return textAt(" << i
               << "); }\n";
        // Lists the key unchanged beside the accessor, whose name may carry the underscore.
        list << "{&AppLocalizations::" << name << ", u\"" << entry.key << "\"},\n";
    }
    // Both outputs are complete before the first is written, so a fault in the input leaves the
    // existing files as they were.
    writeIfChanged(headerPath, header.str());
    writeIfChanged(listPath, list.str());
    return 0;
}

int runTable(const std::string &outPath, const std::string &enPath, const std::vector<std::string> &others)
{
    const English english = readEnglish(enPath);
    const std::size_t keyCount = english.entries.size();
    // A slot holds the key's index plus one in 16 bits, with 0 kept for a free slot, so the
    // indices have to leave room for that.
    if (keyCount > 0xFFFE)
        fail(enPath, 0, "too many keys for 16-bit slots");

    // Table order: English first, then the languages in the order users know them from the
    // language list; any language added later comes after them.
    static const std::vector<std::string> preferredOrder = {"en", "de", "es", "fr", "ru", "it", "pt", "nl", "pl"};
    // Sorted by code, which puts languages outside the preferred order at the end alphabetically,
    // whatever the order of the arguments.
    std::map<std::string, std::string> pathOf;
    for (const std::string &path : others) {
        const std::string code = languageCodeOf(path);
        if (code == "en")
            fail(path, 0, "English is given as the first input");
        if (!pathOf.emplace(code, path).second)
            fail(path, 0, "language '" + code + "' given twice");
    }
    // English is always language 0. The loops and the error message below count on that, as pathOf
    // has no entry for it.
    std::vector<std::string> codes = {"en"};
    // A preferred language is listed only if its file was given. English is never in pathOf and so
    // is not added a second time.
    for (const std::string &code : preferredOrder)
        if (pathOf.count(code))
            codes.push_back(code);
    for (const auto &[code, path] : pathOf)
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);

    std::deque<std::u32string> storage;  // stable addresses for Language::texts
    std::vector<Language> languages;
    Language en{"en", {}};
    // The entries are not changed from here on, so pointers to their texts stay valid.
    for (const Entry &entry : english.entries)
        en.texts.push_back(&entry.text);
    languages.push_back(std::move(en));
    for (std::size_t l = 1; l < codes.size(); ++l) {
        Language language{codes[l], {}};
        readTranslation(pathOf[codes[l]], english, language, storage);
        languages.push_back(std::move(language));
    }

    // Keys: one ASCII pool, each key as offset << 8 | length.
    std::string keyPool;
    std::vector<std::uint32_t> keyRefs;
    std::size_t maxKeyLength = 0;
    for (const Entry &entry : english.entries) {
        // Formed before the key is appended, while the pool's size is still the key's offset. A
        // key of 5 letters at offset 12 gives 12 * 256 + 5 = 3077.
        keyRefs.push_back(std::uint32_t(keyPool.size()) << 8 | std::uint32_t(entry.key.size()));
        maxKeyLength = std::max(maxKeyLength, entry.key.size());
        keyPool += entry.key;
    }
    // An offset has 24 bits beside the 8 for the length. Nothing has been written yet when this
    // stops the run.
    if (keyPool.size() >= (1u << 24))
        fail(enPath, 0, "key pool too large");

    // Open addressing with linear probing at a load factor under one half.
    std::size_t slotCount = 1;
    // Takes the first power of two that is at least twice the key count: 100 keys give 256 slots.
    // The power of two lets a mask stand in for the remainder, and the free slots make each search
    // end.
    while (slotCount < keyCount * 2)
        slotCount <<= 1;
    std::vector<std::uint16_t> slots(slotCount, 0);
    std::size_t longestProbe = 0;
    std::size_t totalProbes = 0;
    for (std::size_t i = 0; i < keyCount; ++i) {
        // The hash works on UTF-16 units. Copying char by char is enough because isKey admits
        // ASCII only.
        const std::u16string units(english.entries[i].key.begin(), english.entries[i].key.end());
        std::size_t slot = TranslationKeyHash::of(units.data(), units.size()) & (slotCount - 1);
        std::size_t probe = 1;
        // Moves to the next slot until a free one turns up, going from the last slot back to the
        // first through the mask. A lookup has to step the same way to find the key.
        for (; slots[slot]; slot = (slot + 1) & (slotCount - 1))
            ++probe;
        // One more than the index, so that the first key is not mistaken for a free slot.
        slots[slot] = std::uint16_t(i + 1);
        longestProbe = std::max(longestProbe, probe);
        totalProbes += probe;
    }

    // Texts: one UTF-16 pool, identical texts stored once; each as offset << 10 | length,
    // 0 where the language has no text of its own.
    std::map<std::u32string, std::uint32_t> offsetOf;
    std::vector<const std::u32string *> poolOrder;
    std::size_t poolUnits = 0;
    std::vector<std::vector<std::uint32_t>> textRefs(languages.size(), std::vector<std::uint32_t>(keyCount, 0));
    for (std::size_t l = 0; l < languages.size(); ++l) {
        for (std::size_t k = 0; k < keyCount; ++k) {
            const std::u32string *text = languages[l].texts[k];
            // Leaves the reference at 0. A decoded text cannot produce that value, not even at
            // offset 0, because its length is at least 1.
            if (!text)
                continue;
            const std::size_t length = utf16Length(*text);
            // The length has 10 bits, so 1023 is the largest that fits.
            if (length >= (1u << 10))
                fail(l == 0 ? enPath : pathOf[languages[l].code], 0,
                     "text of '" + english.entries[k].key + "' longer than 1023 UTF-16 units");
            // The offset counts only if the text is new; otherwise the entry already there is
            // returned and its offset reused, whichever language brought it in. If the first text
            // has 5 units and the second 3, the second gets 5 * 1024 + 3 = 5123.
            auto [it, added] = offsetOf.emplace(*text, std::uint32_t(poolUnits));
            if (added) {
                // Remembers the order in which offsets were given, since the map itself is sorted
                // by text. Pointers to its keys stay valid as it grows.
                poolOrder.push_back(&it->first);
                poolUnits += length;
            }
            textRefs[l][k] = it->second << 10 | std::uint32_t(length);
        }
    }
    // Beside the 10 bits for the length, 22 remain for the offset.
    if (poolUnits >= (1u << 22))
        fail(enPath, 0, "text pool too large");

    std::ostringstream out;
    out << "// Generated by l10n_gen from";
    for (const Language &language : languages)
        out << ' ' << language.code << ".tsv";
    out << ". Included by translation_table.cpp only.\n"
           "// " << keyCount << " keys, " << languages.size() << " languages, " << poolUnits
        << " UTF-16 units of distinct text;\n// probes per key found: " << double(totalProbes) / double(keyCount)
        << " on average, " << longestProbe << " at most.\n"
        << "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n";
    out << "constexpr int languageCount = " << languages.size() << ";\n";
    out << "constexpr char languageCodes[languageCount][4] = {";
    for (const Language &language : languages)
        out << '"' << language.code << "\", ";
    out << "};\n\n";
    out << "constexpr int keyCount = " << keyCount << ";\n";
    out << "constexpr int maxKeyLength = " << maxKeyLength << ";\n";
    out << "constexpr char keyPool[] =\n";
    // Eight keys go into each string literal. The compiler joins neighbouring literals without a
    // gap, so these breaks do not disturb the offsets in keyRefs.
    for (std::size_t i = 0; i < keyCount; i += 8) {
        out << "    \"";
        for (std::size_t k = i; k < std::min(keyCount, i + 8); ++k)
            out << english.entries[k].key;
        out << "\"\n";
    }
    out << ";\n";
    // Writes twelve numbers to a line. The indent goes before the first of each line, and the line
    // ends after the twelfth or after the last value.
    auto writeNumbers = [&out](const auto &values, const char *indent) {
        for (std::size_t i = 0; i < values.size(); ++i)
            out << (i % 12 == 0 ? indent : "") << values[i] << (i % 12 == 11 || i + 1 == values.size() ? ",\n" : ", ");
    };
    out << "constexpr std::uint32_t keyRefs[keyCount] = {\n";
    writeNumbers(keyRefs, "    ");
    out << "};\n\n";
    // One less than the number of slots, so it serves as the mask for a hash and, plus one, as the
    // array size.
    out << "constexpr std::uint32_t slotMask = " << slotCount - 1 << ";\n";
    out << "constexpr std::uint16_t keySlots[slotMask + 1] = {\n";
    writeNumbers(slots, "    ");
    out << "};\n\n";
    out << "constexpr char16_t textPool[] =\n";
    // Must follow the order in which the offsets were handed out, as the references point into the
    // joined literals.
    for (const std::u32string *text : poolOrder)
        out << "    u\"" << cLiteralBody(*text) << "\"\n";
    out << ";\n";
    out << "constexpr std::uint32_t textRefs[languageCount][keyCount] = {\n";
    // The rows come in the same order as languageCodes, so one language index serves both arrays.
    for (std::size_t l = 0; l < languages.size(); ++l) {
        out << "  { // " << languages[l].code << '\n';
        writeNumbers(textRefs[l], "    ");
        out << "  },\n";
    }
    out << "};\n\n#pragma GCC diagnostic pop\n";
    writeIfChanged(outPath, out.str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The accessors take exactly two outputs and English, whereas a table also works with
        // English alone. Any other call falls through to the usage text and returns 2, which keeps
        // it apart from faults in the input.
        if (args.size() == 4 && args[0] == "accessors")
            return runAccessors(args[1], args[2], args[3]);
        if (args.size() >= 3 && args[0] == "table")
            return runTable(args[1], args[2], {args.begin() + 3, args.end()});
    } catch (const InputError &error) {
        // Written as place, the word error and the message, the form compilers use, so build tools
        // can lead to the line.
        std::cerr << error.where << ": error: " << error.message << '\n';
        return 1;
    }
    std::cerr << "usage: l10n_gen accessors <accessors.inc> <accessor_list.inc> <en.tsv>\n"
                 "       l10n_gen table <table.inc> <en.tsv> [<lang>.tsv ...]\n";
    return 2;
}
