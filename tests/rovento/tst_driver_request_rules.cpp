// The pure rules of the Requests tab as tables: the loose decoding of the answer (lists as JSON
// text up to three times, rows normalised), the card's seller, summary, address and delivery
// point, the notification texts, both identity chains, money typed from the right with its
// round trips and km/mile conversion, the pricing answer, and the join failures per language.
#include "modules/rovento/orders/request_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace DriverRequestRules;

namespace {

// Broken JSON, or JSON that is no object, gives an empty object here rather than a failure, so a
// typo in a table row shows up as missing keys.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Goes through the normalisation first, as a row from the backend does. The tables for sellers,
// summaries and delivery points build their records from the raw object instead, so they see texts
// and numbers just as written.
DriverOrderRecord rowOf(const char *json)
{
    return DriverOrderRecord(normalizeDriverRequestRow(objectOf(json)));
}

// QJsonDocument takes only an array or an object at the top level, so the value is put into an
// array and the two brackets are cut off again: the text abc becomes ["abc"] and then "abc",
// quotes included.
QString jsonText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// `value` as JSON text `times` over.
QJsonValue encoded(QJsonValue value, int times)
{
    // Each turn turns the current value into a JSON string, escaping the quotes of the layer
    // below; with 0 turns the value comes back unchanged.
    for (int i = 0; i < times; ++i)
        value = QJsonValue(jsonText(value));
    return value;
}

} // namespace

// Calls the rules directly with values from tables. No server or window is involved; the stored
// preferences and the settings come from fakes or are reset before each row.
class TestDriverRequestRules : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Labels, notification texts and join failures depend on the loaded language, and the
        // expected texts below are English.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
    }

    // --- decoding ---

    void unwrapsListsSentAsText_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("rows");
        QTest::newRow("a list") << 0 << 2;
        QTest::newRow("once") << 1 << 2;
        QTest::newRow("twice") << 2 << 2;
        QTest::newRow("three times") << 3 << 2;
        // A fourth layer stays text: not a list, so no rows.
        QTest::newRow("four times") << 4 << 0;
    }
    void unwrapsListsSentAsText()
    {
        QFETCH(int, times);
        QFETCH(int, rows);
        // Four entries but only two are objects; the 5 and the "text" must be dropped without
        // spoiling the rest.
        const QJsonArray list{QJsonObject{{"order_id", 1}}, QJsonObject{{"order_id", 2}}, 5, "text"};
        // toJson() already makes the first text layer, so encoded() adds only times - 1 more. For
        // "three times" that is one layer here and two from encoded(); for 0 the list goes in as
        // it is.
        const QJsonValue value = times == 0 ? QJsonValue(list) : encoded(QJsonValue(QString::fromUtf8(QJsonDocument(list).toJson())), times - 1);
        QCOMPARE(parseDriverRequestsList(unwrapRequestsPayload(value)).size(), rows);
    }

    // "counts" says whether the answer is accepted at all, "rows" how many rows it gives. An
    // accepted answer whose list is missing or unreadable gives an empty list, not a failure. Only
    // a real boolean true in "success" is accepted: the text "true" is refused even though a row
    // is there.
    void answersThatGiveNoRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<int>("rows");
        QTest::newRow("requests a number") << QByteArray("{\"success\":true,\"requests\":5}") << true << 0;
        QTest::newRow("requests broken text") << QByteArray("{\"success\":true,\"requests\":\"[{\"}") << true << 0;
        QTest::newRow("requests absent") << QByteArray("{\"success\":true}") << true << 0;
        QTest::newRow("success false") << QByteArray("{\"success\":false,\"requests\":[{\"id\":1}]}") << false << 0;
        QTest::newRow("success as text") << QByteArray("{\"success\":\"true\",\"requests\":[{\"id\":1}]}") << false << 0;
        QTest::newRow("one row") << QByteArray("{\"success\":true,\"requests\":[{\"id\":1}]}") << true << 1;
    }
    void answersThatGiveNoRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, counts);
        QFETCH(int, rows);
        const std::optional<QJsonObject> answer = decodeJsonObjectLoose(body);
        // Stops the row here if the body couldn't be decoded, because the next line dereferences
        // the optional.
        QVERIFY(answer);
        const std::optional<RequestsAnswer> parsed = requestsAnswerFrom(*answer);
        QCOMPARE(parsed.has_value(), counts);
        // For refused answers there are no rows to look at, so their 0 in the table isn't
        // compared.
        if (parsed)
            QCOMPARE(parsed->rows.size(), rows);
    }

    void bodiesThatAreNoObject()
    {
        QString why;
        // Valid JSON isn't enough: a list or a bare text at the top gives nothing, just like
        // broken JSON or an empty body.
        QVERIFY(!decodeJsonObjectLoose("[1,2]"));
        QVERIFY(!decodeJsonObjectLoose("\"text\""));
        // The optional second argument receives the reason when the text can't be parsed.
        QVERIFY(!decodeJsonObjectLoose("{not json", &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!decodeJsonObjectLoose(""));
    }

    // The key decides the conversion: ids become whole numbers, amounts and coordinates become
    // numbers, and the status becomes text. A value that doesn't fit its kind is left as it came,
    // and keys outside the rules, such as "x", aren't touched even when they look numeric.
    void normalisesRows_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("id text of digits") << QByteArray("{\"order_id\":\"17\"}") << "order_id" << QJsonValue(17);
        QTest::newRow("id text stays") << QByteArray("{\"order_id\":\"A-17\"}") << "order_id" << QJsonValue("A-17");
        // The blanks around the digits don't matter: "  9 " becomes the number 9.
        QTest::newRow("id of id") << QByteArray("{\"id\":\"  9 \"}") << "id" << QJsonValue(9);
        QTest::newRow("id fraction stays") << QByteArray("{\"id\":1.5}") << "id" << QJsonValue(1.5);
        QTest::newRow("amount text") << QByteArray("{\"amount\":\"14.50\"}") << "amount" << QJsonValue(14.5);
        QTest::newRow("amount word stays") << QByteArray("{\"amount\":\"free\"}") << "amount" << QJsonValue("free");
        QTest::newRow("shipping") << QByteArray("{\"shipping_cost\":\"4\"}") << "shipping_cost" << QJsonValue(4.0);
        QTest::newRow("lat") << QByteArray("{\"pickup_lat\":\"52.5\"}") << "pickup_lat" << QJsonValue(52.5);
        // QString's number parsing accepts "nan", but JSON has no such number, so the text has to
        // stay a text.
        QTest::newRow("lng nan stays") << QByteArray("{\"pickup_lng\":\"nan\"}") << "pickup_lng" << QJsonValue("nan");
        QTest::newRow("status number") << QByteArray("{\"status\":3}") << "status" << QJsonValue("3");
        QTest::newRow("other key kept") << QByteArray("{\"x\":\"17\"}") << "x" << QJsonValue("17");
    }
    void normalisesRows()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        const QJsonObject normalised = normalizeDriverRequestRow(QJsonDocument::fromJson(row).object());
        QCOMPARE(normalised.value(key), expected);
    }

    // --- the card ---

    void sellers_data()
    {
        // The card and the notification pick the seller by slightly different rules, hence two
        // expected columns. Both pass over null and end at "Ravevidi", but only the card also
        // passes over a blank name.
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("notification");
        QTest::newRow("seller name") << QByteArray("{\"seller_ravevidi_name\":\"Backstube\",\"sellerName\":\"X\"}") << "Backstube" << "Backstube";
        // The card skips the two blanks and takes "Hofladen", while the notification shows the
        // blanks as they are.
        QTest::newRow("blank seller") << QByteArray("{\"seller_ravevidi_name\":\"  \",\"sellerName\":\"Hofladen\"}") << "Hofladen" << "  ";
        QTest::newRow("product seller") << QByteArray("{\"product_seller\":\"Kiosk\"}") << "Kiosk" << "Kiosk";
        QTest::newRow("none") << QByteArray("{}") << "Ravevidi" << "Ravevidi";
        QTest::newRow("null seller") << QByteArray("{\"seller_ravevidi_name\":null,\"sellerName\":\"Y\"}") << "Y" << "Y";
    }
    void sellers()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, card);
        QFETCH(QString, notification);
        const DriverOrderRecord record(QJsonDocument::fromJson(row).object());
        QCOMPARE(cardSeller(record), card);
        QCOMPARE(notificationSeller(record), notification);
    }

    void productSummaries_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("summary");
        // The first item gives the name, with quantity and unit in brackets; the others are only
        // counted. Two items therefore give "Apples (3 kg)" and "+ 1 more".
        QTest::newRow("two items") << QByteArray("{\"cart\":[{\"name\":\"Apples\",\"quantity\":3,\"unit\":\"kg\"},{\"name\":\"Pears\"}]}")
                                   << "Apples (3 kg) + 1 more";
        // A missing quantity counts as 1, and a missing unit leaves no blank before the bracket.
        QTest::newRow("title only") << QByteArray("{\"cart\":[{\"title\":\"Box\"}]}") << "Box (1)";
        // The cart may itself be JSON text, and its items may use other keys: product_name,
        // selectedWeight and quantity_unit stand in for name, quantity and unit.
        QTest::newRow("as text") << QByteArray("{\"cart\":\"[{\\\"product_name\\\":\\\"Milk\\\",\\\"selectedWeight\\\":2,\\\"quantity_unit\\\":\\\"l\\\"}]\"}")
                                 << "Milk (2 l)";
        QTest::newRow("no cart") << QByteArray("{}") << "Product";
        QTest::newRow("empty cart") << QByteArray("{\"cart\":[]}") << "Product";
        // Only the first entry is asked for a name. As it is the number 5, the summary falls back
        // to "Product" although the second entry has a name.
        QTest::newRow("first not object") << QByteArray("{\"cart\":[5,{\"name\":\"A\"}]}") << "Product";
        QTest::newRow("broken text") << QByteArray("{\"cart\":\"[{\"}") << "Product";
        // A quantity sent as text is shown as written, an empty unit is left out, and the two
        // empty items still count towards "+ 2 more".
        QTest::newRow("three items") << QByteArray("{\"cart\":[{\"name\":\"A\",\"quantity\":\"1.5\",\"unit\":\"\"},{},{}]}") << "A (1.5) + 2 more";
    }
    void productSummaries()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, summary);
        QCOMPARE(requestProductSummary(DriverOrderRecord(QJsonDocument::fromJson(row).object())), summary);
    }

    void deliveryPoints_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<double>("lat");   // NaN: none
        QTest::addColumn<double>("lng");
        // The columns are plain doubles and can't be empty, so NaN marks a coordinate that must
        // not be found.
        const double none = qQNaN();
        // Three things at once: the address is JSON text, the point sits one level down under
        // "coordinates", and one value is text while the other is a number.
        QTest::newRow("text with coordinates")
            << QByteArray("{\"deliveryAddress\":\"{\\\"coordinates\\\":{\\\"latitude\\\":\\\"52.5\\\",\\\"lon\\\":13.4}}\"}") << 52.5 << 13.4;
        QTest::newRow("object direct") << QByteArray("{\"deliveryAddress\":{\"lat\":1.5,\"lng\":\"2.5\"}}") << 1.5 << 2.5;
        QTest::newRow("delivery keys") << QByteArray("{\"deliveryAddress\":{\"delivery_lat\":3,\"delivery_lng\":4}}") << 3.0 << 4.0;
        // The first key that is present decides, even if its value is useless: "x" can't be read
        // as a number, and the 9 under "coordinates" is not tried afterwards.
        QTest::newRow("direct key wins over coordinates")
            << QByteArray("{\"deliveryAddress\":{\"lat\":\"x\",\"coordinates\":{\"lat\":9}}}") << none << none;
        QTest::newRow("no address") << QByteArray("{}") << none << none;
        QTest::newRow("address text not json") << QByteArray("{\"deliveryAddress\":\"Main St 1\"}") << none << none;
        QTest::newRow("address a list") << QByteArray("{\"deliveryAddress\":[1,2]}") << none << none;
    }
    void deliveryPoints()
    {
        QFETCH(QByteArray, row);
        QFETCH(double, lat);
        QFETCH(double, lng);
        const DriverOrderRecord record(QJsonDocument::fromJson(row).object());
        const std::optional<double> gotLat = extractDeliveryLat(record);
        const std::optional<double> gotLng = extractDeliveryLng(record);
        // Presence is compared first, so that a coordinate found where none is expected fails here
        // and the values below are only read when they exist.
        QCOMPARE(gotLat.has_value(), !qIsNaN(lat));
        QCOMPARE(gotLng.has_value(), !qIsNaN(lng));
        if (gotLat)
            QCOMPARE(*gotLat, lat);
        if (gotLng)
            QCOMPARE(*gotLng, lng);
    }

    void addressesAndAmounts()
    {
        QCOMPARE(requestPickupAddress(rowOf("{\"pickup_street\":\"Main 1\",\"pickup_city\":\"Berlin\"}")), u"Main 1, Berlin"_s);
        // A blank part is dropped together with its comma, so the city stands alone.
        QCOMPARE(requestPickupAddress(rowOf("{\"pickup_street\":\"  \",\"pickup_city\":\"Berlin\"}")), u"Berlin"_s);
        QCOMPARE(requestPickupAddress(rowOf("{}")), QString());
        QCOMPARE(requestAmount(rowOf("{\"amount\":\"12.5\"}")), 12.5);
        // "n/a" survives the normalisation as text, so the amount falls back to 0.0, the same as
        // for a missing one.
        QCOMPARE(requestAmount(rowOf("{\"amount\":\"n/a\"}")), 0.0);
        QCOMPARE(requestAmount(rowOf("{}")), 0.0);
    }

    void distances()
    {
        // One degree of latitude on the equatorial sphere.
        const double meters = requestDistanceMeters({0, 0}, {1, 0});
        // The equatorial radius of 6378137 m times pi / 180 gives 111319.49 m. The tolerance of 1
        // m is tight enough to tell it from the mean radius of 6371000 m, which would give about
        // 111194.93 m.
        QVERIFY(qAbs(meters - 111319.49) < 1.0);
        // The label depends on the driver's unit setting, so it is fixed before the texts are
        // compared.
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        QCOMPARE(distanceLabelMeters(1500), u"1.5 km"_s);
        QCOMPARE(distanceLabelMeters(400), u"400 m"_s);
    }

    void notificationTexts()
    {
        const DriverOrderRecord row = rowOf("{\"seller_ravevidi_name\":\"Backstube\"}");
        // The first argument is the number of new requests. Only a single request names its
        // seller; from two on, the count goes into the title and the row's seller isn't mentioned.
        const NotificationText one = incomingRequestNotification(1, row);
        QCOMPARE(one.title, u"New delivery request"_s);
        QCOMPARE(one.body, u"You received a new request from Backstube."_s);
        const NotificationText two = incomingRequestNotification(2, row);
        QCOMPARE(two.title, u"2 new delivery requests"_s);
        QCOMPARE(two.body, u"Open Requests to review and accept them."_s);
    }

    // --- identity ---

    void requestListIdentity_data()
    {
        // The stored type matters: values may be texts or integers. Texts are trimmed, and blank
        // texts and a zero id are passed over in favour of the next key. User names are tried only
        // after the ids.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("segment");   // empty: none
        QTest::newRow("user_id trimmed") << QVariantMap{{"user_id", " 42 "}, {"userId", "7"}} << "42";
        QTest::newRow("blank user_id skipped") << QVariantMap{{"user_id", "  "}, {"userId", "7"}} << "7";
        QTest::newRow("integer id") << QVariantMap{{"driver_id", qint64(9)}} << "9";
        QTest::newRow("zero integer skipped") << QVariantMap{{"user_id", qint64(0)}, {"driverId", "5"}} << "5";
        QTest::newRow("username") << QVariantMap{{"username", " dario "}, {"rovento_username", "x"}} << "dario";
        QTest::newRow("rovento_username") << QVariantMap{{"rovento_username", "rov"}} << "rov";
        // Here the chain does stop at a blank: a stored but blank username gives no identity, and
        // rovento_username is not tried.
        QTest::newRow("blank username hides rovento") << QVariantMap{{"username", " "}, {"rovento_username", "rov"}} << "";
        QTest::newRow("nothing") << QVariantMap{} << "";
    }
    void requestListIdentity()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, segment);
        // Written straight into the fake's map, so that an integer stays an integer and isn't
        // stored as text.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->values.insert(it.key(), it.value());
        const std::optional<QString> got = driverIdOrUsernameForRequestsApi(*fakes.preferences);
        QCOMPARE(got.value_or(QString()), segment);
        // value_or() makes "no identity" and "an empty identity" look alike, so presence is
        // compared separately; an empty segment must never be returned as a value.
        QCOMPARE(got.has_value(), !segment.isEmpty());
    }

    // A second chain with rules of its own: driver_id comes before user_id, texts are returned
    // untrimmed, and a stored empty text ends the search. The two chains can therefore give
    // different results for the same preferences, so one can't replace the other.
    void settingsIdentity_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("identity");
        QTest::newRow("driver_id first") << QVariantMap{{"user_id", "42"}, {"driver_id", "d7"}} << "d7";
        QTest::newRow("user_id") << QVariantMap{{"user_id", "42"}, {"username", "dario"}} << "42";
        // The empty driver_id is the answer, and the "42" behind it isn't reached.
        QTest::newRow("empty text counts") << QVariantMap{{"driver_id", ""}, {"user_id", "42"}} << "";
        QTest::newRow("untrimmed") << QVariantMap{{"userId", " 8 "}} << " 8 ";
        // An integer is passed over here, while the chain for the request list accepts it.
        QTest::newRow("integer is no text") << QVariantMap{{"driver_id", qint64(3)}, {"username", "dario"}} << "dario";
        QTest::newRow("nothing") << QVariantMap{} << "";
    }
    void settingsIdentity()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, identity);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->values.insert(it.key(), it.value());
        // There is no optional in this result: nothing stored and a stored empty text both come
        // back as an empty text.
        QCOMPARE(driverIdForSettings(*fakes.preferences), identity);
    }

    // --- money ---

    void formatsMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.2") << 1.2 << "1.20";
        QTest::newRow("thousands") << 1234.5 << "1,234.50";
        QTest::newRow("cents rounded") << 1.9312128 << "1.93";
        // 0.125 can be held exactly in binary, so this is a true half: rounding half to even would
        // give 0.12, rounding away from zero gives 0.13.
        QTest::newRow("half away from zero") << 0.125 << "0.13";
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("million") << 1234567.891 << "1,234,567.89";
        QTest::newRow("negative keeps sign") << -5.0 << "-5.00";
        QTest::newRow("negative thousands") << -1234.5 << "-1,234.50";
        // The value rounds to zero, and the sign must go with it, so that no "-0.00" is shown.
        QTest::newRow("small negative") << -0.004 << "0.00";
    }
    void formatsMoney()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatMoneyRtl(value), text);
    }

    void moneyRoundTrips_data()
    {
        QTest::addColumn<double>("value");
        // The row name is the value with two decimals, which keeps the names distinct and shows in
        // the test log which amount failed.
        for (double v : {0.0, 0.01, 1.2, 19.99, 1234.56, 999999.99, -5.0, -1234.5, 12345678901.23})
            QTest::newRow(qPrintable(QString::number(v, 'f', 2))) << v;
    }
    void moneyRoundTrips()
    {
        QFETCH(double, value);
        // Larger amounts come out with commas, for instance "1,234.56", so the parser has to
        // accept what the formatter writes.
        const std::optional<double> back = parseMoneyRtl(formatMoneyRtl(value));
        QVERIFY(back);
        // Compared in whole cents, because 19.99 has no exact binary form and a direct comparison
        // could fail on the last bit. The largest value gives 1234567890123 cents, which a double
        // still holds exactly.
        QCOMPARE(std::llround(*back * 100), std::llround(value * 100));
    }

    void parsesMoney()
    {
        // Grouping commas are ignored and blanks around the number are trimmed; an empty text or a
        // word gives nothing rather than 0.
        QVERIFY(parseMoneyRtl(u"1,234.50"_s) == std::optional(1234.5));
        QVERIFY(parseMoneyRtl(u" 0.05 "_s) == std::optional(0.05));
        QVERIFY(!parseMoneyRtl(u""_s));
        QVERIFY(!parseMoneyRtl(u"abc"_s));
    }

    void typesFromTheRight_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // The field is read as a row of digits that counts cents, and the point is set anew after
        // each key. Typing 1 behind "0.00" gives the digits 0001, which is one cent, so "0.01".
        QTest::newRow("first digit") << "0.00" << "0.001" << "0.01";
        QTest::newRow("second") << "0.01" << "0.012" << "0.12";
        QTest::newRow("third") << "0.12" << "0.123" << "1.23";
        QTest::newRow("fourth") << "1.23" << "1.234" << "12.34";
        // Backspace removes the last digit and the rest moves right: "1,234.5" leaves the digits
        // 12345, which is "123.45".
        QTest::newRow("backspace") << "1,234.56" << "1,234.5" << "123.45";
        QTest::newRow("cleared") << "0.05" << "" << "0.00";
        QTest::newRow("pasted with letters") << "" << "12a3" << "1.23";
        // Only the digits are read, so the first edit of a negative amount loses its sign:
        // "-5.001" gives 5001 cents, "50.01".
        QTest::newRow("negative field edited") << "-5.00" << "-5.001" << "50.01";
        QTest::newRow("thousands grouping") << "12,345.67" << "12,345.678" << "123,456.78";
        // When there are too many digits the edit is refused and the text from before it stays.
        QTest::newRow("too many digits kept") << "1.00" << "99999999999999999999999" << "1.00";
    }
    void typesFromTheRight()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        CurrencyRtlFormatter formatter;
        // Old and new text are passed with the caret behind the last character, as after normal
        // typing.
        const TextEditingValue result = formatter.formatEditUpdate({before, before.size()}, {typed, typed.size()});
        QCOMPARE(result.text, after);
        // The caret has to stay at the end, since the next digit is expected there even when a
        // comma has been added.
        QCOMPARE(result.caret, after.size());
    }

    void kmAndMiles_data()
    {
        QTest::addColumn<double>("perKm");
        for (double v : {1.2, 0.0, 0.01, 3.75, 1000.0})
            QTest::newRow(qPrintable(QString::number(v))) << v;
    }
    void kmAndMiles()
    {
        QFETCH(double, perKm);
        // The second argument says whether the driver works in miles. With false the price passes
        // through both functions unchanged, which QCOMPARE can check without a tolerance of its
        // own.
        QCOMPARE(kmToSelectedDistancePrice(perKm, false), perKm);
        QCOMPARE(selectedDistancePriceToKm(perKm, false), perKm);
        const double perMile = kmToSelectedDistancePrice(perKm, true);
        // The way there and back needs the unrounded price per mile. Going back from the displayed
        // 1.93 would give about 1.1992 per km instead of 1.2, and the stored price would drift.
        QVERIFY(qAbs(selectedDistancePriceToKm(perMile, true) - perKm) < 1e-12);
        // 1.2 per km is 1.9312128 per mile, shown as 1.93.
        if (perKm == 1.2)
            QCOMPARE(formatMoneyRtl(perMile), u"1.93"_s);
    }

    // There are three outcomes: the answer is refused, it counts but a value can't be used, or it
    // gives both prices. Absent and null values fall back to 1.2 per km and 25 for the
    // certificate.
    void pricingAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cleaning");
        QTest::newRow("both") << QByteArray("{\"success\":true,\"price_per_km\":1.5,\"cleaning_certificate_price\":30}") << true << false << 1.5 << 30.0;
        // The two prices treat zero differently: a price per km must be above zero or it becomes
        // 1.2, while the certificate price is taken as sent, so 0 stays 0 and, in the next row, -5
        // stays -5.
        QTest::newRow("zero price") << QByteArray("{\"success\":true,\"price_per_km\":0,\"cleaning_certificate_price\":0}") << true << false << 1.2 << 0.0;
        QTest::newRow("negative") << QByteArray("{\"success\":true,\"price_per_km\":-2,\"cleaning_certificate_price\":-5}") << true << false << 1.2 << -5.0;
        QTest::newRow("absent") << QByteArray("{\"success\":true}") << true << false << 1.2 << 25.0;
        QTest::newRow("null") << QByteArray("{\"success\":true,\"price_per_km\":null,\"cleaning_certificate_price\":null}") << true << false << 1.2 << 25.0;
        // A price sent as text is not converted here: the answer counts, but it carries a failure.
        QTest::newRow("price as text") << QByteArray("{\"success\":true,\"price_per_km\":\"1.5\"}") << true << true << 1.2 << 25.0;
        QTest::newRow("success false") << QByteArray("{\"success\":false,\"price_per_km\":3}") << false << false << 1.2 << 25.0;
    }
    void pricingAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, counts);
        QFETCH(bool, fails);
        QFETCH(double, price);
        QFETCH(double, cleaning);
        const PricingAnswer answer = pricingAnswerFrom(QJsonDocument::fromJson(body).object());
        QCOMPARE(answer.counts, counts);
        QCOMPARE(answer.failure.has_value(), fails);
        // Prices are compared only for a usable answer; the numbers in the last two rows just fill
        // their columns.
        if (counts && !fails) {
            QCOMPARE(answer.pricePerKm, price);
            QCOMPARE(answer.cleaningCertificatePrice, cleaning);
        }
    }

    // --- joining ---

    void joinOutcomes_data()
    {
        // Status 0 means that no answer came, in which case the transport text holds the reason.
        // An empty order id stands for a failed join, and an empty banner key for a join that
        // needs no banner.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("orderId");   // empty: failed
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("bannerKey");
        QTest::newRow("joined") << 200 << QByteArray("{\"success\":true,\"order\":{\"order_id\":7401}}") << "" << "7401" << "en" << "";
        // The backend's message is matched without regard to case.
        QTest::newRow("invalid code, other case") << 400 << QByteArray("{\"message\":\"INVALID security CODE\"}") << "" << "" << "en"
                                                  << "invalidSecurityCode";
        // The same message as above in other capitals, but with German loaded it is not recognised
        // and ends in the general failure.
        QTest::newRow("invalid code in german") << 400 << QByteArray("{\"message\":\"Invalid Security Code\"}") << "" << "" << "de"
                                                << "failedToJoinOrder";
        QTest::newRow("not found") << 404 << QByteArray("{\"message\":\"Order not found\"}") << "" << "" << "en" << "orderNotFound";
        QTest::newRow("already") << 409 << QByteArray("{\"message\":\"You already have this order\"}") << "" << "" << "en"
                                 << "youAlreadyHaveThisOrder";
        QTest::newRow("500 not json") << 500 << QByteArray("<html>") << "" << "" << "en" << "failedToJoinOrder";
        QTest::newRow("success false, no message") << 200 << QByteArray("{\"success\":false}") << "" << "" << "en" << "failedToJoinOrder";
        // "success" alone doesn't make a join: without an order in the answer there is no id to go
        // on with.
        QTest::newRow("no order") << 200 << QByteArray("{\"success\":true}") << "" << "" << "en" << "failedToJoinOrder";
        QTest::newRow("200 not json") << 200 << QByteArray("oops") << "" << "" << "en" << "failedToJoinOrder";
        QTest::newRow("no connection") << 0 << QByteArray() << "Connection refused" << "" << "en" << "failedToJoinOrder";
    }
    void joinOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, transport);
        QFETCH(QString, orderId);
        QFETCH(QString, language);
        QFETCH(QString, bannerKey);
        // Loaded before the outcome is worked out, because the failure depends on the current
        // language.
        AppLocalizationsDelegate::load(QLocale(language));
        const JoinOutcome outcome = joinOutcomeOf(status, body, transport);
        QCOMPARE(outcome.orderId.value_or(QString()), orderId);
        if (!bannerKey.isEmpty())
            QCOMPARE(QString::fromUtf16(joinFailureBanner(outcome.failure).key), bannerKey);
        // A failed comparison above returns before this line; init() loads English again for the
        // next row in any case.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
    }

    // Codes are trimmed and put in capitals, so typing "  abc123 " is the same as "ABC123". Blanks
    // alone give an empty code.
    void securityCodeNormalised()
    {
        QCOMPARE(normalizedSecurityCode(u"  abc123 "_s), u"ABC123"_s);
        QCOMPARE(normalizedSecurityCode(u"   "_s), QString());
    }
};

// Starts only a QCoreApplication, so this test runs without a display; a widget or pixmap used
// here would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestDriverRequestRules)
#include "tst_driver_request_rules.moc"
