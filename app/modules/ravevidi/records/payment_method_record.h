// One saved payment method of the merchant: an element of `methods` in the reply of
// `GET /api/ravevidi/payment-methods`, or the bank account kept in the merchant's profile by
// older versions (see `SavedPaymentMethods::legacyMethods`).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct PaymentMethodRecord {
    enum class Kind { card, sepaDebit, usBankAccount, other };

    QString id;       // `id` (number or text) as text: the `payment_method_id` to send
    Kind kind = Kind::other;
    QString label;    // "Payment method" when absent
    QString detail;   // masked digits and the like; may be empty

    // Every field below as text, empty when absent.
    QString type;     // lower case: "card", "sepa", "sepa_debit", "ach", "us_bank_account", "wire", ...
    QString bankName;
    QString accountHolderName;
    QString accountNumber;
    QString routingNumber;   // profile records only
    QString iban;
    QString bic;
    QString brand;
    QString last4;

    static PaymentMethodRecord fromJson(const QJsonObject &object);
    // The `methods` of a reply with `success` true; nothing when the reply is not one or an
    // entry is not an object.
    static std::optional<QList<PaymentMethodRecord>> listFromReply(const QJsonObject &body);
    // The JSON objects among `methods` (none when it is missing or no array), as records;
    // entries whose `id` is empty are dropped. `success` is not looked at.
    static QList<PaymentMethodRecord> savedListOf(const QJsonObject &body);

    // The record as a map with exactly the keys above (`routing_number` only when set), so
    // that `fromJson(toJson())` gives it back.
    QJsonObject toJson() const;

    // Shown in the bank account section: "sepa", "sepa_debit", "ach", "us_bank_account", "wire".
    bool isBankAccount() const;
    // Counts as an existing bank account when a new one is added (a wire account does not).
    bool countsAsBankMethod() const;
    bool isSepa() const { return type == u"sepa" || type == u"sepa_debit"; }
    bool isCard() const { return type == u"card"; }
    // A record built from the profile rather than saved with the payment provider.
    bool isLegacy() const { return id == u"legacy_ach" || id == u"legacy_sepa"; }
};
