// Gives the orders page's state the hooks that open the "Request Settings" and "Join Order"
// sheets over the page. One sheet of each kind at a time: a second tap brings it forward.
#pragma once

class RoventoOrdersPage;

void installDriverRequestSheetHooks(RoventoOrdersPage &page);
