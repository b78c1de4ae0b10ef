/*
 * Keeps the open tabs as a list of page numbers, with the active tab and both split sides held as
 * positions in that list. Removing a tab therefore has to shift all three positions, while
 * appending one leaves them valid. The split flag is stored apart from its two positions, so
 * showsSplit checks them together before a split counts as visible.
 */
#include "modules/ravevidi/shell/desktop_tab_model.h"

#include <algorithm>
#include <utility>

int DesktopTabModel::clampPage(int index)
{
    return std::clamp(index, 0, pageCount - 1);
}

int DesktopTabModel::pageOf(int position) const
{
    return hasTab(position) ? clampPage(_desktopTabs[position]) : 0;
}

bool DesktopTabModel::showsSplit() const
{
    return _isDesktopSplit && hasTab(_desktopSplitLeft) && hasTab(_desktopSplitRight)
        && _desktopSplitLeft != _desktopSplitRight;
}

bool DesktopTabModel::isInSplit(int position) const
{
    return _isDesktopSplit && (position == _desktopSplitLeft || position == _desktopSplitRight);
}

bool DesktopTabModel::select(int index)
{
    const int page = clampPage(index);
    // After openRecordedTab the selected page may differ from the page stored in the active tab.
    // With 2 selected and 3 stored, select(2) still writes the tab and returns true.
    const bool writesTab = hasTab(_activeDesktopTab) && _desktopTabs[_activeDesktopTab] != page;
    if (page == _selectedIndex && !writesTab)
        return false;
    _selectedIndex = page;
    if (hasTab(_activeDesktopTab))
        _desktopTabs[_activeDesktopTab] = page;
    return true;
}

void DesktopTabModel::addTab()
{
    _desktopTabs.append(_selectedIndex);
    _activeDesktopTab = tabCount() - 1;
}

bool DesktopTabModel::openTab(int position)
{
    if (!hasTab(position))
        return false;
    _activeDesktopTab = position;
    _selectedIndex = pageOf(position);
    return true;
}

bool DesktopTabModel::openRecordedTab(int position, int page)
{
    if (!hasTab(position))
        return false;
    _activeDesktopTab = position;
    _selectedIndex = clampPage(page);
    return true;
}

bool DesktopTabModel::closeTab(int position)
{
    if (tabCount() <= 1 || !hasTab(position))
        return false;
    _desktopTabs.removeAt(position);

    // Positions behind the gap move down by one: closing 0 while 2 is active makes it 1. Closing
    // the active tab keeps the number, so its right neighbour takes over, or the new last tab if
    // there is none.
    if (position < _activeDesktopTab)
        --_activeDesktopTab;
    if (_activeDesktopTab >= tabCount())
        _activeDesktopTab = tabCount() - 1;

    // Losing either side ends the split; otherwise the sides behind the removed tab shift down
    // with it.
    if (_isDesktopSplit && (position == _desktopSplitLeft || position == _desktopSplitRight)) {
        _isDesktopSplit = false;
    } else {
        if (_desktopSplitLeft > position)
            --_desktopSplitLeft;
        if (_desktopSplitRight > position)
            --_desktopSplitRight;
    }
    _selectedIndex = pageOf(_activeDesktopTab);
    return true;
}

bool DesktopTabModel::startSplit(int dragged, int target)
{
    if (tabCount() < 2 || !hasTab(dragged) || !hasTab(target))
        return false;
    // A chip dropped on itself pairs with the first other tab: 0 dropped on 0 puts 0 on the left
    // and 1 on the right, with 1 active.
    if (dragged == target) {
        dragged = firstOtherTab(target);
        if (dragged < 0)
            return false;
    }
    splitAt(target, dragged);
    _activeDesktopTab = dragged;
    return true;
}

bool DesktopTabModel::splitWithTabOnLeft(int position)
{
    const int other = hasTab(position) ? firstOtherTab(position) : -1;
    return other >= 0 && splitAt(position, other);
}

bool DesktopTabModel::splitWithTabOnRight(int position)
{
    const int other = hasTab(position) ? firstOtherTab(position) : -1;
    return other >= 0 && splitAt(other, position);
}

bool DesktopTabModel::splitAt(int left, int right)
{
    _isDesktopSplit = true;
    _desktopSplitLeft = left;
    _desktopSplitRight = right;
    // A new split starts at equal halves, whatever ratio an earlier drag left.
    _desktopSplitRatio = 0.5;
    return true;
}

bool DesktopTabModel::exitSplit()
{
    return std::exchange(_isDesktopSplit, false);
}

bool DesktopTabModel::dragDivider(double dx, double width)
{
    if (width <= 0)
        return false;
    // The step is a share of the whole width, divider included.
    const double ratio = std::clamp(_desktopSplitRatio + dx / width, minSplitRatio, maxSplitRatio);
    // At a limit the clamped ratio stays equal, so pushing further reports no change. With a width
    // of 1000, a step of 50 takes 0.5 to 0.55.
    if (ratio == _desktopSplitRatio)
        return false;
    _desktopSplitRatio = ratio;
    return true;
}

int DesktopTabModel::firstOtherTab(int position) const
{
    for (int i = 0; i < tabCount(); ++i) {
        if (i != position)
            return i;
    }
    return -1;
}
