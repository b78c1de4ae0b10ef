// The navigation screen's loading chain after the first frame: waiting settings, saved
// session, fresh order data, saved session again, then phase, first fix, route and tracking.
#include "modules/rovento/navigation/navigation_modal_state.h"

QCoro::Task<void> NavigationModalState::_loadCoordinatesAndInitialize()
{
    co_return;
}

QCoro::Task<void> NavigationModalState::_applyFreshOrders(QByteArray body)
{
    Q_UNUSED(body)
    co_return;
}

void NavigationModalState::_extractOrderLocations(const QJsonObject &fresh)
{
    Q_UNUSED(fresh)
}

QCoro::Task<void> NavigationModalState::_checkAndLoadActiveNavigation()
{
    co_return;
}

QCoro::Task<void> NavigationModalState::_finishInitialization()
{
    co_return;
}
