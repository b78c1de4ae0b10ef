// The merchant's payment settings sheet, opened from the account page's "Payment Settings"
// row: the balances at its top, then the sections of payment_sheet_sections.h (waiting
// costs, the group members' earnings, wallet, shipping payments, how drivers are paid, the
// payout schedule, the history, the shipping invoices, the bank account and the cards), each
// while its condition holds.
//
// Opening it (`PaymentSettings::open`) marks the page's payment sheet open and hides the
// merchant's navigation, shows a "Loading..." sheet while the earnings, the history and the
// registered sheet loaders run, closes that sheet (also when the page went meanwhile) and
// opens this one; once it has closed, however it closed, the mark is cleared and the
// navigation shown again. One opening at a time.
#pragma once

#include "modules/ravevidi/payments/payment_sheet_sections.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class PaymentSettingsState;
class QVBoxLayout;
class RavevidiAccountPage;
class RavevidiAccountPageState;
class VelkaroText;

class PaymentSettingsSheet final : public QWidget {
    Q_OBJECT

public:
    // The sheet of `page` showing `schedule` as the chosen payout schedule.
    PaymentSettingsSheet(RavevidiAccountPage &page, QString schedule, QWidget *parent = nullptr);
    ~PaymentSettingsSheet() override;

    // nullptr once the page is gone.
    RavevidiAccountPage *page() const;
    RavevidiAccountPageState *pageState() const;
    PaymentSettingsState *state() const { return m_state; }
    // Closes this sheet (sections that go on elsewhere: the manual payout, adding a card).
    // `then` runs once the sheet has closed and the page's mark and the navigation have been
    // restored, so a sheet it opens keeps the navigation hidden; it does not run when the sheet
    // was not opened by `PaymentSettings::open`.
    void close(const QVariant &result = {}, std::function<void()> then = {});
    // What runs after the close (see `close`); shared with the flow that opened the sheet.
    const std::shared_ptr<std::function<void()>> &afterClose() const { return m_afterClose; }
    // The section in `section`'s slot; nullptr when none is registered.
    QWidget *section(PaymentSheetSection section) const { return m_sections.value(section); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QPointer<RavevidiAccountPage> m_page;
    PaymentSettingsState *m_state;
    VelkaroText *m_title;
    VelkaroText *m_availableLabel;
    VelkaroText *m_available;
    QWidget *m_stats;
    QHash<PaymentSheetSection, QWidget *> m_sections;
    std::shared_ptr<std::function<void()>> m_afterClose = std::make_shared<std::function<void()>>();
};

namespace PaymentSettings {

// Opens the payment settings sheet over `page`; ends once it has opened (or the opening gave
// up). Nothing happens while an opening or the sheet is under way.
QCoro::Task<void> open(RavevidiAccountPage &page);

} // namespace PaymentSettings
