/*
 * Turns loaded orders into the numbers behind a bar chart. computeSeries leads: pointOf reduces an
 * order to a local time and an amount or drops it, periodStart and bucketStart fix the first
 * bucket, and nextBucket walks on from there. A bucket is known by its first day, so bucketStart
 * and nextBucket must agree on that day, or its sum would not be found again. The trend, running
 * sums and key figures need only the finished series, and nothing is kept between calls.
 */
#include "modules/ravevidi/orders/revenue_chart.h"

#include "core/json/iso_date_time.h"
#include "core/json/json_fields.h"

#include <QHash>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace RevenueChart {

namespace {

constexpr QLatin1StringView codes[] = {"1W"_L1, "1M"_L1, "3M"_L1, "6M"_L1, "1Y"_L1, "ALL"_L1};
constexpr int maxBuckets = 600;

// Compares exactly, case included, so the caller has to pass a status already in lower case.
bool statusIsOneOf(QStringView status, std::initializer_list<QLatin1StringView> values)
{
    return std::any_of(values.begin(), values.end(), [status](QLatin1StringView v) { return status == v; });
}

QDate periodStart(QStringView period, const QDateTime &now, const std::optional<QDateTime> &earliest)
{
    const QDate today = now.date();
    if (period == "1W"_L1)
        return now.addDays(-7).date();
    if (period == "1M"_L1)
        return monthsAgo(today, 1);
    if (period == "3M"_L1)
        return monthsAgo(today, 3);
    if (period == "6M"_L1)
        return monthsAgo(today, 6);
    if (period == "1Y"_L1) {
        // 29 February a year back rolls over to 1 March.
        const QDate back(today.year() - 1, today.month(), today.day());
        return back.isValid() ? back : QDate(today.year() - 1, 3, 1);
    }
    return earliest ? earliest->date() : QDate(today.year(), today.month(), 1);
}

} // namespace

std::span<const QLatin1StringView> periodCodes()
{
    return codes;
}

Bucket bucketOf(QStringView period)
{
    if (period == "1W"_L1 || period == "1M"_L1)
        return Bucket::day;
    if (period == "3M"_L1 || period == "6M"_L1)
        return Bucket::week;
    return Bucket::month;
}

QDate bucketStart(QDate date, Bucket bucket)
{
    switch (bucket) {
    case Bucket::day:
        return date;
    case Bucket::week:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Thursday (4) goes back 3 days and
        // a Monday stays.
        return date.addDays(-(date.dayOfWeek() - 1));
    case Bucket::month:
        break;
    }
    return QDate(date.year(), date.month(), 1);
}

QDate nextBucket(QDate start, Bucket bucket)
{
    switch (bucket) {
    case Bucket::day:
        return start.addDays(1);
    case Bucket::week:
        return start.addDays(7);
    case Bucket::month:
        break;
    }
    return QDate(start.year(), start.month(), 1).addMonths(1);
}

QDate monthsAgo(QDate today, int months)
{
    int year = today.year();
    int month = today.month() - months;
    // Six months before March gives month -3, which becomes 9 of the year before. The loop also
    // copes with more than twelve months.
    while (month < 1) {
        month += 12;
        year -= 1;
    }
    const int lastDay = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::min(today.day(), lastDay));
}

std::optional<Point> pointOf(const MerchantOrderRecord &order)
{
    const QString &status = order.statusLower();
    // These statuses rule an order out even when it carries a payment date, so this test comes
    // first.
    if (statusIsOneOf(status, {"cancelled"_L1, "canceled"_L1, "refunded"_L1, "failed"_L1, "rejected"_L1, "pending"_L1}))
        return std::nullopt;
    std::optional<QJsonValue> when =
        Json::value(order.fields(), {u"paid_at", u"payment_date", u"completed_at", u"delivered_at"});
    const QString paymentText = when ? Json::asText(*when).value_or(QString()) : QString();
    if (paymentText.isEmpty()) {
        // Without a payment date the status itself has to show that the order counts; with one, a
        // status found in neither list passes too.
        if (!statusIsOneOf(status, {"paid"_L1, "bought"_L1, "confirmed"_L1, "accepted"_L1, "completed"_L1, "delivered"_L1,
                            "succeeded"_L1, "shipped"_L1, "fulfilled"_L1, "picked_up"_L1, "in_transit"_L1,
                            "ready_for_pickup"_L1, "driver_accepted"_L1, "rovento_accepted"_L1}))
            return std::nullopt;
        // Only an absent payment date falls back to the order date; an empty one counts nowhere.
        if (!when)
            when = Json::value(order.fields(), {u"date", u"created_at", u"order_date"});
    }
    const QString text = when ? Json::asText(*when).value_or(QString()) : QString();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text);
    if (!parsed)
        return std::nullopt;
    const double amount = order.revenueAmount(false);
    // Written as a negation so that NaN is dropped along with zero and negative amounts.
    if (!(amount > 0))
        return std::nullopt;
    return Point{parsed->toLocal(), amount};
}

QList<BucketAmount> computeSeries(const OrderList &orders, QStringView period, const QDateTime &now)
{
    const Bucket bucket = bucketOf(period);
    QList<Point> points;
    std::optional<QDateTime> earliest;
    // Two passes are needed: ALL starts at the earliest counted order, which is known only after
    // the first.
    for (const OrderRef &order : orders) {
        if (const std::optional<Point> point = pointOf(*order)) {
            points.append(*point);
            if (!earliest || point->time < *earliest)
                earliest = point->time;
        }
    }
    // Rounding down widens the period to whole buckets. For 3M on Wednesday 14 May 2025 the start
    // is Friday 14 February, lowered to Monday 10 February, so orders from that Monday on count.
    const QDate start = bucketStart(periodStart(period, now, earliest), bucket);
    QHash<QDate, double> sums;
    for (const Point &point : points) {
        const QDate at = bucketStart(point.time.date(), bucket);
        if (at >= start)
            sums[at] += point.amount;
    }
    if (sums.isEmpty())
        return {};
    QList<BucketAmount> series;
    const QDate last = bucketStart(now.date(), bucket);
    // Walks the calendar and not the hash, which has no order, so the series is sorted and buckets
    // without orders appear as zero. The fixed periods stay far below the cap; a very long ALL
    // keeps its earliest 600 months.
    for (QDate at = start; at <= last && series.size() < maxBuckets; at = nextBucket(at, bucket))
        series.append({at, sums.value(at, 0.0)});
    return series;
}

QList<BucketAmount> toCumulative(const QList<BucketAmount> &series)
{
    QList<BucketAmount> running = series;
    double sum = 0;
    for (BucketAmount &entry : running) {
        sum += entry.amount;
        entry.amount = sum;
    }
    return running;
}

double computeTrend(const QList<BucketAmount> &series)
{
    if (series.size() < 2)
        return 0;
    // Amounts of 100, 50 and 200 split into 100 and 250, a trend of 150. When the first half sums
    // to zero there is no ratio to form, so revenue in the second half gives 100 and none gives 0.
    const qsizetype half = series.size() / 2;
    double first = 0, second = 0;
    for (qsizetype i = 0; i < series.size(); ++i)
        (i < half ? first : second) += series[i].amount;
    if (first != 0)
        return (second - first) / first * 100;
    return second > 0 ? 100 : 0;
}

QString fmtDate(QDate start, Bucket bucket)
{
    if (bucket == Bucket::month)
        return QString::number(start.month()) + u'/' + QString::number(start.year()).mid(2);
    return QString::number(start.day()) + u'.' + QString::number(start.month());
}

Figures figuresOf(const QList<BucketAmount> &series)
{
    Figures figures;
    for (const BucketAmount &entry : series) {
        figures.total += entry.amount;
        if (entry.amount > 0)
            ++figures.activeBuckets;
        if (entry.amount > figures.peak)
            figures.peak = entry.amount;
    }
    figures.average = figures.activeBuckets > 0 ? figures.total / figures.activeBuckets : 0;
    return figures;
}

} // namespace RevenueChart
