/*
 * Lays out the sheet once and redraws its variable parts from a PayDriverState. A tap on a row or
 * the pay button calls select() or pay() on that state; the state emits `changed`, and refresh()
 * writes the new cost, rows, message and button label. A `paid` signal closes the sheet with true
 * as its result. The function at the end is the way in: it asks the page's money guard whether the
 * order may have a sheet now, and only then creates state and sheet.
 */
#include "modules/ravevidi/orders/pay_driver_sheet.h"

#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/orders/pay_driver_state.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/single_flight_sheets.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;

namespace {

using AccentColors::systemOrange;

struct MethodLook {
    VelkaroIcon icon;
    QColor colour;
};

// The switch names each kind and has no default, so a compiler that warns about unhandled
// enumerators points here when a kind is added. `other` leaves the switch and gets the grey card
// below it.
MethodLook lookOf(PaymentMethodRecord::Kind kind)
{
    switch (kind) {
    case PaymentMethodRecord::Kind::card:
        return {VelkaroIcons::creditCard, QColor(0x21, 0x96, 0xF3)};
    case PaymentMethodRecord::Kind::sepaDebit:
        return {VelkaroIcons::accountBalance, QColor(0x9C, 0x27, 0xB0)};
    case PaymentMethodRecord::Kind::usBankAccount:
        return {OrderIcons::monetizationOn, QColor(0x00, 0x96, 0x88)};
    case PaymentMethodRecord::Kind::other:
        break;
    }
    return {VelkaroIcons::creditCard, QColor(0x9E, 0x9E, 0x9E)};
}

// One choice: an icon on a tinted ground, title and detail, a check mark while chosen.
QWidget *choiceRow(const MethodLook &look, const QString &title, const QString &detail, bool chosen,
                   std::function<void()> onTap, const QString &name)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconBox(look.icon, look.colour, 40, 20, 12, true));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(text(title, 14, 600));
    if (!detail.isEmpty())
        titles->addWidget(text(detail, 12, 400, std::nullopt, 0.5));
    row->addLayout(titles, 1);
    if (chosen) {
        auto *check = new VelkaroIconView(VelkaroIcons::checkCircle, 22);
        check->setColor(look.colour);
        row->addWidget(check);
    }
    // The card takes the method's own colour only while chosen; nullopt leaves the tint to
    // tintedCard's default look.
    VelkaroCard *card = tintedCard(box, chosen ? std::optional(look.colour) : std::nullopt, 0.12);
    card->setBorderRadius(14);
    card->setPadding(QMarginsF(12, 10, 12, 10));
    card->setOnTap(std::move(onTap));
    card->setObjectName(name);
    return card;
}

} // namespace

PayDriverSheet::PayDriverSheet(PayDriverState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"payDriverSheet"_s);
    // The sheet owns the state from here on, so m_state stays valid as long as the sheet does.
    // Closing the sheet deletes the state too, which is why the state's coroutines check that they
    // still have one after waiting.
    state->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconBox(VelkaroIcons::creditCard, systemOrange, 44, 22, 14));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(text(u"Pay Driver"_s, 20, 700));
    titles->addWidget(text(u"Order #"_s + state->order()->displayNumber(), 13, 400, std::nullopt, 0.5));
    head->addLayout(titles, 1);
    column->addLayout(head);

    auto *costBox = new QWidget;
    auto *costRow = new QHBoxLayout(costBox);
    costRow->setContentsMargins(0, 0, 0, 0);
    costRow->addWidget(text(u"Shipping cost"_s, 13, 400, std::nullopt, 0.5), 1);
    m_cost = text(QString(), 16, 700);
    m_cost->setObjectName(u"shippingCost"_s);
    // The amount stays on one line beside the caption, which takes the remaining width.
    m_cost->setWordWrap(false);
    costRow->addWidget(m_cost);
    column->addWidget(tintedCard(costBox));

    m_methodsCaption = text(u"Saved payment methods"_s.toUpper(), 12, 600, std::nullopt, 0.5, 0.5);
    column->addWidget(m_methodsCaption);
    m_methods = new QVBoxLayout;
    m_methods->setSpacing(8);
    column->addLayout(m_methods);
    m_message = text(QString(), 13, 500, QColor(0xFF, 0x3B, 0x30));
    m_message->setObjectName(u"payMessage"_s);
    column->addWidget(m_message);
    m_pay = new VelkaroButton;
    m_pay->setObjectName(u"payButton"_s);
    m_pay->setIcon(VelkaroIcons::checkCircle);
    m_pay->setBackgroundColor(systemOrange);
    m_pay->setForegroundColor(QColor(Qt::white));
    m_pay->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_pay);
    auto *cancel = new VelkaroButton(u"Cancel"_s, [this] { VelkaroBottomSheet::close(this); });
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);

    // The state began loading in its constructor, before these connections existed, so nobody
    // heard a change emitted until now. The refresh() at the end draws whatever it already holds.
    connect(state, &PayDriverState::changed, this, &PayDriverSheet::refresh);
    connect(state, &PayDriverState::paid, this, [this] { VelkaroBottomSheet::close(this, true); });
    refresh();
}

void PayDriverSheet::refresh()
{
    // Only a missing cost shows the dash; a cost of 0 is formatted as an amount.
    m_cost->setText(m_state->shippingCost ? AppSettings::instance().formatCurrency(*m_state->shippingCost) : u"—"_s);
    // A row may be the one being clicked: it goes once the click is over.
    while (QLayoutItem *item = m_methods->takeAt(0)) {
        // deleteLater() acts only when control is back in the event loop, so hide() takes the old
        // row off the screen at once. takeAt() hands over the layout item, and deleting that item
        // does not delete its widget.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    m_methodsCaption->setVisible(!m_state->methods.isEmpty());
    for (const PaymentMethodRecord &method : std::as_const(m_state->methods)) {
        // A method with the id "pm_7" gives "saved_pm_7", the same text that select() stores, so
        // comparing the two finds the chosen row.
        const QString choice = PayDriverState::selectionFor(method);
        m_methods->addWidget(choiceRow(lookOf(method.kind), method.label, method.detail, m_state->selection == choice,
                                       [state = m_state, choice] { state->select(choice); }, u"method_"_s + method.id));
    }
    const bool wallet = m_state->selection == PayDriverState::walletSelection;
    // The wallet row is added whatever the methods request brought, so there is a way to pay even
    // with an empty list.
    m_methods->addWidget(choiceRow({OrderIcons::monetizationOn, systemOrange}, u"Zarell Wallet"_s,
                                   u"Instant payment from your balance"_s, wallet,
                                   [state = m_state] { state->select(PayDriverState::walletSelection); },
                                   u"walletChoice"_s));
    m_message->setVisible(m_state->message.has_value());
    m_message->setText(m_state->message.value_or(QString()));
    m_pay->setLabel(wallet ? u"Pay from Zarell Wallet"_s : u"Pay with selected method"_s);
    m_pay->setLoading(m_state->busy);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. A second press during a payment ends at the busy check in pay().
    m_pay->setOnPressed([state = m_state] { state->pay(); });
}

void _payDriverShipping(const QWidget *context, OrdersPageState *page, const OrderRef &order)
{
    // One sheet per order: a second tap brings the open one forward, and none opens while its
    // payment runs (the sheet was cancelled meanwhile) or once the payment went through.
    if (!page)
        return;
    // For order 42 the key is "shipping:42". pay() takes its ticket under the same key, which is
    // how an open sheet and a running payment of one order find each other.
    const QString key = OrdersPageState::shippingPaymentKey(order->idText());
    if (SingleFlightSheets::focusOpen(page->_moneyActions, key) || !page->_moneyActions.isIdle(key))
        return;
    SheetOptions options;
    options.maxHeight = 520;
    // The state starts loading as soon as it is constructed, before the sheet is shown; it has no
    // parent until the sheet's constructor adopts it.
    SingleFlightSheets::show(page->_moneyActions, key, context, new PayDriverSheet(new PayDriverState(page, order)), options);
}
