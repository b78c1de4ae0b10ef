// The building blocks the order details sheet and the sheets it opens share: texts in the
// kit's styles, icon tiles, cards, section headers, detail rows and choice tiles, each in the
// light or dark colours the page passes in.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;
class VelkaroCard;
class VelkaroListTile;
class VelkaroText;

namespace OrderSheetParts {

// Material glyphs of the order's sheets beyond the kit's own set.
inline constexpr VelkaroIcon phone{0xe0cd};
inline constexpr VelkaroIcon place{0xe55f};
inline constexpr VelkaroIcon camera{0xe412};
inline constexpr VelkaroIcon photoLibrary{0xe413};
inline constexpr VelkaroIcon upload{0xe2c6};
inline constexpr VelkaroIcon sparkles{0xe65f};
inline constexpr VelkaroIcon verifiedUser{0xe8e8};
inline constexpr VelkaroIcon document{0xe873};
inline constexpr VelkaroIcon qrCode{0xef6b};
inline constexpr VelkaroIcon arrowUpward{0xe5d8};
inline constexpr VelkaroIcon split{0xe0b6};
inline constexpr VelkaroIcon personAdd{0xe7fe};
inline constexpr VelkaroIcon panTool{0xe925};
inline constexpr VelkaroIcon store{0xe8d1};
inline constexpr VelkaroIcon schedule{0xe8b5};
inline constexpr VelkaroIcon circle{0xe836};
inline constexpr VelkaroIcon navigation{0xe55d};

VelkaroText *text(const QString &content, qreal size, int weight, qreal opacity = 1, bool wrap = true);
// `glyph` centred in a rounded square of `side` on `ground`.
QWidget *iconTile(VelkaroIcon glyph, QColor ground, QColor colour, qreal side = 40, qreal glyphSize = 20);
QColor cardGround(bool isLight);
VelkaroCard *card(QWidget *content, bool isLight, const QString &name);
// A column for a card's content, margins 16, rows `spacing` apart.
QVBoxLayout *cardColumn(QWidget *box, int spacing = 12);
QWidget *sectionHeader(VelkaroIcon glyph, const QString &title, bool isLight);
// The label in small letter-spaced text above the value in bold, beside the icon's tile.
QWidget *detailRow(const QString &label, const QString &value, VelkaroIcon glyph, bool isLight, const QString &name);
// A navigation tile: the icon in a tinted badge, the title, the subtitle, a chevron.
VelkaroListTile *choiceTile(VelkaroIcon glyph, QColor tint, const QString &title, const QString &subtitle,
                            std::function<void()> onTap, const QString &name);
// The sheet's outer column: margins, the drag handle first.
QVBoxLayout *sheetColumn(QWidget *sheet);
// A header: the icon's tile, the title and under it the subtitle (none when empty).
QWidget *sheetHeader(VelkaroIcon glyph, QColor tint, const QString &title, const QString &subtitle, bool isLight);
// A small rounded chip with `content`.
QWidget *chip(const QString &content, QColor tint, const QString &name);

} // namespace OrderSheetParts
