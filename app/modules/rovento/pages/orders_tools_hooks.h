// The sheets of an order's details and its tools, given to the orders page's state: the details
// sheet, the certificate questions and viewer, the reports and the order chat. The page's view
// installs them once; each does nothing once the page is gone.
#pragma once

class QWidget;
class RoventoOrdersPage;
class RoventoOrdersPageState;

void installOrderToolsHooks(RoventoOrdersPageState &state, QWidget *page);
void installDriverOrderToolsHooks(RoventoOrdersPage &page);
