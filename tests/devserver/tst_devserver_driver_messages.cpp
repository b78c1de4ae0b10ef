// The development server's driver messages, driven by the driver page's state as the
// application uses it: the demo driver's chats with the demo merchant (an image and a PDF among
// them), his group and his blocked user; nothing for the other demo driver; a direct message
// that the merchant sees in the same conversation; blocking and unblocking; the look-ups and
// the directory; the upload typed by its content at and past its size limit; the group
// messages; and the identities in paths and bodies it refuses.
#include "core/net/http_client.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "modules/rovento/messages/messages_rules.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exercises the development server's messaging routes in two ways: through the state object of the
// driver's message page, and with raw requests where the reply itself matters. Before each test
// the server starts and demo-driver signs in; the kept token serves the raw requests, while a page
// state is built only when a test needs one and is handed over once its first loads are done.
// After each test the server stops and the static count of running loads must fall to zero, so no
// load runs on into the next test. Uploads use a small real PNG made in memory.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps the order of the conversations. The ids read "order_" plus an order number or "direct_"
// plus the other user's name.
QStringList chatIdsOf(const QList<DriverConversationRecord> &conversations)
{
    QStringList ids;
    for (const DriverConversationRecord &entry : conversations)
        ids << entry.chatId();
    return ids;
}

} // namespace

class TestDevServerDriverMessages : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    // Token of the user signed in last. Raw requests read it at the moment they are sent, so
    // switching users in the middle of a test changes who the following ones speak for.
    QString token;

    // Keeps the token and the stored username on the same user. Call it before building a page
    // state, so that the state and the raw requests act for one driver.
    void signIn(const QString &user)
    {
        token = dev.signIn(user);
        dev.fakes().preferences->setString(u"username"_s, user);
    }

    // Builds the page state and returns it when its first loads have ended. The spies are attached
    // after construction, so this relies on both signals arriving later, while waitUntil is
    // waiting.
    std::unique_ptr<RoventoMessagesPageState> loadedState()
    {
        auto state = std::make_unique<RoventoMessagesPageState>();
        QSignalSpy conversations(state.get(), &RoventoMessagesPageState::conversationsLoaded);
        QSignalSpy groups(state.get(), &RoventoMessagesPageState::groupsLoaded);
        // The checks sit in a lambda because their bare return on failure would not compile in a
        // function that returns a pointer. After a timeout the state is still returned and the
        // caller goes on.
        [&] {
            QVERIFY(waitUntil([&] { return conversations.count() >= 1 && groups.count() >= 1; }));
            // The two signals speak only for conversations and groups. Waiting for the count to
            // reach zero covers the other loads too, such as the blocked users that tests read
            // straight away.
            QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }

    // Sends a multipart upload to the demo merchant with the current token. Sender, kind, bytes
    // and file name are independent, so a test can let them contradict each other or the token.
    HttpResponse upload(const QString &orderId, const QString &sender, const QString &kind, const QByteArray &bytes,
                        const QString &fileName)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/messages/orders/"_s + orderId + u"/upload"_s);
        request.bearerToken = token;
        // Text fields leave the file name and content type of their part empty; only the last part
        // is a file. Its declared type follows the kind, not the bytes, which lets a row label
        // content wrongly.
        request.parts = {HttpPart{u"sender"_s, sender.toUtf8(), {}, {}},
                         HttpPart{u"receiver"_s, "demo-merchant", {}, {}},
                         HttpPart{u"message_type"_s, kind.toUtf8(), {}, {}},
                         HttpPart{u"sender_type"_s, "rovento", {}, {}},
                         HttpPart{u"receiver_type"_s, "ravevidi", {}, {}},
                         HttpPart{u"file_name"_s, fileName.toUtf8(), {}, {}},
                         HttpPart{u"file"_s, bytes, fileName, kind == "pdf"_L1 ? "application/pdf" : "image/png"}};
        // Runs an event loop until the coroutine has finished, so the tests can read the reply as
        // if the call were synchronous.
        return QCoro::waitFor(Http::send(request));
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        signIn(u"demo-driver"_s);
    }
    void cleanup()
    {
        dev.stop();
        // The count is static and so shared by all page states, including those already destroyed
        // when their test ended.
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
    }

    void driverSeesHisChats()
    {
        auto state = loadedState();
        const QStringList ids = chatIdsOf(state->_conversations);
        QVERIFY2(ids.contains(u"order_7104"_s), qPrintable(ids.join(u',')));
        QVERIFY(ids.contains(u"direct_demo-merchant"_s));
        // Other users' chats never come, and the blocked sender's chat is not listed.
        QVERIFY(!ids.contains(u"order_7105"_s));
        QVERIFY(state->_blockedUsers.contains(u"spam.seller"_s));
        // The server still sends the conversation with the blocked user. It is dropped only when
        // the list is assembled with the set of blocked users, as the next step shows.
        QVERIFY(ids.contains(u"direct_spam.seller"_s));
        const QList<DriverMessagesRules::ChatListEntry> listed =
            DriverMessagesRules::assembleList(state->_groups, state->_conversations, {}, state->_blockedUsers);
        for (const DriverMessagesRules::ChatListEntry &entry : listed)
            QVERIFY(entry.chatId != u"direct_spam.seller"_s);
        QCOMPARE(state->_groups.size(), 1);
        QCOMPARE(state->_groups[0].groupId, u"grp-night-shift"_s);
        QVERIFY(state->_groups[0].isHost);
        QVERIFY(ids.contains(u"direct_ravi.kessler"_s));
        // Both chats were found in the ids above, so each branch of this loop is really reached.
        for (const DriverConversationRecord &entry : state->_conversations) {
            if (entry.chatId() == u"order_7104"_s)
                QCOMPARE(entry.otherUserType, u"ravevidi"_s);
            if (entry.chatId() == u"direct_ravi.kessler"_s) {
                QCOMPARE(entry.otherUserType, u"rovento"_s);
                QCOMPARE(entry.messageCount, 1);   // the picture, unread
            }
        }

        // The order chat with the merchant: the driver's own messages are recognised.
        const QJsonObject chat = dev.json(dev.get(u"/api/messages/user/demo-driver/demo-merchant?order_id=7104"_s, token));
        // Of the three messages two must count as the driver's own, which leaves one from the
        // other side.
        const QList<MessageRecord> messages = MessageRecord::listFromJson(chat.value("messages"_L1));
        QCOMPARE(messages.size(), 3);
        int own = 0;
        for (const MessageRecord &message : messages)
            own += state->isOwnMessage(message) ? 1 : 0;
        QCOMPARE(own, 2);

        // The direct chat with another driver holds a picture and a PDF.
        const QJsonObject direct = dev.json(dev.get(u"/api/messages/direct/demo-driver/ravi.kessler"_s, token));
        QStringList kinds;
        for (const MessageRecord &message : MessageRecord::listFromJson(direct.value("messages"_L1)))
            kinds << message.messageType;
        // The comparison includes the order: the picture comes first, then the PDF.
        QCOMPARE(kinds, (QStringList{u"image"_s, u"pdf"_s}));
        // Chat files are fetched without a token.
        const HttpResponse file = dev.get(u"/uploads/chat-files/ring-road.png"_s);
        QCOMPARE(file.status, 200);
        // Decoding the bytes shows that the file holds a real picture and not just a reply with
        // status 200.
        QVERIFY(!QImage::fromData(file.body).isNull());
        QVERIFY(dev.get(u"/uploads/chat-files/afternoon-routes.pdf"_s).body.startsWith("%PDF-"));
    }

    void theOtherDriverHasNone()
    {
        // Replaces the sign-in made by init. It has to come before the state is built, since the
        // state loads for the stored user.
        signIn(u"demo-driver-2fa"_s);
        auto state = loadedState();
        QVERIFY(state->_conversations.isEmpty());
        QVERIFY(state->_groups.isEmpty());
        QVERIFY(state->_blockedUsers.isEmpty());
        // The group exists but is closed to this driver, so the answer is 403; a group id that is
        // unknown gives 404.
        QCOMPARE(dev.get(u"/api/groups/grp-night-shift/messages"_s, token).status, 403);
    }

    // Each row is sent with the token of demo-driver but claims to act as someone else. In paths
    // with two users the first is the one acting, so naming demo-driver second does not help.
    void anotherIdentityIsRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("conversations") << QByteArray("GET") << "/api/messages/user/demo-merchant" << QJsonObject{};
        QTest::newRow("chat") << QByteArray("GET") << "/api/messages/user/demo-merchant/demo-driver" << QJsonObject{};
        QTest::newRow("direct") << QByteArray("GET") << "/api/messages/direct/demo-merchant/demo-driver" << QJsonObject{};
        QTest::newRow("shared orders") << QByteArray("GET") << "/api/messages/shared-orders/demo-merchant/demo-driver"
                                       << QJsonObject{};
        QTest::newRow("blocked users") << QByteArray("GET") << "/api/blocked-users/demo-merchant" << QJsonObject{};
        QTest::newRow("groups") << QByteArray("GET") << "/api/rovento-groups/user/demo-merchant" << QJsonObject{};
        // From here on some rows carry the claimed identity in the body, under sender, blocker_id
        // or sender_id depending on the route.
        QTest::newRow("direct send") << QByteArray("POST") << "/api/messages/direct"
                                     << QJsonObject{{"sender", "demo-merchant"}, {"receiver", "demo-driver"}, {"message_text", "hi"}};
        QTest::newRow("order send") << QByteArray("POST") << "/api/messages/orders/7104/messages"
                                    << QJsonObject{{"sender", "demo-merchant"}, {"receiver", "demo-merchant"}, {"message_text", "hi"}};
        QTest::newRow("block") << QByteArray("POST") << "/api/blocked-users/block"
                               << QJsonObject{{"blocker_id", "demo-merchant"}, {"blocked_id", "lina.k"}};
        // The path is one demo-driver may post to, as the group test shows; only the sender in the
        // body is wrong.
        QTest::newRow("group send") << QByteArray("POST") << "/api/groups/grp-night-shift/messages"
                                    << QJsonObject{{"sender_id", "ravi.kessler"}, {"message_text", "hi"}};
        QTest::newRow("read marker") << QByteArray("POST") << "/api/messages/direct/demo-merchant/demo-driver/mark-read"
                                     << QJsonObject{};
    }
    void anotherIdentityIsRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        // The same request is sent twice, with and without a token. The second must give 401 and
        // not 403, so a missing token is noticed before the identity is compared.
        QCOMPARE(dev.send(method, path, token, body).status, 403);
        // And without a token nothing at all.
        QCOMPARE(dev.send(method, path, QString(), body).status, 401);
    }

    void directMessageReachesTheMerchant()
    {
        const HttpResponse sent = dev.post(u"/api/messages/direct"_s,
                                           {{"sender", "demo-driver"}, {"receiver", "demo-merchant"}, {"message_text", "On my way"},
                                            {"message_type", "text"}, {"sender_type", "rovento"}, {"receiver_type", "ravevidi"}},
                                           token);
        QCOMPARE(sent.status, 201);
        const QString merchant = dev.tokenOf(u"demo-merchant"_s);
        bool seen = false;
        // The merchant's list uses other fields than the request: the text sent as message_text
        // comes back as message, and the sender is the display name, not the username.
        for (const QJsonValue &value : dev.json(dev.get(u"/api/messages/all"_s, merchant)).value("messages"_L1).toArray())
            seen = seen || (value.toObject().value("message"_L1) == u"On my way"_s && value.toObject().value("sender"_L1) == u"Dario Demo"_s);
        QVERIFY(seen);
        // Stored only under its two parties: the other driver does not see it.
        signIn(u"demo-driver-2fa"_s);
        QCOMPARE(dev.json(dev.get(u"/api/messages/user/demo-driver-2fa"_s, token)).value("messages"_L1).toArray().size(), 0);
    }

    void readMarkerClearsTheCount()
    {
        // The two routes name the reader differently: a direct chat has it in the path, an order
        // chat takes it from the body.
        QCOMPARE(dev.post(u"/api/messages/direct/demo-driver/ravi.kessler/mark-read"_s, {}, token).status, 200);
        QCOMPARE(dev.post(u"/api/messages/orders/7104/mark-read"_s, {{"reader", "driver_system"}}, token).status, 200);
        // The state is built after both markers are set, because the counts come with the
        // conversations it loads. For the chat with ravi.kessler the count was 1 before.
        auto state = loadedState();
        for (const DriverConversationRecord &entry : state->_conversations) {
            if (entry.chatId() == u"direct_ravi.kessler"_s || entry.chatId() == u"order_7104"_s)
                QCOMPARE(entry.messageCount, 0);
        }
    }

    void blockAndUnblock()
    {
        auto state = loadedState();
        finish(state->_blockUser(u"lina.k"_s, u"Lina"_s));
        QVERIFY(state->_isUserBlocked(u"lina.k"_s));
        // The check before this reads the set as the block left it. Loading it again shows that
        // the server has stored the block as well.
        finish(state->_loadBlockedUsers());
        QVERIFY(state->_isUserBlocked(u"lina.k"_s));
        finish(state->_unblockUser(u"lina.k"_s, u"Lina"_s));
        QVERIFY(!state->_isUserBlocked(u"lina.k"_s));
        // Unblocking someone not blocked is refused and keeps the set as it is.
        QSignalSpy banners(state.get(), &RoventoMessagesPageState::notice);
        finish(state->_unblockUser(u"nobody"_s, u"Nobody"_s));
        QCOMPARE(banners.count(), 1);
        QCOMPARE(banners.at(0).at(1).toString(), u"Failed To Unblock User"_s);
    }

    void lookUpsAndDirectory()
    {
        auto state = loadedState();
        // The look-up takes the user's name together with the user type; the merchant is asked for
        // as "ravevidi", drivers as "rovento".
        const std::optional<DriverChatProfile> merchant = resultOf(state->_getProfileFuture(u"demo-merchant"_s, u"ravevidi"_s)->wait());
        QVERIFY(merchant);
        QCOMPARE(merchant->ravevidiName, u"Demo Bakery"_s);
        QVERIFY(merchant->isRavevidi);
        // A user known by e-mail only is found by it.
        const std::optional<DriverChatProfile> byEmail =
            resultOf(state->_getProfileFuture(u"ravi.kessler@demo.penvira.test"_s, u"rovento"_s)->wait());
        QVERIFY(byEmail);
        QCOMPARE(byEmail->firstName, u"Ravi"_s);
        const std::optional<DriverChatProfile> driver = resultOf(state->_getProfileFuture(u"demo-driver-2fa"_s, u"rovento"_s)->wait());
        QVERIFY(driver);
        QCOMPARE(driver->userType, u"Driver"_s);

        const QList<UserSearchResultRecord> found = resultOf(RoventoMessagesPageState::_searchUsers(u"demo"_s));
        QStringList names;
        for (const UserSearchResultRecord &user : found)
            names << user.username;
        QVERIFY(names.contains(u"demo-merchant"_s));
        QVERIFY(!names.contains(u"demo-driver"_s));   // not the caller
        // The raw reply is read here because the search records need not show each field the
        // server sent. E-mail and phone must be absent from the JSON itself.
        const QJsonObject raw = dev.json(dev.get(u"/api/search/all-users?q=demo"_s, token));
        for (const QJsonValue &user : raw.value("users"_L1).toArray()) {
            QVERIFY(!user.toObject().contains("email"_L1));
            QVERIFY(!user.toObject().contains("phone"_L1));
        }
    }

    void uploads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // Pads the 9-byte header with spaces to exactly 10 * 1024 * 1024 = 10,485,760 bytes. That
        // size is still accepted, and the next row, one byte longer, gets 413.
        const QByteArray limitPdf = QByteArray("%PDF-1.4\n").leftJustified(10 * 1024 * 1024, ' ');
        QTest::newRow("picture") << "image" << pngBytes() << 201;
        QTest::newRow("pdf at the limit") << "pdf" << limitPdf << 201;
        QTest::newRow("pdf past the limit") << "pdf" << (limitPdf + ' ') << 413;
        QTest::newRow("text sent as a picture") << "image" << QByteArray("not a picture") << 415;
        // The bytes are a valid picture, but the kind says PDF. Content of an accepted type is
        // still refused when it does not match the kind.
        QTest::newRow("picture sent as a pdf") << "pdf" << pngBytes() << 415;
    }
    void uploads()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        // Each row uses the same file name, whose suffix fits neither kind. The result must
        // therefore depend on the content and the stated kind, not on the name.
        const HttpResponse reply = upload(u"7104"_s, u"demo-driver"_s, kind, bytes, u"photo.HEIC"_s);
        QCOMPARE(reply.status, status);
        // A refused upload stores no message, so there is nothing further to compare.
        if (status != 201)
            return;
        const QJsonObject message = dev.json(reply).value("data"_L1).toObject();
        QCOMPARE(message.value("message_type"_L1).toString(), kind);
        const HttpResponse file = dev.get(message.value("fileUrl"_L1).toString());
        QCOMPARE(file.status, 200);
        // The file must come back byte for byte, without being encoded again, and with the content
        // type of its kind despite the suffix.
        QCOMPARE(file.body, bytes);
        QCOMPARE(file.header("content-type"), kind == "pdf"_L1 ? QByteArray("application/pdf") : QByteArray("image/png"));
    }

    void uploadUnderAnotherSender()
    {
        // The bytes are the same picture that the upload test gets accepted, so the 403 comes from
        // the sender, who is not the owner of the token.
        QCOMPARE(upload(u"0"_s, u"demo-merchant"_s, u"image"_s, pngBytes(), u"p.png"_s).status, 403);
    }

    void groupMessages()
    {
        const QJsonObject before = dev.json(dev.get(u"/api/groups/grp-night-shift/messages"_s, token));
        const qsizetype count = before.value("messages"_L1).toArray().size();
        QCOMPARE(count, 2);
        // The text is sent with a space at each end and must be stored without them: " Hi all " is
        // read back as "Hi all".
        QCOMPARE(dev.post(u"/api/groups/grp-night-shift/messages"_s,
                          {{"sender_id", "demo-driver"}, {"sender_type", "rovento"}, {"sender_name", "Dario Demo"}, {"message_text", " Hi all "}},
                          token).status,
                 201);
        const QJsonArray after = dev.json(dev.get(u"/api/groups/grp-night-shift/messages"_s, token)).value("messages"_L1).toArray();
        // Exactly one message is added, and it stands at the end of the list.
        QCOMPARE(after.size(), count + 1);
        QCOMPARE(after.last().toObject().value("message_text"_L1).toString(), u"Hi all"_s);
        QCOMPARE(dev.get(u"/api/groups/unknown/messages"_s, token).status, 404);
    }
};

// Starts only a core application, without a window system. QImage can encode and decode pictures
// without a GUI application object.
QTEST_GUILESS_MAIN(TestDevServerDriverMessages)
#include "tst_devserver_driver_messages.moc"
