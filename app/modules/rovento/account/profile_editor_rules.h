// The rules of the driver's profile editor, apart from any widget: the country and dialling
// prefix table with its flags, how a stored phone, country and date of birth open in the
// editor, and how the edited values are written back.
//
// Reading and writing are made to round-trip: a phone that opens split at its prefix saves as
// the stored text when nothing was edited, and a date the editor wrote in the user's date
// format is sent as the same day (a slashed date is read in the order it was written, so day
// and month never swap).
#pragma once

#include <QDate>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>

namespace ProfileEditorRules {

// One row of the country and prefix selectors, in their order.
struct CountryRow {
    QLatin1StringView country;      // what the address saves
    QLatin1StringView prefix;       // "+49"
    QLatin1StringView prefixLabel;  // what the prefix selector shows after the prefix
    QLatin1StringView isoCode;      // the flag's two letters
};
// The 34 rows.
std::span<const CountryRow> countryTable();
inline constexpr QLatin1StringView defaultCountry{"United States"};
inline constexpr QLatin1StringView defaultPrefix{"+1"};

// The flag of a country name of the table (exact text); the white flag for any other name.
QString flagForCountry(const QString &country);
// The country a prefix choice also sets ("+1": United States, "+49": Germany), else none.
std::optional<QString> countryForPrefix(const QString &prefix);
// The prefix a country choice also sets (United States: "+1", Germany: "+49"), else none.
std::optional<QString> prefixForCountry(const QString &country);

// The country the editor opens with for the stored one: a table name (ignoring case) as it
// stands in the table; one that speaks of Germany "Germany"; anything else, empty included,
// "United States".
QString openingCountry(const QString &stored);

struct PhoneParts {
    QString prefix;
    QString number;
    bool operator==(const PhoneParts &) const = default;
};
// The stored phone as the editor shows it: split after the longest table prefix it begins
// with (the number without the blanks around it); a phone without one stands whole in the
// number field, after the prefix of `country`.
PhoneParts splitPhone(const QString &stored, const QString &country);
// The phone to save: the stored text itself when the parts are as `splitPhone` gave them,
// else the prefix followed directly by the trimmed number.
QString joinPhone(const QString &stored, const QString &country, const PhoneParts &edited);

// The stored date of birth as the editor opens it: the text the date field shows and the day,
// when the text names one. `format` writes a day in the user's date format.
struct OpeningDate {
    QString shown;
    std::optional<QDate> date;
    bool operator==(const OpeningDate &) const = default;
};
using DateWriter = std::function<QString(const QDate &)>;
OpeningDate readStoredDate(const QString &stored, const DateWriter &format);
// A day as the date sheet writes it: "dd.MM.yyyy", whatever the user's date format.
QString pickedDateText(const QDate &date);
// What the save sends for the date field's text: a slashed date as year-month-day, read in
// the order the editor wrote it (`dayFirst` for "dd/MM/yyyy", else month first); any other
// text trimmed and otherwise unchanged.
QString dateToSend(const QString &field, bool dayFirst);
// The picker's range and where it starts: the known date (kept within the range), else
// `today` minus 9,125 days.
QDate earliestBirthdate();
QDate pickerStart(const std::optional<QDate> &known, const QDate &today);

// A stored document address with every plain-HTTP development server address of
// `developmentOrigins` ("http://localhost:3006") taken out, which leaves its path.
QString storedDocumentPath(const QString &address, const QStringList &developmentOrigins);

} // namespace ProfileEditorRules
