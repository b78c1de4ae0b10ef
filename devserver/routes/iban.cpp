// The IBAN validation service, as the payment forms' online look-up asks it:
// GET /validate/<IBAN>?getBIC=true&validateBankCode=true answers the bank's name and BIC.
#include "dev_routes.h"
#include "dev_seed.h"

namespace {

// ISO 13616 check: the first four characters moved to the end, letters as 10...35, mod 97 is 1.
bool hasValidCheckDigits(const QString &iban)
{
    // Four characters or fewer leave nothing after the country and check digits to work on.
    if (iban.size() < 5)
        return false;
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        int value = 0;
        if (c >= u'0' && c <= u'9')
            value = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'Z')
            value = c.unicode() - u'A' + 10;
        else
            return false;
        // A letter stands for two digits, so it shifts the remainder by 100 and a digit by 10.
        // Taking the remainder at each step keeps the number small: from 96, the letter Z (35)
        // gives 9635 % 97 = 32.
        remainder = (remainder * (value >= 10 ? 100 : 10) + value) % 97;
    }
    return remainder == 1;
}

FakeResponse validate(const FakeRequest &request, DevSeed &seed)
{
    // Upper case first, because the check takes only A to Z and the bank look-up compares exactly.
    // Spaces are not removed and make the check fail.
    const QString iban = request.params.value(QStringLiteral("iban")).toUpper();
    QJsonObject bankData{{QStringLiteral("bankCode"), QString()}, {QStringLiteral("name"), QString()}};
    for (const QJsonValue &value : seed.collection(QStringLiteral("ibanBanks"))) {
        const QJsonObject bank = value.toObject();
        const QString code = bank.value(QStringLiteral("bankCode")).toString();
        // The bank code is expected right after the four leading characters. An entry with an
        // empty code is passed over, since every text starts with an empty one.
        if (iban.startsWith(bank.value(QStringLiteral("country")).toString()) && !code.isEmpty()
            && iban.mid(4).startsWith(code)) {
            bankData = {{QStringLiteral("bankCode"), code},
                        {QStringLiteral("name"), bank.value(QStringLiteral("name"))},
                        {QStringLiteral("city"), bank.value(QStringLiteral("city"))}};
            if (request.query.queryItemValue(QStringLiteral("getBIC")) == u"true")
                bankData.insert(QStringLiteral("bic"), bank.value(QStringLiteral("bic")));
            // The first matching bank wins, so the order of the seed's list matters where one code
            // begins another.
            break;
        }
    }
    // Independent of the look-up: an IBAN with wrong check digits still gets status 200, and its
    // bank data if the code is known.
    const bool valid = hasValidCheckDigits(iban);
    return FakeResponse::json(200, QJsonObject{
        {QStringLiteral("valid"), valid},
        {QStringLiteral("messages"), valid ? QJsonArray() : QJsonArray{QStringLiteral("Invalid check digits.")}},
        {QStringLiteral("iban"), iban},
        {QStringLiteral("bankData"), bankData},
    });
}

const DevRouteGroup iban(QStringLiteral("iban"), [] {
    return QList<DevRoute>{
        {"GET", QStringLiteral("/validate/:iban"), validate},
    };
});

} // namespace
