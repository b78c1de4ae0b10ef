#include "modules/rovento/pages/driver_chat_hooks.h"

#include "modules/rovento/pages/driver_chat_page.h"
#include "modules/rovento/pages/driver_chat_settings_sheets.h"
#include "modules/rovento/pages/driver_group_chat_page.h"
#include "shared/navigation/navigator.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pushes `page` as a full page over the window; `closed` runs once when its route ends, also
// when nothing could show it.
void pushChatRoute(const QPointer<QWidget> &view, QWidget *page, const QString &name,
                   const RoventoMessagesPageHooks::Callback &closed)
{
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

} // namespace

void installDriverChatHooks(RoventoMessagesPageState *state, QWidget *view)
{
    const QPointer<QWidget> guard(view);
    const QPointer<RoventoMessagesPageState> owner(state);
    RoventoMessagesPageHooks &hooks = state->hooks;
    hooks.pushConversationChat = [guard, owner](DriverConversationRecord conversation, bool isLight,
                                                RoventoMessagesPageHooks::Callback closed) {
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
}
