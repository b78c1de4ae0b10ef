// The glyphs of the driver's dashboard (Material icons of the kit's icon font) that the kit
// does not name already.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverDashboardIcons {
inline constexpr VelkaroIcon locationOn{0xe0c8};      // a map pin
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon autorenew{0xe863};       // circular arrows
inline constexpr VelkaroIcon expandMore{0xe5cf};      // a chevron pointing down
inline constexpr VelkaroIcon insertChart{0xe24b};
inline constexpr VelkaroIcon northEast{0xf1e1};       // an arrow up and to the right
inline constexpr VelkaroIcon southEast{0xf1e4};       // an arrow down and to the right
} // namespace DriverDashboardIcons
