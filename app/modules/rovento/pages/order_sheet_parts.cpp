/*
 * Builds the small widgets that order sheets are put together from, each function configuring a
 * new widget or layout and returning it. Larger parts rest on smaller ones: headers and detail
 * rows combine iconTile with text, and card takes its colour from cardGround. Nothing is stored
 * between calls, and widgets come back without a parent, so the caller must place them in a layout
 * or another widget that takes them over. Object names are set so that a part can be found again
 * inside a finished sheet.
 */
#include "modules/rovento/pages/order_sheet_parts.h"

#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace OrderSheetParts {

// The colour comes from the ink style, which `opacity` fades for secondary lines, so callers pass
// no light or dark flag.
VelkaroText *text(const QString &content, qreal size, int weight, qreal opacity, bool wrap)
{
    auto *label = new VelkaroText(content, VelkaroText::inkStyle(size, weight, opacity));
    label->setWordWrap(wrap);
    return label;
}

QWidget *iconTile(VelkaroIcon glyph, QColor ground, QColor colour, qreal side, qreal glyphSize)
{
    auto *tile = new VelkaroIconView(glyph, glyphSize);
    tile->setColor(colour);
    // A quarter of the side gives soft corners that scale with the tile: 10 for 40, 11 for 44, 8
    // for 32.
    tile->setBox(side, side / 4, [ground](const QWidget *) { return ground; });
    tile->setFixedSize(int(side), int(side));
    return tile;
}

// Tints with a faint layer of the mode's own ink, 4 percent in light mode and 8 percent in dark
// mode, so a card stands out from the sheet without a fixed grey.
QColor cardGround(bool isLight)
{
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), isLight ? 0.04 : 0.08);
}

VelkaroCard *card(QWidget *content, bool isLight, const QString &name)
{
    auto *box = new VelkaroCard(content);
    box->setObjectName(name);
    box->setColor(cardGround(isLight));
    box->setBorderRadius(VelkaroTheme::borderRadiusLarge);
    return box;
}

// Becomes the box's own layout, so the box must not have one already.
QVBoxLayout *cardColumn(QWidget *box, int spacing)
{
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    return column;
}

QWidget *sectionHeader(VelkaroIcon glyph, const QString &title, bool isLight)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(iconTile(glyph, VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), 0.08), VelkaroTheme::ink(isLight), 32, 18));
    row->addWidget(text(title, 17, 700), 1);
    return box;
}

// `name` serves twice: the row carries it as it is and the value label carries it with "Value"
// appended, so "address" also gives "addressValue". Renaming one therefore renames the other.
QWidget *detailRow(const QString &label, const QString &value, VelkaroIcon glyph, bool isLight, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top so that the tile stays beside the label when a long value wraps over
    // several lines.
    row->addWidget(iconTile(glyph, VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), 0.06), VelkaroTheme::ink(isLight), 40, 20),
                   0, Qt::AlignTop);
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new VelkaroText(label.toUpper(), VelkaroText::inkStyle(11, 600, 0.55, 0.8)));
    VelkaroText *shown = text(value, 16, 700);
    shown->setObjectName(name + u"Value"_s);
    column->addWidget(shown);
    row->addWidget(texts, 1);
    return box;
}

VelkaroListTile *choiceTile(VelkaroIcon glyph, QColor tint, const QString &title, const QString &subtitle,
                            std::function<void()> onTap, const QString &name)
{
    VelkaroListTile *tile = VelkaroListTile::navigation(glyph, title, std::move(onTap), subtitle);
    // Set after the tile has been built, to give the glyph its size of 20 and the tint, which
    // navigation() is not told about.
    tile->setIcon(glyph, 20, tint);
    tile->setObjectName(name);
    return tile;
}

QVBoxLayout *sheetColumn(QWidget *sheet)
{
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(16);
    column->addWidget(new DragHandle, 0, Qt::AlignHCenter);
    return column;
}

QWidget *sheetHeader(VelkaroIcon glyph, QColor tint, const QString &title, const QString &subtitle, bool isLight)
{
    // The colours here come from the tint and the ink styles, so the mode has no effect on this
    // header.
    Q_UNUSED(isLight);
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconTile(glyph, VelkaroTheme::withAlpha(tint, 0.15), tint, 44, 22), 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    VelkaroText *titleText = text(title, 20, 700);
    titleText->setObjectName(u"sheetTitle"_s);
    column->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        VelkaroText *line = text(subtitle, 13, 500, 0.6);
        line->setObjectName(u"sheetSubtitle"_s);
        column->addWidget(line);
    }
    row->addWidget(texts, 1);
    return box;
}

QWidget *chip(const QString &content, QColor tint, const QString &name)
{
    // Resolves the ink style for the given context first and then replaces just its colour, so the
    // chip keeps the size, weight and other traits of the kit's text.
    auto *label = new VelkaroText(content, [tint](const QWidget *context) {
        VelkaroTextStyle style = VelkaroText::inkStyle(12, 600)(context);
        style.color = tint;
        return style;
    });
    label->setObjectName(name);
    auto *box = new VelkaroCard(label);
    box->setColor(VelkaroTheme::withAlpha(tint, 0.15));
    box->setBorderRadius(8);
    // Maximum stops the chip from growing past the width its text needs, so it stays a small pill
    // in a wide row.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

} // namespace OrderSheetParts
