// The orders page's way to the navigation screen and the trip sheets: until they land, the
// state's hooks stay empty and its launch paths show nothing.
#include "modules/rovento/pages/rovento_orders_page.h"

void installDriverOrdersNavigationHooks(RoventoOrdersPage &page)
{
    Q_UNUSED(page);
}
