// The stop's waiting and loading tickers, the waiting charge and its notices, and the reports
// of waiting, loading and scan times.
#include "modules/rovento/navigation/navigation_modal_state.h"

void NavigationModalState::installStopTimerSeams() {}

QCoro::Task<void> NavigationModalState::_loadWaitingTimeSettings() { co_return; }
void NavigationModalState::_startWaitingTimer() {}
void NavigationModalState::_stopWaitingTimer() {}
void NavigationModalState::_calculateWaitingCharges() {}
void NavigationModalState::_showWaitingTimeWarning() {}
void NavigationModalState::_showFreeTimeExpiredNotification() {}
void NavigationModalState::_startLoadingTimer() {}
void NavigationModalState::_stopLoadingTimer() {}
QCoro::Task<void> NavigationModalState::_saveWaitingStartToOrder(QString) { co_return; }
QCoro::Task<void> NavigationModalState::_saveWaitingTimeToOrder(QString) { co_return; }
QCoro::Task<void> NavigationModalState::_saveLoadingTimeToOrder(QString) { co_return; }
QCoro::Task<void> NavigationModalState::_saveCheckinCheckout(CheckinCheckout) { co_return; }
void NavigationModalState::resetStopTimers() {}
