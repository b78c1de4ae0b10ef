// The last-mile offer over the navigation map: the order's card and the bid sheet.
#include "modules/rovento/pages/navigation_stop_views.h"

void NavigationStopViews::installLastMileCard(NavigationModal &, NavigationModalState &, QWidget *) {}
