// The built-in translation table: texts by language and key, generated from the TSV files
// next to this header into constant data (no parsing, no allocation, no start-up work).
#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <cstddef>

namespace TranslationTable {

// Languages with a table of their own; index 0 is English, which holds every key.
int languageCount();
QLatin1StringView languageCode(int language);
// -1 for a language without a table (its texts come out in English).
int languageIndex(QStringView code);

int keyCount();
QLatin1StringView key(int index);
// Exact comparison (case, spaces and punctuation count); -1 for a text that is no key.
int keyIndex(QStringView key);

// The language's own text of a key; a null view where the language has none.
QStringView ownText(int language, int key);
// The language's text, else the English one (never null for a valid key).
QStringView text(int language, int key);

// Bytes of constant data the table occupies.
std::size_t dataSize();

} // namespace TranslationTable
