/*
 * Turns one delivery request into the strings a card shows, measures where its parts go, and
 * paints them. lookOf reads the page state and the record once; geometryOf and paint then work
 * from that snapshot and a width. Both go through requestLayoutOf, so the button rectangles used
 * for taps match the painted ones as long as look, width and text scale are the same. Fonts and
 * their heights sit in one shared cache that follows the text scale. Laid-out text lives in the
 * caller's Lines, so repainting an unchanged card can reuse it.
 */
#include "modules/rovento/pages/driver_request_card.h"

#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/orders/request_rules.h"
#include "modules/rovento/pages/driver_order_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int requestCardPadding = 16;
constexpr int requestTileSize = 40;
constexpr int requestChipHeight = 28;
constexpr int requestChipGap = 8;
constexpr int requestButtonHeight = 48;
constexpr int requestButtonGap = 10;
constexpr int requestSummaryPadding = 10;

// Line heights are stored beside the fonts because the layout needs them for each card measured,
// also for cards that are not painted.
struct RequestCardFonts {
    // Starts at -1 so that the first comparison with the real text scale fails and the fonts get
    // filled.
    qreal scale = -1;
    QFont number, seller, amount, address, summary, chip, button;
    int numberHeight = 0, sellerHeight = 0, addressHeight = 0, summaryHeight = 0;
};

// Refills the shared set when the text scale differs from the one it was built for. The returned
// reference points at that one set, so a later call after a scale change alters what an earlier
// caller still holds.
const RequestCardFonts &requestCardFonts()
{
    static RequestCardFonts fonts;
    if (fonts.scale != VelkaroTheme::textScale()) {
        fonts.scale = VelkaroTheme::textScale();
        fonts.number = VelkaroTheme::font(17, 700);
        fonts.seller = VelkaroTheme::font(12, 500);
        fonts.amount = VelkaroTheme::font(18, 700);
        fonts.address = VelkaroTheme::font(13, 400);
        fonts.summary = VelkaroTheme::font(13, 500);
        fonts.chip = VelkaroTheme::font(12, 600);
        fonts.button = VelkaroTheme::font(15, 700);
        fonts.numberHeight = QFontMetrics(fonts.number).height();
        fonts.sellerHeight = QFontMetrics(fonts.seller).height();
        fonts.addressHeight = QFontMetrics(fonts.address).height();
        fonts.summaryHeight = QFontMetrics(fonts.summary).height();
    }
    return fonts;
}

// The 10 on either side is the label's inset; paint takes the same 20 off the chip's width, so
// changing one means changing both.
int requestChipWidth(const QString &text)
{
    return 10 + QFontMetrics(requestCardFonts().chip).horizontalAdvance(text) + 10;
}

// Rectangles are relative to the card's top left corner. The address stays a null QRect when the
// look has none, and paint tests for that.
struct RequestCardLayout {
    QRect header, address, summary, buttons;
    QList<QRect> chips;   // in the order toPickup, pickupToDelivery (those shown)
    int height = 0;
};

// Walks down the card with y as the next free top edge. With a 40 high header, no address, 16 high
// summary lines and one row of chips, the summary starts at 16 + 40 + 12 = 68, the chips at 68 +
// 52 + 12 = 132, the buttons at 132 + 28 + 12 = 172, and the card is 172 + 48 + 16 = 236 high.
RequestCardLayout requestLayoutOf(const DriverRequestCard::Look &look, int width)
{
    const RequestCardFonts &fonts = requestCardFonts();
    RequestCardLayout layout;
    const int inner = std::max(0, width - 2 * requestCardPadding);
    int y = requestCardPadding;
    layout.header = QRect(requestCardPadding, y, inner, std::max(requestTileSize, fonts.numberHeight + fonts.sellerHeight));
    y += layout.header.height() + 12;
    if (!look.address.isEmpty()) {
        layout.address = QRect(requestCardPadding, y, inner, fonts.addressHeight);
        y += fonts.addressHeight + 10;
    }
    // Room for two lines is reserved even for a short or empty summary, so the card's height can
    // be found without wrapping the text.
    layout.summary = QRect(requestCardPadding, y, inner, 2 * fonts.summaryHeight + 2 * requestSummaryPadding);
    y += layout.summary.height() + 12;
    QStringList chips;
    if (look.toPickup)
        chips << *look.toPickup;
    if (look.pickupToDelivery)
        chips << *look.pickupToDelivery;
    int x = requestCardPadding;
    int rowTop = y;
    for (const QString &chip : std::as_const(chips)) {
        // A chip is never wider than the row; a longer label has to fit the narrowed chip when
        // painted.
        const int w = std::min(inner, requestChipWidth(chip));
        // Wraps when the chip would pass the right edge. At width 360 the row spans 16 to 344:
        // after a 180 wide chip x is 204, and a 170 wide one would end at 374, so it moves down
        // 36. The test on x keeps a first chip that fills the row from leaving an empty row above
        // it.
        if (x > requestCardPadding && x + w > requestCardPadding + inner) {
            x = requestCardPadding;
            rowTop += requestChipHeight + requestChipGap;
        }
        layout.chips << QRect(x, rowTop, w, requestChipHeight);
        x += w + requestChipGap;
    }
    // Without chips y stays just below the summary, so the buttons move up into the space.
    if (!chips.isEmpty())
        y = rowTop + requestChipHeight + 12;
    layout.buttons = QRect(requestCardPadding, y, inner, requestButtonHeight);
    y += requestButtonHeight;
    layout.height = y + requestCardPadding;
    return layout;
}

void paintRequestButton(QPainter &painter, const QRect &box, const QString &label, const QColor &fill, const QColor &text,
                        const QPen &outline, KeptTextLine &line)
{
    painter.setPen(outline);
    painter.setBrush(fill);
    VelkaroPaint::drawRoundedRect(painter, QRectF(box), 14, 14);
    painter.setPen(text);
    line.prepare(label, requestCardFonts().button);
    line.draw(painter, QRectF(box), Qt::AlignCenter);
}

} // namespace

namespace DriverRequestCard {

// Takes a snapshot: later changes of position, record or running action show up only when the look
// is made again.
Look lookOf(const RoventoOrdersPageState &state, const DriverOrderRecord &row)
{
    Look look;
    look.number = u'#' + row.idText();
    look.seller = DriverRequestRules::cardSeller(row);
    look.amount = AppSettings::instance().formatCurrency(DriverRequestRules::requestAmount(row));
    look.address = DriverRequestRules::requestPickupAddress(row);
    look.summary = DriverRequestRules::requestProductSummary(row);
    const std::optional<LatLng> pickup = DriverRequestRules::pickupPoint(row);
    const std::optional<LatLng> delivery = DriverRequestRules::deliveryPoint(row);
    // Both chips need the pick-up point. This one also needs the driver's position and the next
    // one the delivery point, so a card may show none, one or both.
    if (pickup && state._driverPosition)
        look.toPickup = u"You → Pickup: "_s
            + DriverRequestRules::distanceLabelMeters(DriverRequestRules::requestDistanceMeters(*state._driverPosition, *pickup));
    if (pickup && delivery)
        look.pickupToDelivery = u"Pickup → Delivery: "_s
            + DriverRequestRules::distanceLabelMeters(DriverRequestRules::requestDistanceMeters(*pickup, *delivery));
    look.acceptLabel = localizedText(u"accept", u"Accept"_s);
    look.rejectLabel = u"Reject"_s;
    look.busy = state.isRequestActionRunning(row);
    return look;
}

// Splits the button row around the gap. Reject takes what Accept leaves, so an odd pixel is not
// lost: a 329 wide row gives 159 for Accept, 10 for the gap and 160 for Reject.
Geometry geometryOf(const Look &look, int width)
{
    const RequestCardLayout layout = requestLayoutOf(look, width);
    const int half = (layout.buttons.width() - requestButtonGap) / 2;
    Geometry geometry;
    geometry.height = layout.height;
    geometry.accept = QRect(layout.buttons.left(), layout.buttons.top(), half, layout.buttons.height());
    geometry.reject = QRect(layout.buttons.left() + half + requestButtonGap, layout.buttons.top(),
                            layout.buttons.width() - half - requestButtonGap, layout.buttons.height());
    return geometry;
}

// Only the box's position and width count; the height comes from the layout. The painter's state
// is restored at the end, which also undoes the translation and the buttons' opacity.
void paint(QPainter &painter, const QRect &box, const Look &look, bool isLight, Lines &lines)
{
    const RequestCardFonts &fonts = requestCardFonts();
    const RequestCardLayout layout = requestLayoutOf(look, box.width());
    const Geometry geometry = geometryOf(look, box.width());
    const QColor ink = VelkaroTheme::ink(isLight);
    const QColor hint = VelkaroTheme::withAlpha(ink, 0.55);
    painter.save();
    painter.translate(box.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(VelkaroTheme::withAlpha(ink, 0.08), 1));
    painter.setBrush(isLight ? QColor(Qt::white) : QColor(Qt::black));
    // The half pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
    // card.
    VelkaroPaint::drawRoundedRect(painter, QRectF(0.5, 0.5, box.width() - 1, layout.height - 1),
                                  VelkaroTheme::borderRadiusLarge, VelkaroTheme::borderRadiusLarge);

    // The tile, the number and seller, the amount.
    const QRect tile(layout.header.left(), layout.header.top(), requestTileSize, requestTileSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(AccentColors::systemOrange, 0.15));
    VelkaroPaint::drawRoundedRect(painter, QRectF(tile), 10, 10);
    paintIcon(painter, QRectF(tile), DriverOrderIcons::mail, 20, AccentColors::systemOrange);
    // The amount is laid out before the number and seller because they get the width it leaves. At
    // width 360 with an 80 wide amount that is 343 - 80 - 12 - 67 = 184; an amount too wide for
    // that leaves them 0 rather than a negative width.
    lines.amount.prepare(look.amount, fonts.amount);
    const int amountWidth = qRound(lines.amount.width());
    const int textLeft = tile.right() + 12;
    const int textWidth = std::max(0, layout.header.right() - amountWidth - 12 - textLeft);
    painter.setPen(ink);
    lines.number.prepare(look.number, fonts.number, textWidth);
    lines.number.draw(painter, QRectF(textLeft, layout.header.top(), textWidth, fonts.numberHeight), Qt::AlignLeft);
    painter.setPen(hint);
    lines.seller.prepare(look.seller, fonts.seller, textWidth);
    lines.seller.draw(painter, QRectF(textLeft, layout.header.top() + fonts.numberHeight, textWidth, fonts.sellerHeight),
                      Qt::AlignLeft);
    painter.setPen(AccentColors::systemGreen);
    lines.amount.draw(painter, QRectF(layout.header), Qt::AlignRight);

    if (!layout.address.isNull()) {
        paintIcon(painter, QRectF(layout.address.left(), layout.address.top(), 16, layout.address.height()),
                  DriverOrderIcons::place, 16, hint);
        painter.setPen(hint);
        const QRect line = layout.address.adjusted(22, 0, 0, 0);
        lines.address.prepare(look.address, fonts.address, line.width());
        lines.address.draw(painter, QRectF(line), Qt::AlignLeft);
    }

    // The product summary: two lines at most, the rest cut.
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(ink, 0.04));
    VelkaroPaint::drawRoundedRect(painter, QRectF(layout.summary), 12, 12);
    paintIcon(painter, QRectF(layout.summary.left() + 10, layout.summary.top(), 18, layout.summary.height()),
              VelkaroIcons::inventory, 18, hint);
    // The left inset of 36 clears the icon, which starts at 10 and is 18 wide, and leaves 8 before
    // the text.
    const QRect summaryText = layout.summary.adjusted(36, requestSummaryPadding, -requestSummaryPadding, -requestSummaryPadding);
    // Wrapping and measuring are skipped while text, width and font are unchanged. The comparison
    // uses the full summary, not the shortened one, so a cut text still counts as unchanged on the
    // next paint.
    if (lines.summaryShown != look.summary || lines.summary.textWidth() != summaryText.width()
        || lines.summaryFont != fonts.summary) {
        const QFontMetrics summaryMetrics(fonts.summary);
        QString shown = look.summary;
        if (summaryMetrics.boundingRect(summaryText, Qt::TextWordWrap, shown).height() > summaryText.height())
            shown = summaryMetrics.elidedText(shown, Qt::ElideRight, 2 * summaryText.width() - summaryMetrics.averageCharWidth() * 4);
        lines.summaryShown = look.summary;
        lines.summaryFont = fonts.summary;
        lines.summary = QStaticText(shown);
        // Without this QStaticText guesses the format, and a summary that looks like markup would
        // be rendered as rich text.
        lines.summary.setTextFormat(Qt::PlainText);
        lines.summary.setTextWidth(summaryText.width());
        lines.summary.prepare(QTransform(), fonts.summary);
    }
    painter.setFont(fonts.summary);
    painter.setPen(ink);
    painter.save();
    // The elision is an estimate, so a text may still wrap to a third line; the clip keeps that
    // inside the box. The inner save and restore confine the clip to the summary.
    painter.setClipRect(summaryText);
    painter.drawStaticText(QPointF(summaryText.left(), summaryText.top() + (summaryText.height() - lines.summary.size().height()) / 2),
                           lines.summary);
    painter.restore();

    // The chips.
    qsizetype chipIndex = 0;
    // Takes the next rectangle from the layout on each call, so the calls below must keep the
    // order in which requestLayoutOf added the chips.
    const auto paintChip = [&](const QString &text, const QColor &colour, KeptTextLine &line) {
        const QRect chip = layout.chips.value(chipIndex++);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(colour, 0.12));
        VelkaroPaint::drawRoundedRect(painter, QRectF(chip), chip.height() / 2.0, chip.height() / 2.0);
        painter.setPen(colour);
        line.prepare(text, fonts.chip, chip.width() - 20);
        line.draw(painter, QRectF(chip.adjusted(10, 0, -10, 0)), Qt::AlignCenter);
    };
    if (look.toPickup)
        paintChip(*look.toPickup, AccentColors::systemBlue, lines.toPickup);
    if (look.pickupToDelivery)
        paintChip(*look.pickupToDelivery, AccentColors::systemGreen, lines.pickupToDelivery);

    // Accept (primary) and Reject (secondary); both dimmed while one of them runs.
    painter.setOpacity(look.busy ? 0.5 : 1.0);
    // The label is painted in the ink of the opposite theme, to stand out on a button filled with
    // this theme's ink.
    paintRequestButton(painter, geometry.accept, look.busy ? u"…"_s : look.acceptLabel, ink, VelkaroTheme::ink(!isLight),
                       Qt::NoPen, lines.accept);
    paintRequestButton(painter, geometry.reject, look.busy ? u"…"_s : look.rejectLabel, VelkaroTheme::withAlpha(ink, 0.06),
                       ink, QPen(VelkaroTheme::withAlpha(ink, 0.12), 1), lines.reject);
    painter.restore();
}

} // namespace DriverRequestCard
