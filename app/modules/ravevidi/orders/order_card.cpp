#include "modules/ravevidi/orders/order_card.h"

#include "modules/ravevidi/orders/order_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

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
    return rowHeight + (withStrip ? stripGap + stripHeight + padding : 0);
}

QString elided(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

} // namespace

OrderCard::OrderCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"orderCard"_s);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

OrderCard::Look OrderCard::lookOf(const MerchantOrderRecord &order, bool pinned, bool isNew)
{
    const AppSettings &settings = AppSettings::instance();
    const OrderRules::CardStatus status = OrderRules::cardStatus(order.status());
    Look look;
    look.customer = order.customerLabel(localizedText(u"customer", u"Customer"_s));
    look.number = u'#' + order.displayNumber();
    look.statusLabel = status.label;
    look.statusColour = status.colour;
    look.amount = settings.formatCurrency(order.amount());
    if (const std::optional<QString> date = order.orderDate())
        look.date = OrderRules::formatOrderDate(date);
    look.pinned = pinned;
    look.isNew = isNew;
    look.needsInfo = !order.sellerInfoCompleted();
    if (showsPayDriverStrip(order)) {
        const std::optional<double> cost = order.shippingCost();
        look.payDriver = cost ? u"Pay Driver · "_s + settings.formatCurrency(*cost) : u"Pay Driver"_s;
    }
    return look;
}

void OrderCard::setOrder(OrderRef order, Look look)
{
    m_order = std::move(order);
    m_revision = m_order ? m_order->revision() : -1;
    if (look == m_look)
        return;
    const bool resized = look.payDriver.has_value() != m_look.payDriver.has_value();
    m_look = std::move(look);
    setAccessibleName(m_look.customer + u' ' + m_look.number + u' ' + m_look.statusLabel);
    if (resized)
        updateGeometry();
    update();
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
    return QRect(padding, rowHeight + stripGap - padding / 2, width() - 2 * padding, stripHeight);
}

void OrderCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool light = VelkaroTheme::isLight(this);
    const QColor ink = VelkaroTheme::ink(light);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(VelkaroTheme::withAlpha(ink, light ? 0.035 : 0.08));
    VelkaroPaint::drawRoundedRect(p, box, VelkaroTheme::borderRadiusLarge, VelkaroTheme::borderRadiusLarge);

    const int midY = rowHeight / 2;
    // The status dot.
    p.setBrush(m_look.statusColour);
    p.drawEllipse(QPointF(padding + 5, midY), 5, 5);

    // At the right: the amount over the date, then the chevron.
    const QFont amountFont = VelkaroTheme::font(16, 600);
    const QFont smallFont = VelkaroTheme::font(13, 400);
    const int chevronX = width() - padding - 18;
    const int amountWidth = std::max(QFontMetrics(amountFont).horizontalAdvance(m_look.amount),
                                     QFontMetrics(smallFont).horizontalAdvance(m_look.date));
    const int rightX = chevronX - 8;
    p.setPen(ink);
    p.setFont(amountFont);
    p.drawText(QRect(rightX - amountWidth, midY - 22, amountWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
               m_look.amount);
    if (!m_look.date.isEmpty()) {
        p.setFont(smallFont);
        p.setPen(VelkaroTheme::withAlpha(ink, 0.5));
        p.drawText(QRect(rightX - amountWidth, midY + 1, amountWidth, 20), Qt::AlignRight | Qt::AlignVCenter,
                   m_look.date);
    }
    paintIcon(p, QRectF(chevronX, midY - 9, 18, 18), VelkaroIcons::chevronRight, 18, VelkaroTheme::withAlpha(ink, 0.3));

    // The middle column: customer line and number line.
    int x = padding + 10 + 14;
    const int columnRight = rightX - amountWidth - 12;
    if (m_look.pinned) {
        paintIcon(p, QRectF(x, midY - 22, 16, 20), VelkaroIcons::pushPin, 14, VelkaroTheme::withAlpha(ink, 0.6), -0.5);
        x += 18;
    }
    const QFont nameFont = VelkaroTheme::font(16, m_look.isNew ? 700 : 600);
    const QFont badgeFont = VelkaroTheme::font(9, 700);
    const int badgeWidth = m_look.isNew ? QFontMetrics(badgeFont).horizontalAdvance(u"NEW"_s) + 12 : 0;
    const int marks = (m_look.isNew ? badgeWidth + 6 : 0) + (m_look.needsInfo ? 14 : 0);
    const QString name = elided(nameFont, m_look.customer, columnRight - x - marks);
    p.setFont(nameFont);
    p.setPen(ink);
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(name);
    p.drawText(QRect(x, midY - 24, nameWidth + 1, 24), Qt::AlignLeft | Qt::AlignVCenter, name);
    int markX = x + nameWidth + 6;
    if (m_look.isNew) {
        const QRectF badge(markX, midY - 19, badgeWidth, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(light ? QColor(0x1C, 0x1C, 0x1E) : QColor(0x3A, 0x3A, 0x3C));
        VelkaroPaint::drawRoundedRect(p, badge, 4, 4);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(badge, Qt::AlignCenter, u"NEW"_s);
        markX += badgeWidth + 6;
    }
    if (m_look.needsInfo) {
        p.setPen(Qt::NoPen);
        p.setBrush(payOrange);
        p.drawEllipse(QPointF(markX + 4, midY - 12), 4, 4);
    }
    p.setFont(smallFont);
    const QString number = m_look.number + u"  •  "_s;
    const int numberWidth = QFontMetrics(smallFont).horizontalAdvance(number);
    p.setPen(VelkaroTheme::withAlpha(ink, 0.5));
    p.drawText(QRect(padding + 24, midY + 1, numberWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, number);
    p.setPen(m_look.statusColour == QColor(Qt::black) && !light ? ink : m_look.statusColour);
    p.drawText(QRect(padding + 24 + numberWidth, midY + 1, columnRight - padding - 24 - numberWidth, 20),
               Qt::AlignLeft | Qt::AlignVCenter,
               elided(smallFont, m_look.statusLabel, columnRight - padding - 24 - numberWidth));

    if (m_look.payDriver) {
        const QRect strip = payDriverRect();
        p.setPen(Qt::NoPen);
        p.setBrush(VelkaroTheme::withAlpha(payOrange, m_stripPressed ? 0.22 : (m_stripHovered ? 0.17 : 0.12)));
        VelkaroPaint::drawRoundedRect(p, strip, VelkaroTheme::borderRadiusSmall, VelkaroTheme::borderRadiusSmall);
        paintIcon(p, QRectF(strip.left() + 12, strip.center().y() - 9, 18, 18), VelkaroIcons::creditCard, 18, payOrange);
        p.setPen(payOrange);
        p.setFont(VelkaroTheme::font(14, 600));
        p.drawText(strip.adjusted(40, 0, -36, 0), Qt::AlignLeft | Qt::AlignVCenter, *m_look.payDriver);
        paintIcon(p, QRectF(strip.right() - 28, strip.center().y() - 9, 18, 18), VelkaroIcons::chevronRight, 18,
                  payOrange);
    }
}

void OrderCard::mousePressEvent(QMouseEvent *event)
{
    // Presses on the strip are the card's own; everything else goes to the row around it.
    if (event->button() == Qt::LeftButton && payDriverRect().contains(event->position().toPoint())) {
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
    if (payDriverRect().contains(event->position().toPoint()))
        emit payDriverPressed();
}

void OrderCard::mouseMoveEvent(QMouseEvent *event)
{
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
    m_stripHovered = false;
    update();
    QWidget::leaveEvent(event);
}
