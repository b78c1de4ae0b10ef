// Glyphs of the Material icon font that the account page draws beyond the kit's own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace AccountIcons {
// The code points lie in Unicode's private use area (U+E000 to U+F8FF), so they mean nothing
// outside the icon font and must be drawn with it. Being constexpr, they can fill constant tables
// such as the icon array in showSizePicker.
inline constexpr VelkaroIcon accountCircle{0xe853};
inline constexpr VelkaroIcon accountBox{0xe851};
inline constexpr VelkaroIcon personOutline{0xe7ff};
inline constexpr VelkaroIcon business{0xe0af};
inline constexpr VelkaroIcon phone{0xe0cd};
inline constexpr VelkaroIcon cake{0xe7e9};
inline constexpr VelkaroIcon locationOn{0xe0c8};
// The word public is a C++ keyword, so this constant needs a longer name.
inline constexpr VelkaroIcon publicGlobe{0xe80b};
inline constexpr VelkaroIcon description{0xe873};
inline constexpr VelkaroIcon group{0xe7ef};
inline constexpr VelkaroIcon people{0xe7fb};
inline constexpr VelkaroIcon verified{0xef76};
inline constexpr VelkaroIcon verifiedUser{0xe8e8};
inline constexpr VelkaroIcon shield{0xe9e0};
inline constexpr VelkaroIcon photo{0xe410};
inline constexpr VelkaroIcon photoLibrary{0xe413};
inline constexpr VelkaroIcon cameraAlt{0xe3b0};
// In showSizePicker, store, business, domain, corporateFare and apartment mark the five sizes, in
// that order.
inline constexpr VelkaroIcon store{0xe8d1};
inline constexpr VelkaroIcon domain{0xe7ee};
inline constexpr VelkaroIcon corporateFare{0xf1d0};
inline constexpr VelkaroIcon apartment{0xea40};
inline constexpr VelkaroIcon expandMore{0xe5cf};
inline constexpr VelkaroIcon arrowForwardIos{0xe5e1};
inline constexpr VelkaroIcon lockOutline{0xe899};
inline constexpr VelkaroIcon radioUnchecked{0xe836};
inline constexpr VelkaroIcon mailOutline{0xe0e1};
inline constexpr VelkaroIcon errorOutline{0xe001};
} // namespace AccountIcons
