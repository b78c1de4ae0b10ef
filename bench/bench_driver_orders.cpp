// The driver's orders page under load:
//   - decoding one acceptances answer of 10,000 rows and filtering it (target 20 ms, worst of
//     the rounds);
//   - 500 acceptances loaded, filtered and painted (target 150 ms, worst of the loads);
//   - scrolling the All tab, swiping between the tabs and a refresh landing meanwhile (target:
//     every frame under 8 ms; the frames in which a refresh's answer lands reported apart).
// Every round counts; exits non-zero when a target is missed.
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_orders [decode|paint|frames]
//
// The acceptances come from a small HTTP answerer inside the benchmark on 127.0.0.1
// (bench_support.h); preferences and secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/widgets/swipe_page_view.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <cstdio>
#include <thread>

namespace {

using Bench::msSince;
using Bench::waitFor;

const char *driverStatuses[] = {"accepted", "rovento_ready_for_pickup", "picked_up", "delivered", "READY_FOR_PICKUP",
                                "rovento_accepted", "cancelled", "awaiting_pickup"};

// An answer like the backend's: rows with the keys the cards read.
QByteArray acceptancesAnswer(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{
            {"order_id", 500000 + i},
            {"status", driverStatuses[i % 8]},
            {"username", QStringLiteral("buyer_%1").arg(i % 97)},
            {"bid_amount", 5.0 + (i % 50) * 1.37},
            {"ravevidi_name", QStringLiteral("Backstube %1").arg(i % 13)},
            {"pickup_street", QStringLiteral("Oranienstrasse %1").arg(i % 90)},
            {"pickup_zip", "10999"},
            {"pickup_city", "Berlin"},
            {"pickup_country", "Germany"},
            {"deliveryAddress", QStringLiteral(R"({"street":"Ring %1","city":"Berlin","lat":52.5,"lng":13.4})").arg(i)},
            {"cart", QJsonArray{QJsonObject{{"name", "Sourdough loaf"}, {"quantity", 1 + i % 3}, {"seller", "Backstube"}}}},
            {"incoterm", i % 3 == 0 ? QJsonValue("DAP") : QJsonValue()},
            {"delivery_payment_by", i % 2 == 0 ? "seller" : "buyer"},
            {"securityCode", QStringLiteral("%1").arg(1000 + i % 9000)},
            {"section_name", "Front"},
            {"section_index", 0},
        });
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"acceptances", rows}}).toJson(QJsonDocument::Compact);
}

void useDriverStores()
{
    Bench::useMemoryStores();
    Platform::preferences().setString(QStringLiteral("user_id"), QStringLiteral("42"));
}

int decode()
{
    const QByteArray answer = acceptancesAnswer(10000);
    qsizetype shown = 0;
    Bench::Series times;
    // What each round spent besides its wall time, to tell a round that waited for the core
    // from one that wrote into fresh pages.
    Bench::FrameCost worstCost;
    long preemptions = 0;
    for (int round = 0; round < 25; ++round) {
        const Bench::FrameCost costBefore = Bench::threadCostNow();
        const auto start = Bench::Clock::now();
        {
            const std::optional<DriverOrderList> rows = DriverOrderReplies::acceptancesFromJsonBytes(answer);
            qsizetype open = 0;
            for (const DriverOrderRef &row : *rows)
                open += DriverStatus::isOpen(row->status());
            shown = open;
        }
        const double ms = msSince(start);
        const Bench::FrameCost cost = Bench::costSince(costBefore);
        preemptions += cost.preemptions;
        if (times.isEmpty() || ms > times.worst())
            worstCost = cost;
        times.add(ms);
    }
    std::printf("(a %.1f MB answer, %lld open)\n", double(answer.size()) / 1e6, qlonglong(shown));
    std::printf("  (worst round: %.2f ms CPU, %ld pages faulted in, %ld waits, %ld preemptions; first round %.2f ms; "
                "%ld preemptions in all rounds)\n",
                worstCost.cpuMs, worstCost.faults, worstCost.waits, worstCost.preemptions, times.values().first(), preemptions);
    Bench::checkWorst("decode + filter 10,000 acceptances", times, 20);
    return Bench::exitCode();
}

int paint()
{
    useDriverStores();
    Bench::Answerer backend({{"GET /api/rovento/driver-acceptances/42", acceptancesAnswer(500)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1200, 900);
    auto *page = new RoventoOrdersPage(&window);
    page->setGeometry(0, 0, 1200, 900);
    window.show();
    waitFor([&] { return !page->state()->_isLoading && !page->state()->_allOrders.isEmpty(); });
    window.repaint();
    Bench::Series times;
    for (int round = 0; round < 15; ++round) {
        int finished = 0;
        const QMetaObject::Connection counting =
            QObject::connect(page->state(), &RoventoOrdersPageState::loadFinished, [&finished] { ++finished; });
        const auto start = Bench::Clock::now();
        page->state()->_loadAcceptedOrders();
        waitFor([&] { return finished > 0; });
        QObject::disconnect(counting);
        QCoreApplication::processEvents();
        window.repaint();
        times.add(msSince(start));
    }
    std::printf("(%lld open)\n", qlonglong(page->state()->_filterOrdersByType(QStringLiteral("open")).size()));
    Bench::checkWorst("500 acceptances loaded, filtered and painted", times, 150);
    return Bench::exitCode();
}

int frames()
{
    useDriverStores();
    Bench::Answerer backend({{"GET /api/rovento/driver-acceptances/42", acceptancesAnswer(500)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1200, 900);
    auto *page = new RoventoOrdersPage(&window);
    page->setGeometry(0, 0, 1200, 900);
    window.show();
    waitFor([&] { return !page->state()->_isLoading && !page->state()->_allOrders.isEmpty(); });
    page->chooseTab(2);
    waitFor([&] { return page->pages()->isSettled(); });
    QScrollBar *bar = page->tabPage(2)->list()->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    window.repaint();
    DriverOrdersListView *list = page->tabPage(2)->list();
    std::printf("the All tab lists %d cards in a %dx%d view\n", list->ordersModel()->rowCount(), list->viewport()->width(),
                list->viewport()->height());
    // A frame in which a refresh's answer lands is the first after that change.
    bool landed = false;
    QObject::connect(page->state(), &RoventoOrdersPageState::loadFinished, [&landed] { landed = true; });
    Bench::FrameRecorder scrolling;
    const int step = 24;
    int frame = 0;
    for (int value = 0; value <= std::min(bar->maximum(), 40000); value += step, ++frame) {
        // A refresh lands now and then while the driver scrolls.
        if (frame % 120 == 60)
            page->state()->_loadAcceptedOrders();
        landed = false;
        const double ms = Bench::timeFrame(&window, [bar, value] { bar->setValue(value); });
        if (landed)
            scrolling.change();
        scrolling.add(ms, Bench::lastFrameCost());
    }
    // Swipes between the tabs, a frame every 16 ms while the pages slide: the wait between
    // frames handles no event, so the animation's step and its paint fall into the frame.
    Bench::FrameRecorder swiping;
    for (int swipe = 0; swipe < 6; ++swipe) {
        swiping.change();
        swiping.frame(&window, [&page, swipe] { page->chooseTab((swipe + 1) % 3); });
        while (!page->pages()->isSettled()) {
            std::this_thread::sleep_until(Bench::Clock::now() + std::chrono::milliseconds(16));
            swiping.frame(&window);
        }
    }
    std::printf("(the first frames of the scroll are those in which a refresh's answer landed)\n");
    Bench::checkFrames("scrolling over 500 acceptances, refreshes landing", scrolling, 8);
    Bench::checkFrames("swiping between the tabs", swiping, 8);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"decode", decode}, {"paint", paint}, {"frames", frames}});
}
