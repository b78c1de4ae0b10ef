// The sheets of the merchant's messages page: asking before a chat is deleted, the messenger
// settings, the blocked users with unblocking, the deleted chats with restoring, and the
// confirmation of "Clear All Chats".
#pragma once

#include "shared/navigation/route_result.h"

#include <QString>

class MessengerPageState;
class QWidget;

namespace MessengerSheets {

// Completes with true for "Delete" and false (or none) otherwise.
RouteFuture showDeleteChatConfirmation(const QWidget *context, const QString &name, bool light);
// Settings → Blocked Users / Deleted Users / Clear All Chats; each closes it and opens the next.
void showMessengerSettings(const QWidget *context, MessengerPageState *state, bool light);
void showBlockedUsers(const QWidget *context, MessengerPageState *state, bool light);
void showDeletedUsers(const QWidget *context, MessengerPageState *state, bool light);
void showClearAllChats(const QWidget *context, MessengerPageState *state, bool light);

} // namespace MessengerSheets
