// Stands in the driver window for a page whose own screen is still to come: the page's class
// name (also its object name) and its label in the language on screen.
#pragma once

#include "shared/appearance/placeholder_page.h"

class DriverPageStandIn final : public PlaceholderPage {
    Q_OBJECT

public:
    explicit DriverPageStandIn(int pageIndex, QWidget *parent = nullptr);
};
