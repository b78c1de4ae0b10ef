/*
 * Turns the profile's stored country, phone and date of birth into what the editor's fields hold,
 * and the edited fields back into what is saved. One constant table feeds the flags, the country
 * match and the phone split, and nothing is kept between calls. A country should pass through
 * `openingCountry` first, because the later lookups want the table's exact spelling. `joinPhone`
 * runs `splitPhone` again to learn whether the phone was edited, so it needs the stored text and
 * country the editor opened with.
 */
#include "modules/rovento/account/profile_editor_rules.h"

#include "modules/ravevidi/account/personal_info_rules.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace ProfileEditorRules {

namespace {

constexpr CountryRow editorCountryRows[] = {
    {"United States"_L1, "+1"_L1, "USA"_L1, "US"_L1},
    {"Canada"_L1, "+1"_L1, "Canada"_L1, "CA"_L1},
    {"Mexico"_L1, "+52"_L1, "Mexico"_L1, "MX"_L1},
    {"United Kingdom"_L1, "+44"_L1, "United Kingdom"_L1, "GB"_L1},
    {"Austria"_L1, "+43"_L1, "Austria"_L1, "AT"_L1},
    {"Belgium"_L1, "+32"_L1, "Belgium"_L1, "BE"_L1},
    {"Bulgaria"_L1, "+359"_L1, "Bulgaria"_L1, "BG"_L1},
    {"Croatia"_L1, "+385"_L1, "Croatia"_L1, "HR"_L1},
    {"Cyprus"_L1, "+357"_L1, "Cyprus"_L1, "CY"_L1},
    {"Czech Republic"_L1, "+420"_L1, "Czech Republic"_L1, "CZ"_L1},
    {"Denmark"_L1, "+45"_L1, "Denmark"_L1, "DK"_L1},
    {"Estonia"_L1, "+372"_L1, "Estonia"_L1, "EE"_L1},
    {"Finland"_L1, "+358"_L1, "Finland"_L1, "FI"_L1},
    {"France"_L1, "+33"_L1, "France"_L1, "FR"_L1},
    {"Germany"_L1, "+49"_L1, "Germany"_L1, "DE"_L1},
    {"Greece"_L1, "+30"_L1, "Greece"_L1, "GR"_L1},
    {"Hungary"_L1, "+36"_L1, "Hungary"_L1, "HU"_L1},
    {"Ireland"_L1, "+353"_L1, "Ireland"_L1, "IE"_L1},
    {"Italy"_L1, "+39"_L1, "Italy"_L1, "IT"_L1},
    {"Latvia"_L1, "+371"_L1, "Latvia"_L1, "LV"_L1},
    {"Lithuania"_L1, "+370"_L1, "Lithuania"_L1, "LT"_L1},
    {"Luxembourg"_L1, "+352"_L1, "Luxembourg"_L1, "LU"_L1},
    {"Malta"_L1, "+356"_L1, "Malta"_L1, "MT"_L1},
    {"Netherlands"_L1, "+31"_L1, "Netherlands"_L1, "NL"_L1},
    {"Norway"_L1, "+47"_L1, "Norway"_L1, "NO"_L1},
    {"Poland"_L1, "+48"_L1, "Poland"_L1, "PL"_L1},
    {"Portugal"_L1, "+351"_L1, "Portugal"_L1, "PT"_L1},
    {"Romania"_L1, "+40"_L1, "Romania"_L1, "RO"_L1},
    {"Slovakia"_L1, "+421"_L1, "Slovakia"_L1, "SK"_L1},
    {"Slovenia"_L1, "+386"_L1, "Slovenia"_L1, "SI"_L1},
    {"Spain"_L1, "+34"_L1, "Spain"_L1, "ES"_L1},
    {"Sweden"_L1, "+46"_L1, "Sweden"_L1, "SE"_L1},
    {"Switzerland"_L1, "+41"_L1, "Switzerland"_L1, "CH"_L1},
    {"Russia"_L1, "+7"_L1, "Russia"_L1, "RU"_L1},
};

const CountryRow *rowOfCountry(const QString &country, Qt::CaseSensitivity sensitivity)
{
    for (const CountryRow &row : editorCountryRows) {
        if (country.compare(row.country, sensitivity) == 0)
            return &row;
    }
    return nullptr;
}

// The longest table prefix `phone` begins with; empty when none.
QString longestTablePrefix(const QString &phone)
{
    QString longest;
    for (const CountryRow &row : editorCountryRows) {
        // No prefix in the table begins a different one today, so row order cannot matter; the
        // length test keeps that true if, say, "+4" were added beside "+49".
        if (phone.startsWith(row.prefix) && row.prefix.size() > longest.size())
            longest = row.prefix;
    }
    return longest;
}

// Three whole numbers, or nothing when a part is not one.
std::optional<std::array<int, 3>> threeNumbers(const QStringList &parts)
{
    if (parts.size() != 3)
        return std::nullopt;
    std::array<int, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[size_t(i)] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

// Day, month and year as calendar arithmetic reads them: a day or month beyond its range
// carries over. Nothing for a year the calendar cannot hold.
std::optional<QDate> carriedDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || std::abs(month) > 120000 || std::abs(day) > 3650000)
        return std::nullopt;
    // Counting from 1 January avoids the clipping `addMonths` does at a short month's end.
    // 31.02.2023 becomes 1 February plus 30 days, which is 3 March; month 0 is December of the
    // year before.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(qint64(day) - 1);
    // The carry can leave the range the year began in: 32.12.9999 lands in the year 10000 and is
    // refused.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return date;
}

std::optional<QDate> isoDateOf(const QString &text)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    // A moment with a "Z" or an offset counts as the user's local day, so 23:30 UTC is already the
    // next day one hour east.
    return moment.toLocalTime().date();
}

QString twoDigits(const QString &part)
{
    return part.trimmed().rightJustified(2, u'0');
}

} // namespace

std::span<const CountryRow> countryTable()
{
    return editorCountryRows;
}

QString flagForCountry(const QString &country)
{
    const CountryRow *row = rowOfCountry(country, Qt::CaseSensitive);
    return row ? PersonalInfo::flagOf(QString(row->isoCode)) : u"🏳️"_s;
}

std::optional<QString> countryForPrefix(const QString &prefix)
{
    if (prefix == "+1"_L1)
        return u"United States"_s;
    if (prefix == "+49"_L1)
        return u"Germany"_s;
    return std::nullopt;
}

std::optional<QString> prefixForCountry(const QString &country)
{
    if (country == "United States"_L1)
        return u"+1"_s;
    if (country == "Germany"_L1)
        return u"+49"_s;
    return std::nullopt;
}

QString openingCountry(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    // Hands back the row's spelling, not the stored one: " gERMANY " opens as "Germany", which the
    // case-sensitive lookups in `flagForCountry` and `splitPhone` then find.
    if (const CountryRow *row = rowOfCountry(trimmed, Qt::CaseInsensitive))
        return QString(row->country);
    const QString lower = trimmed.toLower();
    if (lower.contains("german"_L1) || lower.contains("deutschland"_L1))
        return u"Germany"_s;
    return QString(defaultCountry);
}

PhoneParts splitPhone(const QString &stored, const QString &country)
{
    const QString phone = stored.trimmed();
    const QString prefix = longestTablePrefix(phone);
    if (!prefix.isEmpty())
        return {prefix, phone.mid(prefix.size()).trimmed()};
    // Reached when no table prefix matches: "0170 123" with Germany opens as "+49" and "0170 123".
    // A country outside the table gets the default prefix.
    const CountryRow *row = rowOfCountry(country, Qt::CaseSensitive);
    return {row ? QString(row->prefix) : QString(defaultPrefix), phone};
}

QString joinPhone(const QString &stored, const QString &country, const PhoneParts &edited)
{
    // For the stored "+49 170 12" the opened parts are "+49" and "170 12"; changing the number to
    // "170 13" saves "+49170 13", with inner blanks kept. An empty phone left alone saves as
    // empty, not as a bare prefix.
    const PhoneParts opened = splitPhone(stored, country);
    const PhoneParts trimmed{edited.prefix, edited.number.trimmed()};
    // An untouched phone keeps its stored spelling (blanks, and no prefix added in front).
    if (trimmed == opened)
        return stored.trimmed();
    return trimmed.prefix + trimmed.number;
}

OpeningDate readStoredDate(const QString &stored, const DateWriter &format)
{
    const OpeningDate unread{stored, std::nullopt};
    if (stored.isEmpty())
        return {};
    // Dotted text is read as day, month, year, so the numbers go to `carriedDate` in reverse. Text
    // that gives no date is shown as stored.
    if (stored.contains(u'.')) {
        const QStringList parts = stored.split(u'.');
        if (parts.size() != 3)
            return unread;
        const auto numbers = threeNumbers(parts);
        const std::optional<QDate> date = numbers ? carriedDate((*numbers)[2], (*numbers)[1], (*numbers)[0]) : std::nullopt;
        return date ? OpeningDate{format(*date), date} : unread;
    }
    if (stored.contains(u'-')) {
        const QStringList parts = stored.split(u'-');
        // Dashed text in three parts runs year, month, day. A timestamp with a negative offset,
        // such as "2000-01-05T10:00:00-05:00", splits into four and goes to the ISO reader
        // instead.
        if (parts.size() == 3) {
            const auto numbers = threeNumbers(parts);
            const std::optional<QDate> date = numbers ? carriedDate((*numbers)[0], (*numbers)[1], (*numbers)[2]) : std::nullopt;
            return date ? OpeningDate{format(*date), date} : unread;
        }
        const std::optional<QDate> date = isoDateOf(stored);
        return date ? OpeningDate{format(*date), date} : unread;
    }
    if (stored.contains(u'T') || stored.contains(u'Z')) {
        const std::optional<QDate> date = isoDateOf(stored);
        return date ? OpeningDate{pickedDateText(*date), date} : unread;
    }
    return unread;
}

QString pickedDateText(const QDate &date)
{
    return date.toString(u"dd.MM.yyyy"_s);
}

QString dateToSend(const QString &field, bool dayFirst)
{
    const QString text = field.trimmed();
    // Text without slashes is passed on, so the dotted text of `pickedDateText` is sent dotted.
    if (!text.contains(u'/'))
        return text;
    const QStringList parts = text.split(u'/');
    if (parts.size() != 3)
        return text;
    // "03/04/2000" becomes 2000-04-03 with `dayFirst` and 2000-03-04 without it.
    const QString month = dayFirst ? parts.at(1) : parts.at(0);
    const QString day = dayFirst ? parts.at(0) : parts.at(1);
    return parts.at(2).trimmed() + u'-' + twoDigits(month) + u'-' + twoDigits(day);
}

QDate earliestBirthdate()
{
    return QDate(1950, 1, 1);
}

QDate pickerStart(const std::optional<QDate> &known, const QDate &today)
{
    // 9125 days are 25 years of 365 days.
    if (!known)
        return today.addDays(-9125);
    // `std::clamp` needs its lower bound not above the upper one, so `today` must not lie before 1
    // January 1950.
    return std::clamp(*known, earliestBirthdate(), today);
}

QString storedDocumentPath(const QString &address, const QStringList &developmentOrigins)
{
    QString path = address;
    for (const QString &origin : developmentOrigins) {
        if (!origin.startsWith("http://"_L1))
            continue;
        const QString hostAndPort = origin.mid(7);
        if (!hostAndPort.isEmpty() && path.contains(hostAndPort))
            path.remove(origin);
    }
    return path;
}

} // namespace ProfileEditorRules
