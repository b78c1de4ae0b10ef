/*
 * Takes a merchant from the manual payout sheet through confirmation to the payout request. The
 * manual sheet shows the balance, fee and net amount, and its button closes it and starts
 * `processInstantPayout`, which checks the token and the payout rules, asks for a yes, sends the
 * request and reloads the earnings. One key in the page's money actions guards both the sheet and
 * the running payout. The flow suspends several times, and the page may be destroyed meanwhile, so
 * it is checked again after each wait before its state is used.
 */
#include "modules/ravevidi/payments/payouts.h"

#include "core/console.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/earnings_loaders.h"
#include "modules/ravevidi/payments/payment_actions.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/single_flight_sheets.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using OrderSections::text;
using PaymentSheetWidgets::formatCurrency;

namespace Payouts {

// The rate follows the tier of the given balance, so the label has to be built from the same
// balance as the figures beside it.
QString processingFeeLabel(double balance)
{
    return PaymentRules::withRate(localizedText(u"processingFee", u"Processing Fee (1.5%)"_s),
                                  PaymentRules::feeTier(balance).rate);
}

QString instantFeeLabel(double balance)
{
    return PaymentRules::withRate(localizedText(u"instantFee", u"Instant Fee (1.5%)"_s), PaymentRules::feeTier(balance).rate);
}

QString manualScheduleLine(double balance)
{
    return PaymentRules::withRate(localizedText(u"withdrawManually", u"Withdraw manually anytime (1.5% fee)"_s),
                                  PaymentRules::feeTier(balance).rate);
}

// Uses the same `meetsMinimum` test that decides whether the button gets a handler, so the label
// and the behaviour agree: below the minimum it names the amount required, otherwise the net
// amount after the fee.
QString withdrawLabel(double balance)
{
    // Fixed English words around the amounts.
    if (!PaymentRules::meetsMinimum(balance))
        return u"Minimum "_s + formatCurrency(PaymentRules::minimumPayout) + u" required"_s;
    return u"Withdraw "_s + formatCurrency(PaymentRules::payoutFigures(balance).net);
}

namespace {

// A label and its value; bold rows in green, negative values in red.
QWidget *payoutDetailRow(const QString &label, const QString &value, bool isBold = false, bool isNegative = false,
                         const QString &valueName = {})
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 6, 0, 6);
    line->addWidget(isBold ? text(label, 18, 700) : text(label, 16, 500, std::nullopt, 0.7), 1);
    // Negative is tested first, so a row that is both bold and negative would be large and red.
    const std::optional<QColor> colour = isNegative ? std::optional(PaymentSheetWidgets::red)
        : isBold                                    ? std::optional(PaymentSheetWidgets::green)
                                                    : std::nullopt;
    VelkaroText *figure = text(value, isBold ? 20 : 16, isBold ? 700 : 600, colour);
    figure->setObjectName(valueName);
    // The amount stays on one line, while the label takes the remaining width.
    figure->setWordWrap(false);
    line->addWidget(figure);
    return box;
}

// The coin and the title of a payout sheet, with its line below.
void addPayoutTitle(QVBoxLayout *column, QWidget *content, const QString &title, const QString &line)
{
    column->addWidget(AccountRows::sheetTitle(OrderIcons::monetizationOn, title, content));
    column->addWidget(text(line, 14, 400, std::nullopt, 0.6));
}

// The three figures of a payout, between hairlines.
QWidget *figuresCard(const PaymentRules::PayoutFigures &figures, const QString &feeLabel)
{
    // All three rows come from one `PayoutFigures`, so balance, fee and net belong to the same
    // calculation.
    auto *box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(payoutDetailRow(localizedText(u"availableBalance", u"Available Balance"_s),
                                    formatCurrency(figures.balance), false, false, u"payoutBalance"_s));
    rows->addWidget(new VelkaroDivider);
    // The fee is held as a positive amount and gets its minus sign here: one formatted as $1.50
    // shows as -$1.50.
    rows->addWidget(payoutDetailRow(feeLabel, u"-"_s + formatCurrency(figures.fee), false, true, u"payoutFee"_s));
    rows->addWidget(new VelkaroDivider);
    rows->addWidget(payoutDetailRow(localizedText(u"youWillReceiveLabel", u"You will receive"_s),
                                    formatCurrency(figures.net), true, false, u"payoutNet"_s));
    return OrderSections::tintedCard(box);
}

QWidget *infoBox(const QString &line)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *glyph = new VelkaroIconView(VelkaroIcons::info, 18, box);
    glyph->setColor(PaymentSheetWidgets::blue);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(text(line, 13, 400, std::nullopt, 0.7), 1);
    return OrderSections::tintedCard(box, PaymentSheetWidgets::blue, 0.08);
}

VelkaroButton *fullButton(const QString &name, const QString &label)
{
    auto *button = new VelkaroButton(label);
    button->setObjectName(name);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(52);
    return button;
}

// Yes (true) or anything else.
RouteFuture showConfirmation(RavevidiAccountPage &page, const PaymentRules::PayoutFigures &figures)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"payoutConfirmation"_s, &column);
    addPayoutTitle(column, content, localizedText(u"instantPayout", u"Instant payout"_s),
                   localizedText(u"confirmPayoutDetailsDesc", u"Confirm your payout details"_s));
    column->addWidget(figuresCard(figures, instantFeeLabel(figures.balance)));
    column->addWidget(text(localizedText(u"fundsTransferredImmediately",
                                         u"Funds will be transferred to your bank account immediately."_s),
                           13, 400, std::nullopt, 0.6));
    // Shared by both buttons, and kept on the heap because their handlers outlive this function.
    auto answered = std::make_shared<bool>(false);
    // Makes the handler for one button, with its answer built in.
    const auto answer = [content, answered](bool yes) {
        return [content, answered, yes] {
            // The first press decides. If Confirm is followed by Cancel while the sheet is
            // leaving, the second press does nothing and the answer stays yes.
            if (std::exchange(*answered, true))
                return;
            Platform::haptics().lightImpact();
            // The value given here becomes the result that the waiting flow receives.
            VelkaroBottomSheet::close(content, yes);
        };
    };
    VelkaroButton *confirm = fullButton(u"confirmPayout"_s, localizedText(u"confirmPayout", u"Confirm Payout"_s));
    confirm->setIcon(PaymentIcons::bolt);
    confirm->setOnPressed(answer(true));
    column->addWidget(confirm);
    VelkaroButton *cancel = fullButton(u"cancelPayout"_s, localizedText(u"cancel", u"Cancel"_s));
    cancel->setSecondary(true);
    cancel->setOnPressed(answer(false));
    column->addWidget(cancel);
    column->addSpacing(16);
    return VelkaroBottomSheet::show(&page, content);
}

} // namespace

void showManualPayoutSheet(RavevidiAccountPage &page)
{
    // One payout sheet: a second tap brings it forward; none opens while a payout runs.
    SingleFlight &money = page.state()->_moneyActions;
    const QString key = RavevidiAccountPageState::instantPayoutKey;
    // Two separate cases: `focusOpen` deals with a sheet already open under this key, and
    // `isInFlight` with a payout that is running without one.
    if (SingleFlightSheets::focusOpen(money, key) || money.isInFlight(key))
        return;
    // These figures serve the display only; `processInstantPayout` works them out again from the
    // earnings at that time.
    const double balance = PaymentRules::payoutBalance(page.state()->_earningsData);
    const PaymentRules::PayoutFigures figures = PaymentRules::payoutFigures(balance);

    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"manualPayoutSheet"_s, &column);
    addPayoutTitle(column, content, localizedText(u"manualPayout", u"Manual Payout"_s),
                   localizedText(u"withdrawYourBalance", u"Withdraw your available balance now"_s));
    column->addWidget(figuresCard(figures, processingFeeLabel(balance)));
    column->addStretch();
    column->addWidget(infoBox(localizedText(u"fundsTransferred1to3Days",
                                            u"Funds will be transferred to your bank account within 1-3 business days."_s)));
    VelkaroButton *withdraw = fullButton(u"withdrawButton"_s, withdrawLabel(balance));
    // Below the minimum the button gets no handler at all, so pressing it starts nothing.
    if (PaymentRules::meetsMinimum(balance)) {
        QPointer<RavevidiAccountPage> target(&page);
        auto pressed = std::make_shared<bool>(false);
        withdraw->setOnPressed([content, target, pressed] {
            if (std::exchange(*pressed, true))
                return;   // a second press while the sheet leaves
            // A local copy, because closing the sheet may destroy the button, and with it this
            // handler and what it captured.
            const QPointer<RavevidiAccountPage> page = target;
            VelkaroBottomSheet::close(content);
            // The returned task is not awaited; the payout carries on by itself after this handler
            // ends.
            if (page)
                processInstantPayout(*page);
        });
    }
    column->addWidget(withdraw);

    SheetOptions options;
    // Three quarters of the window at the moment of opening: a window 800 high allows 600.
    options.maxHeight = page.window()->height() * 0.75;
    // The navigation stays hidden for as long as this sheet is open.
    NavigationVisibility::whileOpen(SingleFlightSheets::show(money, key, &page, content, options));
}

QCoro::Task<void> processInstantPayout(RavevidiAccountPage &page)
{
    // The reference parameter says nothing about whether the page still exists after a suspension;
    // this guarded pointer does.
    QPointer<RavevidiAccountPage> self(&page);
    RavevidiAccountPageState *state = page.state();
    // Goes through the page's state, so it may be called only after `self` has been checked since
    // the last wait. Errors are also written to the console.
    const auto say = [state](NotificationType type, const QString &message) {
        if (type == NotificationType::error)
            consoleLine(u"❌ "_s + message);
        emit state->notice(type, message);
    };
    // From here to the end one payout runs: a second one (another sheet's press) sends
    // nothing. A payout may be asked for again once this one has ended.
    SingleFlight::Ticket ticket = state->_moneyActions.begin(RavevidiAccountPageState::instantPayoutKey);
    // An empty ticket means a payout already holds the key. A valid one lives until this coroutine
    // ends, so every early return below gives the key back.
    if (!ticket)
        co_return;
    consoleLine(u"⚡ Processing instant payout..."_s);
    const std::optional<QString> token = co_await state->_getStoredToken();
    if (!self)
        co_return;
    if (!token) {
        say(NotificationType::error, localizedText(u"authRequired", u"Authentication required"_s));
        co_return;
    }
    // Asked before the confirmation, so the merchant is not made to confirm a payout that the
    // rules turn down.
    if (const std::optional<QString> refusal = PaymentActions::payoutRefusal(*state)) {
        say(NotificationType::error, *refusal);
        co_return;
    }
    // Read again after the token wait, as the earnings may have changed since the manual sheet was
    // drawn.
    const PaymentRules::PayoutFigures figures =
        PaymentRules::payoutFigures(PaymentRules::payoutBalance(state->_earningsData));

    NavigationVisibility::hide();
    const QVariant confirmed = co_await showConfirmation(page, figures);
    // Comes before the check of `self`, so the navigation returns even when the page went during
    // the confirmation.
    NavigationVisibility::show();
    if (!self)
        co_return;
    // Only an explicit yes goes on; Cancel and a dismissal that brings no value both end here.
    if (confirmed != QVariant(true)) {
        consoleLine(u"❌ Instant payout cancelled by user"_s);
        co_return;
    }

    FlowLoadingSheet processing(&page, localizedText(u"processingInstantPayoutMsg", u"Processing instant payout..."_s));
    const PaymentActions::Outcome outcome = co_await PaymentActions::requestInstantPayout(*state, token);
    // Closed as soon as the request ends, so that no waiting sheet remains over the notice or the
    // reloads; the destructor alone would keep it until the coroutine finished.
    processing.close();
    // A stopped outcome ends the flow without any notice, neither success nor error.
    if (!self || outcome.stopped)
        co_return;
    if (!outcome.ok) {
        say(NotificationType::error, outcome.message);
        co_return;
    }
    say(NotificationType::success, outcome.message);
    // The ticket is still held during both reloads, so another payout cannot begin until the new
    // balance and history have been asked for. They run one after the other, with the page checked
    // in between.
    co_await EarningsLoaders::loadEarningsData(*state);
    if (!self)
        co_return;
    co_await EarningsLoaders::loadEarningsHistory(*state);
}

} // namespace Payouts
