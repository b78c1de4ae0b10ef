#include "translation_table.h"

#include "key_hash.h"

#include <cstdint>

namespace {
// Everything below is constexpr data with no pointers: it lands in read-only pages
// as it stands, with no relocation and no initialiser to run at start-up.
#include "l10n/translation_table_data.inc"

constexpr int textLengthBits = 10;
constexpr int keyLengthBits = 8;

bool equalsKey(QStringView candidate, std::uint32_t ref)
{
    const qsizetype length = ref & ((1u << keyLengthBits) - 1);
    if (candidate.size() != length)
        return false;
    // Every unit compared, the differences gathered without a branch: the compiler does this
    // many units a step, inline, sooner than a call into Qt's comparison or a loop that stops at
    // the first difference (keys are at most maxKeyLength units).
    const unsigned char *stored = reinterpret_cast<const unsigned char *>(keyPool + (ref >> keyLengthBits));
    const char16_t *units = candidate.utf16();
    char16_t differences = 0;
    for (qsizetype i = 0; i < length; ++i)
        differences |= char16_t(units[i] ^ char16_t(stored[i]));
    return differences == 0;
}

QStringView textOf(std::uint32_t ref)
{
    if (ref == 0)
        return {};
    return QStringView(textPool + (ref >> textLengthBits), qsizetype(ref & ((1u << textLengthBits) - 1)));
}

} // namespace

namespace TranslationTable {

int languageCount() { return ::languageCount; }

QLatin1StringView languageCode(int language)
{
    return language >= 0 && language < ::languageCount ? QLatin1StringView(languageCodes[language])
                                                        : QLatin1StringView();
}

int languageIndex(QStringView code)
{
    for (int i = 0; i < ::languageCount; ++i)
        if (code == QLatin1StringView(languageCodes[i]))
            return i;
    return -1;
}

int keyCount() { return ::keyCount; }

QLatin1StringView key(int index)
{
    if (index < 0 || index >= ::keyCount)
        return {};
    const std::uint32_t ref = keyRefs[index];
    return QLatin1StringView(keyPool + (ref >> keyLengthBits), qsizetype(ref & ((1u << keyLengthBits) - 1)));
}

int keyIndex(QStringView key)
{
    if (key.size() > maxKeyLength)
        return -1;
    const auto units = key.utf16();
    for (std::uint32_t slot = TranslationKeyHash::of(units, std::size_t(key.size())) & slotMask;;
         slot = (slot + 1) & slotMask) {
        const int entry = keySlots[slot];
        if (entry == 0)
            return -1;
        if (equalsKey(key, keyRefs[entry - 1]))
            return entry - 1;
    }
}

QStringView ownText(int language, int key)
{
    if (language < 0 || language >= ::languageCount || key < 0 || key >= ::keyCount)
        return {};
    return textOf(textRefs[language][key]);
}

QStringView text(int language, int key)
{
    if (key < 0 || key >= ::keyCount)
        return {};
    if (language > 0 && language < ::languageCount) {
        if (const std::uint32_t own = textRefs[language][key])
            return textOf(own);
    }
    return textOf(textRefs[0][key]);
}

std::size_t dataSize()
{
    return sizeof languageCodes + sizeof keyPool + sizeof keyRefs + sizeof keySlots + sizeof textPool
        + sizeof textRefs;
}

} // namespace TranslationTable
