// The driver's main window with its five pages alive and ten years of monthly history on the
// dashboard:
//   - the sidebar dragged a step per frame;
//   - the page switched a frame at a time through all five pages;
//   - the earnings period switched a frame at a time through every month;
//   - the chart sheet's period switched a frame at a time.
// Target: every frame under 8 ms (median, 95th and worst printed); exits non-zero on a miss.
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_shell
//
// The driver's profile, vehicles and statistics come from the answerer of bench_support.h on
// 127.0.0.1; every other request (the maps' tiles among them) is answered 404. Preferences and
// secrets stay in memory.
#include "bench_support.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/pages/rovento_home_page.h"
#include "modules/rovento/pages/rovento_main_page.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {


// Ten times the development seed's year of history.
constexpr int historyMonths = 120;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray monthlyAnswer()
{
    QJsonArray months;
    QDate month(2016, 1, 1);
    for (int i = 0; i < historyMonths; ++i, month = month.addMonths(1)) {
        months.append(QJsonObject{{"month", month.toString(u"yyyy-MM")},
                                  {"earnings", 800 + (i * 37) % 900},
                                  {"deliveries", QString::number(20 + i % 17)},
                                  {"distance", 900.5 + (i * 13) % 400}});
    }
    return compact({{"success", true}, {"data", months}});
}

QByteArray statsAnswer()
{
    const QJsonObject period{{"deliveries", 4}, {"distance", 182.5}, {"earnings", 212.4}};
    return compact({{"success", true},
                    {"data", QJsonObject{{"totalDeliveries", 2460}, {"totalAccepted", 2511},
                                         {"totalDistance", 118000.4}, {"totalEarnings", 151230.75},
                                         {"averageRating", 4.87}, {"completionRate", 97.5},
                                         {"onTimeRate", 93.1}, {"today", period},
                                         {"thisWeek", period}, {"thisMonth", period}}}});
}

QByteArray vehiclesAnswer()
{
    QJsonArray sections;
    for (int i = 0; i < 4; ++i)
        sections.append(QJsonObject{{"name", QStringLiteral("Bay %1").arg(i + 1)}, {"percentage", 25}});
    const QJsonArray vehicles{
        QJsonObject{{"id", 31}, {"vehicle_make", "Velta"}, {"vehicle_model", "Frost 35"}, {"vehicle_year", 2022},
                    {"license_plate", "B-RV 3100"}, {"vehicle_type", "refrigerated_van"}, {"is_primary_vehicle", 1},
                    {"sectional_loading_enabled", 1}, {"number_of_sections", 4}, {"cargo_capacity", 18},
                    {"cargo_unit", "m³"}, {"average_fuel_consumption", 11.2}, {"vehicle_sections", sections}},
        QJsonObject{{"id", 32}, {"vehicle_make", "Harlo"}, {"vehicle_model", "Grain 40"},
                    {"license_plate", "B-RV 3200"}, {"vehicle_type", "grain_hopper"}, {"is_primary_vehicle", 0},
                    {"average_fuel_consumption", "31.5"}},
        QJsonObject{{"id", 33}, {"vehicle_make", "Tarn"}, {"vehicle_model", "Liquid 30"},
                    {"license_plate", "B-RV 3300"}, {"vehicle_type", "tanker"}, {"is_primary_vehicle", 0},
                    {"sectional_loading_enabled", true}, {"number_of_sections", 3},
                    {"vehicle_sections", R"([{"name":"Front","percentage":40},{"name":"Middle","percentage":"30"},{"name":"Rear"}])"}}};
    return compact({{"success", true}, {"vehicles", vehicles}});
}

QByteArray occupiedAnswer()
{
    return compact({{"success", true},
                    {"occupied_sections", QJsonArray{QJsonObject{{"section_index", 0}, {"load_quantity", 420},
                                                                 {"load_product", "Yoghurt"}, {"load_unit", "kg"},
                                                                 {"order_id", 9001}, {"auction_status", "won"}}}}});
}

QByteArray profileAnswer()
{
    return compact({{"success", true},
                    {"user", QJsonObject{{"username", "demo-driver"}, {"email", "driver@demo.test"},
                                         {"profile_image", ""}}}});
}

// Each frame: `step(i)`, the layouts and redraws it asked for, and the window repainted; every
// step changes what is shown, so each frame is also the first after its change.
void frames(QWidget &window, const char *what, int count, const std::function<void(int)> &step)
{
    Bench::FrameRecorder recorder;
    for (int i = 0; i < count; ++i) {
        recorder.change();
        recorder.frame(&window, [&step, i] { step(i); });
    }
    Bench::checkFrames(what, recorder, 8);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    Bench::installStyle();
    Bench::quietConsole();
    Bench::useMemoryStores();
    Platform::preferences().setString(u"username"_s, u"demo-driver"_s);
    Platform::preferences().setString(u"user_id"_s, u"7"_s);
    Platform::preferences().setString(u"email"_s, u"driver@demo.test"_s);
    Platform::preferences().setBoolean(u"last_mile_enabled"_s, false);

    Bench::Answerer backend({{"GET /api/rovento/profile/demo-driver", profileAnswer()},
                             {"GET /api/delivery-stats?driverId=demo-driver", statsAnswer()},
                             {"GET /api/delivery-stats/monthly?driverId=demo-driver", monthlyAnswer()},
                             {"GET /api/rovento/vehicles/demo-driver", vehiclesAnswer()},
                             {"GET /api/rovento/vehicles/31/occupied-sections", occupiedAnswer()}});
    Bench::useLocalBackend(backend.origin());

    QWidget window;
    window.resize(1400, 900);
    window.show();
    QCoreApplication::processEvents();
    auto *navigator = new Navigator(&window);
    navigator->setGeometry(0, 0, 1400, 900);
    navigator->show();
    auto *shell = new RoventoMainPage;
    navigator->push(std::make_unique<PageRoute>(shell, RouteSettings{u"/rovento-main"_s, {}}));

    auto *home = shell->findChild<RoventoHomePage *>();
    if (!home) {
        std::printf("the driver window has no dashboard\n");
        return 1;
    }
    RoventoHomePageState *dashboard = home->state();
    Bench::waitFor([&] { return RoventoHomePageState::loadsInFlight() == 0 && !dashboard->_isLoadingStats
                                && dashboard->_monthlyData.size() == historyMonths
                                && !dashboard->_occupiedSectionIndices.isEmpty(); });
    Bench::waitFor([&] { return shell->state()->userDataLoadsEnded() > 0; });
    Bench::waitFor([] { return false; }, 1000);    // the entrance plays out
    QCoreApplication::sendPostedEvents();
    if (dashboard->_monthlyData.size() != historyMonths) {
        std::printf("the dashboard did not load its history (%lld months)\n", qlonglong(dashboard->_monthlyData.size()));
        return 1;
    }

    RoventoMainPageState *state = shell->state();
    frames(window, "the sidebar dragged a step a frame", 240, [&](int i) {
        // Out to the widest and back in to the narrowest, and again.
        state->dragResizeHandle((i / 30) % 2 == 0 ? 10 : -10);
    });
    state->endResizeDrag();
    frames(window, "the page switched a frame at a time", 100, [&](int i) { state->_navigateToPage(i % 5); });
    state->_navigateToPage(0);
    QCoreApplication::sendPostedEvents();

    QStringList periods{u"all-time"_s};
    for (const QJsonObject &month : dashboard->_monthlyData)
        periods << month.value("month"_L1).toString();
    frames(window, "the earnings period switched a frame at a time", int(periods.size()) * 2,
           [&](int i) { dashboard->selectPeriod(periods.at(i % periods.size())); });

    const QStringList chartPeriods{u"24 Hours"_s, u"7 Days"_s, u"1 Month"_s, u"6 Months"_s, u"1 Year"_s};
    dashboard->showChartOf(u"earnings"_s);
    frames(window, "the chart period switched a frame at a time", 200, [&](int i) {
        dashboard->selectChartPeriod(u"earnings"_s, chartPeriods.at(i % chartPeriods.size()));
    });
    return Bench::exitCode();
}
