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
// A frame is one scroll step, the events it causes and a synchronous repaint of the list's
// viewport (under offscreen an update that paints nothing costs nothing). The messages come
// from a small HTTP answerer inside the benchmark on 127.0.0.1; preferences and secrets stay
// in memory. Each figure is printed beside its budget; a miss makes the exit code non-zero.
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

using Bench::msSince;
using Bench::percentile;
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

int report(const char *what, const QList<double> &times, double budget)
{
    const double worst = percentile(times, 1.0);
    std::printf("%s, %lld frames: median %.2f ms, 95th %.2f ms, worst %.2f ms (budget %.0f ms, every frame)%s\n", what,
                qlonglong(times.size()), percentile(times, 0.5), percentile(times, 0.95), worst, budget,
                worst < budget ? "" : "  MISSED");
    return worst < budget ? 0 : 1;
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
    QList<double> firstPaint;
    for (int round = 0; round < 15; ++round) {
        const auto start = Bench::Clock::now();
        auto *opened = new MessengerPage(&window);
        opened->setGeometry(0, 0, 1200, 900);
        opened->show();
        QCoreApplication::processEvents();
        opened->list()->scrollArea()->viewport()->repaint();
        firstPaint << msSince(start);
        waitFor([&] { return !opened->state()->_isInitialLoad; });
        delete opened;
    }
    int failed = report("the page opened from the cache and first drawn", firstPaint, 8);

    const QString pinned = page->state()->_getUniqueConversations().value(7).id;
    QList<double> times;
    const int step = 24;
    int frame = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (int value = 0; value <= bar->maximum(); value += step, ++frame) {
            const auto start = Bench::Clock::now();
            // A pin toggled now and then: its first frame counts like any other.
            if (frame % 40 == 20)
                page->state()->_togglePinChat(pinned);
            bar->setValue(pass % 2 == 0 ? value : bar->maximum() - value);
            QCoreApplication::processEvents();
            viewport->repaint();
            times << msSince(start);
        }
    }
    failed += report("scrolling the conversations with pins toggled", times, 8);
    return failed;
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

    int failed = 0;
    QList<double> opens;
    ChatViewPage *chat = nullptr;
    for (int round = 0; round < 5; ++round) {
        if (chat) {
            page->navigator()->pop();
            waitFor([&] { return page->navigator()->depth() == 1; });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const auto start = Bench::Clock::now();
        page->_openChatView(partner, messages);
        chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QCoreApplication::processEvents();
        chat->messageList()->viewport()->repaint();
        opens << msSince(start);
        // Whatever a sluggish open leaves in the queue is not the next round's.
        waitFor([] { return false; }, 400);
    }
    {
        const double median = percentile(opens, 0.5);
        std::printf("a chat of %lld messages opened and drawn, %lld rounds: median %.2f ms, worst %.2f ms (budget 300 ms median)%s\n",
                    qlonglong(messages.size()), qlonglong(opens.size()), median, percentile(opens, 1.0),
                    median < 300 ? "" : "  MISSED");
        failed += median < 300 ? 0 : 1;
    }

    QWidget *viewport = chat->messageList()->viewport();
    QScrollBar *bar = chat->messageList()->verticalScrollBar();
    waitFor([&] { return bar->value() == bar->maximum() && bar->maximum() > 0; }, 3000);
    std::printf("the chat scrolls over %d px in a %dx%d view\n", bar->maximum(), viewport->width(), viewport->height());
    QList<double> times;
    const int step = 48;
    int frame = 0;
    // From the newest message upward, as far as 2,000 frames take it, and back down a stretch.
    const int top = std::max(0, bar->maximum() - 2000 * step);
    for (int value = bar->maximum(); value >= top; value -= step, ++frame) {
        const auto start = Bench::Clock::now();
        // A message arrives now and then, as a send adds one.
        if (frame % 400 == 200) {
            chat->state()->messages.append({longChat(1, partner).first()});
            emit chat->state()->changed();
            emit chat->state()->appended();
        }
        bar->setValue(value);
        QCoreApplication::processEvents();
        viewport->repaint();
        times << msSince(start);
    }
    for (int value = bar->value(); value <= std::min(bar->maximum(), top + 200 * step); value += step) {
        const auto start = Bench::Clock::now();
        bar->setValue(value);
        QCoreApplication::processEvents();
        viewport->repaint();
        times << msSince(start);
    }
    failed += report("scrolling the chat with messages arriving", times, 8);

    const double peakMiB = double(peakResidentKiB()) / 1024.0;
    std::printf("peak memory with the chat open: %.1f MiB (budget 120 MiB)%s\n", peakMiB, peakMiB < 120 ? "" : "  MISSED");
    failed += peakMiB < 120 ? 0 : 1;
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"list", list}, {"chat", chat}});
}
