// Amount fields typed as digits only: the user types 1, 2, 3, 4 and the field shows 12,34 or
// 12.34, the last two digits always being the decimals. The parser reads such a text back.
#pragma once

#include "shared/widgets/text_input_formatter.h"

#include <QString>

class AppSettings;

// Digits are read as cents and shown in the effective number format ("1.234,56" or
// "1,234.56"); everything else typed or pasted vanishes, and a cleared field stays empty.
// An edit that would hold more than 15 digits is refused: beyond that a double can no longer
// hold every cent.
class GermanNumberFormatter final : public TextInputFormatter {
public:
    explicit GermanNumberFormatter(const AppSettings &settings) : settings(settings) {}

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;

    // "1.234,56" and "1,234.56" both read 1234.56: the last separator is the decimal one,
    // and a single separator always is. The empty text and text that is no number give 0.
    static double parseGermanNumber(const QString &text);

    const AppSettings &settings;
};

// The same digits-as-cents rule, always written "1234.56" (no grouping, a decimal point).
class FuelEconomyFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// The amount fields of the product editor: the same digits-as-cents rule, written by
// `formatNumberUS`; a field left without digits shows "0.00" (always with a point). An edit
// that would hold more than 15 digits is refused, as above.
class CurrencyInputFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;

    // The amount a field of this formatter shows: its digits read as hundredths (0 without any).
    static double amountOf(const QString &text);
};

// Whole numbers: the digits alone, written without leading zeros or grouping; "0" without
// digits. More than 15 digits are refused, keeping the old value.
class IntegerInputFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// `value` with `decimals` places in groups of three, by the process-wide number format flag
// (`useGermanNumberFormat`): "-1.234,50" with it, "-1,234.50" without.
QString formatNumberUS(int decimals, double value);
