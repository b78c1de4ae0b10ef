// The state of the bank account sheet: the two forms (US and SEPA) with what the driver typed,
// the bank name and BIC the sheet filled in itself, and the save. Opens with the stored
// account's form; switching keeps every text. The password is asked on every save, checked by
// `PasswordVerifier` and then forgotten; only after it is confirmed is the form checked and the
// account map handed to `onSave`. The sheet itself sends nothing else.
#pragma once

#include "modules/rovento/earnings/earnings_rules.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

class StripePaymentModalState final : public QObject {
    Q_OBJECT

public:
    // `paymentInfo` of the page's data (none: an empty US form); `account` whom the password
    // is checked for (the driver's e-mail or user name).
    StripePaymentModalState(std::optional<QJsonObject> paymentInfo, QString account,
                            std::function<void(const QJsonObject &)> onSave, QObject *parent = nullptr);

    const EarningsRules::BankForm &form() const { return m_form; }
    bool _isUSAccount() const { return m_form.us; }
    bool _isSaving() const { return m_isSaving; }
    bool isConfirmingPassword() const { return m_confirming; }

    void setUsAccount(bool us);
    void setHolder(const QString &text);
    void setBankName(const QString &text);
    void setAccountNumber(const QString &text);
    void setRoutingNumber(const QString &text);
    void setAccountType(const QString &type);
    void setIban(const QString &text);
    void setBic(const QString &text);

    // The routing formatter's nine digits.
    void routingNumberCompleted(const QString &digits);
    // The IBAN formatter's bank name and BIC.
    void ibanBankDetected(const QString &bank);
    void ibanBicDetected(const QString &bic);

    // The first form error as a banner; true when the form may be saved.
    bool _validateForm();
    // The password sheet's confirm: true when the password sheet may close (then the save runs
    // after its 500 ms pause, unless this state is gone).
    QCoro::Task<bool> confirmPassword(QString password);
    // Checks the form and hands the account map over; false (sheet stays) on a form error.
    bool _savePaymentInfo();

signals:
    void changed();
    // A field the sheet filled in itself (the view shows it).
    void fieldsFilled();
    void notice(NotificationType type, const QString &message);
    // The account was handed over: the sheet closes.
    void saved();

private:
    EarningsRules::BankForm m_form;
    QString m_account;
    std::function<void(const QJsonObject &)> m_onSave;
    bool m_isSaving = false;
    bool m_confirming = false;
};
