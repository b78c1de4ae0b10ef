// The merchant's order desk under load:
//   - decoding one orders answer of 10,000 orders and filtering it (budget 20 ms, median);
//   - the orders page with 1,000 cards, scrolled a step per frame (budget 8 ms, 95th percentile);
//   - the merchant window on its orders page with 1,000 orders (budget 120 MiB peak, measured
//     in a process of its own).
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_orders [decode|scroll|shell]
//
// The orders come from a small HTTP answerer inside the benchmark on 127.0.0.1 (bench_support.h),
// which gives every orders request the same JSON; preferences and secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/ravevidi/orders/order_card.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/pages/main_navigation.h"
#include "modules/ravevidi/pages/orders_page.h"
#include "peak_memory.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::percentile;
using Bench::useMemoryStores;
using Bench::waitFor;

const char *statuses[] = {"pending", "accepted", "ready_for_pickup", "driver_accepted", "picked_up",
                          "delivered", "completed", "confirmed", "processing", "cancelled"};

// An answer like the backend's: orders with the usual fields, addresses, items and dates.
QByteArray ordersAnswer(int count)
{
    QJsonArray orders;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        QJsonObject order{
            {"id", 100000 + i},
            {"status", statuses[i % 10]},
            {"is_read", i % 3 == 0 ? 0 : 1},
            {"rovento", i % 4 == 0 ? 0 : 1},
            {"seller_info_completed", i % 2},
            {"username", QStringLiteral("buyer_%1").arg(i % 97)},
            {"amount", 5.0 + (i % 50) * 1.37},
            {"created_at", now.addSecs(-i * 3600).toString(Qt::ISODate)},
            {"paid_at", now.addSecs(-i * 3600 + 600).toString(Qt::ISODate)},
            {"address", QStringLiteral(R"({"street":"Ring","houseNumber":"%1","zip":"10115","city":"Berlin","email":"b%1@example.test","phone":"+49 30 %1"})").arg(i)},
            {"items", QJsonArray{QJsonObject{{"name", "Sourdough loaf"}, {"quantity", 1 + i % 3}, {"price", 4.5},
                                             {"pickup_address", "Oranienstrasse 25"}}}},
            {"shipping_type", "Standard"},
            {"delivery_time", "2"},
        };
        if (i % 9 == 0) {
            order.insert("shipping_payment_status", "seller_pays");
            order.insert("shipping_cost", 9.9);
        }
        if (i % 11 == 0) {
            order.insert("parent_order_id", 100000 + i - 1);
            order.insert("split_order_part", 2);
        }
        orders.append(order);
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"orders", orders}}).toJson(QJsonDocument::Compact);
}

int decode()
{
    const QByteArray answer = ordersAnswer(10000);
    QList<double> times;
    qsizetype shown = 0;
    for (int round = 0; round < 25; ++round) {
        const auto start = Bench::Clock::now();
        const std::optional<OrdersReply> reply = OrdersReply::fromJsonBytes(answer);
        const OrderList visible = OrderRules::applyFilter(reply->orders, u"needs_info", {QStringLiteral("100007")});
        const int needsInfo = OrderRules::needsInfoCount(reply->orders);
        const double revenue = reply->totalRevenue();
        times << msSince(start);
        shown = visible.size() + needsInfo + qsizetype(revenue > 0);
    }
    const double median = percentile(times, 0.5);
    std::printf("decode + filter 10,000 orders (%.1f MB answer, %lld shown): median %.2f ms, worst %.2f ms (budget 20 ms)\n",
                double(answer.size()) / 1e6, qlonglong(shown), median, percentile(times, 1.0));
    return median < 20 ? 0 : 1;
}

int scroll()
{
    useMemoryStores();
    Bench::Answerer backend({{"GET /api/ravevidi/orders", ordersAnswer(1000)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1400, 900);
    auto *page = new OrdersPage(&window);
    page->setGeometry(0, 0, 1400, 900);
    window.show();
    waitFor([&] { return !page->state()->_isLoading; });
    page->state()->selectFilter(QStringLiteral("all"));
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    const int cards = int(page->cards().size());
    window.repaint();
    QList<double> frames;
    const int step = 24;   // a wheel notch is three lines of about eight pixels
    for (int value = 0; value <= bar->maximum(); value += step) {
        const auto start = Bench::Clock::now();
        bar->setValue(value);
        window.repaint();
        frames << msSince(start);
    }
    const double p95 = percentile(frames, 0.95);
    std::printf("scroll %d cards, %lld frames: median %.2f ms, 95th %.2f ms, worst %.2f ms (budget 8 ms)\n", cards,
                qlonglong(frames.size()), percentile(frames, 0.5), p95, percentile(frames, 1.0));
    return cards == 1000 && p95 < 8 ? 0 : 1;
}

int shell()
{
    useMemoryStores();
    Bench::Answerer backend({{"GET /api/ravevidi/orders", ordersAnswer(1000)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1400, 900);
    auto *navigation = new MainNavigationPage(&window);
    navigation->setGeometry(0, 0, 1400, 900);
    window.show();
    QCoreApplication::processEvents();
    MainNavigationPage::showPage(navigation, 2);
    OrdersPage *page = nullptr;
    waitFor([&] { return (page = window.findChild<OrdersPage *>()) && !page->state()->_isLoading; });
    if (!page)
        return 1;
    page->state()->selectFilter(QStringLiteral("all"));
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    for (int value = 0; value <= bar->maximum(); value += 400) {
        bar->setValue(value);
        window.repaint();
    }
    const double peakMiB = double(peakResidentKiB()) / 1024.0;
    std::printf("merchant window with 1,000 orders (%lld cards): peak %.1f MiB (budget 120 MiB)\n",
                qlonglong(page->cards().size()), peakMiB);
    return peakMiB < 120 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Bench::quietConsole();
    if (mode.isEmpty()) {
        QCoreApplication parent(argc, argv);
        // Each part in a process of its own, so the peak belongs to the window alone.
        int failed = 0;
        for (const char *part : {"decode", "scroll", "shell"}) {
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
    if (mode == QLatin1String("scroll"))
        return scroll();
    return shell();
}
