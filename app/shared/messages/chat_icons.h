// Glyphs of the chat screens (the Material icon font, as the kit's own in velkaro_icons.h).
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace ChatIcons {
// These values lie in Unicode's private use area (U+E000 to U+F8FF), which has no standard
// characters: they show the intended glyph only when drawn with the icon font, and another font
// gives a blank box or an unrelated sign.
inline constexpr VelkaroIcon arrowUpward{0xe5d8};
inline constexpr VelkaroIcon attachFile{0xe226};
inline constexpr VelkaroIcon autoAwesome{0xe65f};
inline constexpr VelkaroIcon backHand{0xe764};
inline constexpr VelkaroIcon block{0xe14b};
inline constexpr VelkaroIcon deleteOutline{0xe92e};
inline constexpr VelkaroIcon deleteSweep{0xe16c};
inline constexpr VelkaroIcon description{0xe873};
inline constexpr VelkaroIcon download{0xf090};
inline constexpr VelkaroIcon doNotDisturb{0xe644};
inline constexpr VelkaroIcon group{0xe7ef};
inline constexpr VelkaroIcon moreHoriz{0xe5d3};
inline constexpr VelkaroIcon inbox{0xe156};
inline constexpr VelkaroIcon openInNew{0xe89e};
inline constexpr VelkaroIcon personRemove{0xef66};
inline constexpr VelkaroIcon photo{0xe410};
inline constexpr VelkaroIcon pictureAsPdf{0xe415};
inline constexpr VelkaroIcon restore{0xe8b3};
// As `inline constexpr`, each constant is one object across all the sources that include this
// header.
inline constexpr VelkaroIcon tune{0xe429};
} // namespace ChatIcons
