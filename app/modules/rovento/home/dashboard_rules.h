// The rules of the driver's dashboard as plain functions: whose figures are asked for, how the
// figures are read, the chart sheet's bars and trend, the earnings periods, the welcome line,
// the vehicle chips and the entrance of the blocks.
#pragma once

#include "modules/rovento/records/vehicle_record.h"
#include "shared/appearance/staggered_entrance.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <chrono>
#include <optional>

class AppSettings;
class PreferenceStore;

namespace DashboardRules {

// --- the driver's identity -------------------------------------------------------------------

// The keys, in order, of the driver whose statistics and monthly history are asked for.
const QStringList &statisticsIdentityKeys();   // driverId, userId, username
// ... and of the driver whose vehicles are asked for.
const QStringList &vehiclesIdentityKeys();     // userId, driverId, username
// The value of the first of `keys` that is stored, even when it is empty text (an empty value
// ends the chain: the request then has no identity and is not sent). Nothing when none is.
std::optional<QString> presentIdentity(const PreferenceStore &store, const QStringList &keys);
// The name of the welcome line: the first non-empty `username`, `rovento_username`, `userId`.
std::optional<QString> welcomeUsername(const PreferenceStore &store);

// --- figures ---------------------------------------------------------------------------------

// A figure of the dashboard as a real: nothing gives `fallback`, a number itself, text that
// holds a finite number that number, anything else `fallback`.
double parseDouble(const std::optional<QJsonValue> &value, double fallback = 0);
double parseDouble(const QJsonValue &value, double fallback = 0);

// The three metrics of the chart sheet, by the key a month of the history holds them under.
inline constexpr QStringView deliveriesMetric{u"deliveries"};
inline constexpr QStringView distanceMetric{u"distance"};
inline constexpr QStringView earningsMetric{u"earnings"};
// The key of the statistics that heads the sheet of `metric` ("totalDeliveries", ...).
QString headlineKey(QStringView metric);
// A value of `metric` as the sheet writes it: a count with no decimals, a distance in the
// user's unit, an amount in the user's currency.
QString formatMetricValue(QStringView metric, double value, const AppSettings &settings);

// --- the chart sheet -------------------------------------------------------------------------

// How many months of the history a chart period shows: 12 for the label of one year, 6 for
// that of six months, 3 for every other label (also the empty one before the first frame).
int chartMonthCount(QStringView periodLabel, QStringView oneYearLabel, QStringView sixMonthsLabel);
// The bars: the last `chartMonthCount` months of the history in order of their month keys,
// each month's value of `metric` (0 when missing or unreadable); empty without history.
QList<double> buildRealChartData(const QList<QJsonObject> &monthly, QStringView metric, QStringView periodLabel,
                                 QStringView oneYearLabel, QStringView sixMonthsLabel);
// The change of the last month against the one before, in percent; 0 with fewer than two
// months or when the month before is 0. Whatever period the sheet shows.
double calcPercentChange(const QList<QJsonObject> &monthly, QStringView metric);

// --- earnings periods ------------------------------------------------------------------------

inline constexpr QLatin1StringView allTimePeriod{"all-time"};

// The names of the months, entry 0 empty and 1 to 12 January to December, in the language on
// screen.
std::array<QString, 13> monthNames();
// "2024-07" → "July 2024"; a key whose second part is not a number from 0 to 12 (or that has
// none) is shown as it stands; "2024-00" gives the empty name, a blank and the year.
QString monthLabel(QStringView key, const std::array<QString, 13> &names);
// "1 delivery", "0 deliveries", "3 deliveries".
QString deliveriesSubtitle(qint64 deliveries);

// The earnings of the selected period: all time from the statistics' `totalEarnings`, else
// the month's `earnings` of the first history entry of that month (0 when it is not there).
double earningsOf(QStringView selectedPeriod, const std::optional<QMap<QString, double>> &stats,
                  const QList<QJsonObject> &monthly);

struct PeriodOption {
    QString key;        // "all-time" or the month key
    QString title;
    QString subtitle;
    double amount = 0;  // US dollars
    bool selected = false;
};
// One row per history entry whose `month` is text, in the order of the history (entries
// without a month key cannot be chosen and are left out).
QList<PeriodOption> monthPeriodOptions(QStringView selectedPeriod, const QList<QJsonObject> &monthly,
                                       const std::array<QString, 13> &names);

// --- the welcome line and the vehicle chips --------------------------------------------------

// "@" + the stored name when there is one, else the first word of the signed-in user's name,
// else `fallback`.
QString welcomeName(const std::optional<QString> &username, const std::optional<QString> &signedInName,
                    const QString &fallback);
// Where the dashboard's vehicle is among `vehicles`: the first marked primary, else the
// first; nothing for no vehicles.
std::optional<qsizetype> primaryVehicleIndex(const QList<VehicleRecord> &vehicles);
// A chip's label: the plate, else the make, else "#" and the chip's position from 1.
QString vehicleChipLabel(const VehicleRecord &vehicle, qsizetype index);

// --- entrances -------------------------------------------------------------------------------

// Block `index` (0 to 5) of the page at the content animation's value `value`.
SectionEntrance blockEntrance(double value, int index, bool fromBelow);

struct CardLook {
    double opacity = 1;
    double scale = 1;
    double offsetY = 0;   // > 0: below its place
};
// A statistics card grows from nothing along an overshooting curve and fades in (never beyond
// full opacity), over 400, 500 and 600 ms for cards 0, 1 and 2.
std::chrono::milliseconds statCardEntranceDuration(int index);
CardLook statCardEntrance(double progress);
// A period card fades in and rises from 30 below, over 500, 650 and 800 ms.
std::chrono::milliseconds periodCardEntranceDuration(int index);
CardLook periodCardEntrance(double progress);

} // namespace DashboardRules
