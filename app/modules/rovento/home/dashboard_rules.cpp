/*
 * Turns stored preferences, statistics and month entries into the values the dashboard draws. The
 * functions keep no state beyond two constant key lists, so the results follow from the arguments
 * and, for the month names, the language in use. Figures pass through parseDouble or a finiteness
 * check before they are compared or divided, and month entries are read through
 * MonthlyStatsRecord. The chart and the trend both sort the history by month first, while the
 * earnings periods keep the order they are given.
 */
#include "modules/rovento/home/dashboard_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/monthly_stats_record.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_theme.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace DashboardRules {

// Built on the first call and then shared by reference. The order is the priority that
// presentIdentity follows: with both ids stored, the statistics are asked for by driverId but the
// vehicles by userId.
const QStringList &statisticsIdentityKeys()
{
    static const QStringList keys{u"driverId"_s, u"userId"_s, u"username"_s};
    return keys;
}

const QStringList &vehiclesIdentityKeys()
{
    static const QStringList keys{u"userId"_s, u"driverId"_s, u"username"_s};
    return keys;
}

std::optional<QString> presentIdentity(const PreferenceStore &store, const QStringList &keys)
{
    // Being stored decides, not having text: with driverId stored as "" and userId as "42" the
    // result is "", not "42". Callers must therefore test for empty text as well as for nothing.
    for (const QString &key : keys) {
        // A value of another kind is stored too: it reads as empty and so stops the chain.
        if (store.contains(key))
            return store.string(key).value_or(QString());
    }
    return std::nullopt;
}

std::optional<QString> welcomeUsername(const PreferenceStore &store)
{
    return store.firstString({u"username"_s, u"rovento_username"_s, u"userId"_s});
}

double parseDouble(const std::optional<QJsonValue> &value, double fallback)
{
    return value ? parseDouble(*value, fallback) : fallback;
}

double parseDouble(const QJsonValue &value, double fallback)
{
    // QJsonObject::value gives undefined for a missing key, so a caller can pass its result
    // straight in and get the fallback.
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (value.isDouble())
        return value.toDouble();
    const std::optional<QString> text = Json::asText(value);
    if (!text)
        return fallback;
    bool ok = false;
    const double parsed = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : fallback;
}

QString headlineKey(QStringView metric)
{
    if (metric == deliveriesMetric)
        return u"totalDeliveries"_s;
    if (metric == distanceMetric)
        return u"totalDistance"_s;
    // Any metric that is not one of the other two is treated as earnings, here and in
    // formatMetricValue; the two must stay in step so that a headline figure gets the right unit.
    return u"totalEarnings"_s;
}

QString formatMetricValue(QStringView metric, double value, const AppSettings &settings)
{
    if (metric == deliveriesMetric)
        return settings.formatNumber(0, value);
    if (metric == distanceMetric)
        return settings.formatDistance(value);
    return settings.formatCurrency(value);
}

int chartMonthCount(QStringView periodLabel, QStringView oneYearLabel, QStringView sixMonthsLabel)
{
    // The comparison is by exact text, so the three labels have to come from the same language.
    if (periodLabel == oneYearLabel)
        return 12;
    if (periodLabel == sixMonthsLabel)
        return 6;
    return 3;
}

QList<double> buildRealChartData(const QList<QJsonObject> &monthly, QStringView metric, QStringView periodLabel,
                                 QStringView oneYearLabel, QStringView sixMonthsLabel)
{
    if (monthly.isEmpty())
        return {};
    const qsizetype months = chartMonthCount(periodLabel, oneYearLabel, sixMonthsLabel);
    const QList<QJsonObject> ordered = MonthlyStatsRecord::chronological(monthly);
    QList<double> bars;
    // The start is held at 0 because a short history would make it negative: 4 entries with 12
    // months asked for start at 0 and give 4 bars, while 8 entries with 3 asked for start at 5 and
    // give the entries 5, 6 and 7.
    for (qsizetype i = std::max<qsizetype>(0, ordered.size() - months); i < ordered.size(); ++i)
        bars << MonthlyStatsRecord(ordered[i]).figure(metric);
    return bars;
}

double calcPercentChange(const QList<QJsonObject> &monthly, QStringView metric)
{
    if (monthly.size() < 2)
        return 0;
    // The size was checked on the unsorted list, so the two indexes below rely on chronological
    // keeping at least two entries. The pair compared is the last two in the history, which need
    // not be neighbouring months: with 2024-03 and 2024-07 only, those two are compared.
    const QList<QJsonObject> ordered = MonthlyStatsRecord::chronological(monthly);
    const double before = parseDouble(ordered[ordered.size() - 2].value(metric));
    const double last = parseDouble(ordered.last().value(metric));
    if (before == 0)
        return 0;
    // From 200 to 250 this gives 50 / 200 × 100 = 25. A month before that is tiny but not 0 can
    // still push the quotient out of range, which the next line turns into 0.
    const double change = (last - before) / before * 100.0;
    return std::isfinite(change) ? change : 0;
}

std::array<QString, 13> monthNames()
{
    // The empty entry 0 lets a month number from 1 to 12 index the array directly; monthLabel
    // relies on that and on the 13 entries.
    return {QString(),
            localizedText(u"january", u"January"_s),
            localizedText(u"february", u"February"_s),
            localizedText(u"march", u"March"_s),
            localizedText(u"april", u"April"_s),
            localizedText(u"may", u"May"_s),
            localizedText(u"june", u"June"_s),
            localizedText(u"july", u"July"_s),
            localizedText(u"august", u"August"_s),
            localizedText(u"september", u"September"_s),
            localizedText(u"october", u"October"_s),
            localizedText(u"november", u"November"_s),
            localizedText(u"december", u"December"_s)};
}

QString monthLabel(QStringView key, const std::array<QString, 13> &names)
{
    // Only the first two parts are used: "2024-07-15" also reads "July 2024".
    const QList<QStringView> parts = key.split(u'-');
    if (parts.size() < 2)
        return key.toString();
    bool ok = false;
    const int month = parts[1].toInt(&ok, 10);
    // This check has to stay before the array access: a negative month cast to an unsigned index
    // would be far outside the 13 names.
    if (!ok || month < 0 || month > 12)
        return key.toString();
    return names[std::size_t(month)] + u' ' + parts[0].toString();
}

QString deliveriesSubtitle(qint64 deliveries)
{
    return QString::number(deliveries) + (deliveries == 1 ? u" delivery"_s : u" deliveries"_s);
}

double earningsOf(QStringView selectedPeriod, const std::optional<QMap<QString, double>> &stats,
                  const QList<QJsonObject> &monthly)
{
    if (selectedPeriod == allTimePeriod) {
        // No statistics yet and statistics without the key both read as 0.
        const double total = stats ? stats->value(u"totalEarnings"_s, 0.0) : 0.0;
        return std::isfinite(total) ? total : 0.0;
    }
    for (const QJsonObject &entry : monthly) {
        const MonthlyStatsRecord month(entry);
        // An entry without a month key never equals the period and is passed over; of several
        // entries with the same key the first one counts.
        if (month.month() == selectedPeriod)
            return month.earnings();
    }
    return 0;
}

QList<PeriodOption> monthPeriodOptions(QStringView selectedPeriod, const QList<QJsonObject> &monthly,
                                       const std::array<QString, 13> &names)
{
    QList<PeriodOption> options;
    for (const QJsonObject &entry : monthly) {
        const MonthlyStatsRecord month(entry);
        const std::optional<QString> key = month.month();
        if (!key)
            continue;
        options.append({*key, monthLabel(*key, names), deliveriesSubtitle(month.deliveries()), month.earnings(),
                        *key == selectedPeriod});
    }
    return options;
}

QString welcomeName(const std::optional<QString> &username, const std::optional<QString> &signedInName,
                    const QString &fallback)
{
    if (username && !username->isEmpty())
        return u'@' + *username;
    // "Ana Maria" gives "Ana". The fallback stands in for a missing name only; a name that is
    // present but empty gives empty text.
    if (signedInName)
        return signedInName->section(u' ', 0, 0);
    return fallback;
}

std::optional<qsizetype> primaryVehicleIndex(const QList<VehicleRecord> &vehicles)
{
    if (vehicles.isEmpty())
        return std::nullopt;
    const auto primary = std::find_if(vehicles.cbegin(), vehicles.cend(),
                                      [](const VehicleRecord &vehicle) { return vehicle.isPrimary(); });
    // The result is a position in exactly this list, so it holds only as long as the order of the
    // vehicles does not change.
    return primary == vehicles.cend() ? 0 : primary - vehicles.cbegin();
}

QString vehicleChipLabel(const VehicleRecord &vehicle, qsizetype index)
{
    if (const std::optional<QString> plate = vehicle.licensePlate(); plate && !plate->isEmpty())
        return *plate;
    if (const std::optional<QString> make = vehicle.vehicleMake(); make && !make->isEmpty())
        return *make;
    return u'#' + QString::number(index + 1);
}

SectionEntrance blockEntrance(double value, int index, bool fromBelow)
{
    // Block i waits 0.15 × i of the run and then takes the rest of it.
    return staggeredEntrance(value, index, fromBelow, 0.15);
}

std::chrono::milliseconds statCardEntranceDuration(int index)
{
    return std::chrono::milliseconds(400 + 100 * index);
}

CardLook statCardEntrance(double progress)
{
    const double eased = VelkaroTheme::easeOutBack().valueForProgress(std::clamp(progress, 0.0, 1.0));
    // The curve passes 1 before it settles: the scale keeps that overshoot, while the opacity is
    // held at 1.
    return {std::clamp(eased, 0.0, 1.0), eased, 0};
}

std::chrono::milliseconds periodCardEntranceDuration(int index)
{
    return std::chrono::milliseconds(500 + 150 * index);
}

CardLook periodCardEntrance(double progress)
{
    const double eased = easeOutCubic(progress);
    // The offset shrinks as the opacity grows: halfway through, eased is 0.875, so the card is
    // 87.5% opaque and 30 × 0.125 = 3.75 below its place.
    return {eased, 1, 30 * (1 - eased)};
}

} // namespace DashboardRules
