/*
 * Turns order records into finished widget trees, one function per section of the order details.
 * The record sections gather info rows and hand them to buildDetailSection, which stacks them in a
 * tinted card under a heading; the total, progress and pickup code blocks lay out their own
 * content from the same small pieces, text, tintedCard, iconBox and noteRow. No state is kept
 * between calls: a widget shows the values passed when it was built, so a changed record needs its
 * section built again. Colours that follow the theme are given as callbacks taking a widget, while
 * fixed colours are captured by value.
 */
#include "modules/ravevidi/orders/order_sections.h"

#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace OrderSections {

namespace {

using AccentColors::green;
using AccentColors::blue;

// A flat wrapping row of chips.
QWidget *chip(VelkaroIcon icon, const QString &label, QColor colour)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *glyph = new VelkaroIconView(icon, 16);
    glyph->setColor(colour);
    row->addWidget(glyph);
    // Both text and tintedCard are declared in the header, which is what lets this helper call
    // them ahead of their definitions further down.
    row->addWidget(text(label, 13, 600, colour));
    return tintedCard(box, colour, 0.12);
}

} // namespace

// The style is a callback rather than a value, so the ink colour can be worked out from the widget
// it is asked for. Everything is captured by copy because the callback outlives this call.
// Wrapping is on by default; a caller that needs a single line turns it off afterwards, as
// buildTotalCard does.
VelkaroText *text(const QString &content, qreal size, int weight, std::optional<QColor> colour, qreal opacity,
                  qreal letterSpacing)
{
    auto *label = new VelkaroText(content, [=](const QWidget *context) {
        VelkaroTextStyle style;
        style.size = size;
        style.weight = weight;
        style.letterSpacing = letterSpacing;
        // A given colour wins outright and opacity is then ignored. Opacity counts only for the
        // theme ink, as in the 0.5 subtitle of noteRow.
        style.color = colour ? *colour : VelkaroTheme::inkAt(context, opacity);
        return style;
    });
    label->setWordWrap(true);
    return label;
}

// The alpha is used only together with a colour; without one the card falls back to a faint theme
// ink and the argument has no effect.
VelkaroCard *tintedCard(QWidget *content, std::optional<QColor> colour, qreal alpha)
{
    auto *card = new VelkaroCard(content);
    if (colour) {
        const QColor tint = VelkaroTheme::withAlpha(*colour, alpha);
        card->setBackground([tint](const QWidget *) { return tint; });
    } else {
        // The ink is looked up inside the callback, so the light or dark choice follows the widget
        // it is called with: 0.035 on a light theme, 0.08 on a dark one.
        card->setBackground([](const QWidget *c) { return VelkaroTheme::inkAt(c, VelkaroTheme::isLight(c) ? 0.035 : 0.08); });
    }
    return card;
}

QWidget *iconBox(VelkaroIcon icon, QColor colour, qreal side, qreal glyph, qreal radius, bool tinted)
{
    auto *view = new VelkaroIconView(icon, glyph);
    view->setColor(tinted ? colour : QColor(Qt::white));
    // The ground is worked out once and captured, so it stays the same whatever the theme. A
    // tinted box uses the colour at 0.15 under a glyph of the full colour.
    const QColor ground = tinted ? VelkaroTheme::withAlpha(colour, 0.15) : colour;
    view->setBox(side, radius, [ground](const QWidget *) { return ground; });
    // The fixed size drops any fraction of the side, so 24.5 would give a 24 pixel widget while
    // setBox still receives 24.5. Whole sides keep the two equal.
    view->setFixedSize(int(side), int(side));
    return view;
}

QWidget *noteRow(VelkaroIcon icon, QColor colour, const QString &title, const QString &subtitle)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Top alignment keeps the icon level with the title when a long subtitle wraps over several
    // lines.
    row->addWidget(iconBox(icon, colour), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(title, 15, 700));
    // An empty subtitle adds no label at all, so the title is not left with a blank line and its
    // spacing beneath it.
    if (!subtitle.isEmpty())
        column->addWidget(text(subtitle, 13, 400, std::nullopt, 0.5));
    row->addLayout(column, 1);
    return box;
}

// The rows become children of the card's body once they enter its layout, so the caller gives them
// up and must not put the same widget into a second section. An empty list is accepted and yields
// the heading above a card without rows.
QWidget *buildDetailSection(const QString &title, const QList<QWidget *> &rows)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new VelkaroSectionHeader(title);
    header->setTitleStyle([](const QWidget *c) { return VelkaroTheme::titleSmall(c); });
    column->addWidget(header);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The divider goes in front of each row except the first, so three rows get two dividers
        // and none trails at the end.
        if (i > 0)
            list->addWidget(new VelkaroDivider);
        list->addWidget(rows[i]);
    }
    VelkaroCard *card = tintedCard(body);
    card->setPadding(QMarginsF(4, 4, 4, 4));
    column->addWidget(card);
    return section;
}

VelkaroListTile *buildInfoDisplayRow(const QString &label, const QString &value, VelkaroIcon icon)
{
    auto *tile = new VelkaroListTile(value);
    tile->setSubtitle(label);
    tile->setIcon(icon);
    // Info rows share this one object name, so a lookup by name within a section can match several
    // of them; tell them apart by their title or subtitle.
    tile->setObjectName(u"infoRow"_s);
    return tile;
}

QWidget *buildCustomerSection(const MerchantOrderRecord &shown)
{
    const OrderAddress address = shown.deliveryAddress();
    // The name row is added unconditionally, with the translated word for customer passed along as
    // the label's fallback. Email and phone get a row only when they hold text.
    QList<QWidget *> rows{buildInfoDisplayRow(localizedText(u"name", u"Name"_s),
                                              shown.customerLabel(localizedText(u"customer", u"Customer"_s)), VelkaroIcons::person)};
    if (!address.email.isEmpty())
        rows << buildInfoDisplayRow(localizedText(u"email", u"Email"_s), address.email, VelkaroIcons::email);
    if (!address.phone.isEmpty())
        rows << buildInfoDisplayRow(localizedText(u"phone", u"Phone"_s), address.phone, OrderIcons::phone);
    QWidget *section = buildDetailSection(localizedText(u"customerInformation", u"Customer Information"_s), rows);
    section->setObjectName(u"customerSection"_s);
    return section;
}

QWidget *buildDeliverySection(const MerchantOrderRecord &shown, const std::optional<QString> &orderDate)
{
    const QString address = shown.deliveryAddress().address;
    QList<QWidget *> rows{buildInfoDisplayRow(localizedText(u"address", u"Address"_s),
                                              address.isEmpty() ? localizedText(u"naValue", u"N/A"_s) : address,
                                              OrderIcons::locationOn)};
    // The test is whether a date was passed, not whether it has text: an optional holding an empty
    // string still gets its row. The address row above stays in either case and shows N/A when
    // empty.
    if (orderDate)
        rows << buildInfoDisplayRow(localizedText(u"orderDate", u"Order Date"_s), OrderRules::formatOrderDate(orderDate),
                                    VelkaroIcons::calendarToday);
    QWidget *section = buildDetailSection(localizedText(u"deliveryInformation", u"Delivery Information"_s), rows);
    section->setObjectName(u"deliverySection"_s);
    return section;
}

// Two sources meet here: the items supply the pickup locations, while the opened order supplies
// the shipping type and delivery time. Either may contribute nothing, and the section is still
// returned with its heading.
QWidget *buildPickupSection(const QList<OrderItemRecord> &items, const MerchantOrderRecord &opened)
{
    QList<QWidget *> rows;
    for (const OrderItemRecord &item : items) {
        // Each item with a pickup address gets its own row, without merging, so two items
        // collected at the same place produce two rows.
        if (!item.pickupAddress().isEmpty())
            rows << buildInfoDisplayRow(localizedText(u"pickupLocation", u"Pickup Location"_s), item.pickupLine(),
                                        VelkaroIcons::shoppingBag);
    }
    // The choice of key depends on presence, not content. When shipping_type exists but is empty,
    // shippingType is not consulted and the shipping chip is left out.
    const QString shipping = opened.fields().contains("shipping_type"_L1) ? opened.textOf(u"shipping_type")
                                                                          : opened.textOf(u"shippingType");
    const QString days = opened.textOf(u"delivery_time");
    // The chip row is created only if at least one chip will go in it; otherwise
    // buildDetailSection would draw a divider and an empty row. A delivery time of 3 with no
    // shipping type gives the single chip "3 days" in English.
    if (!shipping.isEmpty() || !days.isEmpty()) {
        auto *chips = new QWidget;
        auto *row = new QHBoxLayout(chips);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        if (!shipping.isEmpty())
            row->addWidget(chip(VelkaroIcons::localShipping, shipping, blue));
        if (!days.isEmpty())
            row->addWidget(chip(OrderIcons::schedule, days + u' ' + localizedText(u"daysUnit", u"days"_s), green));
        // The stretch takes up the spare width, so the chips keep their natural size at the
        // leading edge.
        row->addStretch();
        rows << chips;
    }
    QWidget *section = buildDetailSection(localizedText(u"pickupInformation", u"Pickup Information"_s), rows);
    section->setObjectName(u"pickupSection"_s);
    return section;
}

QWidget *buildItemsSection(const QList<OrderItemRecord> &items)
{
    QList<QWidget *> rows;
    for (const OrderItemRecord &item : items) {
        // The price is shown as the item records it, after the quantity and without multiplying
        // the two: a quantity of 2 reads "2x - " followed by the formatted item price.
        rows << buildInfoDisplayRow(item.name(),
                                    item.quantity() + u"x - "_s + AppSettings::instance().formatCurrency(item.price()),
                                    VelkaroIcons::shoppingBag);
    }
    QWidget *section = buildDetailSection(localizedText(u"orderItems", u"Order Items"_s), rows);
    section->setObjectName(u"itemsSection"_s);
    return section;
}

QWidget *buildTotalCard(const MerchantOrderRecord &shown)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text(localizedText(u"totalAmount", u"Total Amount"_s), 16, 600));
    row->addStretch();
    VelkaroText *amount = text(AppSettings::instance().formatCurrency(shown.amount()), 20, 800, green);
    amount->setObjectName(u"totalAmount"_s);
    // Undoes the wrapping that text switches on, so a long amount is not broken across two lines
    // beside its caption.
    amount->setWordWrap(false);
    row->addWidget(amount);
    VelkaroCard *card = tintedCard(box, green, 0.12);
    card->setObjectName(u"totalCard"_s);
    return card;
}

// The comparison is exact and case-sensitive, so callers should pass the status in lower case. Any
// other status, the empty one included, counts as step 0.
int progressStep(const QString &status)
{
    if (status == "ready_for_pickup"_L1)
        return 1;
    if (status == "picked_up"_L1)
        return 2;
    if (status == "delivered"_L1 || status == "completed"_L1)
        return 3;
    return 0;
}

QWidget *buildOrderProgressBar(const QString &status)
{
    struct Step {
        QString label;
        VelkaroIcon icon;
    };
    const QList<Step> steps{{u"Paid"_s, VelkaroIcons::creditCard},
                            {u"Ready"_s, VelkaroIcons::shoppingBag},
                            {u"Picked Up"_s, VelkaroIcons::inventory},
                            {u"Delivered"_s, VelkaroIcons::checkCircle}};
    const int current = progressStep(status);
    auto *box = new QWidget;
    box->setObjectName(u"orderProgress"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The index starts at 0 and the text counts from 1, with the current step included: picked_up
    // is index 2 and reads "3 of 4 steps completed".
    column->addWidget(noteRow(OrderIcons::trendingUp, green, localizedText(u"orderProgress", u"Order Progress"_s),
                              QString::number(current + 1) + u" of "_s + QString::number(steps.size())
                                  + u" steps completed"_s));
    // The track with its fill, as a fraction of the width.
    auto *track = new QWidget;
    track->setFixedHeight(6);
    const double fraction = double(current + 1) / double(steps.size());
    auto *trackRow = new QHBoxLayout(track);
    trackRow->setContentsMargins(0, 0, 0, 0);
    trackRow->setSpacing(0);
    auto *fill = new QWidget;
    // A plain QWidget paints its palette's Window colour only with this switched on; without it
    // the fill would be invisible.
    fill->setAutoFillBackground(true);
    QPalette fillPalette = fill->palette();
    fillPalette.setColor(QPalette::Window, green);
    fill->setPalette(fillPalette);
    // The two stretch factors share out 100 parts. For ready_for_pickup the index is 1, the
    // fraction 2/4, and the fill and the empty rest get 50 each; for delivered they get 100 and 0.
    trackRow->addWidget(fill, int(fraction * 100));
    trackRow->addStretch(100 - int(fraction * 100));
    column->addWidget(track);
    for (int i = 0; i < steps.size(); ++i) {
        // Steps before the current one are done, the one at the index is now, and later ones are
        // neither. With ready_for_pickup, Paid is done, Ready is current, and the last two stay
        // unlit with no second line and no trailing mark.
        const bool done = i < current;
        const bool now = i == current;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *mark = new VelkaroIconView(done ? VelkaroIcons::check : steps[i].icon, 16);
        const bool lit = done || now;
        mark->setColorRole([lit](const QWidget *c) { return lit ? QColor(Qt::white) : VelkaroTheme::surfaceColor(c); });
        mark->setBox(32, 16, [lit](const QWidget *c) { return lit ? green : VelkaroTheme::inkAt(c, 0.8); });
        mark->setFixedSize(32, 32);
        line->addWidget(mark);
        auto *labels = new QVBoxLayout;
        labels->setSpacing(0);
        labels->addWidget(text(steps[i].label, 14, now ? 700 : 500));
        if (now)
            labels->addWidget(text(localizedText(u"currentStep", u"Current step"_s), 12, 500, green));
        else if (done)
            labels->addWidget(text(localizedText(u"completedLabel", u"Completed"_s), 12, 500, green));
        line->addLayout(labels, 1);
        if (done)
            line->addWidget(text(u"✓"_s, 13, 700, green));
        else if (now)
            line->addWidget(iconBox(OrderIcons::arrowForward, green, 24, 14, 12));
        column->addWidget(row);
    }
    // The object name orderProgress sits on the inner box, not on the card returned here, so a
    // lookup by that name finds the card's content.
    VelkaroCard *card = tintedCard(box);
    return card;
}

QWidget *buildSecurityCodeSection(const MerchantOrderRecord &opened)
{
    auto *box = new QWidget;
    box->setObjectName(u"pickupCode"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(noteRow(OrderIcons::cropFree, green, localizedText(u"pickupCode", u"Pickup Code"_s),
                              localizedText(u"showToCustomerForVerification", u"Show to customer for verification"_s)));
    // The raw value is fetched first because its JSON type tells a missing or null code from one
    // that is there but reads as empty text, which the two checks below treat differently.
    const QJsonValue raw = opened.fields().contains("security_code"_L1) ? opened.value(u"security_code")
                                                                       : opened.value(u"securityCode");
    // Without a code value the card holds only the note row. A value whose text is empty still
    // gets the green code box, but no QR.
    if (!raw.isUndefined() && !raw.isNull()) {
        const QString code = opened.fields().contains("security_code"_L1) ? opened.textOf(u"security_code")
                                                                         : opened.textOf(u"securityCode");
        auto *codeBox = new QWidget;
        auto *codeColumn = new QVBoxLayout(codeBox);
        codeColumn->setContentsMargins(0, 0, 0, 0);
        codeColumn->addWidget(text(localizedText(u"securityCode", u"Security Code"_s), 13, 500, QColor(Qt::white)));
        // The opacity of 1 has no effect beside a fixed colour; it is passed only to reach the
        // letter spacing of 4 that sets the characters apart.
        VelkaroText *codeText = text(code, 28, 800, QColor(Qt::white), 1, 4);
        codeText->setObjectName(u"securityCodeText"_s);
        codeColumn->addWidget(codeText);
        VelkaroCard *codeCard = tintedCard(codeBox, green, 1.0);
        column->addWidget(codeCard);
        if (!code.isEmpty()) {
            auto *qrColumn = new QWidget;
            auto *qrLayout = new QVBoxLayout(qrColumn);
            qrLayout->setContentsMargins(0, 0, 0, 0);
            qrLayout->setSpacing(10);
            auto *qr = new QrCodeView;
            qr->setObjectName(u"pickupQr"_s);
            qr->setText(code);
            qr->setFixedSize(220, 220);
            qrLayout->addWidget(qr, 0, Qt::AlignHCenter);
            auto *pill = new QWidget;
            auto *pillRow = new QHBoxLayout(pill);
            pillRow->setContentsMargins(0, 0, 0, 0);
            auto *hand = new VelkaroIconView(OrderIcons::touchApp, 14);
            hand->setColor(green);
            pillRow->addWidget(hand);
            pillRow->addWidget(text(localizedText(u"tapToEnlarge", u"Tap to enlarge"_s), 12, 600, green));
            VelkaroCard *pillCard = tintedCard(pill, green, 0.12);
            pillCard->setBorderRadius(20);
            pillCard->setPadding(QMarginsF(12, 6, 12, 6));
            qrLayout->addWidget(pillCard, 0, Qt::AlignHCenter);
            auto *tap = new VelkaroTap(qrColumn);
            tap->setObjectName(u"enlargeQr"_s);
            // The code is captured by copy because the handler runs long after this function has
            // returned. The tap widget itself serves as the context from which the sheet is shown.
            tap->setOnTap([tap, code] { _showQRCodeFullScreen(tap, code); });
            column->addWidget(tap, 0, Qt::AlignHCenter);
        }
    }
    return tintedCard(box);
}

void _showQRCodeFullScreen(const QWidget *context, const QString &code)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"enlargedQr"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(16);
    column->addWidget(new DragHandle(sheet));
    auto *head = new QHBoxLayout;
    auto *icon = new VelkaroIconView(OrderIcons::cropFree, 22);
    head->addWidget(icon);
    head->addWidget(text(localizedText(u"pickupSecurityCode", u"Pickup Security Code"_s), 20, 700), 1);
    column->addLayout(head);
    // This is a second QR view built from the same text, drawn at 300 pixels instead of the 220 in
    // the section, so the two widgets do not depend on each other.
    auto *qr = new QrCodeView;
    qr->setText(code);
    qr->setFixedSize(300, 300);
    column->addWidget(qr, 0, Qt::AlignHCenter);
    column->addWidget(text(localizedText(u"showThisCodeToDriver", u"Show this code to the driver"_s), 14, 500, std::nullopt, 0.6));
    VelkaroBottomSheet::show(context, sheet);
}

} // namespace OrderSections
