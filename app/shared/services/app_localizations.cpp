/*
 * Answers translated texts from a built-in table for the one locale in force.
 * AppLocalizationsDelegate::load puts an instance into a process-wide optional, and its
 * constructor turns the locale into a table index once. of() hands out that instance, and tr()
 * finds the key's index and reads the text the two indexes select. Before the first load of() is
 * null, so localizedText falls back on the caller's English text.
 */
#include "app_localizations.h"

#include "shared/l10n/translation_table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace {

using namespace Qt::Literals::StringLiterals;

// Deprecated language subtags of the IANA registry and their preferred values.
constexpr std::pair<QLatin1StringView, QLatin1StringView> deprecatedLanguageCodes[] = {
    {"in"_L1, "id"_L1},   {"iw"_L1, "he"_L1},   {"ji"_L1, "yi"_L1},   {"jw"_L1, "jv"_L1},
    {"mo"_L1, "ro"_L1},   {"aam"_L1, "aas"_L1}, {"adp"_L1, "dz"_L1},  {"aue"_L1, "ktz"_L1},
    {"ayx"_L1, "nun"_L1}, {"bgm"_L1, "bcg"_L1}, {"bjd"_L1, "drl"_L1}, {"ccq"_L1, "rki"_L1},
    {"cjr"_L1, "mom"_L1}, {"cka"_L1, "cmr"_L1}, {"cmk"_L1, "xch"_L1}, {"coy"_L1, "pij"_L1},
    {"cqu"_L1, "quh"_L1}, {"drh"_L1, "khk"_L1}, {"drw"_L1, "prs"_L1}, {"gav"_L1, "dev"_L1},
    {"gfx"_L1, "vaj"_L1}, {"ggn"_L1, "gvr"_L1}, {"gti"_L1, "nyc"_L1}, {"guv"_L1, "duz"_L1},
    {"hrr"_L1, "jal"_L1}, {"ibi"_L1, "opa"_L1}, {"ilw"_L1, "gal"_L1}, {"jeg"_L1, "oyb"_L1},
    {"kgc"_L1, "tdf"_L1}, {"kgh"_L1, "kml"_L1}, {"koj"_L1, "kwv"_L1}, {"krm"_L1, "bmf"_L1},
    {"ktr"_L1, "dtp"_L1}, {"kvs"_L1, "gdj"_L1}, {"kwq"_L1, "yam"_L1}, {"kxe"_L1, "tvd"_L1},
    {"kzj"_L1, "dtp"_L1}, {"kzt"_L1, "dtp"_L1}, {"lii"_L1, "raq"_L1}, {"lmm"_L1, "rmx"_L1},
    {"meg"_L1, "cir"_L1}, {"mst"_L1, "mry"_L1}, {"mwj"_L1, "vaj"_L1}, {"myt"_L1, "mry"_L1},
    {"nad"_L1, "xny"_L1}, {"ncp"_L1, "kdz"_L1}, {"nnx"_L1, "ngv"_L1}, {"nts"_L1, "pij"_L1},
    {"oun"_L1, "vaj"_L1}, {"pcr"_L1, "adx"_L1}, {"pmc"_L1, "huw"_L1}, {"pmu"_L1, "phr"_L1},
    {"ppa"_L1, "bfy"_L1}, {"ppr"_L1, "lcq"_L1}, {"pry"_L1, "prt"_L1}, {"puz"_L1, "pub"_L1},
    {"sca"_L1, "hle"_L1}, {"skk"_L1, "oyb"_L1}, {"tdu"_L1, "dtp"_L1}, {"thc"_L1, "tpo"_L1},
    {"thx"_L1, "oyb"_L1}, {"tie"_L1, "ras"_L1}, {"tkk"_L1, "twm"_L1}, {"tlw"_L1, "weo"_L1},
    {"tmp"_L1, "tyj"_L1}, {"tne"_L1, "kak"_L1}, {"tnf"_L1, "prs"_L1}, {"tsf"_L1, "taj"_L1},
    {"uok"_L1, "ema"_L1}, {"xba"_L1, "cax"_L1}, {"xia"_L1, "acn"_L1}, {"xkh"_L1, "waw"_L1},
    {"xsj"_L1, "suj"_L1}, {"ybd"_L1, "rki"_L1}, {"yma"_L1, "lrr"_L1}, {"ymt"_L1, "mtm"_L1}, {"yos"_L1, "zom"_L1}, {"yuu"_L1, "yug"_L1},
};

// The languages of the 33 offered locales; those after pl have no table and show English.
constexpr QLatin1StringView servedCodes[] = {
    "en"_L1, "de"_L1, "es"_L1, "fr"_L1, "ru"_L1, "it"_L1, "pt"_L1, "nl"_L1, "pl"_L1, "ro"_L1, "cs"_L1, "el"_L1,
    "hu"_L1, "sv"_L1, "bg"_L1, "da"_L1, "fi"_L1, "sk"_L1, "hr"_L1, "lt"_L1, "sl"_L1, "lv"_L1, "et"_L1,
};

std::optional<AppLocalizations> &currentInstance()
{
    // The optional holds the instance inside itself, so emplace in load rebuilds it at the same
    // address and pointers from of() stay usable.
    static std::optional<AppLocalizations> current;
    return current;
}

} // namespace

// m_languageIndex is computed from m_locale, not from the parameter, which has been moved from;
// m_locale must therefore stay declared first in the class. A negative index, for a language
// without a table, becomes 0, the English one.
AppLocalizations::AppLocalizations(QLocale locale)
    : m_locale(std::move(locale)),
      m_languageIndex(std::max(0, TranslationTable::languageIndex(canonicalLanguageCode(m_locale))))
{
}

// Once a translation is loaded `english` no longer counts: a key the table lacks comes back as the
// key.
QString localizedText(QStringView key, const QString &english)
{
    if (const AppLocalizations *l10n = AppLocalizations::of())
        return l10n->tr(key);
    return english;
}

const AppLocalizations *AppLocalizations::of(const QWidget *)
{
    const auto &current = currentInstance();
    return current ? &*current : nullptr;
}

QString AppLocalizations::tr(QStringView key) const
{
    const int index = TranslationTable::keyIndex(key);
    return index < 0 ? key.toString() : textAt(index);
}

QString AppLocalizations::tr(const QString &key) const
{
    const int index = TranslationTable::keyIndex(key);
    return index < 0 ? key : textAt(index);
}

QString AppLocalizations::textAt(int keyIndex) const
{
    const QStringView text = TranslationTable::text(m_languageIndex, keyIndex);
    // The string borrows the table's characters, so they must outlive every answer; changing an
    // answer makes Qt copy it first.
    return QString::fromRawData(text.data(), text.size());
}

// The match is exact, so "IW" passes unchanged. No preferred code is itself in the deprecated
// column, so one step is enough.
QString AppLocalizations::canonicalLanguageCode(QStringView code)
{
    for (const auto &[deprecated, preferred] : deprecatedLanguageCodes)
        if (code == deprecated)
            return preferred;
    return code.toString();
}

QString AppLocalizations::canonicalLanguageCode(const QLocale &locale)
{
    return canonicalLanguageCode(QLocale::languageToCode(locale.language()));
}

std::span<const QLatin1StringView> AppLocalizationsDelegate::servedLanguageCodes() { return servedCodes; }

// Only the language counts: de_CH is supported although that locale is not among those offered.
bool AppLocalizationsDelegate::isSupported(const QLocale &locale)
{
    const QString code = AppLocalizations::canonicalLanguageCode(locale);
    return std::find(std::begin(servedCodes), std::end(servedCodes), code) != std::end(servedCodes);
}

// Does not ask isSupported: a language without a table loads too and shows English.
const AppLocalizations &AppLocalizationsDelegate::load(const QLocale &locale)
{
    return currentInstance().emplace(locale);
}
