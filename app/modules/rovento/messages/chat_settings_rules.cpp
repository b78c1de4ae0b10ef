/*
 * Turns chat ids into titles by looking only at the id's prefix and the lists passed in, with the
 * id itself as the fallback.
 */
#include "modules/rovento/messages/chat_settings_rules.h"

using namespace Qt::Literals::StringLiterals;

namespace ChatSettingsRules {

QString pinnedTitle(const QString &chatId, const QList<DriverConversationRecord> &conversations,
                    const QList<DriverGroupRecord> &groups)
{
    if (chatId.startsWith("order_"_L1)) {
        bool whole = false;
        // mid(6) drops "order_": "order_57" gives 57, while "order_" or "order_x" leaves `whole`
        // false and the raw id is returned.
        const qint64 orderId = chatId.mid(6).toLongLong(&whole);
        if (whole) {
            for (const DriverConversationRecord &conversation : conversations) {
                if (conversation.orderId == orderId)
                    return conversation.customerName.isEmpty() ? chatId : conversation.customerName;
            }
        }
        return chatId;
    }
    for (const DriverGroupRecord &group : groups) {
        if (group.groupId == chatId)
            return group.name.isEmpty() ? chatId : group.name;
    }
    return chatId;
}

bool isOrderChatId(const QString &chatId)
{
    return chatId.startsWith("order_"_L1);
}

QString deletedTitle(const QString &chatId, const QString &orderPrefix)
{
    // The rest is not checked for digits: "order_x" becomes "Order #x".
    return isOrderChatId(chatId) ? orderPrefix + chatId.mid(6) : chatId;
}

} // namespace ChatSettingsRules
