/*
 * Reads the driver's conversations out of JSON and translates between a conversation and its chat
 * id. The order id decides the id's form: chatId writes an order id when there is one and a direct
 * id otherwise. orderOf and partnerOf go the other way by cutting the prefix off again, so the
 * prefixes must stay the same on both sides.
 */
#include "modules/rovento/records/driver_conversation_record.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/record_lists.h"
#include "modules/rovento/records/record_ids.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

DriverConversationRecord DriverConversationRecord::fromJson(const QJsonObject &object)
{
    DriverConversationRecord record;
    // An unreadable id becomes 0, which is also what isDirect tests, so such an entry is treated
    // as a direct conversation.
    record.orderId = RoventoIds::integerId(object.value("order_id"_L1)).value_or(0);
    record.otherUsername = Json::text(object, {u"other_username"});
    record.otherUserType = Json::string(object, {u"other_user_type"}).value_or(QString());
    record.customerName = Json::text(object, {u"customer_name"}).value_or(QString());
    // A count of -3 reads as 0, the same as a missing one.
    record.messageCount = qMax<qint64>(0, Json::asCount(object.value("message_count"_L1)).value_or(0));
    record.lastMessage = Json::text(object, {u"last_message"});
    record.lastMessageTime = Json::string(object, {u"last_message_time", u"updated_at"}).value_or(QString());
    record.senderId = Json::text(object, {u"sender_id"}).value_or(QString());
    record.sender = Json::text(object, {u"sender"}).value_or(QString());
    record.receiver = Json::text(object, {u"receiver"}).value_or(QString());
    record.senderType = Json::string(object, {u"sender_type"}).value_or(QString());
    record.receiverType = Json::string(object, {u"receiver_type"}).value_or(QString());
    return record;
}

std::optional<QList<DriverConversationRecord>> DriverConversationRecord::listFromJson(const QJsonValue &array)
{
    return RoventoRecords::objectListOf<DriverConversationRecord>(array);
}

QString DriverConversationRecord::lookupType() const
{
    return otherUserType.isEmpty() ? u"customer"_s : otherUserType;
}

QString DriverConversationRecord::chatId() const
{
    if (!isDirect())
        return DriverChatIds::orderChat(orderId);
    // A missing name gives "direct_unknown" here, whereas partnerName gives an empty text.
    return DriverChatIds::directChat(otherUsername.value_or(u"unknown"_s));
}

namespace DriverChatIds {

QString orderChat(qint64 orderId)
{
    return u"order_"_s + QString::number(orderId);
}

QString directChat(const QString &partner)
{
    return u"direct_"_s + partner;
}

std::optional<qint64> orderOf(const QString &chatId)
{
    if (!chatId.startsWith("order_"_L1))
        return std::nullopt;
    // The prefix is 6 characters long, so "order_42" leaves "42" to be read as a number.
    return RoventoIds::integerId(QJsonValue(chatId.mid(6)));
}

std::optional<QString> partnerOf(const QString &chatId)
{
    if (!chatId.startsWith("direct_"_L1))
        return std::nullopt;
    // An empty rest still counts as a partner: "direct_" gives an empty text, not nothing.
    return chatId.mid(7);
}

} // namespace DriverChatIds
