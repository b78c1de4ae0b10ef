// The list of the merchant's messages page: header, PembyAI card and conversation cards in
// one scrolling column (at most 1080 wide), each section entering in turn once per page. Only
// the cards near the view exist (a pool of rows); a card is built again only when what it
// shows changed.
#pragma once

#include "modules/ravevidi/messenger/message_store.h"

#include <QPointer>
#include <QWidget>

class MessengerPage;
class MessengerPageState;
class PenviraSliverRefreshControl;
class QScrollArea;
class QStackedLayout;
class PembyAiCard;
class QVBoxLayout;
class QVariantAnimation;
class TransformEffect;
class VelkaroButton;
class VelkaroSwipeAction;
class VelkaroRowPool;
class VelkaroText;

class ConversationListView final : public QWidget {
    Q_OBJECT

public:
    ConversationListView(MessengerPage *page, MessengerPageState *state, QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return m_scroll; }
    PenviraSliverRefreshControl *refreshControl() const { return m_refresh; }
    // Both entrance runs have ended (or were never needed).
    bool entranceDone() const { return m_entranceDone; }
    // The conversation cards that exist now (those near the view), in their order; the
    // PembyAI card not among them.
    QList<VelkaroSwipeAction *> conversationRows() const;
    VelkaroRowPool *conversationPool() const { return m_pool; }
    // The delete swipe: asks first, then deletes the chats with `name`.
    void _showDeleteChatConfirmation(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildHeader(bool light);
    void rebuildCards(bool light);
    QWidget *buildRow(int index, QWidget *parent);
    PembyAiCard *newAiCard(bool light);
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
    PembyAiCard *m_aiCard = nullptr;
    VelkaroRowPool *m_pool;
    QList<ConversationRecord> m_shown; // what the cards show
    QStringList m_shownKey;            // per card: what it shows, to rebuild only what changed
    bool m_shownLight = true;
    int m_measuredRow = 0;             // a built card's height, the estimate of the others
    QVariantAnimation *m_headerRun;
    QVariantAnimation *m_contentRun;
    bool m_contentStarted = false;
    bool m_entranceDone = false;
};
