// The rules of the driver's messages page that need no page: whose message is the driver's
// own, how the list is put together and counted, and the cards' time labels.
#pragma once

#include "modules/rovento/records/driver_conversation_record.h"
#include "modules/rovento/records/driver_group_record.h"
#include "shared/messages/message_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <variant>

namespace DriverMessagesRules {

// The names the driver appears under in messages: the comparison name (`_myUsername`, else
// `_currentUserId`) and the page's user name, without blanks or repeats.
QStringList ownNames(const std::optional<QString> &myUsername, const QString &currentUserId);

// A message is the driver's own when its `sender` or `sender_id` equals one of `ownNames`,
// ignoring case. Only a message that names no sender at all falls back to `sender_type`
// "rovento": a message another driver sent names that driver and is not ours.
bool isOwnMessage(const MessageRecord &message, const QStringList &ownNames);

// The `blocked_users` of a blocked-users answer (missing: none); nothing when it is not a list
// of names, so one bad entry leaves the set as it was.
std::optional<QSet<QString>> blockedUsersOf(const QJsonObject &body);

// One row of the list under the assistant card: a group or a conversation.
struct ChatListEntry {
    enum class Kind { Group, Order };
    Kind kind = Kind::Order;
    int index = 0;          // into the groups or the conversations given to `assembleList`
    bool pinned = false;
    QString chatId;
};

// The conversations whose partner is not blocked, as indexes into `conversations`.
QList<int> visibleConversations(const QList<DriverConversationRecord> &conversations, const QSet<QString> &blocked);

// Groups first, then the visible conversations, each in their order; then every pinned entry
// before every unpinned one, each part keeping that order.
QList<ChatListEntry> assembleList(const QList<DriverGroupRecord> &groups,
                                  const QList<DriverConversationRecord> &conversations,
                                  const QStringList &pinned, const QSet<QString> &blocked);

// The header's unread total: the visible conversations' counts above 0.
qint64 unreadTotal(const QList<DriverConversationRecord> &conversations, const QSet<QString> &blocked);

// The card's time label for an ISO 8601 time, seen at `now`: "Now" under a minute (and for a
// time in the future), "5m", "3h", "6d", then day "." month in local time ("3.7"); empty for
// a text that is not a time.
QString formatMessageTime(const QString &value, const QDateTime &now);

} // namespace DriverMessagesRules
