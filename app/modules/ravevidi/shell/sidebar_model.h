// The merchant window's sidebar width with its drag and collapse rules, and the width of the
// side panel in which sheets open. Plain values: the window's state holds one and redraws.
#pragma once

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
    double _sidebarExpandedWidth = defaultWidth;

    bool isExpandedLook() const { return _sidebarWidth > compactUpTo; }

    // A tap on the resize handle: collapse, remembering the width, or expand back to it.
    void tapHandle();
    // One update of a horizontal drag on the handle.
    void dragBy(double dx);
    // The end of the drag: a narrow sidebar snaps shut. False when nothing changed.
    bool endDrag();
};

// Window width x 0.4, kept within 520..680.
double desktopRightPanelWidth(double windowWidth);
