// The rules of the dashboard's vehicle blocks: the icon by wagon type, the card's and the
// selector's texts and chips, each section's share, width and label, the rear-load warning,
// the cell colours, and what the section sheet shows.
#include "modules/rovento/home/vehicle_rules.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace VehicleRules;

namespace {

using IndexSet = QSet<int>;

// Gives the expected theme ink: black on a light theme, white on a dark one. Rows that expect
// inverted text pass the opposite flag, so inkOf(false, 1) is the white number on a loaded cell of
// the light theme.
QColor inkOf(bool light, qreal opacity)
{
    QColor colour = light ? QColor(Qt::black) : QColor(Qt::white);
    // Alpha goes through the 8-bit scale: 0.05 * 255 = 12.75 becomes 13. QColor compares its
    // stored 16-bit channels exactly, so a colour built with setAlphaF(0.05) would not equal this
    // one.
    colour.setAlpha(qRound(opacity * 255));
    return colour;
}

QColor redAt(qreal opacity)
{
    QColor colour = AccentColors::red500;
    // Works on a local copy, so the shared accent colour keeps its own alpha.
    colour.setAlpha(qRound(opacity * 255));
    return colour;
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row. The pairing is by name alone, and QFETCH and QTEST find columns by their text, so renames
// must be made on both sides.
class TestVehicleRules : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees settings left by another.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Comes after the reset because the expected texts rely on it: comma for groups, point for
        // decimals, as in "1,250.50 crates".
        AppSettings::instance().setRoventoNumberFormat(u"1,234.56"_s);
    }

    void vehicleIcon_data()
    {
        QTest::addColumn<QJsonValue>("type");
        QTest::addColumn<int>("icon");   // 0 cargo box, 1 bus, 2 car
        QTest::newRow("box truck") << QJsonValue("box_truck") << 0;
        QTest::newRow("hopper") << QJsonValue("grain_hopper") << 0;
        QTest::newRow("van") << QJsonValue("refrigerated_van") << 1;
        // "caravan" holds "car" as well: the van rule comes first.
        QTest::newRow("caravan") << QJsonValue("caravan") << 1;
        // The transporter rule comes before the car rule.
        QTest::newRow("car transporter") << QJsonValue("car_transporter") << 1;
        QTest::newRow("car") << QJsonValue("car") << 2;
        // Holds neither "car" nor "van", yet gets the car icon, so trailers need a match of their
        // own.
        QTest::newRow("trailer") << QJsonValue("flatbed_trailer") << 2;
        // Matching ignores case, and surrounding blanks do not disturb it.
        QTest::newRow("upper case and blanks") << QJsonValue("  Panel_VAN ") << 1;
        // Both words are present and the truck match wins, giving the cargo box instead of the
        // bus.
        QTest::newRow("truck before van") << QJsonValue("van_truck") << 0;
        // From here on nothing matches: unknown, empty, absent and non-text types all end at the
        // cargo box.
        QTest::newRow("other type") << QJsonValue("tanker") << 0;
        QTest::newRow("empty type") << QJsonValue("") << 0;
        QTest::newRow("absent type") << QJsonValue(QJsonValue::Undefined) << 0;
        QTest::newRow("a number") << QJsonValue(7) << 0;
    }
    void vehicleIcon()
    {
        QFETCH(QJsonValue, type);
        QFETCH(int, icon);
        QJsonObject fields;
        if (!type.isUndefined())
            fields.insert(u"vehicle_type"_s, type);
        // The order must follow the codes of the "icon" column, since the row's number indexes
        // this array directly with no range check.
        const VelkaroIcon expected[] = {VehicleIcons::cargoBox, VehicleIcons::bus, VehicleIcons::car};
        QCOMPARE(vehicleIconFor(VehicleRecord(fields)), expected[icon]);
    }

    void vehicleTexts_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("cardTitle");
        QTest::addColumn<QString>("cardSubtitle");
        QTest::addColumn<QString>("selectorTitle");
        QTest::addColumn<QString>("selectorSubtitle");
        QTest::addColumn<QString>("chipLabel");
        // The card puts the year in its title and joins the subtitle with "·"; the selector moves
        // the year to the subtitle and joins with "•". The type "hay_wagon" is shown as "Hay
        // Wagon".
        QTest::newRow("everything")
            << QJsonObject{{"vehicle_year", 2021}, {"vehicle_make", "Mercedes-Benz"}, {"vehicle_model", "Sprinter"},
                           {"license_plate", "B-RV 1021"}, {"vehicle_type", "hay_wagon"}}
            << "2021 Mercedes-Benz Sprinter" << "B-RV 1021 · Hay Wagon" << "Mercedes-Benz Sprinter"
            << "2021 • B-RV 1021 • Hay Wagon" << "Mercedes-Benz Sprinter";
        // Both titles fall back to "Vehicle", while the chip label stays empty.
        QTest::newRow("nothing") << QJsonObject{} << "Vehicle" << "" << "Vehicle" << "" << "";
        // A numeric plate is shown as plain digits: 4711 does not become "4,711" despite the
        // grouping number format.
        QTest::newRow("model only, plate as a number")
            << QJsonObject{{"vehicle_model", "Actros"}, {"license_plate", 4711}} << "Actros" << "4711" << "Actros"
            << "4711" << "Actros";
        // A value of only blanks counts as missing, so no stray space or separator is left in the
        // joined texts.
        QTest::newRow("blank parts are left out")
            << QJsonObject{{"vehicle_year", " "}, {"vehicle_make", "MAN"}, {"vehicle_model", ""},
                           {"license_plate", ""}, {"vehicle_type", " "}}
            << "MAN" << "" << "MAN" << "" << "MAN";
        // A year alone is enough for the card's title. The selector's title looks only at make and
        // model, so it falls back to "Vehicle" here.
        QTest::newRow("year and type only") << QJsonObject{{"vehicle_year", "2019"}, {"vehicle_type", "hay_wagon"}}
                                            << "2019" << "Hay Wagon" << "Vehicle" << "2019 • Hay Wagon" << "";
        // JSON null is treated like a missing key.
        QTest::newRow("null values") << QJsonObject{{"vehicle_make", QJsonValue::Null}, {"vehicle_model", "Vito"}}
                                     << "Vito" << "" << "Vito" << "" << "Vito";
    }
    void vehicleTexts()
    {
        QFETCH(QJsonObject, fields);
        const VehicleRecord vehicle(fields);
        QTEST(cardTitle(vehicle), "cardTitle");
        QTEST(cardSubtitle(vehicle), "cardSubtitle");
        QTEST(selectorTitle(vehicle), "selectorTitle");
        QTEST(selectorSubtitle(vehicle), "selectorSubtitle");
        QTEST(makeAndModel(vehicle), "chipLabel");
    }

    void selectorChips_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("capacity");   // empty: no chip
        QTest::addColumn<QString>("sections");
        // The capacity has one decimal, and a missing unit becomes m³.
        QTest::newRow("capacity without unit") << QJsonObject{{"cargo_capacity", 40}} << "📦 40.0 m³" << "";
        // Text is accepted as a number with blanks around it, and the half rounds up: 12.25 gives
        // 12.3.
        QTest::newRow("capacity as text with unit") << QJsonObject{{"cargo_capacity", " 12.25 "}, {"cargo_unit", "t"}}
                                                    << "📦 12.3 t" << "";
        QTest::newRow("large capacity is grouped") << QJsonObject{{"cargo_capacity", 1250}, {"cargo_unit", "L"}}
                                                   << "📦 1,250.0 L" << "";
        // Zero and unreadable capacities give no chip at all, not a chip reading 0.0.
        QTest::newRow("no capacity") << QJsonObject{{"cargo_capacity", 0}} << "" << "";
        QTest::newRow("unreadable capacity") << QJsonObject{{"cargo_capacity", "lots"}} << "" << "";
        // The number 1 switches sectional loading on just as true does, and a missing count is
        // taken as 1.
        QTest::newRow("sectional without a count")
            << QJsonObject{{"sectional_loading_enabled", 1}} << "" << "🚛 1 sections";
        QTest::newRow("sectional with a count")
            << QJsonObject{{"sectional_loading_enabled", true}, {"number_of_sections", 3}} << "" << "🚛 3 sections";
        // The flag is stricter than the capacity: the text "1" does not switch it on, although a
        // count is present.
        QTest::newRow("sectional as the text 1 is off")
            << QJsonObject{{"sectional_loading_enabled", "1"}, {"number_of_sections", 3}} << "" << "";
        QTest::newRow("sectional off") << QJsonObject{{"sectional_loading_enabled", 0}, {"number_of_sections", 3}}
                                       << "" << "";
    }
    void selectorChips()
    {
        QFETCH(QJsonObject, fields);
        const VehicleRecord vehicle(fields);
        // An absent chip is turned into an empty text so it can be compared with the empty cells
        // of the table.
        QTEST(capacityChipText(vehicle, AppSettings::instance()).value_or(QString()), "capacity");
        QTEST(sectionsChipText(vehicle).value_or(QString()), "sections");
    }

    // Without a vehicle, or with a capacity that cannot be read as a number, the capacity is 0.0;
    // cellLabel then shows a percentage instead of an amount.
    void cargoOfShownVehicle()
    {
        QCOMPARE(cargoCapacityOf(std::nullopt), 0.0);
        QCOMPARE(cargoUnitOf(std::nullopt), u"m³"_s);
        QCOMPARE(cargoUnitOf(VehicleRecord({{"cargo_capacity", 40}})), u"m³"_s);
        QCOMPARE(cargoUnitOf(VehicleRecord({{"cargo_unit", "pallets"}})), u"pallets"_s);
        QCOMPARE(cargoCapacityOf(VehicleRecord({{"cargo_capacity", "33.5"}})), 33.5);
        QCOMPARE(cargoCapacityOf(VehicleRecord({{"cargo_capacity", "n/a"}})), 0.0);
        // An array is not unwrapped, even when it holds a single number.
        QCOMPARE(cargoCapacityOf(VehicleRecord({{"cargo_capacity", QJsonArray{40}}})), 0.0);
    }

    // The cell takes the integer part, the sheet rounds: "25.9" is 25 in the cell, 26% in the sheet.
    void sectionShares_data()
    {
        QTest::addColumn<QJsonObject>("section");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("sheet");
        // The equal share is 100 divided by the count, cut to a whole number: 100 / 3 gives 33, so
        // three cells add up to 99.
        QTest::newRow("three without percentage") << QJsonObject{{"name", "Front"}} << 3 << 33 << 33 << "33%";
        QTest::newRow("two without percentage") << QJsonObject{} << 2 << 50 << 50 << "50%";
        QTest::newRow("text 25.9") << QJsonObject{{"percentage", "25.9"}} << 4 << 25 << 25 << "26%";
        QTest::newRow("number 25.9") << QJsonObject{{"percentage", 25.9}} << 4 << 25 << 25 << "26%";
        // The same 12.5 is cut to 12 for the cell and rounded to 13 for the sheet.
        QTest::newRow("half rounds up in the sheet") << QJsonObject{{"percentage", 12.5}} << 4 << 12 << 12 << "13%";
        // The weight never drops below 1 in these rows, so a section with a share of 0 still gets
        // some width.
        QTest::newRow("zero keeps a minimal width") << QJsonObject{{"percentage", 0}} << 2 << 0 << 1 << "0%";
        // 0.6 is cut to 0 in the cell, lifted to weight 1, and rounded to 1% in the sheet.
        QTest::newRow("below one") << QJsonObject{{"percentage", "0.6"}} << 2 << 0 << 1 << "1%";
        QTest::newRow("unreadable text is the equal share") << QJsonObject{{"percentage", "wide"}} << 4 << 25 << 25
                                                            << "25%";
        QTest::newRow("null is the equal share") << QJsonObject{{"percentage", QJsonValue::Null}} << 3 << 33 << 33
                                                 << "33%";
        QTest::newRow("size_percentage stands in") << QJsonObject{{"size_percentage", 40}} << 3 << 40 << 40 << "40%";
        // When both keys are present, "percentage" decides.
        QTest::newRow("percentage before size_percentage")
            << QJsonObject{{"percentage", 30}, {"size_percentage", 40}} << 3 << 30 << 30 << "30%";
        // Shares are held within 0 to 100 for both the cell and the sheet.
        QTest::newRow("above 100 is 100") << QJsonObject{{"percentage", 250}} << 2 << 100 << 100 << "100%";
        QTest::newRow("negative is 0") << QJsonObject{{"percentage", -20}} << 2 << 0 << 1 << "0%";
    }
    void sectionShares()
    {
        QFETCH(QJsonObject, section);
        QFETCH(int, count);
        QFETCH(int, cell);
        QCOMPARE(cellShare(section, count), cell);
        QTEST(cellWeight(cell), "weight");
        // Only the share text matters here, so the section is passed as free with index 0 and an
        // empty load.
        QTEST(sectionDetails(section, 0, count, false, {}, AppSettings::instance()).shareText, "sheet");
    }

    void cellLabels_data()
    {
        QTest::addColumn<int>("share");
        QTest::addColumn<double>("capacity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("label");
        QTest::newRow("a quarter of 40 m³") << 25 << 40.0 << "m³" << "10.0 m³";
        // The amount comes from the whole-number share: 40 * 33 / 100 = 13.2, not the 13.3 of an
        // exact third.
        QTest::newRow("a third of 40") << 33 << 40.0 << "m³" << "13.2 m³";
        QTest::newRow("no capacity") << 33 << 0.0 << "m³" << "33%";
        // A share of 0 still shows an amount as long as the capacity is known; only a capacity of
        // 0 or less switches to the percentage.
        QTest::newRow("zero share with capacity") << 0 << 40.0 << "pallets" << "0.0 pallets";
        QTest::newRow("zero share without capacity") << 0 << 0.0 << "m³" << "0%";
        QTest::newRow("negative capacity") << 50 << -10.0 << "m³" << "50%";
    }
    void cellLabels()
    {
        QFETCH(int, share);
        QFETCH(double, capacity);
        QFETCH(QString, unit);
        QTEST(cellLabel(share, capacity, unit, AppSettings::instance()), "label");
    }

    void loadWarning_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<IndexSet>("occupied");
        QTest::addColumn<bool>("warning");
        // A single section is front and rear at once, so it cannot be loaded at the rear with an
        // empty front.
        QTest::newRow("one section loaded") << 1 << IndexSet{0} << false;
        QTest::newRow("one section empty") << 1 << IndexSet{} << false;
        QTest::newRow("two, rear loaded, front empty") << 2 << IndexSet{1} << true;
        QTest::newRow("two, both loaded") << 2 << IndexSet{0, 1} << false;
        QTest::newRow("two, front loaded") << 2 << IndexSet{0} << false;
        QTest::newRow("two, none loaded") << 2 << IndexSet{} << false;
        QTest::newRow("three, rear only") << 3 << IndexSet{2} << true;
        // A loaded middle section does not make up for an empty front one.
        QTest::newRow("three, middle and rear") << 3 << IndexSet{1, 2} << true;
        // The warning needs the last section, index count - 1, to be loaded; the middle one alone
        // does not raise it.
        QTest::newRow("three, middle only") << 3 << IndexSet{1} << false;
        // Index 5 lies outside sections 0 and 1 and is not mistaken for the rear one.
        QTest::newRow("an index beyond the sections") << 2 << IndexSet{5} << false;
        QTest::newRow("no sections") << 0 << IndexSet{0} << false;
    }
    void loadWarning()
    {
        QFETCH(int, count);
        QFETCH(IndexSet, occupied);
        QTEST(hasLoadWarning(count, occupied), "warning");
    }

    void cellAppearance_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<bool>("light");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("number");
        QTest::addColumn<QColor>("label");
        const QColor white(Qt::white);
        QColor whiteLabel = white;
        whiteLabel.setAlpha(qRound(0.7 * 255));
        // With a warning, a loaded cell looks the same in both themes: solid red with white text.
        QTest::newRow("warning, loaded") << true << true << true << AccentColors::red500 << white << whiteLabel;
        QTest::newRow("warning, loaded, dark") << true << true << false << AccentColors::red500 << white << whiteLabel;
        QTest::newRow("warning, free") << true << false << true << redAt(0.2) << AccentColors::red500 << redAt(0.7);
        // Without a warning, a loaded cell inverts the theme: black fill and white text on light,
        // the reverse on dark.
        QTest::newRow("loaded, light") << false << true << true << inkOf(true, 1) << inkOf(false, 1) << inkOf(false, 0.7);
        QTest::newRow("loaded, dark") << false << true << false << inkOf(false, 1) << inkOf(true, 1) << inkOf(true, 0.7);
        // A free cell uses the theme's own ink at low opacity for fill, number and label.
        QTest::newRow("free, light") << false << false << true << inkOf(true, 0.05) << inkOf(true, 0.3) << inkOf(true, 0.4);
        QTest::newRow("free, dark") << false << false << false << inkOf(false, 0.05) << inkOf(false, 0.3)
                                    << inkOf(false, 0.4);
    }
    void cellAppearance()
    {
        QFETCH(bool, warning);
        QFETCH(bool, occupied);
        QFETCH(bool, light);
        const CellColours colours = cellColours(warning, occupied, light);
        QTEST(colours.fill, "fill");
        QTEST(colours.number, "number");
        QTEST(colours.label, "label");
    }

    void cabAppearance()
    {
        // The extra parentheses keep the macro from splitting the braced value at its commas. The
        // warning tint is 0.3 here, stronger than the 0.2 of a free cell.
        QCOMPARE(cabColours(true, true), (CabColours{redAt(0.3), AccentColors::red500}));
        QCOMPARE(cabColours(false, true), (CabColours{inkOf(true, 0.05), inkOf(true, 0.3)}));
        QCOMPARE(cabColours(false, false), (CabColours{inkOf(false, 0.05), inkOf(false, 0.3)}));
    }

    void sectionSheet_data()
    {
        QTest::addColumn<QJsonObject>("section");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<QJsonObject>("load");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("orders");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("product");
        QTest::newRow("named, free") << QJsonObject{{"name", "Front"}} << 0 << false << QJsonObject{} << "Front" << "0"
                                     << "" << "";
        // The fallback title counts from 1, so index 1 is "Section 2".
        QTest::newRow("no name at index 1") << QJsonObject{} << 1 << false << QJsonObject{} << "Section 2" << "0" << ""
                                            << "";
        QTest::newRow("blank name") << QJsonObject{{"name", "  "}} << 2 << false << QJsonObject{} << "Section 3" << "0"
                                    << "" << "";
        // A loaded section counts as one order, and its quantity has two decimals, unlike the one
        // decimal of the capacity chip.
        QTest::newRow("loaded")
            << QJsonObject{{"name", "Rear"}} << 2 << true
            << QJsonObject{{"quantity", 1250.5}, {"product", "Apples"}, {"unit", "crates"}} << "Rear" << "1"
            << "1,250.50 crates" << "Apples";
        // A quantity given as text is read as a number, a missing unit becomes kg, and a null
        // product is an empty text.
        QTest::newRow("loaded, quantity as text, no unit")
            << QJsonObject{} << 0 << true << QJsonObject{{"quantity", "12.5"}, {"product", QJsonValue::Null}}
            << "Section 1" << "1" << "12.50 kg" << "";
        QTest::newRow("loaded, nothing known") << QJsonObject{} << 0 << true << QJsonObject{} << "Section 1" << "1"
                                               << "0.00 kg" << "";
        // An unreadable quantity becomes 0.00 but keeps the unit it came with.
        QTest::newRow("loaded, unreadable quantity")
            << QJsonObject{} << 0 << true << QJsonObject{{"quantity", "a lot"}, {"unit", "t"}} << "Section 1" << "1"
            << "0.00 t" << "";
    }
    void sectionSheet()
    {
        QFETCH(QJsonObject, section);
        QFETCH(int, index);
        QFETCH(bool, occupied);
        QFETCH(QJsonObject, load);
        // The fixed count of 3 feeds the equal share, which sectionShares() checks; no column here
        // depends on it.
        const SectionDetails details = sectionDetails(section, index, 3, occupied, load, AppSettings::instance());
        QCOMPARE(details.occupied, occupied);
        QTEST(details.title, "title");
        QTEST(details.ordersText, "orders");
        QTEST(details.quantityText, "quantity");
        QTEST(details.product, "product");
    }
};

// Runs with a QCoreApplication only, so tests in this class must not create widgets. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVehicleRules)
#include "tst_vehicle_rules.moc"
