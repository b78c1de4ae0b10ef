// Glyphs of the Material icon font that the driver's group section and sheets draw beyond the
// kit's.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverGroupIcons {
inline constexpr VelkaroIcon group{0xe7ef};
inline constexpr VelkaroIcon groupAdd{0xe7f0};
inline constexpr VelkaroIcon personAdd{0xe7fe};
inline constexpr VelkaroIcon qrCode{0xef6b};
inline constexpr VelkaroIcon contentCopy{0xe14d};
inline constexpr VelkaroIcon share{0xe80d};
inline constexpr VelkaroIcon swapHoriz{0xe8d4};
inline constexpr VelkaroIcon exitToApp{0xe879};
inline constexpr VelkaroIcon photoCamera{0xe412};
inline constexpr VelkaroIcon photoLibrary{0xe413};
inline constexpr VelkaroIcon people{0xe7fb};
inline constexpr VelkaroIcon arrowUpward{0xe5d8};
} // namespace DriverGroupIcons
