// Glyphs of the Material icon font that the driver's app settings sheet draws beyond the kit's
// own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverAppSettingsIcons {
inline constexpr VelkaroIcon locationOn{0xe55f};
inline constexpr VelkaroIcon accessTime{0xe192};
inline constexpr VelkaroIcon gridView{0xe9b0};
inline constexpr VelkaroIcon list{0xe896};
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon speed{0xe9e4};
inline constexpr VelkaroIcon privacyTip{0xf0dc};
inline constexpr VelkaroIcon article{0xef42};
inline constexpr VelkaroIcon helpOutline{0xe8fd};
inline constexpr VelkaroIcon infoOutline{0xe88f};
} // namespace DriverAppSettingsIcons
