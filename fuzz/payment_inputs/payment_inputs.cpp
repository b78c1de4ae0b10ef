// What the payment forms read from outside: the IBAN service's answer (trimmed texts, or
// nothing), any typed or pasted text in the IBAN, BIC, routing, card, expiry and security-code
// fields (never longer than the field, only the characters it allows, the caret inside), and
// the seller dates typed in the order forms (a date that reads is valid and goes out as ISO
// text that reads back to it).
#include "fuzz_support.h"

#include "modules/ravevidi/orders/order_rules.h"
#include "shared/widgets/iban_lookup.h"
#include "shared/widgets/payment_input_formatters.h"

#include <memory>

namespace {

void checkField(TextInputFormatter &formatter, const QString &typed, qsizetype longest)
{
    TextEditingValue shown;
    for (int edit = 0; edit < 2; ++edit) {
        TextEditingValue value;
        value.text = edit == 0 ? typed : shown.text + typed.left(3);
        value.caret = value.text.size();
        shown = formatter.formatEditUpdate(shown, value);
        FUZZ_CHECK(shown.text.size() <= longest);
        FUZZ_CHECK(shown.caret >= 0 && shown.caret <= shown.text.size());
        for (QChar c : shown.text)
            FUZZ_CHECK(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u' ' || c == u'/'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);

    if (const std::optional<IbanBankData> bank = readIbanServiceAnswer(input.bytes())) {
        FUZZ_CHECK(bank->name == bank->name.trimmed() && bank->bic == bank->bic.trimmed());
    }

    const QString typed = input.text();
    IbanInputFormatter iban;
    checkField(iban, typed, IbanInputFormatter::maxLength + IbanInputFormatter::maxLength / 4);
    (void)IbanInputFormatter::_detectBankFromIban(typed);
    BicInputFormatter bic;
    checkField(bic, typed, 11);
    RoutingNumberInputFormatter routing;
    checkField(routing, typed, 9);
    CardNumberInputFormatter card;
    checkField(card, typed, 19 + 4);
    CardExpiryInputFormatter expiry;
    checkField(expiry, typed, 5);
    CardCvcInputFormatter cvc;
    checkField(cvc, typed, 4);

    const QString dateFormat = input.flag() ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("MM/dd/yyyy");
    const QString dateText = input.text();
    if (const std::optional<QDate> date = OrderRules::parseSellerDate(dateText, dateFormat)) {
        FUZZ_CHECK(date->isValid());
        const QString iso = OrderRules::sellerDateToIso(dateText, dateFormat);
        FUZZ_CHECK(OrderRules::parseSellerDate(iso, dateFormat) == date);
    }
    return 0;
}
