#include "modules/ravevidi/records/ravevidi_stats_record.h"

#include "shared/json/json_value.h"

using namespace Qt::Literals::StringLiterals;

std::optional<RavevidiStatsRecord> RavevidiStatsRecord::fromJson(const QJsonObject &stats)
{
    RavevidiStatsRecord record;
    const QJsonValue revenue = Json::first(stats, {"totalRevenue"_L1});
    if (!revenue.isUndefined()) {
        const std::optional<double> amount = Json::number(revenue);
        if (!amount)
            return std::nullopt;
        record.totalRevenue = *amount;
    }
    record.totalOrders = Json::count(stats.value("totalOrders"_L1)).value_or(0);
    record.followersCount = Json::count(stats.value("followersCount"_L1)).value_or(0);
    record.totalViews = Json::count(stats.value("totalViews"_L1)).value_or(0);
    return record;
}
