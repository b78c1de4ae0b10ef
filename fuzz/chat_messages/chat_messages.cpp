// The messenger's readers of outside input: any JSON array reads as messages without a crash,
// the normalised form keeps its 19 keys (the order chats' `timestamp` among them) and reads back as the same message, the local cache
// reads back what it wrote, grouping gives consistent conversations and counts, and the
// stored assistant history and the hidden-chats record read back what they wrote and stay
// within their bounds.
#include "fuzz_support.h"

#include "modules/ravevidi/messenger/message_store.h"
#include "shared/assistant/pemby_ai_history.h"
#include "shared/messages/message_record.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

void checkMessages(const QList<MessageRecord> &messages, const QString &user, const QStringList &pinned)
{
    for (const MessageRecord &message : messages) {
        const QJsonObject normal = message.toJson();
        FUZZ_CHECK(normal.size() == 19);
        // The order chats' time: null, a text or a number, never an object or a list.
        FUZZ_CHECK(message.timestamp.isNull() || message.timestamp.isString() || message.timestamp.isDouble());
        for (const QString &key : MessageRecord::normalizedKeys())
            FUZZ_CHECK(normal.contains(key));
        FUZZ_CHECK(normal.value(QStringLiteral("message_text")) == normal.value(QStringLiteral("message")));
        FUZZ_CHECK(normal.value(QStringLiteral("file_url")) == normal.value(QStringLiteral("fileUrl")));
        // The driver's reads are not part of the merchant's cache; all else reads back.
        MessageRecord cached = message;
        cached.messageId.clear();
        cached.senderId.clear();
        cached.senderName.clear();
        FUZZ_CHECK(MessageRecord::fromJson(normal) == cached);
        FUZZ_CHECK(message.messageType == message.messageType.toLower());
    }
    QList<MessageRecord> cachedMessages;
    for (const MessageRecord &message : messages)
        cachedMessages.append(MessageRecord::fromJson(message.toJson()));
    QList<MessageRecord> readBack;
    FUZZ_CHECK(MessageStore::decodeCache(MessageStore::encodeCache(messages, &readBack)) == cachedMessages);
    // What the encoding says its text reads as is what reading it gives.
    FUZZ_CHECK(readBack == cachedMessages);

    const QList<ConversationRecord> conversations = MessageStore::groupConversations(messages, user, pinned);
    int unread = 0;
    qsizetype grouped = 0;
    bool pinnedPart = true;
    for (const ConversationRecord &conversation : conversations) {
        FUZZ_CHECK(!conversation.messages.isEmpty());
        FUZZ_CHECK(conversation.unreadCount >= 0 && conversation.unreadCount <= conversation.messages.size());
        FUZZ_CHECK(conversation.id.startsWith(QStringLiteral("personal_")) || conversation.id.startsWith(QStringLiteral("order_")));
        // Pinned conversations come first.
        const bool isPinned = pinned.contains(conversation.id);
        FUZZ_CHECK(!isPinned || pinnedPart);
        pinnedPart = pinnedPart && isPinned;
        unread += conversation.unreadCount;
        grouped += conversation.messages.size();
    }
    FUZZ_CHECK(grouped <= messages.size());
    FUZZ_CHECK(MessageStore::unreadTotal(conversations) == unread);
    const QList<MessageRecord> kept = MessageStore::cacheable(messages, user, 8);
    FUZZ_CHECK(kept.size() <= 8 && kept.size() <= grouped);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString user = input.text();
    const QStringList pinned{input.text(), input.text()};
    const QByteArray bytes = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);

    const QList<MessageRecord> messages = MessageRecord::listFromJson(document.array());
    checkMessages(messages, user, pinned);
    // The driver's reads: `message_id` and `sender_id` as text whether sent as text or number.
    const QJsonArray items = document.array();
    for (qsizetype i = 0, kept = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            continue;
        const QJsonObject object = items[i].toObject();
        const MessageRecord &message = messages[kept++];
        if (object.value(QStringLiteral("sender_id")).isString())
            FUZZ_CHECK(message.senderId == object.value(QStringLiteral("sender_id")).toString());
        if (!object.value(QStringLiteral("sender_name")).isString())
            FUZZ_CHECK(message.senderName.isEmpty());
    }
    const QString text = QString::fromUtf8(bytes);
    checkMessages(MessageStore::decodeCache(text), user, pinned);

    if (const std::optional<QList<PembyChatMessage>> history = PembyAiHistory::decode(text)) {
        FUZZ_CHECK(history->size() <= PembyAiHistory::limit);
        const std::optional<QList<PembyChatMessage>> again = PembyAiHistory::decode(PembyAiHistory::encode(*history));
        FUZZ_CHECK(again && *again == *history);
    }

    const HiddenChats hidden = HiddenChats::forUser(text, user);
    const HiddenChats back = HiddenChats::forUser(HiddenChats::withUser(text, user, hidden), user);
    FUZZ_CHECK(back.clearedAt == hidden.clearedAt && back.deleted == hidden.deleted);

    // Read marks only take badges away, and survive their own round trip.
    const ReadMarks read = ReadMarks::forUser(text, user);
    FUZZ_CHECK(ReadMarks::forUser(ReadMarks::withUser(text, user, read), user).readUpTo == read.readUpTo);
    const QList<ConversationRecord> unmarked = MessageStore::groupConversations(messages, user, pinned);
    const QList<ConversationRecord> marked = MessageStore::groupConversations(messages, user, pinned, {}, read);
    FUZZ_CHECK(marked.size() == unmarked.size());
    FUZZ_CHECK(MessageStore::unreadTotal(marked) <= MessageStore::unreadTotal(unmarked));
    return 0;
}
