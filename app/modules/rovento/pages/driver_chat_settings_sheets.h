// The sheets of the driver's chat settings: the settings sheet with its three lists (pinned
// chats, blocked users with unblocking, deleted chats with restoring), the delete confirmation
// and the group chat's options menu. They hold nothing of their own: they show and change the
// messages page's sets.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class RoventoMessagesPageState;

// One of the three lists, redrawn from the page's sets after each of its own actions.
class DriverChatListSheet final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Pinned, Blocked, Deleted };
    DriverChatListSheet(Kind kind, RoventoMessagesPageState *page, bool light, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    void rebuild();

private:
    Kind m_kind;
    QPointer<RoventoMessagesPageState> m_page;
    bool m_light;
};

void showDriverChatSettings(QWidget *context, RoventoMessagesPageState *page, bool light);
void showDriverChatList(QWidget *context, DriverChatListSheet::Kind kind, RoventoMessagesPageState *page, bool light);
// True only for "Delete"; "Cancel" and a dismissed sheet give false.
QCoro::Task<bool> showDriverDeleteConfirmation(QPointer<QWidget> context, bool light);
// The group chat page's menu: "Delete Chat Local" asks first, deletes, then closes that page.
void showGroupChatOptionsMenu(QWidget *groupPage, RoventoMessagesPageState *page, const QString &chatId,
                              const QString &title, bool light);
