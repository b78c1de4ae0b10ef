/*
 * Computes the filter panel's geometry and drag states, the selection of its chips, and the
 * conversions between the page's search radius, its stored form and the sheet's draft. Panel
 * functions take a state by value and return the changed copy, so the caller must store the
 * result. A drag runs through `dragStarted`, `dragMoved` for each step and `dragEnded`, which
 * snaps. Infinity stands for "All" outside the draft, a flag inside it.
 */
#include "modules/rovento/map/map_panel_rules.h"

#include "shared/services/app_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace MapPanel {

double collapsedHeight(double bottomInset)
{
    return 130 + bottomInset;
}

// For a window of 1000 without inset this gives 520. For one of 300, 52% is 156, the floor lifts
// it to 200 and the ceiling of 225 leaves it there.
double expandedHeight(double windowHeight, double bottomInset)
{
    const double ceiling = 0.75 * windowHeight;
    const double height = std::min(std::max(0.52 * windowHeight, 200.0), ceiling);
    // Keeps the result at or above the collapsed height, which `clampedHeight` relies on:
    // `std::clamp` is undefined when its lower bound exceeds the upper.
    return std::max(height, collapsedHeight(bottomInset));
}

double expandThreshold(double windowHeight)
{
    return 0.24 * windowHeight;
}

double clampedHeight(double height, double windowHeight, double bottomInset)
{
    return std::clamp(height, collapsedHeight(bottomInset), expandedHeight(windowHeight, bottomInset));
}

PanelState toggled(PanelState panel, double windowHeight, double bottomInset)
{
    panel.expanded = !panel.expanded;
    panel.dragging = false;
    panel.height = panel.expanded ? expandedHeight(windowHeight, bottomInset) : collapsedHeight(bottomInset);
    return panel;
}

PanelState dragStarted(PanelState panel)
{
    panel.dragging = true;
    return panel;
}

// `dy` is the change since the last move, not since the start, because it is taken from the
// current height. In a window of 1000 without inset, a panel at 130 moved by -120 stands at 250,
// above the threshold of 240, and counts as expanded.
PanelState dragMoved(PanelState panel, double dy, double windowHeight, double bottomInset)
{
    panel.dragging = true;
    panel.height = clampedHeight(panel.height - dy, windowHeight, bottomInset);
    panel.expanded = panel.height > expandThreshold(windowHeight);
    return panel;
}

PanelState dragEnded(PanelState panel, double windowHeight, double bottomInset)
{
    panel.dragging = false;
    panel.expanded = panel.height > expandThreshold(windowHeight);
    panel.height = panel.expanded ? expandedHeight(windowHeight, bottomInset) : collapsedHeight(bottomInset);
    return panel;
}

double mapHeight(double windowHeight, double bottomInset, double panelHeight, bool expanded)
{
    if (!expanded)
        return windowHeight;
    // The inner `std::max` keeps the bounds in order in a low window, as does the `std::min` below
    // for windows under 100. With a window of 1000, no inset and a panel of 520, the map is 1000 -
    // 520 + 40 = 520 high.
    const double panel = std::clamp(panelHeight, bottomInset + 130, std::max(bottomInset + 130, 0.75 * windowHeight));
    return std::clamp(windowHeight - panel + 40, std::min(100.0, windowHeight), windowHeight);
}

QList<PriceChip> priceChips()
{
    return {
        {u"allLabel", u"All", 0, 50000},
        {u"< 100", u"< 100", 0, 100},
        {u"100–1k", u"100–1k", 100, 1000},
        {u"1k+", u"1k+", 1000, 50000},
    };
}

bool priceChipSelected(const PriceChip &chip, double minPrice, double maxPrice)
{
    // Exact comparison works because a chip sets these same whole numbers; a band that matches no
    // chip leaves all of them unselected.
    return chip.minPrice == minPrice && chip.maxPrice == maxPrice;
}

QList<QString> incotermChips()
{
    return {u"All"_s, u"EXW"_s, u"FOB"_s, u"CIF"_s, u"DDP"_s};
}

bool incotermChipSelected(const QString &label, const std::optional<QString> &selected)
{
    if (label == "All"_L1)
        return !selected.has_value();
    // An empty `selected` equals no label, so without a filter only "All" shows as chosen.
    return selected == label;
}

std::optional<QString> incotermForChip(const QString &label)
{
    if (label == "All"_L1)
        return std::nullopt;
    return label;
}

RadiusDraft draftFor(double searchRadiusKm)
{
    // The draft still gets a finite radius next to its flag, so switching "All" off has a usable
    // value to start from.
    if (std::isinf(searchRadiusKm) || std::isnan(searchRadiusKm))
        return {defaultRadiusKm, true};
    return {searchRadiusKm, false};
}

bool presetSelected(const RadiusDraft &draft, double presetKm)
{
    // The tolerance lets a nearby value mark its preset: 74.6 selects 75, 75.5 does not. The
    // presets lie far enough apart that at most one matches.
    return !draft.all && std::abs(draft.radiusKm - presetKm) < 0.5;
}

QString draftValueText(const RadiusDraft &draft)
{
    return draft.all ? u"All"_s : AppSettings::instance().formatDistance(draft.radiusKm);
}

double appliedRadius(const RadiusDraft &draft)
{
    return draft.all ? std::numeric_limits<double>::infinity() : draft.radiusKm;
}

QString appliedBannerText(const RadiusDraft &draft)
{
    return u"Search radius updated to "_s + draftValueText(draft);
}

double radiusFromStore(std::optional<bool> all, std::optional<double> radiusKm)
{
    // The flag is read before the number, so a radius stored beside it is ignored when it is true.
    // A false or missing flag lets the number decide.
    if (all.value_or(false))
        return std::numeric_limits<double>::infinity();
    const double radius = radiusKm.value_or(defaultRadiusKm);
    // A stored value that is no usable radius (a hand-edited or damaged store) falls back to
    // the default instead of hiding every order.
    return std::isfinite(radius) && radius > 0 ? radius : defaultRadiusKm;
}

} // namespace MapPanel
