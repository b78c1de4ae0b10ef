// The glyphs of the driver sign-up's pages (Material Icons code points).
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace DriverIcons {
// These code points lie in Unicode's private use area, so they give the intended glyph only when
// drawn with the icon font; in an ordinary text font they have no standard meaning. Being inline
// constexpr, each is a single constant shared by every source that includes it.
inline constexpr VelkaroIcon arrowForward{0xe5c8};
inline constexpr VelkaroIcon personAdd{0xe7fe};
inline constexpr VelkaroIcon document{0xe873};
inline constexpr VelkaroIcon building{0xe84f};
inline constexpr VelkaroIcon checkSeal{0xe8e8};
inline constexpr VelkaroIcon hourglass{0xe88b};
inline constexpr VelkaroIcon globe{0xe80b};
inline constexpr VelkaroIcon phone{0xe325};
inline constexpr VelkaroIcon refresh{0xe5d5};
inline constexpr VelkaroIcon lock{0xe897};
inline constexpr VelkaroIcon mail{0xe158};
inline constexpr VelkaroIcon lightBulb{0xe90f};
inline constexpr VelkaroIcon info{0xe88e};
inline constexpr VelkaroIcon error{0xe000};
inline constexpr VelkaroIcon check{0xe5ca};
inline constexpr VelkaroIcon chevronLeft{0xe5cb};
} // namespace DriverIcons
