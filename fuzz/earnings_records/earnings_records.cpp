// The readers of the merchant's earnings answers: the summary with its payouts, the history,
// the waiting charges with their minutes and invoice times, the members' earnings, the paid
// orders' total, a reply's banner text and the invoice's file name. Any JSON gives finite
// amounts, texts where texts are expected, minutes in range, times in their one shape, and a
// file name of plain characters only.
#include "fuzz_support.h"

#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_actions.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "platform/pdf_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// A missing key reads as undefined, for which isDouble() is false, so this also demands that the
// key is there. Whole numbers pass, as Qt reports them as doubles too.
bool finiteNumber(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString name = input.text();
    qint64 msecs = 0;
    // Six bytes, highest first, make a 48-bit number: it is never negative and at most
    // 281,474,976,710,655. Bytes 0, 0, 0, 0, 1, 2 give 1 * 256 + 2 = 258.
    for (int i = 0; i < 6; ++i)
        msecs = msecs << 8 | input.byte();
    // Invalid JSON or a bare array becomes an empty object, so every reader below is also tried
    // with all its keys missing. They all get this same body.
    const QJsonObject body = QJsonDocument::fromJson(input.rest()).object();

    const EarningsRecords::EarningsSummary summary = EarningsRecords::earningsSummaryFrom(body);
    // These keys are looked up in the reader's result, not in the body, so they must be filled in
    // even when the answer lacks them.
    for (const char *key : {"totalEarnings", "availableBalance", "totalPayouts", "totalWaitingCharges"})
        FUZZ_CHECK(finiteNumber(summary.earningsData.value(QLatin1String(key))));
    FUZZ_CHECK(PaymentRules::payoutBalance(summary.earningsData) >= 0.0);
    if (summary.groupEarnings)
        FUZZ_CHECK(finiteNumber(summary.groupEarnings->value(QStringLiteral("totalEarnings"))));
    for (const QJsonObject &payout : summary.recentPayouts)
        FUZZ_CHECK(finiteNumber(payout.value(QStringLiteral("amount"))));

    for (const QJsonObject &entry : EarningsRecords::historyFrom(body)) {
        FUZZ_CHECK(finiteNumber(entry.value(QStringLiteral("amount"))));
        for (const char *key : {"source", "description", "customer", "order_id"})
            FUZZ_CHECK(entry.value(QLatin1String(key)).isString());
        // Unlike the four texts above, the creation time may be absent, but when it is present it
        // must be a string.
        FUZZ_CHECK(!entry.contains(QStringLiteral("created_at")) || entry.value(QStringLiteral("created_at")).isString());
    }

    // Checks the shape only: two digits, a colon and two digits, or a lone dash in place of a
    // time.
    static const QRegularExpression time(QStringLiteral("^(–|\\d\\d:\\d\\d)$"));
    // The year may have any number of digits and a minus sign, so both "05.03.2026" and
    // "31.12.-44" fit.
    static const QRegularExpression date(QStringLiteral("^(–|\\d\\d\\.\\d\\d\\.-?\\d+)$"));
    // No list means the body was not taken as charges, which is a valid result, so the checks are
    // skipped.
    if (const std::optional<QList<QJsonObject>> charges = EarningsRecords::deductionsFrom(body)) {
        for (const QJsonObject &charge : *charges) {
            // The steps feed each other: seconds become waiting minutes, and the free minutes of
            // the same charge then go with them into the chargeable ones. That last result must
            // stay between 0 and the maximum whatever the charge holds.
            const qint64 waiting = PaymentRules::waitingMinutes(charge.value(QStringLiteral("waiting_seconds")));
            FUZZ_CHECK(waiting >= 0);
            const qint64 chargeable = PaymentRules::chargeableMinutes(waiting, PaymentRules::freeMinutes(charge));
            FUZZ_CHECK(chargeable >= 0 && chargeable <= PaymentRules::maxChargeableMinutes);
            // A missing key is passed on as an undefined value, and even that has to come back in
            // the expected shape.
            for (const char *key : {"waiting_start", "waiting_end", "check_in", "check_out"})
                FUZZ_CHECK(time.match(PaymentRules::invoiceTime(charge.value(QLatin1String(key)))).hasMatch());
            FUZZ_CHECK(date.match(PaymentRules::invoiceDate(charge.value(QStringLiteral("order_date")))).hasMatch());
        }
    }
    (void)EarningsRecords::memberEarningsFrom(body);
    (void)EarningsRecords::paidOrdersTotal(body);

    const QString fallback = QStringLiteral("Failed");
    for (QStringView key : {u"message", u"error"}) {
        const QString shown = PaymentActions::replyMessage(body, key, fallback);
        // Either the fallback comes back unchanged, or the reply's own text is short, on one line,
        // trimmed and without '<'. An empty text passes the second half too.
        FUZZ_CHECK(shown == fallback
                   || (shown.size() <= 200 && !shown.contains(u'<') && !shown.contains(u'\n') && shown == shown.trimmed()));
    }

    // At least one character must stand before the ending, so an empty or wholly unusable name
    // still needs a replacement. The longest result is 80 + 4 = 84 characters.
    static const QRegularExpression plainPdf(QStringLiteral("^[A-Za-z0-9_-]{1,80}\\.pdf$"));
    FUZZ_CHECK(plainPdf.match(PdfFiles::safeFileName(name)).hasMatch());
    // Here nothing need follow the prefix and no length is set, unlike the file name pattern
    // above.
    static const QRegularExpression invoice(QStringLiteral("^payout_invoice_[A-Za-z0-9_-]*$"));
    FUZZ_CHECK(invoice.match(PaymentActions::invoiceName(name, msecs)).hasMatch());
    return 0;
}
