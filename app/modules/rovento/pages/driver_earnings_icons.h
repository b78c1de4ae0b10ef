// Glyphs of the Material icon font that the driver's earnings and payouts draw beyond the kit's
// own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverEarningsIcons {
inline constexpr VelkaroIcon timer{0xe425};
inline constexpr VelkaroIcon schedule{0xe8b5};
inline constexpr VelkaroIcon showChart{0xe6e1};
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon download{0xf090};
inline constexpr VelkaroIcon bolt{0xea0b};
inline constexpr VelkaroIcon northEast{0xf1e1};
inline constexpr VelkaroIcon description{0xe873};
inline constexpr VelkaroIcon arrowLeft{0xe5e0};
inline constexpr VelkaroIcon shield{0xe9e0};
inline constexpr VelkaroIcon arrowForward{0xe5c8};
} // namespace DriverEarningsIcons
