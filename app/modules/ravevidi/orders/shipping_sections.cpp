/*
 * Builds the widgets with which a seller gives up platform delivery for an order, and the card
 * shown once the goods are sent. Control starts at the switch on the method card: turning it off
 * opens a confirmation sheet, the sheet closes with true or false, and only true leads to
 * switchToSelfShipping on the details state. The waiting card takes no state and lays out fixed
 * texts. Nothing here changes an order directly; the widgets report a choice and the details state
 * acts on it.
 */
#include "modules/ravevidi/orders/shipping_sections.h"

#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_switch.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;

namespace {

using AccentColors::green;
using AccentColors::orange;
using AccentColors::blue;

// The message has a stretch of 1 and takes the width the icon leaves. The icon is aligned to the
// top, so it stays beside the first line when a long translation wraps. One colour serves both the
// icon and the faint tint of the card.
QWidget *infoCard(VelkaroIcon icon, QColor colour, const QString &message)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconBox(icon, colour, 28, 20, 8, true), 0, Qt::AlignTop);
    row->addWidget(text(message, 13, 500), 1);
    return tintedCard(box, colour, 0.12);
}

// A numbered step of the confirmation sheet.
QWidget *step(const QString &number, QColor colour, const QString &title, const QString &description)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    VelkaroText *digit = text(number, 13, 700, QColor(Qt::white));
    digit->setAlignment(Qt::AlignCenter);
    digit->setFixedSize(28, 28);
    // A radius of 14 on a 28 by 28 label gives a full circle. This holds only while the card's
    // padding is zero, because padding would make the card larger than the label and leave a
    // rounded square.
    VelkaroCard *circle = tintedCard(digit, colour, 1.0);
    circle->setBorderRadius(14);
    circle->setPadding(QMarginsF());
    row->addWidget(circle, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(title, 15, 700));
    column->addWidget(text(description, 13, 400, std::nullopt, 0.6));
    row->addLayout(column, 1);
    return box;
}

// The sheet that spells out what self-shipping means; closes with true for "yes".
QWidget *selfShippingConfirmation()
{
    // The sheet only collects the answer and performs no switch itself. Its result is the value
    // passed to VelkaroBottomSheet::close, which the continuation in buildShippingMethodCard
    // reads.
    auto *sheet = new QWidget;
    sheet->setObjectName(u"selfShipConfirmation"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(16);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconBox(VelkaroIcons::inventory, orange, 44, 22, 12));
    auto *titles = new QVBoxLayout;
    titles->addWidget(text(localizedText(u"selfShipTitle", u"Self-Managed Shipping"_s), 22, 700, std::nullopt, 1, -0.4));
    titles->addWidget(text(localizedText(u"selfShipSubtitle", u"Without Rovento Driver"_s), 13, 400, std::nullopt, 0.5));
    head->addLayout(titles, 1);
    column->addLayout(head);
    column->addWidget(infoCard(VelkaroIcons::info, blue,
                               localizedText(u"selfShipPlatformNote", u"Penvira withdraws from this order. As a SaaS platform, "
                                                           "we take no responsibility for shipping or delivery."_s)));
    auto *steps = new QWidget;
    auto *list = new QVBoxLayout(steps);
    // Margins and spacing are zero because each step brings its own, 12 at the sides and 10 above
    // and below. With the zero padding of the card around the list, the dividers get the whole
    // width of the card.
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(step(u"1"_s, orange, localizedText(u"selfShipStep1Title", u"You ship the goods"_s),
                         localizedText(u"selfShipStep1Desc", u"Pack and send the order directly to the buyer – using a shipping "
                                                  "provider of your choice."_s)));
    list->addWidget(new VelkaroDivider);
    list->addWidget(step(u"2"_s, orange, localizedText(u"selfShipStep2Title", u"Buyer & seller agree"_s),
                         localizedText(u"selfShipStep2Desc", u"Coordinate shipping details, tracking number and delivery "
                                                  "timeframe directly with each other via the messages feature."_s)));
    list->addWidget(new VelkaroDivider);
    list->addWidget(step(u"3"_s, green, localizedText(u"selfShipStep3Title", u"Buyer confirms receipt"_s),
                         localizedText(u"selfShipStep3Desc", u"Once the goods arrive, the buyer confirms receipt in the app. "
                                                  "Only then is the order considered complete."_s)));
    VelkaroCard *stepsCard = tintedCard(steps);
    stepsCard->setPadding(QMarginsF());
    column->addWidget(stepsCard);
    column->addWidget(infoCard(VelkaroIcons::warning, orange,
                               localizedText(u"selfShipWarning", u"This action cannot be undone. No Rovento driver will be notified."_s)));
    auto *yes = new VelkaroButton(localizedText(u"selfShipConfirmButton", u"Yes, I'll ship it myself"_s));
    yes->setObjectName(u"confirmSelfShip"_s);
    yes->setIcon(VelkaroIcons::check);
    yes->setBackgroundColor(orange);
    yes->setForegroundColor(QColor(Qt::white));
    yes->setButtonWidth(VelkaroButton::fullWidth);
    // Capturing the bare pointer is enough: adding the button to the sheet's layout makes it a
    // child of the sheet, so the button and this handler do not outlive it.
    yes->setOnPressed([sheet] { VelkaroBottomSheet::close(sheet, true); });
    column->addWidget(yes);
    auto *no = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s));
    no->setObjectName(u"cancelSelfShip"_s);
    no->setSecondary(true);
    no->setButtonWidth(VelkaroButton::fullWidth);
    // Cancel reports an explicit false. The caller compares the result with true, so this leaves
    // the order as it is.
    no->setOnPressed([sheet] { VelkaroBottomSheet::close(sheet, false); });
    column->addWidget(no);
    return sheet;
}

} // namespace

// Builds the card from the state as it is now. The card does not connect to later changes, so a
// change in the sections or in a running switch shows only on a newly built card.
QWidget *buildShippingMethodCard(OrderDetailsState *state)
{
    const OrderDetailsState::Sections sections = state->sections();
    auto *tile = new VelkaroListTile(localizedText(u"shippingMethod", u"Shipping Method"_s));
    tile->setObjectName(u"shippingMethod"_s);
    tile->setSubtitle(localizedText(u"usingRoventoDeliveryService", u"Using Rovento delivery service"_s));
    tile->setIcon(VelkaroIcons::inventory);
    // The handlers below run long after this function returns, so they hold the state through a
    // QPointer, which turns null when the state is destroyed.
    QPointer<OrderDetailsState> guard(state);
    // The switch starts in the on position, which stands for platform delivery. Turning it off is
    // the one change the handler below reacts to.
    auto *toggle = new VelkaroSwitch(true, {}, 44);
    toggle->setObjectName(u"roventoSwitch"_s);
    // Without a handler the switch cannot open the confirmation. That is the case when the
    // sections do not allow a change and while an earlier switch is still running, so a second
    // request cannot start from a card built in that time.
    if (sections.shippingSwitchEnabled && !state->isSwitchingShipping()) {
        toggle->setOnChanged([guard, toggle](bool on) {
            // Moving to on needs no confirmation and changes nothing on the order, so it ends
            // here, as does a tap that arrives after the state is gone.
            if (on || !guard)
                return;
            Platform::haptics().mediumImpact();
            VelkaroBottomSheet::show(toggle, selfShippingConfirmation()).then(guard, [guard](const QVariant &yes) {
                // The sheet may stay open for any length of time, so the state is checked again.
                // Only a result equal to true counts: false from Cancel, or an empty QVariant,
                // does not switch the order.
                if (guard && yes == QVariant(true))
                    guard->switchToSelfShipping();
            });
        });
    }
    tile->setTrailing(toggle);
    VelkaroCard *card = tintedCard(tile);
    card->setPadding(QMarginsF(4, 4, 4, 4));
    return card;
}

// Takes neither order nor state, so the caller must decide when the card applies. The rows read as
// a progress list: the overall status, then the finished step in green, then the step still
// pending with the buyer in orange.
QWidget *_buildSelfShippedWaitingCard()
{
    auto *box = new QWidget;
    box->setObjectName(u"selfShippedWaiting"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(noteRow(VelkaroIcons::inventory, orange, localizedText(u"selfShipWaitingTitle", u"Your part is done ✓"_s),
                              localizedText(u"selfShipWaitingSubtitle", u"Waiting for buyer confirmation"_s)));
    column->addWidget(new VelkaroDivider);
    column->addWidget(noteRow(VelkaroIcons::checkCircle, green, localizedText(u"selfShipStepDoneTitle", u"Item packed & shipped"_s),
                              localizedText(u"selfShipStepDoneDesc", u"You have sent the goods on their way."_s)));
    column->addWidget(new VelkaroDivider);
    column->addWidget(noteRow(OrderIcons::schedule, orange, localizedText(u"selfShipStepPendingTitle", u"Buyer confirms receipt"_s),
                              localizedText(u"selfShipStepPendingDesc", u"Once the goods arrive, the buyer confirms receipt in the "
                                                             "app. The order will then be marked as complete."_s)));
    column->addWidget(infoCard(VelkaroIcons::info, blue,
                               localizedText(u"selfShipPenviraNote", u"Penvira has stepped back from this order. Buyer and seller "
                                                          "have agreed directly."_s)));
    return tintedCard(box);
}
