// Arrival at a pickup: the arrival reports, the security code and the reopening of an
// interrupted scan sheet.
#include "modules/rovento/navigation/navigation_modal_state.h"

void NavigationModalState::installPickupSeams() {}

QCoro::Task<void> NavigationModalState::_markAsArrived() { co_return; }
QCoro::Task<void> NavigationModalState::_loadSecurityCodeFromDatabaseForCurrentOrder() { co_return; }
QString NavigationModalState::_extractSecurityCodeFromOrder(const DriverOrderRecord &) const { return {}; }
void NavigationModalState::_reopenActiveScanBottomSheet() {}
