// The driver dashboard as a view in a window, against a fake backend: the loading view and the
// entrance, the failure banner, pull-to-refresh, the welcome line, the vehicle chips, the
// statistics grid and period cards in the user's formats, the chart sheet, the earnings card
// with its period selector, and a page closed while its loads run.
#include "config/api_config.h"
#include "modules/rovento/pages/dashboard_blocks.h"
#include "modules/rovento/pages/dashboard_chart_sheet.h"
#include "modules/rovento/pages/earnings_card.h"
#include "modules/rovento/pages/rovento_home_page.h"
#include "shared/appearance/transform_effect.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wraps a statistics object in the envelope the fake endpoint answers with: a success flag beside
// the payload under "data".
QJsonObject statsReply(const QJsonObject &data)
{
    return {{"success", true}, {"data", data}};
}

// The values are picked so that formatting shows: 1234 needs a thousands separator, 0.4 km is
// expected as "400 m", and 4.87 rounds to "4.9". Only two period objects are given, so the third
// period card has no data and must fall back to zeros.
const QJsonObject someStats{
    {"totalDeliveries", 1234}, {"totalDistance", 0.4}, {"totalEarnings", 1520.75}, {"averageRating", 4.87},
    {"today", QJsonObject{{"deliveries", 2}, {"distance", 31.5}, {"earnings", 64}}},
    {"thisWeek", QJsonObject{{"deliveries", 9}, {"distance", 1.5}, {"earnings", 100}}},
};

// Earnings and deliveries are JSON values the caller chooses, while distance is the same 10 for
// every month. A test that cares about distance per month needs its own entries.
QJsonObject monthEntry(const QString &key, QJsonValue earnings, QJsonValue deliveries = 1)
{
    return {{"month", key}, {"earnings", earnings}, {"deliveries", deliveries}, {"distance", 10}};
}

// Oldest month first, the order in which the chart bars and the selector rows are expected.
// Earnings fall from 200 to 150 for the 25% change, and the 10 and 1 deliveries cover the plural
// and the singular subtitle.
const QJsonArray twoMonths{monthEntry(u"2024-11"_s, 200, 10), monthEntry(u"2024-12"_s, 150, 1)};

QJsonObject vehiclesReply(const QJsonArray &vehicles)
{
    return {{"success", true}, {"vehicles", vehicles}};
}

// Each vehicle gets its chip label from a different source: the plate "B-RV 1", the id as "#2"
// because the plate is empty, and the make "MAN" because there is no plate at all. The first is
// marked primary and is therefore the one expected to be selected at the start.
const QJsonArray threeVehicles{
    QJsonObject{{"id", 1}, {"license_plate", "B-RV 1"}, {"is_primary_vehicle", 1}},
    QJsonObject{{"id", 2}, {"license_plate", ""}},
    QJsonObject{{"id", 3}, {"vehicle_make", "MAN"}},
};

// A null point means the centre of the widget, so the position (0, 0) cannot be clicked through
// this helper. A null widget is recorded as a failure and the click is skipped, but QVERIFY
// returns from this function only, so the calling test goes on.
void click(QWidget *widget, QPoint at = {})
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Empty both when no banner is up and when the current one is not a TopNotificationWidget. A
// comparison with an expected text fails in either case instead of dereferencing null.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

} // namespace

// Every test gets a new fake platform, backend and settings from init(), usually registers answers
// with serve(), and then opens the page. Answers must be registered before the page opens, because
// opening it starts the loads. The page's state object is read directly to know when loads and the
// entrance have ended, so that tests wait on conditions instead of fixed times.
class TestDashboardPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    // A QPointer, so it turns null when the page is deleted, whether by a test or together with
    // the window.
    QPointer<RoventoHomePage> page;

    // Registers a good answer for each endpoint the page uses. Tests that need a delay, a failure
    // or silence call on() again for that one route afterwards, so serve() has to come first or it
    // would put the good answer back.
    void serve(const QJsonObject &stats = someStats, const QJsonArray &months = twoMonths,
               const QJsonArray &vehicles = threeVehicles)
    {
        backend->on("GET", "/api/delivery-stats").reply(200, statsReply(stats));
        backend->on("GET", "/api/delivery-stats/monthly").reply(200, QJsonObject{{"success", true}, {"data", months}});
        backend->on("GET", "/api/rovento/vehicles/:id").reply(200, vehiclesReply(vehicles));
        backend->on("GET", "/api/rovento/vehicles/:id/occupied-sections")
            .reply(200, QJsonObject{{"success", true}, {"occupied_sections", QJsonArray{}}});
        backend->on("PUT", "/api/rovento/vehicle/:id/set-primary").reply(200, QJsonObject{{"success", true}});
    }

    // The page alone in a window, as the router shows it for a driver.
    void openPage()
    {
        // The helper object is local, so its window is moved into the fixture to outlive this
        // function. The navigator is kept as a plain pointer beside it.
        NavigatorWindow shown(QSize(1400, 900));
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = new RoventoHomePage;
        navigator->push(std::make_unique<Route>(page, RouteSettings{u"/main"_s, {}}));
        settle(*navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Open, with every load of the start ended and the entrance run.
    void openLoadedPage(int months = 2)
    {
        // The months argument must equal the number of entries served, since the wait compares it
        // with the size of the loaded history. With 16 months served and the default of 2, the
        // wait would run into its timeout.
        openPage();
        QVERIFY(waitUntil([&] {
            RoventoHomePageState *state = page->state();
            return !page->showsLoadingView() && !state->_isLoadingVehicles && state->_monthlyData.size() == months
                && state->contentAnimValue() == 1.0 && !state->_selectedChartPeriod.isEmpty();
        }));
    }

    // Waits until a sheet of type T exists under the window and is visible. On a timeout the
    // failure is recorded and the last search result is returned, which may be null.
    template<typename T>
    T *openedSheet()
    {
        T *found = nullptr;
        // QVERIFY expands to a plain return on failure, which does not compile in a function that
        // returns a pointer. The lambda, called on the spot, gives it a void function to return
        // from.
        [&] { QVERIFY(waitUntil([&] { return (found = window->findChild<T *>()) != nullptr && found->isVisible(); })); }();
        return found;
    }

    // Cards are numbered as in the statistics grid: 0 is deliveries, 1 distance and 2 the rating.
    DashboardChartSheet *openChartOfCard(int index)
    {
        click(page->statsGrid()->card(index));
        return openedSheet<DashboardChartSheet>();
    }

private slots:
    // Loaded once for all tests, because the expected texts are compared in English.
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        // The settings are a singleton that outlives each test, so they are reset before the known
        // theme, currency and formats are set. Without this, the switch to Euro in one test would
        // change the amounts expected in the next.
        fakes = FakePlatform::install();
        AppSettings &settings = AppSettings::instance();
        settings.resetForTesting();
        settings.selectedTheme = u"Light"_s;
        settings.roventoCurrency = u"Dollar"_s;
        settings.roventoNumberFormat = u"1,234.56"_s;
        settings.roventoDistanceUnit = u"Kilometers"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The server must exist before this line, as its origin differs from server to server and
        // the API configuration has to point at the one of this test.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // A stored token and user name put the page in the situation of a signed-in driver.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"driver42"_s);
    }
    void cleanup()
    {
        // The backend goes first, so every request still awaited ends before the page does.
        backend.reset();
        // The counter is static and covers loads whose page is already deleted, so a load left
        // behind by the closing tests cannot run on into the next test.
        QVERIFY(waitUntil([] { return RoventoHomePageState::loadsInFlight() == 0; }));
        window.reset();
    }

    // --- loading, entrance, failure ---

    void spinnerUntilTheStatisticsThenTheBlocksEnter()
    {
        serve();
        // The statistics answer 200 ms late while the vehicles answer at once. That gap lets the
        // test see vehicles loaded and the loading view still standing.
        backend->on("GET", "/api/delivery-stats").delay(200ms).reply(200, statsReply(someStats));
        fakes.clock->scale = 1.0;   // the entrance at its own length, so it can be seen standing
        openPage();
        QVERIFY(page->showsLoadingView());
        QVERIFY(waitUntil([&] { return !page->state()->_isLoadingVehicles && !page->state()->_vehicles.isEmpty(); }));
        QVERIFY(page->showsLoadingView());   // the vehicles alone do not end it
        // Taken before the entrance, so the same blocks can be checked first hidden and later
        // without their effect.
        const QList<QWidget *> blocks = page->blocks();
        QCOMPARE(blocks.size(), 6);
        for (QWidget *block : blocks) {
            auto *effect = qobject_cast<TransformEffect *>(block->graphicsEffect());
            QVERIFY(effect);
            QCOMPARE(effect->opacity(), 0.0);   // unseen until the entrance starts
        }
        QVERIFY(waitUntil([&] { return !page->showsLoadingView(); }));
        QVERIFY(page->state()->contentAnimValue() < 1.0);
        // The entrance runs at its full length here, hence the longer limit of 5 seconds.
        QVERIFY(waitUntil([&] { return page->state()->contentAnimValue() == 1.0; }, 5s));
        // In place: the blocks draw directly again.
        for (QWidget *block : blocks)
            QVERIFY(!block->graphicsEffect());
    }

    void failedStatisticsShowOneBannerAndZeros()
    {
        serve();
        backend->on("GET", "/api/delivery-stats").reply(500, QJsonObject{{"success", false}});
        openPage();
        QSignalSpy failed(page->state(), &RoventoHomePageState::statsLoadFailed);
        QVERIFY(waitUntil([&] { return !page->showsLoadingView(); }));
        QCOMPARE(bannerText(), u"Failed To Load Delivery Statistics"_s);
        // The signal is counted only after the vehicles have loaded too, so an extra failure
        // raised in the meantime would show up as a second emission.
        QVERIFY(waitUntil([&] { return !page->state()->_isLoadingVehicles; }));
        QCOMPARE(failed.size(), 1);
        // A failed load leaves formatted zeros and not blanks. Zero distance is written in metres,
        // as other values under one kilometre are.
        QCOMPARE(page->statsGrid()->figure(0)->text(), u"0"_s);
        QCOMPARE(page->statsGrid()->figure(1)->text(), u"0 m"_s);
        QCOMPARE(page->earningsCard()->amountView()->text(), u"$0.00"_s);
    }

    void refreshKeepsTheContent()
    {
        serve();
        openLoadedPage();
        // The delay keeps the reload pending long enough to look at the page meanwhile. The new
        // answer has a different count, 5 instead of 1234, so old and new content can be told
        // apart.
        backend->on("GET", "/api/delivery-stats").delay(200ms).reply(200, statsReply(QJsonObject{{"totalDeliveries", 5}}));
        page->refreshControl()->refresh();
        QVERIFY(waitUntil([&] { return page->state()->_isLoadingStats; }));
        QVERIFY(!page->showsLoadingView());
        // The old figure has to stay until the new answer is in; clearing it when the reload
        // starts would fail here.
        QCOMPARE(page->statsGrid()->figure(0)->text(), u"1,234"_s);
        QVERIFY(waitUntil([&] { return !page->refreshControl()->isRefreshing(); }));
        QCOMPARE(page->statsGrid()->figure(0)->text(), u"5"_s);
        for (QWidget *block : page->blocks())
            QVERIFY(!block->graphicsEffect());   // no second entrance
    }

    // --- header and chips ---

    void welcomeLine_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        // A QVariant, because an invalid one stands for no name at all, which differs from an
        // empty name: the first shows "Driver", the second shows nothing.
        QTest::addColumn<QVariant>("signedInName");
        QTest::addColumn<QString>("shown");
        // The stored user name wins over the signed-in name and is shown with an "@". Without one,
        // the first word of the full name is used, so "Ada Byron Lovelace" becomes "Ada".
        QTest::newRow("stored user name") << QVariantMap{{"username", "driver42"}} << QVariant("Ada Lovelace") << "@driver42";
        QTest::newRow("three-word name") << QVariantMap{{"userId", ""}} << QVariant("Ada Byron Lovelace") << "Ada";
        QTest::newRow("empty name") << QVariantMap{} << QVariant("") << "";
        QTest::newRow("no name") << QVariantMap{} << QVariant() << "Driver";
    }
    void welcomeLine()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariant, signedInName);
        // Removes the user name that init() stored, so that only the values of the data row count.
        fakes.preferences->clear();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->setString(it.key(), it.value().toString());
        if (signedInName.isValid())
            AppSettings::instance().userName = signedInName.toString();
        serve();
        openPage();
        QVERIFY(waitUntil([&] { return !page->showsLoadingView(); }));
        QTEST(page->welcomeHeader()->nameView()->text(), "shown");
    }

    void chipsOfThreeVehicles()
    {
        serve();
        openLoadedPage();
        VehicleChipRow *row = page->vehicleChips();
        QVERIFY(row->isVisible());
        const QList<VehicleChip *> chips = row->chips();
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0]->label(), u"B-RV 1"_s);
        QCOMPARE(chips[1]->label(), u"#2"_s);
        QCOMPARE(chips[2]->label(), u"MAN"_s);
        QVERIFY(chips[0]->isSelected());

        // The shown vehicle's chip does nothing.
        fakes.haptics->events.clear();
        // Emptied first, so that any haptic event or request found afterwards comes from the
        // click.
        backend->clearRequests();
        click(chips[0]);
        QVERIFY(fakes.haptics->events.isEmpty());
        QVERIFY(backend->requests().isEmpty());

        click(chips[2]);
        QCOMPARE(fakes.haptics->events, QStringList{u"light"_s});
        // Checked straight after the click with no wait: the selection moves at once, and only the
        // request to the backend is awaited below.
        QCOMPARE(page->state()->_selectedVehicle->idText(), u"3"_s);
        QVERIFY(chips[2]->isSelected());
        QVERIFY(!chips[0]->isSelected());
        QVERIFY(backend->waitForRequests(1));
        QCOMPARE(backend->requests().first().method, "PUT");
        QCOMPARE(backend->requests().first().path, u"/api/rovento/vehicle/3/set-primary"_s);
    }

    void noChipsForOneVehicle()
    {
        // With a single vehicle there is nothing to choose, so the whole row is expected to be
        // hidden.
        serve(someStats, twoMonths, QJsonArray{threeVehicles[0]});
        openLoadedPage();
        QVERIFY(!page->vehicleChips()->isVisible());
    }

    // --- figures ---

    void figuresInTheUsersFormats()
    {
        serve();
        openLoadedPage();
        // A column of at most 800 in the 1400 wide window.
        QCOMPARE(page->content()->width(), 800);
        QCOMPARE(page->statsGrid()->figure(0)->text(), u"1,234"_s);
        QCOMPARE(page->statsGrid()->figure(1)->text(), u"400 m"_s);
        QCOMPARE(page->statsGrid()->figure(2)->text(), u"4.9"_s);
        // Each period card lists deliveries, distance and earnings in that order. Card 0 is today;
        // card 2 has no object in the served statistics and shows zeros.
        QCOMPARE(page->periodStatistics()->figuresOf(0), (QStringList{u"2"_s, u"31.5 km"_s, u"$64.00"_s}));
        QCOMPARE(page->periodStatistics()->figuresOf(2), (QStringList{u"0"_s, u"0 m"_s, u"$0.00"_s}));
        // Changing the currency must redraw the amounts without a reload. The expected values
        // correspond to a rate of 0.92: 100 becomes 92.00, and 1520.75 becomes 1,399.09.
        AppSettings::instance().setRoventoCurrency(u"Euro"_s);
        QCOMPARE(page->periodStatistics()->figuresOf(1).value(2), u"€92.00"_s);
        QCOMPARE(page->earningsCard()->amountView()->text(), u"€1,399.09"_s);
    }

    // --- chart sheet ---

    void ratingCardChartsTheEarnings()
    {
        serve();
        openLoadedPage();
        // The monthly entries carry no rating, so the rating card opens the chart for earnings.
        DashboardChartSheet *sheet = openChartOfCard(2);
        QCOMPARE(sheet->metricKey(), u"earnings"_s);
        QVERIFY(sheet->findChild<VelkaroText *>(u"chartTitle"_s));
        QCOMPARE(sheet->findChild<VelkaroText *>(u"chartTitle"_s)->text(), u"Total Earnings"_s);
        // The headline is the overall total from the statistics, not the sum of the charted
        // months, which would be 350.
        QCOMPARE(sheet->headline()->text(), u"$1,520.75"_s);
        QVERIFY(sheet->showsChart());
        QCOMPARE(sheet->chart()->bars(), (QList<qreal>{200, 150}));
        QCOMPARE(sheet->periodText()->text(), u"7 Days"_s);
        // November 200, December 150: down by a quarter.
        QVERIFY(sheet->changeText()->isVisible());
        // (150 - 200) / 200 is -25%. The text carries no sign, so the direction is told by the
        // arrow, red for a fall.
        QCOMPARE(sheet->changeText()->text(), u"25.0%"_s);
        QCOMPARE(sheet->changeArrow()->currentColor(), AccentColors::systemRed);
    }

    void chartPeriodsChooseTheMonths()
    {
        QJsonArray sixteen;
        // Runs from January 2023 to April 2024 with the values 1 to 16, so a bar's value tells
        // which month it is.
        for (int i = 0; i < 16; ++i)
            sixteen << monthEntry(QDate(2023, 1, 1).addMonths(i).toString(u"yyyy-MM"_s), i + 1, i + 1);
        serve(someStats, sixteen);
        openLoadedPage(16);
        DashboardChartSheet *sheet = openChartOfCard(0);
        // The period chosen at the start draws 3 bars at most, although 16 months are loaded.
        QCOMPARE(sheet->chart()->bars().size(), 3);
        fakes.haptics->events.clear();
        click(sheet->periods(), sheet->periods()->buttonRect(4).center().toPoint());
        QCOMPARE(page->state()->_selectedChartPeriod, u"1 Year"_s);
        QCOMPARE(sheet->periodText()->text(), u"1 Year"_s);
        QCOMPARE(sheet->chart()->bars().size(), 12);
        // One year takes the latest 12 of 16 months, values 5 to 16, so the first bar is 5. A
        // chart that took the oldest months would start at 1.
        QCOMPARE(sheet->chart()->bars().first(), 5.0);
        QCOMPARE(fakes.haptics->events.count(u"selection"_s), 1);
        // The chosen period stays for the next sheet.
        VelkaroBottomSheet::close(sheet);
        // The closed sheet must be gone before the next opens, because openedSheet() searches by
        // type and could otherwise return the old one.
        QVERIFY(waitUntil([&] { return !window->findChild<DashboardChartSheet *>(); }));
        DashboardChartSheet *next = openChartOfCard(1);
        QCOMPARE(next->periodText()->text(), u"1 Year"_s);
        QCOMPARE(next->chart()->bars().size(), 12);
    }

    void oneMonthShowsNoChart()
    {
        serve(someStats, QJsonArray{monthEntry(u"2024-12"_s, 150)});
        openLoadedPage(1);
        DashboardChartSheet *sheet = openChartOfCard(2);
        // A single month is too little for a chart. It also has no month before it to compare
        // with, so the change is hidden as well.
        QVERIFY(!sheet->showsChart());
        QCOMPARE(sheet->findChild<VelkaroText *>(u"noDataAvailable"_s)->text(), u"No data available"_s);
        QVERIFY(!sheet->changeText()->isVisible());
    }

    void noChangeAfterAMonthWithoutDeliveries()
    {
        // Deliveries go from 0 to 4, and a percentage of 0 is undefined, so no change may be
        // shown. Earnings do have a base of 10, which is why the test opens the deliveries card.
        serve(someStats, QJsonArray{monthEntry(u"2024-11"_s, 10, 0), monthEntry(u"2024-12"_s, 20, 4)});
        openLoadedPage();
        DashboardChartSheet *sheet = openChartOfCard(0);
        QVERIFY(!sheet->changeText()->isVisible());
        QCOMPARE(sheet->headline()->text(), u"1,234"_s);
    }

    // --- earnings card and period selector ---

    void earningsBeforeTheStatistics()
    {
        serve();
        // The statistics never answer, so the test must not wait for the loaded state. The open
        // request ends when cleanup() takes the backend down.
        backend->on("GET", "/api/delivery-stats").noAnswer();
        openPage();
        QCOMPARE(page->earningsCard()->amountView()->text(), u"$0.00"_s);
        QCOMPARE(page->earningsCard()->periodLabelView()->text(), u"All Time"_s);
    }

    void periodSelectorChoosesAMonth()
    {
        serve();
        openLoadedPage();
        QCOMPARE(page->earningsCard()->amountView()->text(), u"$1,520.75"_s);
        fakes.haptics->events.clear();
        click(page->earningsCard()->periodChip());
        auto *sheet = openedSheet<PeriodSelectorSheet>();
        QVERIFY(fakes.haptics->events.contains(u"light"_s));
        const QList<PeriodOptionRow *> rows = sheet->rows();
        // One row for all time plus one for each of the two months.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->option().title, u"All Time"_s);
        QCOMPARE(rows[0]->option().subtitle, u"Since Company Founding"_s);
        QCOMPARE(rows[0]->option().amount, 1520.75);
        QVERIFY(rows[0]->option().selected);
        QCOMPARE(rows[1]->option().title, u"November 2024"_s);
        QCOMPARE(rows[1]->option().subtitle, u"10 deliveries"_s);
        QCOMPARE(rows[2]->option().subtitle, u"1 delivery"_s);
        QVERIFY(sheet->findChild<VelkaroText *>(u"monthlyPeriods"_s));

        fakes.haptics->events.clear();
        click(rows[1]->tap());
        QVERIFY(fakes.haptics->events.contains(u"selection"_s));
        // The state keeps the month key, not the label, and the label and amount on the card are
        // derived from it.
        QCOMPARE(page->state()->_selectedPeriod, u"2024-11"_s);
        QCOMPARE(page->earningsCard()->amountView()->text(), u"$200.00"_s);
        QCOMPARE(page->earningsCard()->periodLabelView()->text(), u"November 2024"_s);
        QVERIFY(waitUntil([&] { return !window->findChild<PeriodSelectorSheet *>(); }));

        // A month no longer in the history after a reload shows 0 under its label.
        backend->on("GET", "/api/delivery-stats/monthly")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonArray{monthEntry(u"2024-12"_s, 150)}}});
        // Runs the reload to its end, so the checks after it need no wait of their own.
        finish(page->state()->_refreshAllData());
        // The selection stays on November and does not fall back to all time, although only
        // December is left in the history.
        QCOMPARE(page->earningsCard()->amountView()->text(), u"$0.00"_s);
        QCOMPARE(page->earningsCard()->periodLabelView()->text(), u"November 2024"_s);
    }

    void periodSelectorWithoutHistory()
    {
        serve(someStats, {});
        openPage();
        QVERIFY(waitUntil([&] { return !page->showsLoadingView() && !page->state()->_isLoadingVehicles; }));
        click(page->earningsCard()->periodChip());
        auto *sheet = openedSheet<PeriodSelectorSheet>();
        QCOMPARE(sheet->rows().size(), 1);
        // The heading of the monthly section stays even with no month under it.
        QVERIFY(sheet->findChild<VelkaroText *>(u"monthlyPeriods"_s));
        // Choosing the row already selected sets it again and closes the sheet.
        click(sheet->rows()[0]->tap());
        QCOMPARE(page->state()->_selectedPeriod, u"all-time"_s);
        QVERIFY(waitUntil([&] { return !window->findChild<PeriodSelectorSheet *>(); }));
    }

    // --- going away ---

    void closingWhileLoadsRun()
    {
        backend->on("GET", "/api/delivery-stats").noAnswer();
        backend->on("GET", "/api/delivery-stats/monthly").noAnswer();
        backend->on("GET", "/api/rovento/vehicles/:id").noAnswer();
        openPage();
        // Opening the page sends three requests: statistics, monthly history and vehicles. The
        // refresh repeats them, which makes six, so waiting for these counts proves both rounds
        // are pending when the page is deleted.
        QVERIFY(backend->waitForRequests(3));
        auto refresh = page->state()->_refreshAllData();
        QVERIFY(backend->waitForRequests(6));
        // The order matters: the page goes first and the backend after it, so all six requests end
        // with their page already gone.
        delete page.data();
        QVERIFY(!page);
        backend.reset();
        finish(std::move(refresh));
        // Requests that fail for a page no longer there must not raise the failure banner over
        // whatever is shown next.
        QVERIFY(!TopNotification::currentBanner());
    }

    void closingBeforeAFailureArrives()
    {
        serve();
        backend->on("GET", "/api/delivery-stats").delay(100ms).reply(500, QJsonObject{});
        openPage();
        // Waits until the loads are really under way. Here the backend stays up and sends a real
        // 500 after the deletion, while the test above cuts the connections.
        QVERIFY(backend->waitForRequests(3));
        auto refresh = page->state()->_refreshAllData();
        delete page.data();
        finish(std::move(refresh));
        QVERIFY(!TopNotification::currentBanner());
    }

    void sheetOutlivesThePage()
    {
        serve();
        openLoadedPage();
        DashboardChartSheet *sheet = openChartOfCard(0);
        const QString shown = sheet->headline()->text();
        delete page.data();
        // The sheet belongs to the window and survives the page. Choosing a period normally writes
        // to the page's state, so this click checks that the sheet copes without it and keeps its
        // headline.
        click(sheet->periods(), sheet->periods()->buttonRect(3).center().toPoint());
        QCOMPARE(sheet->headline()->text(), shown);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it.
QTEST_MAIN(TestDashboardPage)
#include "tst_dashboard_page.moc"
