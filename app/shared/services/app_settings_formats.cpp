// The display formats of the settings object: numbers, money, distances, dates, language.
#include "shared/services/app_settings.h"

#include "core/console.h"
#include "platform/device_locale.h"
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace {

// Turns raw amounts, distances and dates into display text and picks the display language,
// following the stored preference fields. A stored "System" is resolved by the effective methods,
// which read the device's country or language at the call; other stored values are used as they
// stand. Country rules and the currency table sit in the unnamed namespace, and the formatting
// methods reach them through the effective methods. Numbers in money and distances pass through
// formatNumber into formatGroupedNumber, which does the rounding and grouping. Nothing here writes
// a preference; the only shared state set is useGermanNumberFormat.
const QString germanNumberFormat = QStringLiteral("1.234,56");
const QString usNumberFormat = QStringLiteral("1,234.56");

// Country rules of the "System" choices.

bool isOneOf(const QString &country, std::initializer_list<QStringView> countries)
{
    // The comparison is exact and case-sensitive, so callers pass the canonical code. An empty
    // country matches no list, so a device without one ends up with dollars, "1,234.56", metric
    // units, Celsius and "dd.MM.yyyy".
    return std::find(countries.begin(), countries.end(), country) != countries.end();
}

// The device's country, canonical; empty when the device names none.
QString deviceCountry()
{
    return AppLocales::canonicalCountryCode(Platform::deviceLocale().codes().country);
}

enum class SignPlacement { Before, AfterSpaced, AfterTight };

struct Currency {
    // Compared exactly with the stored currency choice, so renaming an entry orphans preferences
    // already saved under the old name. The symbol cannot serve as a key, since three entries
    // share "kr".
    QStringView name;
    QStringView symbol;
    SignPlacement placement;
    // Fixed multiplier applied to a dollar amount: at 0.92, 100 dollars become 92 euros.
    double ratePerDollar;
    QList<QStringView> countries;   // where "System" chooses it
};

// The first entry is the dollar: the currency of every country not listed and of unknown names.
const QList<Currency> &currencies()
{
    // Built once and never changed, so pointers and references to its entries stay valid for later
    // callers. The string views refer to literals and cannot dangle. The dollar must stay first
    // because dollar() takes the first entry, and a country listed twice would get the earlier
    // one.
    static const QList<Currency> table{
        {u"Dollar", u"$", SignPlacement::Before, 1, {u"US"}},
        {u"CanadianDollar", u"CA$", SignPlacement::Before, 1.36, {u"CA"}},
        {u"MexicanPeso", u"MX$", SignPlacement::Before, 17.15, {u"MX"}},
        {u"Pound", u"£", SignPlacement::Before, 0.79, {u"GB"}},
        {u"Euro", u"€", SignPlacement::Before, 0.92,
         {u"DE", u"FR", u"IT", u"ES", u"NL", u"BE", u"AT", u"PT", u"IE", u"FI", u"GR", u"LU", u"SK", u"SI",
          u"EE", u"LV", u"LT", u"CY", u"MT", u"HR"}},
        {u"Ruble", u"₽", SignPlacement::Before, 90, {u"RU"}},
        {u"Zloty", u"zł", SignPlacement::AfterSpaced, 4.05, {u"PL"}},
        {u"Koruna", u"Kč", SignPlacement::AfterSpaced, 23.2, {u"CZ"}},
        {u"Forint", u"Ft", SignPlacement::AfterSpaced, 360, {u"HU"}},
        {u"SwedishKrona", u"kr", SignPlacement::AfterTight, 10.5, {u"SE"}},
        {u"DanishKrone", u"kr", SignPlacement::AfterTight, 6.9, {u"DK"}},
        {u"NorwegianKrone", u"kr", SignPlacement::AfterTight, 10.8, {u"NO"}},
        {u"Franc", u"Fr.", SignPlacement::Before, 0.91, {u"CH", u"LI"}},
        {u"Lev", u"лв", SignPlacement::AfterSpaced, 1.8, {u"BG"}},
        {u"Leu", u"lei", SignPlacement::AfterSpaced, 4.58, {u"RO"}},
    };
    return table;
}

const Currency &dollar() { return currencies().first(); }

const Currency *currencyNamed(QStringView name)
{
    for (const Currency &currency : currencies()) {
        if (currency.name == name)
            return &currency;
    }
    return nullptr;
}

QString currencyForCountry(const QString &country)
{
    for (const Currency &currency : currencies()) {
        if (currency.countries.contains(country))
            return currency.name.toString();
    }
    return dollar().name.toString();
}

QString numberFormatForCountry(const QString &country)
{
    const bool grouped = isOneOf(country, {u"DE", u"FR", u"IT", u"ES", u"NL", u"BE", u"AT", u"PT", u"GR",
                                           u"LU", u"SK", u"SI", u"EE", u"LV", u"LT", u"CY", u"MT", u"HR",
                                           u"PL", u"CZ", u"HU", u"RO", u"BG", u"DK", u"SE", u"NO", u"FI",
                                           u"CH", u"BR", u"TR"});
    // Both formats group digits; the flag only selects dots for grouping and a comma for decimals.
    // The list is independent of the currency table: IE uses the euro but gets "1,234.56".
    return grouped ? germanNumberFormat : usNumberFormat;
}

bool usesImperialUnits(const QString &country) { return isOneOf(country, {u"US", u"GB", u"MM", u"LR"}); }

QString dateFormatForCountry(const QString &country)
{
    if (country == u"US")
        return QStringLiteral("MM/dd/yyyy");
    if (isOneOf(country, {u"JP", u"CN", u"KR"}))
        return QStringLiteral("yyyy-MM-dd");
    if (isOneOf(country, {u"GB", u"AU", u"NZ"}))
        return QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("dd.MM.yyyy");
}

// How the console lines show an amount: the shortest text that reads back as the same double.
QString amountText(double value)
{
    // Whole amounts are written out with ".0", so 10 shows as "10.0" and does not switch to
    // exponent notation below 1e21.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Works on the magnitude as text: print the exact digits, cut after the wanted decimals, round up
// by hand if needed, then add sign and separators. For 0.125 with two decimals the text is
// "0.125", the kept digits are "012", and the following 5 makes them "013", giving "0.13".
QString formatGroupedNumber(double value, int decimals, bool german)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // The later indexing relies on a count that is not negative; a negative request is treated as
    // 0.
    decimals = std::clamp(decimals, 0, 20);
    const double magnitude = std::fabs(value);

    // The decimal expansion of a double ends as many digits after the point as its lowest set
    // bit lies below it; printing that many digits gives the exact value, which is then rounded
    // by hand (printf and to_chars would round exact ties to even: 0.125 -> 0.12).
    int exactDigits = 0;
    if (magnitude != 0) {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent);
        // frexp gives a fraction from 0.5 up to but not including 1, so scaling by 2^53 yields the
        // whole mantissa without loss. For 0.125 the exponent is -2 and the mantissa 2^52, hence
        // 53 + 2 - 52 = 3 exact digits. Whole numbers come out at zero or below and are clamped to
        // 0.
        const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
        exactDigits = std::max(0, 53 - exponent - std::countr_zero(mantissa));
    }
    // Large enough for the extremes: the biggest double has 309 integer digits, the smallest needs
    // 1074 digits after the point.
    char buffer[1500];
    // Asking for at least decimals + 1 digits guarantees that a point exists and that there is a
    // digit after the last kept one, even with no decimals.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                                            std::max(decimals + 1, exactDigits));
    if (error != std::errc())
        return {};
    const std::string_view text(buffer, end);
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    digits += text.substr(point + 1, decimals);
    // One digit decides because the text is exact: 5 or more means the dropped part is at least
    // half. 1.005 with two decimals gives "1.00", as the stored double lies just below 1.005.
    if (text[point + 1 + decimals] >= '5') {
        qsizetype i = qsizetype(digits.size()) - 1;
        // Carries through trailing nines. 99.5 without decimals has the digits "99", which become
        // "00" and then get a leading 1: "100".
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }

    // Taken only after the carry, because an inserted digit lengthens the integer part and may
    // move the string's storage.
    const std::string_view integer(digits.data(), digits.size() - decimals);
    const QChar groupSeparator = german ? u'.' : u',';
    QString result;
    if (value < 0)
        result += u'-';
    for (size_t i = 0; i < integer.size(); ++i) {
        result += QChar(integer[i]);
        // Counts the integer digits still to come; a separator follows when that count is a
        // positive multiple of three, as after the 1 and the 4 in 1,234,567.
        const size_t following = integer.size() - 1 - i;
        if (following > 0 && following % 3 == 0)
            result += groupSeparator;
    }
    if (decimals > 0) {
        result += german ? u',' : u'.';
        result += QLatin1StringView(digits.data() + integer.size(), decimals);
    }
    return result;
}

void AppSettings::recomputeGermanNumberFormat()
{
    // A snapshot: with "System" stored, a change of the device's country reaches formatNumber at
    // its next call, but this flag only when it is recomputed.
    useGermanNumberFormat = effectiveNumberFormat() == germanNumberFormat;
}

QString AppSettings::formatNumber(int decimals, double value) const
{
    // Anything other than the German pattern, including an unknown stored value, formats as
    // "1,234.56".
    return formatGroupedNumber(value, decimals, effectiveNumberFormat() == germanNumberFormat);
}

// Converts first, then formats, then places the sign. With Zloty and the German number format, 10
// dollars become 40.5 and show as "40,50 zł"; SwedishKrona gives "105,00kr".
QString AppSettings::formatCurrency(double usd) const
{
    const QString amount = formatNumber(2, convertCurrency(usd));
    const Currency *currency = currencyNamed(effectiveCurrency());
    // convertCurrency leaves the amount in dollars for an unknown name, so the dollar sign still
    // matches the number.
    if (currency == nullptr)
        currency = &dollar();
    const QString symbol = currency->symbol.toString();
    switch (currency->placement) {
    case SignPlacement::Before:
        return symbol + amount;
    case SignPlacement::AfterSpaced:
        return amount + u' ' + symbol;
    case SignPlacement::AfterTight:
        break;
    }
    return amount + symbol;
}

// Each call writes to the console, so formatting one price logs at least two lines.
double AppSettings::convertCurrency(double usd) const
{
    const QString name = effectiveCurrency();
    consoleLine(QStringLiteral("💰 convertCurrency called: input=") + amountText(usd) + QStringLiteral(", currency=")
                + name);
    double result = usd;
    if (const Currency *currency = currencyNamed(name))
        result = usd * currency->ratePerDollar;
    else
        consoleLine(QStringLiteral("⚠️ Unknown currency: ") + roventoCurrency
                    + QStringLiteral(", using dollar amount as-is"));
    consoleLine(QStringLiteral("💰 convertCurrency result: ") + amountText(result));
    return result;
}

QString AppSettings::currencySymbol() const
{
    const Currency *currency = currencyNamed(effectiveCurrency());
    return (currency != nullptr ? currency->symbol : dollar().symbol).toString();
}

QString AppSettings::formatDistance(double km) const
{
    // Below one whole unit the smaller one is used without decimals: 0.5 km is about 0.31 miles
    // and shows as "1,640 ft" in the US number format. Any unit other than "Miles" counts as
    // metric. The choice is made before rounding, so 0.9996 km shows as "1,000 m".
    if (effectiveDistanceUnit() == u"Miles") {
        const double miles = km * 0.621371;
        if (miles >= 1)
            return formatNumber(1, miles) + QStringLiteral(" mi");
        return formatNumber(0, miles * 5280) + QStringLiteral(" ft");
    }
    if (km >= 1)
        return formatNumber(1, km) + QStringLiteral(" km");
    return formatNumber(0, km * 1000) + QStringLiteral(" m");
}

QString AppSettings::formatDate(const QDateTime &dateTime) const
{
    // The date is taken in the time zone the value itself carries; no conversion to local time
    // happens here.
    const QDate date = dateTime.date();
    if (!date.isValid())
        return {};
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString year = QString::number(date.year());
    const QString format = effectiveDateFormat();
    if (format == u"MM/dd/yyyy")
        return month + u'/' + day + u'/' + year;
    if (format == u"yyyy-MM-dd")
        return year + u'-' + month + u'-' + day;
    if (format == u"dd/MM/yyyy")
        return day + u'/' + month + u'/' + year;
    // Also catches stored formats that match none of the above. 5 March 2024 gives "05.03.2024"
    // here and "03/05/2024" in the US order.
    return day + u'.' + month + u'.' + year;
}

QString AppSettings::effectiveCurrency() const
{
    return roventoCurrency == systemChoice ? currencyForCountry(deviceCountry()) : roventoCurrency;
}

QString AppSettings::effectiveNumberFormat() const
{
    return roventoNumberFormat == systemChoice ? numberFormatForCountry(deviceCountry()) : roventoNumberFormat;
}

QString AppSettings::effectiveDistanceUnit() const
{
    if (roventoDistanceUnit != systemChoice)
        return roventoDistanceUnit;
    return usesImperialUnits(deviceCountry()) ? QStringLiteral("Miles") : QStringLiteral("Kilometers");
}

QString AppSettings::effectiveWeightUnit() const
{
    if (roventoWeightUnit != systemChoice)
        return roventoWeightUnit;
    return usesImperialUnits(deviceCountry()) ? QStringLiteral("Pounds") : QStringLiteral("Kilograms");
}

QString AppSettings::effectiveTemperatureUnit() const
{
    if (roventoTemperatureUnit != systemChoice)
        return roventoTemperatureUnit;
    // A separate list from the imperial one: GB gets miles and pounds but Celsius, while BS gets
    // kilometers but Fahrenheit.
    return isOneOf(deviceCountry(), {u"US", u"BS", u"KY", u"LR", u"PW"}) ? QStringLiteral("Fahrenheit")
                                                                        : QStringLiteral("Celsius");
}

QString AppSettings::effectiveDateFormat() const
{
    return selectedDateFormat == systemChoice ? dateFormatForCountry(deviceCountry()) : selectedDateFormat;
}

QString AppSettings::effectiveLanguage() const
{
    if (selectedLanguage != systemChoice) {
        const auto chosen = AppLocales::findByCode(selectedLanguage);
        // A code the locale table does not know is shown as stored.
        return chosen ? chosen->label() : selectedLanguage;
    }
    const DeviceLocale::Codes device = Platform::deviceLocale().codes();
    const QString language = AppLocales::canonicalLanguageCode(device.language);
    const QString country = AppLocales::canonicalCountryCode(device.country);
    // Without a country only the bare language is compared, avoiding a trailing underscore that
    // would spoil the match.
    const QString exact = country.isEmpty() ? language : language + u'_' + country;
    const QList<SupportedLocale> &entries = AppLocales::entries();
    auto match = std::find_if(entries.begin(), entries.end(),
                              [&](const SupportedLocale &entry) { return entry.code() == exact; });
    // Falls back to the first entry with the same language, so the order of the entries decides
    // which regional variant is named.
    if (match == entries.end()) {
        match = std::find_if(entries.begin(), entries.end(), [&](const SupportedLocale &entry) {
            return entry.code().section(u'_', 0, 0) == language;
        });
    }
    return match != entries.end() ? match->label() : QStringLiteral("English (USA)");
}

// Unlike effectiveLanguage, leaves "System" unresolved and puts the flag before the label.
QString AppSettings::selectedLanguageDisplayName() const
{
    if (selectedLanguage == systemChoice)
        return systemChoice;
    const auto chosen = AppLocales::findByCode(selectedLanguage);
    return chosen ? chosen->flag + u' ' + chosen->label() : selectedLanguage;
}

std::optional<QLocale> AppSettings::appLocale() const
{
    if (selectedLanguage == systemChoice)
        return std::nullopt;
    if (const auto chosen = AppLocales::findByCode(selectedLanguage))
        return chosen->locale;
    // A code outside the table still works if it has exactly a language and a country part; any
    // other shape falls back to US English.
    const QStringList parts = selectedLanguage.split(u'_');
    if (parts.size() == 2)
        return QLocale(parts[0] + u'_' + parts[1]);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}
