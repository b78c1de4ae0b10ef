/*
 * Composes the bodies of the two trip sheets from shared text, card and tile helpers. Both
 * constructors take the same path: tripSheetColumn installs the outer column, then come the
 * header, a divider and the cards, and tripButtons comes last and fills in the button pointers.
 * Everything is drawn once from the constructor's arguments, so a sheet does not follow later
 * changes of the orders. Neither class opens itself: the caller shows it through
 * VelkaroBottomSheet and compares the closing value with confirmResult.
 */
#include "modules/rovento/pages/navigation_trip_sheets.h"

#include "modules/rovento/pages/order_sheet_parts.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Material glyphs of the two sheets.
constexpr VelkaroIcon tripMapGlyph{0xe55b};
constexpr VelkaroIcon tripLocationGlyph{0xe0c8};

// The round tile of an icon the page's cards and sheets share: the glyph centred in a rounded
// square of `side`, on `ground`.
QWidget *tripIconTile(VelkaroIcon icon, QColor ground, QColor glyph, qreal side = 40, qreal glyphSize = 20)
{
    auto *tile = new VelkaroIconView(icon, glyphSize);
    tile->setColor(glyph);
    // Half the side as the corner measure makes the tile a full circle, 20 for a side of 40, where
    // OrderSheetParts::iconTile takes a quarter. The ground is captured by value because the
    // function is kept by the tile and outlives this call.
    tile->setBox(side, side / 2, [ground](const QWidget *) { return ground; });
    tile->setFixedSize(int(side), int(side));
    return tile;
}

// A card's row: a leading tile, then the texts, then an optional trailing widget.
QWidget *tripRow(QWidget *leading, QWidget *texts, QWidget *trailing = nullptr)
{
    // Made without a parent. The row takes the given widgets over as children of this box, and the
    // box itself gets its owner when the caller puts it into a card or a column.
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    // The texts hold the only stretch, so they take the spare width and push a trailing widget to
    // the right edge.
    row->addWidget(texts, 1);
    if (trailing != nullptr)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

// The tile's ground and glyph use the ink of opposite modes, so the glyph contrasts with its
// circle in light and dark alike.
QWidget *tripHeader(VelkaroIcon icon, const QString &title, const QString &subtitle, bool isLightMode)
{
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    VelkaroText *titleText = OrderSheetParts::text(title, 20, 700);
    titleText->setObjectName(u"tripSheetTitle"_s);
    column->addWidget(titleText);
    // An empty subtitle adds no label at all, so the column keeps neither an empty line nor the
    // spacing of 2 for it.
    if (!subtitle.isEmpty()) {
        VelkaroText *line = OrderSheetParts::text(subtitle, 13, 500, 0.6);
        line->setObjectName(u"tripSheetSubtitle"_s);
        column->addWidget(line);
    }
    return tripRow(tripIconTile(icon, VelkaroTheme::ink(isLightMode), VelkaroTheme::ink(!isLightMode), 48, 24), texts);
}

// Cancel (the quiet one) and the confirmation, twice as wide; each closes the sheet, the
// confirmation with `confirmValue`.
QHBoxLayout *tripButtons(QWidget *sheet, const QString &confirmLabel, const QString &confirmValue,
                         VelkaroIcon confirmIcon, VelkaroButton **cancel, VelkaroButton **confirm)
{
    // The row has no parent yet; the caller must add it to the sheet's column, which then adopts
    // both buttons. The two out pointers are written unconditionally and must not be null.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [sheet] { VelkaroBottomSheet::close(sheet); });
    (*cancel)->setObjectName(u"tripSheetCancel"_s);
    (*cancel)->setSecondary(true);
    (*cancel)->setButtonWidth(VelkaroButton::fullWidth);
    *confirm = new VelkaroButton(confirmLabel, [sheet, confirmValue] { VelkaroBottomSheet::close(sheet, confirmValue); });
    (*confirm)->setObjectName(u"tripSheetConfirm"_s);
    // A null icon leaves the confirmation with its label alone, as AddToRouteSheet wants; the
    // multi-order sheet passes the location glyph.
    if (!confirmIcon.isNull())
        (*confirm)->setIcon(confirmIcon);
    (*confirm)->setButtonWidth(VelkaroButton::fullWidth);
    row->addWidget(*cancel, 1);
    row->addWidget(*confirm, 2);
    return row;
}

// Installs the column as the sheet's own layout, so it must run once per sheet and before any
// other content is added. The drag handle goes in first and thereby stays on top.
QVBoxLayout *tripSheetColumn(QWidget *sheet)
{
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(16);
    column->addWidget(new DragHandle, 0, Qt::AlignHCenter);
    return column;
}

} // namespace

// The plural "s" is added above 1, so 5 gives "5 orders already in route".
QString AddToRouteSheet::routeCountLine(int ordersInRoute)
{
    return QString::number(ordersInRoute) + u" order"_s + (ordersInRoute > 1 ? u"s"_s : QString())
        + u" already in route"_s;
}

// The order to add is not yet part of `ordersInRoute`: the header shows the count as it is, while
// the card about optimizing counts one more.
AddToRouteSheet::AddToRouteSheet(int ordersInRoute, const QString &orderLabel, bool isLightMode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"addToRouteSheet"_s);
    QVBoxLayout *column = tripSheetColumn(this);
    const QString addLabel = localizedText(u"addToRoute", u"Add To Route"_s);
    column->addWidget(tripHeader(tripMapGlyph, addLabel, routeCountLine(ordersInRoute), isLightMode));
    column->addWidget(new VelkaroDivider);

    auto *adding = new QWidget;
    auto *addingTexts = new QVBoxLayout(adding);
    addingTexts->setContentsMargins(0, 0, 0, 0);
    addingTexts->setSpacing(2);
    addingTexts->addWidget(OrderSheetParts::text(localizedText(u"addingToRoute", u"Adding to Route"_s), 12, 500, 0.6));
    VelkaroText *label = OrderSheetParts::text(orderLabel, 16, 700);
    label->setObjectName(u"addedOrderLabel"_s);
    addingTexts->addWidget(label);
    column->addWidget(OrderSheetParts::card(tripRow(tripIconTile(VelkaroIcons::add, AccentColors::systemGreen, QColor(Qt::white)),
                                       adding),
                               isLightMode, u"addingCard"_s));

    // The number in brackets includes the order being added: with 2 in the route the header says
    // "2 orders already in route" and this line ends in "(3)".
    VelkaroText *optimized = OrderSheetParts::text(localizedText(u"routeOptimized", u"Route will be optimized"_s) + u" ("_s
                                               + QString::number(ordersInRoute + 1) + u")"_s,
                                           14, 600);
    optimized->setObjectName(u"routeOptimizedText"_s);
    column->addWidget(OrderSheetParts::card(tripRow(tripIconTile(tripMapGlyph, AccentColors::systemBlue, QColor(Qt::white)), optimized),
                               isLightMode, u"optimizedCard"_s));
    // m_cancel and m_confirm have no initial value and are set here, so nothing earlier in the
    // constructor may use them.
    column->addLayout(tripButtons(this, addLabel, confirmResult, {}, &m_cancel, &m_confirm));
}

// Draws one numbered card per label, in list order. An empty list gives a sheet with the header,
// the optimizing card and the buttons but no stop cards.
MultiOrderConfirmationSheet::MultiOrderConfirmationSheet(const QStringList &stopLabels, bool isLightMode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"multiOrderConfirmationSheet"_s);
    QVBoxLayout *column = tripSheetColumn(this);
    column->addWidget(tripHeader(tripLocationGlyph, localizedText(u"multiOrderNavigation", u"Multi-Order Navigation"_s),
                                 QString(), isLightMode));
    column->addWidget(new VelkaroDivider);

    for (qsizetype i = 0; i < stopLabels.size(); ++i) {
        // The number takes the ink of the opposite mode because it stands on a disc of the current
        // mode's ink. The flag is captured by value, as the label keeps the style function after
        // the constructor has returned.
        auto *badge = new VelkaroText(QString::number(i + 1), [isLightMode](const QWidget *) {
            return VelkaroTextStyle{14, 700, 0, VelkaroTheme::ink(!isLightMode)};
        });
        badge->setObjectName(u"stopNumber"_s);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(32, 32);
        auto *badgeBox = new VelkaroCard(badge);
        badgeBox->setColor(VelkaroTheme::ink(isLightMode));
        // A radius of 16 on a 32 by 32 label gives a full circle; it must change together with the
        // badge's fixed size.
        badgeBox->setBorderRadius(16);
        // Without this the card's own padding would surround the number and the disc would grow
        // beyond 32.
        badgeBox->setPadding(QMarginsF());
        VelkaroText *label = OrderSheetParts::text(stopLabels.at(i), 15, 600);
        label->setObjectName(u"stopLabel"_s);
        // Limits a long name to one line, so it does not make its stop card taller than the
        // others.
        label->setMaxLines(1);
        auto *check = new VelkaroIconView(VelkaroIcons::checkCircle, 22);
        check->setColor(AccentColors::systemGreen);
        column->addWidget(OrderSheetParts::card(tripRow(badgeBox, label, check), isLightMode, u"stopCard"_s));
    }

    VelkaroText *optimized =
        OrderSheetParts::text(localizedText(u"routeWillBeOptimized", u"Route will be optimized for fastest delivery"_s), 14, 600);
    optimized->setObjectName(u"routeOptimizedText"_s);
    column->addWidget(OrderSheetParts::card(tripRow(tripIconTile(tripMapGlyph, AccentColors::systemBlue, QColor(Qt::white)), optimized),
                               isLightMode, u"optimizedCard"_s));
    column->addLayout(tripButtons(this, localizedText(u"startNavigation", u"Start Navigation"_s), confirmResult,
                                  tripLocationGlyph, &m_cancel, &m_confirm));
}
