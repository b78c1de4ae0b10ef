// The seams by which the parts of the payment settings sheet add their sections and the loads
// that must end before the sheet opens, without touching the sheet: each registers, in a file
// of its own,
//
//     namespace {
//     class WalletSection final : public PaymentSheetSectionView {
//     public:
//         explicit WalletSection(PaymentSettingsSheet &sheet) : PaymentSheetSectionView(sheet) { ...; refresh(); }
//     private:
//         void refresh() override { ... pageState()->_walletBalance ... }
//     };
//     QWidget *buildWallet(PaymentSettingsSheet &sheet) { return new WalletSection(sheet); }
//     const PaymentSheetSectionRegistration wallet(PaymentSheetSection::wallet, buildWallet);
//
//     QCoro::Task<void> loadWallet(RavevidiAccountPageState &page) { ... }
//     const PaymentSheetLoaderRegistration walletLoad(10, u"wallet"_s, loadWallet);
//     } // namespace
//
// The sheet draws its header and balances itself, then the registered sections in the order
// of `PaymentSheetSection`, each only while `shownPaymentSheetSections` lists it; a slot
// without a registered section stays out. A section draws its own heading
// (`PaymentSheetWidgets::sectionHeading`) and follows the page's state and the sheet's own
// values (`PaymentSheetSectionView::refresh`). Lists the sheet asks for anew on each of its
// redraws (the saved payment methods) reload on `PaymentSettingsState::rebuilt`. A section that
// gives the sheet up for another sheet ("Add Card") opens it from the `then` of
// `PaymentSettingsSheet::close`, so the navigation stays hidden under the new sheet.
//
// The registered loaders run together, each catching its own failures, after the earnings and
// the earnings history have loaded; the sheet opens once all have ended.
#pragma once

#include "modules/ravevidi/account/account_page_loaders.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class PaymentSettingsSheet;
class PaymentSettingsState;
class RavevidiAccountPageState;

// The sections below the balances, top to bottom.
enum class PaymentSheetSection {
    waitingCosts,          // while charges were deducted
    groupMemberEarnings,   // for the admin of a business group
    wallet,
    pendingShipping,       // while shipping payments are due
    payDriverWith,
    payoutSchedule,
    history,
    shippingInvoices,
    bankAccount,
    cards,
};

// What decides which sections show.
struct PaymentSheetFacts {
    double totalWaitingCharges = 0;
    bool hasDeductions = false;
    bool isGroupAdmin = false;           // a current group whose role is admin
    bool hasPendingShipping = false;
};
// The sections that show for `facts`, in order.
QList<PaymentSheetSection> shownPaymentSheetSections(const PaymentSheetFacts &facts);
// The facts of the page's state now.
PaymentSheetFacts paymentSheetFactsOf(const RavevidiAccountPageState &page);

using PaymentSheetSectionFactory = std::function<QWidget *(PaymentSettingsSheet &sheet)>;
// The section registered for `section`; none when nothing is.
PaymentSheetSectionFactory paymentSheetSectionFactory(PaymentSheetSection section);

class PaymentSheetSectionRegistration {
public:
    // The first registration of a slot holds.
    PaymentSheetSectionRegistration(PaymentSheetSection section, PaymentSheetSectionFactory build);
};

// Every registered loader, in order (equal orders by name).
QList<AccountLoader> registeredPaymentSheetLoaders();

class PaymentSheetLoaderRegistration {
public:
    PaymentSheetLoaderRegistration(int order, QString name, AccountLoad load);
};

// The base of a section: it keeps its sheet, draws itself again whenever the page's state or
// the sheet's values change or the language does, and stops once the sheet is gone.
class PaymentSheetSectionView : public QWidget {
    Q_OBJECT

public:
    explicit PaymentSheetSectionView(PaymentSettingsSheet &sheet, QWidget *parent = nullptr);

protected:
    PaymentSettingsSheet *sheet() const;
    // nullptr once the sheet or the page is gone.
    RavevidiAccountPageState *pageState() const;
    PaymentSettingsState *state() const;
    // Draws the section from the states; called on every change while the sheet exists.
    virtual void refresh() = 0;

    void changeEvent(QEvent *event) override;

private:
    QPointer<PaymentSettingsSheet> m_sheet;
};
