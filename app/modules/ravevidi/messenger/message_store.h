// The rules of the merchant's message store: who counts as the signed-in user, how messages
// fall into conversations, which are unread, how conversations are ordered, which local
// deletions hide them, and what the local cache keeps. Pure functions over message lists; the
// page state (messenger_page_state.h) calls them whenever its data changes.
#pragma once

#include "shared/messages/message_record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One conversation, derived from the message list and never stored.
struct ConversationRecord {
    QString id;                 // "personal_<name>" or "order_<order id>_<name>", name in lower case
    QString otherPerson;        // as written in the conversation's first message
    QString lastMessage;
    QString lastMessageTime;    // `sentAt` of the latest message; empty when none has a time
    int unreadCount = 0;
    QList<MessageRecord> messages;   // in the order of the message list
};

// Conversations the merchant deleted or cleared on this machine (the backend has no endpoint
// for it): a message stays hidden when it was sent at or before the deletion of its partner's
// chat or before "Clear All Chats", so a later message brings the chat back with it alone.
// Kept per signed-in user.
struct HiddenChats {
    std::optional<QDateTime> clearedAt;
    QHash<QString, QDateTime> deleted;   // partner name, exactly as written → when

    bool isEmpty() const { return !clearedAt && deleted.isEmpty(); }
    bool hides(const MessageRecord &message) const;
    // The deleted partners, most recent deletion first.
    QStringList deletedNames() const;

    // The JSON text kept under `hiddenChatsKey`: an object of users (lower case) with their
    // `clearedAt` and `deleted` (partner → time); `forUser` reads one user's part of it, and
    // `withUser` puts `chats` in that place (dropping it when empty). Unreadable text reads
    // as nothing hidden.
    static HiddenChats forUser(const QString &storedJson, const QString &user);
    static QString withUser(const QString &storedJson, const QString &user, const HiddenChats &chats);

    bool operator==(const HiddenChats &) const = default;
};

// How far the merchant has read each conversation on this machine (the backend's `isRead`
// only changes when the backend learns of it): a message addressed to the merchant counts as
// read when it was sent at or before the newest message the chat showed when it was opened
// or closed. Kept per signed-in user, by conversation id.
struct ReadMarks {
    QHash<QString, QDateTime> readUpTo;

    bool covers(const QString &conversationId, const MessageRecord &message) const;
    // Moves the conversation's mark up to the newest time among `messages` (never back).
    void markRead(const QString &conversationId, const QList<MessageRecord> &messages);

    // The JSON text kept under `readMarksKey`: an object of users (lower case), each an object
    // of conversation ids and times. Unreadable text reads as nothing read.
    static ReadMarks forUser(const QString &storedJson, const QString &user);
    static QString withUser(const QString &storedJson, const QString &user, const ReadMarks &marks);

    bool operator==(const ReadMarks &) const = default;
};

namespace MessageStore {

inline constexpr QLatin1StringView cachedMessagesKey{"cached_messages"};
inline constexpr QLatin1StringView cacheTimeKey{"messages_cache_time"};
inline constexpr QLatin1StringView pinnedChatsKey{"pinned_chats"};
inline constexpr QLatin1StringView hiddenChatsKey{"messenger_hidden_chats"};
inline constexpr QLatin1StringView readMarksKey{"messenger_read_marks"};
// The cache keeps the newest messages of the user's own conversations, at most this many.
inline constexpr int cacheLimit = 500;

// The 8 forms of the user's name: the name, + "1", in lower case, + "1", its first word
// (the whole name without a blank), + "1", in lower case, + "1".
QStringList currentUserVariations(const QString &user);
bool isUserName(const QString &name, const QStringList &variations);

// The other person of a message of the user's, or nothing when the message belongs to no
// conversation of the user (the driver module's, a system account's, or between others).
std::optional<QString> otherPersonOf(const MessageRecord &message, const QStringList &variations);
// "personal_" + name, or "order_" + id + "_" + name (the name in lower case).
QString conversationId(const MessageRecord &message, const QString &otherPerson);

// The one unread rule of the header and the badges: not read, and addressed to one of the
// user's name forms.
bool isUnreadFor(const MessageRecord &message, const QStringList &variations);

// The conversations of `messages` for `user`, ordered: pinned first, then by their latest
// message, newest first (conversations without a time last). An unread message counts in its
// badge unless the chat was read past it (`read`) or the user answered after it.
QList<ConversationRecord> groupConversations(const QList<MessageRecord> &messages, const QString &user,
                                             const QStringList &pinned, const HiddenChats &hidden = {},
                                             const ReadMarks &read = {});
// The same in two steps, so a change of the pins alone orders the conversations again without
// grouping them again: the conversations in the order their first messages come, each with the
// moment of its latest message (nothing when it has no readable time), and their order.
struct Grouped {
    QList<ConversationRecord> conversations;
    QList<std::optional<QDateTime>> latest;
};
Grouped collectConversations(const QList<MessageRecord> &messages, const QString &user, const HiddenChats &hidden = {},
                             const ReadMarks &read = {});
QList<ConversationRecord> orderConversations(const Grouped &grouped, const QStringList &pinned);
// The header's figure: the sum of the conversations' badges.
int unreadTotal(const QList<ConversationRecord> &conversations);

// Whether a's latest message sorts before b's: the later date-time first; one without a time
// (or with one that does not read as a date-time) after one with a time.
bool isNewerThan(const QString &a, const QString &b);

// What the cache keeps of `messages`: those of the user's own conversations, the newest
// `limit` of them (by time; messages without one count as oldest), in list order.
QList<MessageRecord> cacheable(const QList<MessageRecord> &messages, const QString &user, int limit = cacheLimit);

// The JSON text of the cache and back; a text that is not a JSON array of objects reads as
// nothing (with `error` set).
// `readBack`, when given, receives what decodeCache gives for the text, without reading it.
QString encodeCache(const QList<MessageRecord> &messages, QList<MessageRecord> *readBack = nullptr);
QList<MessageRecord> decodeCache(const QString &text, QString *error = nullptr);

// The other person's role for a direct message: the role the messages of the conversation
// give them ("driver" or "ravevidi", the driver module's "rovento" read as "driver"), newest
// message first; nothing when none does.
std::optional<QString> partnerRoleFromMessages(const QList<MessageRecord> &messages, const QString &otherPerson);

} // namespace MessageStore
