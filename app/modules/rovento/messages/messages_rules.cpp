/*
 * Stateless functions that decide who wrote a message, which chats are listed and in what order,
 * the unread sum and the time labels. `ownNames` builds the kind of list `isOwnMessage` compares
 * against, and `blockedUsersOf` reads the kind of set the list and the count filter by.
 * `assembleList` and `unreadTotal` both go through `visibleConversations`, so for the same blocked
 * set a chat leaves the list and the total together.
 */
#include "modules/rovento/messages/messages_rules.h"

#include "core/json/iso_date_time.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace DriverMessagesRules {

QStringList ownNames(const std::optional<QString> &myUsername, const QString &currentUserId)
{
    QStringList names;
    // Trimming comes before the repeat check, so " Rider7" and "rider7" give one name, in the
    // spelling that was added first.
    const auto add = [&names](const QString &name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !names.contains(trimmed, Qt::CaseInsensitive))
            names.append(trimmed);
    };
    // Without a username both calls pass the user id, and the second one is dropped as a repeat.
    add(myUsername.value_or(currentUserId));
    add(currentUserId);
    return names;
}

bool isOwnMessage(const MessageRecord &message, const QStringList &ownNames)
{
    const QString sender = message.sender.trimmed();
    const QString senderId = message.senderId.trimmed();
    if (sender.isEmpty() && senderId.isEmpty())
        return message.senderType.compare("rovento"_L1, Qt::CaseInsensitive) == 0;
    for (const QString &name : ownNames) {
        // The emptiness checks keep a blank sender field from matching a blank entry in
        // `ownNames`.
        if ((!sender.isEmpty() && sender.compare(name, Qt::CaseInsensitive) == 0)
            || (!senderId.isEmpty() && senderId.compare(name, Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

std::optional<QSet<QString>> blockedUsersOf(const QJsonObject &body)
{
    const QJsonValue list = body.value("blocked_users"_L1);
    QSet<QString> blocked;
    if (list.isUndefined() || list.isNull())
        return blocked;
    if (!list.isArray())
        return std::nullopt;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isString())
            return std::nullopt;
        blocked.insert(item.toString());
    }
    return blocked;
}

QList<int> visibleConversations(const QList<DriverConversationRecord> &conversations, const QSet<QString> &blocked)
{
    QList<int> visible;
    visible.reserve(conversations.size());
    for (int i = 0; i < conversations.size(); ++i) {
        // This lookup is exact, so case and outer blanks count here, unlike in `isOwnMessage`.
        if (!blocked.contains(conversations[i].partnerName()))
            visible.append(i);
    }
    return visible;
}

QList<ChatListEntry> assembleList(const QList<DriverGroupRecord> &groups,
                                  const QList<DriverConversationRecord> &conversations,
                                  const QStringList &pinned, const QSet<QString> &blocked)
{
    const QSet<QString> pinnedIds(pinned.cbegin(), pinned.cend());
    QList<ChatListEntry> first;
    QList<ChatListEntry> rest;
    const auto place = [&](ChatListEntry entry) {
        // `pinned` has to be set before the append: it picks the part, and the entry is moved away
        // there.
        entry.pinned = pinnedIds.contains(entry.chatId);
        (entry.pinned ? first : rest).append(std::move(entry));
    };
    for (int i = 0; i < groups.size(); ++i)
        place({ChatListEntry::Kind::Group, i, false, groups[i].chatId()});
    // `i` already indexes `conversations`, so numbers can be skipped: with the second of three
    // partners blocked, the entries carry 0 and 2.
    for (const int i : visibleConversations(conversations, blocked))
        place({ChatListEntry::Kind::Order, i, false, conversations[i].chatId()});
    first.append(rest);
    return first;
}

qint64 unreadTotal(const QList<DriverConversationRecord> &conversations, const QSet<QString> &blocked)
{
    qint64 total = 0;
    // A negative count adds 0 instead of lowering the sum: 3, -1 and 2 give 5.
    for (const int i : visibleConversations(conversations, blocked))
        total += qMax<qint64>(0, conversations[i].messageCount);
    return total;
}

QString formatMessageTime(const QString &value, const QDateTime &now)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(value.trimmed());
    if (!parsed)
        return {};
    const QDateTime when = parsed->toLocal();
    const qint64 seconds = when.secsTo(now);
    if (seconds < 60)
        return u"Now"_s;
    // Each division drops the remainder: 7199 s is 119 minutes, then 1 hour, so the label is "1h".
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u'h';
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + u'd';
    // From seven full days on the label is a date, without leading zeros or a year.
    const QDate local = when.date();
    return QString::number(local.day()) + u'.' + QString::number(local.month());
}

} // namespace DriverMessagesRules
