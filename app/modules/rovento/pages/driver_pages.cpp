/*
 * Holds the table of the driver window's pages and answers by index with an entry, a label or a
 * new page widget. Lookups and the factory share one clamp, so an index outside the table still
 * gives a page.
 */
#include "modules/rovento/pages/driver_pages.h"

#include "modules/rovento/pages/driver_page_stand_in.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/pages/rovento_home_page.h"
#include "modules/rovento/pages/rovento_maps_page.h"
#include "modules/rovento/pages/rovento_messages_page.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "shared/services/app_localizations.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The row order is the page index, and the cases in buildDriverPage follow it, so a row moved here
// must move there too.
constexpr DriverPageInfo driverPageTable[] = {
    {"RoventoHomePage"_L1, "home"_L1, "Home"_L1, ShellGlyph::house, ShellGlyph::houseFilled},
    {"RoventoMapsPage"_L1, "maps"_L1, "Maps"_L1, ShellGlyph::map, ShellGlyph::mapFilled},
    {"RoventoOrdersPage"_L1, "orders"_L1, "Orders"_L1, ShellGlyph::cube, ShellGlyph::cubeFilled},
    {"RoventoMessagesPage"_L1, "messages"_L1, "Messages"_L1, ShellGlyph::bubble, ShellGlyph::bubbleFilled},
    {"RoventoAccountPage"_L1, "account"_L1, "Account"_L1, ShellGlyph::person, ShellGlyph::personFilled},
};

// With five rows the range is 0 to 4: -1 gives 0 and 7 gives 4.
int clampedDriverPage(int index)
{
    return std::clamp(index, 0, int(std::size(driverPageTable)) - 1);
}

} // namespace

std::span<const DriverPageInfo> driverPages()
{
    return driverPageTable;
}

const DriverPageInfo &driverPage(int index)
{
    return driverPageTable[clampedDriverPage(index)];
}

QString driverPageLabel(int index)
{
    const DriverPageInfo &page = driverPage(index);
    return localizedText(QString(page.labelKey), QString(page.english));
}

// One line per page: a page's own work replaces its stand-in here.
QWidget *buildDriverPage(int index, QWidget *parent)
{
    switch (clampedDriverPage(index)) {
    case 0:
        return new RoventoHomePage(parent);
    case 1:
        return new RoventoMapsPage(parent);
    case 2:
        return new RoventoOrdersPage(parent);
    case 3:
        return new RoventoMessagesPage(parent);
    case 4:
        return new RoventoAccountPage(parent);
    // Serves a table row without a case: a sixth row would make index 5 pass the clamp and land
    // here.
    default:
        return new DriverPageStandIn(index, parent);
    }
}
