// The driver's earnings readers: any bytes read as a waiting-charges or payout-history answer
// (or are refused) without a crash; every credit and payout reads with its defaults; a duration
// of any number of seconds is a text; and only ids of the invoice rule make a file name, which
// then never leaves its folder.
#include "fuzz_support.h"

#include "modules/rovento/earnings/earnings_answers.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "platform/pdf_files.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const double seconds = input.number();
    const QString id = input.text();
    const QByteArray bytes = input.rest();

    const qint64 whole = std::isfinite(seconds) ? qint64(std::clamp(seconds, -9.0e15, 9.0e15)) : 0;
    const QString duration = EarningsRules::fmtSec(whole);
    static const QRegularExpression durationForm(QStringLiteral("^([0-9]+h [0-9]+m|[0-9]+m [0-9]+s|[0-9]+s)$"));
    FUZZ_CHECK(durationForm.match(duration).hasMatch());

    if (const std::optional<QList<QJsonObject>> credits = EarningsAnswers::waitingCharges(bytes)) {
        for (const QJsonObject &entry : *credits) {
            const EarningsRules::WaitingChargeCredit credit = EarningsRules::readCredit(entry, QStringLiteral("Unknown"));
            FUZZ_CHECK(EarningsRules::creditMinutes(credit) >= 0);
            const qint64 chargeable = EarningsRules::chargeableSeconds(credit);
            FUZZ_CHECK(chargeable >= 0 && chargeable <= std::max<qint64>(credit.sellerSeconds + credit.buyerSeconds, 0));
            FUZZ_CHECK(!EarningsRules::receiptDate(credit, QDate(2025, 1, 1)).isEmpty());
        }
        (void)EarningsRules::totalReceived(*credits);
    }
    if (const std::optional<QList<QJsonObject>> payouts = EarningsAnswers::payoutHistory(bytes)) {
        for (const QJsonObject &payout : *payouts) {
            (void)EarningsRules::payoutAmount(payout);
            FUZZ_CHECK(!EarningsRules::deliveriesLine(payout).isEmpty());
            FUZZ_CHECK(!EarningsRules::payoutRowDate(payout.value(QStringLiteral("created_at")), QStringLiteral("N/A")).isEmpty());
            (void)EarningsRules::payoutStatusLook(payout, input.flag(), QStringLiteral("Pending"));
            if (const std::optional<QString> payoutId = EarningsRules::payoutId(payout))
                FUZZ_CHECK(!payoutId->isEmpty());
        }
    }
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const DriverAccountDataRecord record(object);
    (void)EarningsRules::hasPayoutAccount(&record);
    (void)EarningsRules::bankFace(&record);
    (void)EarningsRules::groupRole(&record);

    // Only the rule's ids reach a file name, and that name is the id's own.
    if (EarningsRules::isInvoiceIdAllowed(id)) {
        const QString name = PdfFiles::safeFileName(EarningsRules::invoiceFileName(id));
        FUZZ_CHECK(name == EarningsRules::invoiceFileName(id));
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")));
    } else {
        // Anchored as a whole: "$" would also match before a final line break.
        static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
        FUZZ_CHECK(!rule.match(id).hasMatch());
    }
    return 0;
}
