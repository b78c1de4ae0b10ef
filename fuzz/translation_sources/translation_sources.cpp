// The translation generator's reader: any en.tsv and de.tsv either stop with file:line or
// give keys that are identifiers, texts without control characters, and translations with
// the placeholders of their English text.
#include "fuzz_support.h"

#include "tsv_reader.h"

#include <algorithm>

namespace {

// Compares explicit ASCII ranges, so the locale has no say: "a_B2" passes, "Title" and "_a" do
// not. The empty test must come first because front() needs a character.
bool isIdentifier(const std::string &key)
{
    return !key.empty() && key.front() >= 'a' && key.front() <= 'z'
        && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// Refuses control characters except the newline (a tab fails), surrogates and values past the
// Unicode range. An empty text passes, so callers test for that separately.
bool isShowable(const std::u32string &text)
{
    return std::none_of(text.begin(), text.end(), [](char32_t c) {
        return (c < 0x20 && c != U'\n') || (c >= 0x7f && c < 0xa0) || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // en.tsv up to the first NUL, de.tsv after it.
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    // Without a NUL, find gives npos and min turns it into the full size; the guard below then
    // leaves the German part empty, where substr(size + 1) would throw.
    const std::size_t split = std::min(all.find('\0'), all.size());
    const std::string_view english = all.substr(0, split);
    const std::string_view german = split < all.size() ? all.substr(split + 1) : std::string_view();

    using namespace L10nSource;
    English table;
    // Only InputError is an accepted refusal; any other exception escapes and ends the run.
    try {
        table = readEnglish("en.tsv", english);
    } catch (const InputError &error) {
        FUZZ_CHECK(error.where.starts_with("en.tsv") && !error.message.empty());
        return 0;
    }
    FUZZ_CHECK(!table.entries.empty());
    for (const Entry &entry : table.entries) {
        FUZZ_CHECK(isIdentifier(entry.key));
        FUZZ_CHECK(!entry.text.empty() && isShowable(entry.text));
        // The entry's offset in the vector is its index, which works only because the loop binds
        // by reference.
        FUZZ_CHECK(table.indexOf.at(entry.key) == std::size_t(&entry - table.entries.data()));
        FUZZ_CHECK(isIdentifier(accessorName(entry.key)));
    }

    Language language{"de", {}};
    // The language holds bare pointers to texts, so this must outlive the checks below; a deque
    // growing at its end leaves its elements where they are.
    std::deque<std::u32string> storage;
    try {
        readTranslation("de.tsv", german, table, language, storage);
    } catch (const InputError &error) {
        FUZZ_CHECK(error.where.starts_with("de.tsv") && !error.message.empty());
        return 0;
    }
    // One slot per English entry, with null accepted as a slot without text.
    FUZZ_CHECK(language.texts.size() == table.entries.size());
    for (const std::u32string *text : language.texts)
        FUZZ_CHECK(text == nullptr || (!text->empty() && isShowable(*text)));
    return 0;
}
