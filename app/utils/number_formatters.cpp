/*
 * Rewrites a text field after each edit from its digits alone, so separators and signs in the
 * edited text have no influence. The formatters share one path: collect the digits, refuse too
 * many, turn them into a number and write it in the formatter's own style. Adding 5 to "12,34"
 * gives the digits 12345 and so 123,45; deleting the 4 instead gives 1,23. Reading a text back by
 * its separators is a separate routine that does keep a minus sign.
 */
#include "utils/number_formatters.h"

#include "shared/services/app_settings.h"

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype maxDigits = 15;

// The digits of `text` without leading zeros; nothing when it holds no digit at all.
std::optional<QString> significantDigits(const QString &text)
{
    QString digits;
    bool anyDigit = false;
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            continue;
        anyDigit = true;
        if (!digits.isEmpty() || c != u'0')
            digits += c;
    }
    // Zeros alone give an empty string, not nothing, so "000" counts as the number 0 while "abc"
    // counts as a field without digits.
    return anyDigit ? std::optional(digits) : std::nullopt;
}

// The digits of the new text read as a whole number and written by `write`, caret at the end.
// A text without digits gives `empty`; one with more than `maxDigits` (leading zeros aside) is
// refused, keeping the old value.
template<typename Write>
TextEditingValue formatDigits(const TextEditingValue &oldValue, const TextEditingValue &newValue, Write write,
                              const QString &empty = QString())
{
    const std::optional<QString> digits = significantDigits(newValue.text);
    if (!digits)
        return {empty, empty.size()};
    // This check must come before the conversion: toLongLong returns 0 for a number that does not
    // fit, which would wipe the amount.
    if (digits->size() > maxDigits)
        return oldValue;
    const QString text = write(digits->toLongLong());
    return {text, text.size()};
}

template<typename Write>
TextEditingValue formatCents(const TextEditingValue &oldValue, const TextEditingValue &newValue, Write write,
                             const QString &empty = QString())
{
    return formatDigits(oldValue, newValue, [&](qint64 cents) { return write(double(cents) / 100.0); }, empty);
}

} // namespace

TextEditingValue GermanNumberFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                         const TextEditingValue &newValue)
{
    return formatCents(oldValue, newValue, [this](double amount) { return settings.formatNumber(2, amount); });
}

TextEditingValue FuelEconomyFormatter::formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    return formatCents(oldValue, newValue, [](double amount) { return QString::number(amount, 'f', 2); });
}

TextEditingValue CurrencyInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                          const TextEditingValue &newValue)
{
    return formatCents(oldValue, newValue, [](double amount) { return formatNumberUS(2, amount); }, u"0.00"_s);
}

double CurrencyInputFormatter::amountOf(const QString &text)
{
    const std::optional<QString> digits = significantDigits(text);
    if (!digits || digits->size() > maxDigits)
        return 0;
    // The separators play no part, so "1.234,50" and "1,234.50" both give 1234.5, but "12" gives
    // 0.12.
    return double(digits->toLongLong()) / 100.0;
}

TextEditingValue IntegerInputFormatter::formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    return formatDigits(oldValue, newValue, [](qint64 number) { return QString::number(number); }, u"0"_s);
}

double GermanNumberFormatter::parseGermanNumber(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QString number = text;
    const qsizetype comma = text.lastIndexOf(u',');
    const qsizetype point = text.lastIndexOf(u'.');
    // The points go first, or the new decimal point would be removed with them: "1.234,56" becomes
    // "1234,56", then "1234.56". A separator repeated without the other kind, as in "1.234.567",
    // leaves two points and ends as 0.
    if (comma >= 0 && comma > point)
        number.remove(u'.').replace(u',', u'.');
    else if (point >= 0)
        number.remove(u',');
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString formatNumberUS(int decimals, double value)
{
    return formatGroupedNumber(value, decimals, useGermanNumberFormat);
}
