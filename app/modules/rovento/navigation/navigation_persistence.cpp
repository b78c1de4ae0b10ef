// The navigation screen's saved session: the driver and session ids, the saves to the backend
// and to the local copy, the points of a batch, and the clears of old sessions.
#include "modules/rovento/navigation/navigation_modal_state.h"

std::optional<qint64> NavigationModalState::_getDriverId()
{
    return std::nullopt;
}

std::optional<QString> NavigationModalState::_getSessionId()
{
    return std::nullopt;
}

std::optional<QString> NavigationModalState::_getOrCreateMultiOrderSessionId()
{
    return std::nullopt;
}

QCoro::Task<void> NavigationModalState::_saveNavigationState()
{
    co_return;
}

QCoro::Task<void> NavigationModalState::runSaveNavigationState()
{
    co_return;
}

void NavigationModalState::_saveNavigationStateToSharedPreferences()
{
}

QList<LatLng> NavigationModalState::_simplifyRouteForAPI(const QList<LatLng> &points)
{
    return points;
}

void NavigationModalState::_extractAllLocations()
{
}

QCoro::Task<void> NavigationModalState::_checkAndClearSessionsIfNeeded(QJsonValue orderId)
{
    Q_UNUSED(orderId)
    co_return;
}

QCoro::Task<void> NavigationModalState::_clearAllMultiOrderSessions()
{
    co_return;
}

QCoro::Task<void> NavigationModalState::_clearDatabaseSessionsAsync()
{
    co_return;
}

QCoro::Task<void> NavigationModalState::_completeNavigationAndCleanup()
{
    co_return;
}
