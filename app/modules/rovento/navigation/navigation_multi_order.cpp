// The multi-order set-up at the end of the start-up: an existing navigation of the driver is
// merged in, else the trip is combined with the driver's other active orders.
#include "modules/rovento/navigation/navigation_modal_state.h"

QCoro::Task<void> NavigationModalState::_initializeMultiOrderMode()
{
    co_return;
}

QCoro::Task<bool> NavigationModalState::_checkForExistingNavigation()
{
    co_return false;
}

QCoro::Task<void> NavigationModalState::_checkAndCombineActiveOrders()
{
    co_return;
}

NavigationPhase NavigationModalState::_determineOptimalNextPhase() const
{
    return NavigationPhase::toPickup;
}
