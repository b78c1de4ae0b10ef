// Glyphs of the Material icon font that the driver account page draws beyond the kit's own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverAccountIcons {
inline constexpr VelkaroIcon personAdd{0xe7fe};
inline constexpr VelkaroIcon phone{0xe0cd};
inline constexpr VelkaroIcon apartment{0xea40};
inline constexpr VelkaroIcon markunreadMailbox{0xe89b};
inline constexpr VelkaroIcon publicGlobe{0xe80b};
inline constexpr VelkaroIcon directionsCar{0xe531};
inline constexpr VelkaroIcon cameraAlt{0xe3b0};
inline constexpr VelkaroIcon starBorder{0xe83a};
inline constexpr VelkaroIcon formatQuote{0xe244};
inline constexpr VelkaroIcon chatBubbleOutline{0xe0cb};
} // namespace DriverAccountIcons
