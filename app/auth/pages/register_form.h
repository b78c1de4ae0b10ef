// The rules of the merchant registration's form that need no screen: the country list with
// its dial codes, the business sizes, phone grouping, the one-line address, dates of birth
// and the filters of the user-name, phone and code fields.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

struct RegisterCountry {
    QString flag;       // two regional-indicator symbols
    QString name;       // English, shown as it stands; countries compare by name
    QString dialCode;   // "+" and the calling code; two countries may share one
};

namespace RegisterForm {

// The 31 countries both country pickers offer; the first is the default.
std::span<const RegisterCountry> countries();
const RegisterCountry &defaultCountry();
// The first country of that name, or nothing.
const RegisterCountry *countryNamed(const QString &name);

// "1-10 employees" (the default) ... "500+ employees".
const QStringList &businessSizes();

// The digits 0-9 of `text`, nothing else.
QString onlyDigits(const QString &text);
// "(ddd) ddd dddd" and the other groupings by dial code; the digits beyond the country's
// maximum are cut. Empty when `text` holds no digit.
QString formatPhone(const QString &text, const QString &dialCode);
// "(+1) (ddd) ddd dddd", or "(+1)" alone when no phone was typed.
QString fullPhoneWithCountry(const QString &phone, const QString &dialCode);

// Street and number, ZIP and city, region, country: the filled parts joined by ", ".
QString buildRavevidiAddress(const QString &street, const QString &houseNumber, const QString &zip,
                             const QString &city, const QString &region, const QString &country);

// "YYYY-MM-DD".
QString formatDateYmd(const QDate &date);
// The date of birth the picker starts at: `text` when it reads as a date, else today's month
// and day 25 years ago (29 February rolls over to 1 March).
QDate initialBirthdate(const QString &text, const QDate &today);
inline const QDate earliestBirthdate{1900, 1, 1};

// What the user-name field keeps of typed text: lower case, then only a-z, 0-9, "_" and ".".
QString filterUsername(const QString &text);
// What the phone field keeps: digits, white space and parentheses.
QString filterPhone(const QString &text);
// What the code field keeps: digits, at most eight.
QString filterCode(const QString &text);

} // namespace RegisterForm
