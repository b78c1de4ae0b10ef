/*
 * Builds the payment settings sheet, keeps it current and runs its opening and closing.
 * PaymentSettings::open loads the data into the page's state first, and the sheet then reads it
 * from there. The change signals of the page's state and of the sheet's own state lead to refresh,
 * both in the sheet and in its section views, so nothing is handed to them directly. Sections come
 * from registered factories and are shown or hidden, not rebuilt. A slot shared between the sheet
 * and the closing handler carries what should run after the close.
 */
#include "modules/ravevidi/payments/payment_settings_sheet.h"

#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/earnings_loaders.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using OrderSections::text;
using PaymentSheetWidgets::formatCurrency;

namespace {

// The pill under the title: a label, it reacts to nothing.
QWidget *liveSyncPill()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    auto *glyph = new VelkaroIconView(PaymentIcons::sync, 14, box);
    glyph->setColor(PaymentSheetWidgets::green);
    row->addWidget(glyph);
    row->addWidget(text(u"Live sync from backend"_s, 12, 600, PaymentSheetWidgets::green));
    VelkaroCard *pill = OrderSections::tintedCard(box, PaymentSheetWidgets::green, 0.12);
    pill->setBorderRadius(14);
    pill->setPadding(QMarginsF());
    pill->setObjectName(u"liveSyncPill"_s);
    return pill;
}

} // namespace

// --- the section base -----------------------------------------------------------------------

PaymentSheetSectionView::PaymentSheetSectionView(PaymentSettingsSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(&sheet)
{
    // Connections with this view as context end when it is destroyed, so neither state can call
    // into a deleted section.
    connect(sheet.state(), &PaymentSettingsState::changed, this, [this] { refresh(); });
    if (RavevidiAccountPageState *page = sheet.pageState())
        connect(page, &RavevidiAccountPageState::changed, this, [this] { refresh(); });
}

PaymentSettingsSheet *PaymentSheetSectionView::sheet() const
{
    return m_sheet;
}

RavevidiAccountPageState *PaymentSheetSectionView::pageState() const
{
    // Sections reach the page only through the sheet, so a null here covers both a missing sheet
    // and a missing page.
    return m_sheet ? m_sheet->pageState() : nullptr;
}

PaymentSettingsState *PaymentSheetSectionView::state() const
{
    return m_sheet ? m_sheet->state() : nullptr;
}

void PaymentSheetSectionView::changeEvent(QEvent *event)
{
    // A language change is skipped once the page's state is gone, because a section's refresh may
    // need it. The event still goes on to QWidget either way.
    if (event->type() == QEvent::LanguageChange && pageState())
        refresh();
    QWidget::changeEvent(event);
}

// --- the sheet ------------------------------------------------------------------------------

PaymentSettingsSheet::PaymentSettingsSheet(RavevidiAccountPage &page, QString schedule, QWidget *parent)
    : QWidget(parent), m_page(&page), m_state(new PaymentSettingsState(*page.state(), std::move(schedule), this))
{
    setObjectName(u"paymentSettingsSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new DragHandle(this));

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *chart = new VelkaroIconView(VelkaroIcons::barChart, 26, this);
    chart->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); });
    titleRow->addWidget(chart);
    // The title, the balance label and the amount start empty. refresh fills them, so a language
    // change and a new balance take the same path as the first display.
    m_title = text(QString(), 28, 800);
    m_title->setObjectName(u"paymentSettingsTitle"_s);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    column->addWidget(liveSyncPill(), 0, Qt::AlignLeft);

    auto *balance = new QVBoxLayout;
    balance->setSpacing(2);
    m_availableLabel = text(QString(), 14, 500, std::nullopt, 0.5);
    balance->addWidget(m_availableLabel);
    m_available = text(QString(), 44, 800);
    m_available->setObjectName(u"availableBalance"_s);
    balance->addWidget(m_available);
    column->addLayout(balance);
    m_stats = new QWidget(this);
    // refresh casts this layout to QHBoxLayout without a check, so the type here and the cast
    // there must change together.
    new QHBoxLayout(m_stats);
    m_stats->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stats);

    // This is the order from top to bottom on the sheet. Visibility is decided separately in
    // refresh.
    const auto order = {PaymentSheetSection::waitingCosts,     PaymentSheetSection::groupMemberEarnings,
                        PaymentSheetSection::wallet,           PaymentSheetSection::pendingShipping,
                        PaymentSheetSection::payDriverWith,    PaymentSheetSection::payoutSchedule,
                        PaymentSheetSection::history,          PaymentSheetSection::shippingInvoices,
                        PaymentSheetSection::bankAccount,      PaymentSheetSection::cards};
    for (PaymentSheetSection slot : order) {
        const PaymentSheetSectionFactory build = paymentSheetSectionFactory(slot);
        QWidget *built = build ? build(*this) : nullptr;
        // A slot with no factory, or whose factory returns nothing, is left out of m_sections.
        // section() then answers nullptr for it, and refresh never meets a null widget.
        if (!built)
            continue;
        built->setParent(this);
        column->addWidget(built);
        m_sections.insert(slot, built);
    }
    column->addStretch();

    // These connections are made after the sections exist, so section views, which connected in
    // their constructors, refresh before the sheet updates its visibility.
    connect(m_state, &PaymentSettingsState::changed, this, &PaymentSettingsSheet::refresh);
    connect(page.state(), &RavevidiAccountPageState::changed, this, &PaymentSettingsSheet::refresh);
    // No signal has fired yet, so this first call fills the texts and hides the sections whose
    // condition does not hold.
    refresh();
}

PaymentSettingsSheet::~PaymentSettingsSheet() = default;

RavevidiAccountPage *PaymentSettingsSheet::page() const
{
    return m_page;
}

RavevidiAccountPageState *PaymentSettingsSheet::pageState() const
{
    return m_page ? m_page->state() : nullptr;
}

// The follow-up is stored before the close is asked for, since the closing handler takes it from
// the shared slot. Each call overwrites the slot: closing without `then` drops a follow-up set
// earlier.
void PaymentSettingsSheet::close(const QVariant &result, std::function<void()> then)
{
    *m_afterClose = std::move(then);
    VelkaroBottomSheet::close(this, result);
}

void PaymentSettingsSheet::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void PaymentSettingsSheet::refresh()
{
    const RavevidiAccountPageState *page = pageState();
    // With the page gone there is nothing to read, so the sheet keeps its last texts until it
    // closes.
    if (!page)
        return;
    m_title->setText(localizedText(u"paymentSettings", u"Payment Settings"_s));
    m_availableLabel->setText(localizedText(u"available", u"Available"_s));
    // The amount comes from payoutBalance, the same function that defines what a payout moves, so
    // the figure shown and the sum paid out cannot differ in how they are read.
    m_available->setText(formatCurrency(PaymentRules::payoutBalance(page->_earningsData)));

    // The figures beside each other are made anew: their number follows the group summary.
    auto *stats = static_cast<QHBoxLayout *>(m_stats->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted, the widget first
    // because it is reached through the item. Without this, each refresh would add another set of
    // figures.
    while (QLayoutItem *item = stats->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QJsonObject &earnings = page->_earningsData;
    stats->addWidget(PaymentSheetWidgets::minimalStat(localizedText(u"totalEarningsLabel", u"Total Earnings"_s),
                                                      formatCurrency(EarningsRecords::decimalOf(earnings.value("totalEarnings"_L1))),
                                                      u"totalEarnings"_s), 1);
    stats->addWidget(PaymentSheetWidgets::minimalStat(localizedText(u"paidOut", u"Paid Out"_s),
                                                      formatCurrency(EarningsRecords::decimalOf(earnings.value("totalPayouts"_L1))),
                                                      u"paidOut"_s), 1);
    // The group's takings are shown apart: they are not money this merchant can pay out.
    if (page->_groupEarnings)
        stats->addWidget(PaymentSheetWidgets::minimalStat(
                             localizedText(u"groupTotal", u"Group Total"_s),
                             formatCurrency(EarningsRecords::decimalOf(page->_groupEarnings->value("totalEarnings"_L1))),
                             u"groupTotal"_s), 1);

    const QList<PaymentSheetSection> shown = m_state->shownSections();
    // Hidden sections stay alive and keep their contents, so one whose condition holds again
    // reappears without being built anew.
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it)
        it.value()->setVisible(shown.contains(it.key()));
}

// --- opening --------------------------------------------------------------------------------

namespace PaymentSettings {

QCoro::Task<void> open(RavevidiAccountPage &page)
{
    RavevidiAccountPageState *state = page.state();
    // The mark is set below before the first co_await, so a second tap during loading returns here
    // instead of starting another opening.
    if (state->_isPaymentSettingsOpen)
        co_return;
    // The page can be destroyed while this coroutine is suspended, which leaves `page` and `state`
    // dangling. After each wait `self` is tested before either is used again.
    QPointer<RavevidiAccountPage> self(&page);
    QPointer<RavevidiAccountPageState> guard(state);
    state->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, true);
    // Read before the loaders run, so the sheet starts with the schedule the profile held at the
    // moment of opening.
    const QString schedule = PaymentRules::initialSchedule(state->userMap());
    NavigationVisibility::hide();

    FlowLoadingSheet loading(&page, localizedText(u"loading", u"Loading..."_s));
    bool opened = false;
    // However the opening ends without a sheet, the page and its navigation are as before.
    const auto restore = qScopeGuard([&] {
        // After a successful opening the closing handler takes over this cleanup; doing it here as
        // well would bring the navigation back while the sheet is still up.
        if (opened)
            return;
        NavigationVisibility::show();
        if (guard)
            guard->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, false);
    });

    co_await EarningsLoaders::loadEarningsData(*state);
    if (!self)
        co_return;
    co_await EarningsLoaders::loadEarningsHistory(*state);
    if (!self)
        co_return;
    // QCoro tasks start when they are created, so the registered loaders run side by side and the
    // wait lasts about as long as the slowest one. They begin only after the earnings and the
    // history have loaded.
    std::vector<QCoro::Task<void>> running;
    for (const AccountLoader &loader : registeredPaymentSheetLoaders())
        running.push_back(loader.load(*state));
    // Every task is awaited even if the page goes meanwhile; `self` is tested once, after the
    // last.
    for (QCoro::Task<void> &task : running)
        co_await task;
    if (!self)
        co_return;
    loading.close();

    // Built only now, so the first refresh in its constructor already finds the loaded figures.
    auto *sheet = new PaymentSettingsSheet(page, schedule);
    SheetOptions options;
    options.maxHeight = page.window()->height();
    const RouteFuture closed = VelkaroBottomSheet::show(&page, sheet, options);
    // Set only once the sheet is shown: each earlier return leaves it false, and the guard then
    // undoes the mark and the hidden navigation.
    opened = true;
    // Whether the page is still there or not, the navigation comes back; a sheet that takes
    // over from this one opens only then, so that it keeps the navigation hidden.
    closed.then(&NavigationVisibility::instance(), [guard, after = sheet->afterClose()](const QVariant &) {
        // The mark is cleared before the follow-up runs; otherwise a follow-up that opens the
        // payment settings again would be turned away at the start of open.
        if (guard)
            guard->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, false);
        NavigationVisibility::show();
        // The follow-up is moved out before it is called, so it runs at most once. The handler
        // holds its own share of the slot, which therefore outlives the deleted sheet.
        if (const std::function<void()> next = std::exchange(*after, {}))
            next();
    });
}

} // namespace PaymentSettings

namespace {

// Registers the opener during static initialisation. The returned task is dropped on purpose: a
// QCoro task runs on to its end without an owner.
const AccountSheetRegistration paymentSettings(AccountSheets::paymentSettings,
                                               [](RavevidiAccountPage &page) { PaymentSettings::open(page); });

} // namespace
