/*
 * Keeps the sidebar's width and its collapsed flag in step through taps, drags and the snap at a
 * drag's end, and remembers one width to reopen at.
 */
#include "shared/navigation/sidebar_model.h"

#include <algorithm>

void SidebarModel::tapHandle()
{
    if (_isSidebarCollapsed) {
        _sidebarWidth = _sidebarExpandedWidth;
        _isSidebarCollapsed = false;
    } else {
        _sidebarExpandedWidth = _sidebarWidth;
        _sidebarWidth = minWidth;
        _isSidebarCollapsed = true;
    }
}

bool SidebarModel::dragBy(double dx)
{
    const double before = _sidebarWidth;
    const bool collapsedBefore = _isSidebarCollapsed;
    // A drag never changes the width a tap expands back to.
    _sidebarWidth = std::clamp(_sidebarWidth + dx, minWidth, maxWidth);
    _isSidebarCollapsed = _sidebarWidth <= collapsedUpTo;
    return before != _sidebarWidth || collapsedBefore != _isSidebarCollapsed;
}

bool SidebarModel::endDrag()
{
    // Released at 100, the flag is still false because 100 is above 82, so width and flag are both
    // set here.
    if (_sidebarWidth >= snapShutBelow)
        return false;
    _sidebarWidth = minWidth;
    _isSidebarCollapsed = true;
    return true;
}
