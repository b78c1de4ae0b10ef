// The pickup's parts of the navigation screen: the security-code panel, the Resume-scan button,
// the pickup sheet, the scanner sheet and the camera's error sheet.
#include "modules/rovento/pages/navigation_stop_views.h"

QWidget *NavigationStopViews::securityCodePanel(NavigationModal &, NavigationModalState &) { return nullptr; }
QWidget *NavigationStopViews::resumeScanButton(NavigationModal &, NavigationModalState &) { return nullptr; }
void NavigationStopViews::installPickupSheets(NavigationModal &, NavigationModalState &) {}
