// The merchant's messages page (the shell's page 3): a header with the number of
// conversations, the unread total and the blocked-users and settings buttons, the PembyAI
// card and one card per conversation, with pull-to-refresh and pin and delete swipes. A chat
// or the assistant opens over the list, inside the page (the sidebar and the tabs stay), and
// the list loads again when a chat closes.
#pragma once

#include "modules/ravevidi/messenger/messenger_page_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

class ConversationListView;
class Navigator;

class MessengerPage final : public AppView {
    Q_OBJECT

public:
    explicit MessengerPage(QWidget *parent = nullptr);
    ~MessengerPage() override;

    MessengerPageState *state() const { return m_state; }
    ConversationListView *list() const { return m_list; }
    // The page's own stack: the list, and a chat or the assistant over it.
    Navigator *navigator() const { return m_navigator; }

    // The chat of one conversation, over the list; the list loads again when it closes.
    void _openChatView(const QString &otherPerson, const QList<MessageRecord> &messages);
    // The merchant's PembyAI chat, over the list.
    void _openPembyAiChat(bool light);

    // The chat view's order id: the integer, or the one its text holds; none otherwise.
    static std::optional<qint64> chatOrderId(const QJsonValue &orderId) { return MessageRecord::orderIdNumber(orderId); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MessengerPageState *m_state;
    Navigator *m_navigator;
    ConversationListView *m_list;
};
