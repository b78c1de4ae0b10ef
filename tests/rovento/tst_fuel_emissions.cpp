// The fuel and emissions estimate of the dashboard: every figure from the total distance, the
// deliveries and the vehicles' consumption, in kilometres and kilograms and in miles and pounds,
// the worked examples included; which consumptions count; and that no input gives a figure
// that is not a number.
#include "modules/rovento/home/fuel_emissions.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// An entry that isn't an object becomes a vehicle with no fields, as toObject() then returns an
// empty object.
QList<VehicleRecord> vehiclesOf(const QJsonArray &list)
{
    QList<VehicleRecord> vehicles;
    for (const QJsonValue &entry : list)
        vehicles << VehicleRecord(entry.toObject());
    return vehicles;
}

// Takes any JSON value as consumption, so text, null and arrays can be tried too. Without a unit
// the key is left out, which differs from a unit of null.
QJsonObject consuming(const QJsonValue &consumption, const QJsonValue &unit = QJsonValue(QJsonValue::Undefined))
{
    QJsonObject vehicle{{"id", 1}, {"average_fuel_consumption", consumption}};
    if (!unit.isUndefined())
        vehicle.insert(u"fuel_consumption_unit"_s, unit);
    return vehicle;
}

} // namespace

// The calculation gets its distance, deliveries and vehicles as arguments; only units, number
// format and currency come from the shared settings, which init() resets before every row.
class TestFuelEmissions : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Number format and currency are fixed so that the expected texts don't depend on the
        // device. The units stay at their defaults until a test sets them.
        AppSettings::instance().setRoventoNumberFormat(u"1,234.56"_s);
        AppSettings::instance().setRoventoCurrency(u"Dollar"_s);
    }

    void texts_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("deliveries");
        QTest::addColumn<QJsonArray>("vehicles");
        QTest::addColumn<QString>("distanceUnit");
        QTest::addColumn<QString>("weightUnit");
        QTest::addColumn<QStringList>("expected");   // fuel, cost, CO₂, consumption, caption
        QTest::addColumn<QStringList>("savings");    // runs, distance, fuel, CO₂, trees

        // With no usable vehicle 8.5 L/100km is assumed: 1000 km take 85 L, at 0.82 dollars a
        // litre 69.70, and at 2.31 kg a litre 196.35 kg of CO₂.
        const QStringList defaultUsageKm{"85.00 L", "$69.70", "196.35 kg", "8.5 L/100km", "Avg. Consumption"};
        // In miles the cost is worked out by the gallon, at about 3.10 dollars, which is why it is
        // 8 cents below the price by the litre. 235.215 / 8.5 gives the 27.7 MPG.
        const QStringList defaultUsageMiles{"22.46 gal", "$69.62", "432.88 lb", "27.7 MPG", "Avg. Consumption"};
        // Three tenths of the deliveries, rounded, are runs filled: 10 give 3. Each saves the
        // distance of one delivery, 1000 / 10 = 100 km, so 300 km and 25.5 L. The 58.91 kg make
        // 2.8 trees at about 21 kg each.
        QTest::newRow("no vehicles, kilometres")
            << 1000.0 << 10.0 << QJsonArray{} << "Kilometers" << "Kilograms" << defaultUsageKm
            << QStringList{"3", "300.0 km", "25.50 L", "58.91 kg", "≈ 2.8 trees/year"};
        QTest::newRow("no vehicles, miles")
            << 1000.0 << 10.0 << QJsonArray{} << "Miles" << "Pounds" << defaultUsageMiles
            << QStringList{"3", "186.4 mi", "6.74 gal", "129.86 lb", "≈ 2.8 trees/year"};
        // The weight unit alone switches the masses; the cost stays by the litre.
        QTest::newRow("kilometres with pounds")
            << 1000.0 << 10.0 << QJsonArray{} << "Kilometers" << "Pounds"
            << QStringList{"85.00 L", "$69.70", "432.88 lb", "8.5 L/100km", "Avg. Consumption"}
            << QStringList{"3", "300.0 km", "25.50 L", "129.86 lb", "≈ 2.8 trees/year"};
        // 20 MPG is 235.215 / 20 = 11.76 L/100km, so the mean with 10 is 10.88 and 1000 km take
        // 108.80 L.
        const QJsonArray fleet{consuming(10, "L/100km"), consuming(20, "MPG")};
        QTest::newRow("a fleet in litres and MPG, kilometres")
            << 1000.0 << 10.0 << fleet << "Kilometers" << "Kilograms"
            << QStringList{"108.80 L", "$89.22", "251.34 kg", "10.9 L/100km", "Fleet Avg."}
            << QStringList{"3", "300.0 km", "32.64 L", "75.40 kg", "≈ 3.6 trees/year"};
        // The mean is taken in litres and then converted: 235.215 / 10.880375 = 21.6. Averaging
        // the two in MPG would give 21.8.
        QTest::newRow("a fleet in litres and MPG, miles")
            << 1000.0 << 10.0 << fleet << "Miles" << "Pounds"
            << QStringList{"28.75 gal", "$89.11", "554.10 lb", "21.6 MPG", "Fleet Avg."}
            << QStringList{"3", "186.4 mi", "8.62 gal", "166.23 lb", "≈ 3.6 trees/year"};
        // Zero, a negative figure, text without a number, null, a missing key and an array are all
        // passed over, which leaves the default of 8.5.
        QTest::newRow("consumptions that do not count")
            << 1000.0 << 10.0
            << QJsonArray{consuming(0), consuming(-4), consuming("thirsty"), consuming(QJsonValue::Null),
                          QJsonObject{{"id", 9}}, consuming(QJsonArray{12})}
            << "Kilometers" << "Kilograms" << defaultUsageKm
            << QStringList{"3", "300.0 km", "25.50 L", "58.91 kg", "≈ 2.8 trees/year"};
        // The caption follows the number of vehicles counted, not the length of the list.
        // Lower-case "mpg" isn't taken as a unit of miles, so 20 means litres: 200 L.
        QTest::newRow("one counted of two is not a fleet")
            << 1000.0 << 10.0 << QJsonArray{consuming(0), consuming(20, "mpg")} << "Kilometers" << "Kilograms"
            << QStringList{"200.00 L", "$164.00", "462.00 kg", "20.0 L/100km", "Avg. Consumption"}
            << QStringList{"3", "300.0 km", "60.00 L", "138.60 kg", "≈ 6.6 trees/year"};
        // Text with spaces around the number is read: 250.5 × 12.5 / 100 = 31.31 L. Seven
        // deliveries give 2.1, so 2 runs of 35.8 km each.
        QTest::newRow("consumption as text") << 250.5 << 7.0 << QJsonArray{consuming(" 12.5 ")} << "Kilometers"
                                             << "Kilograms"
                                             << QStringList{"31.31 L", "$25.68", "72.33 kg", "12.5 L/100km",
                                                            "Avg. Consumption"}
                                             << QStringList{"2", "71.6 km", "8.95 L", "20.67 kg", "≈ 1.0 trees/year"};
        // 0.3 of a run rounds to 0. A zero distance is written in the small unit, metres here and
        // feet in the next row.
        QTest::newRow("one delivery saves nothing")
            << 1000.0 << 1.0 << QJsonArray{} << "Kilometers" << "Kilograms" << defaultUsageKm
            << QStringList{"0", "0 m", "0.00 L", "0.00 kg", "≈ 0.0 trees/year"};
        QTest::newRow("one delivery saves nothing, miles")
            << 1000.0 << 1.0 << QJsonArray{} << "Miles" << "Pounds" << defaultUsageMiles
            << QStringList{"0", "0 ft", "0.00 gal", "0.00 lb", "≈ 0.0 trees/year"};
        // 1.5 rounds up to 2 runs; at 1000 / 5 = 200 km per delivery that saves 400 km.
        QTest::newRow("five deliveries fill two runs")
            << 1000.0 << 5.0 << QJsonArray{} << "Kilometers" << "Kilograms" << defaultUsageKm
            << QStringList{"2", "400.0 km", "34.00 L", "78.54 kg", "≈ 3.7 trees/year"};
        // 4.5 goes up to 5, so halves are rounded up and not to the even number. 5 × 66.67 km =
        // 333.3 km.
        QTest::newRow("fifteen deliveries fill five runs")
            << 1000.0 << 15.0 << QJsonArray{} << "Kilometers" << "Kilograms" << defaultUsageKm
            << QStringList{"5", "333.3 km", "28.33 L", "65.45 kg", "≈ 3.1 trees/year"};
        // There is no distance per delivery to divide out here, so the savings are zero while the
        // usage figures stay.
        QTest::newRow("no deliveries, a distance")
            << 1000.0 << 0.0 << QJsonArray{} << "Kilometers" << "Kilograms" << defaultUsageKm
            << QStringList{"0", "0 m", "0.00 L", "0.00 kg", "≈ 0.0 trees/year"};
        // Without a distance the amounts are zero, but the assumed consumption is still shown.
        QTest::newRow("before the statistics")
            << 0.0 << 0.0 << QJsonArray{} << "Kilometers" << "Kilograms"
            << QStringList{"0.00 L", "$0.00", "0.00 kg", "8.5 L/100km", "Avg. Consumption"}
            << QStringList{"0", "0 m", "0.00 L", "0.00 kg", "≈ 0.0 trees/year"};
    }
    void texts()
    {
        QFETCH(double, distance);
        QFETCH(double, deliveries);
        QFETCH(QJsonArray, vehicles);
        QFETCH(QString, distanceUnit);
        QFETCH(QString, weightUnit);
        // The units are set before textsFor(), which reads them from the settings on each call.
        AppSettings::instance().setRoventoDistanceUnit(distanceUnit);
        AppSettings::instance().setRoventoWeightUnit(weightUnit);
        const FuelEmissions::Texts t =
            FuelEmissions::textsFor(distance, deliveries, vehiclesOf(vehicles), AppSettings::instance());
        // The inner parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QTEST((QStringList{t.fuel, t.cost, t.co2, t.consumption, t.consumptionCaption}), "expected");
        QTEST((QStringList{t.filledRuns, t.distanceSaved, t.fuelSaved, t.co2Saved, t.trees}), "savings");
    }

    // "System" follows the device: a US device shows miles and pounds.
    void systemUnitsFollowTheDevice()
    {
        // No unit is set here, so the defaults left by the reset in init() apply; the figures
        // match the table's row in miles and pounds.
        const FuelEmissions::Texts t = FuelEmissions::textsFor(1000, 10, {}, AppSettings::instance());
        QCOMPARE(t.fuel, u"22.46 gal"_s);
        QCOMPARE(t.co2, u"432.88 lb"_s);
    }

    // The cost is converted once, by the settings, from the dollars worked out here.
    void costInTheUsersCurrency()
    {
        // Kilometres are set because the cost depends on the unit: by the litre it is 69.70
        // dollars, and 69.70 × 0.92 = 64.12 euros. The price by the gallon would give another
        // amount.
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        AppSettings::instance().setRoventoCurrency(u"Euro"_s);
        QCOMPARE(FuelEmissions::textsFor(1000, 10, {}, AppSettings::instance()).cost, u"€64.12"_s);
    }

    void consumptionMean_data()
    {
        QTest::addColumn<QJsonArray>("vehicles");
        QTest::addColumn<double>("litres");
        QTest::addColumn<int>("counted");
        // The default is returned with a count of 0, so a caller can tell it from a vehicle that
        // really uses 8.5.
        QTest::newRow("none") << QJsonArray{} << 8.5 << 0;
        QTest::newRow("MPG converted") << QJsonArray{consuming(20, "MPG")} << 11.76075 << 1;
        // The unit is compared with its case: only "MPG" is converted.
        QTest::newRow("lower-case mpg is litres") << QJsonArray{consuming(20, "mpg")} << 20.0 << 1;
        QTest::newRow("no unit is litres") << QJsonArray{consuming(9)} << 9.0 << 1;
        QTest::newRow("mean of two") << QJsonArray{consuming(10, "L/100km"), consuming(20, "MPG")} << 10.880375 << 2;
        // Text is turned into a number before the conversion: 235.215 / 23.5215 = 10.
        QTest::newRow("MPG as text") << QJsonArray{consuming("23.5215", "MPG")} << 10.0 << 1;
        // 235.215 / 1e-320 is no finite number: that vehicle is left out.
        QTest::newRow("a vanishing MPG") << QJsonArray{consuming(1e-320, "MPG"), consuming(6)} << 6.0 << 1;
        // The plain sum, 3e308, is beyond the largest double (about 1.8e308), so the mean must be
        // formed without it.
        QTest::newRow("huge figures keep a finite mean")
            << QJsonArray{consuming(1.5e308), consuming(1.5e308)} << 1.5e308 << 2;
    }
    void consumptionMean()
    {
        QFETCH(QJsonArray, vehicles);
        QFETCH(double, litres);
        const FuelEmissions::Consumption consumption = FuelEmissions::fleetConsumption(vehiclesOf(vehicles));
        // Conversion and averaging leave rounding errors, so the comparison is relative.
        // qFuzzyCompare() is no use against zero, which no row expects.
        QVERIFY2(qFuzzyCompare(consumption.litresPer100km, litres), qPrintable(QString::number(consumption.litresPer100km)));
        QTEST(consumption.vehiclesCounted, "counted");
    }

    // The rows have no expected values; each is an input whose plain arithmetic would overflow,
    // divide badly or pass NaN along.
    void figuresStayFinite_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("deliveries");
        QTest::addColumn<QJsonArray>("vehicles");
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite distance") << inf << 10.0 << QJsonArray{};
        QTest::newRow("not a number") << nan << nan << QJsonArray{};
        // Each factor is finite, but their product isn't.
        QTest::newRow("huge distance and consumption") << 1e308 << 3.0 << QJsonArray{consuming(1e308)};
        // Three tenths of 1e300 is far beyond any integer type, so the number of runs has to be
        // limited before it is converted.
        QTest::newRow("huge deliveries") << 1e6 << 1e300 << QJsonArray{};
        // The distance per delivery, 1e300 / 1e-300, overflows although both inputs are finite.
        QTest::newRow("tiny deliveries") << 1e300 << 1e-300 << QJsonArray{};
        QTest::newRow("negative deliveries") << 1000.0 << -7.0 << QJsonArray{};
    }
    void figuresStayFinite()
    {
        QFETCH(double, distance);
        QFETCH(double, deliveries);
        QFETCH(QJsonArray, vehicles);
        // Both unit systems are tried, since each has conversions of its own.
        for (bool miles : {false, true}) {
            const FuelEmissions::Figures f = FuelEmissions::figures(distance, deliveries, vehiclesOf(vehicles), miles);
            // The runs are cast so that the braced list has a single element type, which the loop
            // needs.
            for (double figure : {f.distanceKm, f.consumption.litresPer100km, f.fuelLitres, f.costUsd, f.co2Kg,
                                  f.deliveries, double(f.filledRuns), f.distancePerDeliveryKm, f.distanceSavedKm,
                                  f.fuelSavedLitres, f.co2SavedKg, f.trees})
                QVERIFY(std::isfinite(figure));
            // The one flag sets both distance and weight units, so kilometres go with kilograms
            // and miles with pounds.
            const FuelEmissions::Texts t = FuelEmissions::texts(f, miles, miles, AppSettings::instance());
            for (const QString &text : {t.fuel, t.co2, t.consumption, t.fuelSaved, t.co2Saved, t.trees}) {
                QVERIFY2(!text.contains(u"Infinity") && !text.contains(u"NaN"), qPrintable(text));
            }
        }
    }
};

// Runs with a QCoreApplication only, so no test in this class may create a widget or a pixmap.
QTEST_GUILESS_MAIN(TestFuelEmissions)
#include "tst_fuel_emissions.moc"
