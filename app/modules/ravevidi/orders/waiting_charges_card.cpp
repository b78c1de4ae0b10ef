/*
 * Shows what the driver's waiting costs the seller and starts the payment. The card reads the
 * displayed order once; while the charge is unpaid it offers an invoice sheet and a pay button,
 * and once it is paid only the header with its pill remains. Paying runs from the button through a
 * confirmation sheet, kept to one per order by the page's _moneyActions, to payWaitingCharges on
 * the details state. The amounts come from the order's waitingChargesTotal, while the invoice rows
 * explain the time behind them.
 */
#include "modules/ravevidi/orders/waiting_charges_card.h"

#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/single_flight_sheets.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;

namespace {

const QColor darkOrange(0xE6, 0x51, 0x00);
using AccentColors::green;
using AccentColors::orange;

// The conversion drops any fraction instead of rounding, so 59.9 becomes 59.
qint64 wholeSeconds(const MerchantOrderRecord &order, QStringView key)
{
    return qint64(order.numberOf(key));
}

// Each part is cut to whole seconds before adding: 90.6 and 30.6 give 90 + 30 = 120, not 121.
// waitingInvoiceRows adds the same way, so the time on the card and the invoice's "Total Waited"
// agree.
qint64 secondsWaited(const MerchantOrderRecord &order)
{
    return wholeSeconds(order, u"seller_waiting_seconds") + wholeSeconds(order, u"buyer_waiting_seconds");
}

// The amounts on the card, the invoice and the confirmation all pass through here, so they follow
// the same currency settings.
QString money(double usd)
{
    return AppSettings::instance().formatCurrency(usd);
}

// An order without a driver name falls back to the general word for a driver, so sentences and
// rows built from this are not left with a gap.
QString driverName(const MerchantOrderRecord &order)
{
    const QString name = order.textOf(u"driver_name");
    return name.isEmpty() ? localizedText(u"driverLabel", u"Driver"_s) : name;
}

// A given ground colour makes a filled button with white text, the main action; std::nullopt makes
// a secondary one. Both take the full width they are offered, so the stretch factors of the
// surrounding row decide their proportions.
VelkaroButton *coloured(const QString &label, std::optional<QColor> ground, QString name)
{
    auto *button = new VelkaroButton(label);
    button->setObjectName(std::move(name));
    if (ground) {
        button->setBackgroundColor(*ground);
        button->setForegroundColor(QColor(Qt::white));
    } else {
        button->setSecondary(true);
    }
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setBorderRadius(12);
    return button;
}

// "Transfer to driver …": closes with true for "Pay".
QWidget *transferConfirmation(const MerchantOrderRecord &order, double amount)
{
    // No money moves in this sheet. It shows the amount it was handed when built and reports the
    // choice as its result; the card's continuation starts the transfer.
    auto *sheet = new QWidget;
    sheet->setObjectName(u"waitingTransferConfirmation"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    column->addWidget(iconBox(OrderIcons::timer, orange, 64, 36, 16, true), 0, Qt::AlignHCenter);
    VelkaroText *title = text(localizedText(u"waitingCharges", u"Waiting Charges"_s), 20, 700);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    VelkaroText *what = text(u"Transfer to driver "_s + driverName(order) + u": "_s + money(amount), 15, 600, darkOrange);
    what->setAlignment(Qt::AlignCenter);
    column->addWidget(what);
    VelkaroText *why = text(u"The driver waited beyond the free waiting time. This charge will be transferred directly "
                            "from your wallet to the driver."_s,
                            13, 400, QColor(0x8E, 0x8E, 0x93));
    why->setAlignment(Qt::AlignCenter);
    column->addWidget(why);
    auto *buttons = new QHBoxLayout;
    VelkaroButton *cancel = coloured(localizedText(u"cancel", u"Cancel"_s), std::nullopt, u"cancelTransfer"_s);
    cancel->setOnPressed([sheet] { VelkaroBottomSheet::close(sheet, false); });
    VelkaroButton *pay = coloured(u"Pay "_s + money(amount), orange, u"confirmTransfer"_s);
    pay->setOnPressed([sheet] { VelkaroBottomSheet::close(sheet, true); });
    buttons->addWidget(cancel, 1);
    // The stretch of 2 against 1 gives the pay button about twice the width of Cancel, the same
    // proportion as in the card's own button row.
    buttons->addWidget(pay, 2);
    column->addLayout(buttons);
    return sheet;
}

} // namespace

QList<QPair<QString, QString>> waitingInvoiceRows(const MerchantOrderRecord &order, QDate today)
{
    // Free time is cut to whole minutes before it is turned into seconds, so 15.9 counts as 15
    // minutes and the row shows the same figure the calculation uses.
    const qint64 free = qint64(std::trunc(order.numberOf(u"waiting_free_minutes", 15)));
    const double rate = order.numberOf(u"waiting_rate_per_hour");
    const qint64 pickup = wholeSeconds(order, u"seller_waiting_seconds");
    const qint64 delivery = wholeSeconds(order, u"buyer_waiting_seconds");
    const qint64 waited = pickup + delivery;
    // Chargeable time is the waiting beyond the free minutes. With 1200 s at pickup, 300 s at
    // delivery and 15 free minutes, 1500 - 900 leaves 600 s; with 600 s waited, -300 is raised to
    // 0. The upper limit keeps a negative free time from charging more than was waited. Its own
    // floor of 0 matters when the waited sum is negative, because std::clamp requires that the
    // lower limit does not exceed the upper one.
    const qint64 chargeable = std::clamp<qint64>(waited - free * 60, 0, std::max<qint64>(0, waited));
    QList<QPair<QString, QString>> rows{
        {u"Date"_s, today.toString(u"dd.MM.yyyy"_s)},
        {u"Driver"_s, driverName(order)},
        {localizedText(u"freeWaiting", u"Free Waiting"_s), QString::number(free) + u" min"_s},
    };
    // A leg without waiting gets no row, while the total and the chargeable time below are listed
    // even when they are zero.
    if (pickup > 0)
        rows.append({u"Pickup Waiting"_s, OrderRules::formatSeconds(pickup)});
    if (delivery > 0)
        rows.append({u"Delivery Waiting"_s, OrderRules::formatSeconds(delivery)});
    rows.append({u"Total Waited"_s, OrderRules::formatSeconds(waited)});
    rows.append({u"Chargeable Time"_s, OrderRules::formatSeconds(chargeable)});
    // A rate of zero or less is left out rather than shown as a price.
    if (rate > 0)
        rows.append({u"Rate/hr"_s, money(rate)});
    return rows;
}

void _showWaitingInvoice(const QWidget *context, const MerchantOrderRecord &order)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"waitingInvoice"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(6);
    // The choice depends on whether the order_id field exists, not on whether it holds text; id is
    // used only when the field is absent.
    const QString number = order.fields().contains("order_id"_L1) ? order.textOf(u"order_id") : order.textOf(u"id");
    column->addWidget(noteRow(VelkaroIcons::receiptLong, orange, u"Waiting Charges Invoice"_s,
                              localizedText(u"order", u"Order"_s) + u" #"_s + number));
    column->addSpacing(10);
    // The date row is the day on which the invoice is opened, not the day of the waiting. Passing
    // the date in keeps waitingInvoiceRows independent of the clock.
    for (const auto &[label, value] : waitingInvoiceRows(order, Platform::clock().now().date())) {
        auto *row = new QHBoxLayout;
        row->addWidget(text(label, 13, 400, std::nullopt, 0.54), 1);
        row->addWidget(text(value, 13, 600));
        column->addLayout(row);
    }
    column->addWidget(new VelkaroDivider(nullptr, QMarginsF(0, 16, 0, 16)));
    auto *total = new QHBoxLayout;
    total->addWidget(text(localizedText(u"totalAmount", u"Total Amount"_s), 17, 700), 1);
    // The total is taken from the order, as on the card, and not computed from the rows above. A
    // change to the row calculation therefore does not change this figure.
    VelkaroText *amount = text(money(order.waitingChargesTotal()), 22, 800, orange);
    amount->setObjectName(u"invoiceTotal"_s);
    total->addWidget(amount);
    column->addLayout(total);
    column->addSpacing(8);
    column->addWidget(text(u"This amount will be paid directly to the driver."_s, 12, 400, std::nullopt, 0.5));
    VelkaroBottomSheet::show(context, sheet);
}

QWidget *buildWaitingChargesCard(OrderDetailsState *state)
{
    // Order, amount and paid flag are read once here, and the texts below keep these values for
    // the life of the card.
    const OrderRef order = state->displayed();
    const double amount = order->waitingChargesTotal();
    const bool paid = order->waitingChargesPaid();
    auto *box = new QWidget;
    box->setObjectName(u"waitingChargesCard"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconBox(OrderIcons::timer, orange, 40, 20, 12, true));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(text(localizedText(u"waitingCharges", u"Waiting Charges"_s), 15, 700));
    titles->addWidget(text(OrderRules::formatSeconds(secondsWaited(*order)) + u" waited"_s, 12, 400, std::nullopt, 0.5));
    head->addLayout(titles, 1);
    // The pill shows the sum while it is owed and "Paid" afterwards. Word wrap is off so that a
    // narrow sheet does not break the amount over two lines.
    VelkaroText *pillText = text(paid ? u"Paid"_s : money(amount), 13, 700, QColor(Qt::white));
    pillText->setObjectName(u"waitingPill"_s);
    pillText->setWordWrap(false);
    VelkaroCard *pill = tintedCard(pillText, paid ? green : orange, 1.0);
    pill->setBorderRadius(20);
    pill->setPadding(QMarginsF(12, 5, 12, 5));
    head->addWidget(pill);
    column->addLayout(head);

    if (!paid) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        VelkaroButton *invoice = coloured(localizedText(u"invoice", u"Invoice"_s), std::nullopt, u"waitingInvoiceButton"_s);
        invoice->setIcon(OrderIcons::description);
        // The order reference is captured by value because the tap comes after this function has
        // returned. The button itself serves as the context from which the sheet is shown.
        invoice->setOnPressed([invoice, order] { _showWaitingInvoice(invoice, *order); });
        VelkaroButton *pay = coloured(u"Pay Driver · "_s + money(amount), orange, u"payWaitingCharges"_s);
        pay->setIcon(OrderIcons::arrowForward);
        pay->setLoading(state->isPayingWaitingCharges());
        QPointer<OrderDetailsState> guard(state);
        pay->setOnPressed([pay, guard, order, amount] {
            // The state or its page may be gone by the time of the tap, and the page is needed for
            // _moneyActions below.
            if (!guard || !guard->page())
                return;
            // One confirmation per order: a second tap brings the open one forward, and none
            // opens while the transfer runs or once it went through.
            SingleFlight &money = guard->page()->_moneyActions;
            // The key contains the order's id, so a confirmation or transfer for one order does
            // not block another order's.
            const QString key = OrdersPageState::waitingChargesKey(order->idText());
            // The order of the tests matters: an open confirmation is brought forward first, and
            // only then does a busy key end the tap quietly. The paid flag is read again here
            // because the one read while building may be out of date.
            if (SingleFlightSheets::focusOpen(money, key) || !money.isIdle(key) || order->waitingChargesPaid())
                return;
            SingleFlightSheets::show(money, key, pay, transferConfirmation(*order, amount)).then(guard, [guard](const QVariant &yes) {
                // Only true starts the transfer. The call passes no amount, so the sum in the
                // confirmation is for display and payWaitingCharges works from the state.
                if (guard && yes == QVariant(true))
                    guard->payWaitingCharges();
            });
        });
        buttons->addWidget(invoice, 1);
        buttons->addWidget(pay, 2);
        column->addLayout(buttons);
    }
    return tintedCard(box);
}
