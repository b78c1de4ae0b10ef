// The message record and the rules of the merchant's message store, without a window or a
// network: aliases and the normalised form, conversation ids for every kind of order id, the
// user's name forms, skipped senders, unread counts, the order of the conversations, pins,
// chats hidden on this machine, and what the cache keeps.
#include "modules/ravevidi/messenger/message_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records are built through fromJson, so each test also passes through the reader the store relies
// on. The arguments win over `extra`: sender and receiver are put in without a check, order id and
// time only when given. Mind the difference for the order id: leaving it out gives a record
// without the key, while `{}` is a default QJsonValue and writes an explicit null.
MessageRecord message(const QString &sender, const QString &receiver, const QJsonValue &orderId = QJsonValue::Undefined,
                      const QString &sentAt = QString(), QJsonObject extra = {})
{
    extra.insert(u"sender"_s, sender);
    extra.insert(u"receiver"_s, receiver);
    // Undefined must not be inserted: QJsonObject would take that as a removal and drop an
    // order_id that came in with `extra`.
    if (!orderId.isUndefined())
        extra.insert(u"order_id"_s, orderId);
    // Without a time the key is left out instead of written empty, so a time field in `extra`,
    // such as created_at, is the one that gets read.
    if (!sentAt.isEmpty())
        extra.insert(u"sentAt"_s, sentAt);
    // A default text such as "Ben → Anna Berg" lets a failing comparison name the message it is
    // about.
    if (!extra.contains("message"_L1))
        extra.insert(u"message"_s, sender + u" → "_s + receiver);
    return MessageRecord::fromJson(extra);
}

// The order is kept, so comparing with a list of ids checks the sorting as well as which
// conversations exist.
QStringList idsOf(const QList<ConversationRecord> &conversations)
{
    QStringList ids;
    for (const ConversationRecord &c : conversations)
        ids << c.id;
    return ids;
}

// Two words on purpose: the name forms are built from the whole name and from its first word, and
// tests below address the user as "anna" or "anna1".
const QString user = u"Anna Berg"_s;

} // namespace

// The grouping table has a QList<MessageRecord> column, which QFETCH reads by its metatype. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MessageRecord)

class TestMessageStore : public QObject {
    Q_OBJECT

private slots:
    void recordReadsAliasesAndDefaults()
    {
        // An empty object is valid input: the kinds fall back to defaults, and without an order id
        // the message belongs to a direct chat.
        const MessageRecord bare = MessageRecord::fromJson({});
        QCOMPARE(bare.messageType, u"text"_s);
        QCOMPARE(bare.type, u"user"_s);
        QCOMPARE(bare.senderType, u"user"_s);
        QCOMPARE(bare.receiverType, u"user"_s);
        QVERIFY(!bare.isRead);
        QVERIFY(bare.isDirectChat());

        const MessageRecord aliased = MessageRecord::fromJson(QJsonObject{
            {"message_text", "only the alias"}, {"created_at", "2024-05-01T09:05:00Z"}, {"file_url", "  /uploads/a.png "},
            {"message_type", "IMAGE"}, {"isRead", 1}, {"id", "m-7"}, {"sender", 42}});
        QCOMPARE(aliased.text, u"only the alias"_s);
        QCOMPARE(aliased.sentAt, u"2024-05-01T09:05:00Z"_s);
        // The blanks around the address are trimmed, the kind is lower-cased and the number 1
        // counts as read.
        QCOMPARE(aliased.fileUrl, u"/uploads/a.png"_s);
        QCOMPARE(aliased.messageType, u"image"_s);
        QVERIFY(aliased.isRead);
        // The id keeps its JSON type, hence the comparison with a QJsonValue; the sender is turned
        // into text, so the number 42 becomes "42".
        QCOMPARE(aliased.id, QJsonValue(u"m-7"_s));
        QCOMPARE(aliased.sender, u"42"_s);

        // `message` wins over its alias; the text "true" is no read mark.
        const MessageRecord both = MessageRecord::fromJson(
            QJsonObject{{"message", "first"}, {"message_text", "second"}, {"isRead", "true"}, {"sender", QJsonArray{}}});
        QCOMPARE(both.text, u"first"_s);
        QVERIFY(!both.isRead);
        // An array is no name: it reads as an empty sender and does not make the whole record
        // fail.
        QVERIFY(both.sender.isEmpty());
    }

    void normalisedFormHasExactlyTheEighteenKeys()
    {
        const MessageRecord record = MessageRecord::fromJson(QJsonObject{
            {"id", 5}, {"sender", "a"}, {"message_text", "hi"}, {"fileUrl", "x.pdf"}, {"extra", "dropped"}, {"order_id", "42"}});
        const QJsonObject json = record.toJson();
        QStringList keys = json.keys();
        QStringList expected = MessageRecord::normalizedKeys();
        // Both lists are sorted because only the set of keys matters here, not the order in which
        // normalizedKeys() lists them.
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
        // The text came in under the alias alone and goes out under both names, so a reader of
        // either one finds it.
        QCOMPARE(json.value("message"_L1), QJsonValue(u"hi"_s));
        QCOMPARE(json.value("message_text"_L1), QJsonValue(u"hi"_s));
        QCOMPARE(json.value("file_url"_L1), QJsonValue(u"x.pdf"_s));
        // An order id given as text stays text; turning it into the number 42 would make the
        // record differ when read back.
        QCOMPARE(json.value("order_id"_L1), QJsonValue(u"42"_s));
        // Missing values are written as null, not left out. The check tells the two apart, since
        // value() gives Undefined for an absent key and isNull() is false for that.
        QVERIFY(json.value("receiver"_L1).isNull());
        QVERIFY(json.value("file_size"_L1).isNull());
        QCOMPARE(json.value("isRead"_L1), QJsonValue(false));
        // Read back, it is the same record.
        QCOMPARE(MessageRecord::fromJson(json), record);
    }

    void orderIdsGiveIdsAndRouting_data()
    {
        QTest::addColumn<QJsonValue>("orderId");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("sendsToOrderChat");
        QTest::addColumn<qint64>("asNumber");   // -1: none
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << u"personal_ben"_s << false << qint64(-1);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << u"personal_ben"_s << false << qint64(-1);
        QTest::newRow("0") << QJsonValue(0) << u"personal_ben"_s << false << qint64(0);
        // The one place where number and text part ways: 0 means the direct chat, while "0" makes
        // a conversation of its own. Neither is sent to an order chat, and both read as the number
        // 0.
        QTest::newRow("\"0\"") << QJsonValue(u"0"_s) << u"order_0_ben"_s << false << qint64(0);
        QTest::newRow("42") << QJsonValue(42) << u"order_42_ben"_s << true << qint64(42);
        QTest::newRow("\"42\"") << QJsonValue(u"42"_s) << u"order_42_ben"_s << true << qint64(42);
        // An id that is no number still has its order chat, so routing must not depend on
        // orderIdNumber().
        QTest::newRow("\"A-7\"") << QJsonValue(u"A-7"_s) << u"order_A-7_ben"_s << true << qint64(-1);
    }
    void orderIdsGiveIdsAndRouting()
    {
        QFETCH(QJsonValue, orderId);
        QFETCH(QString, conversation);
        QFETCH(bool, sendsToOrderChat);
        QFETCH(qint64, asNumber);
        const MessageRecord record = message(u"Ben"_s, user, orderId);
        // The partner's name goes into the id in lower case: "Ben" with order 42 gives
        // order_42_ben.
        QCOMPARE(MessageStore::conversationId(record, u"Ben"_s), conversation);
        QCOMPARE(MessageRecord::sendsToOrderChat(record.orderId), sendsToOrderChat);
        const std::optional<qint64> number = MessageRecord::orderIdNumber(record.orderId);
        QCOMPARE(number.value_or(-1), asNumber);
    }

    void nameFormsOfTheUser()
    {
        // The order is part of the result: the whole name, the same with 1, both in lower case,
        // then the same four for the first word.
        QCOMPARE(MessageStore::currentUserVariations(user),
                 (QStringList{u"Anna Berg"_s, u"Anna Berg1"_s, u"anna berg"_s, u"anna berg1"_s, u"Anna"_s, u"Anna1"_s,
                              u"anna"_s, u"anna1"_s}));
        // With a single word the first word equals the whole name. Place 4 still exists, so
        // duplicates are not taken out of the list.
        QCOMPARE(MessageStore::currentUserVariations(u"solo"_s).at(4), u"solo"_s);
    }

    void groupingKeepsTheUsersConversations_data()
    {
        QTest::addColumn<QList<MessageRecord>>("messages");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("others");
        const QString t = u"2024-05-01T10:00:00Z"_s;
        // All three messages carry the same time, so the expected ids also show that chats with
        // equal times stay in the order they first appear.
        QTest::newRow("0 and absent share the direct chat; 42 its own")
            << QList<MessageRecord>{message(u"Ben"_s, user, 0, t), message(user, u"Ben"_s, QJsonValue::Undefined, t),
                                    message(u"Ben"_s, user, 42, t)}
            << QStringList{u"personal_ben"_s, u"order_42_ben"_s} << QStringList{u"Ben"_s, u"Ben"_s};
        // The id is built in lower case, which joins the two; the name on show is the one from the
        // first message in the list.
        QTest::newRow("letter case: one chat, first writing kept")
            << QList<MessageRecord>{message(u"Ben"_s, user, {}, t), message(u"ben"_s, user, {}, t)}
            << QStringList{u"personal_ben"_s} << QStringList{u"Ben"_s};
        QTest::newRow("the user's first word in lower case + 1 counts as the user")
            << QList<MessageRecord>{message(u"Cleo"_s, u"anna1"_s, {}, t)} << QStringList{u"personal_cleo"_s}
            << QStringList{u"Cleo"_s};
        // The name rovento is skipped on either side and in any letter case. A system account is
        // skipped here as the sender, and the next row shows that as receiver it is not.
        QTest::newRow("between others, rovento and system senders are skipped")
            << QList<MessageRecord>{message(u"Ben"_s, u"Cleo"_s, {}, t), message(u"rovento_driver"_s, user, {}, t),
                                    message(user, u"RoVeNtO"_s, {}, t), message(u"System Bot"_s, user, {}, t)}
            << QStringList{} << QStringList{};
        QTest::newRow("a message to a system account stays")
            << QList<MessageRecord>{message(user, u"system-desk"_s, {}, t)} << QStringList{u"personal_system-desk"_s}
            << QStringList{u"system-desk"_s};
    }
    void groupingKeepsTheUsersConversations()
    {
        QFETCH(QList<MessageRecord>, messages);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, others);
        const QList<ConversationRecord> conversations = MessageStore::groupConversations(messages, user, {});
        QCOMPARE(idsOf(conversations), ids);
        QStringList names;
        for (const ConversationRecord &c : conversations)
            names << c.otherPerson;
        // The names come in the order of the ids, so each is checked against its own conversation.
        QCOMPARE(names, others);
    }

    void latestMessageAndUnreadCounts()
    {
        const QList<MessageRecord> messages{
            message(u"Ben"_s, user, {}, u"2024-05-01T10:00:00Z"_s, {{"message", "older"}}),
            message(u"Ben"_s, user, {}, u"2024-05-01T12:00:00Z"_s, {{"message", "newest"}, {"isRead", true}}),
            message(u"Ben"_s, u"anna"_s, {}, u"2024-05-01T12:00:00Z"_s, {{"message", "same time, later in the list"}}),
            message(user, u"Ben"_s, {}, QString(), {{"message", "no time"}}),
            message(u"Ben"_s, u"anna1"_s, {}, u"2024-05-01T11:00:00Z"_s, {{"isRead", 1}}),
            message(u"Ben"_s, u"Anna Berg1"_s, {}, u"2024-05-01T09:00:00Z"_s, {{"isRead", "true"}}),
        };
        const QList<ConversationRecord> conversations = MessageStore::groupConversations(messages, user, {});
        QCOMPARE(conversations.size(), 1);
        const ConversationRecord &ben = conversations.first();
        // Two messages share 12:00, and the earlier one in the list wins. The message without a
        // time never replaces one that has a time, though it stands later in the list.
        QCOMPARE(ben.lastMessage, u"newest"_s);
        QCOMPARE(ben.lastMessageTime, u"2024-05-01T12:00:00Z"_s);
        // The user's own message, the untimed one and those addressed to other name forms all land
        // in the one chat with Ben.
        QCOMPARE(ben.messages.size(), 6);
        // Unread and addressed to a name form: "older", "same time…" (to "anna"), the "true" one.
        QCOMPARE(ben.unreadCount, 3);
        QCOMPARE(MessageStore::unreadTotal(conversations), 3);
    }

    // A badge counts what the merchant has neither seen in the open chat nor answered since.
    void readOrAnsweredChatsLoseTheirBadge_data()
    {
        QTest::addColumn<QString>("answeredAt");   // empty: no answer; "-": an answer without a time
        QTest::addColumn<QString>("readUpTo");     // empty: never opened
        QTest::addColumn<int>("unread");
        QTest::newRow("neither") << QString() << QString() << 2;
        // The answer at 11:00 covers the message of 10:00 but not the one of 12:00, which leaves
        // 1.
        QTest::newRow("answered in between") << u"2024-05-01T11:00:00Z"_s << QString() << 1;
        QTest::newRow("answered after both") << u"2024-05-01T12:30:00Z"_s << QString() << 0;
        // An answer without a time cannot be placed after any message, so it clears nothing and
        // both stay unread.
        QTest::newRow("an answer without a time") << u"-"_s << QString() << 2;
        // The mark is inclusive: the message of exactly 10:00 counts as seen and the one of 12:00
        // remains.
        QTest::newRow("read up to the first") << QString() << u"2024-05-01T10:00:00Z"_s << 1;
        QTest::newRow("read up to the last") << QString() << u"2024-05-01T12:00:00Z"_s << 0;
    }
    void readOrAnsweredChatsLoseTheirBadge()
    {
        QFETCH(QString, answeredAt);
        QFETCH(QString, readUpTo);
        QFETCH(int, unread);
        // Cleo's message is older than every answer and mark in the table, so it would lose its
        // badge if either were applied across chats.
        QList<MessageRecord> messages{message(u"Ben"_s, user, {}, u"2024-05-01T10:00:00Z"_s),
                                      message(u"Ben"_s, user, {}, u"2024-05-01T12:00:00Z"_s),
                                      message(u"Cleo"_s, user, {}, u"2024-05-01T09:00:00Z"_s)};
        if (!answeredAt.isEmpty())
            messages << message(user, u"Ben"_s, {}, answeredAt == "-"_L1 ? QString() : answeredAt);
        ReadMarks read;
        if (!readUpTo.isEmpty())
            read.markRead(u"personal_ben"_s, {message(u"Ben"_s, user, {}, readUpTo)});
        // The arguments after the user are the pins, the hidden chats and the read marks; the
        // first two are empty here.
        const QList<ConversationRecord> conversations = MessageStore::groupConversations(messages, user, {}, {}, read);
        QCOMPARE(conversations.size(), 2);
        // Ben's latest message is from 12:00 or later and Cleo's from 09:00, which is what makes
        // first() and last() below the right chats.
        QCOMPARE(conversations.first().id, u"personal_ben"_s);
        QCOMPARE(conversations.first().unreadCount, unread);
        QCOMPARE(conversations.last().unreadCount, 1);   // another chat keeps its own badge
    }

    void readMarksAreKeptPerUserAndNeverMoveBack()
    {
        ReadMarks anna;
        // The newest message stands first, so the mark must come from the latest time and not from
        // the last entry of the list.
        anna.markRead(u"personal_ben"_s, {message(u"Ben"_s, user, {}, u"2024-05-01T12:00:00Z"_s),
                                          message(u"Ben"_s, user, {}, u"2024-05-01T10:00:00Z"_s)});
        // Reading up to 11:00 after noon was already reached must leave the mark at noon;
        // otherwise messages already seen would count as unread again.
        anna.markRead(u"personal_ben"_s, {message(u"Ben"_s, user, {}, u"2024-05-01T11:00:00Z"_s)});
        anna.markRead(u"personal_cleo"_s, {message(u"Cleo"_s, user)});   // nothing timed: no mark
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        // Comparing the whole hash also proves that no entry was made for Cleo.
        QCOMPARE(anna.readUpTo, (QHash<QString, QDateTime>{{u"personal_ben"_s, noon}}));
        // Read marks are written into a text that HiddenChats returned, so the two writers have to
        // get along in one stored text.
        const QString stored = ReadMarks::withUser(HiddenChats::withUser(QString(), u"carl"_s, {}), user, anna);
        // The user is looked up without regard to letter case: stored as "Anna Berg", found as
        // "anna berg".
        QCOMPARE(ReadMarks::forUser(stored, u"anna berg"_s).readUpTo, anna.readUpTo);
        QVERIFY(ReadMarks::forUser(stored, u"carl"_s).readUpTo.isEmpty());
        // Text that cannot be parsed reads as no marks at all.
        QVERIFY(ReadMarks::forUser(u"[1"_s, user).readUpTo.isEmpty());
    }

    void orderPinsFirstThenNewest()
    {
        const QList<MessageRecord> messages{
            message(u"Old"_s, user, {}, u"2024-05-01T08:00:00Z"_s),
            message(u"Untimed"_s, user),
            message(u"New"_s, user, {}, u"2024-05-02T08:00:00+02:00"_s),
            message(u"Garbled"_s, user, {}, u"yesterday"_s),
            message(u"Mid"_s, user, {}, u"2024-05-01T09:00:00Z"_s),
        };
        // "yesterday" is no time and ranks with the missing one: both come after every timed chat,
        // in the order of the list. The newest is 08:00+02:00 on the second of May, which is 06:00
        // UTC.
        QCOMPARE(idsOf(MessageStore::groupConversations(messages, user, {})),
                 (QStringList{u"personal_new"_s, u"personal_mid"_s, u"personal_old"_s, u"personal_untimed"_s,
                              u"personal_garbled"_s}));
        // Pinned ones first, by their latest message between themselves; a pin of a chat that
        // no longer exists changes nothing.
        const QStringList pins{u"personal_untimed"_s, u"personal_old"_s, u"personal_mid"_s, u"personal_gone"_s};
        // The order of the pin list has no effect: mid (09:00) precedes old (08:00), and the
        // untimed chat comes last of the pinned but still before the unpinned ones.
        QCOMPARE(idsOf(MessageStore::groupConversations(messages, user, pins)),
                 (QStringList{u"personal_mid"_s, u"personal_old"_s, u"personal_untimed"_s, u"personal_new"_s,
                              u"personal_garbled"_s}));
    }

    // Times written with other offsets are compared as moments, not as text: 09:30+02:00 is
    // 07:30 UTC, before 08:00Z.
    void latestAndOrderFollowTheMoment()
    {
        const QList<MessageRecord> messages{
            message(u"Ben"_s, user, {}, u"2024-05-01T08:00:00Z"_s, {{"message", "eight UTC"}}),
            message(u"Ben"_s, user, {}, u"2024-05-01T09:30:00+02:00"_s, {{"message", "half past seven UTC"}}),
            message(u"Cleo"_s, user, {}, u"2024-05-01T03:45:00-04:00"_s, {{"message", "quarter to eight UTC"}}),
            message(u"Dora"_s, user, {}, u"2024-05-01T10:15:00+02:00"_s, {{"message", "quarter past eight UTC"}}),
        };
        const QList<ConversationRecord> conversations = MessageStore::groupConversations(messages, user, {});
        QCOMPARE(idsOf(conversations), (QStringList{u"personal_dora"_s, u"personal_ben"_s, u"personal_cleo"_s}));
        // As text 09:30 sorts after 08:00, so a comparison of strings would pick the other message
        // here.
        QCOMPARE(conversations.at(1).lastMessage, u"eight UTC"_s);
        // The time is handed on as the message wrote it.
        QCOMPARE(conversations.at(1).lastMessageTime, u"2024-05-01T08:00:00Z"_s);
    }

    void hiddenChatsStayHiddenUntilANewerMessage()
    {
        HiddenChats hidden;
        // The key is the partner's name, not a conversation id, so one entry covers the direct
        // chat and every order chat with Ben.
        hidden.deleted.insert(u"Ben"_s, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        const QList<MessageRecord> messages{
            message(u"Ben"_s, user, 42, u"2024-05-01T11:00:00Z"_s),
            message(user, u"Ben"_s, {}, u"2024-05-01T11:30:00Z"_s),
            message(u"Ben"_s, user, {}, QString()),
            message(u"ben"_s, user, 7, u"2024-05-01T11:00:00Z"_s),   // written differently: another partner
            message(u"Cleo"_s, user, {}, u"2024-05-01T11:00:00Z"_s),
        };
        // Ben's order 42 and direct chat have nothing after noon and stay hidden; his message
        // without a time does not bring the chat back. The two chats left share 11:00 and keep the
        // order of the list.
        QCOMPARE(idsOf(MessageStore::groupConversations(messages, user, {}, hidden)),
                 (QStringList{u"order_7_ben"_s, u"personal_cleo"_s}));
        QList<MessageRecord> later = messages;
        // 14:00+01:00 is 13:00 UTC, an hour after the deletion. It brings back the direct chat
        // alone, because order 42 still has nothing newer than 11:00.
        later << message(u"Ben"_s, user, {}, u"2024-05-01T14:00:00+01:00"_s);
        QCOMPARE(idsOf(MessageStore::groupConversations(later, user, {}, hidden)),
                 (QStringList{u"personal_ben"_s, u"order_7_ben"_s, u"personal_cleo"_s}));

        // Clearing works on all partners, so Cleo's chat goes too without an entry of its own.
        // 13:30 lies after the newest message (13:00 UTC), hence nothing is left.
        hidden.clearedAt = QDateTime(QDate(2024, 5, 1), QTime(13, 30), Qt::UTC);
        QCOMPARE(MessageStore::groupConversations(later, user, {}, hidden).size(), 0);
    }

    void hiddenChatsAreKeptPerUser()
    {
        HiddenChats anna;
        anna.deleted.insert(u"Ben"_s, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        HiddenChats carl;
        carl.clearedAt = QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
        // withUser takes the stored text and returns a new one; the second call must be given the
        // result of the first, or Anna's entry would be lost.
        QString stored = HiddenChats::withUser(QString(), user, anna);
        stored = HiddenChats::withUser(stored, u"carl"_s, carl);
        // Letter case does not matter for the user, while the partner's name inside the entry is
        // found again as it was written.
        const HiddenChats read = HiddenChats::forUser(stored, u"ANNA BERG"_s);
        QCOMPARE(read.deleted.value(u"Ben"_s), anna.deleted.value(u"Ben"_s));
        // Carl's clearing must not show up for another user of the same machine.
        QVERIFY(!read.clearedAt);
        QCOMPARE(HiddenChats::forUser(stored, u"carl"_s).clearedAt, carl.clearedAt);
        QVERIFY(HiddenChats::forUser(stored, u"dora"_s).isEmpty());
        QVERIFY(HiddenChats::forUser(u"{broken"_s, user).isEmpty());
        // An empty set removes the user's entry.
        QVERIFY(!HiddenChats::withUser(stored, user, {}).contains("anna"_L1));
    }

    // What encoding the cache gives back as read (so the next page need not read the text) is
    // what reading the text gives, whatever the messages held.
    void theCacheReadBackIsWhatItsTextReads_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::newRow("plain") << QJsonObject{};
        QTest::newRow("driver fields") << QJsonObject{{"message_id", 77}, {"sender_id", "s-1"}, {"sender_name", "Ben B"}};
        QTest::newRow("order id as text") << QJsonObject{{"order_id", "42"}};
        QTest::newRow("order id 0") << QJsonObject{{"order_id", 0}};
        // This is 2^53 + 1, the first whole number a double cannot hold, so the id survives only
        // if it is kept as an integer the whole way.
        QTest::newRow("large id") << QJsonObject{{"id", qint64(9007199254740993)}};
        QTest::newRow("fractional id") << QJsonObject{{"id", 12.5}};
        QTest::newRow("file") << QJsonObject{{"message_type", "IMAGE"}, {"file_url", "  /uploads/a b.png "},
                                             {"file_size", "1200"}, {"file_mimetype", "image/png"}};
        QTest::newRow("epoch timestamp") << QJsonObject{{"timestamp", 1714557600000.0}, {"isRead", true}};
        QTest::newRow("created_at only") << QJsonObject{{"created_at", "2024-05-01T10:00:00.123+02:00"}, {"isRead", "true"}};
        // Quotes, line breaks, tabs and backslashes need escaping in JSON, and the last character
        // but two lies outside the 16-bit range and takes two QChars.
        QTest::newRow("odd text") << QJsonObject{{"message", "\"quoted\"\nline\t\u00e9\U0001F600 \\"}};
    }
    void theCacheReadBackIsWhatItsTextReads()
    {
        QFETCH(QJsonObject, extra);
        // The second record gets no time from the helper, so a time field in the row's `extra` is
        // the only one it has.
        const QList<MessageRecord> kept{message(u"Ben"_s, user, {}, u"2024-05-01T10:00:00Z"_s, extra),
                                        message(user, u"Ben"_s, 5, QString(), extra)};
        QList<MessageRecord> readBack;
        const QString text = MessageStore::encodeCache(kept, &readBack);
        // If the two lists differed, a page fed from memory would show something else than one
        // that reads the stored text.
        QCOMPARE(readBack, MessageStore::decodeCache(text));
        // Asking for the read-back list must not change the text that is stored.
        QCOMPARE(text, MessageStore::encodeCache(kept));
    }

    void cacheKeepsTheNewestOwnMessages()
    {
        // Neither of these two may reach the cache: one is between others, the other comes from a
        // skipped sender.
        QList<MessageRecord> messages{message(u"Ben"_s, u"Cleo"_s, {}, u"2024-05-01T10:00:00Z"_s),
                                      message(u"rovento"_s, user, {}, u"2024-05-01T10:00:00Z"_s)};
        // The days run from the 7th down to the 2nd, so the input is already newest first.
        for (int i = 0; i < 6; ++i)
            messages << message(u"Ben"_s, user, {}, u"2024-05-0%1T10:00:00Z"_s.arg(7 - i));
        messages << message(user, u"Ben"_s);
        // With a limit of 3 the messages of the 7th, 6th and 5th stay.
        const QList<MessageRecord> kept = MessageStore::cacheable(messages, user, 3);
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept.at(0).sentAt, u"2024-05-07T10:00:00Z"_s);
        QCOMPARE(kept.at(2).sentAt, u"2024-05-05T10:00:00Z"_s);
        // Without a limit given, the six dated messages and the untimed one are kept: 7 of the 9.
        QCOMPARE(MessageStore::cacheable(messages, user).size(), 7);

        QString error;
        QCOMPARE(MessageStore::decodeCache(MessageStore::encodeCache(kept), &error), kept);
        QVERIFY(error.isEmpty());
        // Three ways to be unusable: no JSON, an object in place of the array, and an array with
        // an entry that is no object. In the last case the good entry is given up as well.
        for (const QString &bad : {u"not json"_s, u"{\"a\":1}"_s, u"[{\"sender\":\"a\"}, 3]"_s}) {
            // The string is reused, so a message left from the previous round would otherwise pass
            // the check below.
            error.clear();
            QVERIFY(MessageStore::decodeCache(bad, &error).isEmpty());
            QVERIFY(!error.isEmpty());
        }
    }

    void partnerRoleComesFromTheMessages()
    {
        // The role is taken from whichever side of a message the partner is on: sender_type in the
        // first, receiver_type in the second.
        const QList<MessageRecord> messages{
            message(u"Ben"_s, user, {}, {}, {{"sender_type", "rovento"}}),
            message(user, u"ben"_s, {}, {}, {{"receiver_type", "user"}}),
        };
        // The type "rovento" is reported as the role "driver", and the later plain "user" for the
        // same partner does not replace it.
        QCOMPARE(MessageStore::partnerRoleFromMessages(messages, u"Ben"_s), u"driver"_s);
        const QList<MessageRecord> merchant{message(u"Shop"_s, user, {}, {}, {{"sender_type", "RAVEVIDI"}})};
        // Here the type itself is the role, in lower case, and the partner is matched without
        // regard to letter case.
        QCOMPARE(MessageStore::partnerRoleFromMessages(merchant, u"shop"_s), u"ravevidi"_s);
        // A record without a type reads as "user", which says nothing about the role, so the
        // result is empty and not a guess.
        QVERIFY(!MessageStore::partnerRoleFromMessages({message(u"Ben"_s, user)}, u"Ben"_s));
    }
};

// Runs under a QCoreApplication, so no display is needed, but nothing here may create a widget.
// The moc include after it is required because a class with Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMessageStore)
#include "tst_message_store.moc"
