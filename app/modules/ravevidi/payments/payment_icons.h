// Glyphs of the Material icon font that the payment sheets draw beyond the kit's own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace PaymentIcons {
inline constexpr VelkaroIcon sync{0xe627};             // the refresh circle of "Live sync"
inline constexpr VelkaroIcon arrowDownward{0xe5db};
inline constexpr VelkaroIcon arrowUpward{0xe5d8};
inline constexpr VelkaroIcon downloadCircle{0xf181};   // an arrow down in a circle
inline constexpr VelkaroIcon bolt{0xea0b};
inline constexpr VelkaroIcon receipt{0xe8b0};
inline constexpr VelkaroIcon groups{0xf233};
inline constexpr VelkaroIcon inbox{0xe156};              // the tray of an empty list
inline constexpr VelkaroIcon schedule{0xe8b5};
inline constexpr VelkaroIcon timer{0xe425};
} // namespace PaymentIcons
