// The PembyAI chat page in its merchant and driver variants: a header with the assistant and
// a delete button, the conversation (or the animated welcome while it is empty) and an input
// bar. It takes its colours from the light flag it is opened with. The merchant page has a
// wide layout from 960 on (a 760 column in a page at most 1100 wide) and a narrow one; the
// driver page fades and slides in once when it opens.
#pragma once

#include "shared/assistant/pemby_ai_chat_state.h"
#include "shared/appearance/app_view.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;
class TransformEffect;
class VelkaroButton;
class VelkaroTextField;

class PembyAiChatPage final : public AppView {
    Q_OBJECT

public:
    PembyAiChatPage(PembyAiVariant variant, bool light, QWidget *parent = nullptr);
    ~PembyAiChatPage() override;

    PembyAiChatState *state() const { return m_state; }
    VelkaroTextField *input() const { return m_input; }
    VelkaroButton *sendButton() const { return m_send; }
    VelkaroButton *deleteButton() const { return m_delete; }
    QScrollArea *messageList() const { return m_scroll; }
    // The rows of the list, the typing indicator not counted.
    int bubbleCount() const { return int(m_rows.size()); }
    bool showsWelcome() const;
    bool showsTypingIndicator() const { return m_typing != nullptr; }
    bool isWideLayout() const { return m_wide; }
    bool showsSendSpinner() const;

    // --- rules ---
    // The merchant's wide layout: from 960 on.
    static bool isWide(int width) { return width >= 960; }
    // The widest a bubble may be: 75 % of the window for the driver; for the merchant 620 in a
    // column wider than 820, else 72 % of a column wider than 600, else 78 % of it.
    static qreal bubbleWidthLimit(PembyAiVariant variant, qreal windowWidth, qreal columnWidth);

    // Asks before the history is deleted, and deletes it.
    void _confirmClearPembyMessages();
    void _scrollToBottom();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool isMerchant() const { return m_state->variant == PembyAiVariant::Merchant; }
    QColor textColour() const;
    QColor assistantBubbleColour() const;
    void buildHeader(QVBoxLayout *page);
    void buildInputBar();
    void applyLayout();
    void sync();
    QWidget *buildRow(int index);
    QWidget *buildTypingIndicator();
    void sendTyped();

    PembyAiChatState *m_state;
    bool m_light;
    bool m_wide = false;
    QWidget *m_frame;
    TransformEffect *m_entrance = nullptr;
    QWidget *m_column;
    QWidget *m_inputRow;
    QWidget *m_inputInner;
    QStackedLayout *m_stack;
    QWidget *m_welcome;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QList<QWidget *> m_rows;
    QWidget *m_typing = nullptr;
    VelkaroButton *m_delete;
    VelkaroTextField *m_input;
    VelkaroButton *m_send;
    QWidget *m_sendSpinner;
    QVariantAnimation *m_scrollRun;
    bool m_entered = false;
};
