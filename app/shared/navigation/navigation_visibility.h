// Whether the merchant's navigation (sidebar and tab bar) should show: sheets of the merchant
// pages hide it while they are open and show it again once they have closed. One process-wide
// flag, true until a sheet hides it.
//
//   NavigationVisibility::hide();
//   const QVariant chosen = co_await VelkaroBottomSheet::show(this, picker);
//   NavigationVisibility::show();
//
// `whileOpen(future)` does the same for a sheet whose result nobody awaits.
#pragma once

#include "shared/navigation/route_result.h"

#include <QObject>

class NavigationVisibility final : public QObject {
    Q_OBJECT

public:
    // The flag's owner, created on first use with the flag set.
    static NavigationVisibility &instance();

    static bool isVisible() { return instance().m_visible; }
    // Set and clear the flag; each gives the new value. Setting it to what it is changes nothing.
    static bool show();
    static bool hide();
    // Hides now and shows again when `sheet` completes, whichever way it closes.
    static void whileOpen(const RouteFuture &sheet);

signals:
    void visibleChanged(bool visible);

private:
    NavigationVisibility() = default;
    bool set(bool visible);

    bool m_visible = true;
};
