/*
 * Tracks the sidebar's width and collapsed flag through handle taps and drags.
 */
#include "modules/ravevidi/shell/sidebar_model.h"

#include <algorithm>

void SidebarModel::tapHandle()
{
    if (_isSidebarCollapsed) {
        _sidebarWidth = _sidebarExpandedWidth;
        _isSidebarCollapsed = false;
    } else {
        // The width is saved before it is overwritten, so the next tap can restore it.
        _sidebarExpandedWidth = _sidebarWidth;
        _sidebarWidth = minWidth;
        _isSidebarCollapsed = true;
    }
}

void SidebarModel::dragBy(double dx)
{
    // A drag never changes the width a tap expands back to.
    _sidebarWidth = std::clamp(_sidebarWidth + dx, minWidth, maxWidth);
    _isSidebarCollapsed = _sidebarWidth <= collapsedUpTo;
}

bool SidebarModel::endDrag()
{
    if (_sidebarWidth >= snapShutBelow)
        return false;
    _sidebarWidth = minWidth;
    _isSidebarCollapsed = true;
    return true;
}

double desktopRightPanelWidth(double windowWidth)
{
    // Two fifths of the window within limits: 1000 gives 520, 1500 gives 600 and 2000 gives 680.
    return std::clamp(windowWidth * 0.4, 520.0, 680.0);
}
