// Saving a bank account or a card: the entries of the add sheet are checked, turned into a
// payment request, and the backend creates the customer and payment method with the payment
// provider. The verification score and the payment-setup flag follow.
//
// The request holds card and account numbers: it goes only to the backend, only over HTTPS
// (plain HTTP to this machine in a development build), and nothing of it is ever printed.
#pragma once

#include "core/json/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <variant>

class RavevidiAccountPageState;

// The ten inputs of the add sheet, in their order.
struct PaymentEntries {
    QString accountHolder;
    QString routingNumber;
    QString accountNumber;
    QString iban;
    QString bic;
    QString bankName;
    QString cardNumber;
    QString expiry;
    QString cvc;
    QString cardholderName;
    // The cardholder name the sheet opened with (the profile's account holder): left as it
    // was, it does not make the entries a card.
    QString cardholderPrefill;
};

// A checked request: `type` "card" with `card_number`, `exp_month`, `exp_year`, `cvc`,
// `cardholder_name`; or `payment_system` "USA" / "SEPA" with `account_holder_name` and the
// account's keys.
struct PaymentRequest {
    QJsonObject fields;
    bool isCard() const { return fields.value(QLatin1StringView("type")).toString() == QLatin1StringView("card"); }
};

namespace PaymentMethodSave {

// The request the entries make, or the first failed check's banner. A card is saved when the
// merchant filled in a card input (not the pre-filled name alone); else the bank account of the
// form the USA flag selects.
std::variant<PaymentRequest, QString> check(const PaymentEntries &entries, bool usa);

// The `payment_data` object sent for `request`.
Json::Ordered paymentDataOf(const PaymentRequest &request);

struct StripeResult {
    bool success = false;
    QString customerId;
    QString paymentMethodId;
    QString error;
};
// `POST /api/stripe/create-customer-payment-method`; never fails.
QCoro::Task<StripeResult> createStripeCustomerAndPaymentMethod(RavevidiAccountPageState &page, PaymentRequest request,
                                                               QString email, QString businessName);
// `POST /api/ravevidi-groups/update-verification` for the signed-in merchant (the backend
// knows who from the token).
QCoro::Task<void> updateVerificationStatus(RavevidiAccountPageState &page, QString verificationType,
                                           QJsonObject verificationData);

// The save after the sheet has closed: the provider call, the verification update, the
// profile and payment-setup reload, with the page's banners (`notice`).
QCoro::Task<void> save(RavevidiAccountPageState &page, PaymentRequest request);

} // namespace PaymentMethodSave
