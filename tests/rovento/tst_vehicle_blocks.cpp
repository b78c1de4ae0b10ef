// The dashboard's vehicle blocks as the driver sees them: the section strip with its widths,
// labels, colours and rear-load warning, the panel's loading and empty states, the section
// sheet a tap opens, the vehicle chip and the selector it opens, the vehicle card, and the
// fuel block following the statistics, the vehicles and the units.
//
// The dashboard state is driven through its fields (its loads belong to its own suite): the
// backend here accepts every request and never answers.
#include "config/api_config.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/home/vehicle_rules.h"
#include "modules/rovento/pages/active_vehicle_card.h"
#include "modules/rovento/pages/fuel_emissions_section.h"
#include "modules/rovento/pages/section_details_sheet.h"
#include "modules/rovento/pages/vehicle_load_view.h"
#include "modules/rovento/pages/vehicle_selector_sheet.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using IndexSet = QSet<int>;

// The full record: names, year, plate and a capacity without a unit, which is shown in m³. Flags
// come as 1 and 0 rather than true and false.
const QJsonObject reeferVan{{"id", 11}, {"vehicle_make", "Mercedes-Benz"}, {"vehicle_model", "Sprinter"},
                            {"vehicle_year", 2021}, {"license_plate", "B-RV 1021"}, {"vehicle_type", "hay_wagon"},
                            {"is_primary_vehicle", 1}, {"sectional_loading_enabled", 1}, {"cargo_capacity", 40}};
// The bare record, without names, plate or capacity: it brings out the fallbacks, the title
// "Vehicle" and shares in per cent instead of volumes.
const QJsonObject hopper{{"id", 12}, {"vehicle_type", "grain_hopper"}, {"is_primary_vehicle", 0}};
// Id and capacity arrive as text and the capacity brings its own unit, so this record checks the
// tolerant readings. There is no is_primary_vehicle key, which must count as not primary.
const QJsonObject tanker{{"id", "13"}, {"vehicle_make", "Scania"}, {"vehicle_model", "R 450"},
                         {"vehicle_type", "car_transporter"}, {"cargo_capacity", "32.5"}, {"cargo_unit", "t"}};

QList<QJsonObject> sectionsOf(const QJsonArray &list)
{
    // An entry that is no object becomes an empty one instead of being dropped, so indices in the
    // array and in the list stay the same. The occupied indices rely on that.
    QList<QJsonObject> sections;
    for (const QJsonValue &entry : list)
        sections << entry.toObject();
    return sections;
}

void click(QWidget *widget)
{
    // A failed QVERIFY leaves this helper only; the failure is recorded and the calling test runs
    // on. Both checks come first because mouseClick() needs a real widget, and a click on a hidden
    // one would tell nothing.
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QString textOf(const QWidget *root, const QString &name)
{
    const auto *view = root ? root->findChild<VelkaroText *>(name) : nullptr;
    return view ? view->text() : u"<none>"_s;
}

} // namespace

// init() and cleanup() run around every test, and for a test with a table around every row, so
// each row starts with a new window, server and dashboard state. The tests then follow one
// pattern: set the state's fields, emit changed(), and read the widgets by their object names.
class TestVehicleBlocks : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // These pointers own nothing: the widgets and the state hang on their Qt parents. cleanup()
    // does not clear them, so they are good only from init() to cleanup() of the same row.
    Navigator *navigator = nullptr;
    RoventoHomePageState *state = nullptr;
    ActiveVehicleCard *card = nullptr;
    VehicleLoadView *load = nullptr;
    FuelEmissionsSection *fuel = nullptr;

    // Sets what the dashboard holds and redraws it.
    void show(const QList<QJsonObject> &vehicles, int selected, const QJsonArray &sections = {},
              const IndexSet &occupied = {}, const QMap<int, QJsonObject> &loads = {})
    {
        // Loading is switched off with each call, because the loading views win over any content.
        // A test that wants them sets the flag after show() and emits changed() again.
        state->_isLoadingVehicles = false;
        state->_vehicles.clear();
        for (const QJsonObject &vehicle : vehicles)
            state->_vehicles << VehicleRecord(vehicle);
        // A negative index means that no vehicle is selected; any other must lie within the list
        // just filled. The selection is a copy of the list's entry.
        state->_selectedVehicle = selected >= 0 ? std::optional(state->_vehicles[selected]) : std::nullopt;
        state->_vehicleSections = sectionsOf(sections);
        state->_occupiedSectionIndices = occupied;
        state->_occupiedSectionData = loads;
        // The signal goes out once, after all fields are set, so the blocks never redraw from a
        // mix of old and new values.
        emit state->changed();
    }

    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // The search runs through the whole window by object name, so it also reaches sheets that
        // are opened over the page.
        return window->findChild<T *>(name);
    }
    bool shown(const QString &name) const
    {
        // Visible to the window means that neither the widget nor a parent below the window is
        // hidden. A widget that does not exist counts as not shown.
        const QWidget *widget = find(name);
        return widget && widget->isVisibleTo(window.get());
    }
    QWidget *waitForSheet(const QString &name) const
    {
        // The sheet appears some time after the tap, so its name is looked up again at each try.
        // The last look is what comes back: null if there was no such sheet, which the callers
        // check.
        QWidget *sheet = nullptr;
        waitUntil([&] { return (sheet = find(name)) != nullptr && sheet->isVisible(); });
        return sheet;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings &settings = AppSettings::instance();
        // The expected texts depend on these settings, for instance "1,250.50" on the number
        // format and "$69.70" on the currency, so they are fixed here and not left to the defaults
        // or to an earlier test.
        settings.resetForTesting();
        settings.setSelectedTheme(u"Light"_s);
        settings.setRoventoNumberFormat(u"1,234.56"_s);
        settings.setRoventoDistanceUnit(u"Kilometers"_s);
        settings.setRoventoWeightUnit(u"Kilograms"_s);
        settings.setRoventoCurrency(u"Dollar"_s);
        backend = std::make_unique<FakeServer>();
        // Requests are accepted but stay open, so no reply can overwrite the fields that show()
        // has set.
        for (const char *method : {"GET", "PUT", "POST"})
            backend->on(method, u"/*"_s).noAnswer();
        ApiConfig::resetForTesting();
        // The address is in place before the state is created below, so what it sends goes to the
        // fake server.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);

        window = std::make_unique<QWidget>();
        window->setPalette(lightThemePalette());
        window->resize(1400, 900);
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // The three blocks take the state in their constructors, so it has to exist first. All
        // four have the page as parent.
        state = new RoventoHomePageState(page);
        card = new ActiveVehicleCard(state, page);
        load = new VehicleLoadView(state, page);
        fuel = new FuelEmissionsSection(state, page);
        column->addWidget(card);
        column->addWidget(load);
        column->addWidget(fuel);
        column->addStretch();
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/main"_s, {}}));
        window->show();
        // click() insists on a visible widget, and widths are only final in a window that has been
        // laid out, so the tests wait for the window to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // show() does not touch the flag of the statistics, so it is cleared once here; the call
        // after it sets the base state, with no vehicles and no selection.
        state->_isLoadingStats = false;
        show({}, -1);
    }
    void cleanup()
    {
        // The window goes first, and with it the widgets that may still have requests open; the
        // server they talk to goes after.
        window.reset();
        backend.reset();
    }

    // The weight of a cell is the whole-number part of its share, with 1 as the lowest. The label
    // shows the share of the capacity, or the per cent where the vehicle has no capacity.
    void sectionWidthsAndLabels_data()
    {
        QTest::addColumn<QJsonObject>("vehicle");
        QTest::addColumn<QJsonArray>("sections");
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<QStringList>("labels");
        // Without a percentage the sections share 100 evenly: 100 / 3 is cut to 33 for each, and
        // the missing 1 is given to no cell.
        QTest::newRow("three equal shares, no capacity")
            << hopper << QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}} << QList<int>{33, 33, 33}
            << QStringList{"33%", "33%", "33%"};
        // 25 % of 40 is 10.0 and 50 % is 20.0; the share written as text counts like the number.
        QTest::newRow("shares of 40 m³")
            << reeferVan
            << QJsonArray{QJsonObject{{"percentage", 25}}, QJsonObject{{"percentage", "25"}},
                          QJsonObject{{"percentage", 50}}}
            << QList<int>{25, 25, 50} << QStringList{"10.0 m³", "10.0 m³", "20.0 m³"};
        // 25.9 becomes 25 and 74.1 becomes 74, cut and not rounded. Weights need not add up to
        // 100, since only their proportion matters for the widths.
        QTest::newRow("text shares take their integer part")
            << hopper << QJsonArray{QJsonObject{{"percentage", "25.9"}}, QJsonObject{{"percentage", "74.1"}}}
            << QList<int>{25, 74} << QStringList{"25%", "74%"};
        // The weight is raised from 0 to 1, but the label still tells the truth: 0 % of 32.5 t is
        // "0.0 t".
        QTest::newRow("a zero share stays visible")
            << tanker << QJsonArray{QJsonObject{{"percentage", 0}}, QJsonObject{{"percentage", 100}}}
            << QList<int>{1, 100} << QStringList{"0.0 t", "32.5 t"};
    }
    void sectionWidthsAndLabels()
    {
        QFETCH(QJsonObject, vehicle);
        QFETCH(QJsonArray, sections);
        show({vehicle}, 0, sections);
        QVERIFY(shown(u"sectionStrip"_s));
        QTEST(load->cellWeights(), "weights");
        QStringList labels;
        for (const SectionCell *cell : load->cells())
            labels << cell->label();
        QTEST(labels, "labels");
        // The cells are laid out by their weights (the cab keeps its 50): a heavier cell is
        // wider, and even a weight of 1 is seen.
        const QList<SectionCell *> cells = load->cells();
        const QList<int> weights = load->cellWeights();
        // New cells get their sizes through posted layout requests. Delivering these now makes the
        // widths below final; without it they could still be those from before the change.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (int i = 0; i < cells.size(); ++i) {
            QVERIFY(cells[i]->width() > 0);
            // Neighbours of equal weight are left out, as sharing out the pixels may make them
            // differ by one. With 25, 25, 50 only the last pair is compared.
            if (i > 0 && weights[i] != weights[i - 1])
                QCOMPARE(cells[i]->width() > cells[i - 1]->width(), weights[i] > weights[i - 1]);
        }
        QCOMPARE(load->cab()->width(), 50);
    }

    // The warning colours the whole strip and the cab; loading the front as well clears it.
    void rearLoadWarning_data()
    {
        // Index 0 is the front. The warning needs at least two sections, an empty front and a load
        // behind it.
        QTest::addColumn<int>("count");
        QTest::addColumn<IndexSet>("occupied");
        QTest::addColumn<bool>("warning");
        // A single section is front and rear at once, so loading it cannot make the vehicle
        // rear-heavy.
        QTest::newRow("one section, loaded") << 1 << IndexSet{0} << false;
        QTest::newRow("rear loaded, front empty") << 2 << IndexSet{1} << true;
        QTest::newRow("both loaded") << 2 << IndexSet{0, 1} << false;
        QTest::newRow("front loaded") << 3 << IndexSet{0} << false;
        QTest::newRow("middle and rear") << 3 << IndexSet{1, 2} << true;
        QTest::newRow("nothing loaded") << 3 << IndexSet{} << false;
    }
    void rearLoadWarning()
    {
        QFETCH(int, count);
        QFETCH(IndexSet, occupied);
        QFETCH(bool, warning);
        QJsonArray sections;
        for (int i = 0; i < count; ++i)
            sections << QJsonObject{{"name", u"S%1"_s.arg(i)}};
        show({reeferVan}, 0, sections, occupied);
        QCOMPARE(load->isWarning(), warning);
        const QList<SectionCell *> cells = load->cells();
        QCOMPARE(cells.size(), count);
        // Each cell must combine the common warning with its own occupancy. The last argument
        // stands for the light theme that init() has set.
        for (int i = 0; i < count; ++i)
            QCOMPARE(cells[i]->colours(), VehicleRules::cellColours(warning, occupied.contains(i), true));
        // The cab has no load of its own, so its colours depend on the warning and the theme
        // alone.
        QCOMPARE(load->cab()->colours(), VehicleRules::cabColours(warning, true));
    }

    // A new occupancy fades the fills over 200 ms; the theme switch recolours at once.
    void fillsFollowOccupancyAndTheme()
    {
        const QJsonArray two{QJsonObject{}, QJsonObject{}};
        show({reeferVan}, 0, two);
        // value(0) gives null for an empty list instead of asserting, so the check below can
        // report a missing cell.
        SectionCell *front = load->cells().value(0);
        QVERIFY(front);
        QCOMPARE(front->shownFill(), VehicleRules::cellColours(false, false, true).fill);
        state->_occupiedSectionIndices = {0};
        emit state->changed();
        QCOMPARE(load->cells().value(0), front);   // the same cells, recoloured
        const QColor loaded = VehicleRules::cellColours(false, true, true).fill;
        // shownFill() is the colour on screen during the fade, so it is polled until it reaches
        // the target; colours(), used below, names the target itself.
        QVERIFY(waitUntil([&] { return front->shownFill() == loaded; }));
        AppSettings::instance().setSelectedTheme(u"Dark"_s);
        // There is no waiting here: the new colours must be in place when setSelectedTheme()
        // returns, without another changed() from the state. Front loaded and rear empty means no
        // warning, hence the first false.
        QCOMPARE(front->colours(), VehicleRules::cellColours(false, true, false));
        QCOMPARE(load->cab()->colours(), VehicleRules::cabColours(false, false));
    }

    void panelStates_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QJsonArray>("sections");
        QTest::addColumn<QString>("visible");
        const QJsonArray one{QJsonObject{{"name", "Front"}}};
        // Sections are at hand in this row, so it shows that loading hides content which could
        // already be drawn.
        QTest::newRow("loading wins") << true << one << "loadLoading";
        QTest::newRow("sections") << false << one << "sectionStrip";
        QTest::newRow("no sections") << false << QJsonArray{} << "emptyTruckState";
    }
    void panelStates()
    {
        QFETCH(bool, loading);
        QFETCH(QJsonArray, sections);
        QFETCH(QString, visible);
        show({reeferVan}, 0, sections);
        // This has to follow show(), which has just cleared the flag.
        state->_isLoadingVehicles = loading;
        emit state->changed();
        // Exactly one of the three views may be visible, so the two others are checked as hidden
        // too. All three exist from the start and are only shown or hidden.
        for (const QString &name : {u"loadLoading"_s, u"sectionStrip"_s, u"emptyTruckState"_s})
            QCOMPARE(load->findChild<QWidget *>(name)->isVisibleTo(window.get()), name == visible);
        if (visible == u"emptyTruckState")
            QCOMPARE(textOf(load, u"emptyTitle"_s), u"No vehicle sections configured"_s);
    }

    // A tap on a cell opens its sheet with the data of that moment.
    void sectionSheet_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("orders");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("product");
        QTest::newRow("named, free") << 0 << "Front" << "Available for loading" << "33%" << "0" << "<none>"
                                     << "<none>";
        // A section without a name is numbered from 1, so index 1 becomes "Section 2". Its 25.9 is
        // rounded to 26% here, while the strip cuts such a text to 25.
        QTest::newRow("unnamed, loaded") << 1 << "Section 2" << "Currently occupied" << "26%" << "1"
                                         << "1,250.50 crates" << "Apples";
        // The section is occupied but has no load data: the quantity falls back to "0.00 kg" and
        // the product is left out. 40.5 is rounded up to 41%.
        QTest::newRow("loaded, nothing known of the load") << 2 << "Rear" << "Currently occupied" << "41%" << "1"
                                                           << "0.00 kg" << "<none>";
    }
    void sectionSheet()
    {
        QFETCH(int, index);
        const QJsonArray sections{QJsonObject{{"name", "Front"}}, QJsonObject{{"percentage", "25.9"}},
                                  QJsonObject{{"name", "Rear"}, {"percentage", 40.5}}};
        // Sections 1 and 2 are occupied, but load data is given for 1 alone, which sets up the
        // three cases of the table.
        show({reeferVan}, 0, sections, {1, 2},
             {{1, QJsonObject{{"quantity", "1250.5"}, {"product", "Apples"}, {"unit", "crates"}}}});
        // The cell only paints; the tap area is its parent, so the click goes there. For a missing
        // index value() would give null.
        auto *tap = qobject_cast<VelkaroTap *>(load->cells().value(index)->parentWidget());
        click(tap);
        QWidget *sheet = waitForSheet(u"sectionDetailsSheet"_s);
        QVERIFY(sheet);
        QTEST(textOf(sheet, u"sectionTitle"_s), "title");
        QTEST(textOf(sheet, u"sectionStatus"_s), "status");
        // "figure" and "caption" are names used in more than one box, so the search starts from
        // the box and not from the sheet.
        QTEST(textOf(sheet->findChild<QWidget *>(u"sectionShare"_s), u"figure"_s), "share");
        QCOMPARE(textOf(sheet->findChild<QWidget *>(u"sectionShare"_s), u"caption"_s), u"Capacity"_s);
        QTEST(textOf(sheet->findChild<QWidget *>(u"sectionOrders"_s), u"figure"_s), "orders");
        QTEST(textOf(sheet, u"loadQuantity"_s), "quantity");
        QTEST(textOf(sheet, u"loadProduct"_s), "product");
        const bool occupied = index != 0;
        // Here the existence counts, not the visibility: the sheet builds one of the two boxes and
        // leaves out the other.
        QCOMPARE(sheet->findChild<QWidget *>(u"currentLoadBox"_s) != nullptr, occupied);
        QCOMPARE(sheet->findChild<QWidget *>(u"freeSectionBox"_s) != nullptr, !occupied);
    }

    // The chip (and the card's chevron) only with two or more vehicles.
    void chipAndChevron_data()
    {
        QTest::addColumn<QList<QJsonObject>>("vehicles");
        QTest::addColumn<bool>("chip");
        QTest::newRow("one vehicle") << QList<QJsonObject>{reeferVan} << false;
        QTest::newRow("two vehicles") << QList<QJsonObject>{reeferVan, hopper} << true;
        QTest::newRow("three vehicles") << QList<QJsonObject>{reeferVan, hopper, tanker} << true;
    }
    void chipAndChevron()
    {
        QFETCH(QList<QJsonObject>, vehicles);
        QFETCH(bool, chip);
        // The first vehicle is the selected one, so the chip must carry its name.
        show(vehicles, 0, QJsonArray{QJsonObject{}});
        QCOMPARE(shown(u"vehicleChip"_s), chip);
        QCOMPARE(shown(u"vehicleChevron"_s), chip);
        if (chip)
            QCOMPARE(textOf(load, u"vehicleChipLabel"_s), u"Mercedes-Benz Sprinter"_s);
    }

    void selectorRows()
    {
        // The middle vehicle is selected, so a mark that simply sat on the first or last row would
        // be noticed.
        show({reeferVan, hopper, tanker}, 1, QJsonArray{QJsonObject{}});
        click(find(u"vehicleChip"_s));
        QWidget *sheet = waitForSheet(u"vehicleSelectorSheet"_s);
        QVERIFY(sheet);
        QCOMPARE(textOf(sheet, u"selectorTitle"_s), u"Select Vehicle"_s);
        // findChildren() gives the rows in the order in which they were added, which here must be
        // the order of the vehicles; the indices below rely on it.
        const QList<VelkaroTap *> rows = sheet->findChildren<VelkaroTap *>(u"vehicleRow"_s);
        QCOMPARE(rows.size(), 3);
        QStringList titles, subtitles;
        QList<bool> selected, marked;
        for (const VelkaroTap *row : rows) {
            titles << textOf(row, u"vehicleRowTitle"_s);
            subtitles << textOf(row, u"vehicleRowSubtitle"_s);
            selected << row->property("selected").toBool();
            marked << (row->findChild<QWidget *>(u"selectedMark"_s) != nullptr);
        }
        // The year is not part of the title here but opens the subtitle, while the vehicle card
        // puts it before the make.
        QCOMPARE(titles, (QStringList{u"Mercedes-Benz Sprinter"_s, u"Vehicle"_s, u"Scania R 450"_s}));
        // Year, plate and type are joined by dots, and a part that is missing takes its dot with
        // it, so the other two rows show the type alone. The type's key "hay_wagon" becomes "Hay
        // Wagon".
        QCOMPARE(subtitles[0], u"2021 • B-RV 1021 • Hay Wagon"_s);
        QCOMPARE(subtitles[1], u"Grain Hopper"_s);
        QCOMPARE(subtitles[2], u"Car Transporter"_s);
        QCOMPARE(selected, (QList<bool>{false, true, false}));
        // The mark is compared with the same list, so it must sit on the selected row and on no
        // other.
        QCOMPARE(marked, selected);
        QCOMPARE(textOf(rows[0]->findChild<QWidget *>(u"capacityChip"_s), u"chipText"_s), u"📦 40.0 m³"_s);
        QCOMPARE(textOf(rows[0]->findChild<QWidget *>(u"sectionsChip"_s), u"chipText"_s), u"🚛 1 sections"_s);
        QCOMPARE(textOf(rows[2]->findChild<QWidget *>(u"capacityChip"_s), u"chipText"_s), u"📦 32.5 t"_s);
        // The hopper has no capacity and so no capacity chip. The tanker has one, but sectional
        // loading is not switched on for it, so it lacks the sections chip.
        QVERIFY(!rows[1]->findChild<QWidget *>(u"capacityChip"_s));
        QVERIFY(!rows[2]->findChild<QWidget *>(u"sectionsChip"_s));
        // Row icons by the type rule.
        QCOMPARE(rows[0]->findChild<VelkaroIconView *>(u"vehicleRowIcon"_s)->icon(), VehicleIcons::cargoBox);
        QCOMPARE(rows[2]->findChild<VelkaroIconView *>(u"vehicleRowIcon"_s)->icon(), VehicleIcons::bus);
    }

    void choosingAVehicleClosesTheSelector()
    {
        show({reeferVan, hopper, tanker}, 0, QJsonArray{QJsonObject{}});
        click(find(u"vehicleChip"_s));
        // A QPointer turns null by itself when the sheet is deleted, so the wait at the end can
        // watch for that without touching a dead object.
        QPointer<VehicleSelectorSheet> sheet = qobject_cast<VehicleSelectorSheet *>(waitForSheet(u"vehicleSelectorSheet"_s));
        QVERIFY(sheet);
        // The spy must be listening before the click, since the signal is sent while the click is
        // handled.
        QSignalSpy chosen(sheet.get(), &VehicleSelectorSheet::vehicleChosen);
        click(sheet->findChildren<VelkaroTap *>(u"vehicleRow"_s).value(2));
        QCOMPARE(chosen.size(), 1);
        // The signal carries the whole record, and the spy keeps its own copy. The third row is
        // the tanker, whose id came as the text "13".
        QCOMPARE(chosen[0][0].value<VehicleRecord>().idText(), u"13"_s);
        // Closing must end with the sheet being deleted, not just hidden, and that takes a moment
        // after the choice.
        QVERIFY(waitUntil([&] { return sheet.isNull(); }));
    }

    void selectorWithoutVehicles()
    {
        // The chip needs two vehicles, so no tap leads to an empty selector; the sheet is
        // therefore built directly and never shown. Texts and rows can be checked all the same, as
        // this needs no visibility.
        VehicleSelectorSheet sheet({}, std::nullopt);
        QVERIFY(sheet.findChildren<VelkaroTap *>(u"vehicleRow"_s).isEmpty());
        QCOMPARE(textOf(&sheet, u"noVehiclesText"_s), u"No vehicles registered"_s);
    }

    // Loading wins over a selected vehicle. The title is year, make and model, the subtitle plate
    // and type, and parts that are missing are left out, down to "Vehicle" for a record without
    // names.
    void vehicleCard_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("primary");
        QTest::newRow("loading") << true << 0 << "vehicleCardLoading" << "" << "" << false;
        QTest::newRow("no vehicle") << false << -1 << "noVehicleSelected" << "" << "" << false;
        QTest::newRow("primary vehicle") << false << 0 << "selectedVehicleRow" << "2021 Mercedes-Benz Sprinter"
                                         << "B-RV 1021 · Hay Wagon" << true;
        QTest::newRow("other vehicle") << false << 2 << "selectedVehicleRow" << "Scania R 450" << "Car Transporter"
                                       << false;
        QTest::newRow("vehicle without names") << false << 1 << "selectedVehicleRow" << "Vehicle" << "Grain Hopper"
                                               << false;
    }
    void vehicleCard()
    {
        QFETCH(bool, loading);
        QFETCH(int, selected);
        QFETCH(QString, part);
        show({reeferVan, hopper, tanker}, selected);
        // show() has cleared the flag, so the loading row sets it afterwards and lets the card
        // redraw.
        state->_isLoadingVehicles = loading;
        emit state->changed();
        for (const QString &name : {u"vehicleCardLoading"_s, u"noVehicleSelected"_s, u"selectedVehicleRow"_s})
            QCOMPARE(card->findChild<QWidget *>(name)->isVisibleTo(window.get()), name == part);
        // Title, subtitle and primary mark mean something only for a selected vehicle; the first
        // two rows of the table end here.
        if (part != u"selectedVehicleRow")
            return;
        QTEST(textOf(card, u"vehicleTitle"_s), "title");
        QTEST(textOf(card, u"vehicleSubtitle"_s), "subtitle");
        QFETCH(bool, primary);
        QCOMPARE(card->findChild<VehicleIconBox *>()->isPrimary(), primary);
        QCOMPARE(card->findChild<QWidget *>(u"activeTodayChip"_s)->isVisibleTo(window.get()), primary);
        // The text is the same for a vehicle that is not primary: the chip around it is hidden,
        // not removed, and textOf() does not ask for visibility.
        QCOMPARE(textOf(card, u"activeTodayText"_s), u"Active today"_s);
    }

    void fuelBlockFollowsStatisticsVehiclesAndUnits()
    {
        auto valueOf = [&](const QString &name) { return fuel->findChild<FuelStatItem *>(name)->value(); };
        QCOMPARE(valueOf(u"fuelUsed"_s), u"0.00 L"_s);   // before the statistics
        // 1000 km at 8.5 L/100km, the figure used without vehicles, are 85 L. The cost works out
        // at 0.82 and the CO2 at 2.31 kg per litre. 10 deliveries give 3 filled runs and 300 km
        // saved, which at 8.5 L/100km are 25.5 L and 58.905 kg, shown as 58.91.
        state->_deliveryStats = QMap<QString, double>{{u"totalDistance"_s, 1000}, {u"totalDeliveries"_s, 10}};
        emit state->changed();
        QCOMPARE(valueOf(u"fuelUsed"_s), u"85.00 L"_s);
        QCOMPARE(valueOf(u"fuelCost"_s), u"$69.70"_s);
        QCOMPARE(valueOf(u"co2Emissions"_s), u"196.35 kg"_s);
        QCOMPARE(valueOf(u"consumption"_s), u"8.5 L/100km"_s);
        QCOMPARE(fuel->findChild<FuelStatItem *>(u"consumption"_s)->caption(), u"Avg. Consumption"_s);
        QCOMPARE(valueOf(u"filledEmptyRuns"_s), u"3"_s);
        QCOMPARE(valueOf(u"distanceSaved"_s), u"300.0 km"_s);
        QCOMPARE(valueOf(u"fuelSaved"_s), u"25.50 L"_s);
        QCOMPARE(textOf(fuel, u"co2SavedValue"_s), u"58.91 kg"_s);
        QCOMPARE(textOf(fuel, u"treesText"_s), u"🌳 ≈ 2.8 trees/year"_s);

        // No changed() is emitted after the settings, so the block has to follow the units by
        // itself. The amounts are converted from the same figures: 196.35 kg become 432.88 lb, 300
        // km become 186.4 mi.
        AppSettings::instance().setRoventoDistanceUnit(u"Miles"_s);
        AppSettings::instance().setRoventoWeightUnit(u"Pounds"_s);
        QCOMPARE(valueOf(u"fuelUsed"_s), u"22.46 gal"_s);
        QCOMPARE(valueOf(u"co2Emissions"_s), u"432.88 lb"_s);
        QCOMPARE(valueOf(u"distanceSaved"_s), u"186.4 mi"_s);

        // The average is formed in L/100km, not in MPG. The first vehicle has 10, the second 20
        // MPG, which is about 11.76 L/100km; the mean of 10.88 is about 21.6 MPG. Averaging in MPG
        // would give about 21.8. The result is shown in MPG because miles are still set.
        show({QJsonObject{{"id", 1}, {"average_fuel_consumption", 10}},
              QJsonObject{{"id", 2}, {"average_fuel_consumption", "20"}, {"fuel_consumption_unit", "MPG"}}},
             0);
        QCOMPARE(fuel->findChild<FuelStatItem *>(u"consumption"_s)->caption(), u"Fleet Avg."_s);
        QCOMPARE(valueOf(u"consumption"_s), u"21.6 MPG"_s);
    }
};

// These tests build real widgets, so they need the QApplication that QTEST_MAIN creates when Qt
// Widgets is in use.
QTEST_MAIN(TestVehicleBlocks)
#include "tst_vehicle_blocks.moc"
