// The licence plate field's rules: the face and lit chip of every kind of region (a stored code
// nobody knows included), a chip tap's new region and whether it empties the number, the hints
// and lengths, and the country tile.
#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "modules/rovento/vehicles/plate_rules.h"
#include "shared/widgets/velkaro_text.h"
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"

#include <QLineEdit>
#include <QTest>

#include "support/fake_platform.h"
#include "vehicle_wizard_view_fixture.h"

using namespace Qt::Literals::StringLiterals;
using PlateRules::PlateFace;

// Makes the enum known to Qt's meta-type system, so a data table can have a PlateFace column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(PlateRules::PlateFace)

class TestDriverVehiclePlate : public QObject {
    Q_OBJECT

private:
    // Replaced by init() before each test function and each data row, so no row sees the fakes of
    // the one before.
    FakePlatform fakes;
    // Shared by the tests on screen: each opens its own wizard through it, and cleanup() closes it
    // again, also after a failed check.
    VehicleWizardWindow view;

    // Finds the field by its object name. findChild gives null when no child has that name, so a
    // rename in the modal has to be repeated here.
    QLineEdit *plateField(AddVehicleModal *modal) const
    {
        return modal->findChild<QLineEdit *>(u"plateNumberField"_s);
    }
    QWidget *face(AddVehicleModal *modal) const { return modal->findChild<QWidget *>(u"plateFace"_s); }

    // Puts the wizard straight on step 2 with a given region, without going through chips or
    // sheets, so no tap rule can alter the number on the way. touch() comes last, once all three
    // values are set; callers read the widgets right after it, so the view has to follow the state
    // without waiting.
    static void showRegion(AddVehicleModal *modal, const QString &region, const QString &usaState = u"CA"_s)
    {
        modal->state()->_currentStep = 2;
        modal->state()->_selectedRegion = region;
        modal->state()->_selectedUsaState = usaState;
        modal->state()->touch();
    }

private slots:
    void init() { fakes = FakePlatform::install(); }
    void cleanup() { view.close(); }
    // The chip column is the chip that lights up, which is not always the region itself: DE and GR
    // both light EU.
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
        // A code outside the known ones gets the EU face, the EU chip and the EU length, but the
        // generic hint.
        QTest::newRow("an unknown stored code") << "CH" << PlateFace::eu << "EU" << "XX-YY-1234" << 12;
        // Region codes are compared with case: "usa" does not match "USA" and ends up where an
        // unknown code does.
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
        // The length hangs on the face, not on the region, so DE, GR and CH all give 12.
        QCOMPARE(PlateRules::maxLength(face), maxLength);
    }

    // The number is emptied when the tapped chip differs from the one lit for the current region,
    // not whenever the region changes. FR lights EU, so tapping EU changes the region to DE and
    // still keeps the number; USA to EU changes the lit chip and empties it.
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

    // Comparing whole lists pins the order as well as the content. Code and label are checked
    // apart because they differ for some chips, such as CA and Canada.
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
        // Ties the two functions together: a region has a tile text exactly when it counts as an
        // EU country. CH therefore has to give false here, although it wears the EU face.
        QCOMPARE(PlateRules::isEuCountry(region), !text.isEmpty());
    }

    // Every EU country has its own hint; none falls back to the generic one.
    void everyEuCountryHasAHint()
    {
        // Checked first because the loop below would pass without testing anything if the list
        // were empty.
        QCOMPARE(VehicleWizardRules::euCountries().size(), std::size_t(27));
        // The first country with the generic hint ends the test, and its code is printed as the
        // failure message.
        for (const VehicleWizardRules::EuCountry &country : VehicleWizardRules::euCountries())
            QVERIFY2(PlateRules::plateHint(country.code) != u"XX-YY-1234"_s, country.code.data());
    }

    // --- the field on screen ---

    void theFaceFollowsTheRegion_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("usaState");
        QTest::addColumn<PlateFace>("face");
        QTest::addColumn<int>("maxLength");
        // This is the placeholder in the field, which can differ from what plateHint() returns:
        // for USA the rule gives "XX-YY-1234" while the field shows "e.g. ABC-1234".
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("band");
        QTest::addColumn<bool>("stateTile");
        QTest::addColumn<bool>("countryTile");
        QTest::newRow("USA, the state in capitals") << "USA" << "ny" << PlateFace::usa << 8 << "e.g. ABC-1234" << "NY" << true << false;
        QTest::newRow("Canada") << "CA" << "CA" << PlateFace::canada << 8 << "e.g. M-AB 1234" << "CA" << false << false;
        // The band shows the region code outside the US. This row proves that the stored state is
        // ignored, since it expects MX with CA stored; in the Canada row both would read CA.
        QTest::newRow("Mexico") << "MX" << "CA" << PlateFace::mexico << 10 << "e.g. AB-123-CD" << "MX" << false << false;
        QTest::newRow("Russia") << "RU" << "CA" << PlateFace::russia << 9 << "A 123 BC" << "RU" << false << false;
        QTest::newRow("Poland") << "PL" << "CA" << PlateFace::eu << 12 << "AB-1234C" << "PL" << false << true;
        // The face is the EU one, yet the band keeps the stored code and no country tile appears,
        // because CH is not an EU country.
        QTest::newRow("a stored code nobody knows") << "CH" << "CA" << PlateFace::eu << 12 << "XX-YY-1234" << "CH" << false << false;
    }
    void theFaceFollowsTheRegion()
    {
        QFETCH(QString, region);
        QFETCH(QString, usaState);
        QFETCH(PlateFace, face);
        QFETCH(int, maxLength);
        QFETCH(QString, hint);
        QFETCH(QString, band);
        QFETCH(bool, stateTile);
        QFETCH(bool, countryTile);
        AddVehicleModal *modal = view.openWizard();
        showRegion(modal, region, usaState);
        // Needs this-> because the fetched column named face hides the method of the same name.
        QCOMPARE(PlateFace(this->face(modal)->property("face").toInt()), face);
        QCOMPARE(this->face(modal)->property("band").toString(), band);
        QCOMPARE(plateField(modal)->maxLength(), maxLength);
        QCOMPARE(plateField(modal)->placeholderText(), hint);
        // isVisibleTo asks whether the tile would show if the modal did, so the result does not
        // depend on the window really being on screen.
        QCOMPARE(modal->findChild<QWidget *>(u"usaStateTile"_s)->isVisibleTo(modal), stateTile);
        QCOMPARE(modal->findChild<QWidget *>(u"euCountryTile"_s)->isVisibleTo(modal), countryTile);
        // The stored state is kept as it is; only the plate shows it in capitals.
        QCOMPARE(modal->state()->_selectedUsaState, usaState);
    }

    // The same rule as in chipTaps, now through real key presses and a click. The plate column is
    // the number expected after the tap.
    void tappingAChip_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("plate");
        QTest::newRow("another region empties the number") << "USA" << "RU" << "RU" << "";
        QTest::newRow("EU from France: Germany, the number stays") << "FR" << "EU" << "DE" << "ab-12";
        QTest::newRow("the lit chip again") << "MX" << "MX" << "MX" << "ab-12";
    }
    void tappingAChip()
    {
        QFETCH(QString, from);
        QFETCH(QString, chip);
        QFETCH(QString, region);
        QFETCH(QString, plate);
        AddVehicleModal *modal = view.openWizard();
        showRegion(modal, from);
        QTest::keyClicks(plateField(modal), u"ab-12"_s);
        // Kept as typed: no change of case.
        QCOMPARE(modal->state()->_licensePlateController, u"ab-12"_s);
        // The chip's object name ends in its code, not its label, so Canada would be
        // "regionChip:CA".
        VehicleWizardWindow::click(modal->findChild<QWidget *>(u"regionChip:"_s + chip));
        QCOMPARE(modal->state()->_selectedRegion, region);
        QCOMPARE(modal->state()->_licensePlateController, plate);
        // The state alone is not enough: emptying the number must also reach the line edit.
        QCOMPARE(plateField(modal)->text(), plate);
    }

    // Choosing another country in the sheet stays within the EU, so the number survives, just as
    // it does when the EU chip is tapped again.
    void theCountrySheetKeepsTheNumber()
    {
        AddVehicleModal *modal = view.openWizard();
        showRegion(modal, u"FR"_s);
        modal->state()->_licensePlateController = u"AB-123-CD"_s;
        modal->state()->touch();
        QCOMPARE(modal->findChild<VelkaroText *>(u"euCountryTileText"_s)->text(), u"FR — France"_s);
        VehicleWizardWindow::click(modal->findChild<QWidget *>(u"euCountryTile"_s));
        // The sheet may take a moment to appear, and it is looked up in the window rather than
        // under the modal.
        QVERIFY(waitUntil([&] { return view.inWindow<QWidget>(u"euCountrySheet"_s) != nullptr; }));
        QWidget *sheet = view.inWindow<QWidget>(u"euCountrySheet"_s);
        // The option names use a plain hyphen, "FR - France", while the tile text uses a long
        // dash, "FR — France".
        QVERIFY(sheet->findChild<QWidget *>(u"option:FR - France"_s)->property("selected").toBool());
        VehicleWizardWindow::click(sheet->findChild<QWidget *>(u"option:IT - Italy"_s));
        // The sheet pointer must not be used past this point, as the sheet is gone from the
        // window.
        QVERIFY(waitUntil([&] { return view.inWindow<QWidget>(u"euCountrySheet"_s) == nullptr; }));
        QCOMPARE(modal->state()->_selectedRegion, u"IT"_s);
        QCOMPARE(modal->state()->_licensePlateController, u"AB-123-CD"_s);
        QCOMPARE(face(modal)->property("band").toString(), u"IT"_s);
    }

    // Covers both ways out of the sheet: picking an option stores the state and repaints the band,
    // while Cancel leaves the state as it was.
    void theStateSheetSetsTheState()
    {
        AddVehicleModal *modal = view.openWizard();
        showRegion(modal, u"USA"_s);
        QCOMPARE(modal->findChild<VelkaroText *>(u"usaStateTileText"_s)->text(),
                 modal->text(u"stateLabel") + u": CA"_s);
        VehicleWizardWindow::click(modal->findChild<QWidget *>(u"usaStateTile"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<QWidget>(u"usaStateSheet"_s) != nullptr; }));
        QWidget *sheet = view.inWindow<QWidget>(u"usaStateSheet"_s);
        VehicleWizardWindow::click(sheet->findChild<QWidget *>(u"option:TX"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<QWidget>(u"usaStateSheet"_s) == nullptr; }));
        QCOMPARE(modal->state()->_selectedUsaState, u"TX"_s);
        QCOMPARE(face(modal)->property("band").toString(), u"TX"_s);
        // Cancel closes without a change.
        VehicleWizardWindow::click(modal->findChild<QWidget *>(u"usaStateTile"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<QWidget>(u"usaStateSheet"_s) != nullptr; }));
        // Looked up afresh, because the sheet variable above points to the first sheet, which has
        // already closed.
        VehicleWizardWindow::click(view.inWindow<QWidget>(u"usaStateSheet"_s)->findChild<QWidget *>(u"usaStateCancel"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<QWidget>(u"usaStateSheet"_s) == nullptr; }));
        // Still TX, the state picked in the first round, and not the CA the test began with.
        QCOMPARE(modal->state()->_selectedUsaState, u"TX"_s);
    }
};

// Supplies main() with the application object that widgets need. The .moc include follows because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDriverVehiclePlate)
#include "tst_driver_vehicle_plate.moc"
