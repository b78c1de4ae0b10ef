/*
 * Turns typed and stored text of the personal information page into the forms it needs, and judges
 * whether the page is complete. Formatters map an old and a new editing value to the value the
 * field keeps, and run as a chain in which each gets the previous one's result. The functions hold
 * no state: today's date and the texts come in as arguments. What formatBirthdate writes is what
 * pickerStartDate reads back.
 */
#include "auth/pages/driver_registration/driver_step1_rules.h"

#include "auth/pages/driver_registration/driver_registration_record.h"

#include <QStringList>

namespace {

bool isUsernameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

class UsernameCharacterFilter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) override
    {
        // The caret moves back by the number of characters dropped before it: in "aB-c" with the
        // caret at 3, the kept text is "ac" and the caret 1.
        TextEditingValue kept;
        for (qsizetype i = 0; i < newValue.text.size(); ++i) {
            const QChar c = newValue.text.at(i);
            if (!isUsernameCharacter(c))
                continue;
            kept.text.append(c);
            if (i < newValue.caret)
                ++kept.caret;
        }
        return kept;
    }
};

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

} // namespace

TextEditingValue LowerCaseTextFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    TextEditingValue lowered = newValue;
    lowered.text = newValue.text.toLower();
    // A few characters change length in lower case; the caret never points past the text.
    lowered.caret = qBound<qsizetype>(0, newValue.caret, lowered.text.size());
    return lowered;
}

TextEditingValue USPhoneFormatter::formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    // Laying out starts again from the bare digits, so the formatter can be fed its own output.
    // "5551" gives "(555) 1"; after a backspace the three digits left give "(555", without the
    // bracket and blank that would otherwise have to be deleted one by one.
    const QString digits = digitsOf(newValue.text);
    if (digits.size() > DriverPersonalRules::usPhoneDigits)
        return oldValue;
    QString laidOut;
    if (digits.isEmpty())
        laidOut.clear();
    else if (digits.size() <= 3)
        laidOut = u'(' + digits;
    else if (digits.size() <= 6)
        laidOut = u'(' + digits.left(3) + QStringLiteral(") ") + digits.mid(3);
    else
        laidOut = u'(' + digits.left(3) + QStringLiteral(") ") + digits.mid(3, 3) + u'-' + digits.mid(6);
    return {laidOut, laidOut.size()};
}

namespace DriverPersonalRules {

std::shared_ptr<TextInputFormatter> usernameCharacterFilter()
{
    return std::make_shared<UsernameCharacterFilter>();
}

TextInputFormatters usernameFormatters()
{
    return {usernameCharacterFilter(), std::make_shared<LowerCaseTextFormatter>()};
}

TextInputFormatters phoneFormatters(const QString &dialCode)
{
    if (dialCode == QLatin1String("+1"))
        return {digitsOnlyFormatter(usPhoneDigits), std::make_shared<USPhoneFormatter>()};
    return {digitsOnlyFormatter(otherPhoneDigits)};
}

QString applyFormatters(const TextInputFormatters &formatters, const QString &typed)
{
    // Stays empty for the entire chain, so a formatter that refuses its input and returns the old
    // value yields an empty text.
    TextEditingValue oldValue;
    TextEditingValue value{typed, typed.size()};
    for (const auto &formatter : formatters)
        value = formatter->formatEditUpdate(oldValue, value);
    return value.text;
}

QString isoToFlag(const QString &isoCode)
{
    QString flag;
    for (const QChar c : isoCode.toUpper()) {
        // 'U' is 85, and 85 + 127397 gives 127482, which is U+1F1FA. These symbols lie above
        // U+FFFF, so each takes two QChars and the conversion goes through UCS-4.
        const char32_t shifted = char32_t(c.unicode()) + 127397;
        flag += QString::fromUcs4(&shifted, 1);
    }
    return flag;
}

std::optional<RestoredPhone> restorePhone(const QString &stored)
{
    if (!stored.contains(u' '))
        return std::nullopt;
    // Splitting also cuts the number, "(555) 123-4567", at its own blank; the join puts that back.
    QStringList parts = stored.split(u' ');
    RestoredPhone phone;
    phone.dialCode = parts.takeFirst();
    phone.number = parts.join(u' ');
    if (const DriverCountry *country = DriverRegistration::countryWithDialCode(phone.dialCode))
        phone.isoCode = country->isoCode;
    return phone;
}

QDate latestBirthdate(const QDate &today)
{
    return today.addYears(-18);
}

QDate pickerStartDate(const QString &fieldText, const QDate &today)
{
    const QDate latest = latestBirthdate(today);
    const QStringList parts = fieldText.split(u'/');
    if (parts.size() == 3) {
        bool monthOk = false, dayOk = false, yearOk = false;
        const int month = parts.at(0).toInt(&monthOk);
        const int day = parts.at(1).toInt(&dayOk);
        const int year = parts.at(2).toInt(&yearOk);
        // A part that is no number reads as 0; the flags are tested before the date is returned.
        // 02/30/1990 has three numbers but is no valid date, so it falls through to the latest
        // date.
        const QDate date(year, month, day);
        if (monthOk && dayOk && yearOk && date.isValid() && date >= earliestBirthdate && date <= latest)
            return date;
    }
    return latest;
}

QString formatBirthdate(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

Marks validationMarks(const PersonalInput &input)
{
    Marks marks{};
    marks[FirstNameMark] = input.firstName.isEmpty();
    marks[LastNameMark] = input.lastName.isEmpty();
    marks[BirthdateMark] = input.birthdate.isEmpty();
    marks[EmailMark] = !DriverRegistration::isValidEmail(input.email);
    marks[PhoneMark] = input.phone.isEmpty();
    marks[UsernameMark] = input.username.size() < minimumUsernameLength;
    marks[PasswordMark] = input.password.size() < minimumPasswordLength;
    // An empty confirmation is tested separately because it would equal an empty password.
    marks[ConfirmationMark] = input.confirmation.isEmpty() || input.confirmation != input.password;
    marks[CountryMark] = !input.country.has_value() || input.country->isEmpty();
    marks[StreetMark] = input.street.isEmpty();
    marks[StreetNumberMark] = input.streetNumber.isEmpty();
    marks[ZipMark] = input.zipCode.isEmpty();
    marks[CityMark] = input.city.isEmpty();
    return marks;
}

bool anyMarked(const Marks &marks)
{
    for (bool marked : marks)
        if (marked)
            return true;
    return false;
}

} // namespace DriverPersonalRules
