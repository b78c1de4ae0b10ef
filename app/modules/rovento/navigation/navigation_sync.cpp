// The screen brought in line with the order's status on the backend, and the way on to the next
// delivery of a trip.
#include "modules/rovento/navigation/navigation_modal_state.h"

void NavigationModalState::_synchronizeUIWithDatabaseStatus(QString) {}
QCoro::Task<QString> NavigationModalState::_checkOrderStatus(QString) { co_return QStringLiteral("unknown"); }
void NavigationModalState::_proceedToNextDelivery() {}
