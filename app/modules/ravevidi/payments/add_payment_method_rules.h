// The rules of the sheet that adds a bank account or card: which bank form it opens with. The
// bank suggestions both sides share are in shared/services/bank_suggestions.h.
#pragma once

#include <QJsonObject>
#include <QString>

namespace AddPaymentMethod {

// The US form ("ACH") opens for `payment_system` "USA" and for none; any other value, "usa"
// in lower case included, opens the SEPA form.
bool opensUsForm(const QJsonObject *profile);

} // namespace AddPaymentMethod
