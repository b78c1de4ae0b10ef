/*
 * Lists the orders of one map cluster in a scrolling column under a heading that counts them. The
 * constructor does the whole job in one pass: it turns each order into a look, gives the look to a
 * painted face, wraps the face in a tap widget and appends that to both the layout and `m_rows`,
 * so row i belongs to order i. The auction callback is asked only during this pass, while the
 * order callback is kept for later taps. A face sizes itself and paints itself in separate
 * methods, which have to agree on fonts and on which lines are present.
 */
#include "modules/rovento/pages/map_cluster_sheet.h"

#include "modules/rovento/map/map_pin_rules.h"
#include "modules/rovento/pages/driver_map_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor clusterRowRed{0xFF, 0x3B, 0x30};
const QColor clusterRowAmber{0xFF, 0xB3, 0x00};

// One order of the cluster, painted: a tinted card with the priority's icon square and the
// order's lines. Fonts come from the theme at each paint, so the text size reaches them.
class ClusterRowFace : public QWidget {
public:
    ClusterRowFace(const MapPins::ClusterRowLook &look, bool hasAuction, QWidget *parent = nullptr)
        : QWidget(parent), m_look(look), m_hasAuction(hasAuction)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The fixed vertical policy holds a row at its hinted height, so spare room in the list
        // goes to the stretch below the rows and not into the cards.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The 28 is the room `paintEvent` leaves around the text: the card is inset by 4 above and
    // below, and the text starts 10 under the card's top with 10 left at its foot.
    QSize sizeHint() const override { return QSize(320, int(std::ceil(contentHeight())) + 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool light = VelkaroTheme::isLight(this);
        const QRectF card = QRectF(rect()).adjusted(0, 4, 0, -4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.issue ? VelkaroTheme::withAlpha(clusterRowRed, 0.08)
                                      : VelkaroTheme::withAlpha(light ? QColor(Qt::white) : QColor(Qt::black), 0.8));
        VelkaroPaint::drawRoundedRect(painter, card, VelkaroTheme::borderRadiusSmall + 4,
                                      VelkaroTheme::borderRadiusSmall + 4);

        const QRectF square(card.left() + 12, card.top() + 12, 40, 40);
        const auto [from, to] = priorityColours();
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.setBrush(gradient);
        VelkaroPaint::drawRoundedRect(painter, square, 10, 10);
        paintIcon(painter, square, VelkaroIcons::inventory, 22, Qt::white);

        const QColor ink = VelkaroTheme::inkAt(this, 1);
        const QColor hint = VelkaroTheme::inkAt(this, 0.6);
        // The text column starts right of the square and stops 12 short of the card's edge: on a
        // row 320 wide, x is 12 + 40 + 12 = 64 and the width is 320 - 12 - 64 = 244.
        qreal x = square.right() + 12;
        const qreal width = card.right() - 12 - x;
        qreal y = card.top() + 10;

        QFont title = VelkaroTheme::font(15, 700);
        title.setStrikeOut(m_look.struckThrough);
        // `line` answers the y for the next line, so a part that is left out, or an empty
        // customer, lets the rest move up without a gap.
        y = line(painter, title, m_look.issue ? clusterRowRed : ink, m_look.title, x, y, width);
        if (m_hasAuction) {
            const QFont tag = VelkaroTheme::font(11, 800, 0.5);
            const qreal h = QFontMetricsF(tag).height();
            paintIcon(painter, QRectF(x, y, 14, h), DriverMapIcons::gavel, 13, clusterRowAmber);
            y = line(painter, tag, clusterRowAmber, localizedText(u"auction", u"AUCTION"_s), x + 18, y, width - 18);
        }
        QFont customer = VelkaroTheme::font(13, 500);
        customer.setStrikeOut(m_look.struckThrough);
        y = line(painter, customer, m_look.issue ? clusterRowRed : hint, m_look.customer, x, y, width);
        if (!m_look.items.isEmpty())
            y = line(painter, VelkaroTheme::font(12, 400), hint, m_look.items, x, y, width, 2);
        if (!m_look.delivery.isEmpty()) {
            const QFont font = VelkaroTheme::font(12, 400);
            const qreal h = QFontMetricsF(font).height();
            paintIcon(painter, QRectF(x, y, 14, h), DriverMapIcons::locationOn, 13, hint);
            line(painter, font, hint, m_look.delivery, x + 18, y, width - 18);
        }
    }

private:
    // The comparison is exact and case-sensitive; a priority other than these two, an empty one
    // included, gets the green pair.
    std::pair<QColor, QColor> priorityColours() const
    {
        if (m_look.priority == "urgent"_L1)
            return {QColor(0xFF, 0x3B, 0x30), QColor(0xD3, 0x2F, 0x2F)};
        if (m_look.priority == "high"_L1)
            return {QColor(0xFF, 0x95, 0x00), QColor(0xF5, 0x7C, 0x00)};
        return {QColor(0x34, 0xC7, 0x59), QColor(0x2E, 0x7D, 0x32)};
    }

    // Adds up the lines `paintEvent` draws, under the same conditions and at the same font sizes;
    // a line added there must be added here too, or the card becomes too short for it. The items
    // count as two lines even when they fit on one, and the unused height then stays at the card's
    // foot.
    qreal contentHeight() const
    {
        qreal height = QFontMetricsF(VelkaroTheme::font(15, 700)).height() + QFontMetricsF(VelkaroTheme::font(13, 500)).height();
        if (m_hasAuction)
            height += QFontMetricsF(VelkaroTheme::font(11, 800)).height();
        if (!m_look.items.isEmpty())
            height += 2 * QFontMetricsF(VelkaroTheme::font(12, 400)).height();
        if (!m_look.delivery.isEmpty())
            height += QFontMetricsF(VelkaroTheme::font(12, 400)).height();
        // The floor makes room for the icon square when the text is short: 44 + 28 gives a row 72
        // high and a card 64 high, which is the square's 40 with 12 above and below.
        return std::max(height, 44.0);
    }

    // Draws `text` from (x, y) within `width` in at most `lines` lines; answers the next line's y.
    static qreal line(QPainter &painter, const QFont &font, const QColor &colour, const QString &text, qreal x, qreal y,
                      qreal width, int lines = 1)
    {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(colour);
        QString rest = text;
        for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
            const bool last = i == lines - 1;
            // Only the last permitted line is elided. An earlier line that fits takes the whole
            // rest, which empties `rest` and ends the loop.
            QString shown = last ? metrics.elidedText(rest, Qt::ElideRight, width) : rest;
            if (!last && metrics.horizontalAdvance(shown) > width) {
                int cut = int(shown.size());
                // Shortens the line one character at a time until it fits, then goes back to the
                // last blank. If "12 pallets of ti" is what fits of "12 pallets of tiles", the
                // blank at index 13 gives "12 pallets of" and leaves "tiles" for the next line. A
                // word too long for the width is cut inside, and at least one character is taken.
                while (cut > 1 && metrics.horizontalAdvance(shown.left(cut)) > width)
                    --cut;
                const int blank = int(shown.left(cut).lastIndexOf(u' '));
                shown = shown.left(blank > 0 ? blank : cut);
            }
            painter.drawText(QRectF(x, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
            rest = rest.mid(shown.size()).trimmed();
            y += metrics.height();
        }
        return y;
    }

    MapPins::ClusterRowLook m_look;
    bool m_hasAuction;
};

} // namespace

MapClusterSheet::MapClusterSheet(const QList<QJsonObject> &orders, std::function<void(const QJsonObject &)> onOrder,
                                 std::function<bool(const QJsonObject &)> hasAuction, QWidget *parent)
    : QWidget(parent), m_orders(orders)
{
    setObjectName(u"mapClusterSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(new DragHandle(this));

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new VelkaroIconView(DriverMapIcons::group, 26, this);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new VelkaroText(localizedText(u"clusteredOrders", u"Clustered Orders"_s), VelkaroText::inkStyle(20, 800), this));
    auto *count = new VelkaroText(QString::number(orders.size()) + u" orders in this area"_s, VelkaroText::inkStyle(13, 500, 0.6), this);
    count->setObjectName(u"mapClusterCount"_s);
    titles->addWidget(count);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    for (const QJsonObject &order : orders) {
        const MapPins::ClusterRowLook look = MapPins::clusterRowLook(order);
        // An empty `hasAuction` counts as no auction; testing it first matters because calling an
        // empty `std::function` throws.
        auto *tap = new VelkaroTap(new ClusterRowFace(look, hasAuction && hasAuction(order)), list);
        tap->setObjectName(u"mapClusterRow"_s);
        if (look.tappable) {
            // The callback and the order are captured by value, since the tap comes long after the
            // constructor's references have ended.
            tap->setOnTap([onOrder, order] {
                if (onOrder)
                    onOrder(order);
            });
        } else {
            // No tap handler is set on this branch. The widget takes ownership of the effect,
            // which fades the face along with it.
            auto *dim = new QGraphicsOpacityEffect(tap);
            dim->setOpacity(0.5);
            tap->setGraphicsEffect(dim);
        }
        rows->addWidget(tap);
        m_rows << tap;
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    // The list already has its layout and rows at this point, as `QScrollArea` requires, and from
    // here on the scroll area owns it.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}
