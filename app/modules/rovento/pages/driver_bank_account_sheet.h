// The bank account sheet (US or SEPA), its account type selector and its password sheet. What
// is typed stays in the sheet; only a confirmed and complete form is handed to the page's
// payout account, which keeps and stores it.
#pragma once

#include "modules/rovento/earnings/bank_account_state.h"
#include "shared/appearance/app_view.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QPointer>

class RoventoAccountPage;
class VelkaroButton;
class VelkaroSlider;
class VelkaroText;
class QWidget;

class DriverBankAccountSheet final : public AppView {
    Q_OBJECT

public:
    DriverBankAccountSheet(RoventoAccountPage &page, QWidget *parent = nullptr);
    // Shows a new sheet above the page (the result is not awaited).
    static void open(RoventoAccountPage &page);

    StripePaymentModalState *state() const { return m_state; }

private:
    VelkaroTextField *field(const QString &label, const QString &hint, const QString &text, const QString &name,
                            std::function<void(const QString &)> onChanged, bool numeric = false, bool readOnly = false,
                            TextInputFormatters formatters = {});
    void showForm();
    void syncFilled();
    void _showAccountTypeSelector();
    void _showPasswordConfirmation();

    QPointer<RoventoAccountPage> m_page;
    StripePaymentModalState *m_state;
    QWidget *m_usForm;
    QWidget *m_sepaForm;
    VelkaroTextField *m_holder;
    VelkaroTextField *m_bankName;
    VelkaroTextField *m_routing;
    VelkaroTextField *m_account;
    VelkaroTextField *m_sepaBankName;
    VelkaroTextField *m_iban;
    VelkaroTextField *m_bic;
    VelkaroText *m_accountType;
    VelkaroButton *m_connect;
};
