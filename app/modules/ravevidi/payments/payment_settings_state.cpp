/*
 * Decides which sections the payment settings sheet shows, keeps the registries its parts add
 * themselves to, and holds the values of one open sheet. The facts are read from the account page
 * and turned into an ordered section list, while factories and loaders come from two lists filled
 * by registration objects. A change to a sheet value goes through `rebuild`, which applies it,
 * signals the views and asks for the member earnings again. Those earnings arrive later, so each
 * request carries a number that decides whether its answer still counts.
 */
#include "modules/ravevidi/payments/payment_settings_state.h"

#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/payment_actions.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/records/ravevidi_group_record.h"

#include <QMap>

using namespace Qt::Literals::StringLiterals;

// --- the sections and their conditions ------------------------------------------------------

QList<PaymentSheetSection> shownPaymentSheetSections(const PaymentSheetFacts &facts)
{
    QList<PaymentSheetSection> shown;
    // Either fact is enough: deductions keep the section even when the total is 0, and a total
    // above 0 keeps it without any listed deduction.
    if (facts.totalWaitingCharges > 0 || facts.hasDeductions)
        shown << PaymentSheetSection::waitingCosts;
    if (facts.isGroupAdmin)
        shown << PaymentSheetSection::groupMemberEarnings;
    shown << PaymentSheetSection::wallet;
    if (facts.hasPendingShipping)
        shown << PaymentSheetSection::pendingShipping;
    shown << PaymentSheetSection::payDriverWith << PaymentSheetSection::payoutSchedule << PaymentSheetSection::history
          << PaymentSheetSection::shippingInvoices << PaymentSheetSection::bankAccount << PaymentSheetSection::cards;
    return shown;
}

PaymentSheetFacts paymentSheetFactsOf(const RavevidiAccountPageState &page)
{
    PaymentSheetFacts facts;
    // A missing total reads as 0, so the sheet can be asked for its sections before any earnings
    // exist.
    facts.totalWaitingCharges = page._earningsData.value("totalWaitingCharges"_L1).toDouble();
    facts.hasDeductions = !page._waitingChargeDeductions.isEmpty();
    facts.isGroupAdmin = RavevidiGroups::isCurrentGroupAdmin(page._currentGroup);
    facts.hasPendingShipping = !page._pendingShippingPayments.isEmpty();
    return facts;
}

namespace {

// Filled at static initialisation, before any sheet exists.
QMap<PaymentSheetSection, PaymentSheetSectionFactory> &sections()
{
    // Built on the first call, so a registration object in another source file can use it whatever
    // order the files are initialised in.
    static QMap<PaymentSheetSection, PaymentSheetSectionFactory> map;
    return map;
}

QList<AccountLoader> &sheetLoaders()
{
    static QList<AccountLoader> list;
    return list;
}

} // namespace

PaymentSheetSectionFactory paymentSheetSectionFactory(PaymentSheetSection section)
{
    // An unregistered slot gives an empty function, which the caller must test before calling.
    return sections().value(section);
}

PaymentSheetSectionRegistration::PaymentSheetSectionRegistration(PaymentSheetSection section,
                                                                 PaymentSheetSectionFactory build)
{
    if (!sections().contains(section))
        sections().insert(section, std::move(build));
}

QList<AccountLoader> registeredPaymentSheetLoaders()
{
    QList<AccountLoader> list = sheetLoaders();
    // Registration order depends on how the source files are initialised, so the name breaks ties:
    // (10, wallet), (5, rates), (10, cards) comes out as rates, cards, wallet.
    std::stable_sort(list.begin(), list.end(), [](const AccountLoader &a, const AccountLoader &b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return list;
}

PaymentSheetLoaderRegistration::PaymentSheetLoaderRegistration(int order, QString name, AccountLoad load)
{
    sheetLoaders().append({order, std::move(name), std::move(load)});
}

// --- the open sheet's values ----------------------------------------------------------------

PaymentSettingsState::PaymentSettingsState(RavevidiAccountPageState &page, QString schedule, QObject *parent)
    : QObject(parent), selectedPayoutSchedule(std::move(schedule)), m_page(&page)
{
    // The task is not awaited: it runs to its first suspension here and finishes by itself later.
    loadMemberEarnings();
}

RavevidiAccountPageState *PaymentSettingsState::page() const
{
    return m_page;
}

QList<PaymentSheetSection> PaymentSettingsState::shownSections() const
{
    return m_page ? shownPaymentSheetSections(paymentSheetFactsOf(*m_page)) : QList<PaymentSheetSection>();
}

void PaymentSettingsState::rebuild(const std::function<void()> &change)
{
    // The change must come before the signals, because the views read the new values while
    // handling them.
    if (change)
        change();
    emit changed();
    emit rebuilt();
    loadMemberEarnings();
}

bool PaymentSettingsState::chooseSchedule(int index)
{
    const auto options = PaymentRules::scheduleOptions();
    if (index < 0 || index >= int(options.size()))
        return false;
    // Copied out of the options, as the text is needed both for the redraw and for the save after
    // it.
    const QString value = options[std::size_t(index)].value.toString();
    rebuild([this, value] { selectedPayoutSchedule = value; });
    if (m_page)
        PaymentActions::savePayoutSchedule(*m_page, value);
    return value == "manual"_L1;
}

void PaymentSettingsState::selectHistoryTab(int index)
{
    // Choosing the current tab again would otherwise reload the member earnings for nothing.
    if (index == selectedHistoryTab)
        return;
    rebuild([this, index] { selectedHistoryTab = index; });
}

QCoro::Task<void> PaymentSettingsState::loadMemberEarnings()
{
    if (!m_page)
        co_return;
    QPointer<PaymentSettingsState> self(this);
    // Counted up before the admin check, so leaving the admin role also outdates a request still
    // running. If request 1 is waiting when a redraw starts request 2, the answer to 1 finds 2
    // here and is dropped.
    const int request = ++m_memberRequest;
    if (!RavevidiGroups::isCurrentGroupAdmin(m_page->_currentGroup)) {
        // An empty list means there is nothing to show, unlike no value, which means still
        // loading.
        memberEarnings = QList<QJsonObject>();
        co_return;
    }
    memberEarnings.reset();
    emit changed();
    QList<QJsonObject> members = co_await PaymentActions::loadGroupMemberEarnings(*m_page);
    // Only the request of the latest redraw is shown.
    if (!self || request != m_memberRequest)
        co_return;
    memberEarnings = std::move(members);
    emit changed();
}
