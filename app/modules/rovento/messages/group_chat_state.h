// The state of one open group chat page: the group, its messages of the latest load and the
// refresh counter that each send moves on. The messages load when the page opens and after
// every send; a failed load shows like an empty group. A send clears the input at once, and
// the message shows only through the reload; a refused one comes back to the input. Nothing is applied once the page is gone.
#pragma once

#include "modules/rovento/records/driver_group_record.h"
#include "shared/messages/message_record.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class RoventoMessagesPageState;
struct DriverChatProfile;

class DriverGroupChatState final : public QObject {
    Q_OBJECT

public:
    DriverGroupChatState(RoventoMessagesPageState *page, DriverGroupRecord group, bool light, QObject *parent = nullptr);

    RoventoMessagesPageState *page() const { return m_page; }
    const DriverGroupRecord group;
    const bool light;
    // `name`, else "Unnamed Group".
    const QString displayName;

    bool isLoading = true;
    QList<MessageRecord> messages;
    int refreshCounter = 0;

    bool isOwn(const MessageRecord &message) const;
    // Another member's profile (asked for once per sender and type); nullptr while unknown.
    const DriverChatProfile *senderProfile(const MessageRecord &message);
    // The member's name over their bubble: first and last name, else the first name, else
    // `sender_name`, else "Member".
    static QString memberName(const MessageRecord &message, const DriverChatProfile *profile);
    // "D" for a driver's profile, "B" otherwise.
    static QString memberBadge(const DriverChatProfile *profile);

    QCoro::Task<void> loadMessages();
    // Nothing for a blank text; otherwise the trimmed text is posted, then the list reloads.
    QCoro::Task<void> send(QString text);

    static int loadsInFlight() { return s_loadsInFlight; }

signals:
    void messagesChanged();
    // A member's profile arrived: the names and avatars are drawn again.
    void profilesChanged();
    // The backend did not take `text`: the view hands it back to an empty input and says so.
    void sendFailed(const QString &text);

private:
    QPointer<RoventoMessagesPageState> m_page;
    int m_loads = 0;
    static int s_loadsInFlight;
};
