// The rules of the merchant's personal and business editor, apart from any widget: the fixed
// choices its pickers offer, how a stored phone number and a stored one-line business address
// split into the parts the editor shows, and how the edited parts join again.
//
// Joining keeps what was not edited exactly as it was stored: a phone or an address whose
// parts come back unchanged is saved as the stored text itself, and each group of an address
// (street with number; ZIP code, city, state and country) that was not edited keeps its
// stored wording. An empty phone number, or an address without street, number, ZIP code, city
// and state, saves as the empty text: a dial code or a country alone is no contact detail.
#pragma once

#include <QDate>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

namespace PersonalInfo {

// One row of the dial-code picker: "+49", "DE".
struct DialCode {
    QLatin1StringView code;
    QLatin1StringView country;
};
// The 31 rows, in the picker's order ("+1" stands twice: US and CA).
std::span<const DialCode> dialCodes();
// The flag of a two-letter country code (regional indicator letters); empty for anything else.
QString flagOf(QStringView countryCode);
// The flag the dial-code button shows: the first row with `dialCode`, else none (empty).
QString flagForDialCode(QStringView dialCode);

// One row of the country picker: its English name (what is saved) and code.
struct Country {
    QLatin1StringView name;
    QLatin1StringView code;
};
std::span<const Country> countries();
// The five business sizes, "1-10 employees" to "500+ employees".
std::span<const QLatin1StringView> businessSizes();
inline constexpr QLatin1StringView defaultCountry{"United States"};
inline constexpr QLatin1StringView defaultBusinessSize{"1-10 employees"};
inline constexpr QLatin1StringView defaultDialCode{"+49"};

// True when `text` holds a decimal digit 0-9.
bool containsDigit(QStringView text);

struct PhoneParts {
    QString dialCode = QString(defaultDialCode);
    QString number;
    bool operator==(const PhoneParts &) const = default;
};
// The stored phone as the editor shows it. The longest table code the text begins with
// (parentheses removed) is the dial code; a "+" code the table does not know, followed by a
// space, stays the dial code; "+49" and an empty number otherwise.
PhoneParts splitPhoneNumber(const QString &stored);
// The phone to save: `stored` itself when the parts are unchanged; empty when the number is
// empty; the number alone when it begins with "+"; else the dial code and the number without
// spaces.
QString joinPhoneNumber(const QString &stored, const PhoneParts &edited);

struct AddressParts {
    QString street;
    QString houseNumber;
    QString zipCode;
    QString city;
    QString state;
    QString country;   // a country word found at the end; empty when none
    bool operator==(const AddressParts &) const = default;
};
// The stored business address as the editor shows it (see the table in the tests).
AddressParts splitRavevidiAddress(const QString &stored);
// The address to save from the edited parts (trimmed) and the chosen country.
// `initialCountry` is the country the editor opened with: an unchanged country keeps the
// stored wording of the address's end.
QString joinRavevidiAddress(const QString &stored, const QString &initialCountry, const AddressParts &edited,
                            const QString &country);

// Where the birthdate picker starts: `field` read as an ISO date, else 1 January of the year
// 25 years before `today`.
QDate birthdatePickerStart(const QString &field, QDate today);
// The date as the field holds it: "1999-03-07".
QString birthdateText(QDate date);
// The earliest date the picker offers.
QDate earliestBirthdate();

} // namespace PersonalInfo
