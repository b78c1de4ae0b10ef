/*
 * Keeps the seven signals in one heap object, made by the first call of any accessor, and hands
 * out references into it, so the whole process shares one set of values and a reference stays good
 * until the process ends.
 */
#include "modules/rovento/shell/driver_signals.h"

namespace {

struct Values {
    DriverValue<bool> navigationModalOpen{false};
    DriverValue<bool> bottomSheetOpen{false};
    DriverValue<bool> hideDock{false};
    DriverValue<int> refreshUserData{0};
    DriverValue<std::optional<QVariantMap>> activeOrder{std::nullopt};
    DriverValue<bool> clearRoute{false};
    DriverValue<int> mapsBottomSwipeDirection{0};
};

Values &values()
{
    // Never released: listeners may still be connected when the application ends.
    static Values *held = new Values;
    return *held;
}

template <typename T>
void resetQuietly(DriverValue<T> &signal, T initial)
{
    // The blocker mutes `changed` while `set` runs and restores the former blocking state on
    // return; the connections themselves stay.
    const QSignalBlocker quiet(&signal);
    signal.set(std::move(initial));
}

} // namespace

namespace DriverSignals {

DriverValue<bool> &navigationModalOpenNotifier() { return values().navigationModalOpen; }
DriverValue<bool> &bottomSheetOpenNotifier() { return values().bottomSheetOpen; }
DriverValue<bool> &hideDockNotifier() { return values().hideDock; }
DriverValue<int> &refreshUserDataNotifier() { return values().refreshUserData; }
DriverValue<std::optional<QVariantMap>> &activeOrderNotifier() { return values().activeOrder; }
DriverValue<bool> &clearRouteNotifier() { return values().clearRoute; }
DriverValue<int> &mapsBottomSwipeDirectionNotifier() { return values().mapsBottomSwipeDirection; }

void resetForTesting()
{
    // These repeat the initial values given in `Values`: a signal added there, or given another
    // start value, needs the same change here.
    Values &all = values();
    resetQuietly(all.navigationModalOpen, false);
    resetQuietly(all.bottomSheetOpen, false);
    resetQuietly(all.hideDock, false);
    resetQuietly(all.refreshUserData, 0);
    resetQuietly(all.activeOrder, std::optional<QVariantMap>());
    resetQuietly(all.clearRoute, false);
    resetQuietly(all.mapsBottomSwipeDirection, 0);
}

} // namespace DriverSignals
