// The delivery's parts of the navigation screen: the delivery sheet with its QR and the button
// that opens it again.
#include "modules/rovento/pages/navigation_stop_views.h"

QWidget *NavigationStopViews::deliverySheetButton(NavigationModal &, NavigationModalState &) { return nullptr; }
void NavigationStopViews::installDeliverySheets(NavigationModal &, NavigationModalState &) {}
QWidget *NavigationStopViews::vehicleSectionCardForDelivery(const QJsonObject &, bool) { return nullptr; }
