// Glyphs of the products page and its editor (Material icon font code points).
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace ProductIcons {
// These values lie in Unicode's private use area (U+E000 to U+F8FF), so they give the intended
// picture only when drawn with the icon font. `inline` lets several source files include the
// header and share one object per name.
inline constexpr VelkaroIcon cube{0xe1a1};
// The fallback a product row hands to its picture view; a row without any picture reference shows
// `cube` instead.
inline constexpr VelkaroIcon photo{0xe410};
inline constexpr VelkaroIcon image{0xe3f4};
inline constexpr VelkaroIcon camera{0xe412};
inline constexpr VelkaroIcon cameraOutline{0xe3b0};
inline constexpr VelkaroIcon photoLibrary{0xe413};
inline constexpr VelkaroIcon addCircleOutline{0xe148};
inline constexpr VelkaroIcon deleteOutline{0xe92e};
// Filled and outlined forms have unrelated code points (0xe86c here, 0xe92d for the outline), so
// one cannot be computed from the other.
inline constexpr VelkaroIcon checkCircle{0xe86c};
inline constexpr VelkaroIcon checkCircleOutline{0xe92d};
inline constexpr VelkaroIcon radioUnchecked{0xe836};
inline constexpr VelkaroIcon warning{0xe002};
inline constexpr VelkaroIcon dollar{0xe227};
inline constexpr VelkaroIcon listBulleted{0xe241};
inline constexpr VelkaroIcon expandMore{0xe5cf};
inline constexpr VelkaroIcon tag{0xe54e};
inline constexpr VelkaroIcon infinity{0xeb3d};
inline constexpr VelkaroIcon stockBox{0xe179};
inline constexpr VelkaroIcon factory{0xe0af};
inline constexpr VelkaroIcon flask{0xea4b};
inline constexpr VelkaroIcon leaf{0xea35};
inline constexpr VelkaroIcon infoOutline{0xe88f};
inline constexpr VelkaroIcon document{0xe873};
inline constexpr VelkaroIcon shipping{0xe558};
inline constexpr VelkaroIcon helpOutline{0xe8fd};
inline constexpr VelkaroIcon thermometer{0xf076};
inline constexpr VelkaroIcon locationOn{0xe0c8};
inline constexpr VelkaroIcon globe{0xe80b};
inline constexpr VelkaroIcon drafts{0xe151};
inline constexpr VelkaroIcon lock{0xe897};
inline constexpr VelkaroIcon verifiedUser{0xe8e8};
inline constexpr VelkaroIcon creditCard{0xe870};
inline constexpr VelkaroIcon person{0xe7fd};
inline constexpr VelkaroIcon schedule{0xe8b5};
inline constexpr VelkaroIcon close{0xe5cd};
inline constexpr VelkaroIcon add{0xe145};
// Trails a product row outside selection mode; in it, `checkCircle` or `radioUnchecked` takes the
// same place.
inline constexpr VelkaroIcon chevronRight{0xe5cc};
inline constexpr VelkaroIcon check{0xe5ca};
} // namespace ProductIcons
