// The driver's Messages page (page 3 of the driver shell): the header with the unread total and
// the new-chat and settings buttons, then the PembyAI card and the driver's groups and
// conversations, pinned ones first, each with its pin and delete swipes, under pull-to-refresh.
// All data lives in `RoventoMessagesPageState`; the page shows it, hands the driver's taps to
// it, and pushes the chat pages over the shell for it.
#pragma once

#include "modules/rovento/messages/messages_page_state.h"
#include "modules/rovento/messages/messages_rules.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

class PenviraLoadingIndicator;
class PenviraSliverRefreshControl;
class QGraphicsOpacityEffect;
class QStackedLayout;
class QTimer;
class VelkaroButton;
class VelkaroCardList;
class VelkaroText;

class RoventoMessagesPage final : public AppView {
    Q_OBJECT

public:
    explicit RoventoMessagesPage(QWidget *parent = nullptr);
    ~RoventoMessagesPage() override;

    RoventoMessagesPageState *state() const { return m_state; }
    VelkaroCardList *list() const { return m_list; }
    QWidget *header() const { return m_header; }
    bool isLight() const;
    // The rows under the assistant card, as the list shows them now.
    const QList<DriverMessagesRules::ChatListEntry> &entries() const { return m_entries; }

protected:
    void retranslate() override;
    void appearanceChanged() override;

private:
    void refresh();
    void refreshHeader();
    void bindRow(QWidget *card, int row);
    void openRow(int row);
    void lookUpRowsInView();
    void pushPage(QWidget *page, const QString &name, RoventoMessagesPageHooks::Callback closed);
    void showChatOptions(bool isLight, const QString &displayName, bool blocked,
                         std::function<void(RoventoMessagesPageHooks::ChatOption)> chosen);

    RoventoMessagesPageState *m_state;
    QWidget *m_header;
    QGraphicsOpacityEffect *m_headerOpacity;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    VelkaroText *m_unreadPill;
    VelkaroButton *m_newChat;
    VelkaroButton *m_settings;
    QStackedLayout *m_body;
    PenviraLoadingIndicator *m_spinner;
    VelkaroCardList *m_list;
    PenviraSliverRefreshControl *m_refresh;
    QList<DriverMessagesRules::ChatListEntry> m_entries;
    QTimer *m_lookupTimer = nullptr;
    int m_shownGeneration = -1;
};
