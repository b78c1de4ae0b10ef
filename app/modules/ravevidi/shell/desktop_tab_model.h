// The tabs of the merchant window and its two-page split view. Each tab shows one of the five
// pages (0..4, the same page may stand in several tabs); two tabs can stand side by side.
// Every operation returns whether it changed anything; one that cannot apply does nothing.
#pragma once

#include <QList>

struct DesktopTabModel {
    static constexpr int pageCount = 5;
    static constexpr double minSplitRatio = 0.25;
    static constexpr double maxSplitRatio = 0.75;

    QList<int> _desktopTabs{0};     // page of each tab, in chip order; never empty
    int _activeDesktopTab = 0;
    bool _isDesktopSplit = false;
    int _desktopSplitLeft = 0;      // positions in _desktopTabs
    int _desktopSplitRight = 0;
    double _desktopSplitRatio = 0.5;
    int _selectedIndex = 0;         // the page the single view shows and the sidebar highlights

    static int clampPage(int index);
    int tabCount() const { return int(_desktopTabs.size()); }
    bool hasTab(int position) const { return position >= 0 && position < tabCount(); }
    // The tab's page, clamped; 0 for a position that does not exist.
    int pageOf(int position) const;
    // The split view is on: requested, both positions exist and they differ.
    bool showsSplit() const;
    bool isInSplit(int position) const;

    // A sidebar selection (or a page switch a page asks for): the page of the active tab.
    bool select(int index);
    // "+": a new tab for the selected page, made active.
    void addTab();
    bool openTab(int position);
    // The tab actions sheet's "Open Tab", with the position and page recorded at its opening.
    bool openRecordedTab(int position, int page);
    bool closeTab(int position);
    // A chip dropped onto another: the target on the left, the dragged one on the right and active.
    bool startSplit(int dragged, int target);
    // "Split Left" / "Split Right" from the actions sheet: the tab on that side, the first
    // other tab on the other; the active tab stays.
    bool splitWithTabOnLeft(int position);
    bool splitWithTabOnRight(int position);
    bool exitSplit();
    // One update of a drag on the divider of a split `width` wide.
    bool dragDivider(double dx, double width);
    // The first position other than `position`; -1 with a single tab.
    int firstOtherTab(int position) const;

private:
    bool splitAt(int left, int right);
};
