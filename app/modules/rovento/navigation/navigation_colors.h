// The navigation screen's own shades beside the shared accents: its phases, its stop markers
// and the simulated traffic yellow.
#pragma once

#include <QColor>

namespace NavigationColors {
inline const QColor phaseBlue{0x2B, 0x8C, 0xFF};      // heading for a pickup
inline const QColor phaseAmber{0xFF, 0xB3, 0x00};     // at a pickup; the stop timer
inline const QColor phaseGreen{0x19, 0xC9, 0x5C};     // heading for a delivery, done
inline const QColor stopAmber{0xFF, 0xC1, 0x07};      // a pickup still to come
inline const QColor deliveryPassed{0x66, 0xBB, 0x6A}; // a delivery already made
inline const QColor trafficYellow{0xFF, 0xCC, 0x02};
} // namespace NavigationColors
