// The driver messages page's state against a fake backend: whose conversations, groups and
// blocked users it asks for (and that nothing goes out without a name), the stale identity keys
// removed at start, chat ids and the deleted chats kept out of every answer, what each failure
// of the loads leaves, the own-message rule, the list's order and unread total, the time labels,
// the profile look-ups (one request per key, the table chain, the pictures), blocking and
// unblocking by their success rules, deleting, pinning, opening a conversation, the new group
// opened once it is listed, and a state that goes away while its loads run.
#include "modules/rovento/messages/messages_rules.h"
#include "support/task_result.h"
#include "driver_messages_fixture.h"

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds one entry of the server's "messages" list. An undefined order id leaves the key out
// altogether, while 0 is written as 0; chatIds() expects both forms to mean a direct chat.
QJsonObject conversation(const QJsonValue &orderId, const QString &partner, int unread = 0)
{
    QJsonObject entry{{"other_username", partner}, {"message_count", unread}, {"other_user_type", "ravevidi"}};
    if (!orderId.isUndefined())
        entry.insert("order_id", orderId);
    return entry;
}

// Keeps order and duplicates, so one comparison checks which conversations are left, their
// sequence and how many share an id. Two partners of order 5 give "order_5" twice.
QStringList chatIdsOf(const QList<DriverConversationRecord> &conversations)
{
    QStringList ids;
    for (const DriverConversationRecord &entry : conversations)
        ids << entry.chatId();
    return ids;
}

// The counterpart of chatIdsOf() for groups, whose id is used as the chat id without a prefix.
QStringList groupIdsOf(const QList<DriverGroupRecord> &groups)
{
    QStringList ids;
    for (const DriverGroupRecord &group : groups)
        ids << group.groupId;
    return ids;
}

} // namespace

// Qt Test pairs a slot with the "_data" slot of the same name and runs it once for each row, with
// init() and cleanup() around every run, so the two names must change together. The fixture is a
// private base, which puts the fake backend, the fakes and helpers such as started() and finish()
// within direct reach of each test. Most tests set preferences and routes first and call started()
// last, because the state reads and loads as it starts.
class TestDriverMessages : public QObject, private DriverMessagesFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Day and month of old messages are local: a zone far from UTC shows the difference.
        qputenv("TZ", "America/New_York");
        // Changing the environment variable alone is not enough: the C library takes over the new
        // zone when it is told to read TZ again.
        tzset();
    }
    // Runs before every test function and every data row, so routes and recorded requests do not
    // carry over from one row to the next.
    void init() { startBackend(); }
    void cleanup() { stopBackend(); }

    // --- identity ---

    void identity_data()
    {
        QTest::addColumn<QString>("username");          // "-": not stored
        QTest::addColumn<QString>("roventoUsername");
        QTest::addColumn<QString>("conversationPath");  // empty: nothing sent
        QTest::addColumn<QString>("groupsPath");
        QTest::addColumn<QString>("blockedPath");
        QTest::addColumn<QString>("currentUserId");
        QTest::newRow("username") << "dario" << "-" << "/api/messages/user/dario" << "/api/rovento-groups/user/dario"
                                  << "/api/blocked-users/dario" << "dario";
        QTest::newRow("username first") << "dario" << "other" << "/api/messages/user/dario"
                                        << "/api/rovento-groups/user/dario" << "/api/blocked-users/dario" << "dario";
        // Conversations are asked for under "username" alone, while groups, blocked users and the
        // current user id fall back to "rovento_username". The empty conversation path therefore
        // expects no such request.
        QTest::newRow("rovento_username only") << "-" << "rover" << "" << "/api/rovento-groups/user/rover"
                                               << "/api/blocked-users/rover" << "rover";
        // A stored but empty name counts as no name and takes the same fallback as a missing one.
        QTest::newRow("empty username") << "" << "rover" << "" << "/api/rovento-groups/user/rover"
                                        << "/api/blocked-users/rover" << "rover";
        // The expected paths are the decoded ones. Slash and question mark belong to the name and
        // must not split the path or start a query.
        QTest::newRow("encoded") << "a/b?c" << "-" << "/api/messages/user/a/b?c" << "/api/rovento-groups/user/a/b?c"
                                 << "/api/blocked-users/a/b?c" << "a/b?c";
        // Without either name none of the three lists is requested, and the page must still leave
        // its loading state.
        QTest::newRow("none") << "-" << "-" << "" << "" << "" << "";
    }
    void identity()
    {
        QFETCH(QString, username);
        QFETCH(QString, roventoUsername);
        QFETCH(QString, conversationPath);
        QFETCH(QString, groupsPath);
        QFETCH(QString, blockedPath);
        QFETCH(QString, currentUserId);
        // The fixture stores "dario" as username by default, so the key has to go first for "-" to
        // mean a name that is really absent.
        fakes.preferences->remove(u"username"_s);
        if (username != "-"_L1)
            fakes.preferences->setString(u"username"_s, username);
        if (roventoUsername != "-"_L1)
            fakes.preferences->setString(u"rovento_username"_s, roventoUsername);
        // The preferences must be complete by now, since the names are read during the start.
        const auto state = started();
        QCOMPARE(state->_isLoading, false);
        QCOMPARE(state->_currentUserId, currentUserId);

        // Collects every request under a prefix, not just the first. Comparing the result with a
        // list of one path thus also proves that the request went out exactly once.
        const auto sentUnder = [this](const QString &prefix) {
            QStringList paths;
            for (const FakeRequest &request : backend->requests()) {
                if (request.path.startsWith(prefix))
                    paths << request.path;
            }
            return paths;
        };
        QCOMPARE(sentUnder(u"/api/messages/user/"_s), conversationPath.isEmpty() ? QStringList() : QStringList{conversationPath});
        QCOMPARE(sentUnder(u"/api/rovento-groups/user/"_s), groupsPath.isEmpty() ? QStringList() : QStringList{groupsPath});
        QCOMPARE(sentUnder(u"/api/blocked-users/"_s), blockedPath.isEmpty() ? QStringList() : QStringList{blockedPath});
        // Each name is one encoded segment, and each request carries the token.
        for (const FakeRequest &request : backend->requests()) {
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-drv"));
            // The decoded path looks the same whether or not the slash was encoded, so only the
            // raw path can show the difference. This check bites in the "encoded" row.
            QVERIFY(!request.rawPath.contains("a/b"));
        }
    }

    // The sender type "user" does not make a message the driver's own, so the match has to come
    // from the name, and it has to ignore case.
    void comparisonNameFollowsTheStoredName()
    {
        const auto state = started();
        QCOMPARE(state->_myUsername, std::optional<QString>(u"dario"_s));
        QVERIFY(state->isOwnMessage(MessageRecord::fromJson({{"sender", "DARIO"}, {"sender_type", "user"}})));
    }

    void staleIdentityKeys_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("kept");
        // Here the stored user_id is itself the e-mail address, and it is removed along with
        // "email".
        QTest::newRow("e-mail") << "dario@example.com" << false;
        QTest::newRow("id") << "42" << true;
    }
    // Both keys are stored before the start because the clean-up is part of it. The "email" key
    // goes in either row; user_id stays only when it holds a real id such as 42.
    void staleIdentityKeys()
    {
        QFETCH(QString, userId);
        QFETCH(bool, kept);
        fakes.preferences->setString(u"email"_s, u"dario@example.com"_s);
        fakes.preferences->setString(u"user_id"_s, userId);
        const auto state = started();
        QVERIFY(!fakes.preferences->contains(u"email"_s));
        QCOMPARE(fakes.preferences->contains(u"user_id"_s), kept);
    }

    // --- the own-message rule ---

    void ownMessages_data()
    {
        // The rule has two steps: a sender name that is present decides alone, and only when there
        // is none does the sender type count.
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<bool>("own");
        QTest::newRow("sender, other case") << QJsonObject{{"sender", "Dario"}} << true;
        // sender_id stands in when "sender" is missing. The type "user" would not be enough, so
        // the id must have matched.
        QTest::newRow("sender_id") << QJsonObject{{"sender_id", "dario"}, {"sender_type", "user"}} << true;
        QTest::newRow("numeric sender_id of another") << QJsonObject{{"sender_id", 7}} << false;
        // A differing name wins over the matching type. Otherwise every other driver's message in
        // a group would show as the user's own.
        QTest::newRow("another driver") << QJsonObject{{"sender", "rita"}, {"sender_type", "rovento"}} << false;
        QTest::newRow("no sender, rovento") << QJsonObject{{"sender_type", "rovento"}} << true;
        QTest::newRow("no sender, merchant") << QJsonObject{{"sender_type", "ravevidi"}} << false;
        // A sender made of spaces is treated as missing, so the type decides here as in the row
        // without a sender.
        QTest::newRow("blank sender, rovento") << QJsonObject{{"sender", "  "}, {"sender_type", "rovento"}} << true;
        QTest::newRow("nothing") << QJsonObject{} << false;
    }
    void ownMessages()
    {
        QFETCH(QJsonObject, message);
        QFETCH(bool, own);
        QCOMPARE(DriverMessagesRules::isOwnMessage(MessageRecord::fromJson(message), {u"dario"_s}), own);
    }

    // The comparison name is used when it has text, and the user id only replaces it when it is
    // missing or empty. The two are never both listed, and without either the result is an empty
    // list, not a list holding an empty name.
    void ownNamesWithoutComparisonName()
    {
        QCOMPARE(DriverMessagesRules::ownNames(std::nullopt, u"dario"_s), QStringList{u"dario"_s});
        QCOMPARE(DriverMessagesRules::ownNames(u"Dario"_s, u"dario"_s), QStringList{u"Dario"_s});
        QCOMPARE(DriverMessagesRules::ownNames(u""_s, u"rover"_s), QStringList{u"rover"_s});
        QCOMPARE(DriverMessagesRules::ownNames(std::nullopt, QString()), QStringList());
    }

    // --- chat ids and deleted chats ---

    void chatIds_data()
    {
        // A conversation with a usable order number is named after the order, whoever the partner
        // is; all others are named after the partner. Pins and deletions are stored under these
        // ids, so a changed format would no longer match what is already stored.
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("chatId");
        QTest::newRow("order") << QJsonObject{{"order_id", 42}, {"other_username", "mara"}} << "order_42";
        // The order id may arrive as a number or as text, and both must lead to the same chat id.
        QTest::newRow("order as text") << QJsonObject{{"order_id", "42"}} << "order_42";
        QTest::newRow("direct by 0") << QJsonObject{{"order_id", 0}, {"other_username", "mara"}} << "direct_mara";
        QTest::newRow("direct by absence") << QJsonObject{{"other_username", "mara"}} << "direct_mara";
        // Without a partner name the id still gets a fixed ending, so it never becomes a bare
        // "direct_".
        QTest::newRow("direct without partner") << QJsonObject{{"order_id", 0}} << "direct_unknown";
        // Text that is no number counts as no order, and the entry falls back to its partner.
        QTest::newRow("order id not a number") << QJsonObject{{"order_id", "x"}, {"other_username", "mara"}} << "direct_mara";
    }
    void chatIds()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, chatId);
        QCOMPARE(DriverConversationRecord::fromJson(entry).chatId(), chatId);
    }

    // "order_5" removes both partners' conversations of that order, "direct_bob" only the direct
    // chat with bob. Of five conversations this leaves order_6 and direct_mara, in the order the
    // server sent them.
    void deletedChatsStayOut()
    {
        // One stored list holds the ids of all three kinds: orders, direct chats and groups.
        fakes.preferences->setStringList(u"rovento_deleted_chats"_s, {u"order_5"_s, u"direct_bob"_s, u"g1"_s});
        backend->on("GET", "/api/messages/user/:username")
            .reply(200, conversationsReply({conversation(5, u"mara"_s), conversation(6, u"mara"_s), conversation(0, u"bob"_s),
                                            conversation(5, u"bob"_s), conversation(0, u"mara"_s)}));
        backend->on("GET", "/api/rovento-groups/user/:userId")
            .reply(200, groupsReply({QJsonObject{{"groupId", "g1"}}, QJsonObject{{"groupId", "g2"}}}));
        const auto state = started();
        QCOMPARE(chatIdsOf(state->_conversations), (QStringList{u"order_6"_s, u"direct_mara"_s}));
        QCOMPARE(groupIdsOf(state->_groups), QStringList{u"g2"_s});
        // One conversation answer and one group answer have arrived during the start, and the
        // counter stands at 2. An additional step, for example for the filtering, would fail here.
        QCOMPARE(state->_listGeneration, 2);
    }

    // --- load failures ---

    void conversationLoadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body alone would be a valid empty answer; the status has to be looked at as well.
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"messages":[]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"error":"nope"})");
        QTest::newRow("messages missing") << 200 << QByteArray(R"({"success":true})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        // One bad entry spoils the whole answer. The valid first entry must not be shown as a
        // partial list.
        QTest::newRow("entry not an object") << 200 << QByteArray(R"({"success":true,"messages":[{"order_id":1},3]})");
        QTest::newRow("messages not a list") << 200 << QByteArray(R"({"success":true,"messages":{}})");
    }
    // A failed conversation load empties the list silently: the earlier conversation goes, loading
    // ends and no banner appears. Group loads differ, see groupsLoadFailures().
    void conversationLoadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The first load must succeed, since only a filled list can show that the failure emptied
        // it.
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(1, u"mara"_s)}));
        const auto state = started();
        QCOMPARE(state->_conversations.size(), 1);

        // Registering the same route again replaces its answer, so the next load meets the
        // failure.
        backend->on("GET", "/api/messages/user/:username").replyRaw(status, body);
        QSignalSpy banners(state.get(), &RoventoMessagesPageState::notice);
        finish(state->_fetchOrders());
        QVERIFY(state->_conversations.isEmpty());
        QCOMPARE(state->_isLoading, false);
        QCOMPARE(banners.count(), 0);
    }

    void conversationLoadTimesOut()
    {
        // Has to be set before the start, because the load that is to time out begins there.
        fakes.clock->scale = 0.01;   // the 10 s limit in 100 ms
        backend->on("GET", "/api/messages/user/:username").noAnswer();
        const auto state = started();
        QVERIFY(state->_conversations.isEmpty());
        // The request never gets an answer, so only the time limit can have ended the loading
        // state.
        QCOMPARE(state->_isLoading, false);
    }

    // Two kinds of failure are told apart. A refusal by the server, by status or by "success":
    // false, keeps the groups already shown; a success status with content that cannot be read as
    // groups clears them.
    void groupsLoadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("500") << 500 << QByteArray("{}") << true;
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})") << true;
        QTest::newRow("not JSON") << 200 << QByteArray("oops") << false;
        QTest::newRow("group not an object") << 200 << QByteArray(R"({"success":true,"groups":[1]})") << false;
        // Unlike a missing blocked_users list, which is read as an empty answer, this belongs to
        // the unreadable ones; either way no group is left.
        QTest::newRow("groups missing") << 200 << QByteArray(R"({"success":true})") << false;
    }
    void groupsLoadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({QJsonObject{{"groupId", "g1"}}}));
        const auto state = started();
        backend->on("GET", "/api/rovento-groups/user/:userId").replyRaw(status, body);
        finish(state->_loadUserGroups());
        QCOMPARE(groupIdsOf(state->_groups), kept ? QStringList{u"g1"_s} : QStringList());
    }

    // No connection at all counts like an unreadable answer and clears the groups, although a 500
    // keeps them.
    void groupsLoadWithoutConnection()
    {
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({QJsonObject{{"groupId", "g1"}}}));
        const auto state = started();
        // Changed only after the start, so the first load still reaches the backend and fills the
        // list that has to disappear.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        finish(state->_loadUserGroups());
        QVERIFY(state->_groups.isEmpty());
    }

    // The planted name "old" tells a replaced set from an untouched one. A missing list replaces
    // it with an empty set, whereas a refusal or a malformed entry leaves it as it was.
    void blockedUsers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("blocked");
        QTest::newRow("names") << QByteArray(R"({"success":true,"blocked_users":["bob","eve"]})") << QStringList{"bob", "eve"};
        QTest::newRow("missing list") << QByteArray(R"({"success":true})") << QStringList{};
        // The valid "bob" is not taken over either: the answer is accepted as a whole or not at
        // all.
        QTest::newRow("a non-text entry") << QByteArray(R"({"success":true,"blocked_users":["bob",3]})") << QStringList{"old"};
        QTest::newRow("success false") << QByteArray(R"({"success":false,"blocked_users":["bob"]})") << QStringList{"old"};
    }
    void blockedUsers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, blocked);
        const auto state = started();
        // Planted after the start, whose own load of the blocked users would otherwise be able to
        // replace it.
        state->_blockedUsers = {u"old"_s};
        backend->on("GET", "/api/blocked-users/:username").replyRaw(200, body);
        finish(state->_loadBlockedUsers());
        // A QSet has no fixed order, so the names are sorted before they are compared; the
        // expected lists are written in sorted order.
        QStringList names = state->_blockedUsers.values();
        names.sort();
        QCOMPARE(names, blocked);
    }

    // Two conversation loads overlap and the one started first is answered last. Its late answer
    // has to be dropped, or the list would jump back from order_2 to order_1.
    void olderConversationAnswerNeverWins()
    {
        const auto state = started();
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(1, u"old"_s)})).delay(300ms);
        QCoro::Task<void> slow = state->_fetchOrders();
        // The start sends three requests, for conversations, groups and blocked users, so the
        // fourth is the slow one. Waiting for it makes sure it was received under the delayed
        // answer before the route changes.
        QVERIFY(backend->waitForRequests(4));
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(2, u"new"_s)}));
        finish(state->_fetchOrders());
        // The slow load must have ended before the comparison, otherwise the test would pass
        // simply because the old answer had not arrived yet.
        finish(std::move(slow));
        QCOMPARE(chatIdsOf(state->_conversations), QStringList{u"order_2"_s});
    }

    // Destroys the state while requests are out. Their coroutines must still come to an end, which
    // the count of running loads shows.
    void closingMidLoad()
    {
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(1, u"mara"_s)})).delay(200ms);
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({})).delay(200ms);
        // Built directly instead of through started(), because the test needs the state while its
        // loads are still running.
        auto state = std::make_unique<RoventoMessagesPageState>();
        QVERIFY(backend->waitForRequests(2));
        state.reset();
        // The counter is static and can therefore still be read after the state is gone. The
        // delayed answers need time to arrive, hence the waiting.
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
    }

    void refreshRunsBothLoads()
    {
        const auto state = started();
        // Drops the requests of the start, so the count at the end covers the refresh alone.
        backend->clearRequests();
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(1, u"mara"_s)})).delay(100ms);
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({QJsonObject{{"groupId", "g"}}})).delay(100ms);
        // Both answers are delayed, so both lists can only be filled here if the refresh waits for
        // both loads and not just for the first to finish.
        finish(state->_refreshData());
        QCOMPARE(state->_conversations.size(), 1);
        QCOMPARE(state->_groups.size(), 1);
        // Pins, deletions and blocked users are not asked again.
        QCOMPARE(backend->requests().size(), 2);
    }

    // --- the list ---

    void listOrder_data()
    {
        // Pinned chats come first, and within the pinned and the unpinned part groups stand before
        // conversations, each in the order received.
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<QStringList>("order");
        // Groups g1, g2; conversations order_1 (mara), order_2 (bob), direct_eve.
        QTest::newRow("none pinned") << QStringList{} << QStringList{}
                                     << QStringList{"g1", "g2", "order_1", "order_2", "direct_eve"};
        QTest::newRow("second conversation pinned") << QStringList{"order_2"} << QStringList{}
                                                    << QStringList{"order_2", "g1", "g2", "order_1", "direct_eve"};
        // The order of pinning does not matter: direct_eve was pinned before g2, yet the group
        // comes first.
        QTest::newRow("group and direct pinned") << QStringList{"direct_eve", "g2"} << QStringList{}
                                                 << QStringList{"g2", "direct_eve", "g1", "order_1", "order_2"};
        // Blocking outweighs pinning. order_2 is pinned, but its partner bob is blocked and the
        // chat is missing from the list.
        QTest::newRow("blocked partner left out") << QStringList{"order_2"} << QStringList{"bob"}
                                                  << QStringList{"g1", "g2", "order_1", "direct_eve"};
    }
    // Works on the pure list function without a state or a backend, with the same groups and
    // conversations in every row.
    void listOrder()
    {
        QFETCH(QStringList, pinned);
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, order);
        const QList<DriverGroupRecord> groups{DriverGroupRecord::fromJson({{"groupId", "g1"}}),
                                              DriverGroupRecord::fromJson({{"groupId", "g2"}})};
        const QList<DriverConversationRecord> conversations{DriverConversationRecord::fromJson(conversation(1, u"mara"_s)),
                                                            DriverConversationRecord::fromJson(conversation(2, u"bob"_s)),
                                                            DriverConversationRecord::fromJson(conversation(0, u"eve"_s))};
        const QList<DriverMessagesRules::ChatListEntry> entries =
            DriverMessagesRules::assembleList(groups, conversations, pinned, QSet<QString>(blocked.cbegin(), blocked.cend()));
        QStringList ids;
        for (const DriverMessagesRules::ChatListEntry &entry : entries) {
            ids << entry.chatId;
            // The flag is checked for every entry as well, since a correct position alone does not
            // prove that it was set.
            QCOMPARE(entry.pinned, pinned.contains(entry.chatId));
        }
        QCOMPARE(ids, order);
    }

    void unreadTotal_data()
    {
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<qint64>("total");
        QTest::newRow("sum") << QJsonArray{conversation(1, u"a"_s, 4), conversation(2, u"b"_s, 3)} << qint64(7);
        QTest::newRow("blocked not counted") << QJsonArray{conversation(1, u"a"_s, 4), conversation(2, u"bob"_s, 3)} << qint64(4);
        // A negative count adds nothing and a number sent as text is read, so -2 and "5" give 5,
        // not 3.
        QTest::newRow("negative and text") << QJsonArray{conversation(1, u"a"_s, -2), QJsonObject{{"message_count", "5"}}}
                                           << qint64(5);
        QTest::newRow("none") << QJsonArray{conversation(1, u"a"_s, 0)} << qint64(0);
    }
    void unreadTotal()
    {
        QFETCH(QJsonArray, entries);
        QFETCH(qint64, total);
        const std::optional<QList<DriverConversationRecord>> records = DriverConversationRecord::listFromJson(entries);
        // Also guards the next line: QVERIFY leaves the test on failure, so an empty optional is
        // never dereferenced.
        QVERIFY(records);
        QCOMPARE(DriverMessagesRules::unreadTotal(*records, {u"bob"_s}), total);
    }

    // Units are rounded down: 23 h 59 min is still "23h". Minutes, hours and days are followed by
    // a plain day and month once the message is old enough.
    void timeLabels_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        // Seen at 2026-07-20 12:00 UTC.
        QTest::newRow("30 s") << "2026-07-20T11:59:30Z" << "Now";
        // A time ahead of the clock, such as one from a server running five minutes fast, must not
        // produce a negative age.
        QTest::newRow("future") << "2026-07-20T12:05:00Z" << "Now";
        QTest::newRow("59 min") << "2026-07-20T11:01:00Z" << "59m";
        QTest::newRow("60 min") << "2026-07-20T11:00:00Z" << "1h";
        QTest::newRow("23 h 59 min") << "2026-07-19T12:01:00Z" << "23h";
        QTest::newRow("6 days") << "2026-07-14T12:00:00Z" << "6d";
        // Day and month are written without leading zeros, and 15:00 UTC is still the 3rd in New
        // York.
        QTest::newRow("8 days, 3 July") << "2026-07-03T15:00:00Z" << "3.7";
        // 01:00 UTC on the 3rd is still the 2nd in New York.
        QTest::newRow("local day") << "2026-07-03T01:00:00Z" << "2.7";
        // The offset has to be applied before the conversion: 10:00 at +02:00 is 08:00 UTC and
        // 04:00 in New York, still the 3rd.
        QTest::newRow("offset") << "2026-07-03T10:00:00+02:00" << "3.7";
        // A value that cannot be read gives an empty label, not an error text or the raw value.
        QTest::newRow("not a date") << "yesterday" << "";
        QTest::newRow("empty") << "" << "";
    }
    void timeLabels()
    {
        QFETCH(QString, value);
        QFETCH(QString, label);
        // The current time is fixed, because every expected age is counted from it.
        fakes.clock->current = QDateTime(QDate(2026, 7, 20), QTime(12, 0), Qt::UTC);
        QCOMPARE(DriverMessagesRules::formatMessageTime(value, fakes.clock->now()), label);
    }

    // Each toggle is written to the preferences at once and reports itself with one banner. The
    // stored list keeps the order of pinning, and unpinning takes out only the one id.
    void pinToggle()
    {
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoMessagesPageState::notice);
        state->_togglePinChat(u"direct_mara"_s);
        state->_togglePinChat(u"order_7"_s);
        QCOMPARE(fakes.preferences->stringList(u"rovento_pinned_chats"_s), QStringList({u"direct_mara"_s, u"order_7"_s}));
        state->_togglePinChat(u"direct_mara"_s);
        QCOMPARE(fakes.preferences->stringList(u"rovento_pinned_chats"_s), QStringList{u"order_7"_s});
        const QList<Banner> shown = bannersOf(banners);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].type, NotificationType::success);
        QCOMPARE(shown[0].text, u"Chat Pinned"_s);
        QCOMPARE(shown[2].type, NotificationType::info);
        QCOMPARE(shown[2].text, u"Chat Unpinned"_s);
    }

    // Opening a chat clears its unread count locally, tells the server and hides the header.
    // Closing it restores the header and reloads the conversations.
    void openingClearsUnreadAndReloadsOnClose()
    {
        // Both conversations belong to order 3 and share the chat id "order_3". Only mara's count
        // may fall to 0, so clearing by chat id alone would be wrong.
        backend->on("GET", "/api/messages/user/:username")
            .reply(200, conversationsReply({conversation(3, u"mara"_s, 4), conversation(3, u"bob"_s, 2)}));
        const auto state = started();
        RoventoMessagesPageHooks::Callback close;
        std::optional<DriverConversationRecord> pushed;
        std::optional<DriverConversationRecord> marked;
        // Takes the place of the real chat page: it keeps the callback so the test can report the
        // closing itself, at a moment of its choosing.
        state->hooks.pushConversationChat = [&](DriverConversationRecord record, bool, RoventoMessagesPageHooks::Callback closed) {
            pushed = record;
            close = closed;
        };
        state->hooks.markReadOnServer = [&](DriverConversationRecord record) { marked = record; };
        state->_showLiquidGlassBottomSheet(state->_conversations[0], true);
        QCOMPARE(state->_conversations[0].messageCount, 0);
        QCOMPARE(state->_conversations[1].messageCount, 2);
        QVERIFY(pushed && marked && marked->partnerName() == u"mara"_s);
        QCOMPARE(state->_conversationOpenCount, 1);
        QVERIFY(state->_isChatOpen);
        QVERIFY(state->_isHeaderHidden);

        backend->clearRequests();
        // The spy must exist before close() is called, or the signal of the reload could be
        // missed.
        QSignalSpy loaded(state.get(), &RoventoMessagesPageState::conversationsLoaded);
        close();
        close();   // a second report of the same closing changes nothing
        QVERIFY(!state->_isChatOpen);
        QVERIFY(!state->_isHeaderHidden);
        QVERIFY(loaded.wait());
        // close() ran twice, yet only one reload may be sent.
        QCOMPARE(backend->requests("GET", u"/api/messages/user/dario"_s).size(), 1);
    }

    // The id of a new group waits in the preferences until the group list has arrived. It is used
    // up by that first list, whether or not the group is in it.
    void newGroupOpensOnceListed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("listed") << "g2" << QStringList{"g2"};
        QTest::newRow("not listed") << "g9" << QStringList{};
    }
    void newGroupOpensOnceListed()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, opened);
        fakes.preferences->setString(u"new_group_to_open"_s, stored);
        // Slower than the fixed second the page once waited.
        backend->on("GET", "/api/rovento-groups/user/:userId")
            .reply(200, groupsReply({QJsonObject{{"groupId", "g1"}}, QJsonObject{{"groupId", "g2"}}}))
            .delay(1200ms);
        // Built directly so that the hook is in place before the delayed group list arrives and
        // the page wants to open the group.
        auto state = std::make_unique<RoventoMessagesPageState>();
        QStringList pushed;
        state->hooks.pushGroupChat = [&](DriverGroupRecord group, bool, RoventoMessagesPageHooks::Callback) {
            pushed << group.groupId;
        };
        QSignalSpy groups(state.get(), &RoventoMessagesPageState::groupsLoaded);
        QVERIFY(groups.wait(5000));
        // Holds for "g9" too, which is not in the list: the key is removed instead of being kept
        // for a later load.
        QVERIFY(!fakes.preferences->contains(u"new_group_to_open"_s));
        QCOMPARE(pushed, opened);
        QCOMPARE(state->_groupChatOpenCount, opened.size());
        // A later load never opens it.
        finish(state->_loadUserGroups());
        QCOMPARE(pushed, opened);
    }

    // --- deleting ---

    void deleteChat_data()
    {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QStringList>("conversations");
        QTest::addColumn<QStringList>("groups");
        // Deleting by order removes the conversations with all its partners, here mara and bob,
        // but not their direct chats.
        QTest::newRow("order, every partner") << "order_5" << QStringList{"direct_mara", "direct_bob", "order_6"}
                                              << QStringList{"g1"};
        // A direct deletion leaves the order conversations with the same partner alone: mara's
        // order_5 and order_6 stay.
        QTest::newRow("direct, that partner") << "direct_mara"
                                              << QStringList{"order_5", "order_5", "direct_bob", "order_6"}
                                              << QStringList{"g1"};
        QTest::newRow("group") << "g1" << QStringList{"order_5", "order_5", "direct_mara", "direct_bob", "order_6"}
                               << QStringList{};
        // No entry matches this id, so both lists stay as they are. It is still stored as deleted,
        // unpinned and reported like the others.
        QTest::newRow("order, not a number") << "order_x"
                                             << QStringList{"order_5", "order_5", "direct_mara", "direct_bob", "order_6"}
                                             << QStringList{"g1"};
    }
    void deleteChat()
    {
        QFETCH(QString, chatId);
        QFETCH(QStringList, conversations);
        QFETCH(QStringList, groups);
        backend->on("GET", "/api/messages/user/:username")
            .reply(200, conversationsReply({conversation(5, u"mara"_s), conversation(5, u"bob"_s), conversation(0, u"mara"_s),
                                            conversation(0, u"bob"_s), conversation(6, u"mara"_s)}));
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({QJsonObject{{"groupId", "g1"}}}));
        // The chat to delete is pinned along with another, to show that deleting removes its own
        // pin and nothing else.
        fakes.preferences->setStringList(u"rovento_pinned_chats"_s, {chatId, u"order_6"_s});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoMessagesPageState::notice);
        backend->clearRequests();
        state->_deleteChat(chatId);
        QCOMPARE(chatIdsOf(state->_conversations), conversations);
        QCOMPARE(groupIdsOf(state->_groups), groups);
        QCOMPARE(fakes.preferences->stringList(u"rovento_deleted_chats"_s), QStringList{chatId});
        QCOMPARE(fakes.preferences->stringList(u"rovento_pinned_chats"_s), QStringList{u"order_6"_s});
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners)[0].text, u"Chat Deleted"_s);
        // Nothing is sent: the chat stays on the server.
        QCOMPARE(backend->requests().size(), 0);
    }

    // The question is put through a hook that stores the answer callback. A "no" leaves the list
    // unchanged, and the next attempt has to ask again.
    void cardDeleteAsksFirst()
    {
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(5, u"mara"_s)}));
        const auto state = started();
        std::function<void(bool)> answer;
        state->hooks.showDeleteConfirmation = [&](bool, std::function<void(bool)> answered) { answer = answered; };
        state->deleteChatAfterConfirmation(u"order_5"_s, true);
        QVERIFY(answer);
        answer(false);
        QCOMPARE(state->_conversations.size(), 1);
        state->deleteChatAfterConfirmation(u"order_5"_s, true);
        answer(true);
        QVERIFY(state->_conversations.isEmpty());
    }

    // --- blocking ---

    void blockAndUnblock_data()
    {
        // Success is judged differently for the two actions: blocking accepts 200 and 201,
        // unblocking only 200. On failure the local set stays as it was before the request.
        QTest::addColumn<bool>("block");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("blockedAfter");
        QTest::addColumn<QString>("banner");
        QTest::newRow("block 200") << true << 200 << true << "Mara has been blocked";
        QTest::newRow("block 201") << true << 201 << true << "Mara has been blocked";
        QTest::newRow("block 500") << true << 500 << false << "Failed To Block User";
        QTest::newRow("unblock 200") << false << 200 << false << "Mara has been unblocked";
        // The same status that confirms a block counts as a failure here, so mara stays blocked.
        QTest::newRow("unblock 201") << false << 201 << true << "Failed To Unblock User";
        QTest::newRow("unblock 404") << false << 404 << true << "Failed To Unblock User";
    }
    void blockAndUnblock()
    {
        QFETCH(bool, block);
        QFETCH(int, status);
        QFETCH(bool, blockedAfter);
        QFETCH(QString, banner);
        backend->on("GET", "/api/messages/user/:username")
            .reply(200, conversationsReply({conversation(1, u"mara"_s), conversation(2, u"mara"_s), conversation(3, u"bob"_s)}));
        const auto state = started();
        if (!block)
            state->_blockedUsers.insert(u"mara"_s);
        const QString path = block ? u"/api/blocked-users/block"_s : u"/api/blocked-users/unblock"_s;
        backend->on("POST", path).reply(status, QJsonObject{});
        QSignalSpy banners(state.get(), &RoventoMessagesPageState::notice);
        finish(block ? state->_blockUser(u"mara"_s, u"Mara"_s) : state->_unblockUser(u"mara"_s, u"Mara"_s));

        const QList<FakeRequest> sent = backend->requests("POST", path);
        QCOMPARE(sent.size(), 1);
        // QJsonObject sorts its keys and would put blocked_id first, and comparing two objects
        // says nothing about order. The sequence of the keys sent is therefore checked separately
        // from the values.
        QCOMPARE(sent[0].jsonKeys(), (QStringList{u"blocker_id"_s, u"blocked_id"_s}));
        // The request carries the user name "mara"; the display name "Mara" is used only in the
        // banner.
        QCOMPARE(sent[0].jsonObject(), (QJsonObject{{"blocker_id", "dario"}, {"blocked_id", "mara"}}));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(state->_isUserBlocked(u"mara"_s), blockedAfter);
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners)[0].text, banner);
        // A blocked partner's conversations leave the list at once, all of them.
        const QList<DriverMessagesRules::ChatListEntry> listed =
            DriverMessagesRules::assembleList({}, state->_conversations, {}, state->_blockedUsers);
        // Two of the three conversations are with mara, so 1 remains while she is blocked and 3
        // otherwise.
        QCOMPARE(listed.size(), blockedAfter ? 1 : 3);
    }

    // Goes through the sheet twice, since the first choice changes what the second sheet offers:
    // after the block it has to show the partner as blocked.
    void optionsSheet()
    {
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({conversation(1, u"mara"_s)}));
        backend->on("POST", "/api/blocked-users/block").reply(200, QJsonObject{});
        const auto state = started();
        // Starts as true, the opposite of what is expected, so the check below fails if the hook
        // is never called.
        bool offeredBlocked = true;
        std::function<void(RoventoMessagesPageHooks::ChatOption)> choose;
        state->hooks.showChatOptionsSheet = [&](bool, QString, bool blocked, std::function<void(RoventoMessagesPageHooks::ChatOption)> chosen) {
            offeredBlocked = blocked;
            choose = chosen;
        };
        int closedChatPage = 0;
        state->_showChatOptionsBottomSheet(true, u"mara"_s, u"Mara"_s, u"order_1"_s, [&] { ++closedChatPage; });
        QVERIFY(!offeredBlocked);
        choose(RoventoMessagesPageHooks::ChatOption::ToggleBlock);
        // The block takes effect only once the server has answered, hence the waiting instead of a
        // direct check.
        QVERIFY(waitUntil([&] { return state->_isUserBlocked(u"mara"_s); }));
        // Blocking leaves the chat page open; only deleting the chat, further down, closes it.
        QCOMPARE(closedChatPage, 0);

        state->_showChatOptionsBottomSheet(true, u"mara"_s, u"Mara"_s, u"order_1"_s, [&] { ++closedChatPage; });
        QVERIFY(offeredBlocked);
        choose(RoventoMessagesPageHooks::ChatOption::DeleteChat);
        QCOMPARE(closedChatPage, 1);
        QVERIFY(state->_deletedChats.contains(u"order_1"_s));
    }

    // --- profiles ---

    void oneLookUpPerKey()
    {
        // The key is made of id and type together. Two callers with the same key share one pending
        // look-up, while the same id under another type gets its own request.
        const auto state = started();
        // The delay keeps the first look-up running while the second is asked for, so the sharing
        // is tested and not just the cache.
        backend->on("GET", "/api/users/profile/:id")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"first_name", "Mara"}, {"username", "mara"}}}})
            .delay(100ms);
        QSignalSpy changed(state.get(), &RoventoMessagesPageState::profileChanged);
        const QSharedPointer<PendingProfile> first = state->_getProfileFuture(u"mara"_s, u"ravevidi"_s);
        const QSharedPointer<PendingProfile> second = state->_getProfileFuture(u"mara"_s, u"ravevidi"_s);
        const QSharedPointer<PendingProfile> other = state->_getProfileFuture(u"mara"_s, u"user"_s);
        QCOMPARE(first, second);
        QVERIFY(first != other);
        const std::optional<DriverChatProfile> profile = resultOf(first->wait());
        QVERIFY(profile);
        QCOMPARE(profile->firstName, u"Mara"_s);
        QCOMPARE(profile->userType, u"Ravevidi"_s);
        QVERIFY(resultOf(other->wait()));
        QCOMPARE(backend->requests("GET", u"/api/users/profile/mara"_s).size(), 2);   // one per key
        QVERIFY(state->profileFor(u"mara"_s, u"ravevidi"_s));
        // One signal for each key, not for each caller: three calls, two keys, two signals.
        QCOMPARE(changed.count(), 2);
        // Asked again: answered from the cache.
        QVERIFY(resultOf(state->_getProfileFuture(u"mara"_s, u"ravevidi"_s)->wait()));
        QCOMPARE(backend->requests("GET", u"/api/users/profile/mara"_s).size(), 2);
    }

    // The form of the id picks the pair of paths, by e-mail or by name, and the type picks which
    // table is asked first. "rovento" and "driver" begin with the driver table, the other types
    // used here with the users table; the second table is asked only if the first has nothing.
    void lookUpChain_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("found");     // paths that answer 200
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("table");         // empty: none found
        QTest::newRow("e-mail, users") << "m@x.io" << "ravevidi" << QStringList{"/api/users/profile-by-email/m@x.io"}
                                       << QStringList{"/api/users/profile-by-email/m@x.io"} << "Ravevidi";
        QTest::newRow("e-mail, then driver by e-mail")
            << "m@x.io" << "user" << QStringList{"/api/driver/user-data-by-email/m@x.io"}
            << QStringList{"/api/users/profile-by-email/m@x.io", "/api/driver/user-data-by-email/m@x.io"} << "Driver";
        QTest::newRow("driver first") << "rita" << "rovento" << QStringList{"/api/driver/user-data/rita"}
                                      << QStringList{"/api/driver/user-data/rita"} << "Driver";
        // The resulting type names the table that answered, not the type asked for: "driver" was
        // requested, but the users table had the entry.
        QTest::newRow("driver, then users") << "rita" << "driver" << QStringList{"/api/users/profile/rita"}
                                            << QStringList{"/api/driver/user-data/rita", "/api/users/profile/rita"}
                                            << "Ravevidi";
        QTest::newRow("customer nowhere") << "ghost" << "customer" << QStringList{}
                                          << QStringList{"/api/users/profile/ghost", "/api/driver/user-data/ghost"} << "";
    }
    void lookUpChain()
    {
        QFETCH(QString, id);
        QFETCH(QString, type);
        QFETCH(QStringList, found);
        QFETCH(QStringList, asked);
        QFETCH(QString, table);
        const auto state = started();
        backend->clearRequests();
        // All four paths are registered and answer 404 unless the row lists them, so a request to
        // a wrong path is recorded and shows up in the comparison.
        for (const QString &pattern : {u"/api/users/profile/:id"_s, u"/api/users/profile-by-email/:id"_s,
                                      u"/api/driver/user-data/:id"_s, u"/api/driver/user-data-by-email/:id"_s}) {
            // The list is captured by value because the handler runs later, whenever a request
            // comes in.
            backend->on("GET", pattern).handle([found](const FakeRequest &request) {
                if (!found.contains(request.path))
                    return FakeResponse::json(404, QJsonObject{{"success", false}});
                // The profile is wrapped in "user" here and in "data" in oneLookUpPerKey(); both
                // forms have to be understood.
                return FakeResponse::json(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"username", "x"}}}});
            });
        }
        const std::optional<DriverChatProfile> profile = resultOf(state->_getProfileFuture(id, type)->wait());
        QStringList paths;
        for (const FakeRequest &request : backend->requests())
            paths << request.path;
        // Compares the order as well, and shows that the chain stops at the first hit.
        QCOMPARE(paths, asked);
        QCOMPARE(profile.has_value(), !table.isEmpty());
        if (profile)
            QCOMPARE(profile->userType, table);
        // Not found is not asked again until the list reloads.
        resultOf(state->_getProfileFuture(id, type)->wait());
        QCOMPARE(backend->requests().size(), asked.size());
        finish(state->_fetchOrders());
        // Comes after the reload so that the reload's own request is not counted.
        backend->clearRequests();
        resultOf(state->_getProfileFuture(id, type)->wait());
        // The whole chain runs again in every row, including those where a profile was found: a
        // reload clears hits as well as misses.
        QCOMPARE(backend->requests().size(), asked.size());
    }

    // The tables follow different rules. For a driver the first key that is not null decides, even
    // if it is empty; for users empty values and data paths are passed over and the search goes
    // on.
    void profilePictures_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<bool>("driverTable");
        QTest::addColumn<QString>("picture");   // empty: none
        QTest::newRow("driver, first key") << QJsonObject{{"profileImage", "a.png"}, {"profilePic", "b.png"}} << true << "a.png";
        // The empty text ends the search, so the usable second picture is not taken and the driver
        // has none.
        QTest::newRow("driver, empty stops") << QJsonObject{{"profileImage", ""}, {"profilePic", "https://x/b.png"}} << true << "";
        QTest::newRow("driver, null skipped") << QJsonObject{{"profileImage", QJsonValue::Null}, {"profilePic", "b.png"}} << true
                                              << "b.png";
        QTest::newRow("users, logo first") << QJsonObject{{"ravevidiLogo", "logo.png"}, {"profilePic", "p.png"}} << false << "logo.png";
        QTest::newRow("users, data path skipped")
            << QJsonObject{{"profilePic", "/uploads/data:image/x"}, {"profilePicture", "pp.png"}} << false << "pp.png";
        QTest::newRow("users, empty profilePic") << QJsonObject{{"profilePic", ""}, {"profile_image", "pi.png"}} << false << "pi.png";
        QTest::newRow("users, last key") << QJsonObject{{"profileImage", "last.png"}} << false << "last.png";
        QTest::newRow("none") << QJsonObject{} << false << "";
    }
    void profilePictures()
    {
        QFETCH(QJsonObject, user);
        QFETCH(bool, driverTable);
        QFETCH(QString, picture);
        const auto table = driverTable ? DriverChatProfile::Table::Driver : DriverChatProfile::Table::Users;
        const std::optional<QString> found = DriverChatProfile::fromUser(user, table).profilePicture;
        QCOMPARE(found.value_or(QString()), picture);
        // value_or() makes a missing picture and an empty one look alike. This check demands that
        // an empty text is never handed on as a picture.
        QCOMPARE(found.has_value(), !picture.isEmpty());
    }

    // Only the number 1 and a real true set the flag. Text is not converted, in contrast to order
    // ids and unread counts, where numbers sent as text are read.
    void businessFlag_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("business");
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("\"1\"") << QJsonValue(u"1"_s) << false;
        QTest::newRow("0") << QJsonValue(0) << false;
    }
    void businessFlag()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, business);
        QCOMPARE(DriverChatProfile::fromUser({{"isRavevidi", value}}, DriverChatProfile::Table::Users).isRavevidi, business);
    }

    void lookUpOutlivedByState()
    {
        auto state = started();
        backend->on("GET", "/api/users/profile/:id").reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{}}}).delay(200ms);
        // The test holds its own share of the pending look-up, so the object can still be asked
        // after the state is gone.
        const QSharedPointer<PendingProfile> pending = state->_getProfileFuture(u"mara"_s, u"user"_s);
        // Three requests come from the start and the fourth is the look-up, so the state is
        // destroyed while the answer is certainly outstanding.
        QVERIFY(backend->waitForRequests(4));
        state.reset();
        // The waiter hears "not found" rather than waiting for ever.
        QVERIFY(pending->isFinished());
        QVERIFY(!pending->result());
    }
};

// Runs with a QCoreApplication: there is an event loop for the network and timers, but no display
// is needed. The .moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDriverMessages)
#include "tst_driver_messages.moc"
