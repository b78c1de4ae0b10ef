// The display formats take any double (NaN, infinities, huge values) and any number of
// decimals; a finite amount written with two decimals reads back to itself rounded; the
// digits-as-cents fields keep digits and one decimal point only, never more than 15 digits.
#include "fuzz_support.h"

#include "shared/services/app_settings.h"
#include "utils/number_formatters.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const double value = input.number();
    const int decimals = int(input.byte() % 12) - 1;   // -1 .. 10
    const bool german = input.flag();

    const QString grouped = formatGroupedNumber(value, decimals, german);
    FUZZ_CHECK(!grouped.isEmpty());
    useGermanNumberFormat = german;
    FUZZ_CHECK(formatNumberUS(decimals, value) == grouped);

    if (std::isfinite(value) && std::fabs(value) < 1e12) {
        const QString cents = formatGroupedNumber(value, 2, german);
        const double read = GermanNumberFormatter::parseGermanNumber(cents);
        FUZZ_CHECK(std::fabs(read - value) <= 0.005 + std::fabs(value) * 1e-12);
    }
    (void)GermanNumberFormatter::parseGermanNumber(input.text());

    // Two edits: an empty field gets a first text, then the shown value gets a second one.
    FuelEconomyFormatter fuel;
    TextEditingValue shown;
    for (int edit = 0; edit < 2; ++edit) {
        TextEditingValue typed;
        typed.text = input.text();
        typed.caret = typed.text.size();
        shown = fuel.formatEditUpdate(shown, typed);
        int digits = 0;
        for (QChar c : shown.text) {
            FUZZ_CHECK(c.isDigit() || c == u'.');
            digits += c.isDigit() ? 1 : 0;
        }
        FUZZ_CHECK(shown.text.count(u'.') <= 1);
        FUZZ_CHECK(digits <= 15);
        FUZZ_CHECK(shown.caret >= 0 && shown.caret <= shown.text.size());
    }
    return 0;
}
