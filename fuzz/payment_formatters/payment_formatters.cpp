// The payment formatters on any edit (any old and new text, any carets): the result holds only
// what the field allows, laid out as the field lays it out, no longer than the field, with
// the caret inside it, and formatting it again changes nothing. The IBAN bank tables answer
// any text.
#include "fuzz_support.h"

#include "shared/widgets/payment_input_formatters.h"

#include <memory>

namespace {

struct Field {
    std::shared_ptr<TextInputFormatter> formatter;
    qsizetype maxKept;
    bool digitsOnly;
    bool upperCase;
    QChar separator;   // null: no layout
};

Field fieldFor(std::uint8_t kind)
{
    switch (kind % 6) {
    case 0: return {std::make_shared<IbanInputFormatter>(), 34, false, true, u' '};
    case 1: return {std::make_shared<BicInputFormatter>(), 11, false, true, QChar()};
    case 2: return {std::make_shared<RoutingNumberInputFormatter>(), 9, true, false, QChar()};
    case 3: return {std::make_shared<CardNumberInputFormatter>(), 16, true, false, u' '};
    case 4: return {std::make_shared<CardExpiryInputFormatter>(), 4, true, false, u'/'};
    default: return {std::make_shared<CardCvcInputFormatter>(), 4, true, false, QChar()};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const Field field = fieldFor(input.byte());
    TextEditingValue before{input.text(), qsizetype(input.byte())};
    TextEditingValue after{input.text(), qsizetype(input.byte())};

    const TextEditingValue shown = field.formatter->formatEditUpdate(before, after);
    FUZZ_CHECK(shown.caret >= 0 && shown.caret <= shown.text.size());

    QString kept;
    for (qsizetype i = 0; i < shown.text.size(); ++i) {
        const QChar c = shown.text.at(i);
        if (!field.separator.isNull() && c == field.separator) {
            FUZZ_CHECK(i > 0 && i + 1 < shown.text.size());   // between characters only
            continue;
        }
        FUZZ_CHECK(field.digitsOnly ? isAsciiDigit(c) : isAsciiLetterOrDigit(c));
        FUZZ_CHECK(!field.upperCase || !(c >= u'a' && c <= u'z'));
        kept += c;
    }
    FUZZ_CHECK(kept.size() <= field.maxKept);
    FUZZ_CHECK(field.formatter->formatEditUpdate(shown, shown) == shown);

    (void)IbanInputFormatter::_detectBankFromIban(after.text);
    (void)IbanInputFormatter::_detectBankFromIban(kept);
    return 0;
}
