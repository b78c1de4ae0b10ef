/*
 * Holds what is typed into a bank account form and turns it into an account map for a callback.
 * Setters and detection slots write into one shared form, which `validateBankForm` checks and
 * `accountMap` converts. The caller awaits `confirmPassword()` first and on true calls
 * `_savePaymentInfo()`, which validates again by itself before handing over. Two flags keep a
 * second confirm or save from starting while one runs.
 */
#include "modules/rovento/earnings/bank_account_state.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/bank_suggestions.h"
#include "shared/services/password_verifier.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

StripePaymentModalState::StripePaymentModalState(std::optional<QJsonObject> paymentInfo, QString account,
                                                 std::function<void(const QJsonObject &)> onSave, QObject *parent)
    : QObject(parent),
      m_form(EarningsRules::formFromStored(paymentInfo.value_or(QJsonObject()))),
      m_account(std::move(account)),
      m_onSave(std::move(onSave))
{
}

void StripePaymentModalState::setUsAccount(bool us)
{
    if (m_form.us == us)
        return;
    m_form.us = us;
    emit changed();
}

// The text setters store without `changed()`, so typing triggers no refresh; the account kind and
// type do emit it.
void StripePaymentModalState::setHolder(const QString &text) { m_form.holder = text; }
void StripePaymentModalState::setBankName(const QString &text) { m_form.bankName = text; }
void StripePaymentModalState::setAccountNumber(const QString &text) { m_form.accountNumber = text; }
void StripePaymentModalState::setRoutingNumber(const QString &text) { m_form.routingNumber = text; }
void StripePaymentModalState::setIban(const QString &text) { m_form.iban = text; }
void StripePaymentModalState::setBic(const QString &text) { m_form.bic = text; }

void StripePaymentModalState::setAccountType(const QString &type)
{
    // An unknown type leaves the form as it was.
    if (type != "checking"_L1 && type != "savings"_L1)
        return;
    m_form.accountType = type;
    emit changed();
}

void StripePaymentModalState::routingNumberCompleted(const QString &digits)
{
    const QString bank = BankSuggestions::detectBankFromRoutingNumber(digits, BankSuggestions::RoutingTable::driver);
    if (!bank.isEmpty())
        ibanBankDetected(bank);
}

void StripePaymentModalState::ibanBankDetected(const QString &bank)
{
    if (bank.isEmpty())
        return;
    // `autoFill` gets the current text, the last detected name and the new one; without a result
    // the field stays. Recording the filled text as last detected lets the next detection compare
    // against it.
    if (const std::optional<QString> text = BankSuggestions::autoFill(m_form.bankName, m_form.lastDetectedBankName, bank)) {
        m_form.bankName = *text;
        m_form.lastDetectedBankName = *text;
        emit fieldsFilled();
    }
}

void StripePaymentModalState::ibanBicDetected(const QString &bic)
{
    if (bic.isEmpty())
        return;
    if (const std::optional<QString> text = BankSuggestions::autoFill(m_form.bic, m_form.lastDetectedBic, bic)) {
        m_form.bic = *text;
        m_form.lastDetectedBic = *text;
        emit fieldsFilled();
    }
}

bool StripePaymentModalState::_validateForm()
{
    if (const std::optional<EarningsRules::FormError> error = EarningsRules::validateBankForm(m_form)) {
        emit notice(NotificationType::error, localizedText(error->key, error->english));
        return false;
    }
    return true;
}

QCoro::Task<bool> StripePaymentModalState::confirmPassword(QString password)
{
    if (m_confirming)
        co_return false;
    // Trimming serves this test alone: " ab " goes to the verifier with its spaces, while "   "
    // stops here.
    if (password.trimmed().isEmpty()) {
        emit notice(NotificationType::error, localizedText(u"pleaseEnterYourPassword", u"Please enter your password"_s));
        co_return false;
    }
    // The sheet can be closed during the check, so no member may be touched after the wait until
    // `self` is tested.
    QPointer<StripePaymentModalState> self(this);
    m_confirming = true;
    emit changed();
    const bool confirmed = co_await PasswordVerifier::instance().verify(m_account, std::move(password));
    if (!self)
        co_return false;
    m_confirming = false;
    emit changed();
    if (!confirmed) {
        emit notice(NotificationType::error,
                    localizedText(u"incorrectPassword", u"Incorrect password. Please try again."_s));
        co_return false;
    }
    co_return true;
}

bool StripePaymentModalState::_savePaymentInfo()
{
    if (m_isSaving || !_validateForm())
        return false;
    m_isSaving = true;
    emit changed();
    const QJsonObject account =
        EarningsRules::accountMap(m_form, Platform::clock().now(), localizedText(u"usaLabel", u"USA"_s));
    if (m_onSave)
        m_onSave(account);
    // Cleared before `saved()`, so whoever handles that signal already sees the save as finished.
    m_isSaving = false;
    emit changed();
    emit saved();
    return true;
}
