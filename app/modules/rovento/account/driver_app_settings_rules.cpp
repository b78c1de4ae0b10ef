#include "modules/rovento/account/driver_app_settings_rules.h"

#include "shared/services/app_settings.h"

#include <QLocale>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace DriverAppSettingsRules {

double unitsPerDollar(const AppSettings &settings)
{
    const double rate = settings.convertCurrency(1.0);
    return std::isfinite(rate) && rate > 0 ? rate : 1.0;
}

std::optional<int> freeMinutesFromText(QStringView text)
{
    bool ok = false;
    const qint64 minutes = text.toLongLong(&ok, 10);
    if (!ok || minutes < 0 || minutes > maxFreeMinutes)
        return std::nullopt;
    return int(minutes);
}

std::optional<double> ratePerHourDollarsFromText(QStringView text, double unitsPerDollar)
{
    // The C locale reads "." as the decimal point; without this option it would also take ","
    // as a thousands separator and read "25,50" as 2550.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double typed = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(typed) || !std::isfinite(unitsPerDollar) || unitsPerDollar <= 0)
        return std::nullopt;
    const double dollars = typed / unitsPerDollar;
    // The bound is in dollars; a typed amount that is the bound in another currency may come
    // back a rounding error above it.
    constexpr double slack = 1e-9;
    if (dollars < 0 || dollars > maxRatePerHourDollars + slack)
        return std::nullopt;
    return std::min(dollars, maxRatePerHourDollars);
}

QString freeMinutesSubtitle(int minutes, const QString &minutesWord)
{
    return QString::number(minutes) + u' ' + minutesWord;
}

QString ratePerHourSubtitle(double ratePerHourDollars, const AppSettings &settings)
{
    return settings.formatCurrency(ratePerHourDollars) + u"/h"_s;
}

QString ratePerHourEditText(double ratePerHourDollars, const AppSettings &settings)
{
    return QString::number(ratePerHourDollars * unitsPerDollar(settings), 'f', 2);
}

QString ratePerHourEditSuffix(const AppSettings &settings)
{
    return settings.currencySymbol() + u"/h"_s;
}

} // namespace DriverAppSettingsRules
