// The formatters of the payment forms: IBAN, BIC, US routing number, card number, expiry and
// security code. Each cleans the text to the characters its field allows, cuts it to the
// field's length and lays it out; none rejects input or validates check digits or dates.
//
// The IBAN formatter also names the bank: offline for German, Austrian and Swiss IBANs, else
// through the online look-up (iban_lookup.h). The routing formatter hands a complete 9-digit
// number to its form. Callbacks run only while their `context` (the form) exists.
#pragma once

#include "shared/widgets/text_input_formatter.h"

#include <QPointer>
#include <QString>

#include <functional>

using TextCallback = std::function<void(const QString &)>;

class IbanInputFormatter final : public TextInputFormatter {
public:
    // Only formats: no detection and no look-up.
    IbanInputFormatter() = default;
    // Without `onBankDetected` the formatter only formats, as above.
    IbanInputFormatter(QObject *context, TextCallback onBankDetected, TextCallback onBicDetected = {});

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;

    // The bank of an IBAN (upper case, no blanks) by the built-in tables of Germany, Austria
    // and Switzerland; empty when the tables do not know it or the bank code is incomplete.
    static QString _detectBankFromIban(QStringView iban);

    static constexpr qsizetype maxLength = 34;

private:
    QPointer<QObject> m_context;
    TextCallback onBankDetected;
    TextCallback onBicDetected;
};

class BicInputFormatter final : public CharacterRuleFormatter {
public:
    BicInputFormatter();
};

class RoutingNumberInputFormatter final : public TextInputFormatter {
public:
    // `onComplete` gets the number whenever an edit leaves exactly 9 digits, right after the
    // edit has finished (so it may change other fields).
    RoutingNumberInputFormatter() = default;
    RoutingNumberInputFormatter(QObject *context, TextCallback onComplete);

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;

private:
    QPointer<QObject> m_context;
    TextCallback onComplete;
};

class CardNumberInputFormatter final : public CharacterRuleFormatter {
public:
    CardNumberInputFormatter();
};

class CardExpiryInputFormatter final : public CharacterRuleFormatter {
public:
    CardExpiryInputFormatter();
};

class CardCvcInputFormatter final : public CharacterRuleFormatter {
public:
    CardCvcInputFormatter();
};
