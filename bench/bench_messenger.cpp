// The merchant's messages page under load:
//   - the conversation list with ten times the seeded conversations (60 partners): the first
//     frame of the page opened from the local cache, then scrolling it with a pin toggled now
//     and then (each toggle's first frame counted) — budget 8 ms per frame, worst included;
//   - one chat of 10,000 messages (text of every length, pictures, documents): opened and
//     drawn (budget 300 ms, median of the rounds), scrolled from the newest message to the
//     oldest with a message arriving now and then (budget 8 ms per frame, worst included), and
//     the process's peak memory (budget 120 MiB).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_messenger [list|chat]
//
// A frame is the change (the page opened, a scroll step, a pin toggled, a message arriving),
// the events it posts and the window's own repaint of what changed (Bench::timeFrame); every
// frame is then checked against the whole window repainted. The messages come from a small
// HTTP answerer inside the benchmark on 127.0.0.1; preferences and secrets stay in memory. Each
// figure is printed beside its budget; a miss makes the exit code non-zero.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/ravevidi/pages/chat_view_page.h"
#include "modules/ravevidi/pages/conversation_list_view.h"
#include "modules/ravevidi/pages/messenger_page.h"
#include "peak_memory.h"
#include "shared/navigation/navigator.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>

namespace {

using Bench::waitFor;

const QString merchant = QStringLiteral("Mara Demo");

// The seed's partners, each ten times over.
const char *seedPartners[] = {"lina.k", "Dario Demo", "Ravi Kessler", "ayla.b", "Stella Demo", "Jonas Weber"};
const char *seedLines[] = {"Hi! Could you slice the sourdough loaf for me?", "Of course, it will be sliced and packed.",
                           "Great, thank you!", "I accepted the delivery, I'll be at the shop in about 15 minutes.",
                           "Thanks, the order is ready at the counter.", "Parking in front now."};

QString sentAt(int minutesAgo)
{
    return QDateTime(QDate(2026, 12, 15), QTime(18, 0), Qt::UTC).addSecs(-60LL * minutesAgo).toString(Qt::ISODate);
}

QByteArray conversationsAnswer()
{
    QJsonArray messages;
    int id = 1;
    for (int copy = 0; copy < 10; ++copy) {
        for (int p = 0; p < 6; ++p) {
            const QString partner = QString::fromLatin1(seedPartners[p]) + QStringLiteral(" %1").arg(copy);
            for (int m = 0; m < 3; ++m) {
                const bool fromPartner = m != 1;
                messages.append(QJsonObject{{"id", id++},
                                            {"sender", fromPartner ? partner : merchant},
                                            {"receiver", fromPartner ? merchant : partner},
                                            {"order_id", p % 3 == 0 ? QJsonValue(7100 + copy * 6 + p) : QJsonValue(0)},
                                            {"message", QString::fromLatin1(seedLines[(p + m) % 6])},
                                            {"sentAt", sentAt(copy * 97 + p * 13 + m)},
                                            {"isRead", m == 2 && p % 2 == 0 ? 0 : 1}});
            }
        }
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"messages", messages}}).toJson(QJsonDocument::Compact);
}

QList<MessageRecord> longChat(int count, const QString &partner)
{
    QList<MessageRecord> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool fromPartner = i % 3 != 1;
        QString text;
        for (int s = 0; s <= (i * 7) % 9; ++s)
            text += QString::fromLatin1(seedLines[(i + s) % 6]) + u' ';
        QJsonObject object{{"id", i + 1},
                           {"sender", fromPartner ? partner : merchant},
                           {"receiver", fromPartner ? merchant : partner},
                           {"message", text.trimmed()},
                           {"sentAt", sentAt(count - i)},
                           {"isRead", 1}};
        if (i % 97 == 50) {
            object.insert(QStringLiteral("message_type"), QStringLiteral("image"));
            object.insert(QStringLiteral("file_url"), QStringLiteral("/uploads/chat/photo-%1.png").arg(i));
        } else if (i % 211 == 100) {
            object.insert(QStringLiteral("message_type"), QStringLiteral("pdf"));
            object.insert(QStringLiteral("file_url"), QStringLiteral("/uploads/chat/invoice-%1.pdf").arg(i));
        }
        messages.append(MessageRecord::fromJson(object));
    }
    return messages;
}

void useMerchantStores()
{
    Bench::useMemoryStores();
    AppSettings::instance().userName = merchant;
}

int list()
{
    useMerchantStores();
    Bench::Answerer backend({{"GET /api/messages/all", conversationsAnswer()}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1200, 900);
    auto *page = new MessengerPage(&window);
    page->setGeometry(0, 0, 1200, 900);
    window.show();
    waitFor([&] { return !page->state()->_isInitialLoad; });
    waitFor([&] { return page->list()->entranceDone(); }, 5000);
    QScrollArea *scroll = page->list()->scrollArea();
    QWidget *viewport = scroll->viewport();
    QScrollBar *bar = scroll->verticalScrollBar();

    std::printf("%lld conversations in a %dx%d view\n", qlonglong(page->state()->_getUniqueConversations().size()),
                viewport->width(), viewport->height());
    // The first frame of the page as a returning merchant opens it: the conversations from the
    // local cache, grouped, their cards built and drawn (the load from the backend follows).
    Bench::FrameRecorder firstPaint;
    for (int round = 0; round < 15; ++round) {
        MessengerPage *opened = nullptr;
        firstPaint.change();
        firstPaint.frame(&window, [&] {
            opened = new MessengerPage(&window);
            opened->setGeometry(0, 0, 1200, 900);
            opened->show();
        });
        waitFor([&] { return !opened->state()->_isInitialLoad; });
        // The page beneath shows again before the next round opens one.
        Bench::timeFrame(&window, [&] { delete opened; });
    }
    Bench::checkFrames("the page opened from the cache and first drawn", firstPaint, 8);

    const QString pinned = page->state()->_getUniqueConversations().value(7).id;
    Bench::FrameRecorder scrolling;
    const int step = 24;
    int frame = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (int value = 0; value <= bar->maximum(); value += step, ++frame) {
            // A pin toggled now and then: its first frame counts like any other.
            const bool toggle = frame % 40 == 20;
            if (toggle)
                scrolling.change();
            const int to = pass % 2 == 0 ? value : bar->maximum() - value;
            scrolling.frame(&window, [&, toggle, to] {
                if (toggle)
                    page->state()->_togglePinChat(pinned);
                bar->setValue(to);
            });
        }
    }
    Bench::checkFrames("scrolling the conversations with pins toggled", scrolling, 8);
    return Bench::exitCode();
}

int chat()
{
    useMerchantStores();
    Bench::Answerer backend({{"GET /api/messages/all", QByteArray(R"({"success":true,"messages":[]})")}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1200, 900);
    auto *page = new MessengerPage(&window);
    page->setGeometry(0, 0, 1200, 900);
    window.show();
    waitFor([&] { return !page->state()->_isInitialLoad; });
    const QString partner = QStringLiteral("lina.k");
    const QList<MessageRecord> messages = longChat(10000, partner);

    Bench::Series opens;
    ChatViewPage *chat = nullptr;
    for (int round = 0; round < 5; ++round) {
        if (chat) {
            page->navigator()->pop();
            waitFor([&] { return page->navigator()->depth() == 1; });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        opens.add(Bench::timeFrame(&window, [&] {
            page->_openChatView(partner, messages);
            chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        }));
        // Whatever a sluggish open leaves in the queue is not the next round's.
        waitFor([] { return false; }, 400);
    }
    std::printf("(a chat of %lld messages)\n", qlonglong(messages.size()));
    Bench::checkMedian("the chat opened and first drawn", opens, 300);

    QWidget *viewport = chat->messageList()->viewport();
    QScrollBar *bar = chat->messageList()->verticalScrollBar();
    waitFor([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }, 3000);
    std::printf("the chat scrolls over %d px in a %dx%d view\n", bar->maximum(), viewport->width(), viewport->height());
    Bench::FrameRecorder scrolling;
    const int step = 48;
    int frame = 0;
    // From the newest message upward, as far as 2,000 frames take it, and back down a stretch.
    const int top = std::max(0, bar->maximum() - 2000 * step);
    for (int value = bar->maximum(); value >= top; value -= step, ++frame) {
        // A message arrives now and then, as a send adds one.
        const bool arrives = frame % 400 == 200;
        if (arrives)
            scrolling.change();
        scrolling.frame(&window, [&, arrives, value] {
            if (arrives) {
                chat->state()->messages.append({longChat(1, partner).first()});
                emit chat->state()->changed();
                emit chat->state()->appended();
            }
            bar->setValue(value);
        });
    }
    for (int value = bar->value(); value <= std::min(bar->maximum(), top + 200 * step); value += step)
        scrolling.frame(&window, [bar, value] { bar->setValue(value); });
    Bench::checkFrames("scrolling the chat with messages arriving", scrolling, 8);

    const double peakMiB = double(peakResidentKiB()) / 1024.0;
    Bench::check("peak memory with the chat open", peakMiB, 120, "MiB");
    return Bench::exitCode();
}
} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"list", list}, {"chat", chat}});
}
