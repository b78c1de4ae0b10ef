// Glyphs of the Material icon font that the merchant's settings and security sheets draw
// beyond the kit's and the account page's sets.
#pragma once

#include "shared/widgets/velkaro_icons.h"

namespace SettingsIcons {
inline constexpr VelkaroIcon login{0xea77};
inline constexpr VelkaroIcon power{0xe8ac};
inline constexpr VelkaroIcon gridView{0xe9b0};
inline constexpr VelkaroIcon privacyTip{0xf0dc};
inline constexpr VelkaroIcon article{0xef42};
inline constexpr VelkaroIcon helpOutline{0xe8fd};
inline constexpr VelkaroIcon infoOutline{0xe88f};
inline constexpr VelkaroIcon numbers{0xeac7};
inline constexpr VelkaroIcon scale{0xeb5f};
inline constexpr VelkaroIcon list{0xe896};
inline constexpr VelkaroIcon enhancedEncryption{0xe63f};
inline constexpr VelkaroIcon thumbUp{0xe8dc};
inline constexpr VelkaroIcon laptop{0xe31e};
inline constexpr VelkaroIcon history{0xe889};
inline constexpr VelkaroIcon desktop{0xe30c};
inline constexpr VelkaroIcon smartphone{0xe32c};
inline constexpr VelkaroIcon exitToApp{0xe879};
inline constexpr VelkaroIcon accessTime{0xe192};
inline constexpr VelkaroIcon errorOutline{0xe001};
inline constexpr VelkaroIcon checkCircle{0xe86c};
} // namespace SettingsIcons
