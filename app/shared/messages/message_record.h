// One chat message as every chat of the application exchanges it with the backend: the
// merchant messenger and its chat view, and the driver's chats. Read once from the JSON the
// backend sends (with the aliases it uses), written back in one normalised form of 19 keys
// for the merchant's local cache.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct MessageRecord {
    QJsonValue id;                    // integer or text as sent; null when absent
    QString sender;                   // user names; empty when absent
    QString receiver;
    QString text;                     // `message`, else `message_text`
    QString messageType = QStringLiteral("text");   // lower case: "text", "image", "pdf", ...
    QString type = QStringLiteral("user");          // "user", or "rovento" for the driver module
    QString senderType = QStringLiteral("user");    // "ravevidi", "driver", "rovento", "user"
    QString receiverType = QStringLiteral("user");
    QJsonValue orderId;               // as sent (42, "42", 0, "0"); null when absent
    QString sentAt;                   // ISO 8601 as sent: `sentAt`, else `created_at`
    // When it was written as the order chats read it: `created_at`, else `timestamp`, as sent
    // (ISO 8601 text or epoch milliseconds); null when absent.
    QJsonValue timestamp;
    bool isRead = false;              // true or 1; anything else (also "true") is unread
    QString fileUrl;                  // `fileUrl`, else `file_url`, trimmed
    QString fileName;
    QString fileType;
    QString fileMimetype;
    QJsonValue fileSize;              // as sent; null when absent
    // Read for the driver's chats only; the merchant's cache does not keep them.
    QString messageId;                // `message_id`, text or number, as text
    QString senderId;                 // `sender_id`, text or number, as text
    QString senderName;               // `sender_name`

    // Never fails: a missing key or a value of another type gives the default above.
    static MessageRecord fromJson(const QJsonObject &object);
    // Every element of `array` that is an object, in order.
    static QList<MessageRecord> listFromJson(const QJsonValue &array);

    // The normalised form, exactly these keys: id, sender, receiver, message,
    // message_text, sentAt, isRead, message_type, type, sender_type, receiver_type, order_id,
    // fileUrl, file_url, file_name, file_type, file_size, file_mimetype, timestamp. Absent
    // values are null.
    QJsonObject toJson() const;
    static const QStringList &normalizedKeys();

    // `order_id` as text (42 and "42" both "42"); nothing when absent or null.
    std::optional<QString> orderIdText() const;
    // Filed as a direct chat: `order_id` absent, null or the number 0 ("0" as text is an
    // order chat "order_0_…" for the grouping, but see `sendsToOrderChat`).
    bool isDirectChat() const;
    // Where a reply goes: to the order chat when the id is present, not the number 0 and not
    // the text "0"; otherwise as a direct message.
    static bool sendsToOrderChat(const QJsonValue &orderId);
    // The order id as a whole number: the integer itself, or read from its text; nothing when
    // absent or not a whole number.
    static std::optional<qint64> orderIdNumber(const QJsonValue &orderId);

    // Sent by the driver module (sender or receiver names "rovento", in any case).
    bool involvesDriverModule() const;
    // Sender and receiver are compared as sent; `name` matches either exactly.
    bool involves(const QString &name) const { return sender == name || receiver == name; }

    bool operator==(const MessageRecord &) const = default;
};
