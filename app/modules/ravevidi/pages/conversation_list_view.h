// The list of the merchant's messages page: header, PembyAI card and conversation cards in
// one scrolling column (at most 1080 wide), each section entering in turn once per page.
#pragma once

#include <QPointer>
#include <QWidget>

class MessengerPage;
class MessengerPageState;
class PenviraSliverRefreshControl;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QVariantAnimation;
class TransformEffect;
class VelkaroButton;
class VelkaroSwipeAction;
class VelkaroText;

class ConversationListView final : public QWidget {
    Q_OBJECT

public:
    ConversationListView(MessengerPage *page, MessengerPageState *state, QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return m_scroll; }
    PenviraSliverRefreshControl *refreshControl() const { return m_refresh; }
    // Both entrance runs have ended (or were never needed).
    bool entranceDone() const { return m_entranceDone; }
    // The conversation cards in their order (the PembyAI card not among them).
    QList<VelkaroSwipeAction *> conversationRows() const;
    // The delete swipe: asks first, then deletes the chats with `name`.
    void _showDeleteChatConfirmation(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildHeader(bool light);
    void rebuildCards(bool light);
    void applyHeaderRun(double value);
    void applyContentRun(double value);
    void finishEntrance();

    MessengerPage *m_page;
    QPointer<MessengerPageState> m_state;
    QStackedLayout *m_stack;
    QScrollArea *m_scroll;
    PenviraSliverRefreshControl *m_refresh;
    QWidget *m_headerSection;
    QWidget *m_titleBlock;
    VelkaroText *m_title;
    VelkaroText *m_count;
    QWidget *m_unreadBadge;
    VelkaroText *m_unreadText;
    VelkaroButton *m_blockedButton;
    VelkaroButton *m_settingsButton;
    QWidget *m_listSection;
    QVBoxLayout *m_cards;
    QList<QWidget *> m_cardRows;
    QStringList m_shownKey;            // what the cards show, to rebuild only when it changes
    bool m_shownLight = true;
    QVariantAnimation *m_headerRun;
    QVariantAnimation *m_contentRun;
    bool m_contentStarted = false;
    bool m_entranceDone = false;
};
