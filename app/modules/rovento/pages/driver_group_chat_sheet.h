// The group chat sheet of the account page: the group's header with its settings button, the
// messages on a bottom-anchored list that builds only the rows in view (runs by sender: the
// avatar and name on a run's first entry, the time on its last), and the input bar.
#pragma once

#include "modules/rovento/groups/group_chat_sheet_state.h"

#include <QWidget>

class QScrollArea;
class QStackedLayout;
class VelkaroButton;
class VelkaroRowPool;
class VelkaroTextField;
class RoventoAccountPage;

class DriverGroupChatSheet final : public QWidget {
    Q_OBJECT

public:
    DriverGroupChatSheet(RoventoAccountPage *page, QJsonObject group, DriverAccountData userData, bool light, QWidget *parent = nullptr);

    GroupChatSheetState *state() const { return m_state; }
    VelkaroTextField *input() const { return m_input; }
    VelkaroRowPool *messageRows() const { return m_rows; }
    QScrollArea *messageList() const { return m_scroll; }
    void sendTyped();

private:
    void refresh();
    void scrollToEnd(int delayMs, int durationMs);
    QWidget *buildRow(int index, QWidget *parent) const;

    GroupChatSheetState *m_state;
    bool m_light;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    VelkaroRowPool *m_rows = nullptr;
    VelkaroTextField *m_input = nullptr;
    VelkaroButton *m_send = nullptr;
};

// One entry of the group chat: another member's at the start with the 32 px avatar column, the
// driver's own at the end in the inverse colours.
class DriverGroupChatEntryRow final : public QWidget {
    Q_OBJECT

public:
    DriverGroupChatEntryRow(const DriverGroupRules::ChatEntry &entry, DriverGroupRules::RunPlace place, const QString &timeLabel,
                            bool light, int maxBubbleWidth, QWidget *parent = nullptr);
};
