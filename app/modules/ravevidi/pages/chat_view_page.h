// The merchant's chat view: one conversation over the messages page, with the other party in
// the header, the messages as bubbles (text, image, PDF) and an input bar that sends text. A
// sent message shows at once; when its send fails the bubble says so and the text returns
// to the input.
#pragma once

#include "modules/ravevidi/messenger/chat_view_state.h"
#include "modules/ravevidi/pages/chat_bubbles.h"
#include "shared/appearance/app_view.h"

#include <vector>

class ChatBubbleRow;
class QScrollArea;
class QStackedLayout;
class VelkaroRowPool;
class QVariantAnimation;
class VelkaroButton;
class VelkaroText;
class VelkaroTextField;

class ChatViewPage final : public AppView {
    Q_OBJECT

public:
    ChatViewPage(QString otherPerson, const QList<MessageRecord> &messages, ChatViewPageState::SendAction onSendMessage,
                 std::optional<qint64> orderId, QWidget *parent = nullptr);
    ~ChatViewPage() override;

    ChatViewPageState *state() const { return m_state; }
    VelkaroTextField *input() const { return m_input; }
    VelkaroButton *sendButton() const { return m_send; }
    QScrollArea *messageList() const { return m_scroll; }
    VelkaroRowPool *messageRows() const { return m_rows; }
    // The bubbles that exist now: those in view and a margin, oldest first.
    QList<ChatBubbleRow *> rows() const;

    // Animates the list to its end (300 ms, ease-out) once it is laid out.
    void _scrollToBottom();
    bool isScrollingToBottom() const;

protected:
    void showEvent(QShowEvent *event) override;
    void appearanceChanged() override;

private:
    void applyColours();
    void rebuildRows();
    void refresh();
    void reloadChangedRows();
    QString rowKey(int index) const;
    void inputChanged();
    void sendTyped();

    ChatViewPageState *m_state;
    bool m_light;
    VelkaroText *m_name;
    VelkaroText *m_count;
    QStackedLayout *m_stack;
    QScrollArea *m_scroll;
    VelkaroRowPool *m_rows = nullptr;
    ChatBubbleRow::Metrics m_metrics;
    quint64 m_generation = 0;    // a reload or a new look: every bubble is built anew
    // What each row's key was made of when the pool last asked for it.
    struct KeyParts {
        quint64 localKey = 0;
        ChatViewPageState::Delivery delivery = ChatViewPageState::Delivery::Delivered;
        bool operator==(const KeyParts &) const = default;
    };
    std::vector<KeyParts> m_keyed;
    VelkaroTextField *m_input;
    VelkaroButton *m_send;
    QVariantAnimation *m_scrollRun;
    bool m_firstShow = true;
};
