// The driver's Messages page under load, 500 conversations and 50 groups:
//   - assembling the list (pins first, blocked partners left out, the unread total) from the
//     loaded records (target 5 ms, median of the rounds; the worst printed beside it);
//   - scrolling the list, its cards bound from the pool as they come into view, each frame the
//     scroll step, the events it posts and the whole window painted (target: every
//     frame under 8 ms, the worst judged; the median and the 95th percentile printed beside it;
//     the first frame of the scroll counts).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_messages [assemble|frames]
//
// Each figure is printed with its target; a missed target makes the run exit non-zero. The
// loads come from a small HTTP answerer inside the benchmark on 127.0.0.1.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/messages/messages_rules.h"
#include "modules/rovento/pages/rovento_messages_page.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/widgets/velkaro_card_list.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <cstdio>

namespace {

using Bench::msSince;
using Bench::waitFor;

constexpr double assembleTargetMs = 5;
constexpr double messagesFrameTargetMs = 8;

QByteArray conversationsAnswer(int count)
{
    QJsonArray entries;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const bool direct = i % 3 == 0;
        entries.append(QJsonObject{
            {"order_id", direct ? 0 : 700000 + i},
            {"other_username", QStringLiteral("partner-%1").arg(i)},
            {"other_user_type", i % 4 == 0 ? "rovento" : i % 4 == 1 ? "user" : "ravevidi"},
            {"customer_name", QStringLiteral("Customer %1").arg(i)},
            {"message_count", i % 5},
            {"last_message", QStringLiteral("The order %1 is ready at the counter, see you soon").arg(i)},
            {"last_message_time", now.addSecs(-97 * i).toString(Qt::ISODateWithMs)},
        });
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"messages", entries}}).toJson(QJsonDocument::Compact);
}

QByteArray groupsAnswer(int count)
{
    QJsonArray groups;
    for (int i = 0; i < count; ++i)
        groups.append(QJsonObject{{"groupId", QStringLiteral("grp-%1").arg(i)}, {"name", QStringLiteral("Shift %1").arg(i)},
                                  {"memberCount", 3 + i % 9}, {"lastMessage", "Road works on the ring road"}});
    return QJsonDocument(QJsonObject{{"success", true}, {"groups", groups}}).toJson(QJsonDocument::Compact);
}

struct MessagesBench {
    // The look-ups find nobody: the cards show their initials, as for most buyers.
    Bench::Answerer backend{{{"GET /api/messages/user/bench-driver", conversationsAnswer(500)},
                             {"GET /api/rovento-groups/user/bench-driver", groupsAnswer(50)},
                             {"GET /api/blocked-users/bench-driver", QByteArray(R"({"success":true,"blocked_users":["partner-7"]})")}}};
    QWidget window;
    RoventoMessagesPage *page = nullptr;

    MessagesBench()
    {
        Bench::useMemoryStores();
        Platform::preferences().setString(QStringLiteral("username"), QStringLiteral("bench-driver"));
        QStringList pinned;
        for (int i = 0; i < 20; ++i)
            pinned << QStringLiteral("order_%1").arg(700001 + 7 * i);
        Platform::preferences().setStringList(QStringLiteral("rovento_pinned_chats"), pinned);
        ApiConfig::setBaseUrlForTesting(backend.origin());
        window.resize(900, 900);
        page = new RoventoMessagesPage(&window);
        page->setGeometry(0, 0, 900, 900);
        window.show();
        waitFor([&] { return page->state()->_conversations.size() == 500 && page->state()->_groups.size() == 50; });
        waitFor([] { return RoventoMessagesPageState::loadsInFlight() == 0; });
        window.repaint();
    }
};

int assemble()
{
    MessagesBench bench;
    const RoventoMessagesPageState *state = bench.page->state();
    Bench::Series times;
    qsizetype rows = 0;
    for (int round = 0; round < 200; ++round) {
        const auto start = Bench::Clock::now();
        const QList<DriverMessagesRules::ChatListEntry> entries =
            DriverMessagesRules::assembleList(state->_groups, state->_conversations, state->_pinnedChats, state->_blockedUsers);
        const qint64 unread = DriverMessagesRules::unreadTotal(state->_conversations, state->_blockedUsers);
        times.add(msSince(start));
        rows = entries.size() + (unread < 0 ? 1 : 0);
    }
    std::printf("(%lld rows)\n", qlonglong(rows));
    Bench::checkMedian("500 conversations and 50 groups assembled", times, assembleTargetMs);
    return Bench::exitCode();
}

int frames()
{
    MessagesBench bench;
    VelkaroCardList *list = bench.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    waitFor([&] { return bar->maximum() > 0; });
    std::printf("the Messages page lists %d cards in a %dx%d view\n", list->count(), list->viewport()->width(),
                list->viewport()->height());
    Bench::FrameRecorder scrolling;
    scrolling.change();
    const int step = 24;
    for (int value = 0; value <= std::min(bar->maximum(), 40000); value += step) {
        scrolling.frame(&bench.window, [bar, value] { bar->setValue(value); });
    }
    Bench::checkFrames("scrolling the Messages page", scrolling, messagesFrameTargetMs);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"assemble", assemble}, {"frames", frames}});
}
