/*
 * Loads a group's messages and posts new ones through the page state, checking a QPointer after a
 * wait because the chat can close meanwhile. `send()` ends in `loadMessages()`, which alone fills
 * `messages`. Names and badges build on profiles that `senderProfile()` requests on demand and
 * that may arrive later, announced by `profilesChanged`.
 */
#include "modules/rovento/messages/group_chat_state.h"

#include "modules/rovento/messages/chat_profiles.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "shared/services/app_localizations.h"

using namespace Qt::Literals::StringLiterals;

int DriverGroupChatState::s_loadsInFlight = 0;

namespace {

// The destructor runs on every exit of the coroutine, a closed page included, and works on a
// static, so it needs no living chat object.
class GroupLoadCounter {
public:
    explicit GroupLoadCounter(int &count) : m_count(count) { ++m_count; }
    ~GroupLoadCounter() { --m_count; }
    GroupLoadCounter(const GroupLoadCounter &) = delete;
    GroupLoadCounter &operator=(const GroupLoadCounter &) = delete;

private:
    int &m_count;
};

QString groupMemberType(const MessageRecord &message)
{
    // A message without a sender type reads as "user" in the record; the look-up asks for a
    // customer then.
    return message.senderType.isEmpty() || message.senderType == "user"_L1 ? u"customer"_s : message.senderType;
}

} // namespace

DriverGroupChatState::DriverGroupChatState(RoventoMessagesPageState *page, DriverGroupRecord group_, bool light_,
                                           QObject *parent)
    : QObject(parent), group(std::move(group_)), light(light_),
      displayName(group.name.isEmpty() ? localizedText(u"unnamedGroup", u"Unnamed Group"_s) : group.name), m_page(page)
{
    if (page != nullptr)
        connect(page, &RoventoMessagesPageState::profileChanged, this, &DriverGroupChatState::profilesChanged);
    loadMessages();
}

bool DriverGroupChatState::isOwn(const MessageRecord &message) const
{
    return m_page && m_page->isOwnMessage(message);
}

// The first call for a sender can return nullptr: it starts the request, and `profilesChanged`
// tells when to ask again. Own messages and those without a sender id request nothing.
const DriverChatProfile *DriverGroupChatState::senderProfile(const MessageRecord &message)
{
    if (!m_page || message.senderId.isEmpty() || isOwn(message))
        return nullptr;
    const QString type = groupMemberType(message);
    m_page->_getProfileFuture(message.senderId, type);
    return m_page->profileFor(message.senderId, type);
}

QString DriverGroupChatState::memberName(const MessageRecord &message, const DriverChatProfile *profile)
{
    if (profile != nullptr) {
        // A last name alone is passed over: an empty first name with "Bell" falls through to
        // `senderName`.
        if (!profile->firstName.isEmpty() && !profile->lastName.isEmpty())
            return profile->firstName + u' ' + profile->lastName;
        if (!profile->firstName.isEmpty())
            return profile->firstName;
    }
    return message.senderName.isEmpty() ? u"Member"_s : message.senderName;
}

QString DriverGroupChatState::memberBadge(const DriverChatProfile *profile)
{
    // `userType` is compared with the translated label, so it has to hold that text in the current
    // language to match; a null profile gives "B".
    return profile != nullptr && profile->userType == localizedText(u"driverLabel", u"Driver"_s) ? u"D"_s : u"B"_s;
}

QCoro::Task<void> DriverGroupChatState::loadMessages()
{
    if (!m_page)
        co_return;
    const GroupLoadCounter counting(s_loadsInFlight);
    const int load = ++m_loads;
    isLoading = true;
    emit messagesChanged();
    QPointer<DriverGroupChatState> self(this);
    QList<MessageRecord> loaded = co_await m_page->_fetchGroupMessages(group.groupId);
    // With loads 1 and 2 both open, the answer to 1 is dropped because `m_loads` is already 2.
    if (!self || load != m_loads)
        co_return;
    messages = std::move(loaded);
    isLoading = false;
    emit messagesChanged();
}

QCoro::Task<void> DriverGroupChatState::send(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_page)
        co_return;
    const GroupLoadCounter counting(s_loadsInFlight);
    QPointer<DriverGroupChatState> self(this);
    const bool sent = co_await m_page->_sendGroupMessage(group.groupId, trimmed);
    if (!self)
        co_return;
    // Hands back the text as typed, not the trimmed copy. The reload below runs after a refusal
    // too.
    if (!sent)
        emit sendFailed(text);
    ++refreshCounter;
    co_await loadMessages();
}
