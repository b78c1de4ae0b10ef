// Icon glyphs of the kit: code points of the Material icon font (the system's
// fonts-material-design-icons-iconfont), drawn in any colour and size by `paintIcon`.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

// A reference is all the declaration below needs; code that draws includes <QPainter> itself.
class QPainter;

// One glyph held as its code point, cheap to copy and usable in constant expressions. A
// default-constructed icon is the null icon: `paintIcon` draws nothing for it, and a list tile
// given one drops its leading box.
struct VelkaroIcon {
    char32_t codepoint = 0;

    // 0 is the only value that counts as none, so 0xe000, the lowest code point in the list below,
    // is still a real icon.
    constexpr bool isNull() const { return codepoint == 0; }
    // The count of 1 is required, since no terminating zero follows the single code point. The
    // null icon gives an empty string.
    QString text() const { return isNull() ? QString() : QString::fromUcs4(&codepoint, 1); }
    // Two icons are equal when their code points are, whatever names they go by.
    constexpr bool operator==(const VelkaroIcon &) const = default;
};

// Draws `icon` centred in `box`, `size` logical pixels high, rotated by `radians` about its
// centre and scaled by `scale`.
void paintIcon(QPainter &painter, const QRectF &box, VelkaroIcon icon, qreal size, const QColor &colour,
               qreal radians = 0, qreal scale = 1);

namespace VelkaroIcons {
// These values lie in Unicode's private use area, so they show the intended picture only in the
// icon font that `paintIcon` sets. As `inline constexpr`, each constant is one object across all
// the sources that include this header. A new entry needs a code point that the installed font
// contains.
inline constexpr VelkaroIcon accountBalance{0xe84f};
inline constexpr VelkaroIcon add{0xe145};
inline constexpr VelkaroIcon archive{0xe149};
inline constexpr VelkaroIcon arrowBack{0xe5c4};
inline constexpr VelkaroIcon attachMoney{0xe227};
inline constexpr VelkaroIcon barChart{0xe26b};
inline constexpr VelkaroIcon calendarToday{0xe935};
inline constexpr VelkaroIcon cancel{0xe5c9};        // a cross in a filled circle
inline constexpr VelkaroIcon chatBubble{0xe0ca};
inline constexpr VelkaroIcon check{0xe5ca};
inline constexpr VelkaroIcon checkCircle{0xe86c};
inline constexpr VelkaroIcon chevronRight{0xe5cc};
inline constexpr VelkaroIcon close{0xe5cd};
inline constexpr VelkaroIcon creditCard{0xe870};
inline constexpr VelkaroIcon darkMode{0xe51c};
// Named with a suffix because `delete` is a C++ keyword.
inline constexpr VelkaroIcon deleteIcon{0xe872};
inline constexpr VelkaroIcon dock{0xe30e};
inline constexpr VelkaroIcon edit{0xe3c9};
inline constexpr VelkaroIcon email{0xe0be};
inline constexpr VelkaroIcon error{0xe000};
inline constexpr VelkaroIcon euro{0xea15};
inline constexpr VelkaroIcon fingerprint{0xe90d};
inline constexpr VelkaroIcon forum{0xe0bf};
inline constexpr VelkaroIcon fullscreen{0xe5d0};
inline constexpr VelkaroIcon fullscreenExit{0xe5d1};
inline constexpr VelkaroIcon help{0xe887};
inline constexpr VelkaroIcon home{0xe88a};
inline constexpr VelkaroIcon info{0xe88e};
inline constexpr VelkaroIcon inventory{0xe1a1};     // a box
inline constexpr VelkaroIcon keyboard{0xe312};
inline constexpr VelkaroIcon language{0xe894};
inline constexpr VelkaroIcon lightMode{0xe518};
inline constexpr VelkaroIcon localOffer{0xe54e};
inline constexpr VelkaroIcon localShipping{0xe558};
inline constexpr VelkaroIcon lock{0xe897};
inline constexpr VelkaroIcon logout{0xe9ba};
inline constexpr VelkaroIcon notifications{0xe7f4};
inline constexpr VelkaroIcon palette{0xe40a};
inline constexpr VelkaroIcon payments{0xef63};
inline constexpr VelkaroIcon person{0xe7fd};
inline constexpr VelkaroIcon pushPin{0xf10d};
inline constexpr VelkaroIcon receiptLong{0xef6e};
inline constexpr VelkaroIcon refresh{0xe5d5};
inline constexpr VelkaroIcon remove{0xe15b};
inline constexpr VelkaroIcon search{0xe8b6};
inline constexpr VelkaroIcon security{0xe32a};
inline constexpr VelkaroIcon settings{0xe8b8};
inline constexpr VelkaroIcon shoppingBag{0xf1cc};
inline constexpr VelkaroIcon star{0xe838};
inline constexpr VelkaroIcon straighten{0xe41c};
inline constexpr VelkaroIcon textFields{0xe262};
inline constexpr VelkaroIcon thermostat{0xf076};
inline constexpr VelkaroIcon visibility{0xe8f4};     // a solid eye
inline constexpr VelkaroIcon visibilityOff{0xe8f5};  // a crossed-out eye
inline constexpr VelkaroIcon warning{0xe002};
} // namespace VelkaroIcons
