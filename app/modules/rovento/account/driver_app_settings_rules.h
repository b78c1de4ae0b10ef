// The driver's app settings as small rules: what an edited waiting value may be, and the texts
// of the waiting rows. The waiting rate is kept and sent in US dollars; the driver sees and
// types it in the currency chosen in the settings.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class AppSettings;

namespace DriverAppSettingsRules {

inline constexpr int maxFreeMinutes = 120;
inline constexpr double maxRatePerHourDollars = 500;

// How many units of the chosen currency make one dollar; one for a currency without a rate,
// so that what is typed is taken as dollars, as the rows then show it.
double unitsPerDollar(const AppSettings &settings);

// Typed free minutes: a whole number from 0 to 120, else nothing.
std::optional<int> freeMinutesFromText(QStringView text);
// A typed hourly rate in the shown currency (`unitsPerDollar` of it make one dollar): a
// number with "." as its decimal point, taken back into dollars, from 0 to 500 dollars; else
// nothing. "25,50", "", "-1" and anything beyond 500 dollars are refused.
std::optional<double> ratePerHourDollarsFromText(QStringView text, double unitsPerDollar);

// The rows' second lines: "15 Minutes", "$25.00/h" (the amount in the chosen currency).
QString freeMinutesSubtitle(int minutes, const QString &minutesWord);
QString ratePerHourSubtitle(double ratePerHourDollars, const AppSettings &settings);
// What the edit sheet starts with: the rate in the chosen currency with two decimals, and the
// suffix "<sign>/h".
QString ratePerHourEditText(double ratePerHourDollars, const AppSettings &settings);
QString ratePerHourEditSuffix(const AppSettings &settings);

} // namespace DriverAppSettingsRules
