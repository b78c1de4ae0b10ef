// The incoming order requests of the orders page and their pricing: kept empty until that work
// lands, so the page's start-up and refresh already call them where they will run.
#include "modules/rovento/orders/orders_page_state.h"

#include "platform/platform.h"
#include "platform/preference_store.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<void> RoventoOrdersPageState::_loadDriverRequests()
{
    co_return;
}

void RoventoOrdersPageState::_initRequestNotifications()
{
}

QCoro::Task<void> RoventoOrdersPageState::_refreshDriverLocationForRequests()
{
    co_return;
}

QCoro::Task<void> RoventoOrdersPageState::_acceptRequestOrder(DriverOrderRef row)
{
    Q_UNUSED(row);
    co_return;
}

QCoro::Task<void> RoventoOrdersPageState::_rejectRequestOrder(DriverOrderRef row)
{
    Q_UNUSED(row);
    co_return;
}

QString RoventoOrdersPageState::_getDriverIdForSettings()
{
    PreferenceStore &preferences = Platform::preferences();
    for (const QString &key : {u"driver_id"_s, u"driverId"_s, u"user_id"_s, u"userId"_s, u"username"_s}) {
        if (std::optional<QString> id = preferences.string(key))
            return *id;
    }
    return {};
}

QCoro::Task<void> RoventoOrdersPageState::_loadDriverPricingSettings(bool force)
{
    Q_UNUSED(force);
    co_return;
}
