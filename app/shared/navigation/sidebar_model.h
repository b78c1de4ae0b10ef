// The sidebar of the merchant and driver windows: its width with the drag, snap and click rules,
// and what one of its entries shows. Plain values: the window's state holds one and redraws.
#pragma once

#include "shared/widgets/shell_glyphs.h"

#include <QString>

// One sidebar entry: the icon when not selected, the icon when selected, and the label in the
// language on screen.
struct NavItem {
    ShellGlyph icon;
    ShellGlyph activeIcon;
    QString label;

    bool operator==(const NavItem &) const = default;
};

struct SidebarModel {
    static constexpr double minWidth = 72;
    static constexpr double maxWidth = 360;
    static constexpr double defaultWidth = 260;
    // A drag at or below this width counts as collapsed.
    static constexpr double collapsedUpTo = 82;
    // A drag that ends below this width snaps shut.
    static constexpr double snapShutBelow = 110;
    // Above this width the sidebar shows labels, the full logo and the user card.
    static constexpr double compactUpTo = 140;

    double _sidebarWidth = defaultWidth;
    bool _isSidebarCollapsed = false;
    // The width a click on the collapsed sidebar expands back to.
    double _sidebarExpandedWidth = defaultWidth;

    bool isExpandedLook() const { return _sidebarWidth > compactUpTo; }

    // A tap on the resize handle: collapse, remembering the width, or expand back to it.
    void tapHandle();
    // One update of a horizontal drag on the handle. False when nothing changed.
    bool dragBy(double dx);
    // The end of the drag: a narrow sidebar snaps shut. False when nothing changed.
    bool endDrag();
};
