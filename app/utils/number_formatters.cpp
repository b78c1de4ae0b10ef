#include "utils/number_formatters.h"

#include "shared/services/app_settings.h"

#include <cmath>

namespace {

constexpr qsizetype maxDigits = 15;

// The digits of the new text read as cents and written by `write`, caret at the end. A text
// without digits clears the field; one with more than `maxDigits` (leading zeros aside) is
// refused, keeping the old value.
template<typename Write>
TextEditingValue formatCents(const TextEditingValue &oldValue, const TextEditingValue &newValue, Write write)
{
    QString digits;
    bool anyDigit = false;
    for (QChar c : newValue.text) {
        if (!isAsciiDigit(c))
            continue;
        anyDigit = true;
        if (!digits.isEmpty() || c != u'0')
            digits += c;
    }
    if (!anyDigit)
        return {};
    if (digits.size() > maxDigits)
        return oldValue;
    const QString text = write(double(digits.toLongLong()) / 100.0);
    return {text, text.size()};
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

double GermanNumberFormatter::parseGermanNumber(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QString number = text;
    const qsizetype comma = text.lastIndexOf(u',');
    const qsizetype point = text.lastIndexOf(u'.');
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
