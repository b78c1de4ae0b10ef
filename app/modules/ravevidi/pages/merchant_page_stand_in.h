// Stands in the merchant window for a page whose own screen is still to come: the page's class
// name and its label in the language on screen.
#pragma once

#include "shared/appearance/placeholder_page.h"

class MerchantPageStandIn final : public PlaceholderPage {
    Q_OBJECT

public:
    MerchantPageStandIn(const QString &className, int pageIndex, QWidget *parent = nullptr);
};
