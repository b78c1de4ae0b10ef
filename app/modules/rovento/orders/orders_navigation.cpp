// The running navigation of the orders page: the check for a saved navigation and its
// resumption, and the launch of the navigation screen for one order or a trip.
#include "modules/rovento/orders/orders_page_state.h"

void RoventoOrdersPageState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    Q_UNUSED(state);
}

QCoro::Task<void> RoventoOrdersPageState::_checkActiveNavigation()
{
    co_return;
}

QCoro::Task<bool> RoventoOrdersPageState::_verifyOrderExists(QJsonValue orderId)
{
    Q_UNUSED(orderId);
    co_return false;
}

QCoro::Task<void> RoventoOrdersPageState::_clearInvalidNavigation(QJsonValue orderId)
{
    Q_UNUSED(orderId);
    co_return;
}

void RoventoOrdersPageState::_clearActiveNavigationState()
{
    _activeNavigationOrder.reset();
    _hasActiveNavigation = false;
    emit changed();
}

void RoventoOrdersPageState::_openNavigationModal(DriverOrderRef order, bool isLight)
{
    Q_UNUSED(order);
    Q_UNUSED(isLight);
}

void RoventoOrdersPageState::_showAddToNavigationDialog(DriverOrderRef order, bool isLight)
{
    Q_UNUSED(order);
    Q_UNUSED(isLight);
}

void RoventoOrdersPageState::_addOrderToExistingNavigation(DriverOrderRef order, DriverOrderList currentTripOrders)
{
    Q_UNUSED(order);
    Q_UNUSED(currentTripOrders);
}

void RoventoOrdersPageState::_showMultiOrderConfirmation(bool isLight)
{
    Q_UNUSED(isLight);
}

void RoventoOrdersPageState::_startMultiOrderNavigation(DriverOrderList orders)
{
    Q_UNUSED(orders);
}

void RoventoOrdersPageState::_handleNavigationCompleted(DriverOrderRef order)
{
    Q_UNUSED(order);
}

void RoventoOrdersPageState::openNavigationScreen(DriverOrderRef order)
{
    Q_UNUSED(order);
}

void RoventoOrdersPageState::navigationClosed()
{
}
