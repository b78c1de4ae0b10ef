// The sizing and closing rules of sheets and of the desktop sheet tabs, as plain functions.
#pragma once

#include <QString>

#include <optional>

// Width of a sheet panel at the right-hand edge, from the window width when it was opened:
// 32 % of it between 300 and 420, or, maximized, 48 % between 360 and 640.
double normalSheetWidth(double viewportWidth);
double maximizedSheetWidth(double viewportWidth);
// The merchant shell's side panel, in which every sheet opens as a tab: window width x 0.4,
// kept within 520..680.
double desktopRightPanelWidth(double windowWidth);
// The narrowest a page of the shell is drawn at without cutting amounts and chips.
inline constexpr double minimumShellPageWidth = 720;
// Whether the side panel lies over the page instead of beside it: when beside it, the page
// would be narrower than it can be drawn. `besidePanel` is what the window gives the page and
// the panel together (the window less the sidebar and its handle).
bool sidePanelOverlaysPage(double besidePanel, double panelWidth);
// The tallest a panel may grow: the caller's limit, never more than 85 % of the window.
double sheetHeightLimit(std::optional<double> maxHeight, double windowHeight);
// A maximized panel is exactly this high, whatever the caller's limit.
double maximizedSheetHeight(double windowHeight);

// Esc closes a dismissible sheet on its first key-down; a held key's repeats, other keys and
// Esc on a sheet that is not dismissible are passed on.
bool sheetClosesOnKey(int key, bool autoRepeat, bool isDismissible);

// The selected tab as readers see it: 0 for an empty stack, else within 0 … count − 1.
int clampedTabIndex(int index, int count);
// The caption of the sheet opened while `openSheets` are open: "Sheet 1", "Sheet 2", ...
QString sheetTabCaption(int openSheets);
// "ds_<microseconds since the epoch>_<open sheets before this one>".
QString sheetTabId(qint64 microsecondsSinceEpoch, int openSheets);
