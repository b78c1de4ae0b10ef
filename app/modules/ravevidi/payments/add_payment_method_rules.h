// The rules of the sheet that adds a bank account or card: which bank form it opens with, the
// bank a US routing number belongs to, and when a detected bank name or BIC may replace what
// an input holds.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace AddPaymentMethod {

// The US form ("ACH") opens for `payment_system` "USA" and for none; any other value, "usa"
// in lower case included, opens the SEPA form.
bool opensUsForm(const QJsonObject *profile);

// The bank of a US routing number: a number of the table, else the first prefix rule that
// matches; empty when none does or the text is shorter than 4 characters.
QString detectBankFromRoutingNumber(const QString &routingNumber);

// An offered bank name or BIC for an input that holds `current` and was last auto-filled with
// `lastAutoFilled`: the text to put in, or none when the merchant's own entry stays.
std::optional<QString> autoFill(const QString &current, const QString &lastAutoFilled, const QString &offered);

} // namespace AddPaymentMethod
