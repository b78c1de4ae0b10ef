// The Material icon glyphs of the driver's orders page beyond the kit's own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverOrderIcons {
inline constexpr VelkaroIcon business{0xe0af};
inline constexpr VelkaroIcon contentCopy{0xe14d};
inline constexpr VelkaroIcon inbox{0xe156};
inline constexpr VelkaroIcon layers{0xe53b};
inline constexpr VelkaroIcon mail{0xe158};
inline constexpr VelkaroIcon place{0xe55f};
inline constexpr VelkaroIcon radioUnchecked{0xe836};
inline constexpr VelkaroIcon schedule{0xe8b5};
inline constexpr VelkaroIcon shield{0xe32a};
} // namespace DriverOrderIcons
