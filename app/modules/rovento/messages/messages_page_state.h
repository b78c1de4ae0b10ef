// The state of the driver's messages page: the driver's conversations and groups as the last
// loads left them, the pinned and deleted chats kept on this machine, the users the driver
// blocked, the driver's identity, the partners' profiles, and which page is pushed over the
// list.
//
// At start it reads the pinned and deleted chats, then loads the blocked users, the
// conversations and the groups, each on its own; pull-to-refresh (`_refreshData`) runs the
// conversation and group loads again, and the conversation load runs again whenever a chat page
// closes. The answer that arrives last sets the list of its kind. No load shows a
// banner: a failed conversation load empties the list, a refused groups load keeps the groups, a
// failed blocked-users load keeps the set. Deleted chats stay out of every answer.
//
// The driver's name is the preference `username` (the groups and blocked-users loads fall back
// to `rovento_username`); without one no conversation request is sent, and no groups request
// either. The page removes `email` and an e-mail address stored as `user_id` at every start.
// Nothing is applied once the state is gone.
//
// Pages and sheets are shown by the view through `RoventoMessagesPageHooks`, so tests answer
// them without a window.
#pragma once

#include "modules/rovento/messages/chat_profiles.h"
#include "modules/rovento/records/driver_conversation_record.h"
#include "modules/rovento/records/driver_group_record.h"
#include "modules/rovento/records/user_search_result_record.h"
#include "shared/messages/message_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

// What the state asks its view to show. Each hook may be empty (nothing is shown; a page that
// cannot be pushed counts as closed at once).
struct RoventoMessagesPageHooks {
    using Callback = std::function<void()>;
    // Full pages over the shell, sliding in from the right. Each runs `closed` once when its
    // route ends, however it ended.
    std::function<void(DriverConversationRecord conversation, bool isLight, Callback closed)> pushConversationChat;
    std::function<void(DriverGroupRecord group, bool isLight, Callback closed)> pushGroupChat;
    std::function<void(bool isLight, Callback closed)> pushPembyAiChat;
    std::function<void(UserSearchResultRecord user, QString displayName, bool isLight, Callback closed)> pushDirectChat;
    // Sheets.
    std::function<void(bool isLight)> showNewChatSheet;
    std::function<void(bool isLight)> showSettingsSheet;
    // Asks before a card's chat is deleted; `answered` runs with true on a yes.
    std::function<void(bool isLight, std::function<void(bool yes)> answered)> showDeleteConfirmation;
    // The chat page's options; `chosen` runs with the tapped row after the sheet closed.
    enum class ChatOption { ToggleBlock, DeleteChat };
    std::function<void(bool isLight, QString displayName, bool blocked, std::function<void(ChatOption)> chosen)>
        showChatOptionsSheet;
    // The chat page's server read marker for a conversation that is being opened; started
    // without waiting (its requests belong to the chat page).
    std::function<void(DriverConversationRecord conversation)> markReadOnServer;
    // The chat page's direct messages with `partner` (of `userType` when given) and its direct
    // send (true once stored), for the page the new-chat search opens.
    std::function<QCoro::Task<QList<MessageRecord>>(QString partner, QString userType)> fetchDirectMessages;
    std::function<QCoro::Task<bool>(QString receiver, QString text, QString receiverType)> sendDirectMessage;
    // One message's bubble, as the chat pages draw it; none: a plain text line.
    std::function<QWidget *(const MessageRecord &message, bool own, bool isLight)> buildMessageBubble;
};

class RoventoMessagesPageState final : public QObject {
    Q_OBJECT

public:
    // Starts the header entrance and, on the next turn of the event loop (so whoever made the
    // state listens by then), the start-up loads.
    explicit RoventoMessagesPageState(QObject *parent = nullptr);
    ~RoventoMessagesPageState() override;

    RoventoMessagesPageHooks hooks;

    // --- the fields, in the order of the page's contract --------------------------------------
    QList<DriverConversationRecord> _conversations;
    QList<DriverGroupRecord> _groups;
    bool _isLoading = true;                  // until the first conversation load ended
    QString _currentUserId;                  // the page's user name (request paths)
    std::optional<QString> _myUsername;      // the name compared with message senders
    // 0 to 1 over 600 ms, started at once.
    QVariantAnimation *_headerAnimController = nullptr;
    double _headerFadeAnim() const;          // ease-out
    int _listGeneration = 0;                 // +1 for every arrival of conversations or groups
    int _groupChatOpenCount = 0;
    int _conversationOpenCount = 0;
    QStringList _pinnedChats;                // chat ids, in the order they were added
    QStringList _deletedChats;
    QSet<QString> _blockedUsers;             // user names, as the backend lists them
    // The partners' profiles by look-up key: the finished ones, the pending result of every
    // look-up started, and the keys whose request runs. Emptied by each conversation load.
    QHash<QString, DriverChatProfile> _profileCache;
    QHash<QString, QSharedPointer<PendingProfile>> _profileLookups;
    QSet<QString> _profilesLoading;
    bool _isChatOpen = false;                // a chat, the new-chat page or the assistant is pushed
    // The file chosen for the next message of the open chat: its local path and its kind
    // ("image" or "pdf").
    struct Attachment {
        QString path;
        QString kind;
    };
    std::optional<Attachment> _attachment;
    // The header's opacity factor: 1 shown, 0 hidden, animated over 150 ms in between.
    QVariantAnimation *_headerVisibilityController = nullptr;
    double headerVisibility() const;
    bool _isHeaderHidden = false;

    // --- identity ------------------------------------------------------------------------------
    // `ownNames` of the two identity fields: every name a message of the driver is sent under.
    QStringList ownNames() const;
    // The own-message rule on the page's identity (chats and groups alike).
    bool isOwnMessage(const MessageRecord &message) const;
    void _loadMyUsername();
    void _cleanupSharedPreferences();
    void _debugLogUserIdentity() const;

    // --- the loads -----------------------------------------------------------------------------
    QCoro::Task<void> _fetchOrders();
    QCoro::Task<void> _loadUserGroups();
    QCoro::Task<void> _loadBlockedUsers();
    void _loadPinnedChats();
    void _loadDeletedChats();
    void _savePinnedChats() const;
    void _saveDeletedChats() const;
    // Both list loads at once; completes when both have.
    QCoro::Task<void> _refreshData();
    // Loads still awaited by every messages page, also those already gone (whose answers are
    // then dropped): what a test waits for before it ends.
    static int loadsInFlight() { return s_loadsInFlight; }

    // --- the list ------------------------------------------------------------------------------
    qint64 unreadTotal() const;
    QString _formatMessageTime(const QString &value) const;
    bool isPinned(const QString &chatId) const { return _pinnedChats.contains(chatId); }
    void _togglePinChat(const QString &chatId);
    // A card's delete action: asks first, then `_deleteChat`.
    void deleteChatAfterConfirmation(const QString &chatId, bool isLight);
    // Opens the conversation: counts the opening, clears its unread count here and on the
    // server, and pushes its chat page; the conversations load again when it closes.
    void _showLiquidGlassBottomSheet(const DriverConversationRecord &conversation, bool isLight);
    void _markMessagesAsRead(const DriverConversationRecord &conversation);
    void _openPembyAiChat(bool isLight);
    // Opens a group's chat: counts the opening and pushes it; nothing reloads when it closes.
    void _showGroupChatBottomSheet(const DriverGroupRecord &group, bool isLight);
    // Pushes a page over the list: `_isChatOpen` and the header hidden until `push`'s page
    // closes, then the conversations load again when `reloadOnClose`. For every page pushed
    // over the list, the chat pages' too.
    void pushOverList(const std::function<void(RoventoMessagesPageHooks::Callback closed)> &push, bool reloadOnClose);
    void _hideHeader();
    void _showHeader();
    // Opens the group the create-group sheet left under `new_group_to_open` once a groups load
    // lists it; a load that does not list it gives up.
    void _checkAndOpenNewGroup();

    // --- new chat ------------------------------------------------------------------------------
    void _showNewChatModal(bool isLight);
    // `GET /api/search/all-users?q=`; an empty list for every failure.
    static QCoro::Task<QList<UserSearchResultRecord>> _searchUsers(QString text);
    void _startNewChat(const UserSearchResultRecord &user, const QString &displayName, bool isLight);

    // --- profiles ------------------------------------------------------------------------------
    // The pending result for the user, shared by every asker of its key until the next load.
    QSharedPointer<PendingProfile> _getProfileFuture(const QString &userId, const QString &userType);
    QSharedPointer<PendingProfile> _loadProfileData(const QString &userId, const QString &userType);
    QCoro::Task<std::optional<DriverChatProfile>> _fetchProfileData(QString userId, QString userType, QString key);
    // The finished profile of the user; nullptr while unknown or not found.
    const DriverChatProfile *profileFor(const QString &userId, const QString &userType) const;

    // --- blocking and deleting -----------------------------------------------------------------
    // The chat page's options sheet; `closeChatPage` runs when the chat is deleted from it.
    void _showChatOptionsBottomSheet(bool isLight, const QString &partner, const QString &displayName,
                                     const QString &chatId, const RoventoMessagesPageHooks::Callback &closeChatPage);
    bool _isUserBlocked(const QString &user) const { return _blockedUsers.contains(user); }
    QCoro::Task<void> _blockUser(QString user, QString displayName);
    QCoro::Task<void> _unblockUser(QString user, QString displayName);
    void _deleteChat(const QString &chatId);

    // --- chat pages, media, attachments, groups and settings -----------------------------------
    // (messages/chat_requests.cpp.) "Me" in a path or body is `messageSenderName()` (the
    // preference `username`, else `_currentUserId`) except where a comment names
    // `_currentUserId`. Sends and uploads return whether the backend took them (200 or 201);
    // loads give an empty list for every failure. None touches the state after its first wait.
    QString messageSenderName() const;
    // An order chat's name: its partner, else "User".
    static QString _getCustomerNameForOrder(const DriverConversationRecord &conversation);
    // Direct chat (order 0) with a partner: the direct messages. Otherwise the user messages of
    // the order (`_currentUserId` and the partner), else the order's own messages; a failed
    // connection ends the chain at once.
    QCoro::Task<QList<MessageRecord>> _fetchMessagesForConversation(qint64 orderId, QString partner);
    QCoro::Task<QList<MessageRecord>> _fetchDirectMessages(QString otherUser, std::optional<QString> userType = std::nullopt);
    // Order 0 takes the reference, else the first conversation's order; nothing is sent (false)
    // without either.
    QCoro::Task<bool> _sendMessage(qint64 orderId, QString text, std::optional<qint64> orderReference = std::nullopt);
    QCoro::Task<bool> _sendDirectMessage(QString receiver, QString text, QString receiverType);
    // The ids of the orders `_currentUserId` shares with `otherUser`.
    QCoro::Task<QStringList> _getSharedOrders(QString otherUser);
    QCoro::Task<void> _markMessagesAsReadOnServer(DriverConversationRecord conversation);
    // The file at `path` to the chat's upload; none when taken, else the reason. `conversation`
    // is the direct chat's own entry (order 0).
    QCoro::Task<std::optional<QString>> _uploadFileToServer(QString path, QString kind, qint64 orderId,
                                                            std::optional<DriverConversationRecord> conversation);
    // The group message's `sender_name`: `full_name`, else `first_name` and `last_name`, else
    // `username`, else `_currentUserId`.
    QString groupSenderName() const;
    QCoro::Task<QList<MessageRecord>> _fetchGroupMessages(QString groupId);
    // `sender_id` is `_currentUserId`.
    QCoro::Task<bool> _sendGroupMessage(QString groupId, QString text);
    // Chat requests still awaited, also of pages already gone.
    static int chatRequestsInFlight() { return s_chatRequestsInFlight; }
    static int s_chatRequestsInFlight;
    // The deleted-chats sheet's restore (messages/chat_settings.cpp): the id leaves the deleted
    // set, which is stored; the conversations and groups load again without being waited for.
    void restoreDeletedChat(const QString &chatId);

signals:
    void changed();
    // The header's opacity (entrance or hiding) moved.
    void headerChanged();
    // The look-up of `key` finished with a profile.
    void profileChanged(const QString &key);
    void notice(NotificationType type, const QString &message);
    // A conversation load has ended, whatever its outcome.
    void conversationsLoaded();
    // A groups load has ended, whatever its outcome.
    void groupsLoaded();

private:
    void startLoads();
    QCoro::Task<void> changeBlock(QString user, QString displayName, bool block);
    void animateHeaderVisibility(double to);
    void openNewGroupWhenListed(const QString &groupId);

    int m_conversationLoads = 0;         // started; an older answer never replaces a newer one
    int m_appliedConversationLoad = 0;
    int m_groupLoads = 0;
    int m_appliedGroupLoad = 0;
    static int s_loadsInFlight;
};
