// The input formatters of the carrier and company step. Each keeps the digits of what was typed
// or pasted, cuts them to the field's length and lays them out; the caret goes to the end. They
// live in their own namespace because the personal step has a phone formatter of the same name.
#pragma once

#include "shared/widgets/text_input_formatter.h"

namespace CompanyFormatters {

// The shown text for `typed`, by each formatter's rule.
QString usdotText(const QString &typed);          // at most 8 digits
QString mcNumberText(const QString &typed);       // at most 7 digits
QString usPhoneText(const QString &typed);        // "(555) 123-4567"
QString germanPhoneText(const QString &typed);    // "1234 5678901"

class USDOTFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

class MCNumberFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

class USPhoneFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

class GermanPhoneFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

} // namespace CompanyFormatters
