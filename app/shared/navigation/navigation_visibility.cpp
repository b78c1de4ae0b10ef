/*
 * Holds a process-wide flag and signals visibleChanged only when its value really changes, so
 * repeated hides or shows reach listeners once.
 */
#include "shared/navigation/navigation_visibility.h"

NavigationVisibility &NavigationVisibility::instance()
{
    // Never deleted, so late callers during shutdown still find it.
    static NavigationVisibility *flag = new NavigationVisibility;
    return *flag;
}

bool NavigationVisibility::set(bool visible)
{
    if (m_visible != visible) {
        m_visible = visible;
        emit visibleChanged(visible);
    }
    return m_visible;
}

bool NavigationVisibility::show()
{
    return instance().set(true);
}

bool NavigationVisibility::hide()
{
    return instance().set(false);
}

void NavigationVisibility::whileOpen(const RouteFuture &sheet)
{
    hide();
    sheet.then(&instance(), [](const QVariant &) { show(); });
}
