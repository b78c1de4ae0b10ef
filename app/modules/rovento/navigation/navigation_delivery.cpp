// Arrival at a delivery: the arrival reports, the buyer-scan poll, the driver's own scan and the
// completion of the delivery.
#include "modules/rovento/navigation/navigation_modal_state.h"

void NavigationModalState::installDeliverySeams() {}

QCoro::Task<void> NavigationModalState::_markArrivedAtDelivery() { co_return; }
QCoro::Task<void> NavigationModalState::_onDeliveryQRCodeValidationSuccess() { co_return; }
QCoro::Task<void> NavigationModalState::_completeCurrentDeliveryAsync() { co_return; }
void NavigationModalState::_startDeliveryPolling() {}
void NavigationModalState::_stopDeliveryPolling() {}
