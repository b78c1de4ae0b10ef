/*
 * Builds the list of locales for the language pickers and brings language and country codes to one
 * spelling. The list is made once, on the first call of entries(), and supportedLocales and
 * findByCode walk it. code() joins the results of the two canonical functions, and findByCode
 * compares against exactly that text, so a code taken from an entry finds the entry again.
 * Language codes go on to AppLocalizations for their successors, while country codes use a small
 * table here.
 */
#include "shared/services/app_locales.h"

#include "shared/services/app_localizations.h"

namespace {

// The pair of regional-indicator symbols that renders as the flag of `country` ("DE").
QString flagOf(QStringView country)
{
    QString flag;
    for (QChar letter : country) {
        // The letter's distance from 'A' is added to the first regional indicator: 'D' is 3 on,
        // U+1F1E9, and 'E' is 4 on, U+1F1EA. The letters must be upper-case A to Z, or the sum
        // leaves that block.
        const char32_t indicator = U'\U0001F1E6' + char32_t(letter.toLatin1() - 'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

SupportedLocale entry(QLocale::Language language, QLocale::Territory country, const char *languageName,
                      const char *countryName)
{
    return {QLocale(language, country), flagOf(QLocale::territoryToCode(country)),
            QString::fromUtf8(languageName), QString::fromUtf8(countryName)};
}

} // namespace

// A locale without a territory gives the language alone, with no trailing underscore.
QString SupportedLocale::code() const
{
    const QString language = AppLocales::canonicalLanguageCode(QLocale::languageToCode(locale.language()));
    if (locale.territory() == QLocale::AnyTerritory)
        return language;
    return language + u'_' + AppLocales::canonicalCountryCode(QLocale::territoryToCode(locale.territory()));
}

QString SupportedLocale::label() const
{
    return languageName + QStringLiteral(" (") + countryName + u')';
}

const QList<SupportedLocale> &AppLocales::entries()
{
    using L = QLocale;
    // A language added here also needs its code in servedCodes of app_localizations.cpp, or
    // isSupported answers false for it. The list is static, so callers may keep the reference.
    static const QList<SupportedLocale> list{
        entry(L::English, L::UnitedStates, "English", "USA"),
        entry(L::English, L::Canada, "English", "Canada"),
        entry(L::French, L::Canada, "Français", "Canada"),
        entry(L::Spanish, L::Mexico, "Español", "México"),
        entry(L::German, L::Germany, "Deutsch", "Deutschland"),
        entry(L::German, L::Austria, "Deutsch", "Österreich"),
        entry(L::French, L::France, "Français", "France"),
        entry(L::Spanish, L::Spain, "Español", "España"),
        entry(L::Italian, L::Italy, "Italiano", "Italia"),
        entry(L::Portuguese, L::Portugal, "Português", "Portugal"),
        entry(L::Dutch, L::Netherlands, "Nederlands", "Nederland"),
        entry(L::Dutch, L::Belgium, "Nederlands", "België"),
        entry(L::French, L::Belgium, "Français", "Belgique"),
        entry(L::German, L::Luxembourg, "Deutsch", "Luxemburg"),
        entry(L::Polish, L::Poland, "Polski", "Polska"),
        entry(L::Romanian, L::Romania, "Română", "România"),
        entry(L::Czech, L::CzechRepublic, "Čeština", "Česko"),
        entry(L::Greek, L::Greece, "Ελληνικά", "Ελλάδα"),
        entry(L::Hungarian, L::Hungary, "Magyar", "Magyarország"),
        entry(L::Swedish, L::Sweden, "Svenska", "Sverige"),
        entry(L::Bulgarian, L::Bulgaria, "Български", "България"),
        entry(L::Danish, L::Denmark, "Dansk", "Danmark"),
        entry(L::Finnish, L::Finland, "Suomi", "Suomi"),
        entry(L::Slovak, L::Slovakia, "Slovenčina", "Slovensko"),
        entry(L::Croatian, L::Croatia, "Hrvatski", "Hrvatska"),
        entry(L::Lithuanian, L::Lithuania, "Lietuvių", "Lietuva"),
        entry(L::Slovenian, L::Slovenia, "Slovenščina", "Slovenija"),
        entry(L::Latvian, L::Latvia, "Latviešu", "Latvija"),
        entry(L::Estonian, L::Estonia, "Eesti", "Eesti"),
        entry(L::English, L::Ireland, "English", "Ireland"),
        entry(L::Greek, L::Cyprus, "Ελληνικά", "Κύπρος"),
        entry(L::English, L::Malta, "English", "Malta"),
        entry(L::Russian, L::Russia, "Русский", "Россия"),
    };
    return list;
}

QList<QLocale> AppLocales::supportedLocales()
{
    QList<QLocale> locales;
    locales.reserve(entries().size());
    for (const SupportedLocale &supported : entries())
        locales << supported.locale;
    return locales;
}

// The comparison is exact: "de_DE" is found, "de_de" and "de-DE" are not.
std::optional<SupportedLocale> AppLocales::findByCode(QStringView code)
{
    for (const SupportedLocale &supported : entries()) {
        if (supported.code() == code)
            return supported;
    }
    return std::nullopt;
}

QString AppLocales::canonicalLanguageCode(QStringView code)
{
    // The formats compare codes whatever their case; the translation lookup keeps the case it
    // is given, so the code is lower-cased first and the one table of successors serves both.
    return AppLocalizations::canonicalLanguageCode(code.toString().toLower());
}

QString AppLocales::canonicalCountryCode(QStringView code)
{
    static const QList<std::pair<QStringView, QStringView>> replaced{
        {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"}};
    // Upper-cased before the search because the table holds upper case: "dd" becomes "DD" and then
    // "DE", while "at" has no successor and returns as "AT". No successor is itself a replaced
    // code, so one pass is enough.
    const QString upper = code.toString().toUpper();
    for (const auto &[old, successor] : replaced) {
        if (upper == old)
            return successor.toString();
    }
    return upper;
}
