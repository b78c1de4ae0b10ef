// The IBAN validation service's answer: any body reads without a crash, a bank is read exactly
// when the body is a JSON object whose `bankData` is an object, and its texts come trimmed.
#include "fuzz_support.h"

#include "shared/widgets/iban_lookup.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<IbanBankData> bank = readIbanServiceAnswer(body);

    const QJsonDocument document = QJsonDocument::fromJson(body);
    const bool hasBankData = document.isObject() && document.object().value(QLatin1String("bankData")).isObject();
    FUZZ_CHECK(bank.has_value() == hasBankData);
    if (bank) {
        FUZZ_CHECK(bank->name == bank->name.trimmed());
        FUZZ_CHECK(bank->bic == bank->bic.trimmed());
    }
    return 0;
}
