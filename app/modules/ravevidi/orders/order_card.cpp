/*
 * Paints an order's row, and its pay strip when there is one, from a Look prepared beforehand.
 * lookOf turns the record into texts and flags, setOrder stores them and marks the layout stale,
 * and texts() lays the lines out again at the next paint if the look, width or text scale changed.
 * Shaped lines come from a cache shared by the cards; it has no lock, so use it from the GUI
 * thread alone. The mouse handlers keep presses on the strip and ignore the rest, so that it
 * reaches the parent.
 */
#include "modules/ravevidi/orders/order_card.h"

#include "modules/ravevidi/orders/order_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QHashFunctions>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int rowHeight = 76;
constexpr int stripHeight = 40;
constexpr int stripGap = 10;
constexpr int padding = 16;
const QColor payOrange(0xFF, 0x95, 0x00);

// The merchant pays the platform driver of this order.
bool showsPayDriverStrip(const MerchantOrderRecord &order)
{
    return order.roventoIsOne() && order.sellerPaysShipping();
}

int orderCardHeight(bool withStrip)
{
    // A plain card is 76 high, one with the strip 76 + 10 + 40 + 16 = 142.
    return rowHeight + (withStrip ? stripGap + stripHeight + padding : 0);
}

// One line of a card as drawn: the text (elided to a width, or whole), its advance and its
// glyphs laid out once.
struct ShapedLine {
    QString shown;
    int advance = 0;
    QStaticText prepared;
};

// Key of the shared cache. The font is part of it, so a new text scale misses the old lines
// instead of drawing them at the wrong size.
struct LineKey {
    QString text;
    QFont font;
    int width = -1;   // elided to this width; -1: whole

    bool operator==(const LineKey &) const = default;
};

// Must cover the fields that operator== compares and no others, as QCache expects equal keys to
// have equal hashes.
size_t qHash(const LineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width);
}

// The lines every card has shaped, the most recently used kept: a merchant's orders share
// most of their texts (customers, statuses, amounts, days, the badge), and shaping them is most
// of what a card newly shown in a page jump costs. A line is the same whoever asks for it, so a
// card drawn from a kept one is the card drawn from its own.
constexpr int keptLines = 4096;

QCache<LineKey, ShapedLine> &keptShapedLines()
{
    static QCache<LineKey, ShapedLine> cache(keptLines);
    // Their glyphs hold the application's font engines: they go before the application does.
    [[maybe_unused]] static const bool clearedAtExit = [] {
        qAddPostRoutine([] { keptShapedLines().clear(); });
        return true;
    }();
    return cache;
}

ShapedLine shapedLine(const QFont &font, const QString &text, int elideWidth = -1)
{
    // Negative widths become one value, so whole lines share an entry whatever negative was
    // passed.
    LineKey key{text, font, elideWidth < 0 ? -1 : elideWidth};
    auto &cache = keptShapedLines();
    if (const ShapedLine *kept = cache.object(key))
        return *kept;
    const QFontMetrics metrics(font);
    auto *line = new ShapedLine;
    line->shown = elideWidth < 0 ? text : metrics.elidedText(text, Qt::ElideRight, elideWidth);
    line->advance = metrics.horizontalAdvance(line->shown);
    line->prepared.setText(line->shown);
    // A customer name with angle brackets is drawn letter by letter, not read as rich text.
    line->prepared.setTextFormat(Qt::PlainText);
    line->prepared.prepare(QTransform(), font);
    // Copied before the insert, since the cache then owns the line and can delete it at a later
    // insert; callers get a copy for the same reason. QStaticText is implicitly shared, so that
    // costs little.
    const ShapedLine shaped = *line;
    cache.insert(std::move(key), line);   // never refused: each line costs one of thousands
    return shaped;
}

// One line of `text` (laid out in the painter's font) in `box` as drawText would put it there:
// centred across the box's height, at its left, centre or right, cut to the box.
void drawAligned(QPainter &p, const QRectF &box, Qt::Alignment horizontal, const QStaticText &text)
{
    const QSizeF size = text.size();
    qreal x = box.left();
    if (horizontal & Qt::AlignRight)
        x = box.right() - size.width();
    else if (horizontal & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    const QPointF at(x, box.top() + (box.height() - QFontMetricsF(p.font()).height()) / 2);
    // Half a pixel of rounding is let through; clipping, with its save and restore, is kept for
    // lines that really overflow.
    if (size.width() <= box.width() + 0.5 && size.height() <= box.height() + 0.5) {
        p.drawStaticText(at, text);
        return;
    }
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.drawStaticText(at, text);
    p.restore();
}

} // namespace

OrderCard::OrderCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"orderCard"_s);
    // Without tracking, move events come only while a button is down, and the strip would not show
    // its hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

OrderCard::Look OrderCard::lookOf(const MerchantOrderRecord &order, bool pinned, bool isNew)
{
    return lookOf(order, pinned, isNew, [](double usd) { return AppSettings::instance().formatCurrency(usd); });
}

OrderCard::Look OrderCard::lookOf(const MerchantOrderRecord &order, bool pinned, bool isNew,
                                  const std::function<QString(double)> &money)
{
    const OrderRules::CardStatus status = OrderRules::cardStatus(order.status());
    Look look;
    look.customer = order.customerLabel(localizedText(u"customer", u"Customer"_s));
    look.number = u'#' + order.displayNumber();
    look.statusLabel = status.label;
    look.statusColour = status.colour;
    look.amount = money(order.amount());
    if (const std::optional<QString> date = order.orderDate())
        look.date = OrderRules::formatOrderDate(date);
    look.pinned = pinned;
    look.isNew = isNew;
    look.needsInfo = !order.sellerInfoCompleted();
    if (showsPayDriverStrip(order)) {
        const std::optional<double> cost = order.shippingCost();
        look.payDriver = cost ? u"Pay Driver · "_s + money(*cost) : u"Pay Driver"_s;
    }
    return look;
}

void OrderCard::setOrder(OrderRef order, Look look)
{
    m_order = std::move(order);
    // Order and revision are taken over even when the look is equal: the record can have changed
    // in something the card does not show.
    m_revision = m_order ? m_order->revision() : -1;
    if (look == m_look)
        return;
    // Only the strip's presence changes the height, a new amount in it does not.
    const bool resized = look.payDriver.has_value() != m_look.payDriver.has_value();
    m_look = std::move(look);
    // No widget is -1 wide, so the next texts() lays everything out again.
    m_texts.width = -1;
    // The texts are painted, not held in labels, so this is what a screen reader gets.
    setAccessibleName(m_look.customer + u' ' + m_look.number + u' ' + m_look.statusLabel);
    if (resized)
        updateGeometry();
    update();
}

void OrderCard::forgetShapedLines()
{
    keptShapedLines().clear();
}

int OrderCard::heightFor(const MerchantOrderRecord &order)
{
    return orderCardHeight(showsPayDriverStrip(order));
}

QSize OrderCard::sizeHint() const
{
    return {480, orderCardHeight(m_look.payDriver.has_value())};
}

QRect OrderCard::payDriverRect() const
{
    if (!m_look.payDriver)
        return {};
    // In a card 480 wide this is x 16, y 78, 448 by 40.
    return QRect(padding, rowHeight + stripGap - padding / 2, width() - 2 * padding, stripHeight);
}

// Returns the layout kept from the last call while width and text scale are the same; a new look
// is noticed through the width setOrder resets. The offsets here repeat those of paintEvent, so
// change both together.
const OrderCard::Texts &OrderCard::texts()
{
    const qreal scale = VelkaroTheme::textScale();
    Texts &t = m_texts;
    if (t.width == width() && t.scale == scale)
        return t;
    t.width = width();
    t.scale = scale;
    t.amountFont = VelkaroTheme::font(16, 600);
    t.smallFont = VelkaroTheme::font(13, 400);
    t.nameFont = VelkaroTheme::font(16, m_look.isNew ? 700 : 600);
    t.badgeFont = VelkaroTheme::font(9, 700);
    t.stripFont = VelkaroTheme::font(14, 600);
    const ShapedLine amount = shapedLine(t.amountFont, m_look.amount);
    const ShapedLine date = shapedLine(t.smallFont, m_look.date);
    const ShapedLine badge = shapedLine(t.badgeFont, u"NEW"_s);

    const int chevronX = width() - padding - 18;
    t.amountWidth = std::max(amount.advance, date.advance);
    // The middle column ends 12 pixels before the wider of amount and date. At width 480 with an
    // amount of 70 that is 480 - 16 - 18 - 8 - 70 - 12 = 356.
    t.columnRight = chevronX - 8 - t.amountWidth - 12;
    const int x = padding + 10 + 14 + (m_look.pinned ? 18 : 0);
    t.badgeWidth = m_look.isNew ? badge.advance + 12 : 0;
    const int marks = (m_look.isNew ? t.badgeWidth + 6 : 0) + (m_look.needsInfo ? 14 : 0);
    // The name gets what the marks leave: from 356, minus x 40, minus 52 for a badge of 32 and the
    // orange dot, 264 remain. The floor of 0 matters, because a negative width would make
    // shapedLine return the whole text.
    const ShapedLine name = shapedLine(t.nameFont, m_look.customer, std::max(0, t.columnRight - x - marks));
    t.nameWidth = name.advance;
    const ShapedLine number = shapedLine(t.smallFont, m_look.number + u"  •  "_s);
    t.numberWidth = number.advance;
    const int statusWidth = t.columnRight - padding - 24 - t.numberWidth;

    t.amount = amount.prepared;
    t.date = date.prepared;
    t.name = name.prepared;
    t.badge = badge.prepared;
    t.number = number.prepared;
    t.status = shapedLine(t.smallFont, m_look.statusLabel, std::max(0, statusWidth)).prepared;
    t.payDriver = shapedLine(t.stripFont, m_look.payDriver.value_or(QString())).prepared;
    return t;
}

void OrderCard::paintEvent(QPaintEvent *)
{
    const Texts &t = texts();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool light = VelkaroTheme::isLight(this);
    const QColor ink = VelkaroTheme::ink(light);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(VelkaroTheme::withAlpha(ink, light ? 0.035 : 0.08));
    VelkaroPaint::drawRoundedRect(p, box, VelkaroTheme::borderRadiusLarge, VelkaroTheme::borderRadiusLarge);

    // Half of the 76 row and not of the widget's height, so the strip below does not move the
    // texts.
    const int midY = rowHeight / 2;
    // The status dot.
    p.setBrush(m_look.statusColour);
    p.drawEllipse(QPointF(padding + 5, midY), 5, 5);

    // At the right: the amount over the date, then the chevron.
    const int chevronX = width() - padding - 18;
    const int rightX = chevronX - 8;
    p.setPen(ink);
    p.setFont(t.amountFont);
    drawAligned(p, QRect(rightX - t.amountWidth, midY - 22, t.amountWidth, 22), Qt::AlignRight, t.amount);
    if (!m_look.date.isEmpty()) {
        p.setFont(t.smallFont);
        p.setPen(VelkaroTheme::withAlpha(ink, 0.5));
        drawAligned(p, QRect(rightX - t.amountWidth, midY + 1, t.amountWidth, 20), Qt::AlignRight, t.date);
    }
    paintIcon(p, QRectF(chevronX, midY - 9, 18, 18), VelkaroIcons::chevronRight, 18, VelkaroTheme::withAlpha(ink, 0.3));

    // The middle column: customer line and number line.
    int x = padding + 10 + 14;
    if (m_look.pinned) {
        paintIcon(p, QRectF(x, midY - 22, 16, 20), VelkaroIcons::pushPin, 14, VelkaroTheme::withAlpha(ink, 0.6), -0.5);
        x += 18;
    }
    p.setFont(t.nameFont);
    p.setPen(ink);
    drawAligned(p, QRect(x, midY - 24, t.nameWidth + 1, 24), Qt::AlignLeft, t.name);
    // The marks follow the drawn name, so a short or elided name has them right behind it.
    int markX = x + t.nameWidth + 6;
    if (m_look.isNew) {
        const QRectF badge(markX, midY - 19, t.badgeWidth, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(light ? QColor(0x1C, 0x1C, 0x1E) : QColor(0x3A, 0x3A, 0x3C));
        VelkaroPaint::drawRoundedRect(p, badge, 4, 4);
        p.setPen(Qt::white);
        p.setFont(t.badgeFont);
        drawAligned(p, badge, Qt::AlignHCenter, t.badge);
        markX += t.badgeWidth + 6;
    }
    if (m_look.needsInfo) {
        p.setPen(Qt::NoPen);
        p.setBrush(payOrange);
        p.drawEllipse(QPointF(markX + 4, midY - 12), 4, 4);
    }
    p.setFont(t.smallFont);
    p.setPen(VelkaroTheme::withAlpha(ink, 0.5));
    drawAligned(p, QRect(padding + 24, midY + 1, t.numberWidth, 20), Qt::AlignLeft, t.number);
    // Black status text would vanish on a dark card, so it takes the ink there.
    p.setPen(m_look.statusColour == QColor(Qt::black) && !light ? ink : m_look.statusColour);
    drawAligned(p, QRect(padding + 24 + t.numberWidth, midY + 1, t.columnRight - padding - 24 - t.numberWidth, 20),
                Qt::AlignLeft, t.status);

    if (m_look.payDriver) {
        const QRect strip = payDriverRect();
        p.setPen(Qt::NoPen);
        p.setBrush(VelkaroTheme::withAlpha(payOrange, m_stripPressed ? 0.22 : (m_stripHovered ? 0.17 : 0.12)));
        VelkaroPaint::drawRoundedRect(p, strip, VelkaroTheme::borderRadiusSmall, VelkaroTheme::borderRadiusSmall);
        paintIcon(p, QRectF(strip.left() + 12, strip.center().y() - 9, 18, 18), VelkaroIcons::creditCard, 18, payOrange);
        p.setPen(payOrange);
        p.setFont(t.stripFont);
        drawAligned(p, strip.adjusted(40, 0, -36, 0), Qt::AlignLeft, t.payDriver);
        paintIcon(p, QRectF(strip.right() - 28, strip.center().y() - 9, 18, 18), VelkaroIcons::chevronRight, 18,
                  payOrange);
    }
}

void OrderCard::mousePressEvent(QMouseEvent *event)
{
    // Presses on the strip are the card's own; everything else goes to the row around it.
    if (event->button() == Qt::LeftButton && payDriverRect().contains(event->position().toPoint())) {
        // Accepting the press makes the card the mouse grabber, so the release comes here even
        // from outside the strip.
        m_stripPressed = true;
        update();
        event->accept();
        return;
    }
    event->ignore();
}

void OrderCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_stripPressed) {
        event->ignore();
        return;
    }
    m_stripPressed = false;
    update();
    event->accept();
    // A release outside the strip cancels the press. The signal comes last, when the pressed state
    // is already cleared.
    if (payDriverRect().contains(event->position().toPoint()))
        emit payDriverPressed();
}

void OrderCard::mouseMoveEvent(QMouseEvent *event)
{
    // A card without the strip has an empty rectangle, which contains no point, so it never shows
    // hover.
    const bool over = payDriverRect().contains(event->position().toPoint());
    if (over != m_stripHovered) {
        m_stripHovered = over;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    event->ignore();
}

void OrderCard::leaveEvent(QEvent *event)
{
    // No move event comes once the pointer is outside, so the hover is dropped here.
    m_stripHovered = false;
    update();
    QWidget::leaveEvent(event);
}
