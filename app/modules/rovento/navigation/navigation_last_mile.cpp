// The last-mile offer while driving: a nearby order that fits the trip, its card and the bid.
#include "modules/rovento/navigation/navigation_modal_state.h"

void NavigationModalState::installLastMileSeams() {}

void NavigationModalState::_checkLastMileOpportunities() {}
