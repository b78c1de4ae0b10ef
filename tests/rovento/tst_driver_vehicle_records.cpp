// The vehicle record's readings, the body a save sends, the user id the vehicles are filed
// under, and the wizard's rules (sections, shares, temperatures, map values).
#include "modules/rovento/records/vehicle_body.h"
#include "modules/rovento/records/vehicle_record.h"
#include "modules/rovento/vehicles/vehicle_requests.h"
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using VehicleWizardRules::SectionKind;

namespace {

// The year is fixed at 2026 rather than read from the clock, so rows that expect the context's
// year as a fallback give the same result whenever the tests run.
VehicleBody::Context bodyContext(bool primary = false)
{
    return VehicleBody::Context{u"demo-driver"_s, primary, 2026};
}

} // namespace

// Qt Test calls a slot ending in _data first to build a table, then runs the slot of the same name
// once for each row. A column name in addColumn and its QFETCH must match in both name and type,
// or the test aborts at run time.
class TestDriverVehicleRecords : public QObject {
    Q_OBJECT

private slots:
    // Just three values count as set: the number 1, the boolean true and the text "1". The rows
    // for 2 and for the text "true" guard against a looser reading, such as "not zero" or "not
    // empty".
    void flagsReadOneWay_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("one") << QJsonValue(1) << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text one") << QJsonValue(u"1"_s) << true;
        QTest::newRow("zero") << QJsonValue(0) << false;
        QTest::newRow("two") << QJsonValue(2) << false;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("text true") << QJsonValue(u"true"_s) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    // Each value is checked twice, once by flagSet directly and once through a record that holds
    // it as is_primary_vehicle, so the static reading and the record's own reading can't drift
    // apart.
    void flagsReadOneWay()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, set);
        QCOMPARE(VehicleRecord::flagSet(value), set);
        QJsonObject fields;
        // In Qt's JSON classes an undefined value means an absent key. The "absent" row therefore
        // tests a record without the key, while the "null" row stores a real null under it.
        if (!value.isUndefined())
            fields.insert(u"is_primary_vehicle"_s, value);
        QCOMPARE(VehicleRecord(fields).isPrimary(), set);
    }

    void aliasesCountOnlyWithoutTheMainKey()
    {
        // This record has none of the main keys, so each reading has to come from its alias. The
        // year and the id are stored as numbers here and are still expected as text: 2019 becomes
        // "2019" and 77 becomes "77".
        const VehicleRecord older(QJsonObject{{u"make"_s, u"Volvo"_s}, {u"model"_s, u"FL"_s}, {u"year"_s, 2019},
                                              {u"licensePlate"_s, u"AB-1"_s}, {u"vehicleType"_s, u"frozen"_s},
                                              {u"vehicle_id"_s, 77}, {u"frontLicensePlatePhoto"_s, u"https://x/f.jpg"_s}});
        QCOMPARE(older.makeWithAlias(), u"Volvo"_s);
        QCOMPARE(older.modelWithAlias(), u"FL"_s);
        QCOMPARE(older.yearWithAlias(), u"2019"_s);
        QCOMPARE(older.plateWithAlias(), u"AB-1"_s);
        QCOMPARE(older.typeWithAlias(), u"frozen"_s);
        QCOMPARE(older.idOrVehicleIdText(), u"77"_s);
        QCOMPARE(older.frontLicensePlatePhoto(), u"https://x/f.jpg"_s);
        // A photo with neither key present tests as not set, rather than being filled from the
        // front photo beside it.
        QVERIFY(!older.rearLicensePlatePhoto());
        // With both keys present the main one wins: vehicle_make hides make, and id hides
        // vehicle_id, so the result is "5" and not "6".
        const VehicleRecord both(
            QJsonObject{{u"vehicle_make"_s, u"Kenworth"_s}, {u"make"_s, u"Volvo"_s}, {u"id"_s, u"5"_s}, {u"vehicle_id"_s, 6}});
        QCOMPARE(both.makeWithAlias(), u"Kenworth"_s);
        QCOMPARE(both.idOrVehicleIdText(), u"5"_s);
    }

    // The sections may arrive as a JSON array or as the text of one. Both forms must give equal
    // lists, so that callers needn't know which form a record holds.
    void sectionsReadFromAListOrItsText()
    {
        const QJsonArray list{QJsonObject{{u"name"_s, u"A"_s}, {u"percentage"_s, 60}},
                              QJsonObject{{u"name"_s, u"B"_s}, {u"percentage"_s, 40}}};
        const VehicleRecord asList(QJsonObject{{u"vehicle_sections"_s, list}});
        const VehicleRecord asText(
            QJsonObject{{u"vehicle_sections"_s, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}});
        QCOMPARE(asList.sections(), asText.sections());
        QCOMPARE(asList.sections().size(), 2);
        QVERIFY(asText.hasSectionList());
        // Text that doesn't parse as JSON counts as no list. That matters to callers that tell a
        // missing list from an empty one, as sectionsFromStored does.
        QVERIFY(!VehicleRecord(QJsonObject{{u"vehicle_sections"_s, u"not json"_s}}).hasSectionList());
    }

    // An empty input shows which keys are sent in every case and what they default to. The order
    // has to be checked on the ordered body itself, because QJsonObject sorts its keys and would
    // lose it.
    void theBodyTakesItsKeysInOrder()
    {
        const Json::Ordered body = VehicleBody::make({}, bodyContext(true));
        // The list is exact, so it also proves what is left out: with no input there is no
        // cargoLength, no cargoHeight and no minTemperature. A key added to the body has to be
        // added here at its place.
        const QStringList expected{
            u"user_id"_s, u"vehicle_make"_s, u"vehicle_model"_s, u"vehicle_year"_s, u"license_plate"_s, u"vin"_s,
            u"cargo_capacity"_s, u"cargo_unit"_s, u"payload_capacity"_s, u"payload_unit"_s, u"license_state"_s,
            u"country"_s, u"front_license_plate_photo"_s, u"rear_license_plate_photo"_s,
            u"vehicle_registration_image_url"_s, u"insurance_proof_image_url"_s, u"dimensionUnit"_s,
            u"temperatureUnit"_s, u"isFoodSafe"_s, u"hasHazmatCertification"_s, u"hasCargoInsurance"_s,
            u"hazmatCertificateUrl"_s, u"cargoInsuranceCertificateUrl"_s, u"vehicleType"_s,
            u"averageFuelConsumption"_s, u"fuelConsumptionUnit"_s, u"sectionalLoadingEnabled"_s,
            u"numberOfSections"_s, u"vehicleSections"_s, u"is_primary_vehicle"_s};
        QCOMPARE(body.keys(), expected);
        const QJsonObject read = body.toObject();
        // A missing make is sent as an explicit null and its key stays, unlike an empty cargo
        // length, which drops its key altogether.
        QCOMPARE(read.value("vehicle_make"_L1), QJsonValue(QJsonValue::Null));
        // No year was given, so the context's 2026 is used, and it is sent as text rather than as
        // a number.
        QCOMPARE(read.value("vehicle_year"_L1), QJsonValue(u"2026"_s));
        QCOMPARE(read.value("cargo_capacity"_L1), QJsonValue(QJsonValue::Null));
        QCOMPARE(read.value("cargo_unit"_L1), QJsonValue(u"ft³"_s));
        QCOMPARE(read.value("payload_unit"_L1), QJsonValue(u"lbs"_s));
        QCOMPARE(read.value("license_state"_L1), QJsonValue(u"CA"_s));
        QCOMPARE(read.value("country"_L1), QJsonValue(u"United States"_s));
        QCOMPARE(read.value("dimensionUnit"_L1), QJsonValue(u"ft"_s));
        QCOMPARE(read.value("temperatureUnit"_L1), QJsonValue(u"°C"_s));
        // Missing flags default to the number 0, not to false. QJsonValue compares types as well
        // as values, so a change to a boolean default would fail here.
        QCOMPARE(read.value("isFoodSafe"_L1), QJsonValue(0));
        QCOMPARE(read.value("fuelConsumptionUnit"_L1), QJsonValue(u"MPG"_s));
        QCOMPARE(read.value("sectionalLoadingEnabled"_L1), QJsonValue(0));
        QCOMPARE(read.value("numberOfSections"_L1), QJsonValue(1));
        // The primary flag follows the context and not the vehicle's own fields, which are empty
        // in both calls: true gives 1 and false gives 0.
        QCOMPARE(read.value("is_primary_vehicle"_L1), QJsonValue(1));
        QCOMPARE(VehicleBody::make({}, bodyContext(false)).toObject().value("is_primary_vehicle"_L1), QJsonValue(0));
    }

    // Each row puts one value under one input key and names the body key it should come out under.
    // The two keys differ where the input uses the other spelling, such as cargoCapacity going to
    // cargo_capacity.
    void theBodyReadsNumbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("given");
        QTest::addColumn<QString>("bodyKey");
        QTest::addColumn<QJsonValue>("sent");
        // Zero is a value of its own and is sent as "0.0". Treating it as missing would turn it
        // into a null.
        QTest::newRow("capacity 0") << u"cargoCapacity"_s << QJsonValue(u"0"_s) << u"cargo_capacity"_s << QJsonValue(u"0.0"_s);
        QTest::newRow("capacity stored") << u"cargo_capacity"_s << QJsonValue(2400) << u"cargo_capacity"_s
                                         << QJsonValue(u"2400.0"_s);
        QTest::newRow("capacity decimals") << u"payloadCapacity"_s << QJsonValue(u"1234.56"_s) << u"payload_capacity"_s
                                           << QJsonValue(u"1234.56"_s);
        // A capacity that can't be read as a number becomes null, but its key is still sent.
        QTest::newRow("capacity unreadable") << u"cargoCapacity"_s << QJsonValue(u"lots"_s) << u"cargo_capacity"_s
                                             << QJsonValue(QJsonValue::Null);
        QTest::newRow("length") << u"cargoLength"_s << QJsonValue(u"12"_s) << u"cargoLength"_s << QJsonValue(u"12.0"_s);
        QTest::newRow("stored height") << u"cargo_height"_s << QJsonValue(2.5) << u"cargoHeight"_s << QJsonValue(u"2.5"_s);
        // Undefined is what QJsonObject::value gives for a key that isn't there, so this row
        // proves that an empty length leaves cargoLength out of the body instead of sending a null
        // or an empty text.
        QTest::newRow("empty length") << u"cargoLength"_s << QJsonValue(u""_s) << u"cargoLength"_s
                                      << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("min temperature") << u"minTemperature"_s << QJsonValue(u"-20"_s) << u"minTemperature"_s
                                         << QJsonValue(u"-20.0"_s);
        QTest::newRow("year") << u"vehicleYear"_s << QJsonValue(u"2021"_s) << u"vehicle_year"_s << QJsonValue(u"2021"_s);
        // A year that isn't a whole number falls back to the context's year instead of being sent
        // as typed; the row of blanks below ends the same way.
        QTest::newRow("year not whole") << u"vehicleYear"_s << QJsonValue(u"20x1"_s) << u"vehicle_year"_s
                                        << QJsonValue(u"2026"_s);
        QTest::newRow("year blanks") << u"vehicleYear"_s << QJsonValue(u"   "_s) << u"vehicle_year"_s
                                     << QJsonValue(u"2026"_s);
        // Flags that are given pass through with their type unchanged: the number 1 stays 1, and
        // in the next row true stays true. Just the missing ones get the default 0.
        QTest::newRow("flag as given") << u"isFoodSafe"_s << QJsonValue(1) << u"isFoodSafe"_s << QJsonValue(1);
        QTest::newRow("stored flag") << u"has_cargo_insurance"_s << QJsonValue(true) << u"hasCargoInsurance"_s
                                     << QJsonValue(true);
    }
    void theBodyReadsNumbers()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, given);
        QFETCH(QString, bodyKey);
        QFETCH(QJsonValue, sent);
        // The default context has primary false and the year 2026, which is where the expected
        // "2026" of the two bad year rows comes from.
        const QJsonObject body = VehicleBody::make(QJsonObject{{key, given}}, bodyContext()).toObject();
        QCOMPARE(body.value(bodyKey), sent);
    }

    // A record in its stored spelling must be accepted as input too, so that a vehicle read
    // earlier can be saved again. Type and sections change to camel case on the way, while make,
    // cargo unit and license state keep their record keys.
    void aStoredRecordConvertsAgain()
    {
        const QJsonArray sections{QJsonObject{{u"name"_s, u"Tank 1"_s}, {u"percentage"_s, 100}}};
        const QJsonObject stored{{u"id"_s, 9}, {u"vehicle_make"_s, u"Heil"_s}, {u"vehicle_type"_s, u"milk_tanker"_s},
                                 {u"cargo_unit"_s, u"m³"_s}, {u"vehicle_sections"_s, sections},
                                 {u"number_of_sections"_s, 1}, {u"license_state"_s, u"TX"_s}};
        const QJsonObject body = VehicleBody::make(stored, bodyContext()).toObject();
        QCOMPARE(body.value("vehicle_make"_L1).toString(), u"Heil"_s);
        QCOMPARE(body.value("vehicleType"_L1).toString(), u"milk_tanker"_s);
        QCOMPARE(body.value("cargo_unit"_L1).toString(), u"m³"_s);
        QCOMPARE(body.value("license_state"_L1).toString(), u"TX"_s);
        QCOMPARE(body.value("vehicleSections"_L1).toArray(), sections);
        // The record's own id is not carried into the body, although it was part of the input.
        QVERIFY(!body.contains("id"_L1));
        // The camel case key wins over the record key.
        QJsonObject both = stored;
        both.insert(u"vehicleMake"_s, u"Brenner"_s);
        QCOMPARE(VehicleBody::make(both, bodyContext()).toObject().value("vehicle_make"_L1).toString(), u"Brenner"_s);
    }

    // The text is the shortest that still names the same double, has at least one decimal and
    // never uses an exponent in these rows: 500 gives "500.0" and 1234.56 stays "1234.56".
    void decimalTextIsShortest_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 500.0 << u"500.0"_s;
        QTest::newRow("decimals") << 1234.56 << u"1234.56"_s;
        QTest::newRow("zero") << 0.0 << u"0.0"_s;
        // Negative zero loses its sign, since "-0.0" would otherwise reach the body for a plain
        // zero.
        QTest::newRow("negative zero") << -0.0 << u"0.0"_s;
        QTest::newRow("small") << 0.1 << u"0.1"_s;
        // Common number formatting would switch to "1e+21" at this size; the digits are expected
        // written out in full.
        QTest::newRow("big") << 1e21 << u"1000000000000000000000.0"_s;
        // Infinity has no decimal text, so the result is empty rather than a word such as "inf".
        QTest::newRow("not finite") << qInf() << QString();
    }
    void decimalTextIsShortest()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(VehicleBody::decimalText(value), text);
    }

    // The rows fix the order of sources: the rovento_username preference, then the username in the
    // user data, then user_id, then userId, and the username preference after those. A source that
    // is refused passes the choice on to the next one.
    void theUserIdFollowsTheSaveOrder_data()
    {
        QTest::addColumn<QString>("roventoUsername");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QJsonObject>("userData");
        QTest::addColumn<QString>("expected");
        const QJsonObject spaced{{u"username"_s, u"Demo Driver"_s}, {u"userId"_s, 42}};
        QTest::newRow("stored driver name first") << u"drv"_s << u"other"_s << spaced << u"drv"_s;
        QTest::newRow("user data name") << QString() << u"other"_s << QJsonObject{{u"username"_s, u"demo"_s}} << u"demo"_s;
        // "Demo Driver" contains a blank and so is not taken as an id. The number 42 under userId
        // is used instead and comes out as text.
        QTest::newRow("a name with a blank gives the id") << QString() << QString() << spaced << u"42"_s;
        QTest::newRow("user_id before userId")
            << QString() << QString() << QJsonObject{{u"user_id"_s, u"7"_s}, {u"userId"_s, u"8"_s}} << u"7"_s;
        // The display name fails for its blank, and "temp-user" is refused under userId and under
        // id alike, so the stored username is what remains.
        QTest::newRow("fallback data refused")
            << QString() << u"stored"_s
            << QJsonObject{{u"username"_s, u"Demo Driver"_s}, {u"userId"_s, u"temp-user"_s}, {u"id"_s, u"temp-user"_s}}
            << u"stored"_s;
        // When every source is empty or refused there is no id at all. The caller has to handle
        // that case, as no made-up id is returned.
        QTest::newRow("nothing") << QString() << QString()
                                 << QJsonObject{{u"userId"_s, u"temp-user"_s}, {u"username"_s, u""_s}} << QString();
    }
    void theUserIdFollowsTheSaveOrder()
    {
        QFETCH(QString, roventoUsername);
        QFETCH(QString, username);
        QFETCH(QJsonObject, userData);
        QFETCH(QString, expected);
        FakePreferenceStore preferences;
        // An empty column leaves the preference unset, so these rows cover a missing key and not a
        // stored empty text.
        if (!roventoUsername.isEmpty())
            preferences.setString(u"rovento_username"_s, roventoUsername);
        if (!username.isEmpty())
            preferences.setString(u"username"_s, username);
        const std::optional<QString> id = VehicleRequests::resolveUserId(preferences, userData);
        QCOMPARE(id.value_or(QString()), expected);
        // value_or above would hide the difference between no id and an empty one. This line
        // demands that an empty result is really an empty optional.
        QCOMPARE(id.has_value(), !expected.isEmpty());
    }

    // The default sections depend on the kind alone, and several types share one kind. Note that
    // grain_tanker gives hoppers in spite of the word tanker in it, so the kind can't be told from
    // that word.
    void sectionDefaultsFollowTheKind_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("shares");
        const QStringList hoppers{u"Front Hopper"_s, u"Middle Hopper"_s, u"Rear Hopper"_s};
        const QStringList tanks{u"Tank 1"_s, u"Tank 2"_s, u"Tank 3"_s};
        const QStringList plain{u"Front Section"_s, u"Rear Section"_s};
        QTest::newRow("grain tanker is a hopper") << u"grain_tanker"_s << int(SectionKind::hopper) << hoppers
                                                  << QList<double>{25, 50, 25};
        QTest::newRow("grain tipper") << u"grain_tipper"_s << int(SectionKind::hopper) << hoppers
                                      << QList<double>{25, 50, 25};
        // Three equal shares don't divide 100 evenly at two decimals, so the last one takes the
        // remainder: 33.33 + 33.33 + 33.34 = 100.
        QTest::newRow("milk tanker") << u"milk_tanker"_s << int(SectionKind::tank) << tanks
                                     << QList<double>{33.33, 33.33, 33.34};
        QTest::newRow("liquid food") << u"liquid_food"_s << int(SectionKind::tank) << tanks
                                     << QList<double>{33.33, 33.33, 33.34};
        QTest::newRow("refrigerated") << u"refrigerated"_s << int(SectionKind::plain) << plain << QList<double>{50, 50};
        QTest::newRow("no type") << QString() << int(SectionKind::plain) << plain << QList<double>{50, 50};
    }
    void sectionDefaultsFollowTheKind()
    {
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, shares);
        // The table uses an empty text for "no type", and it is turned into an empty optional here
        // because that is how the rules express a missing type.
        const std::optional<QString> given = type.isEmpty() ? std::nullopt : std::optional(type);
        QCOMPARE(int(VehicleWizardRules::sectionKindFor(given)), kind);
        const QList<QJsonObject> sections = VehicleWizardRules::defaultSections(SectionKind(kind));
        QCOMPARE(sections.size(), names.size());
        double total = 0;
        for (qsizetype i = 0; i < sections.size(); ++i) {
            QCOMPARE(sections.at(i).value("name"_L1).toString(), names.at(i));
            QCOMPARE(sections.at(i).value("percentage"_L1).toDouble(), shares.at(i));
            // Positions count from 0 and are numbers, while ids count from 1 and are text. The
            // first section thus has position 0 and id "1".
            QCOMPARE(sections.at(i).value("position"_L1).toInt(), int(i));
            QCOMPARE(sections.at(i).value("id"_L1).toString(), QString::number(i + 1));
            total += shares.at(i);
        }
        // The default shares must add up to a total the wizard accepts, otherwise a new vehicle
        // would start out with a total marked as off.
        QVERIFY(!VehicleWizardRules::totalIsOff(total));
    }

    void sharesAndCapacity_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("capacity");
        QTest::addColumn<bool>("over");
        // A sum may pass 100 % by half a percent. 205 of 1000 is 20.5 %, and 80 + 20.5 = 100.5 is
        // still accepted; 206 gives 100.6 and is refused.
        QTest::newRow("205 of 1000 beside 80 %") << 80.0 << 205.0 << 1000.0 << false;
        QTest::newRow("206 of 1000 beside 80 %") << 80.0 << 206.0 << 1000.0 << true;
        QTest::newRow("anything beside 120 %") << 120.0 << 1.0 << 1000.0 << true;
        // With a capacity of 0 an amount has no meaningful share, and a plain division would give
        // infinity. The addition is expected to pass, even beside sections that already hold 100
        // %.
        QTest::newRow("no capacity") << 100.0 << 500.0 << 0.0 << false;
    }
    void sharesAndCapacity()
    {
        QFETCH(double, total);
        QFETCH(double, amount);
        QFETCH(double, capacity);
        QFETCH(bool, over);
        const double share = VehicleWizardRules::shareOfAmount(amount, capacity);
        QCOMPARE(VehicleWizardRules::addExceedsCapacity(total, share), over);
    }

    void editingKeepsRoomForItsOwnShare()
    {
        // Others hold 70 %: 30 % (300 of 1000) is free, and up to 30.5 % passes.
        const double free = VehicleWizardRules::freeShare(70);
        QCOMPARE(free, 30.0);
        QVERIFY(VehicleWizardRules::editExceedsCapacity(VehicleWizardRules::shareOfAmount(500, 1000), free));
        QVERIFY(!VehicleWizardRules::editExceedsCapacity(VehicleWizardRules::shareOfAmount(305, 1000), free));
        QVERIFY(VehicleWizardRules::editExceedsCapacity(VehicleWizardRules::shareOfAmount(306, 1000), free));
        // Sections that already exceed 100 % leave no free share; the result stops at 0 and
        // doesn't become -20.
        QCOMPARE(VehicleWizardRules::freeShare(120), 0.0);
        // Stored shares are held between 0.1 and 100, so a section can neither vanish at 0 nor
        // claim more than the whole vehicle.
        QCOMPARE(VehicleWizardRules::storedShare(0.0), 0.1);
        QCOMPARE(VehicleWizardRules::storedShare(250.0), 100.0);
    }

    // Two limits are at work, and the one for "off" is the tighter. A total of 99.6 is off but
    // gives no warning, while 98 and 101.5 are both off and warned about.
    void theTotalLineWarnsOutsideItsBand_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("off");
        QTest::addColumn<bool>("warning");
        QTest::newRow("99.6") << 99.6 << 2 << true << false;
        QTest::newRow("98") << 98.0 << 2 << true << true;
        QTest::newRow("100") << 100.0 << 3 << false << false;
        QTest::newRow("101.5") << 101.5 << 2 << true << true;
        // A total of 0 is far outside the band, but with no sections there is nothing to warn
        // about. That is why totalNeedsWarning takes the count as well.
        QTest::newRow("empty") << 0.0 << 0 << true << false;
    }
    void theTotalLineWarnsOutsideItsBand()
    {
        QFETCH(double, total);
        QFETCH(int, count);
        QFETCH(bool, off);
        QFETCH(bool, warning);
        QCOMPARE(VehicleWizardRules::totalIsOff(total), off);
        QCOMPARE(VehicleWizardRules::totalNeedsWarning(total, count), warning);
    }

    // The two questions are separate: bakery and dry goods need dimensions without temperatures,
    // and grain tippers need neither. In these rows a type that asks for temperatures also asks
    // for dimensions.
    void typesAskForDimensionsAndTemperatures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("dimensions");
        QTest::addColumn<bool>("temperature");
        QTest::newRow("refrigerated") << u"refrigerated"_s << true << true;
        QTest::newRow("meat") << u"meat"_s << true << true;
        QTest::newRow("temperature controlled") << u"temperature_controlled"_s << true << true;
        QTest::newRow("bakery") << u"bakery"_s << true << false;
        QTest::newRow("dry goods") << u"dry_goods"_s << true << false;
        // A stored vehicle may carry the English label instead of the type's key, and both have to
        // lead to the same answers.
        QTest::newRow("stored English label") << u"Frozen Transport"_s << true << true;
        QTest::newRow("grain tipper") << u"grain_tipper"_s << false << false;
        QTest::newRow("none") << QString() << false << false;
    }
    void typesAskForDimensionsAndTemperatures()
    {
        QFETCH(QString, type);
        QFETCH(bool, dimensions);
        QFETCH(bool, temperature);
        const std::optional<QString> given = type.isEmpty() ? std::nullopt : std::optional(type);
        QCOMPARE(VehicleWizardRules::requiresDimensions(given), dimensions);
        QCOMPARE(VehicleWizardRules::requiresTemperature(given), temperature);
    }

    // Converted ends are whole degrees. 24 °C is 75.2 °F and becomes 75, whereas -20 and 5 °C
    // convert exactly to -4 and 41 and so survive the way back.
    void temperatureRanges_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<bool>("toFahrenheit");
        QTest::addColumn<double>("newMin");
        QTest::addColumn<double>("newMax");
        QTest::newRow("defaults to °F") << -20.0 << 5.0 << true << -4.0 << 41.0;
        QTest::newRow("back to °C") << -4.0 << 41.0 << false << -20.0 << 5.0;
        QTest::newRow("24..25 °C") << 24.0 << 25.0 << true << 75.0 << 77.0;
        // Each end has its own upper limit. 80 °F is about 26.7 °C and is held at 25 for the
        // minimum; 150 °F is about 65.6 °C and is held at 65 for the maximum.
        QTest::newRow("held into the °C ranges") << 80.0 << 150.0 << false << 25.0 << 65.0;
    }
    void temperatureRanges()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(bool, toFahrenheit);
        QFETCH(double, newMin);
        QFETCH(double, newMax);
        const VehicleWizardRules::TemperatureRange range = VehicleWizardRules::convertRange({min, max}, toFahrenheit);
        QCOMPARE(range.min, newMin);
        QCOMPARE(range.max, newMax);
    }

    // The moved end keeps its new value and the other gives way, with one degree always left
    // between them here. Moving the maximum to -10 below a minimum of 0 pushes that minimum to
    // -11.
    void slidersPushTheOtherEnd()
    {
        VehicleWizardRules::TemperatureRange range = VehicleWizardRules::moveMaximum({0, 5}, -10, false);
        QCOMPARE(range.min, -11.0);
        QCOMPARE(range.max, -10.0);
        // Halves round away from zero: 10.5 becomes 11, which then pushes the maximum from 5 to
        // 12. Further down, -2.5 becomes -3 and the maximum stays at 5, as nothing is in its way.
        range = VehicleWizardRules::moveMinimum({-20, 5}, 10.5, false);
        QCOMPARE(range.min, 11.0);
        QCOMPARE(range.max, 12.0);
        range = VehicleWizardRules::moveMinimum({-20, 5}, -2.5, false);
        QCOMPARE(range.min, -3.0);
        QCOMPARE(range.max, 5.0);
    }

    // Grouping commas are dropped before the number is read, so "1,234.5" gives "1234.50". Zero,
    // negative, empty and unreadable input all give no value, and so does "0.00" although it is a
    // valid number.
    void fuelEconomyGoesWithTwoDecimals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::newRow("12.5") << u"12.5"_s << u"12.50"_s;
        QTest::newRow("grouped") << u"1,234.5"_s << u"1234.50"_s;
        QTest::newRow("zero") << u"0.00"_s << QString();
        QTest::newRow("empty") << u""_s << QString();
        QTest::newRow("negative") << u"-3"_s << QString();
        QTest::newRow("letters") << u"abc"_s << QString();
    }
    void fuelEconomyGoesWithTwoDecimals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QCOMPARE(VehicleWizardRules::fuelEconomyValue(typed).value_or(QString()), value);
    }

    void regionsAndCountries_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("region");
        QTest::newRow("United States") << u"United States"_s << u"USA"_s;
        QTest::newRow("Canada") << u"Canada"_s << u"CA"_s;
        QTest::newRow("Russia") << u"Russia"_s << u"RU"_s;
        QTest::newRow("Germany") << u"Germany"_s << u"DE"_s;
        // A country is also found inside a longer text, so the name needn't match exactly.
        QTest::newRow("Ireland inside a text") << u"Republic of Ireland"_s << u"IE"_s;
        QTest::newRow("anything else") << u"Atlantis"_s << u"DE"_s;
        // The match is case-sensitive: "canada" isn't recognised and ends at DE, the same fallback
        // that an unknown country gets.
        QTest::newRow("case matters") << u"canada"_s << u"DE"_s;
    }
    void regionsAndCountries()
    {
        QFETCH(QString, country);
        QFETCH(QString, region);
        QCOMPARE(VehicleWizardRules::regionForCountry(country).value_or(QString()), region);
    }

    void regionsGiveEnglishNames()
    {
        QCOMPARE(VehicleWizardRules::countryForRegion(u"USA"_s), u"United States"_s);
        QCOMPARE(VehicleWizardRules::countryForRegion(u"AT"_s), u"Austria"_s);
        // An unknown region code is handed back unchanged, so a country text is never lost on the
        // way to the map.
        QCOMPARE(VehicleWizardRules::countryForRegion(u"XX"_s), u"XX"_s);
        // No country at all gives no region, in contrast to an unknown country, which gives DE.
        // Callers can therefore tell "nothing stored" from "not recognised".
        QVERIFY(!VehicleWizardRules::regionForCountry(QString()));
        QCOMPARE(VehicleWizardRules::euCountries().size(), std::size_t(27));
        QCOMPARE(VehicleWizardRules::usaStates().size(), std::size_t(50));
    }

    void theMakeTableHoldsItsModels()
    {
        QCOMPARE(VehicleWizardRules::vehicleMakesAndModels().size(), std::size_t(53));
        // The first entry is pinned because the table has an order of its own and isn't sorted by
        // name.
        QCOMPARE(VehicleWizardRules::vehicleMakesAndModels().front().make, "Thermo King"_L1);
        QCOMPARE(VehicleWizardRules::modelsOf(u"Krone"_s),
                 (QStringList{u"Cool Liner"_s, u"Dual Temp"_s, u"Multi Temp"_s, u"Thermo Liner"_s}));
        // A make outside the table gives an empty list of models and no error. The wizard relies
        // on this for stored vehicles whose make isn't in the table.
        QVERIFY(VehicleWizardRules::modelsOf(u"Tesla"_s).isEmpty());
        // The bounds catch an entry whose models were lost or merged with a neighbour's. The
        // message names the make, since the loop alone wouldn't show which entry failed.
        for (const VehicleWizardRules::MakeModels &entry : VehicleWizardRules::vehicleMakesAndModels())
            QVERIFY2(entry.models.size() >= 3 && entry.models.size() <= 7, entry.make.data());
    }

    void storedSectionCountsBecomeSections()
    {
        const QList<QJsonObject> three =
            VehicleWizardRules::sectionsFromStored(VehicleRecord(QJsonObject{{u"number_of_sections"_s, 3}}));
        QCOMPARE(three.size(), 3);
        QCOMPARE(three.at(2).value("name"_L1).toString(), u"Section 3"_s);
        // The shares are whole numbers rounded down, 100 / 3 giving 33 each, so three counted
        // sections add up to 99 and not to 100.
        QCOMPARE(three.at(0).value("percentage"_L1).toDouble(), 33.0);
        // Sections made from a mere count carry no id, unlike the default sections and those read
        // from a stored list.
        QVERIFY(!three.at(0).contains("id"_L1));
        // A count of 1 means the vehicle isn't divided, so no section is made for it.
        QVERIFY(VehicleWizardRules::sectionsFromStored(VehicleRecord(QJsonObject{{u"number_of_sections"_s, 1}})).isEmpty());
        // A list, even an empty one, replaces the counted sections.
        const QJsonObject empty{{u"number_of_sections"_s, 3}, {u"vehicle_sections"_s, QJsonArray()}};
        QVERIFY(VehicleWizardRules::sectionsFromStored(VehicleRecord(empty)).isEmpty());
        // A count no sheet could show is not believed.
        QVERIFY(VehicleWizardRules::sectionsFromStored(VehicleRecord(QJsonObject{{u"number_of_sections"_s, 1e9}}))
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDriverVehicleRecords)
#include "tst_driver_vehicle_records.moc"
