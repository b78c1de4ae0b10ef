#include "modules/rovento/map/maps_page_state.h"

QCoro::Task<void> RoventoMapsPageState::_loadMapSettings()
{
    co_return;
}
