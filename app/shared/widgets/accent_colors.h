// The accent shades that screens paint states with (paid, waiting, failed, selected), by name,
// so that two screens showing the same state agree. A file takes the ones it paints with a
// using-declaration; the theme's own colours (ink, surface, fill) stay in VelkaroTheme.
#pragma once

#include <QColor>

namespace AccentColors {

// Material shades: the order desk and the payment sheets.
inline const QColor green{0x4C, 0xAF, 0x50};
inline const QColor orange{0xFF, 0x98, 0x00};
inline const QColor blue{0x21, 0x96, 0xF3};
inline const QColor blue600{0x1E, 0x88, 0xE5};
inline const QColor red400{0xEF, 0x53, 0x50};
inline const QColor emerald{0x22, 0xC5, 0x5E};

// System shades: account, groups, sessions, messages and sign-in sheets.
inline const QColor systemGreen{0x34, 0xC7, 0x59};
inline const QColor systemOrange{0xFF, 0x95, 0x00};
inline const QColor systemBlue{0x00, 0x7A, 0xFF};
inline const QColor systemRed{0xFF, 0x3B, 0x30};

// Tailwind and Material shades: the driver dashboard's vehicle load and fuel blocks.
inline const QColor red500{0xEF, 0x44, 0x44};        // a load that warns
inline const QColor emerald500{0x10, 0xB9, 0x81};    // free space, savings
inline const QColor greenA700{0x00, 0xC8, 0x53};     // the primary vehicle
inline const QColor green800{0x2E, 0x7D, 0x32};      // green text on a light theme
inline const QColor green300{0x81, 0xC7, 0x84};      // green text on a dark theme
inline const QColor amber500{0xF5, 0x9E, 0x0B};
inline const QColor violet500{0x8B, 0x5C, 0xF6};

} // namespace AccentColors
