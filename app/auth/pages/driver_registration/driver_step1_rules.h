// The rules of the personal information page that need no screen: the input formatters of the
// user-name and phone fields, the flag of an ISO code, the restore of a stored phone, the
// bounds and text of the date of birth, and which fields Continue marks.
#pragma once

#include "shared/widgets/text_input_formatter.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>

// The new text in lower case, caret kept.
class LowerCaseTextFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// "(555) 123-4567" as the digits come; more than ten digits keep the old value; the caret goes
// to the end.
class USPhoneFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

namespace DriverPersonalRules {

inline constexpr int minimumUsernameLength = 3;
inline constexpr int minimumPasswordLength = 6;
inline constexpr int usPhoneDigits = 10;
inline constexpr int otherPhoneDigits = 15;

// Keeps only a-z, 0-9 and "_": upper-case letters are dropped, not converted.
std::shared_ptr<TextInputFormatter> usernameCharacterFilter();
// The user-name field's chain: the character filter, then lower case.
TextInputFormatters usernameFormatters();
// The number field's chain for a dial code: digits only, at most 10 laid out for "+1", at
// most 15 otherwise.
TextInputFormatters phoneFormatters(const QString &dialCode);
// What the chain makes of `typed` entered into an empty field, as one paste.
QString applyFormatters(const TextInputFormatters &formatters, const QString &typed);

// Two regional-indicator symbols for "US", "de" ...: every character + 127397, upper-cased.
QString isoToFlag(const QString &isoCode);

struct RestoredPhone {
    QString dialCode;
    QString number;
    std::optional<QString> isoCode;   // the first country with that dial code, if any
};
// "+1 (555) 123-4567": the first part is the dial code, the rest the number. Nothing when the
// text holds no blank.
std::optional<RestoredPhone> restorePhone(const QString &stored);

// The youngest applicant was born exactly 18 calendar years before `today` (29 February
// gives 28 February in a common year); the earliest date offered is 1 January 1924.
QDate latestBirthdate(const QDate &today);
inline const QDate earliestBirthdate{1924, 1, 1};
// Where the picker starts: the field's MM/DD/YYYY when it reads as a date within the bounds,
// else the latest date.
QDate pickerStartDate(const QString &fieldText, const QDate &today);
// MM/DD/YYYY.
QString formatBirthdate(const QDate &date);

enum Mark {
    FirstNameMark, LastNameMark, BirthdateMark, EmailMark, PhoneMark, UsernameMark, PasswordMark,
    ConfirmationMark, CountryMark, StreetMark, StreetNumberMark, ZipMark, CityMark, markCount
};
using Marks = std::array<bool, markCount>;

struct PersonalInput {
    QString firstName, lastName, birthdate, email, phone, username, password, confirmation;
    std::optional<QString> country;
    QString street, streetNumber, zipCode, city;
};
// Which cards Continue turns red; every check runs.
Marks validationMarks(const PersonalInput &input);
bool anyMarked(const Marks &marks);

} // namespace DriverPersonalRules
