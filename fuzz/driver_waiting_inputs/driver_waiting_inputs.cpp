// What a driver types into the waiting edit sheets: any text is taken within its bounds or
// refused, a rate typed in any currency comes back as dollars within 0 ... 500, and the texts
// shown for a taken value read back as the same value.
#include "fuzz_support.h"

#include "modules/rovento/account/driver_app_settings_rules.h"

#include <QCoreApplication>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const double unitsPerDollar = input.number();
    const QString typed = input.text();

    if (const std::optional<int> minutes = DriverAppSettingsRules::freeMinutesFromText(typed)) {
        FUZZ_CHECK(*minutes >= 0 && *minutes <= DriverAppSettingsRules::maxFreeMinutes);
        FUZZ_CHECK(DriverAppSettingsRules::freeMinutesFromText(QString::number(*minutes)) == minutes);
    }
    for (const double rate : {1.0, unitsPerDollar}) {
        const std::optional<double> dollars = DriverAppSettingsRules::ratePerHourDollarsFromText(typed, rate);
        if (!dollars)
            continue;
        FUZZ_CHECK(std::isfinite(rate) && rate > 0);
        FUZZ_CHECK(std::isfinite(*dollars) && *dollars >= 0 && *dollars <= DriverAppSettingsRules::maxRatePerHourDollars);
    }
    return 0;
}
