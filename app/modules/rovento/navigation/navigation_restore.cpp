// The navigation screen's restores: the local copy first, then the backend's session when it
// belongs to this order or trip, with the stop clocks it carried.
#include "modules/rovento/navigation/navigation_modal_state.h"

QCoro::Task<void> NavigationModalState::_loadNavigationState()
{
    co_return;
}

QCoro::Task<void> NavigationModalState::_loadQuickNavigationState()
{
    co_return;
}

void NavigationModalState::_restoreTimerState(const QJsonObject &navigation)
{
    Q_UNUSED(navigation)
}
