// The account page's group chat sheet with 2,000 messages:
//   - loading them into entries, grouping them by sender and the first paint of the list
//     (target 100 ms, median of the rounds; the worst printed beside it);
//   - scrolling the list, its rows built as they come into view, each frame the scroll step,
//     the events it posts and the whole sheet painted (target: every frame under
//     8 ms, the worst judged; the median and the 95th percentile printed beside it, the first
//     frame of the scroll counts).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_group_chat [first|frames]
//
// Each figure is printed with its target; a missed target makes the run exit non-zero. The
// messages come from a small HTTP answerer inside the benchmark on 127.0.0.1.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/pages/driver_group_chat_sheet.h"
#include "shared/widgets/velkaro_row_pool.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::waitFor;

constexpr double firstPaintTargetMs = 100;
constexpr double chatFrameTargetMs = 8;
constexpr int messageCount = 2000;

QByteArray messagesAnswer()
{
    QJsonArray messages;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const char *senders[] = {"bench-driver", "ravi", "ravi", "lina", "bench-driver", "ayla"};
    for (int i = 0; i < messageCount; ++i) {
        const QString sender = QString::fromLatin1(senders[(i / 2) % 6]);
        messages.append(QJsonObject{{"sender_id", sender},
                                    {"sender_name", sender.toUpper()},
                                    {"message_text", QStringLiteral("Message %1: road works on the ring road, take the river side").arg(i)},
                                    {"created_at", now.addSecs(-60 * (messageCount - i)).toString(Qt::ISODateWithMs)}});
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"messages", messages}}).toJson(QJsonDocument::Compact);
}

struct ChatBench {
    Bench::Answerer backend{{{"GET /api/group-messages/grp-bench", messagesAnswer()}}};

    ChatBench()
    {
        Bench::useMemoryStores();
        ApiConfig::setBaseUrlForTesting(backend.origin());
    }

    DriverAccountData userData() const
    {
        return std::make_shared<DriverAccountDataRecord>(QJsonObject{{"userId", "bench-driver"}, {"firstName", "Bench"}});
    }
};

int first()
{
    ChatBench bench;
    Bench::Series times;
    qsizetype rows = 0;
    for (int round = 0; round < 15; ++round) {
        const auto start = Bench::Clock::now();
        DriverGroupChatSheet sheet(nullptr, QJsonObject{{"groupId", "grp-bench"}, {"name", "Bench crew"}}, bench.userData(), true);
        sheet.resize(600, 900);
        sheet.show();
        // The answer read into entries, grouped into runs, and the rows in view painted once.
        waitFor([&] { return !sheet.state()->isLoading && !sheet.messageRows()->liveRows().isEmpty(); });
        sheet.repaint();
        times.add(msSince(start));
        rows = sheet.messageRows()->liveRows().size();
    }
    std::printf("(%lld rows built)\n", qlonglong(rows));
    Bench::checkMedian("2,000 messages loaded, grouped and first painted", times, firstPaintTargetMs);
    return Bench::exitCode();
}

int frames()
{
    ChatBench bench;
    DriverGroupChatSheet sheet(nullptr, QJsonObject{{"groupId", "grp-bench"}, {"name", "Bench crew"}}, bench.userData(), false);
    sheet.resize(600, 900);
    sheet.show();
    waitFor([&] { return !sheet.state()->isLoading && !sheet.messageRows()->liveRows().isEmpty(); });
    QScrollBar *bar = sheet.messageList()->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    Bench::FrameRecorder scrolling;
    scrolling.change();
    const int step = 24;
    // From the newest message upwards, as a reader scrolls back.
    for (int value = bar->maximum(), frame = 0; value >= 0 && frame < 2000; value -= step, ++frame) {
        scrolling.frame(&sheet, [bar, value] { bar->setValue(value); });
    }
    Bench::checkFrames("scrolling the group chat of 2,000 messages", scrolling, chatFrameTargetMs);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"first", first}, {"frames", frames}});
}
