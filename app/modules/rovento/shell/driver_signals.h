// The driver signals: seven process-wide values through which the driver pages talk to one
// another. Each is created on first use and never released, so it outlives the shell and keeps
// its value. Setting a value notifies its listeners only when it differs from the one held.
//
//   DriverSignals::navigationModalOpenNotifier().set(true);
//   connect(&DriverSignals::hideDockNotifier(), &DriverSignal::changed, this, &Page::redraw);
//
// A page that acts on a request signal (`mapsBottomSwipeDirectionNotifier`) sets it back.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <optional>

// The change notification shared by every driver signal.
class DriverSignal : public QObject {
    Q_OBJECT

signals:
    void changed();

protected:
    DriverSignal() = default;
};

template <typename T>
class DriverValue final : public DriverSignal {
public:
    explicit DriverValue(T initial = T()) : m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    // False when the value was already `value`: then nobody is told.
    bool set(T value)
    {
        if (value == m_value)
            return false;
        m_value = std::move(value);
        emit changed();
        return true;
    }

private:
    T m_value;
};

namespace DriverSignals {

// The full-screen navigation screen is open; the order suggestions wait while it is.
DriverValue<bool> &navigationModalOpenNotifier();
// A sheet of the driver account page is open.
DriverValue<bool> &bottomSheetOpenNotifier();
// The driver pages ask the shell to hide its dock (the desktop layout has none).
DriverValue<bool> &hideDockNotifier();
// Each increase asks the shell to load the driver's profile again.
DriverValue<int> &refreshUserDataNotifier();
// The order whose route the map page shows; nothing while it shows none.
DriverValue<std::optional<QVariantMap>> &activeOrderNotifier();
// Asks the map page to clear its route.
DriverValue<bool> &clearRouteNotifier();
// -1 asks for the page before the map page, +1 for the one after it, 0 for nothing.
DriverValue<int> &mapsBottomSwipeDirectionNotifier();

// Back to the initial values, without notifying: for tests that start from a fresh process.
void resetForTesting();

} // namespace DriverSignals
