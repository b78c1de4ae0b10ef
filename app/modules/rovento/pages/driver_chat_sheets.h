// The sheets and pages the driver's messages list opens itself: the chat options (block or
// unblock, delete), the new-chat search, its result cards, and the direct-chat page with a
// user found there.
#pragma once

#include "modules/rovento/messages/messages_page_state.h"

#include <QWidget>

class NewChatSearchState;
class VelkaroCard;

namespace DriverChatSheets {

// The options of a chat page; `chosen` runs after the sheet closed on a row, not on Cancel.
void showChatOptionsSheet(QWidget *context, bool isLight, const QString &displayName, bool blocked,
                          std::function<void(RoventoMessagesPageHooks::ChatOption)> chosen);

// The search sheet, 82 % of the window high; a result closes it and opens its direct chat.
void showNewChatSheet(QWidget *context, RoventoMessagesPageState *state, bool isLight);
// The sheet's content alone (the tests drive it without a window).
QWidget *buildNewChatContent(RoventoMessagesPageState *state, bool isLight,
                             std::function<void(const UserSearchResultRecord &user)> picked);
NewChatSearchState *searchStateOf(QWidget *content);

// One result: its name by kind, the kind's label, its picture or the kind icon, a chevron.
VelkaroCard *_buildUserSearchResult(const UserSearchResultRecord &user, bool isLight, std::function<void()> onTap,
                                    QWidget *parent = nullptr);

// The direct chat with `user` that `_startNewChat` pushes.
QWidget *buildDirectChatPage(RoventoMessagesPageState *state, const UserSearchResultRecord &user,
                             const QString &displayName, bool isLight);

} // namespace DriverChatSheets
