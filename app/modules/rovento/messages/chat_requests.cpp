// The requests of the driver's chat pages: loading a conversation through its chain, sending
// into an order chat or a direct chat, the orders shared with a partner, the read markers, the
// attachment upload and the group messages. Each returns what the page needs and reports its
// failure on the console; none touches the page state after its first wait, so a chat closed
// meanwhile loses nothing but the answer.
#include "modules/rovento/messages/messages_page_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/json/ordered_json.h"
#include "modules/rovento/messages/chat_attachments.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/services/document_upload.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// One count for all instances of the page state, raised and lowered by `ChatRequestCounter`.
int RoventoMessagesPageState::s_chatRequestsInFlight = 0;

namespace {

constexpr auto chatReadMarkerTimeout = 5s;

// Counts a request for as long as the object lives. As a local of a coroutine it stays alive
// across the waits and is destroyed on every `co_return`, so no exit path has to lower the count
// itself. A copy would lower it twice for one raise, hence the deleted copying.
class ChatRequestCounter {
public:
    explicit ChatRequestCounter(int &count) : m_count(count) { ++m_count; }
    ~ChatRequestCounter() { --m_count; }
    ChatRequestCounter(const ChatRequestCounter &) = delete;
    ChatRequestCounter &operator=(const ChatRequestCounter &) = delete;

private:
    // Held by reference, so the counter must outlive this object; the static member does.
    int &m_count;
};

// The connection's error text goes first, since there is no useful status then. Otherwise the text
// reads like "HTTP 500: " followed by an excerpt of the body.
QString chatFailureOf(const HttpResponse &response)
{
    if (!response.errorText.isEmpty())
        return response.errorText;
    return u"HTTP "_s + QString::number(response.status) + u": "_s + BackendApi::bodyExcerpt(response.body);
}

// The answer's `messages` when it is 200 with `success` true; nothing otherwise (the reason on
// the console).
std::optional<QList<MessageRecord>> chatMessagesOf(const HttpResponse &response)
{
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error fetching messages: "_s + response.errorText);
        return std::nullopt;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    // The comparison is strict: a `success` of 1 or "true" as text doesn't count.
    if (response.status != 200 || !body || body->value("success"_L1) != QJsonValue(true)) {
        consoleLine(u"⚠️ Messages not loaded: "_s + chatFailureOf(response));
        return std::nullopt;
    }
    return MessageRecord::listFromJson(body->value("messages"_L1));
}

// Sending is judged by the status alone, 200 or 201; unlike the loads, the `success` field isn't
// read.
bool chatSendAccepted(const HttpResponse &response)
{
    return response.errorText.isEmpty() && (response.status == 200 || response.status == 201);
}

} // namespace

// An empty stored name counts as missing. Direct chats use this name in their paths and both kinds
// of chat send it as `sender`, so loading and marking a direct chat address the same user as
// sending does.
QString RoventoMessagesPageState::messageSenderName() const
{
    const std::optional<QString> stored = Platform::preferences().string(u"username"_s);
    return stored && !stored->isEmpty() ? *stored : _currentUserId;
}

QString RoventoMessagesPageState::_getCustomerNameForOrder(const DriverConversationRecord &conversation)
{
    const QString partner = conversation.partnerName();
    return partner.isEmpty() ? u"User"_s : partner;
}

// Tries up to two sources. Order 0 with a partner is a direct chat. Any other order with a partner
// asks for the conversation of the two users first and, if the backend refuses that, for the
// order's own list: a 404 for order 42 leads to `/api/messages/orders/42/messages`. Without a
// partner only the order's list is asked, and order 0 without a partner gives an empty list.
QCoro::Task<QList<MessageRecord>> RoventoMessagesPageState::_fetchMessagesForConversation(qint64 orderId,
                                                                                            QString partner)
{
    // Handed on before the counter below exists, because the direct load counts itself; otherwise
    // one load would count as two.
    if (orderId == 0 && !partner.isEmpty())
        co_return co_await _fetchDirectMessages(partner);
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    // Copied before the first wait, so that nothing after it reads the page's members.
    const QString me = _currentUserId;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (orderId != 0 && !partner.isEmpty()) {
        const HttpResponse response = co_await BackendApi::get(
            u"/api/messages/user/"_s + Http::segment(me) + u'/' + Http::segment(partner) + u"?order_id="_s
                + QString::number(orderId),
            token);
        // A connection that failed ends the load: the order's own list would fail alike.
        if (!response.errorText.isEmpty() || (response.status == 200 && !response.jsonObject())) {
            consoleLine(u"❌ Error fetching messages: "_s + chatFailureOf(response));
            co_return {};
        }
        // A successful answer is final even when its list is empty; only a refused one goes on to
        // the order's list.
        if (std::optional<QList<MessageRecord>> messages = chatMessagesOf(response))
            co_return *messages;
    }
    // A negative order id never reaches this request, as only positive ids have a list of their
    // own.
    if (orderId > 0) {
        const HttpResponse response =
            co_await BackendApi::get(u"/api/messages/orders/"_s + Http::segment(orderId) + u"/messages"_s, token);
        co_return chatMessagesOf(response).value_or(QList<MessageRecord>());
    }
    co_return {};
}

// The parameters are taken by value because a coroutine outlives the call that started it, and
// references to the caller's texts could dangle after a wait. A failed load returns an empty list,
// which the caller can't tell from a conversation without messages.
QCoro::Task<QList<MessageRecord>> RoventoMessagesPageState::_fetchDirectMessages(QString otherUser,
                                                                                   std::optional<QString> userType)
{
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    QString path = u"/api/messages/direct/"_s + Http::segment(messageSenderName()) + u'/' + Http::segment(otherUser);
    // Encoded because it goes into the query: an "&" in the type would otherwise start a new
    // parameter.
    if (userType)
        path += u"?user_type="_s + QString::fromUtf8(QUrl::toPercentEncoding(*userType));
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(path, token);
    co_return chatMessagesOf(response).value_or(QList<MessageRecord>());
}

// Order 0 means that no order was given: the reference is used if there is one, else the order of
// the first conversation. With neither, the answer is false and no request is sent. The text goes
// out as it is, without trimming.
QCoro::Task<bool> RoventoMessagesPageState::_sendMessage(qint64 orderId, QString text,
                                                         std::optional<qint64> orderReference)
{
    const QString sender = messageSenderName();
    if (orderId == 0) {
        if (orderReference)
            orderId = *orderReference;
        else if (_conversations.isEmpty())
            co_return false;
        else
            orderId = _conversations.first().orderId;
    }
    // Has to come after the order id is settled, since the conversation is searched by that id.
    // With no conversations loaded, the receiver stays empty.
    QString receiver;
    if (!_conversations.isEmpty()) {
        const auto match = std::find_if(_conversations.cbegin(), _conversations.cend(),
                                        [orderId](const DriverConversationRecord &entry) { return entry.orderId == orderId; });
        receiver = (match != _conversations.cend() ? *match : _conversations.first()).partnerName();
    }
    // Complete before the first wait, because sender and receiver come from members that may
    // change or vanish during it.
    const Json::Ordered body{
        {u"sender"_s, sender},
        {u"receiver"_s, receiver},
        {u"message_text"_s, text},
        {u"message_type"_s, u"text"_s},
        {u"sender_type"_s, u"rovento"_s},
        {u"receiver_type"_s, u"ravevidi"_s},
        {u"order_id"_s, orderId}};
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::send("POST", u"/api/messages/orders/"_s + Http::segment(orderId) + u"/messages"_s, token, body);
    if (!chatSendAccepted(response)) {
        consoleLine(u"❌ Failed to send message: "_s + chatFailureOf(response));
        co_return false;
    }
    co_return true;
}

// Nothing is looked up here: the caller names the receiver and their type, and the body carries no
// `order_id`. False covers both a failed connection and a refused message; the console tells
// which.
QCoro::Task<bool> RoventoMessagesPageState::_sendDirectMessage(QString receiver, QString text, QString receiverType)
{
    const Json::Ordered body{
        {u"sender"_s, messageSenderName()},
        {u"receiver"_s, receiver},
        {u"message_text"_s, text},
        {u"message_type"_s, u"text"_s},
        {u"sender_type"_s, u"rovento"_s},
        {u"receiver_type"_s, receiverType}};
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/messages/direct"_s, token, body);
    if (!chatSendAccepted(response)) {
        consoleLine(u"❌ Failed to send direct message: "_s + chatFailureOf(response));
        co_return false;
    }
    co_return true;
}

// Returns the order ids as text, in the order of the answer and with duplicates kept. A failure
// gives an empty list, the same as having no shared orders.
QCoro::Task<QStringList> RoventoMessagesPageState::_getSharedOrders(QString otherUser)
{
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    const QString path = u"/api/messages/shared-orders/"_s + Http::segment(_currentUserId) + u'/' + Http::segment(otherUser);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(path, token);
    const std::optional<QJsonObject> body = response.jsonObject();
    if (response.status != 200 || !body || body->value("success"_L1) != QJsonValue(true)) {
        consoleLine(u"⚠️ Shared orders not loaded: "_s + chatFailureOf(response));
        co_return {};
    }
    QStringList orders;
    // A missing `orders` field reads as an empty array. Entries that aren't objects, or whose id
    // gives no number, are dropped one by one without failing the rest.
    for (const QJsonValue &entry : body->value("orders"_L1).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonValue id = entry.toObject().value("order_id"_L1);
        if (const std::optional<qint64> number = MessageRecord::orderIdNumber(id))
            orders << QString::number(*number);
    }
    co_return orders;
}

// Reports nothing to the caller: a marker that fails is only written to the console. The
// conversation is a copy, so the page may change its own list meanwhile.
QCoro::Task<void> RoventoMessagesPageState::_markMessagesAsReadOnServer(DriverConversationRecord conversation)
{
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    // A marker waits at most 5 seconds, scaled by the platform clock, instead of the default of
    // the other requests.
    const auto limit = Platform::clock().scaled(chatReadMarkerTimeout);
    if (conversation.orderId != 0) {
        // `read_at` is local time with milliseconds and carries no zone, as in "14:07:09.250" for
        // its time part.
        const Json::Ordered body{
            {u"reader"_s, u"driver_system"_s},
            {u"read_at"_s, Platform::clock().now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s)}};
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        const HttpResponse response = co_await BackendApi::send(
            "POST", u"/api/messages/orders/"_s + Http::segment(conversation.orderId) + u"/mark-read"_s, token, body, limit);
        const std::optional<QJsonObject> answer = response.jsonObject();
        if (response.status != 200 || !answer || answer->value("success"_L1) != QJsonValue(true))
            consoleLine(u"⚠️ Order chat not marked as read: "_s + chatFailureOf(response));
        co_return;
    }
    const QString partner = conversation.partnerName();
    // The partner is a part of the path, so without a name there is nothing to address and no
    // request is sent.
    if (partner.isEmpty())
        co_return;
    const QString path = u"/api/messages/direct/"_s + Http::segment(messageSenderName()) + u'/' + Http::segment(partner)
                         + u"/mark-read"_s;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // Sent without a body, since the path already names both sides. Only the status counts here;
    // the order branch above also requires `success`.
    const HttpResponse response = co_await BackendApi::send("POST", path, token, std::nullopt, limit);
    if (response.status != 200)
        consoleLine(u"⚠️ Direct chat not marked as read: "_s + chatFailureOf(response));
}

// The result is the error text, so an empty optional means success, the reverse of the sending
// methods' bool. Receiver, size check and file content are all settled before the first wait;
// after it only local values are used.
QCoro::Task<std::optional<QString>> RoventoMessagesPageState::_uploadFileToServer(
    QString path, QString kind, qint64 orderId, std::optional<DriverConversationRecord> conversation)
{
    const QString sender = messageSenderName();
    QString receiver;
    QString receiverType = u"ravevidi"_s;
    // Called on the spot, and returns a copy that no longer depends on the list. Order 0 stands
    // for direct chats in general and can't identify one, so the caller's `conversation` is used
    // for it instead of a search.
    const auto entry = [&]() -> std::optional<DriverConversationRecord> {
        if (orderId == 0)
            return conversation;
        for (const DriverConversationRecord &listed : std::as_const(_conversations)) {
            if (listed.orderId == orderId)
                return listed;
        }
        return std::nullopt;
    }();
    if (entry) {
        // A partner without a name goes as none: the translated "Unknown User" would name
        // somebody on the backend.
        receiver = entry->partnerName();
        // A partner without a type keeps the default "ravevidi".
        if (!entry->otherUserType.isEmpty())
            receiverType = entry->otherUserType;
    } else {
        // The upload still goes ahead, with an empty receiver and the default type.
        consoleLine(u"⚠️ Could not find receiver for order "_s + QString::number(orderId) + u", using default"_s);
    }
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString error = file.errorString();
        consoleLine(u"❌ Error uploading file to server: "_s + error);
        co_return error;
    }
    // The file may have grown since it was picked.
    if (ChatAttachments::isTooLarge(file.size())) {
        const QString error = u"The file is larger than 10 MB"_s;
        consoleLine(u"❌ Error uploading file to server: "_s + error);
        co_return error;
    }
    // The whole file is held in memory, which the size check just above keeps to about 10 MiB.
    // Reading before the wait also means that a later change to the file doesn't alter what is
    // sent.
    const QByteArray bytes = file.readAll();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // `kind` travels as the message type, and "pdf" there is what gives the file part its PDF
    // content type. Without a stored token the bearer token is empty.
    HttpRequest request = ChatAttachments::uploadRequest(orderId, {sender, receiver, kind, receiverType},
                                                         QFileInfo(path).fileName(), bytes, token.value_or(QString()));
    request.timeout = Platform::clock().scaled(DocumentUpload::uploadTimeout);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!chatSendAccepted(response)) {
        // Without a connection error the text is built from the answer, for example "Upload failed
        // with status: 413. Response: " and the body's excerpt.
        const QString error = response.errorText.isEmpty()
                                  ? u"Upload failed with status: "_s + QString::number(response.status) + u". Response: "_s
                                        + BackendApi::bodyExcerpt(response.body)
                                  : response.errorText;
        consoleLine(u"❌ Error uploading file to server: "_s + error);
        co_return error;
    }
    co_return std::nullopt;
}

// The name shown to a group, from the fullest to the barest: full name, first and last name,
// username, user id. Empty values count as missing. A last name without a first name is passed
// over, so the username is next.
QString RoventoMessagesPageState::groupSenderName() const
{
    PreferenceStore &preferences = Platform::preferences();
    const auto stored = [&preferences](const QString &key) { return preferences.string(key).value_or(QString()); };
    if (const QString full = stored(u"full_name"_s); !full.isEmpty())
        return full;
    if (const QString first = stored(u"first_name"_s); !first.isEmpty()) {
        const QString last = stored(u"last_name"_s);
        return last.isEmpty() ? first : first + u' ' + last;
    }
    if (const QString name = stored(u"username"_s); !name.isEmpty())
        return name;
    return _currentUserId;
}

// Returns an empty list on failure as well, so only the console tells a failed load from a group
// without messages. The answer needs status 200 and a `success` that is exactly true.
QCoro::Task<QList<MessageRecord>> RoventoMessagesPageState::_fetchGroupMessages(QString groupId)
{
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::get(u"/api/groups/"_s + Http::segment(groupId) + u"/messages"_s, token);
    const std::optional<QJsonObject> body = response.jsonObject();
    if (response.status != 200 || !body || body->value("success"_L1) != QJsonValue(true)) {
        consoleLine(u"❌ Error fetching group messages: "_s + chatFailureOf(response));
        co_return {};
    }
    co_return MessageRecord::listFromJson(body->value("messages"_L1));
}

QCoro::Task<bool> RoventoMessagesPageState::_sendGroupMessage(QString groupId, QString text)
{
    // Built before the first wait, as it reads the user id and the stored names. The text is
    // trimmed here, so "  hi " is sent as "hi"; order and direct messages leave that to their
    // callers.
    const Json::Ordered body{
        {u"sender_id"_s, _currentUserId},
        {u"sender_type"_s, u"rovento"_s},
        {u"sender_name"_s, groupSenderName()},
        {u"message_text"_s, text.trimmed()}};
    const ChatRequestCounter counting(s_chatRequestsInFlight);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::send("POST", u"/api/groups/"_s + Http::segment(groupId) + u"/messages"_s, token, body);
    const bool sent = chatSendAccepted(response);
    consoleLine(sent ? u"✅ Group message sent"_s : u"❌ Group message not sent: "_s + chatFailureOf(response));
    co_return sent;
}
