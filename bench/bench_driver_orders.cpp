// The driver's orders page under load:
//   - decoding one acceptances answer of 10,000 rows and filtering it (budget 20 ms, median);
//   - 500 acceptances loaded, filtered and first painted (budget 150 ms, median of the loads);
//   - scrolling the All tab, swiping between the tabs and a refresh landing meanwhile (budget
//     8 ms per frame, 95th percentile).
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
#include <QProcess>
#include <QScrollBar>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::percentile;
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
    QList<double> times;
    qsizetype shown = 0;
    for (int round = 0; round < 25; ++round) {
        const auto start = Bench::Clock::now();
        const std::optional<DriverOrderList> rows = DriverOrderReplies::acceptancesFromJsonBytes(answer);
        qsizetype open = 0;
        for (const DriverOrderRef &row : *rows)
            open += DriverStatus::isOpen(row->status());
        times << msSince(start);
        shown = open;
    }
    const double median = percentile(times, 0.5);
    std::printf("decode + filter 10,000 acceptances (%.1f MB answer, %lld open): median %.2f ms, worst %.2f ms (budget 20 ms)\n",
                double(answer.size()) / 1e6, qlonglong(shown), median, percentile(times, 1.0));
    return median < 20 ? 0 : 1;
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
    QList<double> times;
    for (int round = 0; round < 15; ++round) {
        int finished = 0;
        const QMetaObject::Connection counting =
            QObject::connect(page->state(), &RoventoOrdersPageState::loadFinished, [&finished] { ++finished; });
        const auto start = Bench::Clock::now();
        page->state()->_loadAcceptedOrders();
        waitFor([&] { return finished > 0; });
        QObject::disconnect(counting);
        window.repaint();
        times << msSince(start);
    }
    const double median = percentile(times, 0.5);
    std::printf("500 acceptances loaded, filtered and painted (%lld open): median %.2f ms, worst %.2f ms (budget 150 ms)\n",
                qlonglong(page->state()->_filterOrdersByType(QStringLiteral("open")).size()), median, percentile(times, 1.0));
    return median < 150 ? 0 : 1;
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
    QList<double> times;
    const int step = 24;
    int frame = 0;
    for (int value = 0; value <= std::min(bar->maximum(), 40000); value += step, ++frame) {
        // A refresh lands now and then while the driver scrolls.
        if (frame % 120 == 60)
            page->state()->_loadAcceptedOrders();
        const auto start = Bench::Clock::now();
        bar->setValue(value);
        QCoreApplication::processEvents();
        window.repaint();
        times << msSince(start);
    }
    const qsizetype scrollFrames = times.size();
    // Swipes between the tabs, a frame every 16 ms while the pages slide.
    for (int swipe = 0; swipe < 6; ++swipe) {
        page->chooseTab((swipe + 1) % 3);
        while (!page->pages()->isSettled()) {
            const auto due = Bench::Clock::now() + std::chrono::milliseconds(16);
            while (Bench::Clock::now() < due)
                QCoreApplication::processEvents();
            const auto start = Bench::Clock::now();
            window.repaint();
            times << msSince(start);
        }
    }
    const double p95 = percentile(times, 0.95);
    std::printf("  scroll frames: 95th %.2f ms; swipe frames: 95th %.2f ms\n", percentile(times.mid(0, scrollFrames), 0.95),
                percentile(times.mid(scrollFrames), 0.95));
    std::printf("scroll, swipe and refresh over 500 acceptances, %lld frames: median %.2f ms, 95th %.2f ms, worst %.2f ms (budget 8 ms)\n",
                qlonglong(times.size()), percentile(times, 0.5), p95, percentile(times, 1.0));
    return p95 < 8 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Bench::quietConsole();
    if (mode.isEmpty()) {
        QCoreApplication parent(argc, argv);
        int failed = 0;
        for (const char *part : {"decode", "paint", "frames"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(part)});
            child.waitForFinished(-1);
            failed += child.exitCode() != 0;
        }
        return failed;
    }
    QApplication application(argc, argv);
    if (mode == QLatin1String("decode"))
        return decode();
    if (mode == QLatin1String("paint"))
        return paint();
    return frames();
}
