/*
 * Holds the fixed choices of the display settings and turns a stored setting into the text of its
 * row. The stored values are untranslated English strings; translation touches labels and group
 * titles, so a stored choice still matches after a change of language. A row text typically takes
 * one of two ways: a stored "System" is combined with the effective value that AppSettings
 * reports, and another value is looked up in the matching list or shown raw. Lists are built again
 * on each call, and nothing here writes to the settings.
 */
#include "shared/settings/display_options.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

using namespace Qt::Literals::StringLiterals;

namespace DisplayOptions {

namespace {

// Leaves `value` untouched and translates the label alone, so that comparisons with stored
// settings do not depend on the language.
SettingOption looked(const QString &value, QStringView key, const QString &english)
{
    return {value, localizedText(key, english)};
}

// The row functions compare stored values with this same `system` constant, so the value has to
// stay that constant, whatever the label reads.
SettingOption systemOption()
{
    return looked(system, u"system", system);
}

// Texts of rows whose value is "System" and whose effective value is one of two.
QString systemOrLabel(const QString &stored, const QString &effective, const SettingOptions &options)
{
    return stored == system ? systemWith(effective) : labelOrValue(options, stored);
}

} // namespace

SettingOptions theme()
{
    return {systemOption(), looked(u"Light"_s, u"light", u"Light"_s), looked(u"Dark"_s, u"dark", u"Dark"_s)};
}

SettingOptions textSize()
{
    return {looked(u"Small"_s, u"small", u"Small"_s), looked(u"Medium"_s, u"medium", u"Medium"_s),
            looked(u"Large"_s, u"large", u"Large"_s), looked(u"Extra Large"_s, u"extraLargeLabel", u"Extra Large"_s)};
}

SettingOptions numberFormat()
{
    return {systemOption(), {u"1,234.56"_s, u"1,234.56 (US)"_s}, {u"1.234,56"_s, u"1.234,56 (EU)"_s}};
}

// `labelOf` matches on the value, so renaming one, say "Koruna", would leave settings already
// stored under the old name showing that bare word.
SettingOptions merchantCurrencies()
{
    return {systemOption(),
            {u"Dollar"_s, u"Dollar ($)"_s},
            {u"CanadianDollar"_s, u"Canadian Dollar (CA$)"_s},
            {u"MexicanPeso"_s, u"Mexican Peso (MX$)"_s},
            {u"Euro"_s, u"Euro (€)"_s},
            {u"Pound"_s, u"Pound (£)"_s},
            {u"Zloty"_s, u"Polish Zloty (zł)"_s},
            {u"Koruna"_s, u"Czech Koruna (Kč)"_s},
            {u"Forint"_s, u"Hungarian Forint (Ft)"_s},
            {u"SwedishKrona"_s, u"Swedish Krona (kr)"_s},
            {u"DanishKrone"_s, u"Danish Krone (kr)"_s},
            {u"NorwegianKrone"_s, u"Norwegian Krone (kr)"_s},
            {u"Franc"_s, u"Swiss Franc (Fr.)"_s},
            {u"Lev"_s, u"Bulgarian Lev (лв)"_s},
            {u"Leu"_s, u"Romanian Leu (lei)"_s},
            {u"Ruble"_s, u"Ruble (₽)"_s}};
}

// Shares its values with the merchant list, but not every label: "Franc" is "Franc (CHF)" here and
// "Swiss Franc (Fr.)" there.
SettingOptions driverCurrencies()
{
    return {systemOption(), {u"Dollar"_s, u"Dollar ($)"_s}, {u"Euro"_s, u"Euro (€)"_s},
            {u"Pound"_s, u"Pound (£)"_s}, {u"Franc"_s, u"Franc (CHF)"_s}};
}

// A pattern is its own label, which is why `dateFormatRow` can show a stored pattern without a
// lookup.
SettingOptions dateFormats(bool withSystem)
{
    SettingOptions options;
    if (withSystem)
        options << systemOption();
    for (const QString &pattern : {u"dd.MM.yyyy"_s, u"dd/MM/yyyy"_s, u"MM/dd/yyyy"_s, u"yyyy-MM-dd"_s})
        options << SettingOption{pattern, pattern};
    return options;
}

SettingOptions temperatureUnits()
{
    return {systemOption(), {u"Celsius"_s, u"Celsius (°C)"_s}, {u"Fahrenheit"_s, u"Fahrenheit (°F)"_s}};
}

SettingOptions distanceUnits()
{
    return {systemOption(), looked(u"Miles"_s, u"miles", u"Miles (mi)"_s),
            looked(u"Kilometers"_s, u"kilometers", u"Kilometers (km)"_s)};
}

SettingOptions weightUnits()
{
    return {systemOption(), looked(u"Kilograms"_s, u"kilogramsLabel", u"Kilograms"_s),
            looked(u"Pounds"_s, u"poundsLabel", u"Pounds"_s)};
}

// Scans in list order and compares exactly, case included; the first match wins.
std::optional<QString> labelOf(const SettingOptions &options, const QString &value)
{
    for (const SettingOption &option : options) {
        if (option.value == value)
            return option.label;
    }
    return std::nullopt;
}

QString labelOrValue(const SettingOptions &options, const QString &value)
{
    return labelOf(options, value).value_or(value);
}

QString systemWith(const QString &effective)
{
    return u"System ("_s + effective + u')';
}

// "System" is looked up like any other option here, so the row shows its translated label without
// an effective value in brackets.
QString themeRow(const AppSettings &settings)
{
    return labelOrValue(theme(), settings.selectedTheme);
}

QString textSizeRow(const QString &value)
{
    return labelOrValue(textSize(), value);
}

QString numberFormatRow(const AppSettings &settings)
{
    const QString &stored = settings.roventoNumberFormat;
    // With "System" stored and an effective format of "1,234.56" the row reads "System (1,234.56
    // US)"; the inner brackets of the option label are left out.
    if (stored == system)
        return systemWith(settings.effectiveNumberFormat() == u"1,234.56" ? u"1,234.56 US"_s : u"1.234,56 EU"_s);
    // Anything that is not the US form reads as the European one.
    return stored == u"1,234.56" ? u"1,234.56 (US)"_s : u"1.234,56 (EU)"_s;
}

// The caller passes the list it offers, since the same value can have another label there. A
// stored "Koruna" with the driver list finds no option and shows as "Koruna".
QString currencyRow(const AppSettings &settings, const SettingOptions &options)
{
    return settings.roventoCurrency == system ? systemWith(settings.effectiveCurrency())
                                              : labelOrValue(options, settings.roventoCurrency);
}

QString dateFormatRow(const AppSettings &settings)
{
    return settings.selectedDateFormat == system ? systemWith(settings.effectiveDateFormat())
                                                 : settings.selectedDateFormat;
}

QString temperatureRow(const AppSettings &settings)
{
    // Narrows the effective unit to two names: whatever is not exactly "Celsius" reads as
    // Fahrenheit. It is used only when "System" is stored.
    const QString effective = settings.effectiveTemperatureUnit() == u"Celsius" ? u"Celsius"_s : u"Fahrenheit"_s;
    return systemOrLabel(settings.roventoTemperatureUnit, effective, temperatureUnits());
}

QString distanceRow(const AppSettings &settings)
{
    return systemOrLabel(settings.roventoDistanceUnit, settings.effectiveDistanceUnit(), distanceUnits());
}

QString weightRow(const AppSettings &settings)
{
    return systemOrLabel(settings.roventoWeightUnit, settings.effectiveWeightUnit(), weightUnits());
}

QString languageRow(const AppSettings &settings)
{
    return settings.selectedLanguage == system ? systemWith(settings.effectiveLanguage())
                                               : settings.selectedLanguageDisplayName();
}

QList<LanguageGroup> languageGroups()
{
    static const QStringList northAmerica{u"USA"_s, u"Canada"_s, u"México"_s};
    static const QString russia = u"Россия"_s;
    // Titles are looked up on each call, unlike the static country names above, so they follow a
    // change of language.
    LanguageGroup america{localizedText(u"northAmerica", u"NORTH AMERICA"_s), {}};
    LanguageGroup europe{localizedText(u"europeanUnion", u"EUROPEAN UNION"_s), {}};
    LanguageGroup russian{localizedText(u"russia", u"RUSSIA"_s), {}};
    for (const SupportedLocale &entry : AppLocales::entries()) {
        // Countries are matched by the exact spelling in the locale entries. A new entry for a
        // further country falls into the European group unless a branch is added here.
        if (northAmerica.contains(entry.countryName))
            america.entries << entry;
        else if (entry.countryName == russia)
            russian.entries << entry;
        else
            europe.entries << entry;
    }
    return {america, europe, russian};
}

} // namespace DisplayOptions
