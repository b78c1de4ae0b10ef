/*
 * Builds the driver's payout sheet and the sheets opened from it: the instant payout's
 * confirmation and progress, and the removal of the bank account. The payment tile on the account
 * page opens it by a registered sheet id, and showPaymentSetupModal first gives DriverPayouts the
 * callbacks for asking and showing progress. The sheet reads the account record from the page's
 * state and rebuilds its whole content when that state changes. The payout history comes
 * separately, through a coroutine that fills m_history and then rebuilds. Callbacks hold the page
 * and the state weakly, so a press after either is gone skips it.
 */
#include "modules/rovento/pages/driver_payout_sheet.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/driver_bank_account_sheet.h"
#include "modules/rovento/pages/driver_earnings_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/credit_card_widget.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Passes no colour of its own; payoutColoured is the variant for a fixed colour. The label has no
// parent yet, so the caller has to put it into a layout.
VelkaroText *payoutLabel(const QString &content, qreal size, int weight, qreal opacity = 1)
{
    return OrderSections::text(content, size, weight, std::nullopt, opacity);
}

VelkaroText *payoutColoured(const QString &content, qreal size, int weight, const QColor &colour)
{
    return OrderSections::text(content, size, weight, colour);
}

// Changes the given label and hands the same pointer back, so the call can wrap payoutLabel inside
// an addWidget. An empty name leaves the object name as it was.
VelkaroText *payoutCentred(VelkaroText *view, const QString &name = {})
{
    view->setAlignment(Qt::AlignHCenter);
    if (!name.isEmpty())
        view->setObjectName(name);
    return view;
}

// Without a colour setColor is not called at all, so the icon keeps the colour the view chooses
// for itself.
QWidget *payoutIcon(VelkaroIcon icon, qreal size, std::optional<QColor> colour = std::nullopt)
{
    auto *view = new VelkaroIconView(icon, size);
    if (colour)
        view->setColor(*colour);
    return view;
}

// Gives the sheets' buttons one shape: full width and 48 high. The object name is how a button is
// found from outside, so it stays the same in every language while the label is translated.
VelkaroButton *payoutButton(const QString &name, const QString &label, std::function<void()> onPressed)
{
    auto *button = new VelkaroButton(label, std::move(onPressed));
    button->setObjectName(name);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(48);
    return button;
}

// There is no default case, so a compiler that checks switches can point out a status added to the
// enum later. Unknown breaks out and shares the final return with a value outside the enum: both
// show the help icon.
VelkaroIcon payoutStatusIcon(EarningsRules::PayoutStatusIcon icon)
{
    switch (icon) {
    case EarningsRules::PayoutStatusIcon::completed:
        return VelkaroIcons::checkCircle;
    case EarningsRules::PayoutStatusIcon::pending:
        return DriverEarningsIcons::schedule;
    case EarningsRules::PayoutStatusIcon::failed:
        return VelkaroIcons::error;
    case EarningsRules::PayoutStatusIcon::unknown:
        break;
    }
    return VelkaroIcons::help;
}

// The confirmation of the instant payout: yes or anything else.
RouteFuture showPayoutConfirmation(const QWidget *context, double balance)
{
    const AppSettings &settings = AppSettings::instance();
    QVBoxLayout *column = nullptr;
    // sheetColumn makes the content widget and hands its layout back through the second argument,
    // so `column` can be used only after this call.
    QWidget *content = AccountRows::sheetColumn(u"driverPayoutConfirmation"_s, &column);
    column->addWidget(AccountRows::sheetTitle(VelkaroIcons::attachMoney, localizedText(u"instantPayout", u"Instant payout"_s)));
    column->addWidget(payoutLabel(localizedText(u"confirmPayoutDetailsDesc", u"Confirm your payout details"_s), 14, 400, 0.6));
    auto *box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    auto *first = new QHBoxLayout;
    first->addWidget(payoutLabel(localizedText(u"availableBalance", u"Available Balance"_s), 15, 500), 1);
    VelkaroText *available = payoutLabel(settings.formatCurrency(balance), 15, 600);
    available->setObjectName(u"confirmBalance"_s);
    first->addWidget(available);
    rows->addLayout(first);
    rows->addWidget(new VelkaroDivider);
    auto *second = new QHBoxLayout;
    second->addWidget(payoutLabel(localizedText(u"youWillReceiveLabel", u"You will receive"_s), 16, 700), 1);
    VelkaroText *receive = payoutColoured(settings.formatCurrency(balance), 18, 700, AccentColors::systemGreen);
    receive->setObjectName(u"confirmReceive"_s);
    second->addWidget(receive);
    rows->addLayout(second);
    column->addWidget(new VelkaroCard(box));
    column->addWidget(payoutLabel(localizedText(u"fundsTransferredImmediately",
                                                u"Funds will be transferred to your bank account immediately."_s),
                                  13, 400, 0.6));
    // Both buttons share this flag through the shared pointer, which lives as long as one of their
    // callbacks does.
    auto answered = std::make_shared<bool>(false);
    // Makes the callback of one button: answer(true) for confirm, answer(false) for cancel. Both
    // close the same sheet and differ only in the value they pass on.
    const auto answer = [content, answered](bool yes) {
        return [content, answered, yes] {
            // exchange returns the old value while setting the flag. The first press reads false
            // and goes on; a second press, on either button while the sheet is closing, reads true
            // and stops, so one answer is given.
            if (std::exchange(*answered, true))
                return;
            Platform::haptics().lightImpact();
            VelkaroBottomSheet::close(content, yes);
        };
    };
    VelkaroButton *confirm = payoutButton(u"confirmInstantPayout"_s, localizedText(u"confirmPayout", u"Confirm Payout"_s), answer(true));
    confirm->setIcon(DriverEarningsIcons::bolt);
    column->addWidget(confirm);
    VelkaroButton *cancel = payoutButton(u"cancelInstantPayout"_s, localizedText(u"cancel", u"Cancel"_s), answer(false));
    cancel->setSecondary(true);
    column->addWidget(cancel);
    column->addSpacing(16);
    // The future delivers the value given to close(), which payoutConfirmed then compares with
    // true.
    return VelkaroBottomSheet::show(context, content);
}

// The weak pointer is taken by value, so the coroutine keeps its own copy across the wait. A page
// already gone counts as a refusal, without a sheet being shown.
QCoro::Task<bool> payoutConfirmed(QPointer<RoventoAccountPage> page, double balance)
{
    if (!page)
        co_return false;
    const QVariant answer = co_await showPayoutConfirmation(page, balance);
    // Only an explicit true confirms. Cancel's false and an empty QVariant both compare unequal,
    // so a sheet that ends without an answer never starts a payout.
    co_return answer == QVariant(true);
}

// The sheets of the instant payout hang on the page, so they work whether or not the payout
// sheet is still open.
void installPayoutSheets(RoventoAccountPage &page)
{
    // Needs a page that has a state, which showPaymentSetupModal checks before it calls this.
    // Opening the sheet again assigns the three callbacks anew, replacing those of the previous
    // opening.
    DriverPayouts &payouts = page.state()->part<DriverPayouts>();
    QPointer<RoventoAccountPage> target(&page);
    // The slot is shared because showProcessing fills it and closeProcessing empties it, both long
    // after this function has returned. The inner unique_ptr owns the one loading sheet shown at a
    // time.
    auto processing = std::make_shared<std::unique_ptr<FlowLoadingSheet>>();
    payouts.confirmPayout = [target](double balance) { return payoutConfirmed(target, balance); };
    // If the page is gone nothing is shown, and the slot keeps what it held. Otherwise assigning a
    // new sheet destroys one that was still in the slot.
    payouts.showProcessing = [target, processing] {
        if (target)
            *processing = std::make_unique<FlowLoadingSheet>(
                target, localizedText(u"processingInstantPayoutMsg", u"Processing instant payout..."_s), 20);
    };
    // Resetting destroys the loading sheet. On an empty slot it does nothing, so closing without a
    // sheet shown, or closing twice, is harmless.
    payouts.closeProcessing = [processing] { processing->reset(); };
}

// The account page's payment section: a header and a card with one tile that leads to the payout
// sheet. The widgets are created with empty texts, and refresh() fills in texts and colours, so a
// change of language or theme needs no new widgets.
class DriverPaymentSection final : public DriverAccountSectionView {
public:
    explicit DriverPaymentSection(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverPaymentSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_header = new VelkaroSectionHeader(QString());
        column->addWidget(m_header);
        // The tile asks the page for the sheet by id instead of calling showPaymentSetupModal
        // directly; the registration below ties that id to the function.
        m_tile = VelkaroListTile::navigation(VelkaroIcons::creditCard, QString(), [this] {
            if (this->page())
                this->page()->openSheet(DriverAccountSheets::paymentSetup);
        });
        m_tile->setObjectName(u"driverPaymentSettingsTile"_s);
        m_card = new VelkaroCard(m_tile);
        column->addWidget(m_card);
        // Has to come last, because refresh() uses the header, the tile and the card without
        // checking them. The class is final, so the call from the constructor reaches this very
        // override.
        refresh();
    }

private:
    void refresh() override
    {
        m_header->setTitle(localizedText(u"payment", u"Payment"_s));
        m_tile->setTitle(localizedText(u"paymentSettings", u"Payment Settings"_s));
        m_tile->setSubtitle(localizedText(u"bankDetailsPaymentMethods", u"Bank details, payment methods"_s));
        // The card's colour depends on the page's theme; with the page gone the card keeps the
        // colour it had.
        if (page())
            m_card->setColor(page()->isLight() ? QColor(Qt::white) : QColor(Qt::black));
    }

    VelkaroSectionHeader *m_header;
    VelkaroListTile *m_tile;
    VelkaroCard *m_card;
};

// Registers itself when the program's static objects are constructed. The section is only built
// when the lambda is called with a page, so no widget is made that early.
const DriverAccountSectionRegistration driverPayment(DriverAccountSection::payment,
                                                     [](RoventoAccountPage &page) -> QWidget * {
                                                         return new DriverPaymentSection(page);
                                                     });
// Ties the id the payment tile opens to the function that shows the sheet.
const DriverAccountSheetRegistration driverPaymentSetup(DriverAccountSheets::paymentSetup,
                                                        DriverPayoutViews::showPaymentSetupModal);

} // namespace

// Lays out the fixed frame, a scroll area around m_body, while the content inside is left to
// rebuild(). m_body must exist before loadHistory(), which rebuilds at once.
DriverPayoutSheet::DriverPayoutSheet(RoventoAccountPage &page, QWidget *parent)
    : AppView(parent), m_page(&page)
{
    setObjectName(u"driverPayoutSheet"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(24, 8, 24, 24);
    auto *scroll = new QScrollArea;
    scroll->setWidget(body);
    // Lets the body follow the width of the scroll area, so the rows fit the sheet and only
    // vertical scrolling is left.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    if (RoventoAccountPageState *state = page.state()) {
        // The data shown follows the page's (a payout's reload, a stored or removed account).
        connect(state, &RoventoAccountPageState::changed, this, &DriverPayoutSheet::rebuild);
        // A completed payout makes the loaded history out of date. The history is not part of the
        // account record, so a rebuild alone would show the old rows again.
        connect(&state->part<DriverPayouts>(), &DriverPayouts::payoutCompleted, this, &DriverPayoutSheet::loadHistory);
    }
    // Without a state this returns at once and the sheet stays empty.
    loadHistory();
}

// Starts a fresh load of the history and shows the indicator until it ends. It can be called again
// while a load is running: the request number decides whose answer counts.
void DriverPayoutSheet::loadHistory()
{
    if (!m_page || !m_page->state())
        return;
    // Set before rebuild(), so the history block shows the indicator at once, also in place of
    // rows from an earlier load.
    m_loadingHistory = true;
    rebuild();
    // Each load takes the next number. If a payout completes while load 1 is running, load 2
    // raises the counter to 2; when load 1 ends, 1 differs from 2 and its list is dropped, and the
    // indicator stays until load 2 ends.
    const int request = ++m_historyRequests;
    QPointer<DriverPayoutSheet> self(this);
    // The coroutine gets all it needs as parameters, which are copied into its frame. Captures
    // would live in the lambda object, which is destroyed when loadHistory() returns, while the
    // load may still be waiting.
    auto load = [](QPointer<DriverPayoutSheet> self, QPointer<RoventoAccountPageState> state, int request) -> QCoro::Task<void> {
        if (!state)
            co_return;
        const QList<QJsonObject> payouts = co_await state->part<DriverPayouts>()._loadPayoutHistory();
        // The sheet may have been closed during the wait, so `self` is tested before its counter
        // is read.
        if (!self || request != self->m_historyRequests)
            co_return;
        self->m_history = payouts;
        // Cleared before rebuild(), which would otherwise draw the indicator again instead of the
        // new list.
        self->m_loadingHistory = false;
        self->rebuild();
    };
    load(self, m_page->state(), request);
}

// Draws the sheet from the page's state and the last history. It starts no load, so a state change
// during a load keeps the indicator, as m_loadingHistory is still set. With the page or its state
// gone the content stays as it is.
void DriverPayoutSheet::rebuild()
{
    if (!m_page || !m_page->state())
        return;
    // The whole content anew, out of the tree at once (a redraw may come from one of its own
    // rows), deleted later.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_body->addWidget(m_content);
    RoventoAccountPageState *state = m_page->state();
    const bool isLight = m_page->isLight();
    // The record can be null, so the figures below fall back to zero: "0" for the deliveries and a
    // formatted 0.0 for the earnings.
    const DriverAccountDataRecord *data = state->_userData.get();
    const AppSettings &settings = AppSettings::instance();
    const double available = EarningsRules::payoutBalance(data);

    m_column->addWidget(payoutCentred(payoutLabel(localizedText(u"available", u"Available"_s), 14, 500, 0.6)));
    m_column->addWidget(payoutCentred(payoutLabel(settings.formatCurrency(available), 40, 800), u"payoutAvailable"_s));
    auto *pills = new QHBoxLayout;
    pills->addStretch();
    pills->addWidget(payoutIcon(DriverEarningsIcons::northEast, 16, AccentColors::systemGreen));
    pills->addWidget(payoutLabel(settings.formatCurrency(data ? data->number(u"totalEarnings") : 0.0) + u' '
                                     + localizedText(u"totalEarnings", u"Total Earnings"_s),
                                 13, 600));
    pills->addSpacing(12);
    pills->addWidget(payoutIcon(VelkaroIcons::inventory, 16));
    pills->addWidget(payoutLabel((data ? data->textOr(u"totalDeliveries", u"0"_s) : u"0"_s) + u' '
                                     + localizedText(u"deliveries", u"Deliveries"_s),
                                 13, 600));
    pills->addStretch();
    m_column->addLayout(pills);

    const QJsonObject group = data ? data->map(u"groupAggregation") : QJsonObject();
    // Comparing with a JSON true is strict: a missing key, a number or the text "true" does not
    // pass. The block appears only for a driver who is both in a group and its host.
    if (group.value("isInGroup"_L1) == QJsonValue(true) && group.value("isHost"_L1) == QJsonValue(true)) {
        auto *box = new QWidget;
        box->setObjectName(u"payoutHostBlock"_s);
        auto *rows = new QVBoxLayout(box);
        rows->addWidget(payoutLabel(localizedText(u"groupMembers", u"Group Members"_s), 15, 700));
        // Shows one less than memberCount gives, so a count of 4 reads "3 members in your group".
        rows->addWidget(payoutLabel(QString::number(EarningsRules::memberCount(group) - 1) + u" members in your group"_s,
                                    13, 400, 0.6));
        auto *total = new QHBoxLayout;
        total->addWidget(payoutLabel(localizedText(u"groupTotal", u"Group Total"_s), 14, 600), 1);
        total->addWidget(payoutColoured(settings.formatCurrency(available), 16, 700, AccentColors::systemGreen));
        rows->addLayout(total);
        m_column->addWidget(new VelkaroCard(box));
    }

    m_column->addWidget(payoutLabel(localizedText(u"payoutSchedule", u"Payout Schedule"_s), 16, 700));
    auto *schedule = new QWidget;
    auto *scheduleRows = new QVBoxLayout(schedule);
    auto *next = new QHBoxLayout;
    next->addWidget(payoutIcon(VelkaroIcons::checkCircle, 10, AccentColors::systemGreen));
    VelkaroText *nextText = payoutLabel(localizedText(u"nextPayout", u"Next Payout"_s) + u": "_s
                                            + state->part<DriverPayouts>()._getNextPayoutDate(),
                                        14, 600);
    nextText->setObjectName(u"payoutNextDate"_s);
    next->addWidget(nextText, 1);
    scheduleRows->addLayout(next);
    scheduleRows->addWidget(payoutLabel(localizedText(u"automaticMonthlyPayout", u"Automatic monthly payout on the 1st"_s), 12, 400, 0.6));
    scheduleRows->addWidget(payoutLabel(localizedText(u"platformFee", u"Platform fee: 5% per transaction"_s), 12, 400, 0.6));
    m_column->addWidget(new VelkaroCard(schedule));

    // The button's callback holds the state weakly and looks up DriverPayouts at the press, so it
    // does not depend on the sheet or the page. The confirmation then comes through the callbacks
    // set by installPayoutSheets.
    QPointer<RoventoAccountPageState> target(state);
    VelkaroButton *instant = payoutButton(u"instantPayoutButton"_s, localizedText(u"instantPayout", u"Instant payout"_s), [target] {
        if (target)
            target->part<DriverPayouts>()._processDriverInstantPayout();
    });
    instant->setIcon(DriverEarningsIcons::bolt);
    m_column->addWidget(instant);

    m_column->addWidget(payoutLabel(localizedText(u"bankAccount", u"Bank Account"_s), 16, 700));
    m_column->addWidget(payoutLabel(localizedText(u"yourConnectedPaymentMethod", u"Your connected payment method"_s), 12, 400, 0.6));
    m_column->addWidget(bankBlock(isLight));

    m_column->addWidget(payoutCentred(payoutLabel(localizedText(u"payoutHistory", u"Payout History"_s), 16, 700)));
    m_column->addWidget(payoutCentred(payoutLabel(localizedText(u"yourPastPayouts", u"Your past payouts"_s), 12, 400, 0.6)));
    m_column->addWidget(historyBlock(isLight));
    // Takes up the spare height when the content is shorter than the sheet, so the rows stay
    // together at the top.
    m_column->addStretch();
}

// Returns one of two blocks: the connected account as a card that can be swiped away, or a tile to
// add one. The choice is made anew at each rebuild, so a stored or removed account swaps the block
// once the state reports the change.
QWidget *DriverPayoutSheet::bankBlock(bool isLight)
{
    Q_UNUSED(isLight);
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    const DriverAccountDataRecord *data = m_page->state()->_userData.get();
    QPointer<RoventoAccountPage> page = m_page;
    if (EarningsRules::hasPayoutAccount(data)) {
        const EarningsRules::BankFace face = EarningsRules::bankFace(data);
        auto *card = new BankAccountWidget(face.type, face.lastFour, face.holder, face.fourth);
        card->setObjectName(u"payoutBankCard"_s);
        // The swipe only opens the confirmation, with this sheet as its context; the account is
        // removed from there, not here.
        VelkaroSwipeSpec remove(VelkaroIcons::deleteIcon, localizedText(u"delete", u"Delete"_s), [page, this] {
            if (page)
                DriverPayoutViews::showDeletePaymentConfirmation(*page, this);
        });
        remove.backgroundColor = AccentColors::systemRed;
        remove.foregroundColor = QColor(Qt::white);
        // Only one of the two swipe actions is given; nullopt leaves the other side without one.
        // The hint below tells the driver which way to swipe.
        auto *swipe = new VelkaroSwipeAction(card, std::nullopt, remove);
        swipe->setObjectName(u"payoutBankSwipe"_s);
        column->addWidget(swipe);
        auto *hint = new QHBoxLayout;
        hint->addStretch();
        hint->addWidget(payoutIcon(DriverEarningsIcons::arrowLeft, 14));
        hint->addWidget(payoutLabel(localizedText(u"swipeLeftToDelete", u"Swipe left to delete"_s), 12, 400, 0.5));
        hint->addStretch();
        column->addLayout(hint);
        return block;
    }
    VelkaroListTile *add = VelkaroListTile::navigation(VelkaroIcons::creditCard, localizedText(u"addPaymentMethod", u"Add Payment Method"_s),
                                                       [page, this] {
                                                           // The payout sheet is closed first, so the bank
                                                           // account sheet does not open on top of it. The page
                                                           // is a copy held by the callback, so it can still be
                                                           // tested after the close.
                                                           VelkaroBottomSheet::close(this);
                                                           if (page)
                                                               DriverPayoutViews::showAddPaymentMethodModal(*page);
                                                       },
                                                       localizedText(u"connectYourBankAccount", u"Connect your bank account"_s));
    add->setObjectName(u"payoutAddPaymentMethod"_s);
    column->addWidget(new VelkaroCard(add));
    return block;
}

// Shows the indicator, the empty text or the rows. Loading is tested first, so the first load,
// when m_history is still empty, does not claim that there are no payouts.
QWidget *DriverPayoutSheet::historyBlock(bool isLight)
{
    auto *block = new QWidget;
    block->setObjectName(u"payoutHistoryBlock"_s);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_loadingHistory) {
        column->addWidget(new PenviraLoadingIndicator(24, block), 0, Qt::AlignHCenter);
        return block;
    }
    if (m_history.isEmpty()) {
        column->addWidget(payoutIcon(DriverEarningsIcons::schedule, 32), 0, Qt::AlignHCenter);
        column->addWidget(payoutCentred(payoutLabel(localizedText(u"noPayoutHistoryYet", u"No payout history yet"_s), 14, 600),
                                        u"noPayoutHistory"_s));
        column->addWidget(payoutCentred(
            payoutLabel(localizedText(u"yourPayoutsWillAppearHere", u"Your payouts will appear here"_s), 12, 400, 0.6)));
        return block;
    }
    const AppSettings &settings = AppSettings::instance();
    // These two texts are the same for each row, so they are looked up once before the loop and
    // passed to the rules as fallbacks for the date and the status.
    const QString notAvailable = localizedText(u"naValue", u"N/A"_s);
    const QString pending = localizedText(u"pending", u"Pending"_s);
    QPointer<RoventoAccountPageState> state = m_page->state();
    // as_const keeps the range loop from detaching the shared list, which would copy it.
    for (const QJsonObject &payout : std::as_const(m_history)) {
        // `_buildPayoutHistoryItem`
        const EarningsRules::PayoutStatusLook look = EarningsRules::payoutStatusLook(payout, isLight, pending);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        // The icon and the status text on the right take their colour from the same look, so they
        // agree with each other.
        line->addWidget(payoutIcon(payoutStatusIcon(look.icon), 22, look.colour));
        auto *middle = new QVBoxLayout;
        VelkaroText *amount = payoutLabel(settings.formatCurrency(EarningsRules::payoutAmount(payout)), 15, 600);
        amount->setObjectName(u"payoutRowAmount"_s);
        middle->addWidget(amount);
        middle->addWidget(payoutLabel(EarningsRules::deliveriesLine(payout), 12, 400, 0.6));
        line->addLayout(middle, 1);
        auto *right = new QVBoxLayout;
        VelkaroText *date = payoutLabel(EarningsRules::payoutRowDate(payout.value("created_at"_L1), notAvailable), 12, 600);
        date->setObjectName(u"payoutRowDate"_s);
        right->addWidget(date, 0, Qt::AlignRight);
        VelkaroText *status = payoutColoured(look.text, 12, 600, look.colour);
        status->setObjectName(u"payoutRowStatus"_s);
        right->addWidget(status, 0, Qt::AlignRight);
        line->addLayout(right);
        line->addWidget(payoutIcon(VelkaroIcons::chevronRight, 18));
        // The payout is captured by value: the loop's reference points into m_history, which a
        // later load replaces while the row may still be on screen.
        VelkaroSwipeSpec download(DriverEarningsIcons::download, localizedText(u"download", u"Download"_s), [state, payout] {
            if (state)
                state->part<DriverPayouts>()._downloadPayoutInvoice(payout);
        });
        auto *swipe = new VelkaroSwipeAction(row, std::nullopt, download);
        // The name carries the payout's id, so one row can be found among the others; a payout
        // without an id gets just "payout_".
        swipe->setObjectName(u"payout_"_s + EarningsRules::payoutId(payout).value_or(QString()));
        column->addWidget(swipe);
    }
    return block;
}

namespace DriverPayoutViews {

void showPaymentSetupModal(RoventoAccountPage &page)
{
    RoventoAccountPageState *state = page.state();
    if (!state)
        return;
    // Done before the sheet is shown, so the instant payout button finds its callbacks in place.
    // The state was checked just above, as installPayoutSheets uses it without a test.
    installPayoutSheets(page);
    auto *content = new QWidget;
    content->setObjectName(u"driverPayoutSheetContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DragHandle(content), 0, Qt::AlignHCenter);
    // The stretch gives the sheet the height left under the drag handle; the scroll area inside
    // takes care of content that is taller.
    column->addWidget(new DriverPayoutSheet(page), 1);
    SheetOptions options;
    // Limits the sheet to the height of the page's window, measured at opening.
    options.maxHeight = page.window() ? page.window()->height() : 800;
    // The future of the shown sheet goes to the state, which is how it can tell when the sheet has
    // ended.
    state->whileSheetOpen(VelkaroBottomSheet::show(&page, content, options), RoventoAccountPageState::SheetConvention::large);
}

void showAddPaymentMethodModal(RoventoAccountPage &page)
{
    RoventoAccountPageState *state = page.state();
    if (!state)
        return;
    // The state is only tested here, not passed on: the bank account sheet is opened with the page
    // itself.
    DriverBankAccountSheet::open(page);
}

// Asks before the bank account is removed. `context` is the widget the sheet is shown from; null
// falls back to the page.
void showDeletePaymentConfirmation(RoventoAccountPage &page, const QWidget *context)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"driverRemovePaymentSheet"_s, VelkaroIcons::creditCard,
                                                      localizedText(u"removePaymentMethod", u"Remove Payment Method"_s), &column);
    VelkaroText *question = payoutCentred(payoutLabel(
        localizedText(u"removePaymentMethodConfirm",
                      u"Are you sure you want to remove this payment method? This action cannot be undone."_s),
        14, 400, 0.7));
    question->setWordWrap(true);
    column->addWidget(question);
    QPointer<RoventoAccountPageState> state = page.state();
    // Guards the removal against a second press while the sheet is closing, which would call
    // _deletePaymentMethod() twice. Cancel needs no such flag, as it only closes.
    auto pressed = std::make_shared<bool>(false);
    VelkaroButton *remove = payoutButton(u"confirmRemovePayment"_s, localizedText(u"removePaymentMethod", u"Remove Payment Method"_s),
                                         [content, state, pressed] {
                                             if (std::exchange(*pressed, true))
                                                 return;
                                             // The sheet closes before the removal starts and does
                                             // not wait for its outcome. The payout sheet below
                                             // follows through the state's changed signal.
                                             VelkaroBottomSheet::close(content);
                                             if (state)
                                                 state->part<DriverPayoutAccount>()._deletePaymentMethod();
                                         });
    remove->setBackgroundColor(AccentColors::systemRed);
    remove->setForegroundColor(Qt::white);
    column->addWidget(remove);
    VelkaroButton *cancel = payoutButton(u"cancelRemovePayment"_s, localizedText(u"cancel", u"Cancel"_s),
                                         [content] { VelkaroBottomSheet::close(content); });
    cancel->setSecondary(true);
    column->addWidget(cancel);
    column->addSpacing(16);
    VelkaroBottomSheet::show(context ? context : static_cast<const QWidget *>(&page), content);
}

} // namespace DriverPayoutViews
