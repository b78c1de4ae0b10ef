// The screens the driver's orders page opens for its navigation, given to its state: the
// navigation screen as a full-screen route on the window's root navigator, and the two trip
// sheets. The page's view installs them once; tests of the state may install them on a page
// of their own.
#pragma once

class QWidget;
struct RoventoOrdersPageHooks;

// `page` is the view the screens open over (its window's root navigator, its sheets); the
// hooks do nothing once it is gone, except that a navigation screen already open still reports
// its end.
void installOrdersNavigationHooks(RoventoOrdersPageHooks &hooks, QWidget *page);
