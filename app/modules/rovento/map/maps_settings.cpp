// The search radius of the map page: its stored form (`rovento_search_radius` in kilometres,
// `rovento_search_radius_all` while "All" is applied) and the settings sheet's Apply.
#include "modules/rovento/map/map_panel_rules.h"
#include "modules/rovento/map/maps_page_state.h"
#include "platform/platform.h"
#include "platform/preference_store.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString mapsRadiusKey = u"rovento_search_radius"_s;
const QString mapsRadiusAllKey = u"rovento_search_radius_all"_s;

} // namespace

QCoro::Task<void> RoventoMapsPageState::_loadMapSettings()
{
    const PreferenceStore &store = Platform::preferences();
    _searchRadiusKm = MapPanel::radiusFromStore(store.boolean(mapsRadiusAllKey), store.real(mapsRadiusKey));
    emit changed();
    co_return;
}

QCoro::Task<void> RoventoMapsPageState::_saveMapSettings()
{
    PreferenceStore &store = Platform::preferences();
    const bool all = std::isinf(_searchRadiusKm);
    store.setBoolean(mapsRadiusAllKey, all);
    // "All" leaves the last finite radius stored: the sheet opens on it the next time a
    // distance chip brings a radius back.
    if (!all)
        store.setReal(mapsRadiusKey, _searchRadiusKm);
    co_return;
}

void RoventoMapsPageState::applySearchRadius(double km)
{
    _searchRadiusKm = km;
    emit changed();
    _saveMapSettings();
}
