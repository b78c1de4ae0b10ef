// The merchant's messages page on screen against the fake backend: header, cards and badges,
// opening and closing a chat (the list loads again), the chat view's reload, sends that
// succeed and fail, image and PDF bubbles (allowed addresses only, checked bytes), avatars,
// the sheets, a chat or page closed while a request is still out, and long lists of which only
// the rows near the view exist.
#include "config/api_config.h"
#include "modules/ravevidi/pages/chat_bubbles.h"
#include "modules/ravevidi/pages/chat_view_page.h"
#include "modules/ravevidi/pages/conversation_list_view.h"
#include "modules/ravevidi/pages/messenger_cards.h"
#include "modules/ravevidi/pages/messenger_page.h"
#include "modules/ravevidi/pages/messenger_text.h"
#include "platform/app_directories.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <numeric>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString user = u"Anna Berg"_s;

QJsonObject aMessage(const QString &sender, const QString &receiver, const QString &text, QJsonObject extra = {})
{
    extra.insert(u"sender"_s, sender);
    extra.insert(u"receiver"_s, receiver);
    extra.insert(u"message"_s, text);
    if (!extra.contains("sentAt"_L1))
        extra.insert(u"sentAt"_s, u"2024-05-01T10:00:00Z"_s);
    return extra;
}

QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

template<typename T>
T *waitForChild(const QWidget *root, const QString &name = QString())
{
    T *found = nullptr;
    waitUntil([&] {
        for (T *child : root->findChildren<T *>(name)) {
            if (child->isVisibleTo(root->window()))
                found = child;
        }
        return found != nullptr;
    });
    return found;
}

// Opens the context menu of a swipe row and chooses its `action`-th entry.
void chooseInContextMenu(QWidget *row, int action)
{
    QTimer::singleShot(0, [action] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QAction *chosen = menu->actions().value(action);
            if (chosen)
                chosen->trigger();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(row, &event);
}

QString conversationIdOf(const VelkaroSwipeAction *row)
{
    return row->findChild<QWidget *>(u"conversationCard"_s)->property("conversationId").toString();
}

QString bubbleTextOf(const ChatBubbleRow *row)
{
    const auto *label = row->findChild<SelectableMessageText *>(u"bubbleText"_s);
    return label ? label->text() : QString();
}

// Scrolls to `value` and lets the rows settle.
void scrollTo(QScrollBar *bar, int value)
{
    bar->setValue(value);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Notes every widget it watches that is hidden.
class HideWatch final : public QObject {
public:
    QSet<QObject *> hidden;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            hidden.insert(watched);
        return false;
    }
};

// A chat with Ben of 600 messages, every other one his, `textOf(i)` the text of the i-th:
// opened, run to its end and settled there. Null when it does not settle.
ChatViewPage *openSettledChat(MessengerPage &page, const std::function<QString(int)> &textOf)
{
    QList<MessageRecord> messages;
    for (int i = 0; i < 600; ++i)
        messages.append(MessageRecord::fromJson(i % 2 ? aMessage(u"Ben"_s, user, textOf(i)) : aMessage(user, u"Ben"_s, textOf(i))));
    page._openChatView(u"Ben"_s, messages);
    auto *chat = qobject_cast<ChatViewPage *>(page.navigator()->currentPage());
    if (!chat)
        return nullptr;
    QScrollBar *bar = chat->messageList()->verticalScrollBar();
    QCoreApplication::sendPostedEvents();
    const bool settled = waitUntil([&] {
        return !chat->rows().isEmpty() && bar->maximum() > 0 && bar->value() == bar->maximum() && !chat->isScrollingToBottom();
    });
    return settled ? chat : nullptr;
}

QString numberedText(int i)
{
    return u"message "_s + QString::number(i);
}

} // namespace

class TestMessengerPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    QTemporaryDir temporary;

    std::unique_ptr<MessengerPage> shownPage()
    {
        auto page = std::make_unique<MessengerPage>();
        page->resize(1200, 900);
        page->show();
        [&] { QVERIFY(waitUntil([&] { return !page->state()->_isInitialLoad; })); }();
        return page;
    }

    static QList<VelkaroSwipeAction *> rows(const MessengerPage &page) { return page.list()->conversationRows(); }

    int loadsOfMessages() const { return int(backend->requests("GET", u"/api/messages/all"_s).size()); }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Real periods: a load's 30 s limit must not pass while the sanitizers slow a test.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().userName = user;
        AppSettings::instance().selectedTheme = u"Light"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-1"_s);
        AppDirectories::setTemporaryForTesting(temporary.path());
        // Entrance effects nest (cards in the list, the title in the header): a painting that
        // fails says so, and its widget is missing from the screen.
        QTest::failOnWarning(QRegularExpression(u"QPainter|Painter not active|QWidget::render"_s));
    }
    void cleanup()
    {
        TopNotification::hide();
        backend.reset();
        AppDirectories::setTemporaryForTesting(QString());
    }

    void headerCardsAndBadges()
    {
        QJsonArray messages{aMessage(u"Ben"_s, user, u"order talk"_s, {{"order_id", 42}}),
                            aMessage(user, u"Cleo"_s, u"read one"_s)};
        for (int i = 0; i < 150; ++i)
            messages.append(aMessage(u"Dora"_s, user, u"ping "_s + QString::number(i)));
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", messages}});
        auto page = shownPage();
        QCOMPARE(page->findChild<VelkaroText *>(u"conversationCount"_s)->text(), u"3 Conversations"_s);
        QWidget *total = page->findChild<QWidget *>(u"unreadTotal"_s);
        QVERIFY(total->isVisibleTo(page.get()));
        QCOMPARE(page->state()->_unreadCount, 151);
        QVERIFY(page->findChild<PembyAiCard *>());
        QCOMPARE(rows(*page).size(), 3);
        QStringList badges;
        for (VelkaroSwipeAction *row : rows(*page)) {
            if (QWidget *badge = row->findChild<QWidget *>(u"unreadBadge"_s))
                badges << badge->property("text").toString();
        }
        badges.sort();
        QCOMPARE(badges, (QStringList{u"1"_s, u"99+"_s}));
        page->state()->_togglePinChat(u"personal_cleo"_s);
        QVERIFY(rows(*page).first()->findChild<QWidget *>(u"pinBadge"_s));
        QCOMPARE(rows(*page).first()->findChild<QWidget *>(u"conversationCard"_s)->property("conversationId").toString(),
                 u"personal_cleo"_s);
    }

    void anEmptyListShowsTheAssistantAlone()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        QCOMPARE(page->findChild<VelkaroText *>(u"conversationCount"_s)->text(), u"0 Conversations"_s);
        QVERIFY(!page->findChild<QWidget *>(u"unreadTotal"_s)->isVisibleTo(page.get()));
        QVERIFY(rows(*page).isEmpty());
        QVERIFY(page->findChild<PembyAiCard *>()->isVisibleTo(page.get()));
        // The entrance ends with everything in place.
        QVERIFY(waitUntil([&] { return page->list()->entranceDone(); }));
    }

    void openingAChatHidesTheHeaderButtonsAndClosingReloads()
    {
        backend->on("GET", "/api/messages/all")
            .reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray{aMessage(u"Ben"_s, user, u"hi"_s)}}});
        auto page = shownPage();
        const int loads = loadsOfMessages();
        QTest::mouseClick(rows(*page).first()->row(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->navigator()->depth() == 2; }));
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QVERIFY(chat);
        QCOMPARE(chat->state()->otherPerson, u"Ben"_s);
        QVERIFY(!chat->state()->isOrderChat());
        QVERIFY(!page->findChild<VelkaroButton *>(u"blockedUsersButton"_s)->isVisibleTo(page.get()));
        // A direct chat sends nothing when it opens.
        QTest::qWait(20);
        for (const FakeRequest &request : backend->requests())
            QVERIFY(!request.path.startsWith("/api/messages/orders"_L1));
        QCOMPARE(chat->findChild<VelkaroText *>(u"messageCount"_s)->text(), u"1 messages"_s);
        // Esc leaves the chat, as its back button does.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QVERIFY(waitUntil([&] { return !page->navigator()->isAnimating(); }));
        chat->setFocus();
        QTest::keyClick(chat, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return page->navigator()->depth() == 1; }));
        QVERIFY(waitUntil([&] { return loadsOfMessages() == loads + 1; }));
        QVERIFY(waitUntil([&] { return page->findChild<VelkaroButton *>(u"blockedUsersButton"_s)->isVisibleTo(page.get()); }));
    }

    void anOrderChatLoadsItsCompleteConversation()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        backend->on("GET", "/api/messages/orders/:id")
            .delay(50ms)
            .reply(200, QJsonObject{{"success", true},
                                    {"messages", QJsonArray{aMessage(u"Ben"_s, user, u"one"_s), aMessage(user, u"Ben"_s, u"two"_s),
                                                            aMessage(u"Ben1"_s, user, u"three"_s)}}});
        auto page = shownPage();
        page->_openChatView(u"Ben"_s, {MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"handed over"_s, {{"order_id", "42"}}))});
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QVERIFY(chat->state()->isLoading);
        QVERIFY(waitUntil([&] { return !chat->state()->isLoading; }));
        QCOMPARE(chat->rows().size(), 3);
        const FakeRequest request = backend->requests("GET", u"/api/messages/orders/42"_s).value(0);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(chat->rows().at(1)->isOwn());
        // "Anna Berg1" would be own; "Ben1" is the partner.
        QVERIFY(!chat->rows().at(2)->isOwn());
    }

    void aFailedReloadKeepsTheHandedOverMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"messages":[]})");
        QTest::newRow("404") << 404 << QByteArray("{}");
        QTest::newRow("malformed") << 200 << QByteArray("{");
    }
    void aFailedReloadKeepsTheHandedOverMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        backend->on("GET", "/api/messages/orders/:id").replyRaw(status, body);
        auto page = shownPage();
        page->_openChatView(u"Ben"_s, {MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"kept"_s, {{"order_id", 7}}))});
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QVERIFY(waitUntil([&] { return !chat->state()->isLoading; }));
        QCOMPARE(chat->rows().size(), 1);
    }

    void sendingFromTheChat_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << 201 << true;
        QTest::newRow("refused") << 500 << false;
        QTest::newRow("time-out") << 0 << false;
    }
    void sendingFromTheChat()
    {
        QFETCH(int, status);
        QFETCH(bool, stored);
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        backend->on("GET", "/api/messages/orders/:id").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto &route = backend->on("POST", "/api/messages/orders/:id/messages");
        if (status == 0)
            route.noAnswer();
        else
            route.reply(status, QJsonObject{{"success", status < 300}});
        auto page = shownPage();
        if (status == 0)
            fakes.clock->scale = 0.01;   // the send's 10 s in 100 ms
        page->_openChatView(u"Ben"_s, {MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"hi"_s, {{"order_id", 9}}))});
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QVERIFY(waitUntil([&] { return !chat->state()->isLoading; }));
        // Blanks alone leave the button disabled.
        chat->input()->setText(u"   "_s);
        QVERIFY(!chat->sendButton()->isActive());
        chat->input()->setText(u"  On my way  "_s);
        QVERIFY(chat->sendButton()->isActive());
        chat->sendButton()->click();
        QCOMPARE(chat->rows().size(), 1);
        QCOMPARE(chat->state()->messages.last().message.text, u"On my way"_s);
        QVERIFY(chat->rows().last()->isOwn());
        QCOMPARE(chat->findChild<VelkaroText *>(u"messageCount"_s)->text(), u"1 messages"_s);
        QVERIFY(chat->input()->text().isEmpty());
        QVERIFY(backend->waitForRequests(3));
        QCOMPARE(backend->requests().last().jsonObject().value("message_text"_L1).toString(), u"On my way"_s);
        const auto expected = stored ? ChatViewPageState::Delivery::Delivered : ChatViewPageState::Delivery::Failed;
        QVERIFY(waitUntil([&] { return chat->state()->messages.last().delivery == expected; }, 15s));
        // A failed send hands the text back and says so.
        QCOMPARE(chat->input()->text(), stored ? QString() : u"On my way"_s);
        if (!stored)
            QCOMPARE(bannerText(), u"Failed to send message"_s);
    }

    void closingTheChatOrThePageWhileALoadIsOut()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto &orders = backend->on("GET", "/api/messages/orders/:id").delay(100ms).reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        page->_openChatView(u"Ben"_s, {MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"hi"_s, {{"order_id", 5}}))});
        QVERIFY(backend->waitForRequests(2));
        page->navigator()->pop();
        // The page goes too, with a second chat still waiting for its reload.
        page->_openChatView(u"Ben"_s, {MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"hi"_s, {{"order_id", 6}}))});
        QVERIFY(waitUntil([&] { return orders.hits() == 2; }));
        page.reset();
        QTest::qWait(200);
    }

    void imageAndPdfBubbles()
    {
        const QString origin = backend->origin();
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        backend->on("GET", "/uploads/chat/photo.png").replyRaw(200, pngBytes(), "image/png");
        backend->on("GET", "/uploads/chat/fake.png").replyRaw(200, "<html>not a picture</html>", "text/html");
        backend->on("GET", "/uploads/chat/invoice.pdf").replyRaw(200, "%PDF-1.4\n%fake\n", "application/pdf");
        backend->on("GET", "/uploads/chat/fake.pdf").replyRaw(200, "#!/bin/sh\n", "application/pdf");
        auto page = shownPage();
        const QList<MessageRecord> messages{
            MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"uploads/chat/photo.png"_s,
                                             {{"message_type", "IMAGE"}, {"file_url", "/uploads/chat/photo.png"}})),
            MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"broken"_s, {{"message_type", "image"}, {"fileUrl", origin + u"/uploads/chat/fake.png"_s}})),
            MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"elsewhere"_s,
                                             {{"message_type", "image"}, {"fileUrl", "https://evil.example/x.png"}})),
            MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"local"_s, {{"message_type", "pdf"}, {"fileUrl", "file:///etc/passwd"}})),
            MessageRecord::fromJson(aMessage(u"Ben"_s, user, QString(), {{"message_type", "Pdf"}, {"fileUrl", "/uploads/chat/invoice.pdf"},
                                                                        {"file_name", "../../invoice 7.pdf"}})),
            MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"bad pdf"_s, {{"message_type", "pdf"}, {"fileUrl", "/uploads/chat/fake.pdf"}})),
        };
        page->_openChatView(u"Ben"_s, messages);
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QStringList kinds;
        for (ChatBubbleRow *row : chat->rows())
            kinds << row->contentKind();
        // Addresses elsewhere, and file: addresses, are never fetched or opened.
        QCOMPARE(kinds, (QStringList{u"image"_s, u"image"_s, u"text"_s, u"text"_s, u"pdf"_s, u"pdf"_s}));
        const QList<ChatImagePreview *> previews = chat->findChildren<ChatImagePreview *>();
        QCOMPARE(previews.size(), 2);
        QVERIFY(waitUntil([&] {
            return previews[0]->shown() == ChatImagePreview::Shown::Image && previews[1]->shown() == ChatImagePreview::Shown::Missing;
        }));
        // An upload path as the text is no caption.
        QVERIFY(!chat->rows().at(0)->findChild<QWidget *>(u"bubbleText"_s));

        const QList<VelkaroCard *> documents = chat->findChildren<VelkaroCard *>(u"pdfCard"_s);
        QCOMPARE(documents.size(), 2);
        QTest::mouseClick(documents[1], Qt::LeftButton);
        QVERIFY(waitUntil([] { return bannerText() == u"Failed to load"_s; }));
        QTest::mouseClick(documents[0], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !fakes.fileOpener->opened.isEmpty(); }));
        QTest::qWait(50);
        QCOMPARE(fakes.fileOpener->opened.size(), 1);
        const QString path = fakes.fileOpener->opened.first();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(temporary.path()).absoluteFilePath());
        QCOMPARE(QFileInfo(path).fileName(), u"invoice7.pdf"_s);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("%PDF-"));
        QCOMPARE(chat->rows().at(4)->findChild<SelectableMessageText *>(u"bubbleText"_s)->text(), u"Tap to view details"_s);
    }

    void avatarsFollowTheLookUp()
    {
        const QString picture = backend->origin() + u"/media/ben.png"_s;
        backend->on("GET", "/api/messages/all")
            .reply(200, QJsonObject{{"success", true},
                                    {"messages", QJsonArray{aMessage(u"Ben"_s, user, u"a"_s), aMessage(u"Cleo"_s, user, u"b"_s),
                                                            aMessage(u"Dora"_s, user, u"c"_s)}}});
        backend->on("GET", "/api/driver/user-data/Ben")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"profileImage", picture}}}});
        backend->on("GET", "/api/ravevidi/profile/Cleo")
            .reply(200, QJsonObject{{"success", true},
                                    {"data", QJsonObject{{"profilePic", "<svg><text y=\"9\">CK</text></svg>"}}}});
        backend->on("GET", "/api/driver/user-data/Dora")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"firstName", "dora"}, {"lastName", "lind"}}}});
        backend->on("GET", "/media/ben.png").replyRaw(200, pngBytes(), "image/png");
        auto page = shownPage();
        const auto avatarOf = [&](const QString &id) -> ConversationAvatarView * {
            for (VelkaroSwipeAction *row : rows(*page)) {
                if (row->findChild<QWidget *>(u"conversationCard"_s)->property("conversationId") == id)
                    return row->findChild<ConversationAvatarView *>();
            }
            return nullptr;
        };
        QVERIFY(waitUntil([&] {
            ConversationAvatarView *ben = avatarOf(u"personal_ben"_s);
            return ben && ben->shown() == ConversationAvatarView::Shown::Image;
        }));
        QVERIFY(waitUntil([&] { return avatarOf(u"personal_cleo"_s)->tileText() == u"CK"_s; }));
        QCOMPARE(avatarOf(u"personal_cleo"_s)->shown(), ConversationAvatarView::Shown::SvgText);
        QVERIFY(waitUntil([&] { return avatarOf(u"personal_dora"_s)->tileText() == u"DL"_s; }));
        // One look-up per partner, however often the list is drawn.
        page->state()->_togglePinChat(u"personal_dora"_s);
        QTest::qWait(30);
        QCOMPARE(int(backend->requests("GET", u"/api/driver/user-data/Ben"_s).size()), 1);
        QCOMPARE(int(backend->requests("GET", u"/media/ben.png"_s).size()), 1);
    }

    void blockedUsersSheetUnblocks()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        QJsonArray blocked{QJsonObject{{"blocked_username", "spam"}, {"blocked_at", QDateTime::currentDateTimeUtc().addSecs(-5400).toString(Qt::ISODate)}}};
        backend->on("GET", "/api/messages/blocked-users").handle([&blocked](const FakeRequest &) {
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"blocked_users", blocked}});
        });
        backend->on("DELETE", "/api/messages/unblock-user").handle([&blocked](const FakeRequest &) {
            blocked = QJsonArray();
            return FakeResponse::json(200, QJsonObject{{"success", true}});
        });
        auto page = shownPage();
        page->findChild<VelkaroButton *>(u"blockedUsersButton"_s)->click();
        VelkaroTap *unblock = waitForChild<VelkaroTap>(page.get(), u"unblockButton"_s);
        QVERIFY(unblock);
        QCOMPARE(page->findChild<VelkaroText *>(u"personDetail"_s)->text(), u"Blocked 1h ago"_s);
        QTest::mouseClick(unblock, Qt::LeftButton);
        QVERIFY(waitUntil([] { return bannerText() == u"User Successfully Unblocked: \"spam\""_s; }));
        QVERIFY(waitForChild<VelkaroText>(page.get(), u"emptyTitle"_s));
    }

    void clearAllChatsFromTheSettings()
    {
        fakes.clock->current = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        backend->on("GET", "/api/messages/all")
            .reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray{aMessage(u"Ben"_s, user, u"a"_s)}}});
        auto page = shownPage();
        QCOMPARE(rows(*page).size(), 1);
        page->findChild<VelkaroButton *>(u"messengerSettingsButton"_s)->click();
        VelkaroListTile *clear = waitForChild<VelkaroListTile>(page.get(), u"clearAllChatsTile"_s);
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        QWidget *sheet = waitForChild<QWidget>(page.get(), u"clearAllChatsSheet"_s);
        QVERIFY(sheet);
        sheet->findChild<VelkaroButton *>(u"deleteButton"_s)->click();
        QVERIFY(waitUntil([&] { return rows(*page).isEmpty(); }));
        QCOMPARE(bannerText(), u"Chat Deleted"_s);
        QCOMPARE(fakes.haptics->events.contains(u"medium"_s), true);
    }

    void deletingAChatAsksFirst()
    {
        backend->on("GET", "/api/messages/all")
            .reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray{aMessage(u"Ben"_s, user, u"a"_s),
                                                                                 aMessage(u"Cleo"_s, user, u"b"_s)}}});
        auto page = shownPage();
        page->list()->_showDeleteChatConfirmation(u"Ben"_s);
        QWidget *sheet = waitForChild<QWidget>(page.get(), u"deleteChatSheet"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<VelkaroText *>(u"deleteChatText"_s)->text(),
                 u"Are you sure you want to delete the chat with Ben? This action cannot be undone."_s);
        sheet->findChild<VelkaroButton *>(u"cancelButton"_s)->click();
        QTest::qWait(50);
        QCOMPARE(rows(*page).size(), 2);
        page->list()->_showDeleteChatConfirmation(u"Ben"_s);
        sheet = waitForChild<QWidget>(page.get(), u"deleteChatSheet"_s);
        sheet->findChild<VelkaroButton *>(u"deleteButton"_s)->click();
        QVERIFY(waitUntil([&] { return rows(*page).size() == 1; }));
        QCOMPARE(bannerText(), u"Chat Deleted - Ben"_s);
    }

    void onlyTheCardsNearTheViewExist()
    {
        QJsonArray messages;
        for (int i = 0; i < 200; ++i) {
            const QString partner = u"Partner"_s + QString::number(i);
            const QString at = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).addSecs(60LL * i).toString(Qt::ISODate);
            messages.append(i % 3 == 0 ? aMessage(partner, user, u"note "_s + QString::number(i), {{"sentAt", at}})
                                       : aMessage(user, partner, u"reply "_s + QString::number(i), {{"sentAt", at}}));
        }
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", messages}});
        auto page = shownPage();
        QCOMPARE(page->findChild<VelkaroText *>(u"conversationCount"_s)->text(), u"200 Conversations"_s);
        const auto shownIds = [&] {
            QStringList ids;
            for (VelkaroSwipeAction *row : rows(*page))
                ids << conversationIdOf(row);
            return ids;
        };
        QVERIFY(waitUntil([&] { return !rows(*page).isEmpty(); }));
        QVERIFY2(rows(*page).size() < 40, qPrintable(QString::number(rows(*page).size())));
        QCOMPARE(shownIds().first(), u"personal_partner199"_s);

        // At the end the newest cards are gone and the oldest are there, badges and all.
        QScrollBar *bar = page->list()->scrollArea()->verticalScrollBar();
        QVERIFY(waitUntil([&] {
            scrollTo(bar, bar->maximum());
            return shownIds().contains(u"personal_partner0"_s);
        }));
        QVERIFY(rows(*page).size() < 40);
        QVERIFY(!shownIds().contains(u"personal_partner199"_s));
        for (VelkaroSwipeAction *row : rows(*page)) {
            const int i = conversationIdOf(row).mid(16).toInt();
            const QWidget *badge = row->findChild<QWidget *>(u"unreadBadge"_s);
            QCOMPARE(badge != nullptr, i % 3 == 0);
            if (badge)
                QCOMPARE(badge->property("text").toString(), u"1"_s);
        }
        QCOMPARE(page->state()->_unreadCount, 67);
        QVERIFY(page->list()->conversationPool()->totalHeight() > 200 * 80);
        // Every card stands where its place in the list says, and none overlaps the next.
        const QList<VelkaroSwipeAction *> shown = rows(*page);
        for (qsizetype n = 1; n < shown.size(); ++n)
            QVERIFY(shown[n]->geometry().top() >= shown[n - 1]->geometry().bottom());
    }

    // A card copies its kept picture where it lands on whole device pixels: the same pixels as
    // its tint blended over the row's surface, at any place, pixel ratio and screen format, in
    // both looks.
    void aCardDrawsAsItsTintOverTheSurface_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QImage::Format>("format");
        for (const bool light : {true, false}) {
            const QString look = light ? u"light"_s : u"dark"_s;
            QTest::addRow("%s at the origin", qPrintable(look)) << light << 1.0 << QPoint() << QImage::Format_RGB32;
            QTest::addRow("%s shifted", qPrintable(look)) << light << 1.0 << QPoint(7, 3) << QImage::Format_RGB32;
            QTest::addRow("%s on alpha", qPrintable(look))
                << light << 1.0 << QPoint(2, 5) << QImage::Format_ARGB32_Premultiplied;
            QTest::addRow("%s at ratio 2", qPrintable(look)) << light << 2.0 << QPoint(3, 1) << QImage::Format_RGB32;
        }
    }
    void aCardDrawsAsItsTintOverTheSurface()
    {
        QFETCH(bool, light);
        QFETCH(qreal, ratio);
        QFETCH(QPoint, offset);
        QFETCH(QImage::Format, format);
        AppSettings::instance().selectedTheme = light ? u"Light"_s : u"Dark"_s;
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        MessengerPageState state;
        QVERIFY(waitUntil([&] { return !state._isInitialLoad; }));
        ConversationRecord conversation;
        conversation.id = u"personal_ben"_s;
        conversation.otherPerson = u"Ben"_s;
        conversation.lastMessage = u"hello"_s;
        std::unique_ptr<VelkaroSwipeAction> row(buildConversationRow(&state, conversation, false, light, {}));
        row->resize(640, 96);
        row->show();
        QCoreApplication::processEvents();
        QWidget *card = row->findChild<QWidget *>(u"conversationCard"_s);
        QVERIFY(card && card->width() > 100 && card->height() > 40);
        const QColor surface = VelkaroTheme::surfaceColor(card->parentWidget());
        QCOMPARE(surface.alpha(), 255);
        const QSize pixels = ((QSizeF(card->size()) + QSizeF(10, 10)) * ratio).toSize();
        // Each picture starts with what the row's surface paints beneath the card.
        const auto canvas = [&](const QColor &under) {
            QImage image(pixels, format);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            painter.fillRect(QRect(QPoint(), pixels), under);
            return image;
        };
        const auto drawCard = [&](QImage &image) {
            QPainter painter(&image);
            card->render(&painter, offset, QRegion(), QWidget::RenderFlags());
        };
        QImage drawn = canvas(surface);
        drawCard(drawn);
        QImage blended = canvas(surface);
        {
            QPainter painter(&blended);
            painter.translate(offset);
            paintConversationCard(painter, QRectF(card->rect()), MessengerText::ink(light, 0.035));
        }
        QCOMPARE(drawn, blended);
        // The copy is the one drawn: over anything else its corners show the surface all the same.
        QImage overRed = canvas(Qt::red);
        drawCard(overRed);
        const QPoint corner = (QPointF(offset) * ratio).toPoint();
        QCOMPARE(overRed.pixelColor(corner), surface);
    }

    void theEntranceDrawsTheNestedEffects()
    {
        // The list section enters with the cards inside it entering too, and the header with its
        // title: each carries its own effect, and every frame of the run is painted on screen.
        QJsonArray messages;
        for (int i = 0; i < 60; ++i)
            messages.append(aMessage(u"Partner"_s + QString::number(i), user, u"note "_s + QString::number(i)));
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", messages}});
        auto page = shownPage();
        int frames = 0;
        QVERIFY(waitUntil([&] {
            page->repaint();
            ++frames;
            return page->list()->entranceDone();
        }));
        QVERIFY2(frames > 2, qPrintable(QString::number(frames)));
    }

    void aPinNeverStretchesTheAssistantCard()
    {
        QJsonArray messages;
        for (int i = 0; i < 60; ++i)
            messages.append(aMessage(u"Partner"_s + QString::number(i), user, u"note "_s + QString::number(i)));
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", messages}});
        auto page = shownPage();
        QVERIFY(waitUntil([&] { return page->list()->entranceDone() && !rows(*page).isEmpty(); }));
        auto *card = page->findChild<PembyAiCard *>();
        QVERIFY(card);
        const int atRest = card->height();
        // Every height the card is given while a pin moves a card to the top and the rows are
        // built again: one stretched over the list was drawn, through the card's corner effect,
        // as a picture that tall.
        struct Heights : QObject {
            QList<int> seen;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize)
                    seen << static_cast<QResizeEvent *>(event)->size().height();
                return false;
            }
        } heights;
        card->installEventFilter(&heights);
        scrollTo(page->list()->scrollArea()->verticalScrollBar(), 480);
        const QString pinned = page->state()->_getUniqueConversations().value(7).id;
        page->state()->_togglePinChat(pinned);
        QCoreApplication::processEvents();
        page->list()->scrollArea()->viewport()->repaint();
        const int tallest = std::accumulate(heights.seen.cbegin(), heights.seen.cend(), atRest,
                                            [](int a, int b) { return std::max(a, b); });
        QCOMPARE(tallest, atRest);
        QCOMPARE(card->height(), atRest);
    }

    void aPinRebuildsThePinnedCardAlone()
    {
        // A pin moves one card to the top; the cards in view that show the same conversation
        // as before keep their widget however the column is laid out on the way.
        QJsonArray messages;
        for (int i = 0; i < 60; ++i)
            messages.append(aMessage(u"Partner"_s + QString::number(i), user, u"note "_s + QString::number(i)));
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", messages}});
        auto page = shownPage();
        QVERIFY(waitUntil([&] { return page->list()->entranceDone() && !rows(*page).isEmpty(); }));
        scrollTo(page->list()->scrollArea()->verticalScrollBar(), 480);
        const QString pinned = page->state()->_getUniqueConversations().value(7).id;
        QHash<QString, QPointer<VelkaroSwipeAction>> before;
        for (VelkaroSwipeAction *row : rows(*page))
            before.insert(conversationIdOf(row), row);
        QVERIFY(before.size() > 8);
        page->state()->_togglePinChat(pinned);
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            page->list()->scrollArea()->viewport()->repaint();
        }
        int kept = 0;
        for (VelkaroSwipeAction *row : rows(*page)) {
            const QString id = conversationIdOf(row);
            if (id == pinned || !before.contains(id))
                continue;
            QVERIFY2(before.value(id) == row, qPrintable(id));
            ++kept;
        }
        QVERIFY2(kept > 5, qPrintable(QString::number(kept)));
    }

    void aSwipeActionReachesItsOwnCardAfterScrolling()
    {
        QJsonArray messages;
        for (int i = 0; i < 120; ++i) {
            const QString at = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).addSecs(60LL * i).toString(Qt::ISODate);
            messages.append(aMessage(u"Partner"_s + QString::number(i), user, u"hello"_s, {{"sentAt", at}, {"isRead", 1}}));
        }
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", messages}});
        auto page = shownPage();
        QVERIFY(waitUntil([&] { return page->list()->entranceDone(); }));
        QScrollBar *bar = page->list()->scrollArea()->verticalScrollBar();
        const auto rowOf = [&](const QString &id) -> VelkaroSwipeAction * {
            for (VelkaroSwipeAction *row : rows(*page)) {
                if (conversationIdOf(row) == id)
                    return row;
            }
            return nullptr;
        };
        QVERIFY(waitUntil([&] {
            scrollTo(bar, bar->maximum());
            return rowOf(u"personal_partner3"_s) != nullptr;
        }));
        chooseInContextMenu(rowOf(u"personal_partner3"_s)->row(), 0);
        QCOMPARE(page->state()->_pinnedChats, QStringList{u"personal_partner3"_s});
        // The pinned card leads the list, with its pin.
        QVERIFY(waitUntil([&] {
            scrollTo(bar, 0);
            return !rows(*page).isEmpty() && conversationIdOf(rows(*page).first()) == u"personal_partner3"_s;
        }));
        QVERIFY(rows(*page).first()->findChild<QWidget *>(u"pinBadge"_s));
        QVERIFY(!rows(*page).at(1)->findChild<QWidget *>(u"pinBadge"_s));
        // The card under it is the newest of the others.
        QCOMPARE(conversationIdOf(rows(*page).at(1)), u"personal_partner119"_s);
    }

    void aLongChatBuildsTheBubblesInViewAndKeepsThePlace()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        QList<MessageRecord> messages;
        for (int i = 0; i < 2000; ++i) {
            // Texts of one line to many, so the estimates are wrong both ways.
            const QString text = u"message "_s + QString::number(i) + QString(u" and more"_s).repeated((i * 7) % 40);
            messages.append(MessageRecord::fromJson(i % 2 ? aMessage(u"Ben"_s, user, text) : aMessage(user, u"Ben"_s, text)));
        }
        page->_openChatView(u"Ben"_s, messages);
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QScrollBar *bar = chat->messageList()->verticalScrollBar();
        QWidget *viewport = chat->messageList()->viewport();
        // It opens at the newest message, with the bubbles near the view alone.
        QVERIFY(waitUntil([&] {
            return !chat->rows().isEmpty() && bar->maximum() > 0 && bar->value() == bar->maximum() && !chat->isScrollingToBottom();
        }));
        // The first show's scroll to the end is queued: it runs before the reader scrolls (a
        // scroll to the top ahead of it would start a run to the end that outlives the next
        // steps and pulls the view back down under them).
        QCoreApplication::sendPostedEvents();
        QVERIFY(waitUntil([&] { return bar->value() == bar->maximum() && !chat->isScrollingToBottom(); }));
        QVERIFY2(chat->rows().size() < 60, qPrintable(QString::number(chat->rows().size())));
        QVERIFY(bubbleTextOf(chat->rows().last()).startsWith(u"message 1999"_s));
        QVERIFY(chat->rows().last()->geometry().bottom() <= chat->messageRows()->height());

        // The oldest message is reached at the top.
        QVERIFY(waitUntil([&] {
            scrollTo(bar, 0);
            return bar->value() == 0 && bubbleTextOf(chat->rows().first()).startsWith(u"message 0"_s);
        }));
        QVERIFY(chat->rows().size() < 60);
        // The bubbles scrolled away from leave the list at once: deleted, or hidden as spares
        // that may show other messages later (no bubble shows outside the list's rows).
        // However far the chat is scrolled, also from outside any event (a chat scrolled
        // through that way once kept every bubble it built until the loop started), the
        // bubbles that exist stay a few views' worth.
        for (int step = 1; step <= 20; ++step) {
            scrollTo(bar, bar->maximum() * step / 40);
            const QList<ChatBubbleRow *> now = chat->rows();
            QVERIFY(!now.isEmpty());
            const QList<ChatBubbleRow *> existing = chat->messageRows()->findChildren<ChatBubbleRow *>(Qt::FindDirectChildrenOnly);
            for (ChatBubbleRow *row : existing)
                QVERIFY(!row->isVisibleTo(chat->messageRows()) || now.contains(row));
            QVERIFY2(existing.size() < 120, qPrintable(QString::number(existing.size())));
        }
        scrollTo(bar, 0);
        const QList<ChatBubbleRow *> shown = chat->rows();
        for (qsizetype n = 1; n < shown.size(); ++n)
            QVERIFY(shown[n]->geometry().top() > shown[n - 1]->geometry().bottom());
        // At the end, a new message comes into view.
        QVERIFY(waitUntil([&] {
            scrollTo(bar, bar->maximum());
            return bar->value() == bar->maximum();
        }));
        chat->state()->messages.append({MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"newest"_s))});
        emit chat->state()->changed();
        QVERIFY(waitUntil([&] { return bar->value() == bar->maximum() && bubbleTextOf(chat->rows().last()) == u"newest"_s; }));
        QVERIFY(chat->rows().last()->mapTo(viewport, QPoint()).y() < viewport->height());
        // From the end again, scrolling up through bubbles measured only now: a bubble in view
        // moves by the scroll alone, however wrong the estimates above it were.
        for (int step = 0; step < 40; ++step) {
            ChatBubbleRow *seen = nullptr;
            for (ChatBubbleRow *row : chat->rows()) {
                const int y = row->mapTo(viewport, QPoint()).y();
                if (y > 0 && y < viewport->height() - 100) {
                    seen = row;
                    break;
                }
            }
            QVERIFY(seen);
            const QPointer<ChatBubbleRow> seenGuard(seen);
            const int seenAt = seen->mapTo(viewport, QPoint()).y();
            scrollTo(bar, bar->value() - 90);
            // Still one of the rows near the view (a row let go of leaves the list at once).
            QVERIFY(seenGuard && seen->parentWidget() == chat->messageRows());
            QCOMPARE(seen->mapTo(viewport, QPoint()).y(), seenAt + 90);
        }
        // A message arriving while the reader is up in the chat leaves the view where it is:
        // far from the end, and near it, where the new bubble is built and measured at once
        // (its estimate wrong by many lines).
        for (const int fromEnd : {3000, 150}) {
            scrollTo(bar, bar->maximum() - fromEnd);
            ChatBubbleRow *seen = nullptr;
            for (ChatBubbleRow *row : chat->rows()) {
                const int y = row->mapTo(viewport, QPoint()).y();
                if (y > 0 && y + row->height() < viewport->height()) {
                    seen = row;
                    break;
                }
            }
            QVERIFY(seen);
            const QPointer<ChatBubbleRow> seenGuard(seen);
            const int seenAt = seen->mapTo(viewport, QPoint()).y();
            const int value = bar->value();
            const QString arrived = u"arrived while reading "_s.repeated(30);
            chat->state()->messages.append({MessageRecord::fromJson(aMessage(u"Ben"_s, user, arrived))});
            emit chat->state()->changed();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(bar->value(), value);
            QVERIFY(seenGuard && seen->parentWidget() == chat->messageRows());
            QCOMPARE(seen->mapTo(viewport, QPoint()).y(), seenAt);
            QVERIFY(!chat->isScrollingToBottom());
        }
        // A reload while the reader is up in the chat builds every bubble again; the bubble in
        // view comes back to its place and the chat does not run to its end.
        fakes.clock->scale = 0.001;
        scrollTo(bar, bar->maximum() - 3000);
        QString seenText;
        int seenAt = 0;
        for (ChatBubbleRow *row : chat->rows()) {
            const int y = row->mapTo(viewport, QPoint()).y();
            if (y > 0 && y + row->height() < viewport->height()) {
                seenText = bubbleTextOf(row);
                seenAt = y;
                break;
            }
        }
        QVERIFY(!seenText.isEmpty());
        chat->state()->messages.append({MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"after the reload"_s))});
        // As the state's reload tells it: the messages changed, then they were replaced.
        emit chat->state()->changed();
        emit chat->state()->reloaded();
        // Past the (scaled) moment a chat at its end follows the reload to the new end.
        QTest::qWait(20);
        QVERIFY(!chat->isScrollingToBottom());
        QVERIFY(bar->value() < bar->maximum() - 1000);
        ChatBubbleRow *again = nullptr;
        for (ChatBubbleRow *row : chat->rows()) {
            if (bubbleTextOf(row) == seenText)
                again = row;
        }
        QVERIFY(again);
        QCOMPARE(again->mapTo(viewport, QPoint()).y(), seenAt);
    }

    void aRecycledBubbleShowsItsOwnMessage()
    {
        // Bubbles scrolled away from show other messages of their kind: after any scroll, every
        // bubble in the list shows the text, side, sender's letter and time of its own message.
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        QList<MessageRecord> messages;
        for (int i = 0; i < 600; ++i) {
            const QString text = u"line "_s + QString::number(i) + QString(u" more words"_s).repeated((i * 5) % 17);
            const QString at = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC).addSecs(60LL * i).toString(Qt::ISODate);
            const QString partner = i % 3 == 0 ? u"Ben"_s : u"Zoe"_s;
            messages.append(MessageRecord::fromJson(i % 2 ? aMessage(partner, user, text, {{"sentAt", at}})
                                                          : aMessage(user, partner, text, {{"sentAt", at}})));
        }
        page->_openChatView(u"Ben"_s, messages);
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QScrollBar *bar = chat->messageList()->verticalScrollBar();
        QVERIFY(waitUntil([&] { return !chat->rows().isEmpty() && bar->maximum() > 0 && !chat->isScrollingToBottom(); }));
        VelkaroRowPool *pool = chat->messageRows();
        const auto checkShown = [&]() -> bool {
            for (int index : pool->liveIndexes()) {
                const auto *row = static_cast<ChatBubbleRow *>(pool->liveRow(index));
                const ChatViewPageState::Line &line = chat->state()->messages.at(index);
                const QString label = u"row "_s + QString::number(index);
                if (bubbleTextOf(row) != line.message.text || row->isOwn() != chat->state()->isOwn(line.message)) {
                    qWarning("%s shows %s", qPrintable(label), qPrintable(bubbleTextOf(row)));
                    return false;
                }
                const auto *avatar = row->findChild<ChatAvatar *>(u"chatAvatar"_s);
                const QString sender = row->isOwn() ? chat->state()->currentUser() : line.message.sender;
                const auto *time = row->findChild<VelkaroText *>(u"bubbleTime"_s);
                if (!avatar || avatar->letter() != sender.left(1).toUpper() || !time
                    || time->text() != ChatViewPageState::_formatMessageTime(line.message.sentAt)) {
                    qWarning("%s shows another sender or time", qPrintable(label));
                    return false;
                }
                // Laid out for its own text: the bubble's height is the one measured for it.
                if (row->height() != row->heightForWidth(row->width())) {
                    qWarning("%s keeps another message's height", qPrintable(label));
                    return false;
                }
            }
            return true;
        };
        QVERIFY(checkShown());
        // Up in steps, a jump back to the end, and down again: spares are taken by key and
        // by kind on the way.
        for (int value = bar->maximum(); value > bar->maximum() / 2; value -= 173) {
            scrollTo(bar, value);
            QVERIFY(checkShown());
        }
        scrollTo(bar, bar->maximum());
        QVERIFY(checkShown());
        for (int value = 0; value < bar->maximum(); value += bar->maximum() / 25) {
            scrollTo(bar, value);
            QVERIFY(checkShown());
            QVERIFY(pool->spareRowCount() <= 48);
        }
    }

    void aViewThatLeavesAndComesBackInOneTurnKeepsItsBubblesShown()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        ChatViewPage *chat = openSettledChat(*page, numberedText);
        QVERIFY(chat);
        QScrollBar *bar = chat->messageList()->verticalScrollBar();
        QWidget *viewport = chat->messageList()->viewport();
        // The margin beyond the view built, the rows there are those of the end alone.
        QVERIFY(waitUntil([&] { return chat->messageRows()->liveIndexes().first() > 550; }));
        QTest::qWait(50);
        const QList<ChatBubbleRow *> atEnd = chat->rows();
        // Every bubble that is hidden on the way is noted.
        HideWatch watch;
        for (ChatBubbleRow *row : atEnd)
            row->installEventFilter(&watch);
        // Up into the chat and back to the end before the loop turns, as a run to the end that
        // passes the reader's place does in one frame: the bubbles of the end that come back
        // by their key were never hidden, and no other bubble shows in the view.
        bar->setValue(bar->maximum() / 2);
        bar->setValue(bar->maximum());
        int cameBack = 0;
        for (ChatBubbleRow *row : chat->rows()) {
            if (!atEnd.contains(row))
                continue;
            ++cameBack;
            QVERIFY(!watch.hidden.contains(row));
        }
        QVERIFY(cameBack > 0);
        const QRect view(chat->messageRows()->mapFrom(viewport, QPoint()), viewport->size());
        for (ChatBubbleRow *row : chat->messageRows()->findChildren<ChatBubbleRow *>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisibleTo(chat->messageRows()) && row->geometry().intersects(view))
                QVERIFY(chat->rows().contains(row));
        }
        // The bubbles of the place left are hidden on the loop's next turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (ChatBubbleRow *row : chat->messageRows()->findChildren<ChatBubbleRow *>(Qt::FindDirectChildrenOnly))
            QVERIFY(!row->isVisibleTo(chat->messageRows()) || chat->rows().contains(row));
    }

    void aScrollDuringTheRunToTheEndLeavesTheViewOnTheRun()
    {
        // While the chat runs to its end the view follows the run alone: a scroll from
        // elsewhere in that time is put back at once, and the bubbles of the place it asked for
        // are never built. The run still ends at the end.
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        ChatViewPage *chat = openSettledChat(*page, numberedText);
        QVERIFY(chat);
        QScrollBar *bar = chat->messageList()->verticalScrollBar();
        scrollTo(bar, bar->maximum() / 2);
        chat->_scrollToBottom();
        QVERIFY(chat->isScrollingToBottom());
        const int onTheRun = bar->value();
        // The top of the chat, asked for in the middle of the run.
        bar->setValue(0);
        QCOMPARE(bar->value(), onTheRun);
        for (int index : chat->messageRows()->liveIndexes())
            QVERIFY2(index > 100, qPrintable(QString::number(index)));
        QVERIFY(waitUntil([&] { return !chat->isScrollingToBottom(); }));
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(bubbleTextOf(chat->rows().last()).startsWith(u"message 599"_s));
        // Once it has ended the reader scrolls as before.
        scrollTo(bar, 0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(bubbleTextOf(chat->rows().first()).startsWith(u"message 0"_s));
    }

    void bubblesLetGoOfInOneTurnShowTheNextPlaceWithoutHiding()
    {
        // A view that moves on by more than its height in each of two turns, as a run to the
        // end does: the bubbles let go of in the first are given the rows of the second before
        // they are hidden (hidden and shown again, each would ask the display server where the
        // pointer is). Two turns later the bubbles left behind are hidden.
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        // One line each, of four widths: a bubble given another message keeps its height.
        ChatViewPage *chat = openSettledChat(*page, [](int i) { return numberedText(i) + QString(u" more"_s).repeated(i % 4); });
        QVERIFY(chat);
        QScrollBar *bar = chat->messageList()->verticalScrollBar();
        QWidget *viewport = chat->messageList()->viewport();
        QVERIFY(waitUntil([&] { return chat->messageRows()->liveIndexes().first() > 550; }));
        QTest::qWait(50);
        HideWatch watch;
        const QList<ChatBubbleRow *> first = chat->rows();
        for (ChatBubbleRow *row : first)
            row->installEventFilter(&watch);
        const int step = 3 * viewport->height();
        bar->setValue(bar->maximum() - step);
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum() - 2 * step);
        int given = 0;
        for (ChatBubbleRow *row : chat->rows()) {
            if (!first.contains(row))
                continue;
            ++given;
            QVERIFY(!watch.hidden.contains(row));
        }
        QVERIFY(given > 0);
        // Every bubble shows its own message, laid out for it already (laying it out once more
        // moves nothing), and none of the places left shows in the view.
        const QList<int> indexes = chat->messageRows()->liveIndexes();
        const QList<ChatBubbleRow *> shown = chat->rows();
        for (qsizetype n = 0; n < shown.size(); ++n) {
            QCOMPARE(bubbleTextOf(shown[n]), chat->state()->messages.at(indexes[n]).message.text);
            auto *text = shown[n]->findChild<SelectableMessageText *>(u"bubbleText"_s);
            QVERIFY(text);
            QWidget *bubble = text->parentWidget();
            const QRect bubbleAt = bubble->geometry();
            const QRect textAt = text->geometry();
            shown[n]->layout()->activate();
            bubble->layout()->activate();
            QCOMPARE(bubble->geometry(), bubbleAt);
            QCOMPARE(text->geometry(), textAt);
        }
        const QRect view(chat->messageRows()->mapFrom(viewport, QPoint()), viewport->size());
        for (ChatBubbleRow *row : chat->messageRows()->findChildren<ChatBubbleRow *>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisibleTo(chat->messageRows()) && row->geometry().intersects(view))
                QVERIFY(shown.contains(row));
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (ChatBubbleRow *row : chat->messageRows()->findChildren<ChatBubbleRow *>(Qt::FindDirectChildrenOnly))
            QVERIFY(!row->isVisibleTo(chat->messageRows()) || chat->rows().contains(row));
    }

    void theChatShowsItsBubblesAsDrawnDirectly_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }

    void theChatShowsItsBubblesAsDrawnDirectly()
    {
        // The window's repaints of a chat (a bubble's inside filled with the colour it shows on
        // the page, a text repainted copied from its picture) against the whole window drawn
        // into an image, where every bubble and glyph is blended as it stands.
        QFETCH(bool, light);
        AppSettings::instance().selectedTheme = light ? u"Light"_s : u"Dark"_s;
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        QList<MessageRecord> messages;
        for (int i = 0; i < 12; ++i) {
            const QString text = u"message "_s + QString::number(i) + QString(u" and a few more words"_s).repeated(i % 5);
            messages.append(MessageRecord::fromJson(i % 2 ? aMessage(u"Ben"_s, user, text) : aMessage(user, u"Ben"_s, text)));
        }
        page->_openChatView(u"Ben"_s, messages);
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QVERIFY(waitUntil([&] { return !chat->rows().isEmpty() && !chat->isScrollingToBottom() && !page->navigator()->isAnimating(); }));
        QTest::qWait(50);
        const auto onScreen = [&] {
            page->repaint();
            page->repaint();
            return page->screen()->grabWindow(page->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto drawnDirectly = [&] { return page->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        QCOMPARE(onScreen(), drawnDirectly());
        // Scrolled, the bubbles that come into view and those that move show as drawn too.
        QScrollBar *bar = chat->messageList()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(), drawnDirectly());
    }

    void aBubbleAboveTheNewestFollowsItsDelivery()
    {
        // Rows keep their bubbles up to the first whose delivery changed: a send that fails
        // after a later message was appended still shows on its own bubble, and the bubbles
        // around it stay the messages they were.
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        QList<MessageRecord> messages;
        for (int i = 0; i < 30; ++i)
            messages.append(MessageRecord::fromJson(aMessage(u"Ben"_s, user, u"message "_s + QString::number(i))));
        page->_openChatView(u"Ben"_s, messages);
        auto *chat = qobject_cast<ChatViewPage *>(page->navigator()->currentPage());
        QVERIFY(waitUntil([&] { return !chat->rows().isEmpty() && !chat->isScrollingToBottom(); }));
        ChatViewPageState *state = chat->state();
        const auto rowWith = [&](const QString &text) -> ChatBubbleRow * {
            for (ChatBubbleRow *row : chat->rows()) {
                if (bubbleTextOf(row) == text)
                    return row;
            }
            return nullptr;
        };
        const auto statusOf = [](const ChatBubbleRow *row) {
            const auto *status = row ? row->findChild<VelkaroText *>(u"bubbleTime"_s) : nullptr;
            return status ? status->text() : QString();
        };
        state->messages.append({MessageRecord::fromJson(aMessage(user, u"Ben"_s, u"first"_s)),
                                ChatViewPageState::Delivery::Sending, 9001});
        emit state->changed();
        state->messages.append({MessageRecord::fromJson(aMessage(user, u"Ben"_s, u"second"_s)),
                                ChatViewPageState::Delivery::Sending, 9002});
        emit state->changed();
        QVERIFY(waitUntil([&] { return rowWith(u"first"_s) && rowWith(u"second"_s); }));
        const QPointer<ChatBubbleRow> second(rowWith(u"second"_s));
        const QPointer<ChatBubbleRow> above(rowWith(u"message 29"_s));
        QVERIFY(above);

        state->messages[30].delivery = ChatViewPageState::Delivery::Failed;
        emit state->changed();
        QCoreApplication::processEvents();
        QCOMPARE(statusOf(rowWith(u"first"_s)), u"Failed to send message"_s);
        QVERIFY(statusOf(rowWith(u"second"_s)) != u"Failed to send message"_s);
        // The bubble above the changed one is the same widget; those below it show what their
        // lines hold, in order.
        QVERIFY(above && rowWith(u"message 29"_s) == above.data());
        QVERIFY(second);
        const QList<int> indexes = chat->messageRows()->liveIndexes();
        const QList<ChatBubbleRow *> shown = chat->rows();
        QCOMPARE(shown.size(), indexes.size());
        for (qsizetype n = 0; n < shown.size(); ++n)
            QCOMPARE(bubbleTextOf(shown[n]), state->messages.at(indexes[n]).message.text);
    }

    void theAssistantOpensOverTheList()
    {
        backend->on("GET", "/api/messages/all").reply(200, QJsonObject{{"success", true}, {"messages", QJsonArray()}});
        auto page = shownPage();
        const int loads = loadsOfMessages();
        QTest::mouseClick(page->findChild<PembyAiCard *>(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->navigator()->depth() == 2; }));
        QCOMPARE(page->navigator()->currentPage()->objectName(), u"PembyAiChatPage"_s);
        QVERIFY(page->state()->_isChatOpen);
        page->navigator()->pop();
        QVERIFY(waitUntil([&] { return !page->state()->_isChatOpen; }));
        // Closing the assistant does not load the messages again.
        QTest::qWait(20);
        QCOMPARE(loadsOfMessages(), loads);
    }
};

QTEST_MAIN(TestMessengerPage)
#include "tst_messenger_page.moc"
