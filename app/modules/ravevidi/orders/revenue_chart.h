// The revenue chart's figures, computed from the loaded orders: each counted order's amount
// falls into the day, week (from Monday) or month of its payment in local time, over one of
// six periods that end today. Buckets are calendar dates, so a change of daylight-saving time
// never moves an order into the wrong one.
#pragma once

#include "modules/ravevidi/records/merchant_order_record.h"

#include <QDate>
#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <optional>
#include <span>

namespace RevenueChart {

enum class Bucket { day, week, month };

// "1W", "1M", "3M", "6M", "1Y", "ALL", in the order of the period control.
std::span<const QLatin1StringView> periodCodes();
inline constexpr QLatin1StringView defaultPeriod{"1M"};
// Day for 1W and 1M, week for 3M and 6M, month for 1Y and ALL (and unknown codes).
Bucket bucketOf(QStringView period);

QDate bucketStart(QDate date, Bucket bucket);
QDate nextBucket(QDate start, Bucket bucket);
// Today's day `months` months back, lowered to the last day of a shorter month.
QDate monthsAgo(QDate today, int months);

struct Point {
    QDateTime time;   // local
    double amount = 0;
};
// The revenue an order adds, and when: nothing for an order that does not count.
std::optional<Point> pointOf(const MerchantOrderRecord &order);

struct BucketAmount {
    QDate start;
    double amount = 0;
};
// The buckets of the period from its start through the bucket of `now` (at most 600), each
// with the sum of its orders; empty when no order of the period counts.
QList<BucketAmount> computeSeries(const OrderList &orders, QStringView period, const QDateTime &now);
// The running sums of the same buckets.
QList<BucketAmount> toCumulative(const QList<BucketAmount> &series);
// The second half against the first in per cent (the odd bucket goes to the second half).
double computeTrend(const QList<BucketAmount> &series);
// "3/25" for a month, "7.3" for a day or week.
QString fmtDate(QDate start, Bucket bucket);

struct Figures {
    double total = 0;
    double average = 0;     // over the buckets with revenue
    double peak = 0;        // the highest bucket (the earliest of equals)
    int activeBuckets = 0;  // buckets with revenue
};
Figures figuresOf(const QList<BucketAmount> &series);

} // namespace RevenueChart
