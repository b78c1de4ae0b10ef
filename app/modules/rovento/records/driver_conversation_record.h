// One conversation of the driver as `GET /api/messages/user/{username}` lists it (the backend
// sends one entry per conversation), and the chat ids under which the driver's pins and
// deletions are kept: "order_" + the order id, "direct_" + the partner's user name, or a
// group's `groupId`.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct DriverConversationRecord {
    qint64 orderId = 0;                     // `order_id`; 0 when missing or not a whole number
    std::optional<QString> otherUsername;   // `other_username`
    QString otherUserType;                  // `other_user_type`: "ravevidi", "rovento", "user", ...
    QString customerName;                   // `customer_name`
    qint64 messageCount = 0;                // `message_count`: unread by the driver; never below 0
    std::optional<QString> lastMessage;     // `last_message`
    QString lastMessageTime;                // `last_message_time`, else `updated_at`; as sent
    QString senderId;                       // `sender_id`
    QString sender;
    QString receiver;
    QString senderType;
    QString receiverType;

    // Never fails: a missing key or a value of another type gives the default above.
    static DriverConversationRecord fromJson(const QJsonObject &object);
    // The entries of `messages`; nothing unless it is an array whose every element is an
    // object (a malformed entry fails the whole load).
    static std::optional<QList<DriverConversationRecord>> listFromJson(const QJsonValue &array);

    bool isDirect() const { return orderId == 0; }
    // The name a missing `other_username` reads as where a name is compared.
    QString partnerName() const { return otherUsername.value_or(QString()); }
    // The partner's kind for the profile look-up: `other_user_type`, else "customer".
    QString lookupType() const;
    QString chatId() const;

    bool operator==(const DriverConversationRecord &) const = default;
};

namespace DriverChatIds {

QString orderChat(qint64 orderId);
QString directChat(const QString &partner);
// The order id of an "order_" id whose rest is a whole number; nothing otherwise.
std::optional<qint64> orderOf(const QString &chatId);
// The partner of a "direct_" id; nothing for any other id.
std::optional<QString> partnerOf(const QString &chatId);

} // namespace DriverChatIds
