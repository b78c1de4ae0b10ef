// The rules behind the merchant's money sheets, without a window: fee tiers and the minimum,
// the fee labels, the payout schedules, the waiting-cost minutes and the invoice's times (in a
// local zone that is not UTC), the records read from the earnings answers, the loaders' path
// chains, the sheet's sections per condition and the invoice's file name.
#include "modules/ravevidi/payments/earnings_loaders.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_actions.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/payments/payment_sheet_sections.h"
#include "modules/ravevidi/payments/payouts.h"
#include "modules/ravevidi/payments/waiting_invoice.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// Calls the payment functions directly with numbers, text and JSON records and compares the
// figures, labels and records they return; nothing is sent to a server. Most checks come in pairs:
// a `_data` function fills a table and Qt Test runs its partner once per row, fetching columns by
// name, so names and types have to agree between the two. The time zone is switched once before
// everything else, while platform and settings are renewed before each run, so expected texts can
// rely on dollars. A test that changes the currency therefore leaves no trace for the next.
Q_DECLARE_METATYPE(QJsonValue)
Q_DECLARE_METATYPE(QJsonObject)
Q_DECLARE_METATYPE(QList<PaymentSheetSection>)

namespace {

// Text that does not parse, or that is not an object, gives an empty object without an error, so a
// typing mistake in a literal shows up as a record with no fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

using Section = PaymentSheetSection;

} // namespace

// The slots share nothing but the installed fakes and the global settings, both renewed by init(),
// so they can run alone or in another order.
class TestPaymentRules : public QObject {
    Q_OBJECT

private:
    // Keeps the fakes installed for the current run; init() replaces them before the next.
    FakePlatform fakes;

private slots:
    // Qt Test calls this once, ahead of the first init(), so the zone is in place before a time is
    // formatted.
    void initTestCase()
    {
        // A zone with an offset and summer time: nothing of the invoice may depend on it.
        qputenv("TZ", "America/New_York");
        // Makes the C library take up the changed TZ in the process that is already running.
        tzset();
    }

    // Runs before each data row as well, not just before each test function.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // The dollar labels expected below depend on this.
        AppSettings::instance().setRoventoCurrency(u"Dollar"_s);
    }

    // The limits are not alike: the enterprise rate starts above 500,000, while 150,000 and
    // 100,000 already belong to the better tier. Rows on both sides of a limit catch a swapped >
    // and >=.
    void feeTiers_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("label");
        QTest::newRow("above 500,000") << 500000.01 << 0.005 << u"0.5% (enterprise)"_s;
        QTest::newRow("500,000 exactly") << 500000.0 << 0.01 << u"1%"_s;
        QTest::newRow("150,000 exactly") << 150000.0 << 0.01 << u"1%"_s;
        QTest::newRow("just under 150,000") << 149999.99 << 0.0125 << u"1.25%"_s;
        QTest::newRow("100,000 exactly") << 100000.0 << 0.0125 << u"1.25%"_s;
        QTest::newRow("just under 100,000") << 99999.99 << 0.015 << u"1.5%"_s;
        QTest::newRow("the minimum") << 10.0 << 0.015 << u"1.5%"_s;
        QTest::newRow("nothing") << 0.0 << 0.015 << u"1.5%"_s;
        // Comparisons with NaN are false, so it reaches no higher tier and must end at the 1.5%
        // rate.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.015 << u"1.5%"_s;
    }
    void feeTiers()
    {
        QFETCH(double, balance);
        QFETCH(double, rate);
        QFETCH(QString, label);
        const PaymentRules::FeeTier tier = PaymentRules::feeTier(balance);
        QCOMPARE(tier.rate, rate);
        QCOMPARE(tier.label, label);
        // Fee and net of NaN would be NaN as well, so there is no figure to compare.
        if (std::isnan(balance))
            return;
        // For 100,000 the fee is 100,000 × 0.0125 = 1,250 and the net 98,750, the amount that the
        // button shows in the label rows below.
        const PaymentRules::PayoutFigures figures = PaymentRules::payoutFigures(balance);
        QCOMPARE(figures.fee, balance * rate);
        QCOMPARE(figures.net, balance - balance * rate);
    }

    // The button of the manual payout and the fee rows name the amounts and the tier's own rate.
    void payoutLabels_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("processingFee");
        QTest::addColumn<QString>("instantFee");
        QTest::addColumn<QString>("manualLine");
        // Below the minimum the button names the missing amount, while the fee rows still quote
        // the tier's rate.
        QTest::newRow("below the minimum") << 9.99 << u"Minimum $10.00 required"_s << u"Processing Fee (1.5%)"_s
                                           << u"Instant Fee (1.5%)"_s << u"Withdraw manually anytime (1.5% fee)"_s;
        // 10 × 0.015 = 0.15 goes off, which leaves 9.85; the minimum itself may already be paid
        // out.
        QTest::newRow("the minimum") << 10.0 << u"Withdraw $9.85"_s << u"Processing Fee (1.5%)"_s
                                     << u"Instant Fee (1.5%)"_s << u"Withdraw manually anytime (1.5% fee)"_s;
        QTest::newRow("1.25% tier") << 100000.0 << u"Withdraw $98,750.00"_s << u"Processing Fee (1.25%)"_s
                                    << u"Instant Fee (1.25%)"_s << u"Withdraw manually anytime (1.25% fee)"_s;
        // 600,000 × 0.005 = 3,000 goes off, which leaves 597,000.
        QTest::newRow("enterprise") << 600000.0 << u"Withdraw $597,000.00"_s << u"Processing Fee (0.5%)"_s
                                    << u"Instant Fee (0.5%)"_s << u"Withdraw manually anytime (0.5% fee)"_s;
    }
    void payoutLabels()
    {
        QFETCH(double, balance);
        // The limit is inclusive, so 9.99 fails and 10.0 passes.
        QCOMPARE(PaymentRules::meetsMinimum(balance), balance >= 10.0);
        QTEST(Payouts::withdrawLabel(balance), "button");
        QTEST(Payouts::processingFeeLabel(balance), "processingFee");
        QTEST(Payouts::instantFeeLabel(balance), "instantFee");
        QTEST(Payouts::manualScheduleLine(balance), "manualLine");
    }

    void minimumFollowsTheCurrency()
    {
        AppSettings::instance().setRoventoCurrency(u"Euro"_s);
        // 10 US dollars converted like every other amount.
        QCOMPARE(Payouts::withdrawLabel(9.99), u"Minimum "_s + AppSettings::instance().formatCurrency(10.0) + u" required"_s);
        // Without this the comparison above would also pass if both sides had stayed in dollars.
        QVERIFY(Payouts::withdrawLabel(9.99).contains(u"€"_s));
    }

    // withRate() swaps the percentage inside a finished translation and keeps its way of writing:
    // "1,5 %" becomes "1,25 %" with comma and space, "1.5%" becomes "1%" without a trailing ".0",
    // and a text without a percentage comes back unchanged.
    void rateInTranslatedLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal comma") << u"Bearbeitungsgebühr (1,5 %)"_s << 0.0125 << u"Bearbeitungsgebühr (1,25 %)"_s;
        QTest::newRow("whole rate") << u"Frais (1.5%)"_s << 0.01 << u"Frais (1%)"_s;
        QTest::newRow("no percentage") << u"Fee"_s << 0.005 << u"Fee"_s;
    }
    void rateInTranslatedLabels()
    {
        QFETCH(QString, text);
        QFETCH(double, rate);
        QTEST(PaymentRules::withRate(text, rate), "expected");
    }

    // Numbers and numeric text count; other text, negative amounts, null and a missing value all
    // show 0.
    void balances_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("shown");
        QTest::newRow("number") << QJsonValue(12.5) << 12.5;
        QTest::newRow("numeric text") << QJsonValue(u"12.5"_s) << 12.5;
        QTest::newRow("text") << QJsonValue(u"soon"_s) << 0.0;
        QTest::newRow("negative") << QJsonValue(-20) << 0.0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0;
        QTest::newRow("null") << QJsonValue() << 0.0;
    }
    void balances()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, shown);
        QCOMPARE(PaymentRules::displayableBalance(value), shown);
        // The total of 900 is a decoy: in the "missing" row `availableBalance` is left out, and
        // the payout must then be 0 and not fall back to the total.
        QJsonObject earnings{{u"totalEarnings"_s, 900}};
        if (!value.isUndefined())
            earnings.insert(u"availableBalance"_s, value);
        // The payout moves exactly what "Available" shows.
        QCOMPARE(PaymentRules::payoutBalance(earnings), shown);
    }

    // An index of 3 stands for no known choice, so "none" and an unknown word share it. The
    // unknown word itself is kept as the initial value and not turned into "none".
    void schedules_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("banner");
        // Without a profile the test passes a null pointer, which has to give the same result as a
        // profile that lacks the field.
        QTest::newRow("no profile") << QJsonObject() << false << u"none"_s << 3 << u"Payout Schedule activated!"_s;
        QTest::newRow("never set") << object(R"({"username":"m"})") << true << u"none"_s << 3
                                   << u"Payout Schedule activated!"_s;
        QTest::newRow("daily") << object(R"({"payout_schedule":"daily"})") << true << u"daily"_s << 0
                               << u"Daily payout activated!"_s;
        QTest::newRow("weekly") << object(R"({"payout_schedule":"weekly"})") << true << u"weekly"_s << 1
                                << u"Weekly payout activated!"_s;
        // Monthly has an index of its own but shares the general banner; only daily and weekly
        // have their own text.
        QTest::newRow("monthly") << object(R"({"payout_schedule":"monthly"})") << true << u"monthly"_s << 2
                                 << u"Payout Schedule activated!"_s;
        QTest::newRow("unknown value") << object(R"({"payout_schedule":"instant"})") << true << u"instant"_s << 3
                                       << u"Payout Schedule activated!"_s;
    }
    void schedules()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(bool, hasProfile);
        QFETCH(QString, initial);
        QCOMPARE(PaymentRules::initialSchedule(hasProfile ? &profile : nullptr), initial);
        QTEST(PaymentRules::scheduleIndex(initial), "index");
        QTEST(PaymentActions::activatedMessage(initial), "banner");
    }

    // Seconds are first cut to whole numbers and then rounded up to started minutes: 61 gives 2,
    // but 60.9 becomes 60 and gives 1, and 0.5 becomes 0 and gives 0. Rounding up without the cut
    // would make those last two 2 and 1.
    void waitingMinutes_data()
    {
        QTest::addColumn<QJsonValue>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("none") << QJsonValue(0) << qint64(0);
        QTest::newRow("one second") << QJsonValue(1) << qint64(1);
        QTest::newRow("a minute") << QJsonValue(60) << qint64(1);
        QTest::newRow("61 seconds") << QJsonValue(61) << qint64(2);
        QTest::newRow("an hour") << QJsonValue(3600) << qint64(60);
        QTest::newRow("fraction cut first") << QJsonValue(60.9) << qint64(1);
        QTest::newRow("below one second") << QJsonValue(0.5) << qint64(0);
        QTest::newRow("negative") << QJsonValue(-30) << qint64(0);
        // Missing, negative and non-numeric waits all count as no waiting.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
        QTest::newRow("text") << QJsonValue(u"long"_s) << qint64(0);
    }
    void waitingMinutes()
    {
        QFETCH(QJsonValue, seconds);
        QTEST(PaymentRules::waitingMinutes(seconds), "minutes");
    }

    void chargeableMinutes_data()
    {
        QTest::addColumn<QJsonObject>("deduction");
        QTest::addColumn<QString>("driverLine");
        QTest::addColumn<QString>("chargeable");
        QTest::addColumn<QString>("info");
        // 3600 seconds are 60 minutes, and 60 - 15 free ones leave 45. The record names no rate,
        // so the text falls back to 25.00 an hour.
        QTest::newRow("an hour, 15 free") << object(R"({"driver_name":"Ben","waiting_seconds":3600,"free_minutes":15})")
                                          << u"Driver: Ben • 60 Min (15 Min)"_s << u"45 Min"_s
                                          << u"Waiting costs apply when the driver has to wait longer than 15 minutes "
                                             "at pickup. The hourly rate is $25.00."_s;
        // 60 - 90 would be -30; the chargeable time stops at 0.
        QTest::newRow("more free than waited") << object(R"({"driver_name":"Ben","waiting_seconds":3600,"free_minutes":90,"rate_per_hour":30})")
                                               << u"Driver: Ben • 60 Min (90 Min)"_s << u"0 Min"_s
                                               << u"Waiting costs apply when the driver has to wait longer than 90 "
                                                  "minutes at pickup. The hourly rate is $30.00."_s;
        // Without `free_minutes` the allowance is 15, and without `driver_name` the username is
        // shown.
        QTest::newRow("defaults") << object(R"({"driver_username":"ben_d","waiting_seconds":0})")
                                  << u"Driver: ben_d • 0 Min (15 Min)"_s << u"0 Min"_s
                                  << u"Waiting costs apply when the driver has to wait longer than 15 minutes at "
                                     "pickup. The hourly rate is $25.00."_s;
        // 1e15 seconds would be more than 16 million million minutes. The driver line stops at
        // 1000000000000 and the chargeable time at 999999, so the two are capped separately. A
        // `free_minutes` of 0 is a real value and does not bring back the default of 15.
        QTest::newRow("absurd wait") << object(R"({"waiting_seconds":1e15,"free_minutes":0})")
                                     << u"Driver: Unknown • 1000000000000 Min (0 Min)"_s << u"999999 Min"_s
                                     << u"Waiting costs apply when the driver has to wait longer than 0 minutes at "
                                        "pickup. The hourly rate is $25.00."_s;
    }
    void chargeableMinutes()
    {
        QFETCH(QJsonObject, deduction);
        QTEST(WaitingInvoice::driverLine(deduction), "driverLine");
        QTEST(WaitingInvoice::infoText(deduction), "info");
        QString shown;
        for (const WaitingInvoice::Row &row : WaitingInvoice::rows(deduction)) {
            // The chargeable time is the highlighted row. If no row were highlighted, `shown`
            // would stay empty and the comparison would fail.
            if (row.kind == WaitingInvoice::Row::highlight)
                shown = row.value;
        }
        QTEST(shown, "chargeable");
    }

    void invoiceDriverRows()
    {
        // Flattens the invoice to "label=value" entries and leaves out the headings, so that one
        // entry checks a label together with its value.
        const auto labels = [](const QJsonObject &deduction) {
            QStringList shown;
            for (const WaitingInvoice::Row &row : WaitingInvoice::rows(deduction)) {
                if (row.kind != WaitingInvoice::Row::heading)
                    shown << row.label + u"="_s + row.value;
            }
            return shown;
        };
        const QStringList onlyUsername = labels(object(R"({"driver_username":"ben_d"})"));
        // A lone username fills both rows: plain as the driver and with an "@" as the username.
        QVERIFY(onlyUsername.contains(u"Driver=ben_d"_s));
        QVERIFY(onlyUsername.contains(u"Username=@ben_d"_s));
        const QStringList nobody = labels(QJsonObject());
        QVERIFY(nobody.contains(u"Driver=Unknown"_s));
        // contains() on the list matches whole entries only; joining them first searches for the
        // label whatever its value is.
        QVERIFY(!nobody.join(u'|').contains(u"Username"_s));
        QVERIFY(!nobody.join(u'|').contains(u"Check-In"_s));
        // One check time is enough for both rows; the other shows a dash.
        const QStringList checkOut = labels(object(R"({"check_out":"2024-03-05T08:40:00Z"})"));
        QVERIFY(checkOut.contains(u"Check-In=–"_s));
        // The time stays at the written 08:40; in the test's local zone it would be 03:40.
        QVERIFY(checkOut.contains(u"Check-Out=08:40"_s));
    }

    // Times as written, or in UTC for a text with an offset; never in the local zone, which is
    // New York here (with a summer-time gap on 2024-03-10 from 02:00 to 03:00).
    void invoiceTimes_data()
    {
        QTest::addColumn<QJsonValue>("text");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("no zone") << QJsonValue(u"2024-03-05T08:07:00"_s) << u"05.03.2024"_s << u"08:07"_s;
        QTest::newRow("UTC") << QJsonValue(u"2024-03-05T08:07:00Z"_s) << u"05.03.2024"_s << u"08:07"_s;
        // 01:30 at +02:00 is 23:30 UTC on the day before, so the date has to move back as well.
        QTest::newRow("offset") << QJsonValue(u"2024-03-05T01:30:00+02:00"_s) << u"04.03.2024"_s << u"23:30"_s;
        // This clock time does not exist in New York on that day, so a detour through local time
        // would shift it.
        QTest::newRow("in the local gap") << QJsonValue(u"2024-03-10T02:30:00"_s) << u"10.03.2024"_s << u"02:30"_s;
        // 07:30 UTC is 03:30 in New York, half an hour after the jump; neither the offset nor the
        // gap may show.
        QTest::newRow("UTC in the local gap") << QJsonValue(u"2024-03-10T07:30:00.000Z"_s) << u"10.03.2024"_s << u"07:30"_s;
        // A date without a time counts as midnight.
        QTest::newRow("date alone") << QJsonValue(u"2024-12-31"_s) << u"31.12.2024"_s << u"00:00"_s;
        QTest::newRow("not ISO") << QJsonValue(u"yesterday"_s) << u"–"_s << u"–"_s;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << u"–"_s << u"–"_s;
        // Only text is read as a time; a number gives the dash whatever its value.
        QTest::newRow("a number") << QJsonValue(1709625600) << u"–"_s << u"–"_s;
    }
    void invoiceTimes()
    {
        QFETCH(QJsonValue, text);
        QTEST(PaymentRules::invoiceDate(text), "date");
        QTEST(PaymentRules::invoiceTime(text), "time");
    }

    // The answers spell the same field in several ways, and an entry always uses one: `orderId`,
    // `order_id` and `id` become `order_id` as text, `date` becomes `created_at`, and
    // `buyerUsername` becomes `customer`.
    void historyEntries_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QJsonObject>("entry");
        QTest::newRow("full") << object(R"({"amount":12.5,"source":"tip","description":"Tip","created_at":"2024-03-05","customer":"ann","orderId":"A1"})")
                              << object(R"({"amount":12.5,"source":"tip","description":"Tip","created_at":"2024-03-05","customer":"ann","order_id":"A1"})");
        QTest::newRow("text amount, default description") << object(R"({"amount":"12.5","order_id":17,"status":"paid"})")
                                                          << object(R"({"amount":12.5,"source":"sale","description":"Order \u002317 · paid","customer":"","order_id":"17"})");
        // An amount that is not a number becomes 0, and without a status the description ends
        // after the order number.
        QTest::newRow("no status") << object(R"({"amount":"lots","id":17,"date":"2024-01-02","buyerUsername":"bo"})")
                                   << object(R"({"amount":0,"source":"sale","description":"Order \u002317","created_at":"2024-01-02","customer":"bo","order_id":"17"})");
    }
    void historyEntries()
    {
        QFETCH(QJsonObject, row);
        // A rejected row turns into an empty object, which equals none of the expected entries, so
        // the test fails instead of reading an empty optional.
        QTEST(EarningsRecords::historyEntry(row).value_or(QJsonObject()), "entry");
    }

    void historyAnswers()
    {
        // Entries that are not objects are skipped and the rest keep their order: of four entries
        // the first and the last remain.
        const QList<QJsonObject> entries = EarningsRecords::historyFrom(
            object(R"({"success":true,"transactions":[{"amount":1},"not a row",7,{"amount":2}]})"));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].value("amount"_L1).toDouble(), 2.0);
        // The list may also come under `earnings`; an answer with neither key gives an empty list.
        QCOMPARE(EarningsRecords::historyFrom(object(R"({"success":true,"earnings":[{"amount":3}]})")).size(), 1);
        QVERIFY(EarningsRecords::historyFrom(object(R"({"success":true})")).isEmpty());
    }

    void earningsSummary()
    {
        // Mixes text and numbers, an unreadable amount and entries that do not belong, to show
        // that the records are built field by field and not copied from the answer.
        const EarningsRecords::EarningsSummary summary = EarningsRecords::earningsSummaryFrom(object(R"({
            "success": true,
            "earnings": {"totalEarnings": "1200.50", "availableBalance": 300, "totalPaidOut": "n/a",
                         "totalWaitingCharges": 4.5, "lastUpdated": "2024-03-05T10:00:00Z"},
            "groupEarnings": {"groupId": 7, "groupName": "Bakers", "totalEarnings": "80"},
            "recentPayouts": [{"id": 42, "amount": "100", "payout_date": "2024-03-01", "status": "completed",
                               "secret_field": "x"}, "junk"]
        })"));
        // `totalPaidOut` arrives under the name `totalPayouts`, and its "n/a" becomes 0.
        QCOMPARE(summary.earningsData, object(R"({"totalEarnings":1200.5,"availableBalance":300,"totalPayouts":0,
            "totalWaitingCharges":4.5,"lastUpdated":"2024-03-05T10:00:00Z"})"));
        QVERIFY(summary.groupEarnings);
        // Counts and the average that the answer leaves out are filled in with 0.
        QCOMPARE(*summary.groupEarnings, object(R"({"groupId":7,"groupName":"Bakers","totalEarnings":80,
            "totalMembers":0,"totalDeliveries":0,"averagePerDelivery":0})"));
        QCOMPARE(summary.recentPayouts.size(), 1);
        // The extra field is not carried over and the text entry is skipped. The id stays the
        // number it was.
        QCOMPARE(summary.recentPayouts[0], object(R"({"id":42,"amount":100,"payout_date":"2024-03-01","status":"completed"})"));
        // No group in the answer means no value, rather than a group full of zeros.
        QVERIFY(!EarningsRecords::earningsSummaryFrom(object(R"({"success":true})")).groupEarnings);
    }

    void paidOrders_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("read");
        // 10 + 2.5 + 7 = 19.5: the third amount comes from `total_amount`, the "bought" order
        // without an amount and the "succeeded" one with "x" add 0, and pending and cancelled
        // orders are left out.
        QTest::newRow("paid statuses in any case")
            << object(R"({"success":true,"orders":[{"status":"PAID","amount":10},{"status":"delivered","amount":"2.5"},
                         {"status":"pending","amount":100},{"status":"cancelled","amount":100},
                         {"status":"Completed","total_amount":7},{"status":"bought"},{"status":"succeeded","amount":"x"}]})")
            << 19.5 << true;
        // An empty list is a valid total of 0, unlike the two rows below, which give no value at
        // all.
        QTest::newRow("no orders") << object(R"({"success":true,"orders":[]})") << 0.0 << true;
        // `success` has to be the JSON value true; the text "true" is not enough.
        QTest::newRow("not a success") << object(R"({"success":"true","orders":[]})") << 0.0 << false;
        QTest::newRow("orders missing") << object(R"({"success":true})") << 0.0 << false;
    }
    void paidOrders()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(double, total);
        QFETCH(bool, read);
        const std::optional<double> sum = EarningsRecords::paidOrdersTotal(answer);
        // A mismatch ends the test here, so the optional is only read below when it holds a value.
        QCOMPARE(sum.has_value(), read);
        if (read)
            QCOMPARE(*sum, total);
    }

    // Stricter than the history: one entry that is not an object makes the whole answer unreadable
    // instead of being skipped.
    void listsOfObjectsOnly()
    {
        // Without a `charges` key there are simply no deductions, an empty list; a key that holds
        // something other than a list gives no value.
        QCOMPARE(EarningsRecords::deductionsFrom(object(R"({"success":true})")), QList<QJsonObject>());
        QCOMPARE(EarningsRecords::deductionsFrom(object(R"({"charges":[{"amount":1}]})"))->size(), 1);
        QVERIFY(!EarningsRecords::deductionsFrom(object(R"({"charges":[{"amount":1},3]})")));
        QVERIFY(!EarningsRecords::deductionsFrom(object(R"({"charges":"none"})")));
        QCOMPARE(EarningsRecords::memberEarningsFrom(object(R"({"success":true,"memberEarnings":[{"name":"A"}]})"))->size(), 1);
        QVERIFY(!EarningsRecords::memberEarningsFrom(object(R"({"success":false,"memberEarnings":[]})")));
        // Here a missing list gives no value, unlike the deductions above, and `success` must not
        // be false.
        QVERIFY(!EarningsRecords::memberEarningsFrom(object(R"({"success":true})")));
        QVERIFY(!EarningsRecords::memberEarningsFrom(object(R"({"success":true,"memberEarnings":["A"]})")));
    }

    // The plain path first (the backend answers for the token's merchant); the named forms only
    // for a known name, which goes in encoded.
    void pathChains_data()
    {
        using EarningsLoaders::Chain;
        // The chain travels as an int and is cast back in the test.
        QTest::addColumn<int>("chain");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("earnings, no name") << int(Chain::earnings) << QString() << QStringList{u"/api/ravevidi/earnings"_s};
        // Earnings have two forms; the account path exists only in the waiting-charge and history
        // chains.
        QTest::newRow("earnings") << int(Chain::earnings) << u"mara"_s
                                  << QStringList{u"/api/ravevidi/earnings"_s, u"/api/ravevidi/earnings?username=mara"_s};
        QTest::newRow("waiting, no name") << int(Chain::waitingCharges) << QString()
                                          << QStringList{u"/api/ravevidi/waiting-charges"_s};
        // Unencoded, the slash would add a path segment and the "&" would start another parameter;
        // they become %2F and %26, and the space %20, in both named forms.
        QTest::newRow("waiting, encoded name")
            << int(Chain::waitingCharges) << u"a b/c&d"_s
            << QStringList{u"/api/ravevidi/waiting-charges"_s, u"/api/ravevidi/waiting-charges?username=a%20b%2Fc%26d"_s,
                           u"/api/ravevidi/account/a%20b%2Fc%26d/waiting-charges"_s};
        QTest::newRow("history") << int(Chain::history) << u"mara"_s
                                 << QStringList{u"/api/ravevidi/earnings-history"_s,
                                                u"/api/ravevidi/earnings-history?username=mara"_s,
                                                u"/api/ravevidi/account/mara/earnings-history"_s};
    }
    void pathChains()
    {
        QFETCH(int, chain);
        QFETCH(QString, name);
        QTEST(EarningsLoaders::pathChain(EarningsLoaders::Chain(chain), name), "paths");
    }

    void sheetSections_data()
    {
        QTest::addColumn<double>("waitingTotal");
        QTest::addColumn<bool>("deductions");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("shipping");
        QTest::addColumn<QList<Section>>("shown");
        // The sections without a condition, in screen order. The conditional ones are placed
        // around these.
        const QList<Section> always{Section::wallet,  Section::payDriverWith,    Section::payoutSchedule,
                                    Section::history, Section::shippingInvoices, Section::bankAccount,
                                    Section::cards};
        QTest::newRow("nothing special") << 0.0 << false << false << false << always;
        // A total or a list of deductions is enough on its own to bring up the waiting costs,
        // which go on top.
        QTest::newRow("a total without deductions")
            << 4.5 << false << false << false << (QList<Section>{Section::waitingCosts} + always);
        QTest::newRow("deductions without a total")
            << 0.0 << true << false << false << (QList<Section>{Section::waitingCosts} + always);
        QTest::newRow("group admin") << 0.0 << false << true << false
                                     << (QList<Section>{Section::groupMemberEarnings} + always);
        // Pending shipping belongs right after the wallet, so it cannot simply be put in front of
        // `always`; the list is built up to that point and mid(1) adds the rest without a second
        // wallet.
        QList<Section> everything{Section::waitingCosts, Section::groupMemberEarnings, Section::wallet,
                                  Section::pendingShipping};
        everything += always.mid(1);
        QTest::newRow("everything") << 1.0 << true << true << true << everything;
    }
    void sheetSections()
    {
        QFETCH(double, waitingTotal);
        QFETCH(bool, deductions);
        QFETCH(bool, admin);
        QFETCH(bool, shipping);
        // Filled by position, and two of the three flags could be swapped without a compiler
        // error, so the order has to follow the struct.
        const PaymentSheetFacts facts{waitingTotal, deductions, admin, shipping};
        QTEST(shownPaymentSheetSections(facts), "shown");
    }

    void invoiceFileNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("number") << u"42"_s << u"payout_invoice_42_1718000000000"_s;
        // Dots and slashes are dropped, so what remains is a plain name that cannot lead into
        // another folder.
        QTest::newRow("folders cannot be named") << u"../../.config/autostart/x"_s
                                                 << u"payout_invoice_configautostartx_1718000000000"_s;
        // Underscore and hyphen stay; the space, the semicolon and the accented letter are removed
        // without a substitute.
        QTest::newRow("only plain characters") << u"po_7-a b;c\u00e9"_s << u"payout_invoice_po_7-abc_1718000000000"_s;
    }
    void invoiceFileNames()
    {
        QFETCH(QString, id);
        // The number at the end is handed in and not taken from a clock, so the whole name can be
        // compared.
        QTEST(PaymentActions::invoiceName(id, 1718000000000), "name");
    }

    // A backend's reason may be shown when it is a short line; anything else gives way to ours.
    void bannerMessages_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("shown");
        // Outer spaces go and the line break becomes a single space, so the banner stays on one
        // line.
        QTest::newRow("short line") << object(R"({"message":"  Balance\nlocked  "})") << u"Balance locked"_s;
        QTest::newRow("missing") << object(R"({"error":"x"})") << u"Failed"_s;
        QTest::newRow("not text") << object(R"({"message":{"code":1}})") << u"Failed"_s;
        // Only spaces are left over as nothing after trimming, so this counts as missing.
        QTest::newRow("empty") << object(R"({"message":"   "})") << u"Failed"_s;
        QTest::newRow("markup") << object(R"({"message":"<b>Bad gateway</b>"})") << u"Failed"_s;
        // Over 300 characters and markup as well; either is a reason to fall back to our text.
        QTest::newRow("a whole page") << QJsonObject{{u"message"_s, QString(u"<html>"_s + QString(300, u'x'))}}
                                      << u"Failed"_s;
    }
    void bannerMessages()
    {
        QFETCH(QJsonObject, reply);
        QTEST(PaymentActions::replyMessage(reply, u"message", u"Failed"_s), "shown");
    }
};

QTEST_MAIN(TestPaymentRules)
#include "tst_payment_rules.moc"
