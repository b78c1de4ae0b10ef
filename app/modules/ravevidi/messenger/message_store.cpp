/*
 * Turns a flat list of messages into the conversation list, and reads and writes the local marks
 * and the message cache that go with it. `collectConversations` drops messages that are hidden or
 * have no partner, groups the rest and counts the unread ones; `orderConversations` then sorts the
 * groups, and `groupConversations` runs both. Hidden chats and read marks travel as JSON text that
 * the caller passes in and gets back, with one part per user. Times are compared as moments, never
 * as text. Nothing is kept between calls.
 */
#include "modules/ravevidi/messenger/message_store.h"

#include "core/json/iso_date_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nothing for text that cannot be read as a time. The callers decide what that means: such a
// message counts as hidden by a marker, but not as covered by a read mark.
std::optional<QDateTime> momentOf(const QString &text)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text);
    if (!parsed)
        return std::nullopt;
    return parsed->moment();
}

// Written in UTC with milliseconds because the marks are compared with `<=`. If a message of
// 10:00:00.250 left a mark of 10:00:00, it would look newer than its own mark.
QString storedMoment(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> readMoment(const QJsonValue &value)
{
    // A value that is not a string reads as empty text, which is no valid time, so a damaged entry
    // yields nothing instead of a wrong moment.
    const QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return at.isValid() ? std::optional(at) : std::nullopt;
}

bool hiddenBy(const std::optional<QDateTime> &sent, const QDateTime &marker)
{
    // A message without a readable time cannot be newer than the marker.
    return !sent || *sent <= marker;
}

} // namespace

// --- HiddenChats -------------------------------------------------------------------------

bool HiddenChats::hides(const MessageRecord &message) const
{
    // Without marks the message's time need not be parsed.
    if (isEmpty())
        return false;
    const std::optional<QDateTime> sent = momentOf(message.sentAt);
    if (clearedAt && hiddenBy(sent, *clearedAt))
        return true;
    // The partner may be on either side, so both names are looked up, case included. A message
    // newer than the marker is not hidden, so a deleted chat comes back with its next message.
    for (const QString *name : {&message.sender, &message.receiver}) {
        const auto found = deleted.constFind(*name);
        if (found != deleted.constEnd() && hiddenBy(sent, found.value()))
            return true;
    }
    return false;
}

QStringList HiddenChats::deletedNames() const
{
    // Latest deletion first. Equal times go by name, which keeps the order fixed whatever order
    // the keys arrive in.
    QStringList names = deleted.keys();
    std::sort(names.begin(), names.end(), [this](const QString &a, const QString &b) {
        const QDateTime &at = deleted[a];
        const QDateTime &bt = deleted[b];
        return at != bt ? at > bt : a < b;
    });
    return names;
}

namespace {

// Both local marks are kept as one JSON object with a part per user (lower case).
QJsonObject partOfUser(const QString &storedJson, const QString &user)
{
    // Unreadable text, an unknown user or a part of the wrong type each end in an empty object, so
    // callers need no error path.
    return QJsonDocument::fromJson(storedJson.toUtf8()).object().value(user.toLower()).toObject();
}

QString withPartOfUser(const QString &storedJson, const QString &user, const std::optional<QJsonObject> &part)
{
    // Parts of other users are carried over. Text that cannot be parsed starts again as an empty
    // object.
    QJsonObject all = QJsonDocument::fromJson(storedJson.toUtf8()).object();
    // No part removes the user's entry, so a user without marks leaves nothing behind in the text.
    if (part)
        all.insert(user.toLower(), *part);
    else
        all.remove(user.toLower());
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

} // namespace

HiddenChats HiddenChats::forUser(const QString &storedJson, const QString &user)
{
    HiddenChats chats;
    const QJsonObject mine = partOfUser(storedJson, user);
    chats.clearedAt = readMoment(mine.value("clearedAt"_L1));
    const QJsonObject deleted = mine.value("deleted"_L1).toObject();
    // An entry whose time cannot be read is skipped, and that chat is then not hidden by it.
    for (auto it = deleted.begin(); it != deleted.end(); ++it) {
        if (const std::optional<QDateTime> at = readMoment(it.value()))
            chats.deleted.insert(it.key(), *at);
    }
    return chats;
}

QString HiddenChats::withUser(const QString &storedJson, const QString &user, const HiddenChats &chats)
{
    if (chats.isEmpty())
        return withPartOfUser(storedJson, user, std::nullopt);
    QJsonObject mine;
    if (chats.clearedAt)
        mine.insert(u"clearedAt"_s, storedMoment(*chats.clearedAt));
    QJsonObject deleted;
    for (auto it = chats.deleted.begin(); it != chats.deleted.end(); ++it)
        deleted.insert(it.key(), storedMoment(it.value()));
    // Written even when empty; `forUser` reads an empty and an absent object alike.
    mine.insert(u"deleted"_s, deleted);
    return withPartOfUser(storedJson, user, mine);
}

// --- ReadMarks -----------------------------------------------------------------------------

bool ReadMarks::covers(const QString &conversationId, const MessageRecord &message) const
{
    // No mark means that nothing in the conversation has been read here.
    const auto found = readUpTo.constFind(conversationId);
    if (found == readUpTo.constEnd())
        return false;
    const std::optional<QDateTime> sent = momentOf(message.sentAt);
    // A message without a readable time is not covered and can still count as unread, the opposite
    // of the choice in `hiddenBy`.
    return sent && *sent <= found.value();
}

void ReadMarks::markRead(const QString &conversationId, const QList<MessageRecord> &messages)
{
    // Only the newest readable time matters, so the messages may come in any order. If none has
    // one, the marks stay untouched.
    std::optional<QDateTime> newest;
    for (const MessageRecord &message : messages) {
        if (const std::optional<QDateTime> sent = momentOf(message.sentAt); sent && (!newest || *sent > *newest))
            newest = sent;
    }
    if (!newest)
        return;
    // A mark only moves forward. With a mark at 10:05, a call whose newest message is from 10:02
    // leaves 10:05, so messages already read do not become unread again.
    auto found = readUpTo.find(conversationId);
    if (found == readUpTo.end())
        readUpTo.insert(conversationId, *newest);
    else if (*newest > found.value())
        found.value() = *newest;
}

ReadMarks ReadMarks::forUser(const QString &storedJson, const QString &user)
{
    ReadMarks marks;
    const QJsonObject mine = partOfUser(storedJson, user);
    // Each key is a conversation id, so these marks depend on the format `conversationId` builds.
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        if (const std::optional<QDateTime> at = readMoment(it.value()))
            marks.readUpTo.insert(it.key(), *at);
    }
    return marks;
}

QString ReadMarks::withUser(const QString &storedJson, const QString &user, const ReadMarks &marks)
{
    if (marks.readUpTo.isEmpty())
        return withPartOfUser(storedJson, user, std::nullopt);
    QJsonObject mine;
    for (auto it = marks.readUpTo.begin(); it != marks.readUpTo.end(); ++it)
        mine.insert(it.key(), storedMoment(it.value()));
    return withPartOfUser(storedJson, user, mine);
}

// --- MessageStore --------------------------------------------------------------------------

namespace MessageStore {

QStringList currentUserVariations(const QString &user)
{
    // "Ana Lima" gives "Ana Lima", "ana lima", "Ana" and "ana", each also with "1" added. A name
    // without a blank is its own first name, so forms repeat, which does no harm to a membership
    // test.
    const QString lower = user.toLower();
    const qsizetype blank = user.indexOf(u' ');
    const QString first = blank < 0 ? user : user.left(blank);
    const QString firstLower = first.toLower();
    return {user, user + u'1', lower, lower + u'1', first, first + u'1', firstLower, firstLower + u'1'};
}

bool isUserName(const QString &name, const QStringList &variations)
{
    return std::any_of(variations.begin(), variations.end(),
                       [&name](const QString &form) { return name.compare(form, Qt::CaseInsensitive) == 0; });
}

std::optional<QString> otherPersonOf(const MessageRecord &message, const QStringList &variations)
{
    // Checked before the names, so such a message belongs to no conversation even when the user is
    // part of it.
    if (message.involvesDriverModule())
        return std::nullopt;
    // The sender is tested first, so a message from the user to one of their own name forms has
    // the receiver as its partner.
    std::optional<QString> other;
    if (isUserName(message.sender, variations))
        other = message.receiver;
    else if (isUserName(message.receiver, variations))
        other = message.sender;
    else
        return std::nullopt;
    // Notes of a system account to the user belong to no conversation.
    if (other->contains("system"_L1, Qt::CaseInsensitive) && message.sender.contains("system"_L1, Qt::CaseInsensitive))
        return std::nullopt;
    return other;
}

QString conversationId(const MessageRecord &message, const QString &otherPerson)
{
    // Direct chat with "Bo" gives "personal_bo", order 42 with "Bo" gives "order_42_bo": one
    // partner can have several conversations. Lower case joins "Bo" and "BO". Pins and read marks
    // are looked up by this id, so a change of format would detach them.
    const QString name = otherPerson.toLower();
    if (message.isDirectChat())
        return u"personal_"_s + name;
    return u"order_"_s + message.orderIdText().value_or(QString()) + u'_' + name;
}

bool isUnreadFor(const MessageRecord &message, const QStringList &variations)
{
    return !message.isRead && isUserName(message.receiver, variations);
}

bool isNewerThan(const QString &a, const QString &b)
{
    const std::optional<QDateTime> at = momentOf(a);
    const std::optional<QDateTime> bt = momentOf(b);
    // A time that cannot be read is newer than nothing, not even another such time. This keeps the
    // comparison valid for sorting and puts those messages last.
    if (!at)
        return false;
    if (!bt)
        return true;
    return *at > *bt;
}

Grouped collectConversations(const QList<MessageRecord> &messages, const QString &user, const HiddenChats &hidden,
                             const ReadMarks &read)
{
    const QStringList variations = currentUserVariations(user);
    Grouped grouped;
    QList<ConversationRecord> &conversations = grouped.conversations;
    // Maps an id to an index that `conversations`, `grouped.latest` and `times` share. The three
    // lists must therefore grow together.
    QHash<QString, qsizetype> byId;
    // Per conversation: the times of its unread messages and of the user's latest answer.
    struct Times {
        QList<std::optional<QDateTime>> unread;
        std::optional<QDateTime> answeredAt;
    };
    QList<Times> times;
    for (const MessageRecord &message : messages) {
        const std::optional<QString> other = otherPersonOf(message, variations);
        if (!other || hidden.hides(message))
            continue;
        const QString id = conversationId(message, *other);
        const QString &sent = message.sentAt;
        const std::optional<QDateTime> at = momentOf(sent);
        auto found = byId.constFind(id);
        if (found == byId.constEnd()) {
            // The first message seen opens the conversation and fixes how the partner's name is
            // spelled, even if later messages use other capitals.
            ConversationRecord opened;
            opened.id = id;
            opened.otherPerson = *other;
            opened.lastMessage = message.text;
            opened.lastMessageTime = sent;
            found = byId.insert(id, conversations.size());
            conversations.append(std::move(opened));
            grouped.latest.append(at);
            times.append(Times{});
        }
        // These references are taken after the appends above, because an append may move the
        // elements and leave an earlier reference dangling.
        ConversationRecord &conversation = conversations[found.value()];
        std::optional<QDateTime> &latest = grouped.latest[found.value()];
        Times &open = times[found.value()];
        conversation.messages.append(message);
        // A message with an empty time can open a conversation but not replace its latest message.
        // The first one that has a time takes its place.
        if (!sent.isEmpty()) {
            // Of two messages with the same time the first one seen stays the latest.
            if (conversation.lastMessageTime.isEmpty() || !latest || !at || *latest < *at) {
                conversation.lastMessage = message.text;
                conversation.lastMessageTime = sent;
                latest = at;
            }
        }
        // Only collected here, because the user's answer may stand later in the list than the
        // message it answers.
        if (isUnreadFor(message, variations) && !read.covers(id, message)) {
            open.unread.append(at);
        } else if (isUserName(message.sender, variations)) {
            if (at && (!open.answeredAt || *at > *open.answeredAt))
                open.answeredAt = at;
        }
    }
    // Counted once all answers are known: an answer counts as having read what came before it.
    // With unread messages at 10:00 and 10:10 and an answer at 10:05, the count is 1.
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        const Times &open = times[i];
        // A message without a time cannot be told to come before the answer: it stays unread.
        conversations[i].unreadCount = int(std::count_if(open.unread.cbegin(), open.unread.cend(), [&open](const auto &at) {
            return !open.answeredAt || !at || *at > *open.answeredAt;
        }));
    }
    return grouped;
}

QList<ConversationRecord> orderConversations(const Grouped &grouped, const QStringList &pinned)
{
    const QList<ConversationRecord> &conversations = grouped.conversations;
    // Sorts indices instead of records, so each conversation, with its messages, is copied just
    // once at the end. Pins are looked up beforehand for the same reason: the comparison runs many
    // times. `grouped.latest` must have one entry per conversation.
    QList<qsizetype> order(conversations.size());
    QList<bool> isPinned(conversations.size());
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        order[i] = i;
        isPinned[i] = pinned.contains(conversations[i].id);
    }
    // Pinned ones come first but are sorted by time among themselves, not by the order of pinning.
    // Pinned A from 09:00, B from 10:00 and C without a time give A, B, C. Ties keep the order in
    // which the conversations were first seen.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (isPinned[a] != isPinned[b])
            return isPinned[a];
        // The newer first; one without a readable time after every timed one.
        const std::optional<QDateTime> &at = grouped.latest[a];
        const std::optional<QDateTime> &bt = grouped.latest[b];
        return at && (!bt || *at > *bt);
    });
    QList<ConversationRecord> sorted;
    sorted.reserve(conversations.size());
    for (qsizetype i : std::as_const(order))
        sorted.append(conversations[i]);
    return sorted;
}

QList<ConversationRecord> groupConversations(const QList<MessageRecord> &messages, const QString &user,
                                             const QStringList &pinned, const HiddenChats &hidden, const ReadMarks &read)
{
    // Pins play no part in the first step, so after a change of pins an existing `Grouped` only
    // needs `orderConversations` again.
    return orderConversations(collectConversations(messages, user, hidden, read), pinned);
}

int unreadTotal(const QList<ConversationRecord> &conversations)
{
    return std::accumulate(conversations.begin(), conversations.end(), 0,
                           [](int sum, const ConversationRecord &c) { return sum + c.unreadCount; });
}

QList<MessageRecord> cacheable(const QList<MessageRecord> &messages, const QString &user, int limit)
{
    const QStringList variations = currentUserVariations(user);
    QList<qsizetype> own;
    // Keeps messages that have a conversation partner. Hidden ones are kept as well, since hiding
    // is applied when grouping.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (otherPersonOf(messages[i], variations))
            own.append(i);
    }
    if (own.size() > limit) {
        // Brings the newest to the front so that the cut drops the oldest, and those without a
        // readable time before them.
        std::stable_sort(own.begin(), own.end(), [&messages](qsizetype a, qsizetype b) {
            return isNewerThan(messages[a].sentAt, messages[b].sentAt);
        });
        // A negative limit keeps nothing.
        own.resize(std::max(0, limit));
        // Back to list order, which grouping uses to settle equal times. With limit 2 and messages
        // from 10:05, 10:01 and 10:09, the sort gives indices 2, 0, 1, the cut leaves 2, 0, and
        // this makes it 0, 2.
        std::sort(own.begin(), own.end());
    }
    QList<MessageRecord> kept;
    kept.reserve(own.size());
    for (qsizetype i : std::as_const(own))
        kept.append(messages[i]);
    return kept;
}

QString encodeCache(const QList<MessageRecord> &messages, QList<MessageRecord> *readBack)
{
    QJsonArray array;
    // `readBack` must not be the list passed as `messages`, which would be emptied here before it
    // is read.
    if (readBack) {
        readBack->clear();
        readBack->reserve(messages.size());
    }
    for (const MessageRecord &message : messages) {
        const QJsonObject normalised = message.toJson();
        // The text holds these objects exactly: read from them, they give what the text gives.
        if (readBack)
            readBack->append(MessageRecord::fromJson(normalised));
        array.append(normalised);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<MessageRecord> decodeCache(const QString &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Each failure gives an empty list and a reason. An empty array also gives an empty list but
    // leaves `error` alone, so callers who need the difference must pass in an empty string and
    // test it.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QList<MessageRecord>();
    };
    if (document.isNull())
        return fail(parseError.errorString());
    if (!document.isArray())
        return fail(u"the cache is not a JSON array"_s);
    const QJsonArray array = document.array();
    QList<MessageRecord> messages;
    messages.reserve(array.size());
    for (const QJsonValue &item : array) {
        // One bad element rejects the whole cache: "[{}, 3]" returns nothing, not the first
        // message alone.
        if (!item.isObject())
            return fail(u"the cache holds an element that is not an object"_s);
        messages.append(MessageRecord::fromJson(item.toObject()));
    }
    return messages;
}

std::optional<QString> partnerRoleFromMessages(const QList<MessageRecord> &messages, const QString &otherPerson)
{
    // Searches from the end of the list, so the last message that names a known role decides,
    // whatever its time.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        QString role;
        if (it->sender.compare(otherPerson, Qt::CaseInsensitive) == 0)
            role = it->senderType.toLower();
        else if (it->receiver.compare(otherPerson, Qt::CaseInsensitive) == 0)
            role = it->receiverType.toLower();
        // `role` is empty when the partner is on neither side, and may hold an unknown type; in
        // both cases the search goes on to the message before.
        if (role == "driver"_L1 || role == "rovento"_L1)
            return u"driver"_s;
        if (role == "ravevidi"_L1)
            return u"ravevidi"_s;
    }
    return std::nullopt;
}

} // namespace MessageStore
