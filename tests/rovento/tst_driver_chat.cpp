// The driver's chat page against the fake server: the load chain (direct, order with its
// fallback, an empty success that stops it, a reply that is not JSON ending it, no partner),
// the text sends (bodies in order, the order and direct paths, a refused send keeping the text
// and saying so), the upload (multipart fields in order, the file part, a refused upload keeping
// text and attachment), the PDF picker at the size limit and one byte past, the shared orders
// "#" asks for, closing a chat while its load runs, and the group chat (load, send body, the
// members' names and badges).
#include "config/api_config.h"
#include "modules/rovento/messages/chat_attachments.h"
#include "modules/rovento/messages/chat_profiles.h"
#include "modules/rovento/messages/chat_settings_rules.h"
#include "modules/rovento/messages/driver_chat_state.h"
#include "modules/rovento/messages/group_chat_state.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "modules/rovento/pages/driver_chat_page.h"
#include "modules/rovento/pages/driver_group_chat_page.h"
#include "platform/app_directories.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_file_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The shape of a good answer for chat and group loads alike. groupLoadRefused builds its own
// object, since it needs success false next to a filled list.
QJsonObject chatAnswer(const QJsonArray &messages)
{
    return {{"success", true}, {"messages", messages}};
}

// One message from the partner and one from the signed-in user "dario", in that order;
// chatPageShowsBubbles relies on it to tell the two kinds of bubble apart.
const QJsonArray twoMessages{QJsonObject{{"id", 1}, {"sender", "mara"}, {"message_text", "Hello"}},
                             QJsonObject{{"id", 2}, {"sender", "dario"}, {"message_text", "Hi"}}};

DriverConversationRecord conversationOf(QJsonObject object)
{
    return DriverConversationRecord::fromJson(object);
}

// Lists method and path in order of arrival, such as "GET /api/messages/direct/dario/mara". The
// query is left out, so a test that cares about it has to look at the request itself. The prefix
// keeps requests to other parts of the API out of the comparison.
QStringList pathsOf(const FakeServer &server, const QString &prefix)
{
    QStringList paths;
    for (const FakeRequest &request : server.requests()) {
        if (request.path.startsWith(prefix))
            paths << QString::fromLatin1(request.method) + u' ' + request.path;
    }
    return paths;
}

} // namespace

// Most tests open the messages page first and then build a chat on top of it. The chat takes a
// bare pointer to the page and keeps shared things there, such as the attachment, so it must be
// destroyed before the page. Chats are locals of the tests, which puts them before cleanup().
class TestDriverChat : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<RoventoMessagesPageState> page;

    // Builds the page with the given conversations and returns once they are loaded. The list's
    // route has to be registered before the page exists, as the page starts loading by itself.
    void openPage(const QJsonArray &conversations = {})
    {
        backend->on("GET", "/api/messages/user/dario").reply(200, QJsonObject{{"success", true}, {"messages", conversations}});
        page = std::make_unique<RoventoMessagesPageState>();
        // A spy sees only signals sent after it is attached, so this relies on the load finishing
        // after the constructor has returned.
        QSignalSpy loaded(page.get(), &RoventoMessagesPageState::conversationsLoaded);
        QVERIFY(loaded.wait(5000));
        // Forgets the page's own requests, so that path lists and request counts in the tests
        // start with the chat.
        backend->clearRequests();
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Real periods: the page's own load has a 10 s limit that a shrunk clock would cut short.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // The signed-in user. The routes with "dario" in their path, the sender fields and the own
        // bubbles all depend on this name.
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The page also asks for blocked users and groups; empty lists keep them from affecting
        // the chats under test.
        backend->on("GET", "/api/blocked-users/:name").reply(200, QJsonObject{{"success", true}, {"blockedUsers", QJsonArray{}}});
        backend->on("GET", "/api/rovento-groups/user/:id").reply(200, QJsonObject{{"success", true}, {"groups", QJsonArray{}}});
    }
    void cleanup()
    {
        // The page goes first and the server last, so requests still open can get their answer
        // while the four static counters run down to zero. A load left over would otherwise reach
        // into the next test's fakes.
        page.reset();
        QVERIFY(waitUntil([] {
            return RoventoMessagesPageState::loadsInFlight() == 0 && RoventoMessagesPageState::chatRequestsInFlight() == 0
                   && DriverChatPageState::loadsInFlight() == 0 && DriverGroupChatState::loadsInFlight() == 0;
        }));
        backend.reset();
    }

    // Status and body belong only to the route between the two users; the direct and the order
    // route give two messages in every row. A row that shows 0 therefore proves that neither of
    // them was used.
    void loadChain_data()
    {
        QTest::addColumn<QJsonObject>("conversation");
        QTest::addColumn<int>("userStatus");
        QTest::addColumn<QByteArray>("userBody");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("shown");
        const QByteArray listed = QJsonDocument(chatAnswer(twoMessages)).toJson();
        const QByteArray empty = QJsonDocument(chatAnswer({})).toJson();
        QTest::newRow("direct") << QJsonObject{{"order_id", 0}, {"other_username", "mara"}} << 200 << listed
                                << QStringList{u"GET /api/messages/direct/dario/mara"_s} << 2;
        // Without a partner there is no direct path to ask, so the load ends with no request at
        // all.
        QTest::newRow("direct without partner") << QJsonObject{{"order_id", 0}} << 200 << listed << QStringList() << 0;
        // An empty list under 200 is a valid answer: falling back to the order's route would show
        // 2 messages.
        QTest::newRow("order, empty success stops")
            << QJsonObject{{"order_id", 7}, {"other_username", "mara"}} << 200 << empty
            << QStringList{u"GET /api/messages/user/dario/mara"_s} << 0;
        // A failed status does lead on to the order's route, and both requests are expected in
        // this order.
        QTest::newRow("order, 404 falls back")
            << QJsonObject{{"order_id", 7}, {"other_username", "mara"}} << 404 << QByteArray("{}")
            << QStringList{u"GET /api/messages/user/dario/mara"_s, u"GET /api/messages/orders/7/messages"_s} << 2;
        // A 200 whose body cannot be parsed ends the chain too; only a refused request falls back.
        QTest::newRow("order, malformed reply ends")
            << QJsonObject{{"order_id", 7}, {"other_username", "mara"}} << 200 << QByteArray("<html>")
            << QStringList{u"GET /api/messages/user/dario/mara"_s} << 0;
        // With no partner name for the first path, the load goes straight to the order's route.
        QTest::newRow("order without partner")
            << QJsonObject{{"order_id", 7}} << 200 << listed << QStringList{u"GET /api/messages/orders/7/messages"_s} << 2;
    }
    void loadChain()
    {
        QFETCH(QJsonObject, conversation);
        QFETCH(int, userStatus);
        QFETCH(QByteArray, userBody);
        QFETCH(QStringList, asked);
        QFETCH(int, shown);
        openPage();
        backend->on("GET", "/api/messages/user/dario/mara").replyRaw(userStatus, userBody);
        backend->on("GET", "/api/messages/orders/7/messages").reply(200, chatAnswer(twoMessages));
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer(twoMessages));
        // The chat starts loading when it is built, so the routes above must be in place before
        // this line.
        DriverChatPageState chat(page.get(), conversationOf(conversation), true);
        QVERIFY(waitUntil([&] { return !chat.isLoading; }));
        QCOMPARE(pathsOf(*backend, u"/api/messages/"_s), asked);
        QCOMPARE(chat.messages.size(), shown);
        for (const FakeRequest &request : backend->requests()) {
            if (!request.path.startsWith(u"/api/messages/"_s))
                continue;
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-drv"));
            // The path between two users does not name the order, so the id has to come along in
            // the query.
            if (request.path.startsWith(u"/api/messages/user/"_s))
                QCOMPARE(request.query.queryItemValue(u"order_id"_s), u"7"_s);
        }
    }

    void orderSendBody()
    {
        // The chat below takes its record from the page's loaded list, so partner name and type
        // pass through the page's parsing first.
        openPage({QJsonObject{{"order_id", 7}, {"other_username", "mara"}, {"other_user_type", "ravevidi"}}});
        backend->on("GET", "/api/messages/user/dario/mara").reply(200, chatAnswer({}));
        FakeRoute &post = backend->on("POST", "/api/messages/orders/7/messages").reply(201, QJsonObject{{"success", true}});
        DriverChatPageState chat(page.get(), page->_conversations.first(), true);
        QVERIFY(waitUntil([&] { return !chat.isLoading; }));
        // The blanks around the text are still in the input; the body must carry it trimmed.
        finish(chat.setInput(u"  On my way  "_s));
        finish(chat.send());
        QCOMPARE(post.hits(), 1);
        const FakeRequest sent = backend->requests("POST", u"/api/messages/orders/7/messages"_s).first();
        // Compares the keys in the order they were sent. That needs the raw keys, because a
        // QJsonObject sorts its keys and would hide a changed order.
        QCOMPARE(sent.jsonKeys(), (QStringList{u"sender"_s, u"receiver"_s, u"message_text"_s, u"message_type"_s,
                                               u"sender_type"_s, u"receiver_type"_s, u"order_id"_s}));
        const QJsonObject body = sent.jsonObject();
        QCOMPARE(body.value("sender").toString(), u"dario"_s);
        QCOMPARE(body.value("receiver").toString(), u"mara"_s);
        QCOMPARE(body.value("message_text").toString(), u"On my way"_s);
        QCOMPARE(body.value("receiver_type").toString(), u"ravevidi"_s);
        QCOMPARE(body.value("order_id").toInt(), 7);
        QCOMPARE(chat.input, QString());
        // A stored message triggers one reload: the conversation is fetched once on opening and
        // once after the send, which makes 2 requests.
        QCOMPARE(chat.reloadCounter, 1);
        QCOMPARE(backend->requests("GET", u"/api/messages/user/dario/mara"_s).size(), 2);
    }

    // Only 200 and 201 count as stored. The 204 row has success true in its reply and still keeps
    // the text, so the status decides and not the range of 2xx codes.
    void directSendKeepsTextWhenRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("stored") << 200 << false;
        QTest::newRow("created") << 201 << false;
        QTest::newRow("refused") << 500 << true;
        QTest::newRow("no content is no stored message") << 204 << true;
    }
    void directSendKeepsTextWhenRefused()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        openPage();
        backend->on("GET", "/api/messages/direct/dario/rita").reply(200, chatAnswer({}));
        backend->on("POST", "/api/messages/direct").reply(status, QJsonObject{{"success", status < 300}});
        // The record has no type for the other user. It has to be worked out from the last
        // message: the partner "rita" sent it, and her sender type "rovento" becomes "driver" for
        // the receiver.
        DriverChatPageState chat(page.get(),
                                 conversationOf({{"order_id", 0}, {"other_username", "rita"}, {"sender", "rita"},
                                                 {"sender_type", "rovento"}}),
                                 true);
        QCOMPARE(chat.partnerType, u"driver"_s);
        QSignalSpy notices(&chat, &DriverChatPageState::notice);
        finish(chat.setInput(u"Hi Rita"_s));
        // The first load is not waited for, so the send must also work while that may still be
        // running.
        finish(chat.send());
        const QJsonObject body = backend->requests("POST", u"/api/messages/direct"_s).first().jsonObject();
        QCOMPARE(body.value("receiver").toString(), u"rita"_s);
        QCOMPARE(body.value("receiver_type").toString(), u"driver"_s);
        // A refused send leaves the text in the input for another try and gives one error notice;
        // a stored one clears the input silently.
        QCOMPARE(chat.input, kept ? u"Hi Rita"_s : QString());
        QCOMPARE(notices.size(), kept ? 1 : 0);
        if (kept)
            QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::error);
    }

    void blankSendDoesNothing()
    {
        openPage();
        backend->on("GET", "/api/messages/direct/dario/rita").reply(200, chatAnswer({}));
        DriverChatPageState chat(page.get(), conversationOf({{"order_id", 0}, {"other_username", "rita"}}), true);
        QVERIFY(waitUntil([&] { return !chat.isLoading; }));
        // The first load must be over before the list is cleared, or its request would be counted
        // below. After that, a blank send may cause neither a POST nor a reload.
        backend->clearRequests();
        finish(chat.setInput(u"   "_s));
        finish(chat.send());
        QVERIFY(backend->requests().isEmpty());
    }

    // The upload comes first and the text follows only if it was accepted. After a refusal,
    // nothing further is sent, and both text and attachment stay in place.
    void uploadThenText_data()
    {
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("201 counts") << 201 << true;
        QTest::newRow("500 keeps everything") << 500 << false;
    }
    void uploadThenText()
    {
        QFETCH(int, uploadStatus);
        QFETCH(bool, uploaded);
        openPage();
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer({}));
        // A direct chat has no order, so its upload uses order 0 in the path, while its text goes
        // to the direct route.
        backend->on("POST", "/api/messages/orders/0/upload").reply(uploadStatus, QJsonObject{{"success", uploadStatus < 300}});
        FakeRoute &text = backend->on("POST", "/api/messages/direct").reply(200, QJsonObject{{"success", true}});
        QTemporaryDir folder;
        // Capitals and a space tell two names apart: the file_name field is lower-cased to "route
        // plan.pdf", while the file part keeps "Route Plan.PDF".
        const QString path = folder.filePath(u"Route Plan.PDF"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 plan");
        file.close();
        DriverChatPageState chat(page.get(),
                                 conversationOf({{"order_id", 0}, {"other_username", "mara"}, {"other_user_type", "ravevidi"}}),
                                 true);
        // Sets the attachment without going through the picker and its checks on name and size.
        chat.setAttachment(path, u"pdf"_s);
        finish(chat.setInput(u"The plan"_s));
        finish(chat.send());
        const QList<FakeRequest> uploads = backend->requests("POST", u"/api/messages/orders/0/upload"_s);
        QCOMPARE(uploads.size(), 1);
        QStringList names;
        for (const FakePart &part : uploads.first().parts())
            names << part.name;
        // The fields have to arrive in exactly this order, with the file last.
        QCOMPARE(names, (QStringList{u"sender"_s, u"receiver"_s, u"message_type"_s, u"sender_type"_s, u"receiver_type"_s,
                                     u"file_name"_s, u"file"_s}));
        const QList<FakePart> parts = uploads.first().parts();
        QCOMPARE(parts.at(0).data, QByteArray("dario"));
        QCOMPARE(parts.at(1).data, QByteArray("mara"));
        QCOMPARE(parts.at(2).data, QByteArray("pdf"));
        QCOMPARE(parts.at(3).data, QByteArray("rovento"));
        QCOMPARE(parts.at(4).data, QByteArray("ravevidi"));
        QCOMPARE(parts.at(5).data, QByteArray("route plan.pdf"));
        QCOMPARE(parts.at(6).fileName, u"Route Plan.PDF"_s);
        QCOMPARE(parts.at(6).contentType, QByteArray("application/pdf"));
        QCOMPARE(parts.at(6).data, QByteArray("%PDF-1.4 plan"));
        QCOMPARE(uploads.first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(text.hits(), uploaded ? 1 : 0);
        QCOMPARE(chat.input, uploaded ? QString() : u"The plan"_s);
        QCOMPARE(chat.attachmentPath().has_value(), !uploaded);
    }

    // The receiver is the partner's name as the conversation has it, or none: never a
    // translated placeholder.
    void uploadReceiverWithoutPartner()
    {
        // The conversation has an order but no partner name, which is the case where a shown
        // placeholder could slip into the form.
        openPage({QJsonObject{{"order_id", 9}}});
        backend->on("GET", "/api/messages/orders/9/messages").reply(200, chatAnswer({}));
        backend->on("POST", "/api/messages/orders/9/upload").reply(200, QJsonObject{{"success", true}});
        QTemporaryDir folder;
        const QString path = folder.filePath(u"a.pdf"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-");
        file.close();
        const std::optional<QString> failure =
            resultOf(page->_uploadFileToServer(path, u"pdf"_s, 9, std::nullopt));
        QVERIFY(!failure);
        const QList<FakePart> parts = backend->requests("POST", u"/api/messages/orders/9/upload"_s).first().parts();
        // The receiver field is still sent, only empty, and the receiver type falls back to
        // "ravevidi".
        QCOMPARE(parts.at(1).data, QByteArray());
        QCOMPARE(parts.at(4).data, QByteArray("ravevidi"));
    }

    // The limit itself is still allowed and one byte more is not. The ending is compared without
    // regard to case, and only the last one counts, so "c.pdf.txt" is refused.
    void pdfPickerLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << u"a.pdf"_s << ChatAttachments::sizeLimit << true;
        QTest::newRow("one byte past") << u"b.pdf"_s << ChatAttachments::sizeLimit + 1 << false;
        QTest::newRow("capitals") << u"REPORT.PDF"_s << qint64(100) << true;
        QTest::newRow("not a pdf") << u"c.pdf.txt"_s << qint64(100) << false;
    }
    void pdfPickerLimit()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        openPage();
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer({}));
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Gives the file its size without writing that many bytes; for this check the content does
        // not matter.
        QVERIFY(file.resize(size));
        file.close();
        FakeFilePicker *picker = FakeFilePicker::install();
        // The fake hands over this path whatever endings it was asked for, so a wrong file reaches
        // the chat's own check instead of being filtered out by the dialog.
        picker->answerPath(path);
        DriverChatPageState chat(page.get(), conversationOf({{"order_id", 0}, {"other_username", "mara"}}), true);
        QSignalSpy notices(&chat, &DriverChatPageState::notice);
        finish(chat._selectPDF());
        QCOMPARE(chat.attachmentPath().has_value(), taken);
        // A file that is turned down is never dropped silently: it gives one notice and leaves no
        // attachment.
        QCOMPARE(notices.size(), taken ? 0 : 1);
        QCOMPARE(picker->requests.first().extensions, QStringList{u"pdf"_s});
    }

    void pickerCancelAndError()
    {
        openPage();
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer({}));
        FakeFilePicker *picker = FakeFilePicker::install();
        // The answers are used up in the order they are queued: the first pick is cancelled and
        // must stay quiet, the second fails and must say so.
        picker->answerCancel();
        picker->answerError(u"Folder unreadable"_s);
        DriverChatPageState chat(page.get(), conversationOf({{"order_id", 0}, {"other_username", "mara"}}), true);
        QSignalSpy notices(&chat, &DriverChatPageState::notice);
        finish(chat._selectPDF());
        QCOMPARE(notices.size(), 0);
        finish(chat._selectPDF());
        QCOMPARE(notices.size(), 1);
        // Only the end of the message is compared, so its wording before the colon may change or
        // be translated.
        QVERIFY(notices.first().at(1).toString().endsWith(u": Folder unreadable"_s));
        QVERIFY(!chat.attachmentPath());
    }

    // An attachment that was not sent goes with its chat.
    void closingDropsTheAttachment()
    {
        openPage();
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer({}));
        {
            // The inner block ends the chat while the page lives on. The attachment is stored in
            // the page, so without a clean-up on closing it would still be there for the next
            // chat.
            DriverChatPageState chat(page.get(), conversationOf({{"order_id", 0}, {"other_username", "mara"}}), true);
            chat.setAttachment(u"/tmp/x.pdf"_s, u"pdf"_s);
            QVERIFY(page->_attachment.has_value());
        }
        QVERIFY(!page->_attachment.has_value());
    }

    void closingWhileLoading()
    {
        openPage();
        // The delay keeps the reply open long enough for the chat to be destroyed in between.
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer(twoMessages)).delay(200ms);
        auto chat = std::make_unique<DriverChatPageState>(
            page.get(), conversationOf({{"order_id", 0}, {"other_username", "mara"}}), true);
        // openPage() cleared the list, so the first request seen here is the chat's own load.
        QVERIFY(backend->waitForRequests(1));
        chat.reset();
        // Both counters must come back to zero: the chat's for its load and the page's for the
        // request under it. One that stuck would also hold up cleanup().
        QVERIFY(waitUntil([] { return DriverChatPageState::loadsInFlight() == 0; }));
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::chatRequestsInFlight() == 0; }));
    }

    void sharedOrders()
    {
        openPage();
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer({}));
        // One id is a number and the other a text; both must end up as text in the list.
        FakeRoute &shared = backend->on("GET", "/api/messages/shared-orders/dario/mara")
                                .reply(200, QJsonObject{{"success", true},
                                                        {"orders", QJsonArray{QJsonObject{{"order_id", 41}},
                                                                              QJsonObject{{"order_id", "42"}}}}});
        DriverChatPageState chat(page.get(), conversationOf({{"order_id", 0}, {"other_username", "mara"}}), true);
        // Typing "#" fetches the shared orders and opens the list.
        finish(chat.setInput(u"See #"_s));
        QCOMPARE(chat.sharedOrders, (QStringList{u"41"_s, u"42"_s}));
        QVERIFY(chat.sharedOrdersShown);
        finish(chat.setInput(u"See ##"_s));
        // A second "#" uses the orders already fetched; the server is asked only once.
        QCOMPARE(shared.hits(), 1);
        QSignalSpy replaced(&chat, &DriverChatPageState::inputReplaced);
        // Picks by position, so index 1 is order 42. The last "#" is taken out of the text, which
        // turns "See ##" into "See #", and the order is remembered as a number beside it.
        chat.pickSharedOrder(1);
        QCOMPARE(chat.input, u"See #"_s);
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(chat.orderReference, std::optional<qint64>(42));
        QVERIFY(!chat.sharedOrdersShown);
        // After a pick the list can be opened again by the same text, and it closes as soon as the
        // "#" is gone.
        finish(chat.setInput(u"See #"_s));
        QVERIFY(chat.sharedOrdersShown);
        finish(chat.setInput(u"See"_s));
        QVERIFY(!chat.sharedOrdersShown);
    }

    void groupChat()
    {
        fakes.preferences->setString(u"first_name"_s, u"Dario"_s);
        fakes.preferences->setString(u"last_name"_s, u"Demo"_s);
        openPage();
        // The three senders cover the name rules: "DARIO" is the signed-in user despite the
        // capitals, "lina" brings a name along, and "ghost" has none and becomes "Member".
        const QJsonArray messages{
            QJsonObject{{"id", 1}, {"sender_id", "DARIO"}, {"message_text", "mine by name"}},
            QJsonObject{{"id", 2}, {"sender_id", "lina"}, {"sender_name", "Lina K"}, {"message_text", "hi"}},
            QJsonObject{{"id", 3}, {"sender_id", "ghost"}, {"message_text", "who"}}};
        backend->on("GET", "/api/groups/g-1/messages").reply(200, chatAnswer(messages));
        backend->on("POST", "/api/groups/g-1/messages").reply(201, QJsonObject{{"success", true}});
        // Both profile routes fail, so no profile can supply a name or badge, and the chat must
        // still finish loading.
        backend->on("GET", "/api/users/profile/:id").reply(404);
        backend->on("GET", "/api/driver/user-data/:id").reply(404);
        // A group without a name is shown as "Unnamed Group"; groupLoadRefused covers one that has
        // a name.
        DriverGroupRecord group = DriverGroupRecord::fromJson({{"groupId", "g-1"}});
        DriverGroupChatState chat(page.get(), group, true);
        QCOMPARE(chat.displayName, u"Unnamed Group"_s);
        QVERIFY(waitUntil([&] { return !chat.isLoading; }));
        QCOMPARE(chat.messages.size(), 3);
        QVERIFY(chat.isOwn(chat.messages.at(0)));
        QVERIFY(!chat.isOwn(chat.messages.at(1)));
        QCOMPARE(DriverGroupChatState::memberName(chat.messages.at(1), nullptr), u"Lina K"_s);
        QCOMPARE(DriverGroupChatState::memberName(chat.messages.at(2), nullptr), u"Member"_s);
        // The badge used when no profile is known.
        QCOMPARE(DriverGroupChatState::memberBadge(nullptr), u"B"_s);
        finish(chat.send(u"   "_s));
        QVERIFY(backend->requests("POST", u"/api/groups/g-1/messages"_s).isEmpty());
        finish(chat.send(u"  Leaving now "_s));
        const FakeRequest sent = backend->requests("POST", u"/api/groups/g-1/messages"_s).first();
        QCOMPARE(sent.jsonKeys(), (QStringList{u"sender_id"_s, u"sender_type"_s, u"sender_name"_s, u"message_text"_s}));
        // The sender's name is put together from the first and last name in the preferences set at
        // the top of the test.
        QCOMPARE(sent.jsonObject().value("sender_name").toString(), u"Dario Demo"_s);
        QCOMPARE(sent.jsonObject().value("message_text").toString(), u"Leaving now"_s);
        // As in the order chat, a sent message causes one reload, so the messages are fetched
        // twice in all.
        QCOMPARE(chat.refreshCounter, 1);
        QCOMPARE(backend->requests("GET", u"/api/groups/g-1/messages"_s).size(), 2);
    }

    // The first name decides: with it the profile's name is used, and the last name is added if
    // there is one. A last name alone is not enough, and the name in the message is used instead.
    void groupNamesFromProfiles_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("name");
        QTest::newRow("both") << u"Lina"_s << u"Kern"_s << u"Lina Kern"_s;
        QTest::newRow("first only") << u"Lina"_s << QString() << u"Lina"_s;
        QTest::newRow("last only falls back") << QString() << u"Kern"_s << u"Lina K"_s;
    }
    void groupNamesFromProfiles()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, name);
        DriverChatProfile profile;
        profile.firstName = first;
        profile.lastName = last;
        const MessageRecord message = MessageRecord::fromJson({{"sender_id", "lina"}, {"sender_name", "Lina K"}});
        QCOMPARE(DriverGroupChatState::memberName(message, &profile), name);
        // The type holds the localized label, as the text is looked up and not written out here.
        // The badge then is "D", against "B" when there is no profile.
        profile.userType = localizedText(u"driverLabel", u"Driver"_s);
        QCOMPARE(DriverGroupChatState::memberBadge(&profile), u"D"_s);
    }

    void groupLoadRefused()
    {
        openPage();
        // Status 200 and two messages, but success false: the answer must be treated as refused
        // and none of its messages shown.
        backend->on("GET", "/api/groups/g-2/messages").reply(200, QJsonObject{{"success", false}, {"messages", twoMessages}});
        DriverGroupChatState chat(page.get(), DriverGroupRecord::fromJson({{"groupId", "g-2"}, {"name", "Night shift"}}), true);
        QCOMPARE(chat.displayName, u"Night shift"_s);
        QVERIFY(waitUntil([&] { return !chat.isLoading; }));
        QVERIFY(chat.messages.isEmpty());
    }
    void chatPageShowsBubbles()
    {
        openPage();
        backend->on("GET", "/api/messages/direct/dario/mara").reply(200, chatAnswer(twoMessages));
        DriverChatPage view(page.get(), conversationOf({{"order_id", 0}, {"other_username", "mara"}}), true);
        view.resize(480, 720);
        view.show();
        // Rows appear only after the load and the layout, so the window needs a size and must be
        // shown before they can be counted.
        QVERIFY(waitUntil([&] { return view.messageRows()->liveRows().size() == 2; }));
        const QList<QWidget *> rows = view.messageRows()->liveRows();
        // Rows follow the order of the answer: mara's message comes first and dario's second.
        QCOMPARE(rows.at(0)->objectName(), u"partnerBubble"_s);
        QCOMPARE(rows.at(1)->objectName(), u"ownBubble"_s);
        QVERIFY(!view.findChild<QWidget *>(u"chatEmpty"_s)->isVisible());
    }

    void chatPageEmptyWithoutPartner()
    {
        openPage();
        // Order 0 and no partner leave nothing to load, so the page must show its empty state
        // without a single request.
        DriverChatPage view(page.get(), conversationOf({{"order_id", 0}}), true);
        view.resize(480, 720);
        view.show();
        QVERIFY(waitUntil([&] { return view.findChild<QWidget *>(u"chatEmpty"_s)->isVisible(); }));
        QVERIFY(backend->requests().isEmpty());
        // The options button is not just hidden but never created when there is no partner to
        // apply it to.
        QVERIFY(view.findChild<QWidget *>(u"chatOptionsButton"_s) == nullptr);
        // The placeholder is for display only; uploadReceiverWithoutPartner checks that no such
        // text is sent to the server.
        QCOMPARE(view.findChild<VelkaroText *>(u"chatPartner"_s)->text(), u"User"_s);
    }

    void groupPageShowsMembers()
    {
        openPage();
        const QJsonArray messages{
            QJsonObject{{"id", 5}, {"sender_id", "lina"}, {"sender_name", "Lina K"}, {"message_text", "hi"}},
            QJsonObject{{"id", 6}, {"sender_id", "dario"}, {"message_text", "hello"}}};
        backend->on("GET", "/api/groups/g-1/messages").reply(200, chatAnswer(messages));
        // With both profile routes failing, the bubble has to take its name from the message and
        // its badge from the default.
        backend->on("GET", "/api/users/profile/:id").reply(404);
        backend->on("GET", "/api/driver/user-data/:id").reply(404);
        DriverGroupChatPage view(page.get(), DriverGroupRecord::fromJson({{"groupId", "g-1"}, {"name", "Night shift"}}), true);
        view.resize(480, 720);
        view.show();
        QVERIFY(waitUntil([&] { return view.messageRows()->liveRows().size() == 2; }));
        // The cast gives null if the first row is of another type, so it is checked before the
        // row's name and badge are read.
        const auto *member = qobject_cast<DriverGroupMessageBubble *>(view.messageRows()->liveRows().at(0));
        QVERIFY(member != nullptr);
        QVERIFY(!member->isOwn());
        QCOMPARE(member->memberName(), u"Lina K"_s);
        QCOMPARE(member->badge(), u"B"_s);
        QCOMPARE(view.messageRows()->liveRows().at(1)->objectName(), u"ownGroupBubble"_s);
    }

    // The two titles have different sources. A pinned chat is looked up among the loaded
    // conversations and groups and falls back to its id. A deleted one is named from the id alone,
    // so order 57 becomes "Order #57" even though its customer is known.
    void settingsTitles_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<QString>("deleted");
        QTest::newRow("loaded order") << u"order_57"_s << u"Mara Demo"_s << u"Order #57"_s;
        QTest::newRow("order not loaded") << u"order_58"_s << u"order_58"_s << u"Order #58"_s;
        // Whatever follows "order_" is taken over as it is; it need not be a number.
        QTest::newRow("order id not a number") << u"order_x"_s << u"order_x"_s << u"Order #x"_s;
        QTest::newRow("direct chat") << u"direct_mara"_s << u"direct_mara"_s << u"direct_mara"_s;
        // The deleted title gets no list of groups, so it can only show the group's id.
        QTest::newRow("group") << u"g-1"_s << u"Night shift"_s << u"g-1"_s;
    }
    void settingsTitles()
    {
        QFETCH(QString, chatId);
        QFETCH(QString, pinned);
        QFETCH(QString, deleted);
        const QList<DriverConversationRecord> conversations{conversationOf({{"order_id", 57}, {"customer_name", "Mara Demo"}})};
        const QList<DriverGroupRecord> groups{DriverGroupRecord::fromJson({{"groupId", "g-1"}, {"name", "Night shift"}})};
        QCOMPARE(ChatSettingsRules::pinnedTitle(chatId, conversations, groups), pinned);
        // The label in front of the number is passed in by the caller, which leaves its
        // translation outside the rule.
        QCOMPARE(ChatSettingsRules::deletedTitle(chatId, u"Order #"_s), deleted);
    }
};

// The page tests show real widgets, which need the QApplication this macro creates when Qt Widgets
// is linked.
QTEST_MAIN(TestDriverChat)
#include "tst_driver_chat.moc"
