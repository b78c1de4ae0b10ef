/*
 * Lays out and paints one driver's order card, and reports where its buttons lie. layoutOf stacks
 * the card's blocks from top to bottom in card-local pixels; geometryOf and paint both start from
 * it, so the rectangles handed out match what is drawn for the same look and width. Text passes
 * through a shared store of laid-out lines, and fonts through a shared set. Both are statics that
 * are refilled when the theme's text scale changes, without a lock, so all of this belongs on one
 * thread.
 */
#include "modules/rovento/pages/driver_order_card.h"

#include "modules/rovento/pages/driver_order_icons.h"
#include "modules/rovento/pages/kept_text_line.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using DriverOrderCardRules::Look;
using DriverOrderCardRules::MainButton;
using DriverOrderCardRules::Tint;

namespace {

// Fixed pixel sizes that do not follow the text scale; only the heights taken from lineHeight grow
// with the text.
constexpr int cardPadding = 20;
constexpr int headerHeight = 34;
constexpr int badgeHeight = 26;
constexpr int codeRowHeight = 64;
constexpr int buttonHeight = 48;
constexpr int gap = 12;
const QColor lightButtonFill(0xF6, 0xF6, 0xF6);

// The card's fonts and line heights, made once per text scale (a list paints many cards).
struct CardFonts {
    // Starts at a value no text scale has, so the first call to cardFonts fills everything.
    qreal scale = -1;
    // The address of each font is its identity: lineHeight compares addresses and CardTexts uses
    // them in its keys. The set must therefore stay one static object that is refilled in place,
    // never copied or rebuilt elsewhere.
    QFont number, pay, business, badge, small, name, address, code, button;
    int smallHeight = 0, nameHeight = 0, addressHeight = 0, businessHeight = 0, codeHeight = 0;
};

// Returns the same object every time. A reference kept across a change of text scale stays valid,
// but the font behind it changes.
const CardFonts &cardFonts()
{
    static CardFonts fonts;
    if (fonts.scale != VelkaroTheme::textScale()) {
        fonts.scale = VelkaroTheme::textScale();
        fonts.number = VelkaroTheme::font(13, 700);
        fonts.pay = VelkaroTheme::font(20, 700);
        fonts.business = VelkaroTheme::font(16, 700);
        fonts.badge = VelkaroTheme::font(12, 700);
        fonts.small = VelkaroTheme::font(12, 500);
        fonts.name = VelkaroTheme::font(14, 700);
        fonts.address = VelkaroTheme::font(13, 400);
        fonts.code = VelkaroTheme::font(18, 700, 2);
        fonts.button = VelkaroTheme::font(15, 700);
        fonts.smallHeight = QFontMetrics(fonts.small).height();
        fonts.nameHeight = QFontMetrics(fonts.name).height();
        fonts.addressHeight = QFontMetrics(fonts.address).height();
        fonts.businessHeight = QFontMetrics(fonts.business).height();
        fonts.codeHeight = QFontMetrics(fonts.code).height();
    }
    return fonts;
}

// These return references, not copies, because a copied font would have another address and would
// miss both the kept line heights and the kept texts.
const QFont &numberFont() { return cardFonts().number; }
const QFont &payFont() { return cardFonts().pay; }
const QFont &businessFont() { return cardFonts().business; }
const QFont &badgeFont() { return cardFonts().badge; }
const QFont &smallFont() { return cardFonts().small; }
const QFont &nameFont() { return cardFonts().name; }
const QFont &addressFont() { return cardFonts().address; }
const QFont &codeFont() { return cardFonts().code; }
const QFont &buttonFont() { return cardFonts().button; }

// Finds the height by the font's address, not by comparing fonts. The fonts without a kept height,
// and copies, fall through to a fresh measurement, which gives the same kind of answer at a higher
// cost.
int lineHeight(const QFont &font)
{
    const CardFonts &fonts = cardFonts();
    if (&font == &fonts.small)
        return fonts.smallHeight;
    if (&font == &fonts.name)
        return fonts.nameHeight;
    if (&font == &fonts.address)
        return fonts.addressHeight;
    if (&font == &fonts.business)
        return fonts.businessHeight;
    if (&font == &fonts.code)
        return fonts.codeHeight;
    return QFontMetrics(font).height();
}

// The route block: a label line, a name line and up to two address lines.
int routeHeight()
{
    // With line heights of 15, 18 and 16 this is 15 + 6 + 18 + 4 + 32 = 75. paintRouteColumn steps
    // down by the same 6 and 4, so the two must change together.
    return lineHeight(smallFont()) + 6 + lineHeight(nameFont()) + 4 + 2 * lineHeight(addressFont());
}

// Rectangles are relative to the card's top left corner. The badges, code and button stay null
// when the look has none.
struct Layout {
    QRect header, business, badges, route, code, divider, button;
    int height = 0;
};

// Walks y down the card, each block adding its own height and the space below it. With a business
// line of 20, a route of 75 and neither badges nor code, the divider lies at 20 + 34 + 8 + 20 + 12
// + 75 + 12 = 181. The card is then 202 high without a button and 262 with one.
Layout layoutOf(const Look &look, int width)
{
    Layout layout;
    // A card narrower than its two paddings gets empty blocks, not negative widths.
    const int inner = std::max(0, width - 2 * cardPadding);
    int y = cardPadding;
    layout.header = QRect(cardPadding, y, inner, headerHeight);
    y += headerHeight + 8;
    layout.business = QRect(cardPadding, y, inner, lineHeight(businessFont()));
    y += layout.business.height() + gap;
    // Both badges share one row, so two cost the same 38 px as one.
    if (look.deliveredBadge || look.paymentBadge) {
        layout.badges = QRect(cardPadding, y, inner, badgeHeight);
        y += badgeHeight + gap;
    }
    layout.route = QRect(cardPadding, y, inner, routeHeight());
    y += layout.route.height() + gap;
    if (look.securityCode) {
        layout.code = QRect(cardPadding, y, inner, codeRowHeight);
        y += codeRowHeight + gap;
    }
    layout.divider = QRect(cardPadding, y, inner, 1);
    y += 1;
    // The space above the button belongs to the button: without one, the card ends a padding below
    // the divider.
    if (look.button != MainButton::none) {
        y += gap;
        layout.button = QRect(cardPadding, y, inner, buttonHeight);
        y += buttonHeight;
    }
    layout.height = y + cardPadding;
    return layout;
}

// The three states give a faint tint that lets what lies behind the card show through, while the
// plain card is opaque white or black.
QColor tintColour(Tint tint, bool isLight)
{
    switch (tint) {
    case Tint::issue:
        return VelkaroTheme::withAlpha(AccentColors::systemRed, 0.06);
    case Tint::delivered:
        return VelkaroTheme::withAlpha(AccentColors::systemGreen, 0.06);
    case Tint::pickedUp:
        return VelkaroTheme::withAlpha(AccentColors::systemOrange, 0.06);
    case Tint::plain:
        break;
    }
    return isLight ? QColor(Qt::white) : QColor(Qt::black);
}

QString elided(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

// The cards' texts, laid out once. A scrolling list paints the same few cards every frame,
// and shaping a line (and finding where to cut it) costs far more than drawing it: each text
// is kept by what it was laid out for, the last few hundred of them (a screenful of cards
// shows some fifty), and laid out anew when the text scale changes the fonts.
class CardTexts {
public:
    // As painter.drawText(box, flags, text) on one line, the text first cut to `room` when
    // that is not negative.
    void drawLine(QPainter &painter, const QRect &box, Qt::Alignment alignment, const QFont &font,
                  const QString &text, int room = -1)
    {
        // The box, the alignment and the pen's colour are not in the key, so the same words drawn
        // elsewhere share one entry. The reference points into a hash and holds only until the
        // next find, so it is used up before another text is asked for.
        Entry &entry = find({text, &font, room, -1});
        if (!entry.line) {
            entry.line = std::make_shared<KeptTextLine>();
            entry.line->prepare(room < 0 ? text : elided(font, text, room), font);
        }
        entry.line->draw(painter, QRectF(box), alignment);
    }

    // As painter.drawText(box, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, text): lines
    // broken at words, one below the other on whole pixels, as many as reach into the box,
    // clipped to it.
    void drawWrapped(QPainter &painter, const QRect &box, const QFont &font, const QString &text)
    {
        // Empty text takes no place in the store.
        if (text.isEmpty())
            return;
        // The height is in the key as well as the width, because it decides where the loop below
        // stops making lines.
        Entry &entry = find({text, &font, box.width(), box.height()});
        if (!entry.wrapped) {
            QString shown = text;
            // QTextLayout does not break a line at a newline character, only at a line separator,
            // hence the replacement. It is made on a copy, so the key keeps the caller's text.
            for (QChar &c : shown) {
                if (c == u'\r' || c == u'\t')
                    c = u' ';
                else if (c == u'\n')
                    c = QChar::LineSeparator;
            }
            entry.wrapped = std::make_shared<QTextLayout>(shown, font);
            QTextLayout &layout = *entry.wrapped;
            // Keeps the shaped glyphs after endLayout. Without it they would be freed and shaped
            // again at each draw, which is the cost this class exists to avoid.
            layout.setCacheEnabled(true);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            option.setTextDirection(Qt::LeftToRight);
            layout.setTextOption(option);
            const qreal leading = QFontMetricsF(font).leading();
            qreal height = -leading;
            qreal width = 0;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(std::max(0, box.width()));
                height = std::ceil(height + leading);
                line.setPosition(QPointF(0, height));
                height += line.ascent() + line.descent();
                width = std::max(width, line.naturalTextWidth());
                // The test comes after the line is added, so the last line may reach past the box.
                // In a box 32 high, lines of 15.2 end at 15.2, 31.2 and 47.2: the third is still
                // made, and the clip below hides it.
                if (height >= box.height())
                    break;
            }
            layout.endLayout();
            entry.wrappedSize = QSizeF(width, height);
        }
        // The clip is set only when something sticks out, below or to the side: word wrap does not
        // split a word wider than the box. It is intersected with the painter's clip, so a tighter
        // one set by the caller still holds.
        const bool clips = entry.wrappedSize.width() > box.width() || entry.wrappedSize.height() > box.height();
        if (clips) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        entry.wrapped->draw(&painter, QPointF(box.topLeft()));
        if (clips)
            painter.restore();
    }

private:
    // The font counts by address alone, so a caller must pass one of the references from
    // cardFonts. A temporary font could share its address with a later, different one and be given
    // the wrong layout.
    struct Key {
        QString text;
        const QFont *font;   // one of the card's fonts
        int room;
        int height;          // the box's, for wrapped text; -1 for a line
        friend bool operator==(const Key &a, const Key &b)
        {
            return a.font == b.font && a.room == b.room && a.height == b.height && a.text == b.text;
        }
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, quintptr(key.font), key.room, key.height);
        }
    };
    // One of the two pointers is filled, on the first draw, depending on whether the key is for a
    // line or for wrapped text. A QTextLayout cannot be copied, so holding it by pointer lets an
    // entry move between the hashes.
    struct Entry {
        std::shared_ptr<KeptTextLine> line;
        std::shared_ptr<QTextLayout> wrapped;
        QSizeF wrappedSize;
    };
    // The last `kept` texts asked for, and those of the round before.
    static constexpr qsizetype kept = 300;

    // Looks in the recent hash first, then moves a hit from the older one back into it. Texts in
    // use thus survive from round to round, and one that goes unasked for a whole round is
    // dropped.
    Entry &find(const Key &key)
    {
        // The keys hold only font addresses, and those stay the same when the fonts are refilled,
        // so without this clearing old layouts would be drawn at the old size.
        if (m_scale != VelkaroTheme::textScale()) {
            m_scale = VelkaroTheme::textScale();
            m_recent.clear();
            m_older.clear();
        }
        if (auto it = m_recent.find(key); it != m_recent.end())
            return *it;
        // When 300 texts are held, a further new one turns them into the older round and lets the
        // previous older round go, so at most 600 are kept and no use order needs tracking.
        if (m_recent.size() >= kept)
            m_older = std::exchange(m_recent, {});
        // take gives an empty entry when the older hash lacks the key; the caller sees the null
        // pointer and lays the text out.
        return *m_recent.insert(key, m_older.take(key));
    }

    qreal m_scale = -1;
    QHash<Key, Entry> m_recent, m_older;
};

CardTexts &cardTexts()
{
    static CardTexts texts;
    return texts;
}

// Half the height as radius makes the ends round. The painter is left without a pen, so callers
// set one before drawing text.
void pill(QPainter &painter, const QRect &box, const QColor &fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    VelkaroPaint::drawRoundedRect(painter, QRectF(box), box.height() / 2.0, box.height() / 2.0);
}

// A badge: icon and text on a tinted pill; answers its width.
int paintBadge(QPainter &painter, QPoint at, VelkaroIcon icon, const QString &text, const QColor &colour)
{
    const QFont &font = badgeFont();
    // Padding, icon, gap, text and padding: a text 60 wide gives a badge of 100. The first three
    // add up to the 30 by which the text's box is inset below, so they must change together.
    const int width = 10 + 14 + 6 + QFontMetrics(font).horizontalAdvance(text) + 10;
    const QRect box(at, QSize(width, badgeHeight));
    pill(painter, box, VelkaroTheme::withAlpha(colour, 0.12));
    paintIcon(painter, QRectF(box.left() + 10, box.top(), 14, box.height()), icon, 14, colour);
    painter.setPen(colour);
    cardTexts().drawLine(painter, box.adjusted(30, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, font, text);
    return width;
}

// The label is drawn uncut, the name is cut with an ellipsis at the column's width, and the
// address wraps. The steps down follow routeHeight, which reserved the space.
void paintRouteColumn(QPainter &painter, const QRect &box, VelkaroIcon icon, const QString &label, const QString &name,
                      const QString &address, const QColor &ink, const QColor &hint)
{
    int y = box.top();
    const int small = lineHeight(smallFont());
    paintIcon(painter, QRectF(box.left(), y, 16, small), icon, 16, hint);
    CardTexts &texts = cardTexts();
    painter.setPen(hint);
    texts.drawLine(painter, QRect(box.left() + 22, y, box.width() - 22, small), Qt::AlignVCenter | Qt::AlignLeft,
                   smallFont(), label);
    y += small + 6;
    painter.setPen(ink);
    texts.drawLine(painter, QRect(box.left(), y, box.width(), lineHeight(nameFont())), Qt::AlignVCenter | Qt::AlignLeft,
                   nameFont(), name, box.width());
    y += lineHeight(nameFont()) + 4;
    painter.setPen(hint);
    const QRect lines(box.left(), y, box.width(), 2 * lineHeight(addressFont()));
    // Two lines at most: what does not fit is clipped.
    painter.save();
    painter.setClipRect(lines);
    texts.drawWrapped(painter, lines, addressFont(), address);
    painter.restore();
}

} // namespace

namespace DriverOrderCard {

// Rectangles are card-local, so a caller adds the card's position before comparing them with a
// point, and must pass the width the card is painted at. mainButton is null when the look has no
// button.
Geometry geometryOf(const Look &look, int width)
{
    const Layout layout = layoutOf(look, width);
    Geometry geometry;
    geometry.height = layout.height;
    const int payWidth = QFontMetrics(payFont()).horizontalAdvance(look.pay);
    // The info button sits left of the pay, so it moves with the pay's width. On a card 360 wide
    // the header's right is 339, and a pay 60 wide puts the button at 339 - 60 - 12 - 34 = 233.
    geometry.info = QRect(layout.header.right() - payWidth - 12 - 34, layout.header.top(), 34, 34);
    geometry.mainButton = layout.button;
    return geometry;
}

// Only the box's position and width are used; the card's height comes from the layout, so a caller
// sizes the box by geometryOf.
void paint(QPainter &painter, const QRect &box, const Look &look, bool isLight, const QWidget *context)
{
    Q_UNUSED(context);
    const Layout layout = layoutOf(look, box.width());
    const Geometry geometry = geometryOf(look, box.width());
    const QColor ink = VelkaroTheme::ink(isLight);
    const QColor hint = VelkaroTheme::withAlpha(ink, 0.55);
    painter.save();
    // From here on, the card-local rectangles can be used as they are.
    painter.translate(box.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);

    // The card.
    painter.setPen(QPen(VelkaroTheme::withAlpha(ink, 0.08), 1));
    painter.setBrush(tintColour(look.tint, isLight));
    // The half-pixel inset puts the 1 px outline on whole pixels, inside the card's bounds.
    VelkaroPaint::drawRoundedRect(painter, QRectF(0.5, 0.5, box.width() - 1, layout.height - 1),
                                  VelkaroTheme::borderRadiusLarge, VelkaroTheme::borderRadiusLarge);

    // Header: the number chip, the info button and the pay.
    const QFont &number = numberFont();
    // The chip is as wide as its number plus 24, but stops 8 px before the info button. With that
    // button at 233 the limit is 233 - 20 - 8 = 205. A number 100 wide gets a chip of 124 and fits
    // its room of 108, while one 300 wide is cut to 189. A very wide pay could make the limit
    // negative, which the next line turns into an empty chip.
    const int chipWidth = std::min(QFontMetrics(number).horizontalAdvance(look.number) + 24, geometry.info.left() - layout.header.left() - 8);
    const QRect chip(layout.header.left(), layout.header.top() + 3, std::max(0, chipWidth), 28);
    pill(painter, chip, VelkaroTheme::withAlpha(ink, 0.06));
    CardTexts &texts = cardTexts();
    painter.setPen(ink);
    texts.drawLine(painter, chip, Qt::AlignCenter, number, look.number, chip.width() - 16);
    pill(painter, geometry.info, VelkaroTheme::withAlpha(ink, 0.06));
    paintIcon(painter, QRectF(geometry.info), VelkaroIcons::info, 18, ink);
    painter.setPen(AccentColors::systemGreen);
    texts.drawLine(painter, layout.header, Qt::AlignRight | Qt::AlignVCenter, payFont(), look.pay);

    // The business.
    painter.setPen(ink);
    texts.drawLine(painter, layout.business, Qt::AlignLeft | Qt::AlignVCenter, businessFont(), look.business,
                   layout.business.width());

    // Badges.
    if (!layout.badges.isNull()) {
        // The payment badge starts where the delivered one ends plus 8 px, or at the row's left
        // when there is none.
        QPoint at = layout.badges.topLeft();
        if (look.deliveredBadge)
            at.rx() += paintBadge(painter, at, VelkaroIcons::checkCircle, localizedText(u"deliveredLabel", u"DELIVERED"_s),
                                  AccentColors::systemGreen) + 8;
        if (look.paymentBadge)
            paintBadge(painter, at, look.sellerPays ? DriverOrderIcons::business : VelkaroIcons::person, *look.paymentBadge,
                       look.sellerPays ? AccentColors::systemOrange : AccentColors::systemBlue);
    }

    // The route: pickup and delivery with a thin line between.
    const int column = (layout.route.width() - 25) / 2;
    paintRouteColumn(painter, QRect(layout.route.left(), layout.route.top(), column, layout.route.height()),
                     VelkaroIcons::shoppingBag, localizedText(u"pickup", u"Pickup"_s), look.pickupName, look.pickupAddress,
                     ink, hint);
    painter.setPen(QPen(VelkaroTheme::withAlpha(ink, 0.1), 1));
    // The 25 px taken off before halving are 12 on either side of the 1 px line. A route 320 wide
    // gives columns of 147, the line at 20 + 147 + 12 = 179 and the second column at 192.
    const int middle = layout.route.left() + column + 12;
    painter.drawLine(middle, layout.route.top(), middle, layout.route.bottom());
    paintRouteColumn(painter, QRect(middle + 13, layout.route.top(), column, layout.route.height()), DriverOrderIcons::place,
                     localizedText(u"delivery", u"Delivery"_s), look.deliveryName, look.deliveryAddress, ink, hint);

    // The security code.
    if (look.securityCode) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(ink, 0.04));
        VelkaroPaint::drawRoundedRect(painter, QRectF(layout.code), 14, 14);
        const QRect tile(layout.code.left() + 12, layout.code.top() + 12, 40, 40);
        painter.setBrush(VelkaroTheme::withAlpha(AccentColors::systemGreen, 0.15));
        VelkaroPaint::drawRoundedRect(painter, QRectF(tile), 20, 20);
        paintIcon(painter, QRectF(tile), DriverOrderIcons::shield, 20, AccentColors::systemGreen);
        painter.setPen(hint);
        // On a card 360 wide the texts start at 83 and have 320 - 120 = 200 px, ending before the
        // copy icon's box at 299.
        const int textLeft = tile.right() + 12;
        texts.drawLine(painter, QRect(textLeft, layout.code.top() + 10, layout.code.width() - 120, lineHeight(smallFont())),
                       Qt::AlignLeft | Qt::AlignVCenter, smallFont(), localizedText(u"securityCode", u"Security Code"_s));
        painter.setPen(ink);
        texts.drawLine(painter,
                       QRect(textLeft, layout.code.top() + 12 + lineHeight(smallFont()), layout.code.width() - 120,
                             lineHeight(codeFont())),
                       Qt::AlignLeft | Qt::AlignVCenter, codeFont(), *look.securityCode);
        paintIcon(painter, QRectF(layout.code.right() - 40, layout.code.top(), 28, layout.code.height()),
                  DriverOrderIcons::contentCopy, 18, hint);
    }

    painter.fillRect(layout.divider, VelkaroTheme::withAlpha(ink, 0.08));

    // The main button.
    if (look.button != MainButton::none) {
        // These defaults are the navigate button's look; the cases change only what differs from
        // it.
        QColor fill = Qt::black;
        QColor text = Qt::white;
        VelkaroIcon icon = DriverOrderIcons::place;
        switch (look.button) {
        case MainButton::selected:
            icon = VelkaroIcons::checkCircle;
            break;
        case MainButton::unselected:
            fill = isLight ? lightButtonFill : QColor(Qt::black);
            text = isLight ? QColor(Qt::black) : QColor(Qt::white);
            icon = DriverOrderIcons::radioUnchecked;
            break;
        case MainButton::active:
            fill = AccentColors::systemGreen;
            icon = VelkaroIcons::checkCircle;
            break;
        // none is listed to make the switch complete; the test above keeps it from getting here.
        case MainButton::navigate:
        case MainButton::none:
            break;
        }
        // Only a black button on the dark theme gets an outline, since it would not stand out on a
        // black card. The green one needs none.
        painter.setPen(isLight || fill != Qt::black ? Qt::NoPen : QPen(VelkaroTheme::withAlpha(ink, 0.2), 1));
        painter.setBrush(fill);
        VelkaroPaint::drawRoundedRect(painter, QRectF(layout.button), 14, 14);
        const QFont &font = buttonFont();
        const int labelWidth = QFontMetrics(font).horizontalAdvance(look.buttonLabel);
        // Centres the icon, the gap and the label as one group. With the button's centre at 179
        // and a label 92 wide, the icon starts at 179 - 60 = 119 and the label at 147.
        const int contentLeft = layout.button.center().x() - (20 + 8 + labelWidth) / 2;
        paintIcon(painter, QRectF(contentLeft, layout.button.top(), 20, layout.button.height()), icon, 20, text);
        painter.setPen(text);
        texts.drawLine(painter, QRect(contentLeft + 28, layout.button.top(), labelWidth + 2, layout.button.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, font, look.buttonLabel);
    }
    // Undoes the translation, the pen, the brush and the antialiasing hint together, so the next
    // card starts from the caller's state.
    painter.restore();
}

} // namespace DriverOrderCard
