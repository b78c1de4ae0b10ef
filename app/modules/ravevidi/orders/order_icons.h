// The Material icon glyphs of the order desk beyond the kit's own set.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace OrderIcons {
// Gives names to code points of the icon font, so drawing code can pick a glyph without repeating
// its number. As inline constexpr values they have one definition shared by the files that include
// them and need no start-up code. OrderRules::statusBadge pairs several with a status text and
// colour, beside glyphs from VelkaroIcons. A mistyped code still compiles and shows up only as a
// different or missing glyph.
inline constexpr VelkaroIcon accessTime{0xe192};
inline constexpr VelkaroIcon apps{0xe5c3};
inline constexpr VelkaroIcon arrowForward{0xe5c8};
inline constexpr VelkaroIcon assignmentTurnedIn{0xe862};
inline constexpr VelkaroIcon autorenew{0xe863};
inline constexpr VelkaroIcon business{0xe0af};
inline constexpr VelkaroIcon checkCircleOutline{0xe92d};
inline constexpr VelkaroIcon confirmationNumber{0xe638};
inline constexpr VelkaroIcon cropFree{0xe3c2};
inline constexpr VelkaroIcon description{0xe873};
inline constexpr VelkaroIcon directionsCar{0xe531};
inline constexpr VelkaroIcon helpOutline{0xe8fd};
inline constexpr VelkaroIcon inbox{0xe156};
inline constexpr VelkaroIcon localMall{0xe54c};
inline constexpr VelkaroIcon locationOn{0xe0c8};
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon monetizationOn{0xe263};
inline constexpr VelkaroIcon myLocation{0xe55c};
inline constexpr VelkaroIcon notes{0xe26c};
inline constexpr VelkaroIcon phone{0xe0cd};
inline constexpr VelkaroIcon schedule{0xe8b5};
inline constexpr VelkaroIcon send{0xe163};
inline constexpr VelkaroIcon timer{0xe425};
inline constexpr VelkaroIcon touchApp{0xe913};
inline constexpr VelkaroIcon trendingDown{0xe8e3};
inline constexpr VelkaroIcon trendingUp{0xe8e5};
} // namespace OrderIcons
