/*
 * Converts chat messages between backend JSON and MessageRecord, and answers how a message's order
 * id routes it. Reading goes through fromJson, which folds key aliases into single fields and
 * fills gaps with defaults; listFromJson applies it to an array. Writing goes through toJson,
 * which spreads the text and the file address over two keys each again. The order id stays as raw
 * JSON because the number 0 and the text "0" are treated differently by some of the checks.
 */
#include "shared/messages/message_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Absent keys become JSON null rather than undefined, so the raw fields hold something that can be
// written back.
QJsonValue present(const QJsonObject &object, Json::Names names)
{
    return Json::value(object, names).value_or(QJsonValue(QJsonValue::Null));
}

// Without this an empty string would be written as "" instead of null.
QJsonValue textOrNull(const QString &text, bool known)
{
    return known ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
}

} // namespace

MessageRecord MessageRecord::fromJson(const QJsonObject &object)
{
    MessageRecord record;
    record.id = present(object, {u"id"});
    record.sender = Json::text(object, {u"sender"}).value_or(QString());
    record.receiver = Json::text(object, {u"receiver"}).value_or(QString());
    // The backend writes the text under either key; a message that carries only the second
    // one keeps its text.
    record.text = Json::text(object, {u"message", u"message_text"}).value_or(QString());
    // These four fields are assigned only when text is found: falling back to an empty string, as
    // the other fields do, would wipe the defaults "text" and "user" set in the struct.
    if (const std::optional<QString> kind = Json::text(object, {u"message_type"}))
        record.messageType = kind->toLower();
    if (const std::optional<QString> type = Json::text(object, {u"type"}))
        record.type = *type;
    if (const std::optional<QString> role = Json::text(object, {u"sender_type"}))
        record.senderType = *role;
    if (const std::optional<QString> role = Json::text(object, {u"receiver_type"}))
        record.receiverType = *role;
    record.orderId = present(object, {u"order_id"});
    record.sentAt = Json::text(object, {u"sentAt", u"created_at"}).value_or(QString());
    // Only a text or a number can be a time; anything else is no time at all.
    const QJsonValue written = present(object, {u"created_at", u"timestamp"});
    record.timestamp = written.isString() || written.isDouble() ? written : QJsonValue(QJsonValue::Null);
    const QJsonValue read = object.value("isRead"_L1);
    record.isRead = read == QJsonValue(true) || (read.isDouble() && read.toDouble() == 1.0);
    // An address of nothing but spaces trims to empty, and toJson then writes it as null.
    record.fileUrl = Json::text(object, {u"fileUrl", u"file_url"}).value_or(QString()).trimmed();
    record.fileName = Json::text(object, {u"file_name"}).value_or(QString());
    record.fileType = Json::text(object, {u"file_type"}).value_or(QString());
    record.fileMimetype = Json::text(object, {u"file_mimetype"}).value_or(QString());
    record.fileSize = present(object, {u"file_size"});
    record.messageId = Json::text(object, {u"message_id"}).value_or(QString());
    record.senderId = Json::text(object, {u"sender_id"}).value_or(QString());
    record.senderName = Json::string(object, {u"sender_name"}).value_or(QString());
    return record;
}

QList<MessageRecord> MessageRecord::listFromJson(const QJsonValue &array)
{
    QList<MessageRecord> records;
    // Anything but an array converts to an empty one, giving an empty list.
    const QJsonArray items = array.toArray();
    records.reserve(items.size());
    for (const QJsonValue &item : items) {
        // Non-objects are skipped, so positions in the result may not match positions in the
        // array.
        if (item.isObject())
            records.append(fromJson(item.toObject()));
    }
    return records;
}

// Must stay in step with the inserts in toJson; message_id, sender_id and sender_name are in
// neither.
const QStringList &MessageRecord::normalizedKeys()
{
    static const QStringList keys{u"id"_s,          u"sender"_s,        u"receiver"_s,      u"message"_s,
                                  u"message_text"_s, u"sentAt"_s,        u"isRead"_s,        u"message_type"_s,
                                  u"type"_s,         u"sender_type"_s,   u"receiver_type"_s, u"order_id"_s,
                                  u"fileUrl"_s,      u"file_url"_s,      u"file_name"_s,     u"file_type"_s,
                                  u"file_size"_s,    u"file_mimetype"_s, u"timestamp"_s};
    return keys;
}

QJsonObject MessageRecord::toJson() const
{
    // Readers go by key; QJsonObject writes them in its own (sorted) order.
    QJsonObject object;
    // Inserting an undefined value into a QJsonObject removes the key, so undefined is turned into
    // null to keep the key present.
    object.insert(u"id"_s, id.isUndefined() ? QJsonValue(QJsonValue::Null) : id);
    object.insert(u"sender"_s, textOrNull(sender, !sender.isEmpty()));
    object.insert(u"receiver"_s, textOrNull(receiver, !receiver.isEmpty()));
    // Unlike the names and file fields, an empty text is written as "" and not null.
    object.insert(u"message"_s, text);
    object.insert(u"message_text"_s, text);
    object.insert(u"sentAt"_s, textOrNull(sentAt, !sentAt.isEmpty()));
    object.insert(u"isRead"_s, isRead);
    object.insert(u"message_type"_s, messageType);
    object.insert(u"type"_s, type);
    object.insert(u"sender_type"_s, senderType);
    object.insert(u"receiver_type"_s, receiverType);
    object.insert(u"order_id"_s, orderId.isUndefined() ? QJsonValue(QJsonValue::Null) : orderId);
    object.insert(u"fileUrl"_s, textOrNull(fileUrl, !fileUrl.isEmpty()));
    object.insert(u"file_url"_s, textOrNull(fileUrl, !fileUrl.isEmpty()));
    object.insert(u"file_name"_s, textOrNull(fileName, !fileName.isEmpty()));
    object.insert(u"file_type"_s, textOrNull(fileType, !fileType.isEmpty()));
    object.insert(u"file_size"_s, fileSize.isUndefined() ? QJsonValue(QJsonValue::Null) : fileSize);
    object.insert(u"file_mimetype"_s, textOrNull(fileMimetype, !fileMimetype.isEmpty()));
    // The output has no created_at, so on reading back fromJson finds the time under its second
    // alias, timestamp.
    object.insert(u"timestamp"_s, timestamp.isUndefined() ? QJsonValue(QJsonValue::Null) : timestamp);
    return object;
}

std::optional<QString> MessageRecord::orderIdText() const
{
    return Json::asText(orderId);
}

bool MessageRecord::isDirectChat() const
{
    // Not the exact opposite of sendsToOrderChat: an empty text gives false in both.
    return orderId.isUndefined() || orderId.isNull() || (orderId.isDouble() && orderId.toDouble() == 0.0);
}

bool MessageRecord::sendsToOrderChat(const QJsonValue &orderId)
{
    const std::optional<QString> text = Json::asText(orderId);
    // The missing text is tested first because the return below dereferences it.
    if (!text || (orderId.isDouble() && orderId.toDouble() == 0.0))
        return false;
    return *text != "0"_L1 && !text->isEmpty();
}

std::optional<qint64> MessageRecord::orderIdNumber(const QJsonValue &orderId)
{
    if (orderId.isDouble()) {
        const double value = orderId.toDouble();
        // Rejects fractions (42.5 truncates to 42), NaN, which never equals itself, and anything
        // from 2^53 up, infinity included, where a double no longer holds every whole number; the
        // cast below is therefore exact.
        if (std::trunc(value) != value || std::fabs(value) >= 9007199254740992.0)
            return std::nullopt;
        return qint64(value);
    }
    if (!orderId.isString())
        return std::nullopt;
    bool ok = false;
    // Text is parsed directly as a 64-bit integer, so the 2^53 limit does not apply: " 42 " gives
    // 42, while "42a", "" or an overflowing number clears ok and yields nothing.
    const qint64 value = orderId.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool MessageRecord::involvesDriverModule() const
{
    // Matches the word anywhere inside either name, so "Rovento-1" counts; the type field is not
    // consulted.
    return sender.contains("rovento"_L1, Qt::CaseInsensitive) || receiver.contains("rovento"_L1, Qt::CaseInsensitive);
}
