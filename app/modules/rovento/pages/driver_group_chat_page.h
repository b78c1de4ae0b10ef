// The group chat page: the group in the header, the members' messages on a bottom-anchored
// list that builds only the rows in view (another member's with avatar, badge and name, the
// driver's own filled at the right), and the input.
#pragma once

#include "modules/rovento/messages/group_chat_state.h"
#include "shared/appearance/app_view.h"

#include <QSet>

class QStackedLayout;
class QScrollArea;
class RemoteImageCache;
class VelkaroButton;
class VelkaroRowPool;
class VelkaroTextField;

class DriverGroupChatPage final : public AppView {
    Q_OBJECT

public:
    DriverGroupChatPage(RoventoMessagesPageState *page, DriverGroupRecord group, bool light, QWidget *parent = nullptr);

    DriverGroupChatState *state() const { return m_state; }
    VelkaroTextField *input() const { return m_input; }
    VelkaroButton *sendButton() const { return m_send; }
    VelkaroRowPool *messageRows() const { return m_rows; }

private:
    void refresh();
    void sendTyped();
    QString rowKey(int index) const;
    QWidget *buildRow(int index, QWidget *parent);

    DriverGroupChatState *m_state;
    RemoteImageCache *m_images;
    bool m_light;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    VelkaroRowPool *m_rows = nullptr;
    QSet<QString> m_entered;
    int m_profileGeneration = 0;
    VelkaroTextField *m_input = nullptr;
    VelkaroButton *m_send = nullptr;
};

// One member's message: for another member a 40 px avatar with its "D" or "B" badge and the
// name above an unfilled bubble; the driver's own at the right in a filled bubble.
class DriverGroupMessageBubble final : public QWidget {
    Q_OBJECT

public:
    DriverGroupMessageBubble(DriverGroupChatState *state, RemoteImageCache *images, const MessageRecord &message,
                             QWidget *parent = nullptr);
    bool isOwn() const { return m_own; }
    QString memberName() const { return m_name; }
    QString badge() const { return m_badge; }

private:
    bool m_own;
    QString m_name;
    QString m_badge;
};
