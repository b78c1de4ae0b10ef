// One saved payment method of the merchant: an element of `methods` in the reply of
// `GET /api/ravevidi/payment-methods`.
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

    static PaymentMethodRecord fromJson(const QJsonObject &object);
    // The `methods` of a reply with `success` true; nothing when the reply is not one or an
    // entry is not an object.
    static std::optional<QList<PaymentMethodRecord>> listFromReply(const QJsonObject &body);
};
