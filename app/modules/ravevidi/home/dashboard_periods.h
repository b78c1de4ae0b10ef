// The time periods of the merchant dashboard and of its metric charts, as plain tables and
// functions: which dates a period covers, and which keys the backend is sent.
#pragma once

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>

// --- the dashboard's periods --------------------------------------------------------------

struct DashboardPeriod {
    QLatin1StringView key;        // sent nowhere; chosen in the period sheet
    QLatin1StringView labelKey;   // translation key of its label
    QLatin1StringView english;
};

// In the order of the period sheet: all-time, this-month, last-month, last-3-months,
// this-year, last-year.
std::span<const DashboardPeriod> dashboardPeriods();
inline constexpr QLatin1StringView allTimePeriod{"all-time"};

// The label of a period key in the language on screen; an unknown key gives "All Time".
QString periodLabel(QStringView key);

struct DateRange {
    QDateTime start;
    QDateTime end;
};

// The local dates a period covers, seen at `now`; nothing for "all-time" and unknown keys.
// Months are whole: first day 00:00:00.000 to last day 23:59:59.000, except "last-3-months",
// which runs from the first day of the month three months back to `now` itself.
std::optional<DateRange> periodRange(QStringView key, const QDateTime &now);

// The local date-time as the stats request sends it: 2024-01-31T23:59:59.000.
QString isoLocalTimestamp(const QDateTime &dateTime);

// "?startDate=…&endDate=…" for a period with a range, "" otherwise. Sent as it stands: the
// timestamps hold nothing that needs encoding.
QString statsQuery(QStringView key, const QDateTime &now);

// --- the metric chart's periods and metrics ------------------------------------------------

struct ChartPeriod {
    QLatin1StringView labelKey;
    QLatin1StringView english;
    QLatin1StringView apiKey;     // "24h", "7d", "1m", "6m", "1y"
};

// In the order of the segmented control.
std::span<const ChartPeriod> chartPeriods();
// The five labels in the language on screen.
QList<QString> chartPeriodLabels();
// The period key of a label in the language on screen; "7d" for any other text (a label
// remembered in another language included).
QString periodLabelToApiKey(QStringView label);
// The chart sheet opens on "7 Days" until one was chosen in an earlier sheet.
QString defaultChartPeriodLabel();

// The metric of a figure row, by its label in the language on screen: "orders", "followers",
// otherwise "views".
QString titleToMetric(QStringView label);

struct ChartTrend {
    double percent = 0.0;   // change from the first value above 0 to the last one
    bool rising = true;     // 0 counts as rising
};

// With fewer than two values, or no value above 0, no change.
ChartTrend chartTrend(const QList<double> &values);
// The change without its sign, one decimal: "12.5%".
QString trendText(const ChartTrend &trend);
