// The two rules that make most English texts from their key: the key split into words
// (a word starts at the first character and at every capital A-Z), then joined with spaces
// in title case (rule T) or in sentence case (rule S).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace TextRules {

inline bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }
inline char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline char toLowerAscii(char c) { return isUpperAscii(c) ? char(c - 'A' + 'a') : c; }

// Digits and underscores continue the current word: "enterYour8Digit2faCode" is
// enter / Your8 / Digit2fa / Code.
inline std::vector<std::string_view> splitWords(std::string_view key)
{
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= key.size(); ++i) {
        if (i == key.size() || isUpperAscii(key[i])) {
            words.push_back(key.substr(start, i - start));
            start = i;
        }
    }
    return words;
}

// The words joined with single spaces, each written by `appendWord(text, word)`.
template <typename AppendWord>
std::string joinWords(std::string_view key, AppendWord appendWord)
{
    std::string text;
    for (std::string_view word : splitWords(key)) {
        if (!text.empty())
            text += ' ';
        appendWord(text, word);
    }
    return text;
}

// "failedToDeleteChat" -> "Failed To Delete Chat"; only each word's first character changes.
inline std::string titleCase(std::string_view key)
{
    return joinWords(key, [](std::string &text, std::string_view word) {
        text += toUpperAscii(word.front());
        text.append(word.substr(1));
    });
}

// "errorDeletingChat" -> "Error deleting chat".
inline std::string sentenceCase(std::string_view key)
{
    std::string text = joinWords(key, [](std::string &text, std::string_view word) {
        for (char c : word)
            text += toLowerAscii(c);
    });
    if (!text.empty())
        text.front() = toUpperAscii(text.front());
    return text;
}

} // namespace TextRules
