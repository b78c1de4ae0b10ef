// A pill chip of the driver's map (the filter panel's price, vehicle and delivery-term chips,
// the radius sheet's presets): its label in the theme's text style, so it follows the text
// size; filled with the ink when chosen, a faint tint of it otherwise, the change fading over
// `tintDuration`. A tap presses it (0.97 over 100 ms), gives a selection tick and runs the
// action.
#pragma once

#include "shared/widgets/velkaro_tap.h"

#include <chrono>
#include <functional>

class DriverMapChip : public VelkaroTap {
    Q_OBJECT

public:
    // `unselectedTextOpacity`: the label's opacity while not chosen (0.6 in the filter panel,
    // 0.7 in the radius sheet); `tintOpacity` the unchosen fill's.
    DriverMapChip(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr,
                  std::chrono::milliseconds tintDuration = std::chrono::milliseconds(180),
                  qreal tintOpacity = 0.06, qreal unselectedTextOpacity = 0.6);

    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    class Face;
    QString m_label;
    bool m_selected = false;
    Face *m_face = nullptr;
};
