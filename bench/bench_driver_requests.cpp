// The Requests tab under load:
//   - 500 requests (the list sent as JSON text, half the rows with their cart and delivery
//     address as JSON text too) decoded, normalised and the tab first painted (target 150 ms,
//     median of the loads; the worst printed beside it);
//   - scrolling the tab, a reload landing now and then, each frame the scroll step, the events
//     it posts and the whole window painted (target: every frame under 8 ms, the
//     worst judged; the median and the 95th percentile printed beside it, the frames in which
//     a reload's answer lands reported apart).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_requests [paint|frames]
//
// Each figure is printed with its target; a missed target makes the run exit non-zero. The
// requests come from a small HTTP answerer inside the benchmark on 127.0.0.1; no notification
// server and no position source are asked.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/driver_requests_list.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "platform/location.h"
#include "platform/notifications.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/widgets/swipe_page_view.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::waitFor;

constexpr double paintTargetMs = 150;
constexpr double frameTargetMs = 8;

// Neither asks the desktop: the benchmark measures the tab, not D-Bus or GeoClue.
class SilentNotifications final : public Notifications {
public:
    QCoro::Task<QString> initialize() override { co_return QString(); }
    QCoro::Task<QString> show(const LocalNotification &) override { co_return QString(); }
};

class FixedLocation final : public Location {
public:
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::WhileInUse; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::WhileInUse; }
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return true; }
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds, PositionAccuracy) override
    {
        co_return PositionResult{PositionFix{52.52, 13.40, 5}, {}};
    }
};

QString requestsJsonText(const QJsonValue &value)
{
    const QByteArray text = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text);
}

QByteArray requestsAnswer(int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const QJsonArray cart{QJsonObject{{"name", QStringLiteral("Sourdough loaf %1").arg(i % 17)}, {"quantity", 1 + i % 4}, {"unit", "pcs"}},
                              QJsonObject{{"name", "Croissant"}, {"quantity", 6}}};
        const QJsonObject delivery{{"street", QStringLiteral("Ring %1").arg(i)}, {"city", "Berlin"},
                                   {"coordinates", QJsonObject{{"latitude", QString::number(52.45 + (i % 40) * 0.002)}, {"lon", 13.35 + (i % 30) * 0.003}}}};
        const bool asText = i % 2 == 1;
        rows.append(QJsonObject{
            {"order_id", asText ? QJsonValue(QString::number(600000 + i)) : QJsonValue(600000 + i)},
            {"amount", asText ? QJsonValue(QStringLiteral("%1").arg(5.0 + (i % 50) * 1.37)) : QJsonValue(5.0 + (i % 50) * 1.37)},
            {"status", "pending"},
            {"seller_ravevidi_name", QStringLiteral("Backstube %1").arg(i % 13)},
            {"pickup_street", QStringLiteral("Oranienstrasse %1").arg(i % 90)},
            {"pickup_city", "Berlin"},
            {"pickup_lat", asText ? QJsonValue(QStringLiteral("52.5011")) : QJsonValue(52.5011)},
            {"pickup_lng", 13.4189},
            {"cart", asText ? QJsonValue(requestsJsonText(cart)) : QJsonValue(cart)},
            {"deliveryAddress", asText ? QJsonValue(requestsJsonText(delivery)) : QJsonValue(delivery)},
        });
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"requests", requestsJsonText(rows)}}).toJson(QJsonDocument::Compact);
}

void useRequestStores()
{
    Bench::useMemoryStores();
    Platform::setNotifications(std::make_unique<SilentNotifications>());
    Platform::setLocation(std::make_unique<FixedLocation>());
    Platform::preferences().setString(QStringLiteral("user_id"), QStringLiteral("42"));
}

struct RequestsBench {
    Bench::Answerer backend{{{"GET /api/rovento/driver-requests/42", requestsAnswer(500)},
                             {"GET /api/rovento/driver-acceptances/42", QByteArray(R"({"success":true,"acceptances":[]})")},
                             {"GET /api/rovento/driver/42/pricing-settings", QByteArray(R"({"success":true})")}}};
    QWidget window;
    RoventoOrdersPage *page = nullptr;

    RequestsBench()
    {
        ApiConfig::setBaseUrlForTesting(backend.origin());
        window.resize(1200, 900);
        page = new RoventoOrdersPage(&window);
        page->setGeometry(0, 0, 1200, 900);
        window.show();
        waitFor([&] { return page->state()->_requestOrders.size() == 500 && !page->state()->_isLoadingRequests; });
        page->chooseTab(3);
        waitFor([&] { return page->pages()->isSettled(); });
        window.repaint();
    }
};

int paint()
{
    useRequestStores();
    RequestsBench bench;
    RoventoOrdersPageState *state = bench.page->state();
    Bench::Series times;
    for (int round = 0; round < 15; ++round) {
        const auto start = Bench::Clock::now();
        bool done = false;
        state->_loadDriverRequests().then([&done] { done = true; });
        waitFor([&] { return done; });
        bench.window.repaint();
        times.add(msSince(start));
    }
    std::printf("(the list and half the rows as JSON text)\n");
    Bench::checkMedian("500 requests decoded and the Requests tab painted", times, paintTargetMs);
    return Bench::exitCode();
}

int frames()
{
    useRequestStores();
    RequestsBench bench;
    DriverRequestsListView *list = bench.page->tabPage(3)->requestsList();
    QScrollBar *bar = list->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    std::printf("the Requests tab lists %d cards in a %dx%d view\n", list->requestsModel()->rowCount(),
                list->viewport()->width(), list->viewport()->height());
    // A frame in which a reload's answer lands is the first after that change.
    bool landed = false;
    Bench::FrameRecorder scrolling;
    const int step = 24;
    int frame = 0;
    for (int value = 0; value <= std::min(bar->maximum(), 40000); value += step, ++frame) {
        // The 30 s refresh lands now and then while the driver scrolls.
        if (frame % 120 == 60)
            bench.page->state()->_loadDriverRequests().then([&landed] { landed = true; });
        landed = false;
        const double ms = Bench::timeFrame(&bench.window, [bar, value] { bar->setValue(value); });
        if (landed)
            scrolling.change();
        scrolling.add(ms, Bench::lastFrameCost());
    }
    std::printf("(the first frames of the scroll are those in which a reload's answer landed)\n");
    Bench::checkFrames("scrolling the Requests tab, reloads landing", scrolling, frameTargetMs);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"paint", paint}, {"frames", frames}});
}
