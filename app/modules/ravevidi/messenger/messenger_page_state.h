// The state of the merchant's messages page: every message of the merchant in one list,
// shown at once from a local cache and then from the backend, grouped into conversations
// with their unread counts and pins; the partners' profiles behind the avatars; sending from
// a chat; deleting chats on this machine; the blocked users and "Clear All Chats".
//
// The conversations are regrouped whenever the messages, the pins, the hidden chats or the
// signed-in user change, never for a redraw.
#pragma once

#include "modules/ravevidi/messenger/conversation_avatars.h"
#include "modules/ravevidi/messenger/message_store.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QSet>

class RemoteImageCache;

// One entry of the blocked-users list.
struct BlockedUserEntry {
    QString username;    // `blocked_username`; "Unknown" when missing
    QString blockedAt;   // `blocked_at`; empty when missing

    static BlockedUserEntry fromJson(const QJsonObject &object);
};

class MessengerPageState final : public QObject {
    Q_OBJECT

public:
    // Reads the pins and starts the first load.
    explicit MessengerPageState(QObject *parent = nullptr);
    ~MessengerPageState() override;

    // --- the store ------------------------------------------------------------------------
    QList<MessageRecord> _messages;
    QStringList _pinnedChats;            // in the order they were pinned
    int _unreadCount = 0;                // the sum of the conversations' badges
    bool _isLoading = true;              // until the cache showed something or the first load ended
    bool _isInitialLoad = true;
    bool _isChatOpen = false;            // a chat or the assistant is on screen over the list

    // Cache first (on the first load), then `GET /api/messages/all`. A reply older than one
    // already applied is dropped; no failure is shown.
    QCoro::Task<void> _loadMessages();
    QList<MessageRecord> _loadMessagesFromLocal() const;
    // Keeps what `MessageStore::cacheable` keeps of `messages`.
    void _saveMessagesToLocal(const QList<MessageRecord> &messages);

    // The signed-in user's name (`AppSettings`), "Unknown" when there is none.
    QString currentUser() const;
    QStringList currentUserVariations() const;
    const QList<ConversationRecord> &_getUniqueConversations() const { return m_conversations; }

    void _loadPinnedChats();
    void _togglePinChat(const QString &conversationId);
    void _savePinnedChats() const;
    bool isPinned(const QString &conversationId) const { return _pinnedChats.contains(conversationId); }

    // --- sending ------------------------------------------------------------------------------
    // The stored name a new message is sent under: `username`, `ravevidi_username`, then
    // `user_name` (the name written at sign-in); never one typed or received.
    static QString senderName();
    // `recipient_type` of a direct message to `otherPerson`: the role the messages give them,
    // else the one the profile look-up found, else "driver".
    QString recipientTypeFor(const QString &otherPerson) const;
    // Sends one text to the order chat (an order id present, not 0 and not "0") or as a
    // direct message, within 10 s. True when the backend stored it (2xx; 200 or 201 for an
    // order chat); a blank text sends nothing and gives false.
    QCoro::Task<bool> _sendDirectMessage(QString otherPerson, QJsonValue orderId, QString text);

    // --- deleting -----------------------------------------------------------------------------
    // Hides every message with `name` (as sender or receiver, written exactly so) sent until
    // now, on this machine and for this user, so the next load keeps them hidden; a later
    // message shows the chat again.
    void _deleteChatWithUser(const QString &name);
    void restoreChatWithUser(const QString &name);
    // The partners whose chats were deleted, latest first.
    QStringList deletedChats() const { return m_hidden.deletedNames(); }

    // --- profiles -------------------------------------------------------------------------------
    // The look-up's entry for a partner; nullptr while none has been stored.
    const ConversationProfile *profileFor(const QString &name) const;
    // Looks the partner up as a driver, then as a business, once for the life of the state:
    // a call while a look-up of that name runs, or after it stored its entry, does nothing.
    QCoro::Task<void> _checkUserType(QString name);
    bool isLookingUp(const QString &name) const { return m_pendingLookups.contains(name); }
    // Looks `name` up as `_checkUserType` does, once `startQueuedLookUpsSoon` was called: a
    // screen of cards built in one frame starts its look-ups after that frame is drawn.
    void queueProfileLookUp(const QString &name);
    // Starts the queued look-ups at the next turn of the event loop (a card's paint asks).
    void startQueuedLookUpsSoon();
    QHash<QString, ConversationProfile> _userProfileCache;
    RemoteImageCache *avatarImages() const { return m_avatars; }

    // --- settings sheets ------------------------------------------------------------------------
    // `GET /api/messages/blocked-users`; an empty list for every failure.
    static QCoro::Task<QList<BlockedUserEntry>> _loadBlockedUsers();
    // `DELETE /api/messages/unblock-user`; announces the outcome and, on success, reloads the
    // messages. True on status 200.
    QCoro::Task<bool> _unblockUser(QString name);
    // Removes the local message cache and both assistant histories, hides every message sent
    // until now and empties the list.
    void _clearAllChats();

    void setChatOpen(bool open);
    // The chat with `otherPerson` of `messages` was shown: its messages count as read on this
    // machine from now on, whatever the backend still says.
    void markChatRead(const QString &otherPerson, const QList<MessageRecord> &messages);

signals:
    void changed();
    // The look-up of `name` stored its entry.
    void profileChanged(const QString &name);
    void notice(NotificationType type, const QString &message);
    // A load has ended, whatever its outcome.
    void loadFinished();

private:
    void regroup();
    void userMayHaveChanged();
    void storeHidden();
    void loadLocalMarks();
    QDateTime hideMoment(const QString *partner) const;

    QList<ConversationRecord> m_conversations;
    HiddenChats m_hidden;
    ReadMarks m_read;
    QString m_user;
    QSet<QString> m_pendingLookups;
    QStringList m_queuedLookups;
    bool m_lookUpsScheduled = false;
    RemoteImageCache *m_avatars;
    int m_loadsStarted = 0;
    int m_lastApplied = 0;
};
