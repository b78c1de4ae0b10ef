/*
 * Decides which bank form a profile opens with, from one stored value.
 */
#include "modules/ravevidi/payments/add_payment_method_rules.h"

#include "core/json/json_fields.h"


using namespace Qt::Literals::StringLiterals;

namespace AddPaymentMethod {

bool opensUsForm(const QJsonObject *profile)
{
    if (!profile)
        return true;
    const QJsonValue system = profile->value("payment_system"_L1);
    if (system.isUndefined() || system.isNull())
        return true;
    // A value without a text form compares as empty and so opens SEPA.
    return Json::asText(system).value_or(QString()) == "USA"_L1;
}

} // namespace AddPaymentMethod
