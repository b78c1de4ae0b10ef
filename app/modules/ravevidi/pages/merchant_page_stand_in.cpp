/*
 * Looks up the label key and English label for a page index and passes them with the class name to
 * PlaceholderPage.
 */
#include "modules/ravevidi/pages/merchant_page_stand_in.h"

#include "modules/ravevidi/pages/merchant_pages.h"

MerchantPageStandIn::MerchantPageStandIn(const QString &className, int pageIndex, QWidget *parent)
    : PlaceholderPage({className, QString(merchantPage(pageIndex).labelKey), QString(merchantPage(pageIndex).english),
                       QString(), QString(), QString()},
                      parent)
{
}
