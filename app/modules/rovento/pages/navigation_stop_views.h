// The stop workflow's parts of the navigation screen. The layout places each where the panel
// has it; every part shows and hides itself from the state, and the sheet installers point the
// state's sheet hooks at their sheets.
#pragma once

#include <QJsonObject>

class NavigationModal;
class NavigationModalState;
class QWidget;

namespace NavigationStopViews {
// Above the Arrived button: the security code with the scanner's button (none: no panel).
QWidget *securityCodePanel(NavigationModal &screen, NavigationModalState &state);
// Below the Arrived button: reopens the interrupted scan sheet.
QWidget *resumeScanButton(NavigationModal &screen, NavigationModalState &state);
// Below that: the delivery sheet again, while the driver waits at the door.
QWidget *deliverySheetButton(NavigationModal &screen, NavigationModalState &state);
// The last-mile card, laid over `mapArea` (its parent).
void installLastMileCard(NavigationModal &screen, NavigationModalState &state, QWidget *mapArea);
// The pickup sheet, the scanner sheet and the camera's error sheet.
void installPickupSheets(NavigationModal &screen, NavigationModalState &state);
// The delivery sheet with its QR.
void installDeliverySheets(NavigationModal &screen, NavigationModalState &state);
} // namespace NavigationStopViews
