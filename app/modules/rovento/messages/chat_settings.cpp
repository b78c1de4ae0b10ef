/*
 * Undoes a chat deletion: the id leaves the deleted list, which is saved and announced before the
 * orders and groups are fetched again.
 */
#include "modules/rovento/messages/messages_page_state.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"

using namespace Qt::Literals::StringLiterals;

void RoventoMessagesPageState::restoreDeletedChat(const QString &chatId)
{
    Platform::haptics().mediumImpact();
    _deletedChats.removeAll(chatId);
    _saveDeletedChats();
    emit changed();
    _fetchOrders();
    _loadUserGroups();
    emit notice(NotificationType::success, localizedText(u"chatRestored", u"Chat restored"_s));
}
