// The Material icon glyphs of the driver's map beyond the kit's own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverMapIcons {
inline constexpr VelkaroIcon bolt{0xea0b};
inline constexpr VelkaroIcon gavel{0xe90e};
inline constexpr VelkaroIcon group{0xe7ef};
inline constexpr VelkaroIcon locationOn{0xe0c8};
inline constexpr VelkaroIcon myLocation{0xe55c};
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon priorityHigh{0xe645};
inline constexpr VelkaroIcon tune{0xe429};
} // namespace DriverMapIcons
