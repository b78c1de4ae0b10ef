// The state of the merchant's chat view: its own copy of one conversation's messages
// (replaced by the backend's complete chat when it is an order chat), the message being
// sent, and what each bubble shows. Nothing it changes flows back to the conversation list,
// which loads again when the view closes.
#pragma once

#include "shared/messages/message_record.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class RemoteImageCache;

class ChatViewPageState final : public QObject {
    Q_OBJECT

public:
    // Sends one text; true once the backend has stored it.
    using SendAction = std::function<QCoro::Task<bool>(QString text)>;

    enum class Delivery { Delivered, Sending, Failed };
    struct Line {
        MessageRecord message;
        Delivery delivery = Delivery::Delivered;
        quint64 localKey = 0;    // set for messages sent from this view
    };

    // Copies the messages and, for an order chat (`orderId` present and not 0), starts the
    // reload of the complete chat.
    ChatViewPageState(QString otherPerson, const QList<MessageRecord> &messages, SendAction onSendMessage,
                      std::optional<qint64> orderId, QObject *parent = nullptr);
    ~ChatViewPageState() override;

    const QString otherPerson;
    const std::optional<qint64> orderId;
    bool isLoading = false;
    QList<Line> messages;

    bool isOrderChat() const { return orderId && *orderId != 0; }
    // `GET /api/messages/orders/{orderId}`; the copy stays unless the reply is 200 with
    // `success` true and `messages`.
    QCoro::Task<void> _loadCompleteChat();

    // Appends the trimmed text as the user's message at once and sends it. When the send
    // fails the message is marked so and `sendFailed` hands the text back to the input.
    QCoro::Task<void> send(QString input);
    // Whether the send button is enabled for this input.
    static bool canSend(const QString &input) { return !input.trimmed().isEmpty(); }

    // The user's own message: sent by `currentUser` or `currentUser` + "1", exactly.
    bool isOwn(const MessageRecord &message) const;
    QString currentUser() const;

    // The addresses to try for a message's file, allowed ones only, first to open.
    static QStringList _orderChatFileCandidates(const MessageRecord &message);
    // "HH:mm" under a bubble (see MessengerRules::messageTime).
    static QString _formatMessageTime(const QString &sentAt);
    // Whether an image message shows its text under the picture: a text that is not blank and
    // is no upload path.
    static bool showsCaption(const MessageRecord &message);

    RemoteImageCache *images() const { return m_images; }

signals:
    void changed();
    // The reload replaced the messages: a list at its end scrolls to the new end shortly after.
    void reloaded();
    // A message was appended: the list scrolls to its end.
    void appended();
    // The send of `text` failed; the text goes back into an empty input.
    void sendFailed(const QString &text);

private:
    SendAction m_onSendMessage;
    RemoteImageCache *m_images;
    quint64 m_nextKey = 1;
};
