// The driver dashboard's readers and rules as plain functions: the statistics' flattening with
// its count and real rules, the monthly, occupied-sections and identity readers, the chart bars
// and trend, the earnings periods, the welcome line, the vehicle chips and the entrances.
#include "modules/rovento/home/dashboard_rules.h"
#include "modules/rovento/records/dashboard_answer.h"
#include "modules/rovento/records/delivery_stats_record.h"
#include "modules/rovento/records/monthly_stats_record.h"
#include "modules/rovento/records/occupied_sections_record.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An answer's body as the dashboard reads it.
QJsonObject parsed(const QByteArray &json)
{
    // A body that is no JSON object becomes an empty one, so a reader refuses it for want of
    // `success` and a test row fails on its comparison, not on an empty optional. Going through
    // DashboardAnswer matters too: a count spelled 7.0 must reach the readers distinguishable from
    // 7, which a plain JSON parse would not keep.
    return DashboardAnswer::objectOf(json).value_or(QJsonObject());
}

// One entry of the monthly history. The figures are QJsonValues so that a row can pass 150 or
// "150", and the readers' handling of both can be tested; figures left out are the integer 0, not
// absent.
QJsonObject month(const QString &key, QJsonValue earnings, QJsonValue deliveries = 0, QJsonValue distance = 0)
{
    return {{"month", key}, {"earnings", earnings}, {"deliveries", deliveries}, {"distance", distance}};
}

// Indexed by the month's number, so "2024-07" takes element 7 without an offset. Element 0 is
// empty and only there to keep that alignment.
const std::array<QString, 13> englishMonths{u""_s,     u"January"_s, u"February"_s, u"March"_s,    u"April"_s,
                                            u"May"_s,  u"June"_s,    u"July"_s,     u"August"_s,   u"September"_s,
                                            u"October"_s, u"November"_s, u"December"_s};

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus `_data` supplies
// its rows. A column's name and type must match the QFETCH or QTEST that reads it, otherwise the
// run aborts on that test.
class TestDashboardRules : public QObject {
    Q_OBJECT

private:
    // Holds the fakes installed for the current row. The identity test writes its stored values
    // into `fakes.preferences` and hands the same object to the rules.
    FakePlatform fakes;

private slots:
    // Runs before each data row, not only once per test, so keys stored by one identity row are
    // gone when the next begins. Without that, the "nothing" row would still find the username of
    // the row before it.
    void init() { fakes = FakePlatform::install(); }

    // --- statistics ---

    void countsSpellIntegers_data()
    {
        // Values are raw JSON text, not QJsonValues, because the rule depends on the spelling: 7,
        // 7.0 and 7e0 are equal as numbers but only the first is a count.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("count");
        QTest::newRow("integer") << QByteArray("7") << qint64(7);
        QTest::newRow("text") << QByteArray("\"7\"") << qint64(7);
        QTest::newRow("real 7.0") << QByteArray("7.0") << qint64(0);
        QTest::newRow("exponent") << QByteArray("7e0") << qint64(0);
        // Text follows the same rule as a bare number: "7" counts, "12.0" does not, although its
        // value is whole.
        QTest::newRow("text of a real") << QByteArray("\"12.0\"") << qint64(0);
        QTest::newRow("negative") << QByteArray("-3") << qint64(-3);
        QTest::newRow("words") << QByteArray("\"many\"") << qint64(0);
        QTest::newRow("true") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("object") << QByteArray("{}") << qint64(0);
        // Twenty-four digits do not fit a qint64, whose largest value has nineteen. The result is
        // 0, not a value clamped to the limit.
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234") << qint64(0);
    }
    void countsSpellIntegers()
    {
        QFETCH(QByteArray, value);
        // The same value is placed at the top level and inside a period, so that both paths
        // through flatten() are held to one count rule.
        const QJsonObject data = parsed("{\"totalDeliveries\":" + value + ",\"today\":{\"deliveries\":" + value + "}}");
        const QMap<QString, double> flat = DeliveryStatsRecord::flatten(data);
        QFETCH(qint64, count);
        // The flat map holds doubles for counts as well, hence the cast. value() also gives 0 for
        // an absent key; that the keys exist is checked in flatteningGivesFifteenKeys().
        QCOMPARE(flat.value(u"totalDeliveries"_s), double(count));
        QCOMPARE(flat.value(u"todayDeliveries"_s), double(count));
    }

    void realsParseTheirText_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<double>("real");
        QTest::newRow("number") << QByteArray("12.5") << 12.5;
        QTest::newRow("integer") << QByteArray("12") << 12.0;
        // Spaces around the number inside the text are ignored.
        QTest::newRow("text") << QByteArray("\" 12.5 \"") << 12.5;
        QTest::newRow("words") << QByteArray("\"far\"") << 0.0;
        // Text such as "inf" can be converted to a double, so a successful conversion is not
        // enough: a result that is not finite must become 0 or it would spread through later sums
        // and charts.
        QTest::newRow("infinite text") << QByteArray("\"inf\"") << 0.0;
        // A double ends near 1.8e308, so 1e400 has no finite value and reads as 0 as well.
        QTest::newRow("beyond a double") << QByteArray("1e400") << 0.0;
        QTest::newRow("null") << QByteArray("null") << 0.0;
        QTest::newRow("list") << QByteArray("[1]") << 0.0;
    }
    void realsParseTheirText()
    {
        QFETCH(QByteArray, value);
        const QJsonObject data = parsed("{\"totalDistance\":" + value + ",\"thisMonth\":{\"earnings\":" + value + "}}");
        const QMap<QString, double> flat = DeliveryStatsRecord::flatten(data);
        // QTEST compares with the named column of the current row, so one expected value serves
        // both the top-level figure and the one inside the month.
        QTEST(flat.value(u"totalDistance"_s), "real");
        QTEST(flat.value(u"monthEarnings"_s), "real");
    }

    void flatteningGivesFifteenKeys()
    {
        // Numbers and numeric texts are mixed on purpose, `totalAccepted` is a figure that the
        // flat map must drop, and one of the periods is left out.
        const QJsonObject data = parsed(R"({"totalDeliveries": 40, "totalAccepted": 44, "totalDistance": "812.5",
            "totalEarnings": 1520.75, "averageRating": 4.87, "completionRate": 0.95, "onTimeRate": "0.9",
            "today": {"deliveries": 2, "distance": 31.5, "earnings": 64},
            "thisMonth": {"deliveries": "12", "distance": 240, "earnings": "480.5"}})");
        const QMap<QString, double> flat = DeliveryStatsRecord::flatten(data);
        // Three periods with three figures each make nine keys; the totals and rates make the
        // other six.
        QCOMPARE(flat.keys().size(), 15);
        // Equal sizes together with the loop below show that flatten() gives the listed keys and
        // nothing beyond them. A key added to only one of the two places fails here.
        QCOMPARE(QStringList(flat.keys()).size(), DeliveryStatsRecord::flatKeys().size());
        for (const QString &key : DeliveryStatsRecord::flatKeys())
            QVERIFY2(flat.contains(key), qPrintable(key));
        QVERIFY(!flat.contains(u"totalAccepted"_s));
        QCOMPARE(flat[u"totalDeliveries"_s], 40.0);
        QCOMPARE(flat[u"totalDistance"_s], 812.5);
        QCOMPARE(flat[u"totalEarnings"_s], 1520.75);
        QCOMPARE(flat[u"todayDeliveries"_s], 2.0);
        QCOMPARE(flat[u"todayDistance"_s], 31.5);
        QCOMPARE(flat[u"todayEarnings"_s], 64.0);
        // No `thisWeek`: its three figures are 0.
        QCOMPARE(flat[u"weekDeliveries"_s], 0.0);
        QCOMPARE(flat[u"weekDistance"_s], 0.0);
        QCOMPARE(flat[u"weekEarnings"_s], 0.0);
        QCOMPARE(flat[u"monthDeliveries"_s], 12.0);
        QCOMPARE(flat[u"monthEarnings"_s], 480.5);
        QCOMPARE(flat[u"averageRating"_s], 4.87);
        QCOMPARE(flat[u"onTimeRate"_s], 0.9);
        // QMap returns its keys sorted, so this compares the sets whatever the order of insertion.
        // The zeros can therefore stand in for real statistics without a lookup missing.
        QCOMPARE(DeliveryStatsRecord::zeros().keys(), flat.keys());
    }

    void statisticsAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        QTest::newRow("success") << QByteArray(R"({"success":true,"data":{"totalDeliveries":3}})") << true;
        // An empty `data` is still an answer: it is read and gives all fifteen keys. Only a
        // missing, null or non-object `data` is refused.
        QTest::newRow("empty data") << QByteArray(R"({"success":true,"data":{}})") << true;
        QTest::newRow("not successful") << QByteArray(R"({"success":false,"data":{}})") << false;
        // `success` has to be the JSON value true; the text "true" is refused.
        QTest::newRow("success as text") << QByteArray(R"({"success":"true","data":{}})") << false;
        QTest::newRow("no data") << QByteArray(R"({"success":true})") << false;
        QTest::newRow("null data") << QByteArray(R"({"success":true,"data":null})") << false;
        QTest::newRow("data a list") << QByteArray(R"({"success":true,"data":[]})") << false;
        // A period that is no object does not spoil the answer. The result still has its fifteen
        // keys, as the size check in the test confirms.
        QTest::newRow("period a number") << QByteArray(R"({"success":true,"data":{"today":5}})") << true;
    }
    void statisticsAnswers()
    {
        QFETCH(QByteArray, body);
        QString why;
        const auto stats = DeliveryStatsRecord::fromAnswer(parsed(body), &why);
        QTEST(stats.has_value(), "read");
        // The reason is filled exactly when the answer is refused. It starts empty, so a reader
        // that wrote a reason on success would fail here as well.
        QCOMPARE(why.isEmpty(), stats.has_value());
        if (stats)
            QCOMPARE(stats->size(), 15);
    }

    void realsReadAsTheirText_data()
    {
        // Both columns are bytes and are compared as such, since realsAsText() works on the raw
        // body before any parsing and must leave everything but the reals as it was.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("read");
        QTest::newRow("integers stay") << QByteArray(R"({"a":7,"b":-12,"c":0})") << QByteArray(R"({"a":7,"b":-12,"c":0})");
        // A fraction or an exponent makes a number a real. The quotes go around its exact
        // spelling, so 2E-2 stays "2E-2" and is not rewritten as 0.02.
        QTest::newRow("reals quoted") << QByteArray(R"({"a":7.0,"b":-1.5e3,"c":2E-2})")
                                      << QByteArray(R"({"a":"7.0","b":"-1.5e3","c":"2E-2"})");
        // An escaped quote does not end the string.
        QTest::newRow("strings untouched") << QByteArray("{\"a\":\"7.0 \\\" 1.5\",\"b\":[1.5, true, null]}")
                                           << QByteArray("{\"a\":\"7.0 \\\" 1.5\",\"b\":[\"1.5\", true, null]}");
        // Neither 1. nor .5 is a JSON number, so both are passed through. In 01.5 the leading 0 is
        // a complete number by itself and the scan starts again at 1.5, which gives 0"1.5". The
        // body stays invalid JSON, so a later parse still rejects it.
        QTest::newRow("malformed numbers untouched") << QByteArray(R"({"a":1.,"b":.5,"c":01.5})")
                                                     << QByteArray(R"({"a":1.,"b":.5,"c":0"1.5"})");
        // The string never closes, so 1.5 is still inside it and stays unquoted. The scan has to
        // stop at the end of the bytes and adds no closing quote.
        QTest::newRow("unterminated string") << QByteArray("{\"a\":\"1.5") << QByteArray("{\"a\":\"1.5");
    }
    void realsReadAsTheirText()
    {
        QFETCH(QByteArray, body);
        QTEST(DashboardAnswer::realsAsText(body), "read");
    }

    // --- monthly history and occupied sections ---

    void monthlyAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries");   // -1: not read
        QTest::newRow("list") << QByteArray(R"({"success":true,"data":[{"month":"2024-01"},{"month":"2024-02"}]})") << 2;
        // An entry of the wrong type is skipped and the rest kept. The occupied sections are
        // stricter: there one bad entry refuses the whole answer.
        QTest::newRow("non-objects left out") << QByteArray(R"({"success":true,"data":[{"month":"2024-01"},3,"x"]})") << 1;
        QTest::newRow("empty") << QByteArray(R"({"success":true,"data":[]})") << 0;
        QTest::newRow("not successful") << QByteArray(R"({"success":false,"data":[]})") << -1;
        QTest::newRow("no data") << QByteArray(R"({"success":true})") << -1;
        QTest::newRow("data an object") << QByteArray(R"({"success":true,"data":{}})") << -1;
    }
    void monthlyAnswers()
    {
        QFETCH(QByteArray, body);
        const auto entries = MonthlyStatsRecord::listFromAnswer(parsed(body));
        // The -1 keeps a refused answer apart from an empty history, which is read and has 0
        // entries.
        QTEST(entries ? int(entries->size()) : -1, "entries");
    }

    void occupiedSections_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Rows with several indices must list them in ascending order, because the test also
        // compares them as a list with the keys of `loads`.
        QTest::addColumn<QList<int>>("indices");   // empty with `read` false: ignored
        QTest::addColumn<bool>("read");
        QTest::newRow("two") << QByteArray(R"({"success":true,"occupied_sections":[{"section_index":0},{"section_index":2}]})")
                             << QList<int>{0, 2} << true;
        // A missing or null list means that no section is occupied, and the answer is read. A list
        // of another type, such as an object, is refused.
        QTest::newRow("missing list") << QByteArray(R"({"success":true})") << QList<int>{} << true;
        QTest::newRow("null list") << QByteArray(R"({"success":true,"occupied_sections":null})") << QList<int>{} << true;
        // The first entry is fine, yet nothing is returned: leaving out only the bad entry would
        // show an occupied section as free.
        QTest::newRow("index as text") << QByteArray(R"({"success":true,"occupied_sections":[{"section_index":0},{"section_index":"1"}]})")
                                       << QList<int>{} << false;
        QTest::newRow("index as real") << QByteArray(R"({"success":true,"occupied_sections":[{"section_index":1.0}]})")
                                       << QList<int>{} << false;
        QTest::newRow("no index") << QByteArray(R"({"success":true,"occupied_sections":[{}]})") << QList<int>{} << false;
        // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0 and mark the
        // wrong section, so it must be refused before any narrowing.
        QTest::newRow("index beyond int") << QByteArray(R"({"success":true,"occupied_sections":[{"section_index":4294967296}]})")
                                          << QList<int>{} << false;
        QTest::newRow("entry not an object") << QByteArray(R"({"success":true,"occupied_sections":[1]})") << QList<int>{} << false;
        QTest::newRow("list an object") << QByteArray(R"({"success":true,"occupied_sections":{}})") << QList<int>{} << false;
        QTest::newRow("not successful") << QByteArray(R"({"success":false,"occupied_sections":[]})") << QList<int>{} << false;
    }
    void occupiedSections()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, indices);
        const auto occupied = OccupiedSectionsRecord::fromAnswer(parsed(body));
        QTEST(occupied.has_value(), "read");
        if (occupied) {
            // The set and the map have to name the same sections, so both are checked against one
            // expected list.
            QCOMPARE(occupied->indices, QSet<int>(indices.cbegin(), indices.cend()));
            QCOMPARE(occupied->loads.keys(), indices);
        }
    }

    void occupiedLoadsKeepWhatWasSent()
    {
        // Index 1 comes twice with different fields, which tells replacing from merging; index 3
        // comes with nothing else, which shows the defaults.
        const auto occupied = OccupiedSectionsRecord::fromAnswer(parsed(R"({"success":true,"occupied_sections":[
            {"section_index":1,"load_quantity":"12","load_product":"Milk","load_unit":"l","order_id":77,"auction_status":"won"},
            {"section_index":3},
            {"section_index":1,"load_quantity":4,"load_product":"Eggs","order_id":"78"}]})"));
        QVERIFY(occupied);
        QCOMPARE(occupied->indices, (QSet<int>{1, 3}));
        // The later entry of index 1 replaced the earlier one.
        const QJsonObject replaced = occupied->loads.value(1);
        // Values keep the JSON type they were sent with: the number 4 stays a number, and the
        // order id "78" below stays text.
        QCOMPARE(replaced.value("quantity"), QJsonValue(4));
        QCOMPARE(replaced.value("product"), QJsonValue("Eggs"));
        // The later entry sent no unit, so the default "kg" applies. Had the two entries been
        // merged, the "l" of the earlier one would show here.
        QCOMPARE(replaced.value("unit"), QJsonValue("kg"));
        QCOMPARE(replaced.value("order_id"), QJsonValue("78"));
        // The earlier "won" is gone too. isNull() is false for an undefined value, so this also
        // shows that the key is present and holds null.
        QVERIFY(replaced.value("auction_status").isNull());
        const QJsonObject bare = occupied->loads.value(3);
        QCOMPARE(bare.value("quantity"), QJsonValue(0));
        QCOMPARE(bare.value("product"), QJsonValue(""));
        QCOMPARE(bare.value("unit"), QJsonValue("kg"));
        QVERIFY(bare.value("order_id").isNull());
        // An entry with only an index still gets all five keys: quantity, product, unit, order_id
        // and auction_status. Users of a load need not test for a missing key.
        QCOMPARE(bare.keys().size(), 5);
    }

    // --- identity ---

    void identityChains_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariant>("statistics");   // invalid: none
        QTest::addColumn<QVariant>("vehicles");
        QTest::addColumn<QVariant>("welcome");
        // The username is reached by both chains when no id is stored.
        QTest::newRow("only username") << QVariantMap{{"username", "driver42"}} << QVariant("driver42")
                                       << QVariant("driver42") << QVariant("driver42");
        QTest::newRow("nothing") << QVariantMap{} << QVariant() << QVariant() << QVariant();
        // For the two chains a key that is stored but empty counts as present, so the search ends
        // at "" and does not go on to the username. The welcome name has its own rule and passes
        // over the empty value.
        QTest::newRow("empty userId stops both chains")
            << QVariantMap{{"userId", ""}, {"username", "driver42"}} << QVariant("") << QVariant("")
            << QVariant("driver42");
        // With both ids stored, the statistics take `driverId` and the vehicles take `userId`. The
        // two key lists differ in order and must not be merged into one.
        QTest::newRow("orders differ") << QVariantMap{{"userId", "7"}, {"driverId", "9"}, {"username", "d"}}
                                       << QVariant("9") << QVariant("7") << QVariant("d");
        // Both names are empty, so the welcome line falls through to the user id.
        QTest::newRow("welcome skips empties")
            << QVariantMap{{"username", ""}, {"rovento_username", ""}, {"userId", "7"}} << QVariant("7")
            << QVariant("7") << QVariant("7");
        // `rovento_username` serves the welcome line only; the two chains find nothing here.
        QTest::newRow("rovento name") << QVariantMap{{"rovento_username", "road"}} << QVariant() << QVariant()
                                      << QVariant("road");
    }
    void identityChains()
    {
        QFETCH(QVariantMap, stored);
        // Only the keys of the row are stored. An absent key and an empty value are different
        // cases, so the missing ones must not be written as "".
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->setString(it.key(), it.value().toString());
        // An invalid QVariant stands for no value, while an empty string gives a valid one. This
        // keeps "nothing found" apart from "found, but empty" in the comparison.
        const auto asVariant = [](const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); };
        QTEST(asVariant(DashboardRules::presentIdentity(*fakes.preferences, DashboardRules::statisticsIdentityKeys())),
              "statistics");
        QTEST(asVariant(DashboardRules::presentIdentity(*fakes.preferences, DashboardRules::vehiclesIdentityKeys())),
              "vehicles");
        QTEST(asVariant(DashboardRules::welcomeUsername(*fakes.preferences)), "welcome");
    }

    // --- chart sheet ---

    void parseDouble_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("real");
        QTest::newRow("number") << QJsonValue(4.87) << 0.0 << 4.87;
        QTest::newRow("text") << QJsonValue("4.5") << 0.0 << 4.5;
        // Undefined, null and unreadable text all give the fallback. These rows use fallbacks
        // other than 0, so a plain 0 would be noticed.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 2.0 << 2.0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 3.0 << 3.0;
        QTest::newRow("unparsable") << QJsonValue("x") << 1.0 << 1.0;
        // "nan" converts to a double without an error, so it has to be turned away by a separate
        // check for finite values.
        QTest::newRow("nan text") << QJsonValue("nan") << 1.0 << 1.0;
        QTest::newRow("bool") << QJsonValue(true) << 0.0 << 0.0;
    }
    void parseDouble()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, fallback);
        QTEST(DashboardRules::parseDouble(value, fallback), "real");
    }

    void chartBars_data()
    {
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QList<double>>("bars");
        // Sixteen months, listed newest first: the bars keep the last months in order.
        QTest::newRow("one year") << 16 << "1 Year" << QList<double>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        // The label is compared with the two captions passed in: the year's gives twelve bars, the
        // half year's six, and any other label three. An empty or foreign label therefore still
        // draws a chart.
        QTest::newRow("six months") << 16 << "6 Months" << QList<double>{11, 12, 13, 14, 15, 16};
        QTest::newRow("seven days") << 16 << "7 Days" << QList<double>{14, 15, 16};
        QTest::newRow("24 hours") << 16 << "24 Hours" << QList<double>{14, 15, 16};
        QTest::newRow("before the first frame") << 16 << "" << QList<double>{14, 15, 16};
        QTest::newRow("another language's label") << 16 << "1 Jahr" << QList<double>{14, 15, 16};
        // A short history is not padded: two months give two bars, even for a year.
        QTest::newRow("fewer than asked") << 2 << "1 Year" << QList<double>{1, 2};
        QTest::newRow("no history") << 0 << "1 Year" << QList<double>{};
    }
    void chartBars()
    {
        QFETCH(int, months);
        QFETCH(QString, label);
        QList<QJsonObject> history;
        // Month i earns i, so a bar's value tells which month it came from. Counting down lists
        // the newest first, and the values are text, so the function has to both sort and parse.
        for (int i = months; i >= 1; --i) {
            // Sixteen months run from 2023-01 to 2024-04. The zero-padded key makes text order
            // equal date order, across the change of year too.
            const QDate first = QDate(2023, 1, 1).addMonths(i - 1);
            history << month(first.toString(u"yyyy-MM"_s), QString::number(i));
        }
        QTEST(DashboardRules::buildRealChartData(history, DashboardRules::earningsMetric, label, u"1 Year", u"6 Months"),
              "bars");
    }

    void chartBarsReadEachValue()
    {
        const QList<QJsonObject> history{
            QJsonObject{{"month", "2024-03"}, {"deliveries", "x"}},
            QJsonObject{{"deliveries", 4}},   // no month: sorts first
            QJsonObject{{"month", "2024-01"}},
            QJsonObject{{"month", "2024-02"}, {"deliveries", "2.5"}},
        };
        // Sorted by month, the entries read: no month 4, January without a figure 0, February
        // "2.5", March "x" 0. A bad value keeps its place as a zero bar. The bars read reals, so
        // the 2.5 survives although deliveries are counts elsewhere.
        QCOMPARE(DashboardRules::buildRealChartData(history, DashboardRules::deliveriesMetric, u"1 Year", u"1 Year",
                                                    u"6 Months"),
                 (QList<double>{4, 0, 2.5, 0}));
    }

    void percentChange_data()
    {
        QTest::addColumn<QList<QJsonObject>>("history");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<double>("change");
        // (150 - 200) / 200 * 100 = -25. The newer month is listed first, so the change must
        // follow the month keys, not the order of the list.
        QTest::newRow("falling earnings")
            << QList<QJsonObject>{month(u"2024-12"_s, 150), month(u"2024-11"_s, 200)} << "earnings" << -25.0;
        QTest::newRow("rising distance")
            << QList<QJsonObject>{month(u"2024-01"_s, 0, 0, 100), month(u"2024-02"_s, 0, 0, "150")} << "distance" << 50.0;
        // With 0 in the month before there is nothing to divide by, and the change is given as 0,
        // not as infinite.
        QTest::newRow("month before at zero")
            << QList<QJsonObject>{month(u"2024-01"_s, 0, 0), month(u"2024-02"_s, 0, 5)} << "deliveries" << 0.0;
        QTest::newRow("one month") << QList<QJsonObject>{month(u"2024-01"_s, 10)} << "earnings" << 0.0;
        // (20 - 10) / 10 * 100 = 100. The 1000 of January plays no part.
        QTest::newRow("compares the last two whatever the period")
            << QList<QJsonObject>{month(u"2024-01"_s, 1000), month(u"2024-02"_s, 10), month(u"2024-03"_s, 20)}
            << "earnings" << 100.0;
    }
    void percentChange()
    {
        QFETCH(QList<QJsonObject>, history);
        QFETCH(QString, metric);
        QTEST(DashboardRules::calcPercentChange(history, metric), "change");
    }

    void metricFormats()
    {
        AppSettings &settings = AppSettings::instance();
        // The settings are one shared object, so they are reset first and then each one that
        // affects the expected texts is set explicitly.
        settings.resetForTesting();
        settings.roventoDistanceUnit = u"Kilometers"_s;
        settings.roventoNumberFormat = u"1,234.56"_s;
        settings.roventoCurrency = u"Euro"_s;
        QCOMPARE(DashboardRules::formatMetricValue(DashboardRules::deliveriesMetric, 1234, settings), u"1,234"_s);
        // Below one kilometre the distance is shown in metres: 0.4 becomes 400 m.
        QCOMPARE(DashboardRules::formatMetricValue(DashboardRules::distanceMetric, 0.4, settings), u"400 m"_s);
        // The currency setting converts the amount as well as changing the sign: 100 becomes
        // 92.00, a factor of 0.92.
        QCOMPARE(DashboardRules::formatMetricValue(DashboardRules::earningsMetric, 100, settings), u"€92.00"_s);
        QCOMPARE(DashboardRules::headlineKey(DashboardRules::earningsMetric), u"totalEarnings"_s);
    }

    // --- earnings periods ---

    void monthLabels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("July") << "2024-07" << "July 2024";
        QTest::newRow("December") << "2023-12" << "December 2023";
        // The names end at index 12, so 13 must be caught before the lookup; the key itself is
        // then shown.
        QTest::newRow("month 13") << "2024-13" << "2024-13";
        QTest::newRow("year only") << "2024" << "2024";
        // Month 00 is a number within the array and picks the empty name at index 0, which leaves
        // the space and the year.
        QTest::newRow("month 00") << "2024-00" << " 2024";
        QTest::newRow("not a number") << "2024-ab" << "2024-ab";
        QTest::newRow("empty") << "" << "";
        // This key also has a dash, but "time" is not a number, so it comes back unchanged like
        // "2024-ab".
        QTest::newRow("all-time") << "all-time" << "all-time";
    }
    void monthLabels()
    {
        QFETCH(QString, key);
        QTEST(DashboardRules::monthLabel(key, englishMonths), "label");
    }

    void deliveriesSubtitles()
    {
        // Only exactly 1 takes the singular; 0 takes the plural.
        QCOMPARE(DashboardRules::deliveriesSubtitle(1), u"1 delivery"_s);
        QCOMPARE(DashboardRules::deliveriesSubtitle(0), u"0 deliveries"_s);
        QCOMPARE(DashboardRules::deliveriesSubtitle(3), u"3 deliveries"_s);
    }

    void earningsOfThePeriod_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<bool>("withStats");
        QTest::addColumn<double>("amount");
        QTest::newRow("all time") << "all-time" << true << 1520.75;
        // Until the statistics have arrived the all-time amount is 0. The months do not depend on
        // them, since they are read from the history.
        QTest::newRow("all time before the statistics") << "all-time" << false << 0.0;
        QTest::newRow("a month as text") << "2024-02" << true << 80.5;
        // The history below holds 2024-01 twice, with 40 and with 99. The first match wins and the
        // two are not added up.
        QTest::newRow("the first entry of a month") << "2024-01" << true << 40.0;
        // A selected month can drop out of a newer history; its amount is then 0.
        QTest::newRow("a month no longer listed") << "2023-05" << true << 0.0;
        QTest::newRow("unreadable earnings") << "2024-03" << true << 0.0;
    }
    void earningsOfThePeriod()
    {
        QFETCH(QString, period);
        QFETCH(bool, withStats);
        std::optional<QMap<QString, double>> stats;
        if (withStats)
            stats = DeliveryStatsRecord::flatten(QJsonObject{{"totalEarnings", 1520.75}});
        const QList<QJsonObject> history{month(u"2024-01"_s, 40), month(u"2024-02"_s, "80.5"), month(u"2024-01"_s, 99),
                                         month(u"2024-03"_s, "lots")};
        QTEST(DashboardRules::earningsOf(period, stats, history), "amount");
    }

    void monthRowsOfTheSelector()
    {
        // Two of the five entries must be dropped: one has no month and one has the number 202404
        // in place of text. Month 13 is text and stays.
        const QList<QJsonObject> history{
            month(u"2024-02"_s, 80, 1), month(u"2024-01"_s, "40", "3"), QJsonObject{{"earnings", 5}},
            month(u"2024-13"_s, 1, 3.0), QJsonObject{{"month", 202404}, {"earnings", 5}},
        };
        const QList<DashboardRules::PeriodOption> rows = DashboardRules::monthPeriodOptions(u"2024-01", history, englishMonths);
        QCOMPARE(rows.size(), 3);   // the entries without a text month are left out
        // The rows keep the order of the history, February before January here. They are not
        // sorted as the chart bars are.
        QCOMPARE(rows[0].title, u"February 2024"_s);
        QCOMPARE(rows[0].subtitle, u"1 delivery"_s);
        QCOMPARE(rows[0].amount, 80.0);
        QVERIFY(!rows[0].selected);
        QCOMPARE(rows[1].key, u"2024-01"_s);
        QCOMPARE(rows[1].subtitle, u"3 deliveries"_s);
        QCOMPARE(rows[1].amount, 40.0);
        // The selection is decided by comparing keys, so only the row whose key equals the given
        // period is marked.
        QVERIFY(rows[1].selected);
        QCOMPARE(rows[2].title, u"2024-13"_s);
        // A real count that reached the client as 3.0 is not a count.
        const auto wire = MonthlyStatsRecord::listFromAnswer(parsed(R"({"success":true,"data":[{"month":"2024-05","deliveries":3.0}]})"));
        QVERIFY(wire);
        // value(0) gives a default row if the list is empty, so a lost entry would show as a
        // failed comparison and not as an access out of range.
        QCOMPARE(DashboardRules::monthPeriodOptions(u"all-time", *wire, englishMonths).value(0).subtitle, u"0 deliveries"_s);
    }

    // --- welcome line and chips ---

    void welcomeNames_data()
    {
        QTest::addColumn<QVariant>("username");
        QTest::addColumn<QVariant>("signedIn");
        QTest::addColumn<QString>("shown");
        // The stored name wins over the signed-in one and is the only one shown with an @.
        QTest::newRow("stored name") << QVariant("driver42") << QVariant("Ada Lovelace") << "@driver42";
        QTest::newRow("first word of three") << QVariant() << QVariant("Ada Byron Lovelace") << "Ada";
        QTest::newRow("empty stored name") << QVariant("") << QVariant("Ada") << "Ada";
        // A signed-in name that is present but empty gives an empty text. The "Driver" fallback
        // applies only when there is no such name at all, as in the next row.
        QTest::newRow("empty signed-in name") << QVariant() << QVariant("") << "";
        QTest::newRow("nothing") << QVariant() << QVariant() << "Driver";
    }
    void welcomeNames()
    {
        QFETCH(QVariant, username);
        QFETCH(QVariant, signedIn);
        const auto optional = [](const QVariant &v) { return v.isValid() ? std::optional(v.toString()) : std::nullopt; };
        QTEST(DashboardRules::welcomeName(optional(username), optional(signedIn), u"Driver"_s), "shown");
    }

    void primaryVehicle_data()
    {
        QTest::addColumn<QByteArray>("vehicles");
        QTest::addColumn<int>("index");   // -1: none
        // With no vehicle marked, the first one counts as primary.
        QTest::newRow("none marked") << QByteArray(R"([{"id":1},{"id":2}])") << 0;
        // When several are marked the first marked one wins, here index 1. The number 1 marks a
        // vehicle just as true does.
        QTest::newRow("two marked") << QByteArray(R"([{"id":1},{"id":2,"is_primary_vehicle":1},{"id":3,"is_primary_vehicle":true}])") << 1;
        // Text is accepted only as "1"; the text "true" leaves the vehicle unmarked and the choice
        // falls back to index 0.
        QTest::newRow("text true does not mark") << QByteArray(R"([{"id":1},{"id":2,"is_primary_vehicle":"true"}])") << 0;
        QTest::newRow("text 1 marks") << QByteArray(R"([{"id":1},{"id":2,"is_primary_vehicle":"1"}])") << 1;
        QTest::newRow("bool marks") << QByteArray(R"([{"id":1,"is_primary_vehicle":false},{"id":2,"is_primary_vehicle":true}])") << 1;
        QTest::newRow("empty") << QByteArray("[]") << -1;
    }
    void primaryVehicle()
    {
        QFETCH(QByteArray, vehicles);
        const QList<VehicleRecord> list =
            VehicleRecord::listFromReply(QJsonObject{{"vehicles", QJsonDocument::fromJson(vehicles).array()}}, false);
        const std::optional<qsizetype> index = DashboardRules::primaryVehicleIndex(list);
        QTEST(index ? int(*index) : -1, "index");
    }

    void chipLabels()
    {
        // The three fallbacks in order: the plate, then the make, then the position. An empty text
        // counts as missing at each step.
        const VehicleRecord plated(QJsonObject{{"license_plate", "B-RV 42"}, {"vehicle_make", "MAN"}});
        const VehicleRecord made(QJsonObject{{"license_plate", ""}, {"vehicle_make", "MAN"}});
        const VehicleRecord bare(QJsonObject{{"vehicle_make", ""}});
        const VehicleRecord numbered(QJsonObject{{"license_plate", 4711}});
        QCOMPARE(DashboardRules::vehicleChipLabel(plated, 0), u"B-RV 42"_s);
        QCOMPARE(DashboardRules::vehicleChipLabel(made, 0), u"MAN"_s);
        // The position shown starts at 1, so index 1 reads #2.
        QCOMPARE(DashboardRules::vehicleChipLabel(bare, 1), u"#2"_s);
        // A plate sent as a number is shown as its digits and does not fall through to the
        // position.
        QCOMPARE(DashboardRules::vehicleChipLabel(numbered, 5), u"4711"_s);
    }

    // --- entrances ---

    void blockEntrance_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("fromBelow");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("offsetY");
        QTest::newRow("before the start") << 0.0 << 0 << false << 0.0 << -30.0;
        // Half way gives 1 - 0.5^3 = 0.875, a curve that slows towards its end. The offset is what
        // remains of the 30: 30 * 0.125 = 3.75, negative for a block that comes from above.
        QTest::newRow("block 0 half way") << 0.5 << 0 << false << 0.875 << -3.75;
        QTest::newRow("block 5 still waiting") << 0.75 << 5 << true << 0.0 << 30.0;
        // The shared value runs from 0 to 1 for all blocks, but block 5 still stands at its start
        // at 0.75. The rest is a quarter long, so 0.875 is its half way and gives the same 0.875
        // opacity as block 0 has at 0.5.
        QTest::newRow("block 5 half way") << 0.875 << 5 << true << 0.875 << 3.75;
        QTest::newRow("block 1 at the end") << 1.0 << 1 << false << 1.0 << 0.0;
        QTest::newRow("block 5 at the end") << 1.0 << 5 << true << 1.0 << 0.0;
    }
    void blockEntrance()
    {
        QFETCH(double, value);
        QFETCH(int, index);
        QFETCH(bool, fromBelow);
        const SectionEntrance entrance = DashboardRules::blockEntrance(value, index, fromBelow);
        QFETCH(double, opacity);
        QFETCH(double, offsetY);
        // QCOMPARE on doubles allows a relative error, which is useless next to 0. Several
        // expected values here are 0, so an absolute tolerance is used.
        QVERIFY(qAbs(entrance.opacity - opacity) < 1e-9);
        QVERIFY(qAbs(entrance.offsetY - offsetY) < 1e-9);
        // The scale follows the opacity from 0.95 to 1: at 0.875 it is 0.95 + 0.05 * 0.875 =
        // 0.99375.
        QVERIFY(qAbs(entrance.scale - (0.95 + 0.05 * opacity)) < 1e-9);
        QCOMPARE(entrance.anchoredAtBottom, fromBelow);
    }

    void cardEntrances()
    {
        // Each further card takes 100 ms longer, so index 2 needs 400 + 2 * 100 = 600 ms. The
        // period cards below grow by 150 ms per index, from 650 to 800.
        QCOMPARE(DashboardRules::statCardEntranceDuration(0), 400ms);
        QCOMPARE(DashboardRules::statCardEntranceDuration(2), 600ms);
        QCOMPARE(DashboardRules::periodCardEntranceDuration(1), 650ms);
        QCOMPARE(DashboardRules::periodCardEntranceDuration(2), 800ms);
        QCOMPARE(DashboardRules::statCardEntrance(0).scale, 0.0);
        QCOMPARE(DashboardRules::statCardEntrance(1).scale, 1.0);
        // The curve overshoots: the card grows past its size while its opacity stays at 1.
        double largest = 0;
        // The peak lies somewhere inside the run, so the whole curve is sampled in steps of 0.01
        // and the largest scale kept.
        for (int step = 0; step <= 100; ++step) {
            const DashboardRules::CardLook look = DashboardRules::statCardEntrance(step / 100.0);
            largest = std::max(largest, look.scale);
            // The opacity has to be limited separately, because the curve that drives the scale
            // goes beyond 1.
            QVERIFY(look.opacity >= 0 && look.opacity <= 1);
        }
        QVERIFY(largest > 1.0);
        QCOMPARE(DashboardRules::periodCardEntrance(0).offsetY, 30.0);
        QCOMPARE(DashboardRules::periodCardEntrance(0).opacity, 0.0);
        QCOMPARE(DashboardRules::periodCardEntrance(1).offsetY, 0.0);
        // The same 1 - 0.5^3 as for the blocks: the period cards fade in along that curve while
        // moving up from 30 to 0.
        QCOMPARE(DashboardRules::periodCardEntrance(0.5).opacity, 0.875);
    }
};

// Supplies main() and runs the slots above. The include that follows is needed because a Q_OBJECT
// class declared in a .cpp has its generated code in the .moc, which must come after the class.
QTEST_MAIN(TestDashboardRules)
#include "tst_dashboard_rules.moc"
