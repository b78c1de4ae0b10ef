// The readers of the merchant's payment answers: saved methods (`methods`), wallet movements,
// pending shipping payments and the profile's own bank account. Any JSON gives records whose
// ids are never empty, whose kind follows the type, which survive the page's map and back,
// and whose shown texts keep their shape; the add sheet's checks accept only what they send.
#include "fuzz_support.h"

#include "modules/ravevidi/payments/add_payment_method_rules.h"
#include "modules/ravevidi/payments/payment_method_save.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "modules/ravevidi/payments/shipping_payments.h"
#include "modules/ravevidi/payments/wallet.h"
#include "shared/services/bank_suggestions.h"

#include <QJsonArray>
#include <QJsonDocument>

// Feeds one JSON body to several independent readers in turn, then builds a payment form from the
// same body and follows the form's check through to the data it would send. The loops and the form
// share only that body, so a single input can reach all of them. Text that is not a JSON object
// gives an empty body: the loops over it then find nothing to read, but the form check still runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    // The order of these reads fixes the layout of a stored input, and rest() comes last because
    // it takes what remains.
    const QString routing = input.text();
    const QString expiry = input.text();
    const bool usa = input.flag();
    const QJsonObject body = QJsonDocument::fromJson(input.rest()).object();

    for (const PaymentMethodRecord &method : PaymentMethodRecord::savedListOf(body)) {
        FUZZ_CHECK(!method.id.isEmpty());
        FUZZ_CHECK(method.type == method.type.toLower());
        // Only these five fields are compared after the round trip, so a loss in another one would
        // go unnoticed here.
        const PaymentMethodRecord again = PaymentMethodRecord::fromJson(method.toJson());
        FUZZ_CHECK(again.id == method.id && again.type == method.type && again.last4 == method.last4
                   && again.iban == method.iban && again.accountNumber == method.accountNumber);
        // One direction only: a bank account need not count as a bank method.
        FUZZ_CHECK(!method.countsAsBankMethod() || method.isBankAccount());
        FUZZ_CHECK(SavedPaymentMethods::maskedBankNumber(method).startsWith(QStringLiteral("•••• ")));
        FUZZ_CHECK(!SavedPaymentMethods::bankDisplayName(method).isEmpty());
        (void)ShippingPayments::savedMethodSubtitle({method});
    }
    for (const PaymentMethodRecord &legacy : SavedPaymentMethods::legacyMethods(&body)) {
        FUZZ_CHECK(legacy.isLegacy() && legacy.countsAsBankMethod());
        FUZZ_CHECK(legacy.last4.isEmpty() || legacy.last4.size() == 4);
    }
    for (const QJsonValue &entry : body.value(QStringLiteral("transactions")).toArray()) {
        const WalletTransactionRecord record = WalletTransactionRecord::fromJson(entry.toObject());
        // An absent id is accepted, an id that is present but empty is not.
        FUZZ_CHECK(!record.id || !record.id->isEmpty());
        FUZZ_CHECK(!record.title().isNull() || record.description.isEmpty());
        const QString date = Wallet::shortDate(record.createdAt);
        FUZZ_CHECK(date.isEmpty() || date.size() >= 10);
    }
    for (const QJsonValue &entry : body.value(QStringLiteral("pending_payments")).toArray()) {
        const PendingShippingPaymentRecord record = PendingShippingPaymentRecord::fromJson(entry.toObject());
        // The test is for the key, not its value: a null product_name passes, and only a missing
        // one demands the "Order #" name.
        FUZZ_CHECK(entry.toObject().contains(QStringLiteral("product_name")) || record.productName.startsWith(QStringLiteral("Order #")));
    }

    (void)BankSuggestions::detectBankFromRoutingNumber(routing, BankSuggestions::RoutingTable::merchant);
    PaymentEntries entries;
    // toString() gives an empty text for a missing member or one of another type, so a number
    // under "iban" arrives as a blank field.
    entries.accountHolder = body.value(QStringLiteral("account_holder_name")).toString();
    entries.routingNumber = routing;
    entries.accountNumber = body.value(QStringLiteral("account_number")).toString();
    entries.iban = body.value(QStringLiteral("iban")).toString();
    entries.bic = body.value(QStringLiteral("bic")).toString();
    entries.bankName = body.value(QStringLiteral("bank_name")).toString();
    entries.cardNumber = body.value(QStringLiteral("card_number")).toString();
    entries.expiry = expiry;
    entries.cvc = body.value(QStringLiteral("cvc")).toString();
    const auto checked = PaymentMethodSave::check(entries, usa);
    // The result holds either a request or a refusal text; the pointer is into `checked`, which
    // must outlive it.
    if (const PaymentRequest *request = std::get_if<PaymentRequest>(&checked)) {
        const QJsonObject sent = PaymentMethodSave::paymentDataOf(*request).toObject();
        // Cards are told apart first, since `usa` only chooses between the two bank account forms.
        if (request->isCard()) {
            // toInt() gives 0 for a missing or text value, so this also requires a JSON number.
            const int month = sent.value(QStringLiteral("exp_month")).toInt();
            FUZZ_CHECK(month >= 1 && month <= 12);
            FUZZ_CHECK(!sent.value(QStringLiteral("card_number")).toString().contains(QLatin1Char(' ')));
        } else if (usa) {
            FUZZ_CHECK(sent.value(QStringLiteral("routing_number")).toString().size() == 9);
        } else {
            const QString iban = sent.value(QStringLiteral("iban")).toString();
            FUZZ_CHECK(iban.size() >= 15 && iban.size() <= 34 && iban == iban.toUpper());
        }
    } else {
        FUZZ_CHECK(!std::get<QString>(checked).isEmpty());
    }
    return 0;
}
