// The driver's order chat under load: an order chat of 1,000 messages (both sides, times as
// ISO texts and epoch milliseconds, short and long texts) fetched, laid out and scrolled from
// the newest message to the oldest and back, each frame the scroll step, the events it posts
// and the whole window painted (target: every frame under 8 ms, the worst judged;
// the first frame of each pass counts). Prints the median, the 95th percentile and the worst
// frame beside the target, and exits non-zero when the worst frame misses it.
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_order_chat
//
// The messages come from a small HTTP answerer inside the benchmark on 127.0.0.1
// (bench_support.h); preferences and secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/orders/order_chat_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_order_chat_sheet.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::waitFor;

constexpr double frameBudgetMs = 8;

QByteArray orderChatAnswer(int count)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        const bool own = i % 3 == 0;
        QString text = QStringLiteral("Message %1 about the delivery").arg(i);
        if (i % 7 == 0)
            text += QStringLiteral(": the pallets are at the back entrance, please ring twice and wait for the forklift to come out");
        QJsonObject message{{"id", i + 1}, {"message", text}, {"sender_type", own ? "driver" : "ravevidi"}, {"order_id", 77}};
        const QDateTime at = now.addSecs(-60LL * (count - i) * 17);
        if (i % 2 == 0)
            message.insert(QStringLiteral("created_at"), at.toString(Qt::ISODateWithMs));
        else
            message.insert(QStringLiteral("timestamp"), double(at.toMSecsSinceEpoch()));
        messages.append(message);
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"messages", messages}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    Bench::quietConsole();
    QApplication application(argc, argv);
    Bench::installStyle();
    Bench::useMemoryStores();
    Platform::preferences().setString(QStringLiteral("driver_id"), QStringLiteral("42"));
    Bench::Answerer backend({{"GET /api/messages/order/77", orderChatAnswer(1000)}});
    ApiConfig::setBaseUrlForTesting(backend.origin());

    RoventoOrdersPageState page;
    auto order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 77}});
    auto *chat = new OrderChatState(&page, order, QStringLiteral("@buyer"), QStringLiteral("customer"));
    QWidget window;
    window.resize(460, 900);
    auto *sheet = new DriverOrderChatSheet(chat, true, &window);
    sheet->setGeometry(0, 0, 460, 900);
    window.show();
    const auto loadStart = Bench::Clock::now();
    waitFor([&] { return sheet->shownPage() == 1; });
    QScrollBar *bar = sheet->messageList()->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    window.repaint();
    const double loadMs = msSince(loadStart);
    if (sheet->messageModel()->rowCount() != 1000) {
        std::printf("the chat shows %d messages, not 1,000\n", sheet->messageModel()->rowCount());
        return 1;
    }

    Bench::FrameRecorder scrolling;
    const int step = 30;
    // From the newest (the view starts there) up to the oldest, then down again.
    scrolling.change();
    for (int value = bar->maximum(); value >= 0; value -= step)
        scrolling.frame(&window, [bar, value] { bar->setValue(value); });
    scrolling.change();
    for (int value = 0; value <= bar->maximum(); value += step)
        scrolling.frame(&window, [bar, value] { bar->setValue(value); });
    std::printf("order chat of 1,000 messages: fetched, laid out and first painted in %.1f ms\n", loadMs);
    Bench::checkFrames("scrolling the order chat of 1,000 messages", scrolling, frameBudgetMs);
    return Bench::exitCode();
}
