/*
 * Fills a placeholder page with the page table's class name, label key and English label, leaving
 * its other three texts empty.
 */
#include "modules/rovento/pages/driver_page_stand_in.h"

#include "modules/rovento/pages/driver_pages.h"

DriverPageStandIn::DriverPageStandIn(int pageIndex, QWidget *parent)
    : PlaceholderPage({QString(driverPage(pageIndex).className), QString(driverPage(pageIndex).labelKey),
                       QString(driverPage(pageIndex).english), QString(), QString(), QString()},
                      parent)
{
}
