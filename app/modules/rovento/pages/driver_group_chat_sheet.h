// The group chat sheet of the account page: the group's header with its settings button, the
// messages on a bottom-anchored list that builds only the rows in view (runs by sender: the
// avatar and name on a run's first entry, the time on its last), and the input bar.
#pragma once

#include "modules/rovento/groups/group_chat_sheet_state.h"

#include <QWidget>

#include <optional>

class QScrollArea;
class SelectableMessageText;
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

// One entry of the group chat, painted in one piece (a long chat scrolls through many of them):
// another member's at the start with the 32 px avatar column (the letter and the name on a run's
// first entry), the driver's own at the end in the inverse colours, the time under a run's last.
class DriverGroupChatEntryRow final : public QWidget {
    Q_OBJECT

public:
    DriverGroupChatEntryRow(const DriverGroupRules::ChatEntry &entry, DriverGroupRules::RunPlace place, const QString &timeLabel,
                            bool light, int maxBubbleWidth, QWidget *parent = nullptr);

    // What the row shows; empty where the part is not shown.
    QString avatarLetter() const { return m_avatarLetter; }
    QString senderName() const { return m_senderName; }
    QString timeLabel() const { return m_timeLabel; }
    QString text() const;
    SelectableMessageText *textView() const { return m_textView; }
    // Where the bubble sits at the row's width.
    QRect bubbleRect() const { return partsAt(width()).bubble; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Parts {
        QRect avatar;
        QRect name;
        QRect bubble;
        QRect time;
        QRect text;
        int wrapWidth = 0;
        int height = 0;
    };
    void placeText();
    // The parts laid out at `width`, kept for the last width asked.
    const Parts &partsAt(int width) const;

    SelectableMessageText *m_textView;
    bool m_isMe;
    bool m_light;
    int m_maxBubbleWidth;
    int m_bottomGap;
    QString m_avatarLetter;
    QString m_senderName;
    QString m_timeLabel;
    mutable std::optional<Parts> m_parts;
    mutable int m_partsWidth = -1;
};
