/*
 * Runs the user search and the direct chat as coroutines that store their result in the object and
 * then emit `changed`. The object may be destroyed while a coroutine waits, so each holds a
 * `QPointer` to it and tests that before touching a member again.
 */
#include "modules/rovento/messages/new_chat_state.h"

#include "modules/rovento/messages/messages_page_state.h"

NewChatSearchState::NewChatSearchState(Search search, QObject *parent) : QObject(parent), m_search(std::move(search)) {}

void NewChatSearchState::setQuery(const QString &text)
{
    m_query = text;
    // The number rises for an empty text too, so a reply still on its way cannot refill the
    // cleared results.
    const int generation = ++m_generation;
    if (text.isEmpty()) {
        m_results.clear();
        m_searching = false;
        emit changed();
        return;
    }
    m_searching = true;
    emit changed();
    run(text, generation);
}

QCoro::Task<void> NewChatSearchState::run(QString text, int generation)
{
    QPointer<NewChatSearchState> self(this);
    QList<UserSearchResultRecord> found = co_await m_search(text);
    // `self` comes first because reading `m_generation` needs a living object. Typing "a", then
    // "ab" gives 1 and 2: the reply carrying 1 stops here and leaves `m_searching` set for the
    // other.
    if (!self || generation != m_generation)
        co_return;
    m_results = std::move(found);
    m_searching = false;
    emit changed();
}

DirectChatState::DirectChatState(RoventoMessagesPageState *page, UserSearchResultRecord user, QObject *parent)
    : QObject(parent), m_page(page), m_user(std::move(user))
{
}

bool DirectChatState::isOwn(const MessageRecord &message) const
{
    return m_page && m_page->isOwnMessage(message);
}

QCoro::Task<void> DirectChatState::load()
{
    QPointer<DirectChatState> self(this);
    m_loading = true;
    emit changed();
    QList<MessageRecord> messages;
    // Without a page or a hook the list stays empty, and the load still ends and clears
    // `m_loading`.
    if (m_page && m_page->hooks.fetchDirectMessages)
        messages = co_await m_page->hooks.fetchDirectMessages(m_user.id, m_user.userType);
    if (!self)
        co_return;
    m_messages = std::move(messages);
    m_loading = false;
    emit changed();
}

QCoro::Task<bool> DirectChatState::send(QString text)
{
    QPointer<DirectChatState> self(this);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_page || !m_page->hooks.sendDirectMessage)
        co_return false;
    const bool stored = co_await m_page->hooks.sendDirectMessage(m_user.id, trimmed, m_user.userType);
    if (!self)
        co_return stored;
    if (stored) {
        // The count rises before `load()` emits, so listeners already see it at that signal. The
        // load is not awaited: `send` can return before the messages arrive.
        ++m_reloads;
        load();
    }
    co_return stored;
}
