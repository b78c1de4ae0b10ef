// The QR scans at a stop: the check against the order, check-in and check-out at the pickup,
// and the way on to the next pickup or the delivery.
#include "modules/rovento/navigation/navigation_modal_state.h"

QCoro::Task<void> NavigationModalState::_showQRCodeScanner() { co_return; }
void NavigationModalState::_startDeliveryPhase() {}
void NavigationModalState::_proceedToNextPickup() {}
