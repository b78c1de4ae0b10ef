// The merchant's order desk for a busy merchant (orders generated like the development seed's):
//   decode   one answer of 10,000 orders decoded and filtered: the first round (nothing warmed,
//            its page faults included) and the median and worst of 25 (target 20 ms each);
//   reload   the page state's reload of 30,000 orders, the list already known, from the request
//            to the list applied (target 100 ms; the orders without items and addresses, as
//            this figure has always been taken);
//   cards    from sending the request to the cards drawn, 10,000 orders, filter "all"
//            (target 300 ms; first and median of 5 pages);
//   scroll   the orders page with 10,000 orders: every frame a scroll step, the events it
//            posts, and a synchronous repaint of the list's viewport, so a frame costs what
//            drawing it costs even where the platform would skip an unchanged picture. Steps of
//            a wheel notch, jumps of a page and of the scroll bar, and the first frame after a
//            filter change are all counted (target 8 ms, the worst frame);
//   shell    the merchant window on its orders page with 10,000 orders scrolled through: peak
//            memory of its own process (target 120 MiB).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_orders [decode|reload|cards|scroll|shell]
//
// Each figure is printed beside its target (bench_support.h); a miss makes the exit status
// non-zero. Costs the user waits for once are judged by their first round and their median;
// frames by the worst one. The orders come from a small HTTP answerer on 127.0.0.1 (bench_support.h); preferences and
// secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/ravevidi/orders/order_card.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/pages/main_navigation.h"
#include "modules/ravevidi/pages/orders_page.h"
#include "peak_memory.h"
#include "shared/widgets/velkaro_card_list.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::useMemoryStores;
using Bench::waitFor;

// The seed's statuses, in the seed's proportions of a busy day.
const char *seedStatuses[] = {"pending", "accepted", "ready_for_pickup", "rovento_accepted", "driver_accepted",
                              "picked_up", "delivered", "completed", "pending", "cancelled"};
const char *seedItems[][2] = {{"Sourdough loaf", "4.5"}, {"Rye bread", "5.1"}, {"Butter croissant", "2.25"},
                              {"Poppy seed roll", "2.0"}, {"Wildflower honey", "6.9"}};
const char *seedStreets[] = {"Kastanienallee", "Sonnenallee", "Oranienstrasse", "Torstrasse", "Bergmannstrasse"};

// One order as the development server serves the seed's: the address as a JSON text, one to
// three items with their pick-up place, platform delivery for most, a driver once accepted.
QJsonObject seedLikeOrder(int i, const QDateTime &now)
{
    const char *status = seedStatuses[i % 10];
    QJsonArray items;
    for (int item = 0; item < 1 + i % 3; ++item) {
        const auto &kind = seedItems[(i + item) % 5];
        items.append(QJsonObject{{"name", kind[0]}, {"quantity", 1 + (i + item) % 4}, {"price", QString::fromLatin1(kind[1]).toDouble()},
                                 {"pickup_address", "Backstube, Oranienstrasse 25"}, {"pickup_zip", "10999"},
                                 {"pickup_city", "Berlin"}, {"pickup_country", "Germany"}});
    }
    const QString address = QStringLiteral(
        R"({"street": "%1", "houseNumber": "%2", "zip": "10%3", "city": "Berlin", "country": "Germany", "email": "buyer%2@example.test", "phone": "+49 30 555%2"})")
                                .arg(QLatin1String(seedStreets[i % 5])).arg(i % 200).arg(100 + i % 900);
    QJsonObject order{
        {"id", 7101 + i},
        {"merchantId", 1},
        {"status", status},
        {"is_read", i % 3 == 0 ? 0 : 1},
        {"username", QStringLiteral("buyer.%1").arg(i % 97)},
        {"customer_name", QStringLiteral("Customer %1").arg(i % 311)},
        {"amount", 5.0 + (i % 50) * 1.37},
        {"created_at", now.addSecs(-i * 900).toString(Qt::ISODate)},
        {"address", address},
        {"items", items},
        {"shipping_type", "Standard"},
        {"delivery_time", "2"},
        {"security_code", QStringLiteral("PK-%1").arg(7101 + i)},
    };
    if (i % 4 != 0) {
        order.insert("rovento", 1);
        order.insert("seller_info_completed", i % 5 == 0 ? 0 : 1);
    }
    if (i % 9 == 0) {
        order.insert("shipping_payment_status", "seller_pays");
        order.insert("shipping_cost", 9.9);
    }
    if (i % 10 >= 3 && i % 10 <= 7) {
        order.insert("driver_id", 2);
        order.insert("driver_name", "Dario Demo");
        order.insert("paid_at", now.addSecs(-i * 900 + 600).toString(Qt::ISODate));
    }
    if (i % 11 == 0) {
        order.insert("parent_order_id", 7100 + i);
        order.insert("split_order_part", 2);
    }
    return order;
}

// `lean`: without items, address and code (the full shape is about 870 bytes an order).
QByteArray ordersAnswer(int count, bool lean = false)
{
    QJsonArray orders;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        QJsonObject order = seedLikeOrder(i, now);
        if (lean) {
            for (const char *key : {"items", "address", "security_code", "shipping_type", "delivery_time", "merchantId"})
                order.remove(QLatin1String(key));
        }
        orders.append(order);
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"orders", orders}}).toJson(QJsonDocument::Compact);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int decode()
{
    const QByteArray answer = ordersAnswer(10000);
    Bench::Series times;
    Bench::Series faults;
    Bench::Series cpu;
    long preemptions = 0;
    qsizetype shown = 0;
    for (int round = 0; round < 25; ++round) {
        const long faultsBefore = minorFaults();
        const Bench::FrameCost costBefore = Bench::threadCostNow();
        const auto start = Bench::Clock::now();
        const std::optional<OrdersReply> reply = OrdersReply::fromJsonBytes(answer);
        const OrderList visible = OrderRules::applyFilter(reply->orders, u"needs_info", {QStringLiteral("7108")});
        const int needsInfo = OrderRules::needsInfoCount(reply->orders);
        const double revenue = reply->totalRevenue();
        times.add(msSince(start));
        const Bench::FrameCost cost = Bench::costSince(costBefore);
        cpu.add(cost.cpuMs);
        preemptions += cost.preemptions;
        faults.add(double(minorFaults() - faultsBefore));
        shown = visible.size() + needsInfo + qsizetype(revenue > 0);
    }
    std::printf("decode + filter 10,000 orders: %.1f MB answer, %lld shown; page faults: first round %.0f, median %.0f\n",
                double(answer.size()) / 1e6, qlonglong(shown), faults.values().first(), faults.median());
    // A round whose CPU time is far below its wall time waited for the core.
    std::printf("  (CPU: first round %.2f ms, median %.2f ms, worst %.2f ms; %ld preemptions in all rounds)\n",
                cpu.values().first(), cpu.median(), cpu.worst(), preemptions);
    Bench::check("decode + filter 10,000 orders, first round", times.values().first(), 20, "ms");
    Bench::checkMedian("decode + filter 10,000 orders", times, 20);
    return Bench::exitCode();
}

int reload()
{
    useMemoryStores();
    Bench::Answerer backend({{"GET /api/ravevidi/orders", ordersAnswer(30000, true)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    OrdersPageState state;
    waitFor([&] { return !state._isLoading; });
    if (state._orders.size() != 30000) {
        std::printf("reload: the first load brought %lld orders\n", qlonglong(state._orders.size()));
        return 1;
    }
    Bench::Series times;
    for (int round = 0; round < 7; ++round) {
        bool finished = false;
        const QMetaObject::Connection done =
            QObject::connect(&state, &OrdersPageState::loadFinished, [&] { finished = true; });
        const auto start = Bench::Clock::now();
        state._loadOrders();
        waitFor([&] { return finished; });
        times.add(msSince(start));
        QObject::disconnect(done);
    }
    Bench::checkMedian("reload of 30,000 orders (request to list applied)", times, 100);
    return Bench::exitCode();
}

int cards()
{
    useMemoryStores();
    Bench::Answerer backend({{"GET /api/ravevidi/orders", ordersAnswer(10000)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    Bench::Series times;
    int shown = 0;
    for (int round = 0; round < 5; ++round) {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        QCoreApplication::processEvents();
        const auto start = Bench::Clock::now();
        auto *page = new OrdersPage(&window);
        page->state()->_selectedFilter = QStringLiteral("all");
        page->setGeometry(0, 0, 1400, 900);
        page->show();
        waitFor([&] { return !page->state()->_isLoading; }, 60000);
        QCoreApplication::processEvents();
        window.repaint();
        times.add(msSince(start));
        shown = int(page->shownOrders().size());
        if (shown != 10000) {
            std::printf("answer to cards drawn: %d orders shown\n", shown);
            return 1;
        }
    }
    Bench::check("10,000 orders: request sent to cards drawn, first page", times.values().first(), 300, "ms");
    Bench::checkMedian("10,000 orders: request sent to cards drawn", times, 300);
    return Bench::exitCode();
}

int scroll()
{
    useMemoryStores();
    Bench::Answerer backend({{"GET /api/ravevidi/orders", ordersAnswer(10000)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1400, 900);
    auto *page = new OrdersPage(&window);
    page->setGeometry(0, 0, 1400, 900);
    window.show();
    waitFor([&] { return !page->state()->_isLoading; }, 60000);
    page->state()->selectFilter(QStringLiteral("all"));
    VelkaroCardList *list = page->scrollArea();
    QScrollBar *bar = list->verticalScrollBar();
    // The entrances of the first screen run out before the frames are counted.
    waitFor([&] { return list->entranceOf(list->count() > 0 ? page->shownOrders().first()->idText() : QString()) >= 1.0; }, 3000);
    window.repaint();

    Bench::FrameRecorder frames;
    const int notch = 24;   // a wheel notch: three lines of eight pixels
    for (int value = 0; value < 1200 * notch; value += notch)
        frames.frame(&window, [&] { bar->setValue(value); });
    for (int jump = 0; jump < 200; ++jump) {
        frames.change();   // a page of rows none of the cards showed
        frames.frame(&window, [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    }
    for (int jump = 0; jump < 200; ++jump) {   // the thumb dragged across the whole list
        frames.change();
        frames.frame(&window, [&] { bar->setValue(int(qint64(bar->maximum()) * ((jump * 37) % 200) / 199)); });
    }
    // The first frame after a filter change, and back.
    for (const char *filter : {"pending", "all", "needs_info", "all"}) {
        frames.change();
        frames.frame(&window, [&] { page->state()->selectFilter(QString::fromLatin1(filter)); });
    }
    std::printf("scroll: %d cards listed, %d card widgets pooled\n", list->count(), list->pooledCards());
    Bench::checkFrames("scroll frames, 10,000 orders", frames, 8);
    return Bench::exitCode();
}

int shell()
{
    useMemoryStores();
    Bench::Answerer backend({{"GET /api/ravevidi/orders", ordersAnswer(10000)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1400, 900);
    auto *navigation = new MainNavigationPage(&window);
    navigation->setGeometry(0, 0, 1400, 900);
    window.show();
    QCoreApplication::processEvents();
    MainNavigationPage::showPage(navigation, 2);
    OrdersPage *page = nullptr;
    waitFor([&] { return (page = window.findChild<OrdersPage *>()) && !page->state()->_isLoading; }, 60000);
    if (!page)
        return 1;
    page->state()->selectFilter(QStringLiteral("all"));
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += std::max(400, bar->maximum() / 400)) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        window.repaint();
    }
    const double peakMiB = double(peakResidentKiB()) / 1024.0;
    std::printf("merchant window with 10,000 orders, %lld shown and scrolled through\n", qlonglong(page->shownOrders().size()));
    Bench::check("merchant window, peak memory", peakMiB, 120, "MiB");
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"decode", decode}, {"reload", reload}, {"cards", cards}, {"scroll", scroll}, {"shell", shell}});
}
