// The "Map Settings" sheet of the driver's map: the search radius on a working copy (three
// preset chips, "All" and a slider from 1 to 200 km in whole kilometres), Apply and Cancel.
// The page's radius changes only through Apply, which hands the copy to `onApply` and closes
// the sheet; Cancel, Esc or a click outside close it with nothing changed. Colours follow the
// theme in force when the sheet opened.
#pragma once

#include "modules/rovento/map/map_panel_rules.h"

#include <QWidget>
#include <functional>

class DriverMapChip;
class VelkaroButton;
class VelkaroContinuousSlider;
class VelkaroText;

class MapSettingsSheet : public QWidget {
    Q_OBJECT

public:
    MapSettingsSheet(double searchRadiusKm, std::function<void(const MapPanel::RadiusDraft &)> onApply,
                     QWidget *parent = nullptr);

    const MapPanel::RadiusDraft &draft() const { return m_draft; }
    QList<DriverMapChip *> presetChips() const { return m_chips; }   // 25, 75, 150 km, then "All"
    VelkaroContinuousSlider *slider() const { return m_slider; }
    VelkaroButton *applyButton() const { return m_apply; }
    VelkaroButton *cancelButton() const { return m_cancel; }
    QString valueText() const;

    // Moves the copy as the slider does: a whole number of kilometres, "All" cleared.
    void slideTo(double km);

private:
    void refresh();

    MapPanel::RadiusDraft m_draft;
    std::function<void(const MapPanel::RadiusDraft &)> m_onApply;
    QList<DriverMapChip *> m_chips;
    VelkaroContinuousSlider *m_slider = nullptr;
    QWidget *m_sliderBox = nullptr;
    VelkaroText *m_value = nullptr;
    VelkaroText *m_minLabel = nullptr;
    VelkaroText *m_maxLabel = nullptr;
    VelkaroButton *m_apply = nullptr;
    VelkaroButton *m_cancel = nullptr;
};
