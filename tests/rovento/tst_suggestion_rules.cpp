// The rules of the AI order suggestions: the scoring table at its boundaries, which candidate
// is offered, the distance, the expected location failures, the 90 s rule, the query, the
// records' readings, the sheets' texts and the bid keypad.
#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/records/bid_request_record.h"
#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "modules/rovento/shell/suggestion_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace SuggestionRules;

namespace {

// Degrees of latitude per metre along a meridian of the mean earth.
constexpr double degreesPerMetre = 180.0 / (M_PI * Geo::meanEarthRadius);

// Candidates from northOfDriver() share this longitude, so the haversine shrinks to the difference
// in latitude and the metres put in come back out as distances.
const LatLng driverAt{52.5, 13.4};

// A candidate whose pickup lies `toPickup` metres north of the driver and whose delivery lies
// `trip` metres further north.
LastMileOpportunityRecord northOfDriver(QJsonValue orderId, double toPickup, double trip, double value)
{
    // One metre is about 0.000009 degrees here, so 1500 m north of latitude 52.5 puts the pickup
    // at about 52.5135.
    const double pickupLat = driverAt.latitude + toPickup * degreesPerMetre;
    // orderId is a QJsonValue so that a test can pass the id as a number or as text; both forms
    // must lead to the same order.
    return LastMileOpportunityRecord(QJsonObject{{"order_id", orderId},
                                                 {"pickup_lat", pickupLat},
                                                 {"pickup_lng", driverAt.longitude},
                                                 {"delivery_lat", pickupLat + trip * degreesPerMetre},
                                                 {"delivery_lng", driverAt.longitude},
                                                 {"total_price", value}});
}

// The keys of a keypad run: digits, and "<" for ⌫.
qint64 typed(const QString &keys)
{
    // The sum starts at 0. What a press returns is dropped here, so a refused digit shows only as
    // an unchanged sum.
    BidCents bid;
    for (QChar key : keys) {
        // digitValue() gives -1 for a character that is no digit, and pressDigit() refuses -1, so
        // a stray key in a run would change nothing.
        if (key == u'<')
            bid.pressBackspace();
        else
            bid.pressDigit(key.digitValue());
    }
    return bid.cents();
}

} // namespace

// QtTest calls the private slots itself: a slot ending in _data fills a table, and the slot of the
// same name then runs once per row. The class keeps no state between tests, so one can be added or
// moved without touching the others.
class TestSuggestionRules : public QObject {
    Q_OBJECT

private slots:
    // The score is the sum of three parts. The pickup gives 100 below 2 km, 50 below 5 km, else 0;
    // the trip gives 60 above 5 km, 30 above 2 km, else 0; the value gives 40 above 100, 20 above
    // 50, else 0. A distance or value exactly on a boundary gets the lower part.
    void scoreTable_data()
    {
        QTest::addColumn<double>("toPickup");
        QTest::addColumn<double>("trip");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("score");
        // 1500 m gives 100, 6000 m gives 60 and a value of 120 gives 40, together 200.
        QTest::newRow("near, long, dear: the highest score") << 1500.0 << 6000.0 << 120.0 << 200;
        // A trip and a value of 0 add nothing, so these rows show the pickup's part alone.
        QTest::newRow("pickup just under 2 km") << 1999.99 << 0.0 << 0.0 << 100;
        QTest::newRow("pickup exactly 2 km") << 2000.0 << 0.0 << 0.0 << 50;
        QTest::newRow("pickup just under 5 km") << 4999.99 << 0.0 << 0.0 << 50;
        QTest::newRow("pickup exactly 5 km") << 5000.0 << 0.0 << 0.0 << 0;
        // A pickup 9 km away scores 0, which leaves the trip's or the value's part alone in the
        // rows from here on.
        QTest::newRow("trip just over 5 km") << 9000.0 << 5000.01 << 0.0 << 60;
        QTest::newRow("trip exactly 5 km") << 9000.0 << 5000.0 << 0.0 << 30;
        QTest::newRow("trip just over 2 km") << 9000.0 << 2000.01 << 0.0 << 30;
        QTest::newRow("trip exactly 2 km") << 9000.0 << 2000.0 << 0.0 << 0;
        QTest::newRow("value just over 100") << 9000.0 << 0.0 << 100.01 << 40;
        QTest::newRow("value exactly 100") << 9000.0 << 0.0 << 100.0 << 20;
        QTest::newRow("value just over 50") << 9000.0 << 0.0 << 50.01 << 20;
        QTest::newRow("value exactly 50") << 9000.0 << 0.0 << 50.0 << 0;
        QTest::newRow("far, short and cheap") << 9000.0 << 100.0 << 10.0 << 0;
    }
    void scoreTable()
    {
        QFETCH(double, toPickup);
        QFETCH(double, trip);
        QFETCH(double, value);
        QTEST(scoreFor(toPickup, trip, value), "score");
    }

    void scoresFromPositions()
    {
        // The table above feeds distances straight in; here they are first worked out from
        // positions. 1500 m and 6000 m lie well away from the boundaries, so the tiny error of
        // going through degrees cannot tip the score, and the margin of 1 cm allows for it.
        const auto scored = scoreOpportunity(northOfDriver(8101, 1500, 6000, 120), driverAt);
        QVERIFY(scored);
        QCOMPARE(scored->score, 200);
        QVERIFY(std::fabs(scored->distanceToPickup - 1500) < 0.01);
        QVERIFY(std::fabs(scored->pickupToDelivery - 6000) < 0.01);
    }

    // A candidate gets no score at all, rather than a low one, when a position or the value cannot
    // be used. Missing is not the same as wrong: a missing longitude or value reads as 0 and still
    // scores, while a wrong type rules the candidate out.
    void unscorableCandidates_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<bool>("scored");
        // The control row: without changes the base candidate must score, or the failures below
        // would prove nothing.
        QTest::newRow("as it is") << QJsonObject{} << true;
        // A latitude of 0 counts as no position, so a missing latitude, which would read as 0, is
        // ruled out by the same result.
        QTest::newRow("pickup latitude 0") << QJsonObject{{"pickup_lat", 0}} << false;
        QTest::newRow("delivery latitude 0") << QJsonObject{{"delivery_lat", 0}} << false;
        QTest::newRow("pickup latitude missing") << QJsonObject{{"pickup_lat", QJsonValue::Null}} << false;
        // Numbers sent as text are not converted here, unlike order ids, where text of digits is
        // read as the number.
        QTest::newRow("pickup latitude as text") << QJsonObject{{"pickup_lat", "52.51"}} << false;
        QTest::newRow("delivery longitude as a flag") << QJsonObject{{"delivery_lng", true}} << false;
        QTest::newRow("value as text") << QJsonObject{{"total_price", "120"}} << false;
        QTest::newRow("pickup longitude missing: 0") << QJsonObject{{"pickup_lng", QJsonValue::Null}} << true;
        QTest::newRow("value missing: 0") << QJsonObject{{"total_price", QJsonValue::Null}} << true;
        // The value is a finite number of the right type and still gives no score, so checking the
        // type alone would not be enough.
        QTest::newRow("a latitude far off the globe") << QJsonObject{{"pickup_lat", 1e308}} << false;
    }
    void unscorableCandidates()
    {
        QFETCH(QJsonObject, changes);
        QJsonObject fields = northOfDriver(1, 1000, 3000, 60).fields();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // A null in the table is a marker for this loop: the key is taken out altogether. The
            // record never sees a JSON null, so these rows speak for missing keys only.
            if (it.value().isNull())
                fields.remove(it.key());
            else
                fields.insert(it.key(), it.value());
        }
        QTEST(scoreOpportunity(LastMileOpportunityRecord(fields), driverAt).has_value(), "scored");
    }

    void bestIsTheFirstOfTheHighest()
    {
        // The second candidate gets 100 + 30 + 20 = 150 and so does the third, so the order in the
        // list decides. The last one has a text for a latitude and must be passed over without
        // ending the search.
        const QList<LastMileOpportunityRecord> candidates{
            northOfDriver(1, 6000, 1000, 10),    // 0
            northOfDriver(2, 1000, 3000, 60),    // 150
            northOfDriver(3, 1500, 4000, 70),    // 150, listed later
            LastMileOpportunityRecord(QJsonObject{{"order_id", 4}, {"pickup_lat", "x"}}),
        };
        const auto best = bestOpportunity(candidates, driverAt, {});
        QVERIFY(best);
        QCOMPARE(best->orderIdNumber(), qint64(2));
        // The offered copy carries both distances; the list keeps its entries as they came.
        QVERIFY(std::fabs(best->distanceToPickup() - 1000) < 0.01);
        QVERIFY(std::fabs(best->pickupToDelivery() - 3000) < 0.01);
        QVERIFY(!candidates[1].fields().contains("distanceToPickup"_L1));
    }

    void mutedCandidatesAreLeftOut()
    {
        // The first scores 200 and the second 50, for its pickup between 2 and 5 km. Muting 1 must
        // therefore bring up the weaker one instead of ending with no offer.
        const QList<LastMileOpportunityRecord> candidates{northOfDriver(1, 1000, 6000, 120),
                                                          northOfDriver(u"2"_s, 4000, 1000, 10)};
        QCOMPARE(bestOpportunity(candidates, driverAt, {1})->orderIdNumber(), qint64(2));
        // A text id is the same order as the number.
        QVERIFY(!bestOpportunity(candidates, driverAt, {1, 2}));
        // A candidate scoring 0 is still offered: the best score starts below every score.
        QCOMPARE(bestOpportunity({northOfDriver(7, 9000, 10, 1)}, driverAt, {})->orderIdNumber(), qint64(7));
        // Without candidates there is nothing to offer, which the caller tells apart from an offer
        // that scores 0.
        QVERIFY(!bestOpportunity({}, driverAt, {}));
    }

    // An id has two readings: a number, with -1 when there is none, and a text for display that
    // keeps what came even when the number fails.
    void orderIds_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QJsonValue(8101) << qint64(8101) << "8101";
        QTest::newRow("text of digits") << QJsonValue("8102") << qint64(8102) << "8102";
        QTest::newRow("negative text") << QJsonValue("-7") << qint64(-7) << "-7";
        // The blank is not trimmed away: the number reading refuses the text, and the text reading
        // shows it unchanged.
        QTest::newRow("text with blanks") << QJsonValue(" 42") << qint64(-1) << " 42";
        QTest::newRow("text that is no number") << QJsonValue("ord-1") << qint64(-1) << "ord-1";
        // A fraction is refused rather than cut to 42, which could match another order.
        QTest::newRow("fraction") << QJsonValue(42.5) << qint64(-1) << "42.5";
        QTest::newRow("decimal text") << QJsonValue("42.0") << qint64(-1) << "42.0";
        QTest::newRow("flag") << QJsonValue(true) << qint64(-1) << "true";
        QTest::newRow("object") << QJsonValue(QJsonObject{}) << qint64(-1) << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1) << "";
        // Twenty digits exceed the largest qint64, 9,223,372,036,854,775,807, so the number fails
        // while the text keeps every digit.
        QTest::newRow("beyond 64 bits") << QJsonValue("99999999999999999999") << qint64(-1) << "99999999999999999999";
    }
    void orderIds()
    {
        QFETCH(QJsonValue, id);
        QJsonObject fields;
        // Undefined cannot be stored in a QJsonObject; it stands for a key that is not there, so
        // the key is left out.
        if (!id.isUndefined())
            fields.insert(u"order_id"_s, id);
        const LastMileOpportunityRecord record(fields);
        QTEST(record.orderIdNumber(), "number");
        QTEST(record.orderIdText(), "text");
    }

    void distanceIsTheHaversineOfTheMeanEarth()
    {
        // The formula as the backend's own clients write it.
        const auto reference = [](double lat1, double lng1, double lat2, double lng2) {
            const double rad = M_PI / 180;
            const double a = std::pow(std::sin((lat2 - lat1) * rad / 2), 2)
                             + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin((lng2 - lng1) * rad / 2), 2);
            // 12,742,000 m is twice the mean radius of 6,371,000 m; atan2 gives half the angle
            // between the points, so the doubling belongs in this factor.
            return 12'742'000 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
        };
        // The pairs cover a common case, two equal points, both hemispheres and the 180th
        // meridian. In the last one the longitudes differ by 359.8 degrees, yet the squared sine
        // of half of that equals the one for 0.2 degrees, so the distance is about 21.9 km and not
        // most of the way round.
        const double pairs[][4] = {{52.52, 13.405, 48.8566, 2.3522}, {0, 0, 0, 0}, {-33.9, 151.2, 51.5, -0.12}, {10, 179.9, 10, -179.9}};
        for (const auto &p : pairs)
            QVERIFY(std::fabs(calcDistanceMeters(p[0], p[1], p[2], p[3]) - reference(p[0], p[1], p[2], p[3])) < 1e-6);
        // Agreement with the formula above would not reveal an error common to both, so a known
        // distance, within 1 km, pins the size as well.
        QVERIFY(std::fabs(calcDistanceMeters(52.52, 13.405, 48.8566, 2.3522) - 877'464) < 1000);
    }

    // The error text alone decides, and upper and lower case count: "location service disabled" in
    // small letters is not expected, nor is an empty text.
    void expectedLocationFailures_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("expected");
        // The domain name sits in the middle of a longer sentence, so it has to be found inside
        // the text and not compared with the whole.
        QTest::newRow("platform domain") << "The operation couldn't be completed. (kCLErrorDomain error 1.)" << true;
        QTest::newRow("service off") << "Location service disabled" << true;
        QTest::newRow("refused") << "User denied permissions to access the device's location" << true;
        QTest::newRow("time-out") << "No position within the time limit" << false;
        QTest::newRow("other case") << "location service disabled" << false;
        QTest::newRow("empty") << "" << false;
    }
    void expectedLocationFailures()
    {
        QFETCH(QString, error);
        QTEST(isExpectedAiLocationFailure(error), "expected");
    }

    // The limit itself is free: 89,999 ms is too recent, 90,000 ms is not. A negative gap also
    // lies below the limit, so after the clock is set back the check stays blocked until the time
    // has caught up.
    void ninetySecondRule_data()
    {
        QTest::addColumn<qint64>("msecsSinceLast");
        QTest::addColumn<bool>("tooRecent");
        QTest::newRow("just now") << qint64(0) << true;
        QTest::newRow("89.999 s") << qint64(89'999) << true;
        QTest::newRow("90 s") << qint64(90'000) << false;
        QTest::newRow("two minutes") << qint64(120'000) << false;
        QTest::newRow("clock set back") << qint64(-5'000) << true;
    }
    void ninetySecondRule()
    {
        QFETCH(qint64, msecsSinceLast);
        // A fixed moment keeps the rows independent of when the test runs; both times are handed
        // in, so no real waiting is needed.
        const QDateTime last(QDate(2024, 6, 15), QTime(12, 0));
        QTEST(checkedTooRecently(last, last.addMSecs(msecsSinceLast)), "tooRecent");
        // Without an earlier check there is nothing to wait for, so the first one always goes
        // through.
        QVERIFY(!checkedTooRecently(std::nullopt, last));
    }

    // Kilometres become whole metres, rounded to the nearest: 2.3456 km is 2345.6 m and gives
    // 2346. What lies below 0 becomes 0, and 20,037,509 m is the ceiling.
    void radius_data()
    {
        QTest::addColumn<double>("kilometres");
        QTest::addColumn<qint64>("metres");
        QTest::newRow("default") << 10.0 << qint64(10'000);
        QTest::newRow("half a metre rounds up") << 0.0025 << qint64(3);
        QTest::newRow("a fraction of a kilometre") << 2.3456 << qint64(2346);
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("negative") << -3.0 << qint64(0);
        // NaN fails every comparison and may not be converted to an integer in C++, so it needs
        // its own way to 0.
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        // 1e300 km would overflow a qint64, so the ceiling has to apply before the conversion.
        QTest::newRow("huge") << 1e300 << qint64(20'037'509);
    }
    void radius()
    {
        QFETCH(double, kilometres);
        QTEST(radiusMeters(kilometres), "metres");
    }

    // Coordinates are written with the fewest digits that read back as the same double, and a
    // whole degree keeps its ".0". The last row needs 17 digits: cutting to a fixed count would
    // send another position.
    void query_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::newRow("shortest form") << 52.520008 << 13.404954
                                       << "/api/rovento/last-mile-opportunities?driver_id=2&lat=52.520008&lng=13.404954&radius=10000";
        QTest::newRow("whole degrees keep .0") << 52.0 << -13.0
                                               << "/api/rovento/last-mile-opportunities?driver_id=2&lat=52.0&lng=-13.0&radius=10000";
        QTest::newRow("a tenth") << 0.1 << 0.30000000000000004
                                 << "/api/rovento/last-mile-opportunities?driver_id=2&lat=0.1&lng=0.30000000000000004&radius=10000";
    }
    void query()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QTEST(opportunitiesPathAndQuery(2, {lat, lng}, 10'000), "pathAndQuery");
    }

    // The pickup comes in flat keys, the delivery as a nested object or as JSON text. With a
    // street the line is "street, city" and the zip is dropped; without one the pickup falls back
    // to "zip city".
    void addresses_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("pickup");
        QTest::addColumn<QString>("delivery");
        QTest::newRow("nothing") << QJsonObject{} << "" << "";
        QTest::newRow("street and city")
            << QJsonObject{{"pickup_street", "Potsdamer Platz 1"}, {"pickup_city", "Berlin"}, {"pickup_zip", "10785"},
                           {"deliveryAddress", QJsonObject{{"street", "Kastanienallee 12"}, {"city", "Berlin"}}}}
            << "Potsdamer Platz 1, Berlin" << "Kastanienallee 12, Berlin";
        QTest::newRow("street only")
            << QJsonObject{{"pickup_street", "Hof 2"}, {"deliveryAddress", QJsonObject{{"street", "Weg 3"}}}} << "Hof 2" << "Weg 3";
        QTest::newRow("zip and city, a number zip")
            << QJsonObject{{"pickup_city", "Berlin"}, {"pickup_zip", 10178}, {"deliveryAddress", QJsonObject{{"city", "Potsdam"}}}}
            << "10178 Berlin" << "Potsdam";
        QTest::newRow("a zip alone shows nothing") << QJsonObject{{"pickup_zip", "10178"}} << "" << "";
        QTest::newRow("city without zip") << QJsonObject{{"pickup_city", "Berlin"}} << "Berlin" << "";
        // The text is parsed like an object, and "address" stands in for a missing "street".
        QTest::newRow("delivery as JSON text, address alias")
            << QJsonObject{{"deliveryAddress", R"({"address": "Kantstraße 40", "city": "Berlin"})"}} << "" << "Kantstraße 40, Berlin";
        QTest::newRow("street wins over address")
            << QJsonObject{{"deliveryAddress", QJsonObject{{"street", "A"}, {"address", "B"}}}} << "" << "A";
        // Text that cannot be parsed gives an empty line; it is not shown raw, even where it looks
        // like an address.
        QTest::newRow("delivery text that is no JSON") << QJsonObject{{"deliveryAddress", "Kantstraße 40"}} << "" << "";
        QTest::newRow("delivery as a list") << QJsonObject{{"deliveryAddress", QJsonArray{"x"}}} << "" << "";
    }
    void addresses()
    {
        QFETCH(QJsonObject, fields);
        const LastMileOpportunityRecord record(fields);
        QTEST(pickupAddressText(record), "pickup");
        QTEST(deliveryAddressText(record), "delivery");
    }

    void vehicleTexts()
    {
        QCOMPARE(vehicleNameOf(std::nullopt), QString());
        // Both parts are trimmed before they are joined, so the blanks in the fields do not add to
        // the one between the names.
        QCOMPARE(vehicleNameOf(VehicleRecord(QJsonObject{{"make", " Mercedes"}, {"model", "Sprinter "}})), u"Mercedes Sprinter"_s);
        QCOMPARE(vehicleNameOf(VehicleRecord(QJsonObject{{"model", "Sprinter"}})), u"Sprinter"_s);
        // The dashboard's keys are not the suggestion's.
        QCOMPARE(vehicleNameOf(VehicleRecord(QJsonObject{{"vehicle_make", "MAN"}})), QString());

        // withDistances() hands the metres to the record, and the texts take them from there.
        // Value and distances stay plain numbers, so no unit or currency is settled at this point.
        const auto texts = suggestionTextsFor(
            LastMileOpportunityRecord(QJsonObject{{"order_id", 9}, {"total_price", 12.5}}).withDistances(800, 4200),
            VehicleRecord(QJsonObject{{"make", "Ford"}, {"model", "Transit"}, {"vehicle_type", "van"}, {"license_plate", "B-PV 1"}}));
        QCOMPARE(texts.orderId, u"9"_s);
        QCOMPARE(texts.orderValue, 12.5);
        QCOMPARE(texts.distanceToPickup, 800.0);
        QCOMPARE(texts.tripLength, 4200.0);
        QCOMPARE(texts.vehicleName, u"Ford Transit"_s);
        QCOMPARE(texts.vehicleType, u"van"_s);
        QCOMPARE(texts.licensePlate, u"B-PV 1"_s);
    }

    // Upper and lower case do not matter, but the whole name must match: "refrigerated_van"
    // contains "van" and still gets the box, as does an empty type.
    void vehicleIcons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("codepoint");
        QTest::newRow("car") << "car" << 0xe531;
        QTest::newRow("motorcycle: a car") << "Motorcycle" << 0xe531;
        QTest::newRow("van: a bus") << "VAN" << 0xe530;
        QTest::newRow("bicycle: a person in a circle") << "bicycle" << 0xe853;
        QTest::newRow("truck: a box") << "truck" << int(VelkaroIcons::inventory.codepoint);
        QTest::newRow("a catalog type: a box") << "refrigerated_van" << int(VelkaroIcons::inventory.codepoint);
        QTest::newRow("none: a box") << "" << int(VelkaroIcons::inventory.codepoint);
    }
    void vehicleIcons()
    {
        QFETCH(QString, type);
        QTEST(int(vehicleChipIcon(type).codepoint), "codepoint");
    }

    // The sum is held in cents: a digit multiplies it by 10 and adds itself, ⌫ divides it by 10
    // and drops the rest. Digits are taken only while the sum is below 1,000,000, which makes
    // 9,999,999 the highest sum that can be typed.
    void keypad_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("1 2 3 4") << "1234" << qint64(1234);
        QTest::newRow("then ⌫") << "1234<" << qint64(123);
        QTest::newRow("⌫ at 0") << "<" << qint64(0);
        QTest::newRow("leading zeros") << "0012" << qint64(12);
        QTest::newRow("all gone") << "12<<<" << qint64(0);
        QTest::newRow("999,999 takes one more") << "9999999" << qint64(9'999'999);
        QTest::newRow("nothing past 9,999,999") << "99999999" << qint64(9'999'999);
        // Seven keys reach 1,000,000; the 5 is then ignored, although the result would have no
        // more digits than the ignored 9 of the row above.
        QTest::newRow("from 1,000,000 digits are ignored") << "10000005" << qint64(1'000'000);
        // The eighth 9 is ignored, ⌫ takes 9,999,999 down to 999,999, and the 1 then makes
        // 9,999,991.
        QTest::newRow("⌫ frees a place again") << "99999999<1" << qint64(9'999'991);
    }
    void keypad()
    {
        QFETCH(QString, keys);
        QTEST(typed(keys), "cents");
    }

    void keypadDollars()
    {
        BidCents bid;
        // A sum of 0 is no bid, so sending stays blocked until a digit other than 0 has been
        // typed.
        QVERIFY(!bid.canSubmit());
        for (int digit : {1, 2, 3, 4})
            bid.pressDigit(digit);
        QCOMPARE(bid.dollars(), 12.34);
        QVERIFY(bid.canSubmit());
        // A digit outside 0 to 9 is refused with false and must leave the sum alone; the last line
        // checks that.
        QVERIFY(!bid.pressDigit(10));
        QVERIFY(!bid.pressDigit(-1));
        QCOMPARE(bid.cents(), qint64(1234));
    }

    void bidTexts()
    {
        QCOMPARE(refusalText(409), u"Exception: HTTP 409"_s);
        QCOMPARE(bidFailedMessage(refusalText(409)), u"Bid failed: Exception: HTTP 409"_s);
        // The amount arrives as finished text, so these messages do no formatting; two blanks
        // stand before it here, one in the accepted message.
        QCOMPARE(bidSubmittedMessage(u"8102"_s, u"$12.34"_s), u"Bid submitted for Order #8102  $12.34 🎯"_s);
        QCOMPARE(orderAcceptedMessage(u"8101"_s, u"$12.34"_s), u"Order #8101 accepted! $12.34 🎯"_s);
        // The price mode is not set here, yet "total" must be in the body. The amount goes out in
        // dollars, not in the keypad's cents.
        BidRequestRecord bid;
        bid.driverId = 2;
        bid.driverUsername = u"demo-driver"_s;
        bid.bidAmount = 12.34;
        bid.vehicleType = u"van"_s;
        bid.message = u"AI suggestion"_s;
        const QJsonObject body = bid.toJson().toObject();
        // Comparing whole objects also fails on a key too many, so a new field in the body has to
        // be added here.
        QCOMPARE(body, (QJsonObject{{"driver_id", 2}, {"driver_username", "demo-driver"}, {"bid_amount", 12.34},
                                    {"price_mode", "total"}, {"vehicle_type", "van"}, {"message", "AI suggestion"}}));
    }

    void opportunitiesReply()
    {
        // Entries that are no objects are skipped and the others keep their order. A missing list,
        // or one of the wrong type, reads as empty.
        const QJsonObject reply{{"opportunities", QJsonArray{QJsonObject{{"order_id", 1}}, "x", 3, QJsonObject{{"order_id", 2}}}}};
        const auto list = LastMileOpportunityRecord::listFromReply(reply);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1].orderIdNumber(), qint64(2));
        QVERIFY(LastMileOpportunityRecord::listFromReply(QJsonObject{{"opportunities", QJsonObject{}}}).isEmpty());
        QVERIFY(LastMileOpportunityRecord::listFromReply(QJsonObject{}).isEmpty());
    }

    // The answer may be a bare list or an envelope around one. Unlike the opportunities, an answer
    // without a list is kept apart from an empty list: the first gives no value, the second a list
    // of 0.
    void auctionsReply_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("count");   // -1: no list
        QTest::newRow("a list") << QByteArray(R"([{"id": 501, "order_id": 8102}, 7])") << 1;
        QTest::newRow("an envelope") << QByteArray(R"({"success": true, "auctions": [{"id": "501", "order_id": "8102"}]})") << 1;
        QTest::newRow("an empty list") << QByteArray(R"({"auctions": []})") << 0;
        QTest::newRow("an envelope without a list") << QByteArray(R"({"success": true})") << -1;
        QTest::newRow("a refusal") << QByteArray(R"({"success": false, "message": "no"})") << -1;
        QTest::newRow("auctions not a list") << QByteArray(R"({"auctions": {"id": 1}})") << -1;
        // Text that is no JSON leaves fromJson() with a null document, which must also count as no
        // list.
        QTest::newRow("no JSON") << QByteArray("<html>") << -1;
    }
    void auctionsReply()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, count);
        const auto list = AuctionRecord::listFromReply(QJsonDocument::fromJson(answer));
        QCOMPARE(list ? int(list->size()) : -1, count);
        // Both rows with one entry hold the same auction, once in numbers and once in text, so
        // they must read alike.
        if (count == 1) {
            QCOMPARE(list->first().id().value_or(-1), qint64(501));
            QCOMPARE(list->first().orderIdText(), u"8102"_s);
        }
    }

    void auctionIds()
    {
        QCOMPARE(AuctionRecord(QJsonObject{{"id", "12"}}).id().value_or(-1), qint64(12));
        QVERIFY(!AuctionRecord(QJsonObject{{"id", "a12"}}).id());
        QVERIFY(!AuctionRecord(QJsonObject{{"id", 1.5}}).id());
        // A missing order id gives no value here, whereas the opportunity record gives an empty
        // text.
        QVERIFY(!AuctionRecord(QJsonObject{}).orderIdText());
    }
};

// The rules need no window, so a QCoreApplication is enough and the test runs without a display.
// The .moc below is needed because the Q_OBJECT class stands in a .cpp.
QTEST_GUILESS_MAIN(TestSuggestionRules)
#include "tst_suggestion_rules.moc"
