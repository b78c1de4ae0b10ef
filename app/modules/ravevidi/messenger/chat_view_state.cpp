/*
 * Keeps the lines of one open chat and runs two coroutines over them. `_loadCompleteChat` swaps
 * the whole list for the backend's version, while `send` adds a line first and settles its
 * delivery once the send action answers. Both can be suspended at the same time and share
 * `messages`, so neither relies on the list being unchanged after a `co_await`. Each changes the
 * data before it emits `changed`, and emits the signals that scroll the list or restore the input
 * after that.
 */
#include "modules/ravevidi/messenger/chat_view_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "modules/ravevidi/messenger/messenger_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_media.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

ChatViewPageState::ChatViewPageState(QString otherPerson, const QList<MessageRecord> &messages,
                                     SendAction onSendMessage, std::optional<qint64> orderId, QObject *parent)
    : QObject(parent), otherPerson(std::move(otherPerson)), orderId(orderId), m_onSendMessage(std::move(onSendMessage)),
      // A preview is at most a bubble wide (620 px less its padding) and 200 px high.
      m_images(new RemoteImageCache(ChatMedia::Use::Attachment, MediaLoader::devicePixels(QSizeF(600, 200)), this))
{
    // The parameter hides the member of the same name, so the member needs `this->`. Copied lines
    // keep the defaults: delivered, with key 0.
    this->messages.reserve(messages.size());
    for (const MessageRecord &message : messages)
        this->messages.append({message});
    // The coroutine runs at once up to its first suspension, so its first `changed` goes out
    // before the creator can connect. A view has to read `isLoading` itself when it opens.
    if (isOrderChat())
        _loadCompleteChat();
}

ChatViewPageState::~ChatViewPageState() = default;

QCoro::Task<void> ChatViewPageState::_loadCompleteChat()
{
    // The object can be destroyed while a request runs. The guard then turns null, and it is
    // tested after each `co_await` before a member is touched.
    QPointer<ChatViewPageState> self(this);
    isLoading = true;
    emit changed();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // `orderId` must be present here; the constructor calls this only after `isOrderChat()`.
    const QString path = u"/api/messages/orders/"_s + Http::segment(*orderId);
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"Error loading complete chat: "_s + response.errorText);
    } else if (response.status == 200) {
        const std::optional<QJsonObject> body = response.jsonObject();
        if (!body) {
            consoleLine(u"Error loading complete chat: the reply is not a JSON object"_s);
        } else if (body->value("success"_L1) == QJsonValue(true) && body->contains("messages"_L1)) {
            messages.clear();
            for (const MessageRecord &message : MessageRecord::listFromJson(body->value("messages"_L1)))
                messages.append({message});
            // The flag is cleared before the signals, and `changed` comes before `reloaded`, so
            // the view has the new lines when it is told to scroll.
            isLoading = false;
            emit changed();
            emit reloaded();
            co_return;
        }
    }
    isLoading = false;
    emit changed();
}

QCoro::Task<void> ChatViewPageState::send(QString input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        co_return;
    QPointer<ChatViewPageState> self(this);
    MessageRecord message;
    // A provisional id from the clock. Two sends within one millisecond would share it, so the
    // line is tracked by `localKey` instead.
    message.id = QJsonValue(Platform::clock().now().toMSecsSinceEpoch());
    message.sender = currentUser();
    message.receiver = otherPerson;
    message.text = text;
    // Local time without a zone: the view shows every time in local time.
    message.sentAt = Platform::clock().now().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    // Keys start at 1, so they never match the 0 of lines that were copied or reloaded.
    const quint64 key = m_nextKey++;
    messages.append({message, Delivery::Sending, key});
    emit changed();
    emit appended();
    Platform::haptics().lightImpact();

    // Stays false when there is no send action, so the line then ends as failed.
    bool stored = false;
    if (m_onSendMessage) {
        const bool result = co_await m_onSendMessage(text);
        stored = result;
    }
    if (!self)
        co_return;
    // Looked up by key, not by index or reference: the list may have grown or been replaced during
    // the send. If the line is gone, no other line is marked.
    for (Line &line : messages) {
        if (line.localKey == key) {
            line.delivery = stored ? Delivery::Delivered : Delivery::Failed;
            break;
        }
    }
    emit changed();
    if (!stored)
        emit sendFailed(text);
}

QString ChatViewPageState::currentUser() const
{
    const std::optional<QString> &name = AppSettings::instance().userName;
    return name && !name->isEmpty() ? *name : localizedText(u"unknown", u"Unknown"_s);
}

bool ChatViewPageState::isOwn(const MessageRecord &message) const
{
    // For the user "Ana" this accepts "Ana" and "Ana1" but not "ana". Lines made by `send` match
    // because their sender is `currentUser()`.
    const QString user = currentUser();
    return message.sender == user || message.sender == user + u'1';
}

QStringList ChatViewPageState::_orderChatFileCandidates(const MessageRecord &message)
{
    if (message.fileUrl.isEmpty())
        return {};
    return ChatMedia::allowedOnly(ApiConfig::getImageUrlCandidates(message.fileUrl));
}

QString ChatViewPageState::_formatMessageTime(const QString &sentAt)
{
    return MessengerRules::messageTime(sentAt);
}

bool ChatViewPageState::showsCaption(const MessageRecord &message)
{
    // The upload marker counts anywhere in the text: "see uploads/a.png" gets no caption either.
    return !message.text.trimmed().isEmpty() && !message.text.contains("uploads/"_L1);
}
