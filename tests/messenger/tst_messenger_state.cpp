// The merchant messenger's state against the fake backend: the cache shown first and the
// backend's list after it, failed loads, pins, sending to order chats and as direct messages
// (success, refusal, time-out), the profile look-up chain and its de-duplication, chats
// deleted and cleared on this machine, the blocked users and unblocking, and the cache going
// with the session.
#include "config/api_config.h"
#include "modules/ravevidi/messenger/messenger_page_state.h"
#include "shared/assistant/pemby_ai_history.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The signed-in merchant, a name with capitals and a blank, because conversation ids are compared
// in lower case: a chat with this user would be "personal_anna berg".
const QString user = u"Anna Berg"_s;

// Builds a message as the backend sends it. The extra fields come by value and are completed in
// place, so sender, receiver and text overwrite any such keys in them, while a sentAt given there
// is kept.
QJsonObject aMessage(const QString &sender, const QString &receiver, const QString &text, QJsonObject extra = {})
{
    extra.insert(u"sender"_s, sender);
    extra.insert(u"receiver"_s, receiver);
    extra.insert(u"message"_s, text);
    // Messages without a time of their own share this one, so tests that care about order by time
    // have to pass sentAt. Ties are used on purpose in others.
    if (!extra.contains("sentAt"_L1))
        extra.insert(u"sentAt"_s, u"2024-05-01T10:00:00Z"_s);
    return extra;
}

// Wraps messages in the envelope of a successful load. The cache, in contrast, holds the bare
// array without it.
QJsonObject messagesReply(const QJsonArray &messages)
{
    return {{"success", true}, {"messages", messages}};
}

} // namespace

// QtTest runs init before and cleanup after each test and each data row, so no server, preference
// or token carries over from one to the next. Only what a test does itself, such as opening a
// second page, sees earlier state.
class TestMessengerState : public QObject {
    Q_OBJECT

private:
    // Handles to the fake clock, preferences and secure store. The tests both prepare them before
    // a page opens and read back through them what the page wrote.
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    // Opens a page and waits until its first load has ended, whether it succeeded or failed. A
    // test that wants to see the cached list before the reply must construct the state itself.
    std::unique_ptr<MessengerPageState> loadedState()
    {
        auto state = std::make_unique<MessengerPageState>();
        // QVERIFY leaves its function with a bare return, which this function, having a result,
        // can't do. The lambda takes that return: a wait that runs out is recorded as a failure,
        // but the caller still gets its state and goes on.
        [&] { QVERIFY(waitUntil([&] { return !state->_isInitialLoad; })); }();
        return state;
    }

    // The ids in the order the page lists them, so one comparison checks both the grouping and the
    // sorting.
    static QStringList conversationIds(const MessengerPageState &state)
    {
        QStringList ids;
        for (const ConversationRecord &c : state._getUniqueConversations())
            ids << c.id;
        return ids;
    }

    // Called again in the middle of a test, it changes what the next load is told. Pages already
    // loaded keep their list until they load again.
    void serveMessages(const QJsonArray &messages)
    {
        backend->on("GET", "/api/messages/all").reply(200, messagesReply(messages));
    }

private slots:
    // Settings, server address and token all have to be in place before a test constructs a page,
    // because the page reads the cache and starts its load on construction.
    void init()
    {
        fakes = FakePlatform::install();
        // Delays and time-outs run at their real length unless a test lowers this. The time-out
        // rows set 0.001 to get through them quickly.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().userName = user;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Loads and sends are expected to carry this as "Bearer tok-1". Tests for a missing token
        // or an unreachable store change it before they open a page.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-1"_s);
    }
    // The pages are locals of the test function and so are gone by now; the server outlives them.
    void cleanup() { backend.reset(); }

    void cacheFirstThenTheBackendsList()
    {
        // Ben is in the cache but not in any chat with the user in the reply, which shows whether
        // the reply replaces the cached list or is merged into it.
        const QJsonArray cached{aMessage(u"Ben"_s, user, u"from the cache"_s)};
        fakes.preferences->setString(u"cached_messages"_s, QString::fromUtf8(QJsonDocument(cached).toJson()));
        // The delay leaves the load pending while the cached list is checked. The three messages
        // are an order chat, one from a sender that is filtered out, and one in which the user
        // takes no part.
        backend->on("GET", "/api/messages/all")
            .delay(100ms)
            .reply(200, messagesReply({aMessage(u"Cleo"_s, user, u"fresh"_s, {{"order_id", 42}}),
                                       aMessage(u"rovento_7"_s, user, u"driver module"_s),
                                       aMessage(u"Ben"_s, u"Dora"_s, u"between others"_s)}));
        MessengerPageState state;
        // The cache is on screen before the reply.
        QVERIFY(!state._isLoading);
        // A message without an order gives "personal_" and the partner's name in lower case; with
        // order 42, Cleo's gives "order_42_cleo".
        QCOMPARE(conversationIds(state), QStringList{u"personal_ben"_s});
        QVERIFY(waitUntil([&] { return !state._isInitialLoad; }));
        QCOMPARE(conversationIds(state), QStringList{u"order_42_cleo"_s});
        // The driver module's message never reaches the list; the one between others does.
        QCOMPARE(state._messages.size(), 2);
        // Only Cleo's message counts. Ben's message to Dora is kept among the messages but isn't
        // addressed to the user, so it makes neither a conversation nor an unread mark.
        QCOMPARE(state._unreadCount, 1);

        const FakeRequest &request = backend->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The cache keeps the user's own conversations only.
        const QJsonArray stored =
            QJsonDocument::fromJson(fakes.preferences->string(u"cached_messages"_s)->toUtf8()).array();
        // Two messages are held in memory and one is stored, since the one between Ben and Dora is
        // left out of the cache.
        QCOMPARE(stored.size(), 1);
        // The backend sent the text as "message" and it is stored as "message_text". Reading has
        // to accept both, as the cached arrays these tests write use the first form.
        QCOMPARE(stored.first()[u"message_text"_s].toString(), u"fresh"_s);
        QVERIFY(fakes.preferences->contains(u"messages_cache_time"_s));
    }

    // A page opened again reads the cache as it stands then, not as an earlier page read it.
    void eachOpeningReadsTheCacheAsItStands()
    {
        // The pages below are temporaries that are gone at the end of their statement, long before
        // this empty reply is due. What they list can only come from the cache.
        backend->on("GET", "/api/messages/all").delay(100ms).reply(200, messagesReply({}));
        const auto cache = [](const QString &partner) {
            return QString::fromUtf8(QJsonDocument(QJsonArray{aMessage(partner, user, u"hello"_s)}).toJson());
        };
        fakes.preferences->setString(u"cached_messages"_s, cache(u"Ben"_s));
        QCOMPARE(conversationIds(MessengerPageState()), QStringList{u"personal_ben"_s});
        // The same text read a second time has to give the same list, so that a result kept from
        // the first reading, if there is one, is still complete.
        QCOMPARE(conversationIds(MessengerPageState()), QStringList{u"personal_ben"_s});
        fakes.preferences->setString(u"cached_messages"_s, cache(u"Cleo"_s));
        QCOMPARE(conversationIds(MessengerPageState()), QStringList{u"personal_cleo"_s});
        // Text that doesn't parse gives an empty list, not the one read last.
        fakes.preferences->setString(u"cached_messages"_s, u"[1"_s);
        QVERIFY(conversationIds(MessengerPageState()).isEmpty());
        fakes.preferences->remove(u"cached_messages"_s);
        QVERIFY(conversationIds(MessengerPageState()).isEmpty());
    }

    // A page opened again on the same answer shows the same list, and writes the cache again
    // when it went missing meanwhile; a changed answer shows what it says.
    void theSameAnswerAgainKeepsListAndCache()
    {
        // Both messages have the same time, so the conversations keep the order of the reply:
        // Ben's direct chat, then Cleo's for order 9.
        serveMessages({aMessage(u"Ben"_s, user, u"hello"_s), aMessage(u"Cleo"_s, user, u"hi"_s, {{"order_id", 9}})});
        QString written;
        {
            // The inner block closes this page before the next one opens, so the second page
            // starts anew and can't share the first one's state.
            auto state = loadedState();
            QCOMPARE(conversationIds(*state), (QStringList{u"personal_ben"_s, u"order_9_cleo"_s}));
            written = fakes.preferences->string(u"cached_messages"_s).value_or(QString());
            QVERIFY(!written.isEmpty());
        }
        // With the cache gone, the next load must write it even though the answer is the one
        // already seen. Skipping the write because nothing changed would leave the following page
        // without a list to show first.
        fakes.preferences->remove(u"cached_messages"_s);
        {
            auto state = loadedState();
            QCOMPARE(conversationIds(*state), (QStringList{u"personal_ben"_s, u"order_9_cleo"_s}));
            QCOMPARE(state->_unreadCount, 2);
            // Compared as text, so the rewritten cache must match the first one in field order and
            // formatting too.
            QCOMPARE(fakes.preferences->string(u"cached_messages"_s), written);
        }
        // A third answer with other content must replace both the list and the cache; nothing of
        // Ben or Cleo may remain.
        serveMessages({aMessage(u"Dora"_s, user, u"new"_s)});
        auto state = loadedState();
        QCOMPARE(conversationIds(*state), QStringList{u"personal_dora"_s});
        const QJsonArray stored =
            QJsonDocument::fromJson(fakes.preferences->string(u"cached_messages"_s)->toUtf8()).array();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()[u"message_text"_s].toString(), u"new"_s);
    }

    // The same messages grouped again for a page opened later follow what changed in between:
    // the pins, the read marks, the deleted chats and the user signed in.
    void theSameMessagesRegroupedFollowWhatChanged_data()
    {
        // The change names the branch taken in the test; ids and unread are what the next page
        // must show, first from the cache and again after its load.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("unread");
        // Cleo's message of 2 May is newer than Ben's of 1 May, so she leads unless a pin says
        // otherwise. Reading Ben's chat leaves the order alone and lowers the count from 2 to 1.
        QTest::newRow("nothing") << u"nothing"_s << QStringList{u"personal_cleo"_s, u"personal_ben"_s} << 2;
        QTest::newRow("pin") << u"pin"_s << QStringList{u"personal_ben"_s, u"personal_cleo"_s} << 2;
        QTest::newRow("read") << u"read"_s << QStringList{u"personal_cleo"_s, u"personal_ben"_s} << 1;
        QTest::newRow("deleted") << u"deleted"_s << QStringList{u"personal_cleo"_s} << 1;
        // With Ben signed in, his message to Anna becomes his own: the partner is now Anna and
        // nothing is unread. Cleo's message to Anna is then between others and drops out.
        QTest::newRow("user") << u"user"_s << QStringList{u"personal_anna berg"_s} << 0;
    }
    void theSameMessagesRegroupedFollowWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, ids);
        QFETCH(int, unread);
        // Puts the present after both messages, which date from 1 and 2 May.
        fakes.clock->current = QDateTime(QDate(2024, 5, 3), QTime(12, 0), Qt::UTC);
        serveMessages({aMessage(u"Ben"_s, user, u"old"_s, {{"sentAt", "2024-05-01T08:00:00Z"}}),
                       aMessage(u"Cleo"_s, user, u"new"_s, {{"sentAt", "2024-05-02T08:00:00Z"}})});
        // This page is opened for its side effect as well: its load leaves both messages in the
        // cache, from which the next page groups them again.
        QCOMPARE(conversationIds(*loadedState()), (QStringList{u"personal_cleo"_s, u"personal_ben"_s}));
        // Changed where the next page reads it, with no page open to regroup.
        const QString readUpTo = u"2024-05-01T08:00:00Z"_s;
        // The row "nothing" matches no branch, so it checks that regrouping alone changes nothing.
        if (change == u"pin") {
            fakes.preferences->setStringList(u"pinned_chats"_s, {u"personal_ben"_s});
        } else if (change == u"read") {
            // Read marks are keyed by conversation id. The mark has exactly the time of Ben's
            // message, 08:00, and the row expects it to count as read, so the limit is inclusive.
            ReadMarks marks;
            marks.readUpTo.insert(u"personal_ben"_s, QDateTime::fromString(readUpTo, Qt::ISODate));
            // The first argument is the text stored so far, empty here. The marks are filed under
            // the user's name, so that each user of this machine has their own.
            fakes.preferences->setString(u"messenger_read_marks"_s, ReadMarks::withUser(QString(), user, marks));
        } else if (change == u"deleted") {
            // Deletions are keyed by the partner's name as written, not by conversation id, since
            // one deletion covers all chats with that person. This limit is inclusive too: a
            // message sent at the mark's own time is hidden.
            HiddenChats hidden;
            hidden.deleted.insert(u"Ben"_s, QDateTime::fromString(readUpTo, Qt::ISODate));
            fakes.preferences->setString(u"messenger_hidden_chats"_s, HiddenChats::withUser(QString(), user, hidden));
        } else if (change == u"user") {
            AppSettings::instance().userName = u"Ben"_s;
        }
        // Constructed directly instead of through loadedState, so that the cached list can be
        // checked before the reply is in.
        auto state = std::make_unique<MessengerPageState>();
        // From the cache at once, and from the backend after it.
        QCOMPARE(conversationIds(*state), ids);
        QCOMPARE(state->_unreadCount, unread);
        QVERIFY(waitUntil([&] { return !state->_isInitialLoad; }));
        QCOMPARE(conversationIds(*state), ids);
        QCOMPARE(state->_unreadCount, unread);
    }

    void failedLoadsKeepTheList_data()
    {
        // A status of 0 stands for a backend that never answers. An empty printed text means that
        // the row doesn't check the console at all, not that it expects silence.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("printed");
        QTest::newRow("500") << 500 << QByteArray("{}") << u"[ERROR] Failed to load messages: 500"_s;
        // The empty list in this reply must not be taken at its word: with success false, the chat
        // from the cache stays on screen.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"messages":[]})") << QString();
        QTest::newRow("no messages") << 200 << QByteArray(R"({"success":true})") << QString();
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":tru")
                                   << u"[ERROR] Error loading messages: the reply is not a JSON object"_s;
        QTest::newRow("time-out") << 0 << QByteArray()
                                  << u"[ERROR] Error loading messages: Loading messages is taking longer than expected. Please try again."_s;
    }
    void failedLoadsKeepTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, printed);
        const QString cached = QString::fromUtf8(QJsonDocument(QJsonArray{aMessage(u"Ben"_s, user, u"kept"_s)}).toJson());
        fakes.preferences->setString(u"cached_messages"_s, cached);
        if (status == 0) {
            // Lowered before the page opens, because the load and its time-out start on
            // construction.
            fakes.clock->scale = 0.001;
            backend->on("GET", "/api/messages/all").noAnswer();
        } else {
            backend->on("GET", "/api/messages/all").replyRaw(status, body);
        }
        // Capture has to begin before the page exists to catch what the first load prints.
        ConsoleCapture console;
        auto state = loadedState();
        // Getting here without a recorded failure already shows that a failed load ends the
        // initial loading state; otherwise the wait in loadedState would run out.
        QCOMPARE(conversationIds(*state), QStringList{u"personal_ben"_s});
        QVERIFY(!state->_isLoading);
        QVERIFY(!state->_isInitialLoad);
        if (!printed.isEmpty())
            QVERIFY2(console.contains(printed), qPrintable(console.all()));
        // The cache is replaced only by a successful load.
        QCOMPARE(fakes.preferences->string(u"cached_messages"_s), cached);
    }

    void withoutATokenNoAuthorizationIsSent()
    {
        // An absent token is not an error: the request still goes out, just without the header. A
        // store that can't be read at all is treated differently and sends nothing.
        fakes.secureStore->secrets.clear();
        serveMessages({});
        auto state = loadedState();
        QVERIFY(!backend->requests().first().hasHeader("Authorization"));
    }

    // The backend keeps calling the messages unread: a chat the merchant opened stays read on
    // this machine across reloads and a new page, until a newer message arrives.
    void anOpenedChatStaysReadAcrossReloads()
    {
        const QJsonArray first{aMessage(u"Ben"_s, user, u"hello"_s), aMessage(u"Cleo"_s, user, u"hi"_s)};
        serveMessages(first);
        {
            MessengerPageState state;
            QVERIFY(waitUntil([&] { return !state._isInitialLoad; }));
            QCOMPARE(state._unreadCount, 2);
            // Ben comes first because both chats share a time and keep the order they arrived in.
            // The record is copied, so marking the chat read can't alter the messages passed in.
            const ConversationRecord ben = state._getUniqueConversations().first();
            state.markChatRead(ben.otherPerson, ben.messages);
            QCOMPARE(state._unreadCount, 1);
        }
        QJsonArray later = first;
        // Sent an hour after the message that was marked read. The backend repeats the 10:00
        // message as well, and the stored mark must keep that one from counting again.
        later.append(aMessage(u"Ben"_s, user, u"again"_s, {{"sentAt", "2024-05-01T11:00:00Z"}}));
        serveMessages(later);
        MessengerPageState state;
        QVERIFY(waitUntil([&] { return !state._isInitialLoad; }));
        QCOMPARE(state._unreadCount, 2);   // Cleo's, and Ben's newer one
    }

    void anUnreadableKeyringEmptiesTheList()
    {
        // Without a cached chat there would be nothing to empty, and the empty list below would
        // prove little.
        fakes.preferences->setString(u"cached_messages"_s,
                                     QString::fromUtf8(QJsonDocument(QJsonArray{aMessage(u"Ben"_s, user, u"x"_s)}).toJson()));
        // Unlike a missing token, this ends the load before any request is made, and the cached
        // messages go from the list too.
        fakes.secureStore->unreachable = true;
        auto state = loadedState();
        QVERIFY(state->_messages.isEmpty());
        QCOMPARE(state->_unreadCount, 0);
        QVERIFY(backend->requests().isEmpty());
    }

    void pinsPersistAndOrderTheList()
    {
        serveMessages({aMessage(u"Ben"_s, user, u"old"_s, {{"sentAt", "2024-05-01T08:00:00Z"}}),
                       aMessage(u"Cleo"_s, user, u"new"_s, {{"sentAt", "2024-05-02T08:00:00Z"}})});
        auto state = loadedState();
        // Newest first as long as nothing is pinned: Cleo on 2 May before Ben on 1 May.
        QCOMPARE(conversationIds(*state), (QStringList{u"personal_cleo"_s, u"personal_ben"_s}));
        state->_togglePinChat(u"personal_ben"_s);
        QCOMPARE(conversationIds(*state), (QStringList{u"personal_ben"_s, u"personal_cleo"_s}));
        QCOMPARE(fakes.preferences->stringList(u"pinned_chats"_s), QStringList{u"personal_ben"_s});
        // A second page, opened while the first is still there, has to take the pin from the
        // preferences.
        auto again = loadedState();
        QVERIFY(again->isPinned(u"personal_ben"_s));
        again->_togglePinChat(u"personal_ben"_s);
        QCOMPARE(fakes.preferences->stringList(u"pinned_chats"_s), QStringList());
    }

    // Pins toggled on and off order the list as a fresh grouping with those pins would, also
    // among conversations whose latest messages share a time (they keep the order they came in).
    void pinsOrderAgainAsAFreshGroupingWould()
    {
        // Ben, Cleo and Dora tie at 10:00 on 1 May and only Emil is later, so any step that
        // reorders ties shows up in the lists below.
        serveMessages({aMessage(u"Ben"_s, user, u"a"_s), aMessage(u"Cleo"_s, user, u"b"_s), aMessage(u"Dora"_s, user, u"c"_s),
                       aMessage(u"Emil"_s, user, u"d"_s, {{"sentAt", "2024-05-02T10:00:00Z"}})});
        auto state = loadedState();
        // Checks the page's order twice: against the list written out in the test, and against a
        // grouping made from scratch with the same messages and pins. A quicker way of reordering
        // on a toggle must agree with both.
        const auto expectOrder = [&](const QStringList &ids) {
            QCOMPARE(conversationIds(*state), ids);
            QStringList fresh;
            for (const ConversationRecord &c : MessageStore::groupConversations(state->_messages, user, state->_pinnedChats))
                fresh << c.id;
            QCOMPARE(conversationIds(*state), fresh);
        };
        expectOrder({u"personal_emil"_s, u"personal_ben"_s, u"personal_cleo"_s, u"personal_dora"_s});
        state->_togglePinChat(u"personal_dora"_s);
        expectOrder({u"personal_dora"_s, u"personal_emil"_s, u"personal_ben"_s, u"personal_cleo"_s});
        state->_togglePinChat(u"personal_cleo"_s);
        // Among pinned chats the usual order holds, not the order of pinning: Dora was pinned
        // first, yet Cleo stands before her because their times tie and Cleo's message came in
        // first.
        expectOrder({u"personal_cleo"_s, u"personal_dora"_s, u"personal_emil"_s, u"personal_ben"_s});
        state->_togglePinChat(u"personal_dora"_s);
        // Unpinned, Dora returns behind Ben, her place among the ties, and not to where she stood
        // while pinned.
        expectOrder({u"personal_cleo"_s, u"personal_emil"_s, u"personal_ben"_s, u"personal_dora"_s});
        state->_togglePinChat(u"personal_cleo"_s);
        expectOrder({u"personal_emil"_s, u"personal_ben"_s, u"personal_cleo"_s, u"personal_dora"_s});
        // Pinning must not touch the read state: all four messages are still unread after the
        // toggles.
        QCOMPARE(state->_unreadCount, 4);
    }

    void sendingGoesToTheOrderChatOrAsADirectMessage_data()
    {
        // The order id stays a raw JSON value because it may be a number or a string. 42 and "42"
        // lead to the order chat, while 0, "0" and null all mean that there is no order.
        QTest::addColumn<QJsonValue>("orderId");
        QTest::addColumn<QString>("path");
        QTest::newRow("42") << QJsonValue(42) << u"/api/messages/orders/42/messages"_s;
        QTest::newRow("\"42\"") << QJsonValue(u"42"_s) << u"/api/messages/orders/42/messages"_s;
        QTest::newRow("\"0\"") << QJsonValue(u"0"_s) << u"/api/messages/send"_s;
        QTest::newRow("0") << QJsonValue(0) << u"/api/messages/send"_s;
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << u"/api/messages/send"_s;
    }
    void sendingGoesToTheOrderChatOrAsADirectMessage()
    {
        QFETCH(QJsonValue, orderId);
        QFETCH(QString, path);
        // The sender in the request comes from this stored name, not from the display name "Anna
        // Berg" that the conversations are grouped by.
        fakes.preferences->setString(u"username"_s, u"anna-shop"_s);
        // The sender's role in this message is where the direct message gets its recipient_type
        // from.
        serveMessages({aMessage(u"Ben"_s, user, u"hi"_s, {{"sender_type", "ravevidi"}})});
        backend->on("POST", "/api/messages/orders/:id/messages").reply(201, QJsonObject{{"success", true}});
        backend->on("POST", "/api/messages/send").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        // Drops the load's own request, so that the count of one below covers the send alone.
        backend->clearRequests();
        // The blanks around the text are part of the test: they must arrive unchanged in both
        // kinds of body.
        QVERIFY(resultOf(state->_sendDirectMessage(u"Ben"_s, orderId, u"  hello  "_s)));
        QCOMPARE(backend->requests().size(), 1);
        const FakeRequest &request = backend->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = request.jsonObject();
        // Whole bodies are compared, so a missing or an additional field fails as well. For a
        // direct message each form of "no order" is sent as the number 0.
        if (path.endsWith("/send"_L1)) {
            QCOMPARE(body, (QJsonObject{{"sender_id", "anna-shop"}, {"sender_type", "ravevidi"},
                                        // The partner's own role, as the messages give it.
                                        {"recipient_type", "ravevidi"}, {"receiver_id", "Ben"},
                                        {"order_id", 0}, {"message", "  hello  "}}));
        } else {
            // The order id goes out in the type it came in: the number 42 for one row, the string
            // "42" for the other.
            QCOMPARE(body, (QJsonObject{{"message_text", "  hello  "}, {"sender", "anna-shop"}, {"receiver", "Ben"},
                                        {"type", "user"}, {"message_type", "text"}, {"order_id", orderId}}));
        }
    }

    void aSendThatFailsSaysSo_data()
    {
        QTest::addColumn<int>("status");   // 0: no answer
        QTest::addColumn<bool>("stored");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("time-out") << 0 << false;
    }
    void aSendThatFailsSaysSo()
    {
        QFETCH(int, status);
        QFETCH(bool, stored);
        serveMessages({});
        // Only the route is set up here. Its answer, and the shorter clock, follow after the page
        // has loaded, so the time-out row speeds up the send and not the first load.
        auto &route = backend->on("POST", "/api/messages/send");
        auto state = loadedState();
        if (status == 0) {
            fakes.clock->scale = 0.001;   // 10 ms
            route.noAnswer();
        } else {
            route.reply(status, QJsonObject{{"success", status < 300}});
        }
        ConsoleCapture console;
        QCOMPARE(resultOf(state->_sendDirectMessage(u"Ben"_s, QJsonValue(), u"hello"_s)), stored);
        // The error line must appear exactly when the send fails; a success that printed it would
        // fail here too.
        QCOMPARE(console.all().contains(u"❌ Error sending direct message: "_s), !stored);
        // Blanks alone send nothing.
        backend->clearRequests();
        // Blanks around a text are kept, but a text of nothing else is refused before any request,
        // with the same false result as a failed send.
        QVERIFY(!resultOf(state->_sendDirectMessage(u"Ben"_s, QJsonValue(), u"   "_s)));
        QVERIFY(backend->requests().isEmpty());
    }

    void recipientTypeFollowsTheLookUpWithoutRoles()
    {
        // These messages carry no sender_type, so the recipient's role has to come from elsewhere:
        // "driver" by default, and after a look-up whatever that found.
        serveMessages({aMessage(u"Ben"_s, user, u"hi"_s), aMessage(u"Cleo"_s, user, u"hi"_s)});
        backend->on("GET", "/api/driver/user-data/:name").reply(404, QJsonObject{{"success", false}});
        backend->on("GET", "/api/ravevidi/profile/:name")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"isRavevidi", 1}}}});
        auto state = loadedState();
        QCOMPARE(state->recipientTypeFor(u"Ben"_s), u"driver"_s);
        // Waits for the look-up to end. The driver address answers 404, so the business profile is
        // asked next and changes the role.
        finish(state->_checkUserType(u"Ben"_s));
        QCOMPARE(state->recipientTypeFor(u"Ben"_s), u"ravevidi"_s);
    }

    void lookUpChain_data()
    {
        // A driver status of -1 stands for a 200 reply that isn't JSON. A business status of 0
        // marks a row in which that address must not be asked.
        QTest::addColumn<int>("driverStatus");
        QTest::addColumn<int>("businessStatus");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("found");
        const QStringList both{u"/api/driver/user-data/a/b c"_s, u"/api/ravevidi/profile/a/b c"_s};
        QTest::newRow("driver found") << 200 << 0 << QStringList{both.first()} << int(ConversationProfile::Found::Driver);
        QTest::newRow("business found") << 404 << 200 << both << int(ConversationProfile::Found::Ravevidi);
        QTest::newRow("neither") << 404 << 404 << both << int(ConversationProfile::Found::Nothing);
        // Only a clean "not found" from the driver address leads on to the business one. An answer
        // that can't be read ends the chain with nothing found, although the business address
        // would have answered 200.
        QTest::newRow("driver answer malformed") << -1 << 200 << QStringList{both.first()}
                                                 << int(ConversationProfile::Found::Nothing);
    }
    void lookUpChain()
    {
        QFETCH(int, driverStatus);
        QFETCH(int, businessStatus);
        QFETCH(QStringList, paths);
        QFETCH(int, found);
        serveMessages({});
        // The same full body is sent with the 404 rows, so those rows also check that the status
        // decides and not the data that came with it.
        const QJsonObject driver{{"success", true},
                                 {"data", QJsonObject{{"profileImage", "/uploads/profile-images/d.jpg"},
                                                      {"firstName", "Dan"}, {"lastName", "Ode"}}}};
        // The delay keeps the look-up running while the repeated calls below are made.
        if (driverStatus < 0)
            backend->on("GET", "/api/driver/user-data/*").replyRaw(200, "<html>");
        else
            backend->on("GET", "/api/driver/user-data/*").delay(20ms).reply(driverStatus, driver);
        backend->on("GET", "/api/ravevidi/profile/*")
            .reply(businessStatus, QJsonObject{{"success", true}, {"data", QJsonObject{{"firstName", "Bea"}}}});
        auto state = loadedState();
        backend->clearRequests();
        // The slash and the blank both need encoding; left as it is, the slash would split the
        // name into two path segments.
        const QString name = u"a/b c"_s;
        int changes = 0;
        // Counts signals for this name only; the comparison adds 1 or 0.
        connect(state.get(), &MessengerPageState::profileChanged, this, [&](const QString &n) { changes += n == name; });
        // Redraws while the look-up runs start no other.
        state->_checkUserType(name);
        state->_checkUserType(name);
        QVERIFY(state->isLookingUp(name));
        // An entry appears even when neither address knows the name. That stored "nothing" is what
        // keeps later redraws from asking again.
        QVERIFY(waitUntil([&] { return state->profileFor(name) != nullptr; }));
        // This call comes after the look-up has ended, when the stored entry and no longer the
        // running request has to stop it.
        state->_checkUserType(name);
        // Longer than the 20 ms reply, so a second look-up started by mistake would have time to
        // show in the counts.
        QTest::qWait(30);
        QCOMPARE(changes, 1);
        QStringList sent;
        for (const FakeRequest &request : backend->requests()) {
            sent << request.path;
            // One segment, encoded; no token for another user's profile.
            QVERIFY(request.rawPath.contains("a%2Fb%20c"));
            QVERIFY(!request.hasHeader("Authorization"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        }
        QCOMPARE(sent, paths);
        const ConversationProfile *entry = state->profileFor(name);
        QCOMPARE(int(entry->found), found);
        if (entry->found == ConversationProfile::Found::Driver) {
            // The relative upload path from the reply is turned into a full storage address before
            // it is kept.
            QCOMPARE(entry->profilePic, u"https://storage.penvira.example/penvira-uploads/profile-images/d.jpg"_s);
            QCOMPARE(entry->firstName, u"Dan"_s);
        }
    }

    void deletedChatsStayHiddenAcrossLoads()
    {
        // The deletion takes its time from this clock. At noon it covers the messages of 10:00,
        // while the one sent at 12:30 further down is newer and brings the chat back.
        fakes.clock->current = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        // Ben has a direct chat and one for order 7. Deleting by name has to hide both.
        serveMessages({aMessage(u"Ben"_s, user, u"direct"_s), aMessage(u"Ben"_s, user, u"order"_s, {{"order_id", 7}}),
                       aMessage(u"Cleo"_s, user, u"stays"_s)});
        QList<QPair<NotificationType, QString>> notices;
        auto state = loadedState();
        connect(state.get(), &MessengerPageState::notice, this,
                [&](NotificationType type, const QString &text) { notices.append({type, text}); });
        state->_deleteChatWithUser(u"Ben"_s);
        QCOMPARE(conversationIds(*state), QStringList{u"personal_cleo"_s});
        // If no notice came, value(0) gives an empty pair, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(notices.value(0).second, u"Chat Deleted - Ben"_s);
        QCOMPARE(state->deletedChats(), QStringList{u"Ben"_s});
        // A new page and a new load: still hidden; a newer message shows the chat again.
        auto again = loadedState();
        QCOMPARE(conversationIds(*again), QStringList{u"personal_cleo"_s});
        serveMessages({aMessage(u"Ben"_s, user, u"back"_s, {{"sentAt", "2024-05-01T12:30:00Z"}})});
        // Loads again on the page that is already open, to show that the time of deletion is
        // checked against each new list.
        finish(again->_loadMessages());
        QCOMPARE(conversationIds(*again), QStringList{u"personal_ben"_s});
        again->restoreChatWithUser(u"Ben"_s);
        QVERIFY(again->deletedChats().isEmpty());
        // Another user signed in on this machine sees nothing of it.
        AppSettings::instance().userName = u"carl"_s;
        // The name was set directly, so the signal is sent by hand to let the open page take up
        // the new user.
        emit AppSettings::instance().changed();
        QVERIFY(again->deletedChats().isEmpty());
    }

    void clearAllChatsEmptiesAndHides()
    {
        fakes.clock->current = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        serveMessages({aMessage(u"Ben"_s, user, u"x"_s)});
        // The assistant's stored histories are filled beforehand, as clearing all chats has to
        // remove them along with the message cache.
        for (const QString &key : {u"pemby_ai_chat_history"_s, u"pemby_ai_chat_history_ravevidi"_s, u"pemby_messages"_s})
            fakes.preferences->setString(key, u"[]"_s);
        // Pins are not part of what is cleared; they must still be there afterwards.
        fakes.preferences->setStringList(u"pinned_chats"_s, {u"personal_ben"_s});
        auto state = loadedState();
        state->_clearAllChats();
        QVERIFY(state->_getUniqueConversations().isEmpty());
        QCOMPARE(state->_unreadCount, 0);
        for (const QString &key : {u"cached_messages"_s, u"messages_cache_time"_s, u"pemby_ai_chat_history"_s,
                                   u"pemby_ai_chat_history_ravevidi"_s, u"pemby_messages"_s})
            QVERIFY2(!fakes.preferences->contains(key), qPrintable(key));
        QCOMPARE(fakes.preferences->stringList(u"pinned_chats"_s), QStringList{u"personal_ben"_s});
        // The backend still returns Ben's message of 10:00. It stays hidden because the chats were
        // cleared at noon, so clearing does more than empty the list.
        finish(state->_loadMessages());
        QVERIFY(state->_getUniqueConversations().isEmpty());
    }

    void blockedUsersAndUnblocking()
    {
        serveMessages({});
        // The second entry has no fields at all. It is kept in the list under the name "Unknown"
        // with an empty date instead of being dropped.
        backend->on("GET", "/api/messages/blocked-users")
            .reply(200, QJsonObject{{"success", true},
                                    {"blocked_users", QJsonArray{QJsonObject{{"blocked_username", "spam"},
                                                                             {"blocked_at", "2024-05-01T10:00:00Z"}},
                                                                 QJsonObject{}}}});
        // The route is held by reference to count its calls and to give it another answer later in
        // the test.
        auto &unblock = backend->on("DELETE", "/api/messages/unblock-user").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        // Called on the class and not on the page: the blocked list is returned to the caller and
        // needs no open messenger.
        const QList<BlockedUserEntry> entries = resultOf(MessengerPageState::_loadBlockedUsers());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).username, u"spam"_s);
        QCOMPARE(entries.at(1).username, u"Unknown"_s);
        QVERIFY(entries.at(1).blockedAt.isEmpty());
        QCOMPARE(backend->requests().last().header("Authorization"), QByteArray("Bearer tok-1"));

        QList<QPair<NotificationType, QString>> notices;
        connect(state.get(), &MessengerPageState::notice, this,
                [&](NotificationType type, const QString &text) { notices.append({type, text}); });
        // Makes the DELETE the first request in the log, and the reload that follows it the
        // second.
        backend->clearRequests();
        QVERIFY(resultOf(state->_unblockUser(u"spam"_s)));
        QCOMPARE(unblock.hits(), 1);
        // A copy, because the reload adds to the log while the test goes on reading this request.
        const FakeRequest request = backend->requests().first();
        QCOMPARE(request.method, QByteArray("DELETE"));
        QCOMPARE(request.jsonObject(), (QJsonObject{{"blocked_username", "spam"}}));
        QCOMPARE(notices.value(0), qMakePair(NotificationType::success, u"User Successfully Unblocked: \"spam\""_s));
        // The messages load again.
        QVERIFY(backend->waitForRequests(2));
        QCOMPARE(backend->requests().at(1).path, u"/api/messages/all"_s);

        // A reply of 204 brings no body that could say success, and the page is expected to report
        // it as an error and return false.
        unblock.reply(204);
        QVERIFY(!resultOf(state->_unblockUser(u"spam"_s)));
        QCOMPARE(notices.value(1), qMakePair(NotificationType::error, u"Error Unblocking User: \"spam\""_s));
    }

    void blockedListFailuresGiveAnEmptyList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << 200 << QByteArray(R"({"success":true,"blocked_users":[]})");
        // This row and the one for status 500 carry a blocked user on purpose: the list must come
        // back empty because the reply failed, not because it held nothing.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"blocked_users":[{"blocked_username":"x"}]})");
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"blocked_users":[{"blocked_username":"x"}]})");
        QTest::newRow("malformed") << 200 << QByteArray("[");
    }
    void blockedListFailuresGiveAnEmptyList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/messages/blocked-users").replyRaw(status, body);
        QVERIFY(resultOf(MessengerPageState::_loadBlockedUsers()).isEmpty());
    }

    void signingOutRemovesTheCache()
    {
        serveMessages({aMessage(u"Ben"_s, user, u"x"_s)});
        auto state = loadedState();
        // Makes sure that there is a cache to remove, so the checks after signing out mean
        // something.
        QVERIFY(fakes.preferences->contains(u"cached_messages"_s));
        // The page is still open at this point; removing the cache doesn't depend on its being
        // closed.
        QVERIFY(resultOf(AppSettings::instance().logout()).ok);
        QVERIFY(!fakes.preferences->contains(u"cached_messages"_s));
        QVERIFY(!fakes.preferences->contains(u"messages_cache_time"_s));
    }
};

// Runs on a core application without a window system, which is enough as the state is tested
// without its page on screen. The moc file is included below because the class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TestMessengerState)
#include "tst_messenger_state.moc"
