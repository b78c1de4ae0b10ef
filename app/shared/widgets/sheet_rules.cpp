/*
 * Plain arithmetic on the numbers passed in, with no state kept, so the functions can be called in
 * any order.
 */
#include "shared/widgets/sheet_rules.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <limits>

double normalSheetWidth(double viewportWidth)
{
    return std::clamp(0.32 * viewportWidth, 300.0, 420.0);
}

double maximizedSheetWidth(double viewportWidth)
{
    return std::clamp(0.48 * viewportWidth, 360.0, 640.0);
}

double desktopRightPanelWidth(double windowWidth)
{
    return std::clamp(windowWidth * 0.4, 520.0, 680.0);
}

bool sidePanelOverlaysPage(double besidePanel, double panelWidth)
{
    // With a 520 panel, 1240 leaves exactly 720 and the panel stays beside the page; 1239 makes it
    // overlap.
    return besidePanel - panelWidth < minimumShellPageWidth;
}

double sheetHeightLimit(std::optional<double> maxHeight, double windowHeight)
{
    // An absent limit counts as infinity, so 85 % of the window wins: 850 for a height of 1000.
    return std::min(maxHeight.value_or(std::numeric_limits<double>::infinity()), 0.85 * windowHeight);
}

double maximizedSheetHeight(double windowHeight)
{
    return windowHeight - 24.0;
}

bool sheetClosesOnKey(int key, bool autoRepeat, bool isDismissible)
{
    return key == Qt::Key_Escape && !autoRepeat && isDismissible;
}

int clampedTabIndex(int index, int count)
{
    // The count is tested first because std::clamp is undefined when its upper bound, here -1,
    // lies below the lower.
    return count <= 0 ? 0 : std::clamp(index, 0, count - 1);
}

QString sheetTabCaption(int openSheets)
{
    return QStringLiteral("Sheet ") + QString::number(openSheets + 1);
}

QString sheetTabId(qint64 microsecondsSinceEpoch, int openSheets)
{
    return QStringLiteral("ds_%1_%2").arg(microsecondsSinceEpoch).arg(openSheets);
}
