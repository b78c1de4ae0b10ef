/*
 * Converts payment methods between JSON and records. Both list readers build their entries through
 * `fromJson`, but differ in strictness: one refuses the whole reply over a bad entry, the other
 * skips it. `toJson` writes the map that `fromJson` can read back. The bank account tests go by
 * the `type` text, not by `kind`.
 */
#include "modules/ravevidi/records/payment_method_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QJsonObject &object, QLatin1StringView key)
{
    return Json::asText(object.value(key)).value_or(QString());
}

} // namespace

PaymentMethodRecord PaymentMethodRecord::fromJson(const QJsonObject &object)
{
    PaymentMethodRecord method;
    method.id = textOf(object, "id"_L1);
    // Lower-cased before the comparisons below, so "CARD" is recognised as a card, and so that the
    // header's tests on `type` can compare exactly.
    method.type = textOf(object, "type"_L1).toLower();
    // Other types keep `Kind::other`, among them "sepa", "ach" and "wire", although
    // `isBankAccount` accepts these three.
    if (method.type == "card"_L1)
        method.kind = Kind::card;
    else if (method.type == "sepa_debit"_L1)
        method.kind = Kind::sepaDebit;
    else if (method.type == "us_bank_account"_L1)
        method.kind = Kind::usBankAccount;
    const std::optional<QJsonValue> label = Json::value(object, {u"label"});
    method.label = label ? Json::asText(*label).value_or(u"Payment method"_s) : u"Payment method"_s;
    method.detail = textOf(object, "detail"_L1);
    method.bankName = textOf(object, "bank_name"_L1);
    method.accountHolderName = textOf(object, "account_holder_name"_L1);
    method.accountNumber = textOf(object, "account_number"_L1);
    method.routingNumber = textOf(object, "routing_number"_L1);
    method.iban = textOf(object, "iban"_L1);
    method.bic = textOf(object, "bic"_L1);
    method.brand = textOf(object, "brand"_L1);
    method.last4 = textOf(object, "last4"_L1);
    return method;
}

std::optional<QList<PaymentMethodRecord>> PaymentMethodRecord::listFromReply(const QJsonObject &body)
{
    const QJsonValue methods = body.value("methods"_L1);
    if (body.value("success"_L1) != QJsonValue(true) || !methods.isArray())
        return std::nullopt;
    QList<PaymentMethodRecord> list;
    for (const QJsonValue &entry : methods.toArray()) {
        // One entry that is no object discards the entries already read as well. An empty
        // `methods` array is still a success and gives an empty list.
        if (!entry.isObject())
            return std::nullopt;
        list.append(fromJson(entry.toObject()));
    }
    return list;
}

QList<PaymentMethodRecord> PaymentMethodRecord::savedListOf(const QJsonObject &body)
{
    QList<PaymentMethodRecord> list;
    // `toArray` gives an empty array for a missing or differently typed value, so the loop then
    // simply does not run.
    for (const QJsonValue &entry : body.value("methods"_L1).toArray()) {
        if (!entry.isObject())
            continue;
        PaymentMethodRecord method = fromJson(entry.toObject());
        if (!method.id.isEmpty())
            list.append(std::move(method));
    }
    return list;
}

QJsonObject PaymentMethodRecord::toJson() const
{
    // `kind` is not written, since `fromJson` derives it from `type` again; a new text field has
    // to be added in both places to survive the round trip.
    QJsonObject object{{u"id"_s, id},
                       {u"type"_s, type},
                       {u"bank_name"_s, bankName},
                       {u"account_holder_name"_s, accountHolderName},
                       {u"account_number"_s, accountNumber},
                       {u"iban"_s, iban},
                       {u"bic"_s, bic},
                       {u"brand"_s, brand},
                       {u"last4"_s, last4},
                       {u"label"_s, label},
                       {u"detail"_s, detail}};
    // Leaving the key out loses nothing: `fromJson` reads a missing routing number as empty.
    if (!routingNumber.isEmpty())
        object.insert(u"routing_number"_s, routingNumber);
    return object;
}

bool PaymentMethodRecord::isBankAccount() const
{
    return isSepa() || type == "ach"_L1 || type == "us_bank_account"_L1 || type == "wire"_L1;
}

bool PaymentMethodRecord::countsAsBankMethod() const
{
    return isBankAccount() && type != "wire"_L1;
}
