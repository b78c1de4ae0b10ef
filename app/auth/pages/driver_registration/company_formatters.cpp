/*
 * Rebuilds the text of the company's number and phone fields from its digits at each edit. A
 * formatter ignores the old value, hands the new text to its plain text function and sets the
 * caret behind the result; those functions share one digit filter.
 */
#include "auth/pages/driver_registration/company_formatters.h"

namespace {

// Compares with ASCII '0' to '9', so digits of other scripts are dropped too. Digits past `limit`
// fall away at the end.
QString companyDigitsOf(const QString &typed, qsizetype limit)
{
    QString digits;
    for (const QChar c : typed) {
        if (c >= u'0' && c <= u'9' && digits.size() < limit)
            digits.append(c);
    }
    return digits;
}

TextEditingValue companyAtEnd(QString text)
{
    // Read before the move, which may leave `text` empty.
    const qsizetype caret = text.size();
    return {std::move(text), caret};
}

} // namespace

namespace CompanyFormatters {

QString usdotText(const QString &typed)
{
    return companyDigitsOf(typed, 8);
}

QString mcNumberText(const QString &typed)
{
    return companyDigitsOf(typed, 7);
}

// A separator appears once a digit follows it: "555" gives "(555", "5551" gives "(555) 1".
// Backspace can therefore delete past it.
QString usPhoneText(const QString &typed)
{
    const QString digits = companyDigitsOf(typed, 10);
    if (digits.isEmpty())
        return {};
    if (digits.size() <= 3)
        return u'(' + digits;
    if (digits.size() <= 6)
        return u'(' + digits.left(3) + QStringLiteral(") ") + digits.mid(3);
    return u'(' + digits.left(3) + QStringLiteral(") ") + digits.mid(3, 3) + u'-' + digits.mid(6);
}

// "12345" gives "1234 5".
QString germanPhoneText(const QString &typed)
{
    const QString digits = companyDigitsOf(typed, 11);
    return digits.size() <= 4 ? digits : digits.left(4) + u' ' + digits.mid(4);
}

TextEditingValue USDOTFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    return companyAtEnd(usdotText(newValue.text));
}

TextEditingValue MCNumberFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    return companyAtEnd(mcNumberText(newValue.text));
}

TextEditingValue USPhoneFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    return companyAtEnd(usPhoneText(newValue.text));
}

TextEditingValue GermanPhoneFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    return companyAtEnd(germanPhoneText(newValue.text));
}

} // namespace CompanyFormatters
