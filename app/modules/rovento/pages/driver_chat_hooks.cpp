/*
 * Connects a messages page state to the widgets that show its chats, by filling its hooks with
 * lambdas. The lambdas hold the state and the view through QPointer, because a hook can be called
 * after either has been destroyed. The two chat hooks build a page and hand it to one helper,
 * which pushes it on the root navigator or disposes of it. The message hooks run the other way,
 * through small coroutines that call back into the state.
 */
#include "modules/rovento/pages/driver_chat_hooks.h"

#include "modules/rovento/pages/driver_chat_page.h"
#include "modules/rovento/pages/driver_chat_settings_sheets.h"
#include "modules/rovento/pages/driver_group_chat_page.h"
#include "shared/media/remote_image_cache.h"
#include "shared/messages/chat_media_views.h"
#include "shared/messages/chat_message_bubble.h"
#include "shared/navigation/navigator.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pushes `page` as a full page over the window; `closed` runs once when its route ends, also
// when nothing could show it.
void pushChatRoute(const QPointer<QWidget> &view, QWidget *page, const QString &name,
                   const RoventoMessagesPageHooks::Callback &closed)
{
    // No route owns the page yet, so when the view is gone or has no root navigator it must be
    // deleted here. `closed` then runs before this function returns, so the caller must be ready
    // for an immediate call.
    Navigator *navigator = view ? Navigator::rootOf(view) : nullptr;
    if (navigator == nullptr) {
        delete page;
        if (closed)
            closed();
        return;
    }
    navigator->push(std::make_unique<PageRoute>(page, RouteSettings{name, {}})).then(nullptr, [closed](const QVariant &) {
        if (closed)
            closed();
    });
}

// A free coroutine with parameters by value: they are copied into the coroutine's frame and
// survive each suspension. Captures of a lambda coroutine would live in the lambda object instead,
// and could be gone on resumption.
QCoro::Task<QList<MessageRecord>> directMessagesVia(QPointer<RoventoMessagesPageState> owner, QString partner,
                                                    QString userType)
{
    if (!owner)
        co_return {};
    // An empty user type becomes an absent one, so the state sees "no type given" rather than a
    // type that is an empty string.
    std::optional<QString> type;
    if (!userType.isEmpty())
        type = userType;
    co_return co_await owner->_fetchDirectMessages(partner, type);
}

// A state that is already gone counts as a failed send: the result is false and nothing is called.
QCoro::Task<bool> directSendVia(QPointer<RoventoMessagesPageState> owner, QString receiver, QString text,
                                QString receiverType)
{
    if (!owner)
        co_return false;
    co_return co_await owner->_sendDirectMessage(receiver, text, receiverType);
}

} // namespace

void installDriverChatHooks(RoventoMessagesPageState *state, QWidget *view)
{
    const QPointer<QWidget> guard(view);
    const QPointer<RoventoMessagesPageState> owner(state);
    RoventoMessagesPageHooks &hooks = state->hooks;
    hooks.pushConversationChat = [guard, owner](DriverConversationRecord conversation, bool isLight,
                                                RoventoMessagesPageHooks::Callback closed) {
        // Checked before the page is built, because the page takes the state in its constructor.
        // `closed` still runs, so the caller sees the chat end either way.
        if (!owner) {
            if (closed)
                closed();
            return;
        }
        pushChatRoute(guard, new DriverChatPage(owner, std::move(conversation), isLight), u"driver-chat"_s, closed);
    };
    hooks.pushGroupChat = [guard, owner](DriverGroupRecord group, bool isLight, RoventoMessagesPageHooks::Callback closed) {
        if (!owner) {
            if (closed)
                closed();
            return;
        }
        pushChatRoute(guard, new DriverGroupChatPage(owner, std::move(group), isLight), u"driver-group-chat"_s, closed);
    };
    hooks.showSettingsSheet = [guard, owner](bool isLight) {
        if (guard && owner)
            showDriverChatSettings(guard, owner, isLight);
    };
    hooks.showDeleteConfirmation = [guard](bool isLight, std::function<void(bool)> answered) {
        showDriverDeleteConfirmation(guard, isLight).then([answered](bool yes) {
            if (answered)
                answered(yes);
        });
    };
    hooks.markReadOnServer = [owner](DriverConversationRecord conversation) {
        if (owner)
            owner->_markMessagesAsReadOnServer(std::move(conversation));
    };
    hooks.fetchDirectMessages = [owner](QString partner, QString userType) {
        return directMessagesVia(owner, std::move(partner), std::move(userType));
    };
    hooks.sendDirectMessage = [owner](QString receiver, QString text, QString receiverType) {
        return directSendVia(owner, std::move(receiver), std::move(text), std::move(receiverType));
    };
    // The bubbles of the pages opened from the list share one picture cache, the view's.
    auto *images = new RemoteImageCache(MediaLoader::Use::Attachment, MediaLoader::devicePixels(QSizeF(240, 240)), view);
    // The cache is a child of the view, while the hook is kept by the state and may outlive it;
    // the pointer then reads null instead of dangling.
    const QPointer<RemoteImageCache> imageCache(images);
    hooks.buildMessageBubble = [guard, imageCache](const MessageRecord &message, bool own, bool isLight) -> QWidget * {
        // The bubble is made without a parent, so whoever calls the hook has to place or delete
        // it.
        return new ChatMessageBubble(imageCache, message, own, isLight, ChatMediaViews::actionsFor(guard));
    };
}
