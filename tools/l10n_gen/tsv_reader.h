// The translation generator's reader of its sources: en.tsv and <lang>.tsv, given as text.
//
// en.tsv lines are  key<TAB>rule<TAB>text  (rule T or S computes the text from the key,
// rule - takes the text given); the other languages are  key<TAB>text. In texts, the two
// characters \n stand for a line break. Any fault throws InputError with file:line, so a
// broken translation fails the build at its source line and never ships.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace L10nSource {

struct InputError {
    std::string where;   // file:line, or the file alone for a fault of the whole file
    std::string message;
};

// Throws InputError; `line` 0 names the file alone.
[[noreturn]] void fail(const std::string &file, int line, const std::string &message);

struct Entry {
    std::string key;
    std::string raw;       // as written in the file (for placeholders and comments)
    std::u32string text;
    int line = 0;
};

struct English {
    std::vector<Entry> entries;   // in file order
    std::unordered_map<std::string, std::size_t> indexOf;
};

struct Language {
    std::string code;
    std::vector<const std::u32string *> texts;   // by English index; nullptr = falls back to English
};

std::string readFile(const std::string &path);

// Every key becomes an accessor of AppLocalizations, so a key that would collide with a macro
// of Qt or of the C library, or with a member of the class, is refused at its line (the
// compiler would otherwise fail far away, in the generated header). A C++ keyword gets a
// trailing underscore instead (`delete` is delete_()).
English readEnglish(const std::string &file, std::string_view content);
void readTranslation(const std::string &file, std::string_view content, const English &english,
                     Language &language, std::deque<std::u32string> &storage);

// de.tsv -> "de"; anything but a lower-case code of two or three letters is refused.
std::string languageCodeOf(const std::string &path);

std::string accessorName(const std::string &key);

// {0}, {name}: the callers replace them, so every language must carry the same set.
std::multiset<std::string> placeholdersOf(const std::string &raw);

} // namespace L10nSource
