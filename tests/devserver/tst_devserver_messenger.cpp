// The development server's messenger, driven by the messenger's own states as the application
// uses them: the seeded conversations of the demo merchant (order chats, direct chats, an
// image and a PDF, none of other users), sending to both kinds of chat under the token's
// identity, the blocked users and unblocking, the driver look-up behind the avatars, and the
// assistant's canned answers in both variants; and what it refuses.
#include "core/net/http_client.h"
#include "modules/ravevidi/messenger/chat_view_state.h"
#include "modules/ravevidi/messenger/messenger_page_state.h"
#include "shared/assistant/pemby_ai_chat_state.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QImage>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Looks a conversation up by its id and gives null if there is none, which the tests check before
// they read it. The id is made of the kind, the order number if there is one, and the partner's
// name in lower case: order 7104 with Dario Demo is "order_7104_dario demo", a direct chat with
// him "personal_dario demo".
const ConversationRecord *conversation(const MessengerPageState &state, const QString &id)
{
    for (const ConversationRecord &c : state._getUniqueConversations()) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

} // namespace

class TestDevServerMessenger : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Signs in as the application does: the token, the account's name and its user name.
    void signIn(const QString &user)
    {
        // The account is read for its display name. Messages carry that name and not the user
        // name: demo-merchant writes and receives as Mara Demo.
        const QJsonObject account = *dev.seed().findAccount(user);
        dev.signIn(user);
        dev.fakes().preferences->setString(u"username"_s, user);
        AppSettings::instance().userName = account.value("name"_L1).toString();
        // The signal is sent by hand so that whoever listens to the settings takes up the new
        // name.
        emit AppSettings::instance().changed();
    }

    // Opens a messenger page for the signed-in user and waits until its first load is over. Sign
    // in before calling it. The lambda is needed because QVERIFY cannot leave a function that
    // returns a value.
    std::unique_ptr<MessengerPageState> loadedState()
    {
        auto state = std::make_unique<MessengerPageState>();
        [&] { QVERIFY(waitUntil([&] { return !state->_isInitialLoad; })); }();
        return state;
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        signIn(u"demo-merchant"_s);
    }
    void cleanup() { dev.stop(); }

    void merchantSeesTheSeededConversations()
    {
        auto state = loadedState();
        QStringList ids;
        for (const ConversationRecord &c : state->_getUniqueConversations())
            ids << c.id;
        // The driver module's chat, the system account's note and other users' chats stay out.
        QCOMPARE(ids.size(), 6);
        // Together with the size of six checked above, finding each of these six ids means that
        // the list holds exactly these conversations. The order is left open here; only the first
        // place is checked below.
        for (const QString &id : {u"order_7101_lina.k"_s, u"order_7104_dario demo"_s, u"personal_dario demo"_s,
                                  u"order_7105_ravi kessler"_s, u"order_7103_ayla.b"_s, u"personal_stella demo"_s})
            QVERIFY2(ids.contains(id), qPrintable(id));
        QVERIFY(!ids.join(u' ').contains(u"system"_s));
        // Newest first: the driver parking in front of the shop six minutes ago.
        QCOMPARE(ids.first(), u"order_7104_dario demo"_s);
        QCOMPARE(state->_unreadCount, 5);
        // Goes through the raw messages and not the grouped conversations, so a message of other
        // users would be noticed even if no conversation showed it.
        for (const MessageRecord &message : state->_messages) {
            QVERIFY(message.sender == u"Mara Demo"_s || message.receiver == u"Mara Demo"_s);
            QVERIFY(!message.text.contains(u"never shown"_s));
        }
    }

    // Takes the addresses that the chat view would try for an image and a PDF, fetches them and
    // checks the bytes, so that a file's content fits its kind.
    void attachedFilesAreWhatTheySay()
    {
        auto state = loadedState();
        const ConversationRecord *withImage = conversation(*state, u"order_7105_ravi kessler"_s);
        const ConversationRecord *withPdf = conversation(*state, u"order_7103_ayla.b"_s);
        QVERIFY(withImage && withPdf);
        // The function returns several possible addresses for one file; the first must already be
        // a full address on the development server. In these two chats the image hangs on the
        // first message and the PDF on the last.
        const QStringList picture = ChatViewPageState::_orderChatFileCandidates(withImage->messages.first());
        const QStringList pdf = ChatViewPageState::_orderChatFileCandidates(withPdf->messages.last());
        QVERIFY(!picture.isEmpty() && !pdf.isEmpty());
        QVERIFY(picture.first().startsWith(dev.origin()));
        QVERIFY(!ChatViewPageState::showsCaption(withImage->messages.first()));

        HttpRequest request;
        // No token is set on this request, so the files have to be readable without one.
        request.url = QUrl(picture.first());
        const HttpResponse image = QCoro::waitFor(Http::send(request));
        QCOMPARE(image.status, 200);
        // Decoding the bytes shows that they are a real picture, whatever name or type they are
        // served under.
        QVERIFY(!QImage::fromData(image.body).isNull());
        request.url = QUrl(pdf.first());
        const HttpResponse document = QCoro::waitFor(Http::send(request));
        QCOMPARE(document.status, 200);
        QVERIFY(document.body.startsWith("%PDF-"));
        // A PDF ends with this marker. Line breaks may follow it, hence the trimming.
        QVERIFY(document.body.trimmed().endsWith("%%EOF"));
        QCOMPARE(dev.send("GET", u"/uploads/chat-files/missing.png"_s, {}).status, 404);
    }

    // Sends one message into an order chat and one direct message, reloads from the server and
    // looks for both. The calls pass no sender, so the name found on the stored message is the one
    // the server took from the token.
    void sentMessagesComeBackUnderTheTokensName()
    {
        auto state = loadedState();
        const bool toOrder = resultOf(state->_sendDirectMessage(u"Dario Demo"_s, 7104, u"The bag is on the left."_s));
        QVERIFY(toOrder);
        // A null value in place of the order number makes this a direct message, and it ends up in
        // the personal conversation.
        const bool direct = resultOf(state->_sendDirectMessage(u"Stella Demo"_s, QJsonValue(), u"Saturday works!"_s));
        QVERIFY(direct);
        finish(state->_loadMessages());
        // The conversations are looked up after the reload, so they already contain the new
        // messages.
        const ConversationRecord *order = conversation(*state, u"order_7104_dario demo"_s);
        const ConversationRecord *personal = conversation(*state, u"personal_stella demo"_s);
        QVERIFY(order && personal);
        QCOMPARE(order->lastMessage, u"The bag is on the left."_s);
        QCOMPARE(personal->lastMessage, u"Saturday works!"_s);
        const MessageRecord &sent = personal->messages.last();
        QCOMPARE(sent.sender, u"Mara Demo"_s);
        // The kind of receiver was not passed to the call either; a message to another business
        // has to be stored as such.
        QCOMPARE(sent.receiverType, u"ravevidi"_s);

        // The order chat's reload in the chat view shows the message as the merchant's own.
        ChatViewPageState chat(u"Dario Demo"_s, order->messages, {}, 7104);
        // The chat view is given the messages already known, but it also loads on its own, and the
        // checks need the result of that load.
        QVERIFY(waitUntil([&] { return !chat.isLoading; }));
        // Three seeded messages and the one sent above. The last is the merchant's own and the
        // first the driver's, so both sides of isOwn() are covered.
        QCOMPARE(chat.messages.size(), 4);
        QVERIFY(chat.isOwn(chat.messages.last().message));
        QVERIFY(!chat.isOwn(chat.messages.first().message));
    }

    // Lists requests that the messenger routes and the assistant must refuse. An empty user means
    // that no token is sent.
    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("as");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // A valid body for the order route. The route for direct messages uses other field names:
        // receiver_id, recipient_type and message.
        const QJsonObject text{{"message_text", "hi"}, {"receiver", "Dario Demo"}};
        QTest::newRow("no token") << QByteArray("GET") << u"/api/messages/all"_s << QString() << QJsonObject{} << 401;
        // An order of another merchant is answered with 404 here, as if it did not exist, whereas
        // the product routes answer 403.
        QTest::newRow("another merchant's order") << QByteArray("GET") << u"/api/messages/orders/7104"_s
                                                  << u"demo-static"_s << QJsonObject{} << 404;
        QTest::newRow("writing into another's order") << QByteArray("POST") << u"/api/messages/orders/7104/messages"_s
                                                      << u"demo-static"_s << text << 404;
        // A parser that guesses the base would read 0x1 as the number 1, so the id has to be taken
        // as decimal digits.
        QTest::newRow("order id that is no number") << QByteArray("POST") << u"/api/messages/orders/0x1/messages"_s
                                                    << u"demo-merchant"_s << text << 400;
        // Two spaces count as no text at all.
        QTest::newRow("blank text") << QByteArray("POST") << u"/api/messages/send"_s << u"demo-merchant"_s
                                    << QJsonObject{{"receiver_id", "Dario Demo"}, {"recipient_type", "driver"},
                                                   {"message", "  "}}
                                    << 400;
        QTest::newRow("unknown recipient type") << QByteArray("POST") << u"/api/messages/send"_s << u"demo-merchant"_s
                                                << QJsonObject{{"receiver_id", "x"}, {"recipient_type", "admin"},
                                                               {"message", "hi"}}
                                                << 400;
        // Order chats have a route of their own, so an order number on the direct route is refused
        // and not ignored.
        QTest::newRow("direct message with an order") << QByteArray("POST") << u"/api/messages/send"_s
                                                      << u"demo-merchant"_s
                                                      << QJsonObject{{"receiver_id", "x"}, {"recipient_type", "driver"},
                                                                     {"order_id", 7104}, {"message", "hi"}}
                                                      << 400;
        // The receiver is written in lower case while the account's name is Mara Demo, so the
        // comparison with oneself must ignore case.
        QTest::newRow("writing to oneself") << QByteArray("POST") << u"/api/messages/send"_s << u"demo-merchant"_s
                                            << QJsonObject{{"receiver_id", "mara demo"}, {"recipient_type", "ravevidi"},
                                                           {"message", "hi"}}
                                            << 400;
        // lina.k is a chat partner of this merchant but not on the list of blocked users, so there
        // is nothing to remove.
        QTest::newRow("unblocking who is not blocked") << QByteArray("DELETE") << u"/api/messages/unblock-user"_s
                                                       << u"demo-merchant"_s
                                                       << QJsonObject{{"blocked_username", "lina.k"}} << 404;
        QTest::newRow("assistant without a token") << QByteArray("POST") << u"/api/rovento/pemby-ai/chat"_s << QString()
                                                   << QJsonObject{{"message", "hi"}, {"assistant_mode", "driver"}} << 401;
        QTest::newRow("assistant, other mode") << QByteArray("POST") << u"/api/rovento/pemby-ai/chat"_s
                                               << u"demo-merchant"_s
                                               << QJsonObject{{"message", "hi"}, {"assistant_mode", "admin"}} << 400;
    }
    void refusedRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, as);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // The number of stored messages is compared before and after, so a message that was
        // written in spite of the refusal would be noticed.
        const qsizetype before = dev.seed().collection(u"chatMessages"_s).size();
        const HttpResponse reply = dev.send(method, path, as.isEmpty() ? QString() : dev.tokenOf(as), body);
        QCOMPARE(reply.status, status);
        QCOMPARE(dev.seed().collection(u"chatMessages"_s).size(), before);
    }

    void blockedUsersAndUnblocking()
    {
        auto state = loadedState();
        // The list is read by a static function that needs no page state; whose list it is depends
        // on who is signed in at the time of the call.
        const QList<BlockedUserEntry> blocked = resultOf(MessengerPageState::_loadBlockedUsers());
        QCOMPARE(blocked.size(), 2);
        QCOMPARE(blocked.at(0).username, u"spam.seller"_s);
        // The time has to be in ISO form with milliseconds, or parsing gives an invalid date.
        QVERIFY(QDateTime::fromString(blocked.at(1).blockedAt, Qt::ISODateWithMs).isValid());
        QVERIFY(resultOf(state->_unblockUser(u"spam.seller"_s)));
        // Read from the server again, so the check does not depend on what the page removed from
        // its own list.
        const QList<BlockedUserEntry> after = resultOf(MessengerPageState::_loadBlockedUsers());
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.at(0).username, u"noisy.buyer"_s);
        // Another merchant has blocked nobody.
        signIn(u"demo-static"_s);
        QVERIFY(resultOf(MessengerPageState::_loadBlockedUsers()).isEmpty());
    }

    void avatarsLookUpDriversAndBusinesses()
    {
        auto state = loadedState();
        for (const QString &name : {u"Dario Demo"_s, u"lina.k"_s})
            finish(state->_checkUserType(name));
        const ConversationProfile *driver = state->profileFor(u"Dario Demo"_s);
        QVERIFY(driver);
        QCOMPARE(driver->firstName, u"Dario"_s);
        QCOMPARE(driver->lastName, u"Demo"_s);
        QVERIFY(!driver->isRavevidi);
        // A buyer who is not a driver still gets an entry, but with empty names. The look-up has
        // thus been recorded as done, and the avatar has no driver's name to show.
        const ConversationProfile *buyer = state->profileFor(u"lina.k"_s);
        QVERIFY(buyer);
        QVERIFY(buyer->firstName.isEmpty());
        // No private field of the driver's account goes out.
        const HttpResponse reply = dev.send("GET", u"/api/driver/user-data/demo-driver"_s, {});
        QCOMPARE(reply.status, 200);
        // The route answers without a token, so its whole body is searched for pieces of the
        // e-mail address, the password hash and the phone number.
        QVERIFY(!reply.body.contains("driver@demo") && !reply.body.contains("pbkdf2") && !reply.body.contains("+49"));
    }

    // Each row gives the start of the expected answer. The variant is passed as int and turned
    // back into the enum in the test.
    void assistantAnswersPerVariant_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answerStart");
        // PRICES is written in capitals on purpose: the keyword has to be found regardless of
        // case. The next row contains no keyword and gets the general answer.
        QTest::newRow("merchant, keyword") << int(PembyAiVariant::Merchant) << u"demo-merchant"_s
                                           << u"How should I set my PRICES?"_s << u"Look at what similar shops"_s;
        QTest::newRow("merchant, anything else") << int(PembyAiVariant::Merchant) << u"demo-merchant"_s << u"hello"_s
                                                 << u"I'm PembyAI, the demo assistant. Ask"_s;
        QTest::newRow("driver, keyword") << int(PembyAiVariant::Driver) << u"demo-driver"_s
                                         << u"Best route for today?"_s << u"Start with the pick-up"_s;
    }
    void assistantAnswersPerVariant()
    {
        QFETCH(int, variant);
        QFETCH(QString, user);
        QFETCH(QString, question);
        QFETCH(QString, answerStart);
        // The user has to fit the variant, since the assistant's route also wants a valid token.
        signIn(user);
        PembyAiChatState chat{static_cast<PembyAiVariant>(variant)};
        finish(chat._sendMessage(question));
        // The question and its answer. A failed call could fill the second place with an error
        // note, so the text and the flag are checked as well.
        QCOMPARE(chat._messages.size(), 2);
        QVERIFY2(chat._messages.last().text.startsWith(answerStart), qPrintable(chat._messages.last().text));
        QVERIFY(!chat._messages.last().isErrorNote);
    }
};

QTEST_MAIN(TestDevServerMessenger)
#include "tst_devserver_messenger.moc"
