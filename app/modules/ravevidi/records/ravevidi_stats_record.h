// The merchant's figures for one period: the object `stats` of `GET /api/ravevidi/stats`.
#pragma once

#include <QJsonObject>
#include <optional>

struct RavevidiStatsRecord {
    double totalRevenue = 0.0;   // US dollars
    qint64 totalOrders = 0;
    qint64 followersCount = 0;
    qint64 totalViews = 0;

    // Absent or null keys read 0; counts sent as reals or as text read as their numbers, and a
    // count that holds no number reads 0. Nothing when `totalRevenue` is there but holds no
    // number: the figures of such a reply cannot be trusted.
    static std::optional<RavevidiStatsRecord> fromJson(const QJsonObject &stats);

    friend bool operator==(const RavevidiStatsRecord &, const RavevidiStatsRecord &) = default;
};
