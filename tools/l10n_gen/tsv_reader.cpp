/*
 * Turns the TSV text of the English source and of each translation into checked tables in memory.
 * The English table has to be read first, because a translation is matched against its keys, its
 * order and its placeholders. Content passes from lines to tab-separated fields to decoded code
 * points, and each stage reports the first fault it meets through fail(), which throws, so parsing
 * stops there. Decoded translations live in a deque passed in by the caller, and a Language only
 * points into it, so that deque must outlive the Language.
 */
#include "tsv_reader.h"

#include "text_rules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <filesystem>
#include <sstream>

namespace L10nSource {

void fail(const std::string &file, int line, const std::string &message)
{
    throw InputError{line > 0 ? file + ':' + std::to_string(line) : file, message};
}

// Binary mode keeps the bytes as they are on disk; readLines deals with CRLF endings itself. An
// empty file gives an empty string and is not a fault here.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, 0, "cannot open file");
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

namespace {

struct Line {
    int number;
    std::string text;
};

// Blank lines are dropped but still counted, because the number advances in the loop header; error
// messages therefore match what an editor shows. There is no comment syntax: every line that is
// not empty is taken as a record.
std::vector<Line> readLines(std::string_view content)
{
    std::vector<Line> lines;
    int number = 1;
    for (std::size_t start = 0; start < content.size(); ++number) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        std::string text(content.substr(start, end - start));
        start = end + 1;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // A UTF-8 byte order mark would otherwise become part of the first key and make isKey or
        // the key lookup fail.
        if (number == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        if (!text.empty())
            lines.push_back({number, text});
    }
    return lines;
}

// Yields one field more than there are tabs, keeping empty ones: "okButton<TAB>T<TAB>" gives three
// fields, the last empty. The callers' checks on the field count depend on that.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Explicit ASCII ranges keep the answer independent of the locale, and they guarantee that a
// computed text is plain ASCII.
bool isKey(std::string_view key)
{
    if (key.empty() || key.size() > 255 || key.front() < 'a' || key.front() > 'z')
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// C++ keywords: as they stand they cannot name a member function.
bool isKeyword(const std::string &key)
{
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
    };
    return reserved.count(key) != 0;
}

// Why a key cannot name an accessor; nullptr when it can.
const char *collisionOf(const std::string &key)
{
    // Qt's global names (qDebug, qPrintable, qApp, qMax ...), many of them macros.
    if (key.size() > 1 && key[0] == 'q' && key[1] >= 'A' && key[1] <= 'Z')
        return "is taken by Qt (a name like qDebug or qPrintable)";
    static const std::set<std::string> macros = {
        "emit", "signals", "slots", "foreach", "forever", "assert", "errno", "offsetof", "major", "minor",
        "makedev", "unix", "linux", "stdin", "stdout", "stderr", "alloca", "setjmp", "va_arg", "va_copy",
        "va_end", "va_start"};
    if (macros.count(key))
        return "is a macro of Qt or of the C library";
    // Keep in step with app/shared/services/app_localizations.h.
    static const std::set<std::string> members = {
        "tr", "of", "locale", "canonicalLanguageCode", "textAt", "m_locale", "m_languageIndex"};
    if (members.count(key))
        return "is a member of AppLocalizations";
    return nullptr;
}

// UTF-8 text with \n escapes -> code points; rejects what must never reach a screen.
std::u32string decodeText(const std::string &raw, const std::string &file, int line)
{
    std::u32string out;
    for (std::size_t i = 0; i < raw.size();) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        if (byte == '\\') {
            if (i + 1 < raw.size() && raw[i + 1] == 'n') {
                out += U'\n';
                i += 2;
                continue;
            }
            // A lone backslash at the end of the text also lands here, as does a doubled one, so a
            // text cannot show a backslash.
            fail(file, line, "unknown escape in text (only \\n is allowed)");
        }
        char32_t cp;
        int extra;
        if (byte < 0x80) {
            cp = byte;
            extra = 0;
        } else if ((byte & 0xE0) == 0xC0) {
            // The lead byte gives its payload bits and the number of bytes to follow. For C3 A9,
            // cp starts as 3 and extra is 1; the loop below then makes (3 << 6) | 0x29 = 0xE9.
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
        // i + extra is the index of the sequence's last byte, so it must lie inside the string
        // before the loop reads that far.
        if (extra > 0 && i + extra >= raw.size())
            fail(file, line, "invalid UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(raw[i + k]);
            if ((next & 0xC0) != 0x80)
                fail(file, line, "invalid UTF-8");
            cp = (cp << 6) | (next & 0x3F);
        }
        // Smallest code point that needs each sequence length, indexed by extra. A shorter value
        // is an overlong form: C0 80 decodes to 0, which is below 0x80, and is refused. The same
        // test refuses surrogates and values beyond Unicode's range.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail(file, line, "invalid UTF-8");
        // Covers the C0 controls, DEL and the C1 controls. The line break from a \n escape does
        // not pass this test, since that branch continues early.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            fail(file, line, "control character in text");
        out += cp;
        i += 1 + extra;
    }
    // all_of is true for an empty range, so a text without characters is refused together with one
    // made only of spaces and line breaks.
    if (std::all_of(out.begin(), out.end(), [](char32_t c) { return c == U' ' || c == U'\n'; }))
        fail(file, line, "empty text");
    return out;
}

std::u32string fromAscii(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace

// {0}, {name}: the callers replace them, so every language must carry the same set.
std::multiset<std::string> placeholdersOf(const std::string &raw)
{
    std::multiset<std::string> found;
    // The search resumes one character after each brace, not after the match, so "{{0}" still
    // yields {0}. Braces around anything other than letters, digits and underscores are ordinary
    // text.
    for (std::size_t open = raw.find('{'); open != std::string::npos; open = raw.find('{', open + 1)) {
        std::size_t end = open + 1;
        // The cast matters: isalnum is undefined for negative values, which UTF-8 bytes can be
        // where char is signed.
        while (end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[end])) || raw[end] == '_'))
            ++end;
        if (end > open + 1 && end < raw.size() && raw[end] == '}')
            found.insert(raw.substr(open, end - open + 1));
    }
    return found;
}

English readEnglish(const std::string &path, std::string_view content)
{
    English english;
    for (const Line &line : readLines(content)) {
        const auto fields = splitTabs(line.text);
        if (fields.size() != 3)
            fail(path, line.number, "expected key<TAB>rule<TAB>text (a tab inside the text?)");
        const std::string &key = fields[0];
        const std::string &rule = fields[1];
        if (!isKey(key))
            fail(path, line.number, "key '" + key + "' is not an identifier starting with a-z");
        if (const char *clash = collisionOf(key))
            fail(path, line.number, "key '" + key + "' " + clash + "; choose another key");
        if (english.indexOf.count(key))
            fail(path, line.number, "duplicate key '" + key + "'");
        Entry entry{key, fields[2], {}, line.number};
        if (rule == "T" || rule == "S") {
            if (!fields[2].empty())
                fail(path, line.number, "rule " + rule + " computes the text; leave the text field empty");
            // raw is filled for computed texts too, because readTranslation compares placeholders
            // against it. A key cannot contain braces, so a translation of a T or S entry may not
            // contain placeholders.
            entry.raw = rule == "T" ? TextRules::titleCase(key) : TextRules::sentenceCase(key);
            entry.text = fromAscii(entry.raw);
        } else if (rule == "-") {
            if (fields[2].empty())
                fail(path, line.number, "empty text");
            entry.text = decodeText(fields[2], path, line.number);
        } else {
            fail(path, line.number, "rule must be T, S or -, not '" + rule + "'");
        }
        // The size before the push is the position the entry is about to take; swapping these two
        // statements would shift every index by one.
        english.indexOf.emplace(key, english.entries.size());
        english.entries.push_back(std::move(entry));
    }
    if (english.entries.empty())
        fail(path, 1, "no keys");
    // Needs a second pass, since the clashing key may come later in the file. With keys "delete"
    // and "delete_", the first would get the accessor delete_(), which the second already uses;
    // the later of the two lines is reported.
    for (const Entry &entry : english.entries) {
        const std::string name = accessorName(entry.key);
        const auto taken = english.indexOf.find(name);
        if (name != entry.key && taken != english.indexOf.end()) {
            fail(path, std::max(entry.line, english.entries[taken->second].line),
                 "the accessor of '" + entry.key + "' would be " + name + "(), the name of another key");
        }
    }
    return english;
}

std::string languageCodeOf(const std::string &path)
{
    // stem() removes only the last extension, so "de.old.tsv" gives "de.old" and is refused.
    const std::string code = std::filesystem::path(path).stem().string();
    const bool valid = (code.size() == 2 || code.size() == 3)
        && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!valid)
        fail(path, 0, "file name must be a lower-case language code, like de.tsv");
    return code;
}

// Works in two phases: all lines are checked and decoded into found, and only then are language
// and storage changed, so a faulty file leaves both untouched. Keys may come in any order and may
// be missing. The code field is not set here.
void readTranslation(const std::string &path, std::string_view content, const English &english, Language &language,
                     std::deque<std::u32string> &storage)
{
    // Line on which each English entry was first translated; 0 means not yet, which works because
    // line numbers start at 1.
    std::vector<int> lineOf(english.entries.size(), 0);
    std::vector<std::pair<std::size_t, std::u32string>> found;
    for (const Line &line : readLines(content)) {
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
        // Multisets ignore order but count repeats: "{1}: {0}" matches "{0} of {1}", while using
        // {0} twice against once does not.
        if (placeholdersOf(fields[1]) != placeholdersOf(english.entries[index].raw))
            fail(path, line.number, "placeholders of '" + fields[0] + "' differ from the English text");
        found.emplace_back(index, decodeText(fields[1], path, line.number));
    }
    language.texts.assign(english.entries.size(), nullptr);
    for (auto &[index, text] : found) {
        storage.push_back(std::move(text));
        // push_back on a deque leaves the addresses of existing elements valid, so pointers stored
        // earlier, also for other languages sharing the storage, stay good. A vector could move
        // its elements and break them.
        language.texts[index] = &storage.back();
    }
}

// Only keywords change; readEnglish makes sure that the changed name is not itself a key.
std::string accessorName(const std::string &key)
{
    return isKeyword(key) ? key + '_' : key;
}

} // namespace L10nSource
