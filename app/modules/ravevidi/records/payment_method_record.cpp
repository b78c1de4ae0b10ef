#include "modules/ravevidi/records/payment_method_record.h"

#include "shared/json/json_fields.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

PaymentMethodRecord PaymentMethodRecord::fromJson(const QJsonObject &object)
{
    PaymentMethodRecord method;
    method.id = Json::asText(object.value("id"_L1)).value_or(QString());
    const QString type = object.value("type"_L1).toString();
    if (type == "card"_L1)
        method.kind = Kind::card;
    else if (type == "sepa_debit"_L1)
        method.kind = Kind::sepaDebit;
    else if (type == "us_bank_account"_L1)
        method.kind = Kind::usBankAccount;
    const std::optional<QJsonValue> label = Json::value(object, {u"label"});
    method.label = label ? Json::asText(*label).value_or(u"Payment method"_s) : u"Payment method"_s;
    method.detail = Json::asText(object.value("detail"_L1)).value_or(QString());
    return method;
}

std::optional<QList<PaymentMethodRecord>> PaymentMethodRecord::listFromReply(const QJsonObject &body)
{
    const QJsonValue methods = body.value("methods"_L1);
    if (body.value("success"_L1) != QJsonValue(true) || !methods.isArray())
        return std::nullopt;
    QList<PaymentMethodRecord> list;
    for (const QJsonValue &entry : methods.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        list.append(fromJson(entry.toObject()));
    }
    return list;
}
