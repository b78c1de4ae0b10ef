// The licence plate field's rules: the face and lit chip of every kind of region (a stored code
// nobody knows included), a chip tap's new region and whether it empties the number, the hints
// and lengths, and the country tile.
#include "modules/rovento/vehicles/plate_rules.h"
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using PlateRules::PlateFace;

Q_DECLARE_METATYPE(PlateRules::PlateFace)

class TestDriverVehiclePlate : public QObject {
    Q_OBJECT

private slots:
    void faces_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<PlateFace>("face");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("USA") << "USA" << PlateFace::usa << "USA" << "XX-YY-1234" << 8;
        QTest::newRow("Canada") << "CA" << PlateFace::canada << "CA" << "XX-YY-1234" << 8;
        QTest::newRow("Mexico") << "MX" << PlateFace::mexico << "MX" << "XX-YY-1234" << 10;
        QTest::newRow("Russia") << "RU" << PlateFace::russia << "RU" << "A 123 BC" << 9;
        QTest::newRow("Germany") << "DE" << PlateFace::eu << "EU" << "B-XX-1234" << 12;
        QTest::newRow("Greece") << "GR" << PlateFace::eu << "EU" << "ΑΒΓ-1234" << 12;
        QTest::newRow("an unknown stored code") << "CH" << PlateFace::eu << "EU" << "XX-YY-1234" << 12;
        QTest::newRow("lower case is no US") << "usa" << PlateFace::eu << "EU" << "XX-YY-1234" << 12;
    }
    void faces()
    {
        QFETCH(QString, region);
        QFETCH(PlateFace, face);
        QFETCH(QString, chip);
        QFETCH(QString, hint);
        QFETCH(int, maxLength);
        QCOMPARE(PlateRules::faceOf(region), face);
        QCOMPARE(PlateRules::displayedRegion(region), chip);
        QCOMPARE(PlateRules::plateHint(region), hint);
        QCOMPARE(PlateRules::maxLength(face), maxLength);
    }

    void chipTaps_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("clears");
        QTest::newRow("another region empties the number") << "USA" << "CA" << "CA" << true;
        QTest::newRow("EU from the US sets Germany") << "USA" << "EU" << "DE" << true;
        QTest::newRow("EU again goes back to Germany, the number stays") << "FR" << "EU" << "DE" << false;
        QTest::newRow("the same chip keeps the number") << "MX" << "MX" << "MX" << false;
        QTest::newRow("from an unknown code to EU") << "CH" << "EU" << "DE" << false;
        QTest::newRow("from the EU to Russia") << "PL" << "RU" << "RU" << true;
    }
    void chipTaps()
    {
        QFETCH(QString, current);
        QFETCH(QString, chip);
        QFETCH(QString, region);
        QFETCH(bool, clears);
        const PlateRules::ChipTap tap = PlateRules::tapChip(current, chip);
        QCOMPARE(tap.region, region);
        QCOMPARE(tap.clearsPlate, clears);
    }

    void chipsInOrder()
    {
        QStringList codes;
        QStringList labels;
        for (const PlateRules::RegionChip &chip : PlateRules::regionChips()) {
            codes << chip.code.toString();
            labels << chip.label.toString();
        }
        QCOMPARE(codes, (QStringList{"USA", "EU", "CA", "MX", "RU"}));
        QCOMPARE(labels, (QStringList{"USA", "EU", "Canada", "Mexico", "Russia"}));
    }

    void countryTile_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("text");
        QTest::newRow("Germany") << "DE" << "DE — Germany";
        QTest::newRow("Czech Republic") << "CZ" << "CZ — Czech Republic";
        QTest::newRow("the US has a state tile instead") << "USA" << "";
        QTest::newRow("an unknown code shows none") << "CH" << "";
    }
    void countryTile()
    {
        QFETCH(QString, region);
        QFETCH(QString, text);
        QCOMPARE(PlateRules::countryTileText(region), text);
        QCOMPARE(PlateRules::isEuCountry(region), !text.isEmpty());
    }

    // Every EU country has its own hint; none falls back to the generic one.
    void everyEuCountryHasAHint()
    {
        QCOMPARE(VehicleWizardRules::euCountries().size(), std::size_t(27));
        for (const VehicleWizardRules::EuCountry &country : VehicleWizardRules::euCountries())
            QVERIFY2(PlateRules::plateHint(country.code) != u"XX-YY-1234"_s, country.code.data());
    }
};

QTEST_MAIN(TestDriverVehiclePlate)
#include "tst_driver_vehicle_plate.moc"
