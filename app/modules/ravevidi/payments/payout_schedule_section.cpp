// The payment settings sheet's "Payout Schedule": daily, weekly, monthly or manual, with the
// line that says what the chosen one does. A choice shows at once and is saved without
// waiting; "Manual" gives the sheet up for the manual payout sheet.
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/ravevidi/payments/payouts.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_text.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the order of `scheduleOptions`, because the selector reports a position that `choose` and
// `refresh` use as an index into that same list.
QStringList optionTexts()
{
    QStringList texts;
    for (const PaymentRules::ScheduleOption &option : PaymentRules::scheduleOptions())
        texts << localizedText(option.key, option.english.toString());
    return texts;
}

// The selector and the line below it hold no choice of their own: a tap goes to the sheet's state,
// and `refresh` brings both back in line with what the state says. That way a schedule changed
// from elsewhere shows here too.
class PayoutScheduleSection final : public PaymentSheetSectionView {
public:
    explicit PayoutScheduleSection(PaymentSettingsSheet &sheet)
        : PaymentSheetSectionView(sheet)
    {
        setObjectName(u"payoutScheduleSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(PaymentSheetWidgets::sectionHeading(
            PaymentIcons::schedule, localizedText(u"payoutSchedule", u"Payout Schedule"_s),
            localizedText(u"chooseWhenToReceiveEarnings", u"Choose when to receive your earnings"_s)));
        m_selector = new VelkaroSliderExpanded(optionTexts(), PaymentRules::scheduleIndex(sheet.state()->selectedPayoutSchedule),
                                               [this](int index) { choose(index); }, this);
        m_selector->setObjectName(u"payoutScheduleSelector"_s);
        column->addWidget(m_selector);
        // Created empty, since the text depends on the chosen option and is filled in by
        // `refresh`.
        m_description = OrderSections::text(QString(), 14, 400, std::nullopt, 0.6);
        m_description->setObjectName(u"payoutScheduleDescription"_s);
        column->addWidget(m_description);
        // Has to come last, as `refresh` uses both widgets. The base class cannot make this call
        // in its constructor, where this override is not yet in place.
        refresh();
    }

private:
    void refresh() override
    {
        const RavevidiAccountPageState *page = pageState();
        // The page is checked before the sheet's state is read, because a null page can also mean
        // that the sheet is gone.
        if (!page)
            return;
        const int index = PaymentRules::scheduleIndex(state()->selectedPayoutSchedule);
        // Set only when it differs, so a redraw for another reason, such as new earnings, leaves
        // the selector alone.
        if (m_selector->selectedIndex() != index)
            m_selector->setSelectedIndex(index);
        const PaymentRules::ScheduleOption &option = PaymentRules::scheduleOptions()[std::size_t(index)];
        // Index 3 is the manual option. Its line names a fee rate that depends on the balance, so
        // it is worked out anew on each refresh; the other options have a fixed description.
        m_description->setText(index == 3 ? Payouts::manualScheduleLine(PaymentRules::payoutBalance(page->_earningsData))
                                          : localizedText(option.descriptionKey, option.descriptionEnglish.toString()));
    }

    // Runs on each choice in the selector. The state redraws and saves in every valid case, and
    // its answer decides only whether the sheet stays: daily gives false and the method ends,
    // manual gives true and the sheet closes.
    void choose(int index)
    {
        PaymentSettingsSheet *owner = sheet();
        if (!owner || !state()->chooseSchedule(index))
            return;
        // The sheet gives way to the manual payout; this section goes with it.
        const QPointer<RavevidiAccountPage> page = owner->page();
        // The callback may run when this section and its sheet no longer exist, so it captures
        // just the guarded page pointer, taken beforehand, and checks it again before opening the
        // next sheet.
        owner->close({}, [page] {
            if (page)
                Payouts::showManualPayoutSheet(*page);
        });
    }

    VelkaroSliderExpanded *m_selector;
    VelkaroText *m_description;
};

// Returned without a parent; the sheet that calls the factory places it.
QWidget *buildPayoutSchedule(PaymentSettingsSheet &sheet)
{
    return new PayoutScheduleSection(sheet);
}

// Constructed at static initialisation, which is what puts the section in the registry; nothing
// else refers to this object.
const PaymentSheetSectionRegistration payoutSchedule(PaymentSheetSection::payoutSchedule, buildPayoutSchedule);

} // namespace
