// The map page's controls as pure rules: the filter panel's heights, its drag and snap, the
// chips it offers and when each shows as chosen, the map's height above an open panel, and the
// search radius sheet's working copy. The view calls these with the window's size and the
// state's fields; nothing here paints or stores.
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace MapPanel {

// Heights in logical pixels for a window `windowHeight` high whose bottom safe-area inset is
// `bottomInset`. In a window too small for the expanded height's floor of 200 the ceiling
// (three quarters of the window) wins, and the panel never expands below its collapsed height.
double collapsedHeight(double bottomInset);
double expandedHeight(double windowHeight, double bottomInset);
double expandThreshold(double windowHeight);
// `height` held between the collapsed and the expanded height.
double clampedHeight(double height, double windowHeight, double bottomInset);

struct PanelState {
    double height = 110;
    bool expanded = false;
    bool dragging = false;

    bool operator==(const PanelState &) const = default;
};
// The filter button: open or close, straight to the matching height.
PanelState toggled(PanelState panel, double windowHeight, double bottomInset);
PanelState dragStarted(PanelState panel);
// A vertical move of `dy` (down positive): the panel follows the pointer within its heights,
// and opens as soon as it stands above the threshold.
PanelState dragMoved(PanelState panel, double dy, double windowHeight, double bottomInset);
// Release: snaps to the expanded height above the threshold, else to the collapsed one.
PanelState dragEnded(PanelState panel, double windowHeight, double bottomInset);

// The map's height: the whole window, or above an open panel (overlapping it by 40).
double mapHeight(double windowHeight, double bottomInset, double panelHeight, bool expanded);

// The price chips: a label key (and its English text) with the band it sets.
struct PriceChip {
    const char16_t *key;       // a translation key, or the label itself when not translated
    const char16_t *english;
    double minPrice;
    double maxPrice;
};
QList<PriceChip> priceChips();
bool priceChipSelected(const PriceChip &chip, double minPrice, double maxPrice);
// "All", "EXW", "FOB", "CIF", "DDP": the same labels in every language; "All" clears the filter.
QList<QString> incotermChips();
bool incotermChipSelected(const QString &label, const std::optional<QString> &selected);
std::optional<QString> incotermForChip(const QString &label);

// The radius sheet works on a copy; the page's radius (infinity is "All") changes on Apply only.
struct RadiusDraft {
    double radiusKm = 75;
    bool all = false;

    bool operator==(const RadiusDraft &) const = default;
};
inline constexpr double defaultRadiusKm = 75;
inline constexpr double minRadiusKm = 1;
inline constexpr double maxRadiusKm = 200;
inline constexpr int radiusSteps = 199;
inline constexpr double presetRadiiKm[] = {25, 75, 150};

RadiusDraft draftFor(double searchRadiusKm);
bool presetSelected(const RadiusDraft &draft, double presetKm);
// The copy's value as the sheet shows it: "All", or the distance in the user's unit.
QString draftValueText(const RadiusDraft &draft);
double appliedRadius(const RadiusDraft &draft);
// The banner after Apply.
QString appliedBannerText(const RadiusDraft &draft);

// The stored form: `rovento_search_radius_all` decides alone; else `rovento_search_radius`.
double radiusFromStore(std::optional<bool> all, std::optional<double> radiusKm);

} // namespace MapPanel
