/*
 * Maps period keys to labels, local date ranges and the query string of the stats request, and
 * turns chart labels, metrics and series into what the chart sheet needs. Two constant tables
 * drive the label lookups, and unknown input falls back to a default instead of failing. Labels
 * are looked up again on each call, so comparisons against them hold for the language of that
 * moment.
 */
#include "modules/ravevidi/home/dashboard_periods.h"

#include "shared/services/app_localizations.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The first entry doubles as the fallback of periodLabel(), so all-time has to stay in front. A
// new key also needs a branch in periodRange(), or it gets no dates.
constexpr DashboardPeriod periods[] = {
    {"all-time"_L1, "allTime"_L1, "All Time"_L1},
    {"this-month"_L1, "thisMonth"_L1, "This Month"_L1},
    {"last-month"_L1, "lastMonth"_L1, "Last Month"_L1},
    {"last-3-months"_L1, "lastThreeMonths"_L1, "Last 3 Months"_L1},
    {"this-year"_L1, "thisYear"_L1, "This Year"_L1},
    {"last-year"_L1, "lastYear"_L1, "Last Year"_L1},
};

// defaultChartPeriodLabel() picks index 1, so inserting or moving rows changes the default.
constexpr ChartPeriod chartPeriodTable[] = {
    {"twentyFourHours"_L1, "24 Hours"_L1, "24h"_L1},
    {"sevenDays"_L1, "7 Days"_L1, "7d"_L1},
    {"oneMonth"_L1, "1 Month"_L1, "1m"_L1},
    {"sixMonths"_L1, "6 Months"_L1, "6m"_L1},
    {"oneYear"_L1, "1 Year"_L1, "1y"_L1},
};

QString label(QLatin1StringView key, QLatin1StringView english)
{
    return localizedText(QString(key), QString(english));
}

// The first day of the month `monthOffset` months from the one of `date`, rolling over years.
QDate firstOfMonth(QDate date, int monthOffset)
{
    // Going to day 1 before shifting avoids the clamping of addMonths(): 31 March 2024 minus one
    // month gives 1 February, not 29 February.
    return QDate(date.year(), date.month(), 1).addMonths(monthOffset);
}

QDateTime startOfDay(QDate date)
{
    return QDateTime(date, QTime(0, 0));
}

QDateTime endOfDay(QDate date)
{
    return QDateTime(date, QTime(23, 59, 59));
}

DateRange wholeMonths(QDate first, int months)
{
    // From 1 February 2024 with one month, the step to 1 March and back a day gives 29 February,
    // so month lengths and leap years need no special case.
    return {startOfDay(first), endOfDay(first.addMonths(months).addDays(-1))};
}

} // namespace

std::span<const DashboardPeriod> dashboardPeriods()
{
    return periods;
}

QString periodLabel(QStringView key)
{
    for (const DashboardPeriod &period : periods) {
        if (period.key == key)
            return label(period.labelKey, period.english);
    }
    return label(periods[0].labelKey, periods[0].english);
}

std::optional<DateRange> periodRange(QStringView key, const QDateTime &at)
{
    // The conversion comes before the date is taken, because near midnight the UTC date can lie in
    // another month than the local one.
    const QDateTime now = at.toLocalTime();
    const QDate today = now.date();
    if (key == "this-month"_L1)
        return wholeMonths(firstOfMonth(today, 0), 1);
    if (key == "last-month"_L1)
        return wholeMonths(firstOfMonth(today, -1), 1);
    if (key == "last-3-months"_L1)
        return DateRange{startOfDay(firstOfMonth(today, -3)), now};
    if (key == "this-year"_L1)
        return wholeMonths(QDate(today.year(), 1, 1), 12);
    if (key == "last-year"_L1)
        return wholeMonths(QDate(today.year() - 1, 1, 1), 12);
    return std::nullopt;
}

QString isoLocalTimestamp(const QDateTime &dateTime)
{
    return dateTime.toString(u"yyyy-MM-ddTHH:mm:ss.zzz");
}

QString statsQuery(QStringView key, const QDateTime &now)
{
    const std::optional<DateRange> range = periodRange(key, now);
    if (!range)
        return {};
    return "?startDate="_L1 + isoLocalTimestamp(range->start) + "&endDate="_L1 + isoLocalTimestamp(range->end);
}

std::span<const ChartPeriod> chartPeriods()
{
    return chartPeriodTable;
}

QList<QString> chartPeriodLabels()
{
    QList<QString> labels;
    for (const ChartPeriod &period : chartPeriodTable)
        labels << label(period.labelKey, period.english);
    return labels;
}

QString periodLabelToApiKey(QStringView text)
{
    for (const ChartPeriod &period : chartPeriodTable) {
        if (label(period.labelKey, period.english) == text)
            return period.apiKey;
    }
    return u"7d"_s;
}

QString defaultChartPeriodLabel()
{
    return label(chartPeriodTable[1].labelKey, chartPeriodTable[1].english);
}

QString titleToMetric(QStringView text)
{
    if (text == label("orders"_L1, "Orders"_L1))
        return u"orders"_s;
    if (text == label("followers"_L1, "Followers"_L1))
        return u"followers"_s;
    return u"views"_s;
}

ChartTrend chartTrend(const QList<double> &values)
{
    if (values.size() < 2)
        return {};
    double base = 0.0;
    // For 0, 40, 30, 50 the base is 40, as a leading 0 cannot be divided by, and the change is (50
    // - 40) / 40 = 25 %.
    for (double value : values) {
        if (value > 0) {
            base = value;
            break;
        }
    }
    if (base <= 0)
        return {};
    const double change = (values.last() - base) / base * 100.0;
    return {change, change >= 0};
}

QString trendText(const ChartTrend &trend)
{
    return QString::number(std::fabs(trend.percent), 'f', 1) + u'%';
}
