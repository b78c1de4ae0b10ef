// The titles the driver's chat settings sheets give a pinned or a deleted chat id. Pure.
#pragma once

#include "modules/rovento/records/driver_conversation_record.h"
#include "modules/rovento/records/driver_group_record.h"

#include <QList>
#include <QString>

namespace ChatSettingsRules {

// An order chat: the customer name of its first loaded conversation; a group: its name; any
// other id (a direct chat, an order or group not loaded, an empty name) as stored.
QString pinnedTitle(const QString &chatId, const QList<DriverConversationRecord> &conversations,
                    const QList<DriverGroupRecord> &groups);

// "Order #57" for "order_57" (`orderPrefix` is the translated "Order #"); any other id as stored.
QString deletedTitle(const QString &chatId, const QString &orderPrefix);
bool isOrderChatId(const QString &chatId);

} // namespace ChatSettingsRules
