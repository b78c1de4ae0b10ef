/*
 * Keeps a group chat's entry list in step with the backend through two coroutines that may
 * overlap: one replaces the list with the loaded messages, the other appends a sent entry before
 * its request goes out. They share `messages`, `isLoading` and `m_sentSinceLoad`, which holds
 * entries sent during a load so that replacing the list does not lose them. The object may be
 * deleted while a request is awaited, so its members are used after a `co_await` only once a
 * QPointer has shown that it still exists.
 */
#include "modules/rovento/groups/group_chat_sheet_state.h"

#include "core/console.h"
#include "modules/rovento/records/driver_group_record.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/messages/message_record.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds a reference to the static counter, not to the state object, so the count falls again even
// when a coroutine ends early because its state is gone.
class GroupChatRequest {
public:
    explicit GroupChatRequest(int &count) : m_count(count) { ++m_count; }
    ~GroupChatRequest() { --m_count; }
    GroupChatRequest(const GroupChatRequest &) = delete;
    GroupChatRequest &operator=(const GroupChatRequest &) = delete;

private:
    int &m_count;
};

// A count sent with the record wins over the list: 12 sent with 3 members listed gives 12, and
// without it the result is 3.
qint64 chatMemberCountOf(const DriverGroupRecord &record)
{
    if (record.memberCountIfSent)
        return *record.memberCountIfSent;
    return record.members.size();
}

// The messages of an answer; nothing when it cannot be read (`messages` not a list of objects).
std::optional<QList<MessageRecord>> chatMessagesOf(const QJsonObject &body)
{
    const QJsonValue list = body.value("messages"_L1);
    // A missing or null list is a chat without messages, not a failure, so the load then replaces
    // its entries with none.
    if (list.isUndefined() || list.isNull())
        return QList<MessageRecord>();
    if (!list.isArray())
        return std::nullopt;
    QList<MessageRecord> messages;
    for (const QJsonValue &item : list.toArray()) {
        // One item that is no object rejects the whole answer; the load then keeps its old entries
        // instead of showing a chat with gaps.
        if (!item.isObject())
            return std::nullopt;
        messages.append(MessageRecord::fromJson(item.toObject()));
    }
    return messages;
}

} // namespace

// The initialisers read the member `groupJson` because the parameter has been moved from. Members
// initialise in declaration order, so `groupJson` must stay declared ahead of the fields derived
// from it.
GroupChatSheetState::GroupChatSheetState(QJsonObject group, DriverAccountData userData, QObject *parent)
    : QObject(parent), groupJson(std::move(group)),
      groupId(DriverGroupRecord::idOf(groupJson, {u"groupId"}).value_or(QString())),
      groupName(Json::string(groupJson, {u"name"}).value_or(localizedText(u"unnamedGroup", u"Unnamed Group"_s))),
      memberCount(chatMemberCountOf(DriverGroupRecord::fromJson(groupJson))), m_userData(std::move(userData))
{
}

QString GroupChatSheetState::driverId() const
{
    return m_userData ? m_userData->firstText({u"userId", u"id"}).value_or(QString()) : QString();
}

QString GroupChatSheetState::senderName() const
{
    const std::optional<QString> name = m_userData ? m_userData->firstText({u"firstName"}) : std::nullopt;
    return name.value_or(localizedText(u"youLabel", u"(You)"_s));
}

Json::Ordered GroupChatSheetState::sendBody(const QString &text) const
{
    return {{u"groupId"_s, groupId}, {u"userId"_s, driverId()}, {u"message"_s, text.trimmed()}, {u"senderName"_s, senderName()}};
}

QCoro::Task<void> GroupChatSheetState::loadMessages()
{
    const GroupChatRequest running(s_inFlight);
    QPointer<GroupChatSheetState> self(this);
    m_sentSinceLoad.clear();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/group-messages/"_s + Http::segment(groupId), token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = response.jsonObject();
    const std::optional<QList<MessageRecord>> loaded =
        response.errorText.isEmpty() && response.status == 200 && body ? chatMessagesOf(*body) : std::nullopt;
    if (!loaded) {
        consoleLine(u"⚠️ [GroupChat] Messages not loaded: "_s + response.statusText());
    } else {
        // Empty without driver data. The test for an empty `senderId` below keeps messages without
        // a sender from then counting as the driver's own.
        const QString me = driverId();
        QList<DriverGroupRules::ChatEntry> entries;
        entries.reserve(loaded->size());
        for (const MessageRecord &message : *loaded) {
            DriverGroupRules::ChatEntry entry;
            entry.text = message.text;
            // Ids compared as text: the backend sends them as numbers or as text.
            entry.isMe = !message.senderId.isEmpty() && message.senderId == me;
            entry.sender = message.senderName.isEmpty() ? localizedText(u"userFallback", u"User"_s) : message.senderName;
            if (!message.sentAt.isEmpty())
                entry.timestamp = message.sentAt;
            entries.append(entry);
        }
        // What the driver sent while the load ran stays, unless the answer holds it already.
        for (const DriverGroupRules::ChatEntry &sent : std::as_const(m_sentSinceLoad)) {
            // Entries carry no id, so a sent one is recognised by side and text. Time stamps are
            // left out because the local one comes from this device's clock.
            const bool answered = std::any_of(entries.cbegin(), entries.cend(), [&](const DriverGroupRules::ChatEntry &entry) {
                return entry.isMe && entry.text == sent.text;
            });
            if (!answered)
                entries.append(sent);
        }
        messages = std::move(entries);
        consoleLine(u"💬 [GroupChat] Loaded "_s + QString::number(messages.size()) + u" messages"_s);
    }
    m_sentSinceLoad.clear();
    isLoading = false;
    emit changed();
}

QCoro::Task<void> GroupChatSheetState::send(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    const GroupChatRequest running(s_inFlight);
    QPointer<GroupChatSheetState> self(this);
    const DriverGroupRules::ChatEntry entry{trimmed, true, senderName(),
                                            Platform::clock().now().toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s)};
    messages.append(entry);
    // The running load will replace `messages` as a whole, so the entry is also kept where the
    // load can find it and add it back.
    if (isLoading)
        m_sentSinceLoad.append(entry);
    emit changed();
    emit appended();
    // Built before the first suspension, while the object surely exists.
    const Json::Ordered body = sendBody(trimmed);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // Nothing after this await touches the object, so no further check of `self` is needed.
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/group-messages/send"_s, token, body);
    if (response.errorText.isEmpty() && response.status == 200)
        consoleLine(u"💬 [GroupChat] Message sent"_s);
    else
        consoleLine(u"⚠️ [GroupChat] Message not sent: "_s + response.statusText() + u' ' + BackendApi::bodyExcerpt(response.body));
}
