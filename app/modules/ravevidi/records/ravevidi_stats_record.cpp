/*
 * Reads revenue first, since it alone can reject the whole reply, then takes the three counts one
 * by one, so that an unreadable count costs just that figure.
 */
#include "modules/ravevidi/records/ravevidi_stats_record.h"

#include "core/json/json_fields.h"

using namespace Qt::Literals::StringLiterals;

std::optional<RavevidiStatsRecord> RavevidiStatsRecord::fromJson(const QJsonObject &stats)
{
    RavevidiStatsRecord record;
    if (const std::optional<QJsonValue> revenue = Json::value(stats, {u"totalRevenue"})) {
        const std::optional<double> amount = Json::asNumber(*revenue);
        if (!amount)
            return std::nullopt;
        record.totalRevenue = *amount;
    }
    // An absent key gives an undefined value here, which ends as 0.
    record.totalOrders = Json::asCount(stats.value("totalOrders"_L1)).value_or(0);
    record.followersCount = Json::asCount(stats.value("followersCount"_L1)).value_or(0);
    record.totalViews = Json::asCount(stats.value("totalViews"_L1)).value_or(0);
    return record;
}
