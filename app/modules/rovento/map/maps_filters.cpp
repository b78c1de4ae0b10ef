// The filter panel's side of the map page state: its counts, its height through taps and
// drags, and the filter values its chips set. Every change is one `changed`, so the map, its
// pins and the panel's counts follow at once.
#include "modules/rovento/map/map_panel_rules.h"
#include "modules/rovento/map/map_pin_rules.h"
#include "modules/rovento/map/maps_page_state.h"

using namespace Qt::Literals::StringLiterals;

RoventoMapsPageState::SheetCounts RoventoMapsPageState::sheetCounts() const
{
    return sheetCounts(_filteredOrders());
}

RoventoMapsPageState::SheetCounts RoventoMapsPageState::sheetCounts(const MapOrderList &filteredOrders)
{
    SheetCounts counts;
    for (const MapOrder &order : filteredOrders) {
        const QString status = order.value(u"acceptance_status").toString();
        if (status == "available"_L1)
            ++counts.available;
        else if (status == "accepted"_L1 || status == "picked_up"_L1)
            ++counts.active;
    }
    return counts;
}

void RoventoMapsPageState::applySheet(const MapPanel::PanelState &panel)
{
    _sheetHeight = panel.height;
    _isSheetExpanded = panel.expanded;
    _isSheetDragging = panel.dragging;
    emit changed();
}

MapPanel::PanelState RoventoMapsPageState::sheetState() const
{
    return {_sheetHeight, _isSheetExpanded, _isSheetDragging};
}

void RoventoMapsPageState::toggleSheet(double windowHeight, double bottomInset)
{
    applySheet(MapPanel::toggled(sheetState(), windowHeight, bottomInset));
}

void RoventoMapsPageState::startSheetDrag()
{
    applySheet(MapPanel::dragStarted(sheetState()));
}

void RoventoMapsPageState::dragSheet(double dy, double windowHeight, double bottomInset)
{
    applySheet(MapPanel::dragMoved(sheetState(), dy, windowHeight, bottomInset));
}

void RoventoMapsPageState::endSheetDrag(double windowHeight, double bottomInset)
{
    applySheet(MapPanel::dragEnded(sheetState(), windowHeight, bottomInset));
}

void RoventoMapsPageState::settleSheetHeight(double windowHeight, double bottomInset)
{
    // The first frame raises the initial 110 to the inset + 110; the height then settles
    // within the panel's heights (a window that changed size brings it back into range too).
    const double raised = std::max(_sheetHeight, bottomInset + 110);
    const double settled = MapPanel::clampedHeight(raised, windowHeight, bottomInset);
    if (settled == _sheetHeight)
        return;
    _sheetHeight = settled;
    emit changed();
}

void RoventoMapsPageState::setPriceBand(double minPrice, double maxPrice)
{
    _minPrice = minPrice;
    _maxPrice = maxPrice;
    emit changed();
}

void RoventoMapsPageState::setWagonTypeFilter(std::optional<QString> wagonType)
{
    _selectedWagonType = std::move(wagonType);
    emit changed();
}

void RoventoMapsPageState::setIncotermFilter(std::optional<QString> incoterm)
{
    _selectedIncoterm = std::move(incoterm);
    emit changed();
}
