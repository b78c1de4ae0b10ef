// The merchant's saved payment methods: one bank account that payouts go to and any number of
// cards that pay shipping. The backend lists them; when it has none, the bank details kept in
// the profile by older versions stand in as one "legacy" record.
#pragma once

#include "modules/ravevidi/records/payment_method_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class RavevidiAccountPageState;

namespace SavedPaymentMethods {

// Every saved method (possibly none); never fails. Asks `GET /api/ravevidi/payment-methods`,
// then the same with `?username=`, and falls back to `legacyMethods` of the profile. A failed
// exchange (no connection, a body that is no JSON object) gives no list at once.
QCoro::Task<QList<PaymentMethodRecord>> load(RavevidiAccountPageState &page);

// The profile's own bank account as a record ("legacy_ach" for `payment_system` "USA" with a
// routing and an account number, "legacy_sepa" for an IBAN otherwise); none without one.
QList<PaymentMethodRecord> legacyMethods(const QJsonObject *profile);

// The last four characters of `number` when it has more than four; empty otherwise.
QString lastFourOf(const QString &number);

// What the bank face shows.
QString bankBadge(const PaymentMethodRecord &method);           // "SEPA" or "ACH"
QString maskedBankNumber(const PaymentMethodRecord &method);    // "•••• 3000"
QString bankDisplayName(const PaymentMethodRecord &method);     // in capitals

QList<PaymentMethodRecord> bankAccounts(const QList<PaymentMethodRecord> &methods);
QList<PaymentMethodRecord> cards(const QList<PaymentMethodRecord> &methods);
// A bank account that counts for the add sheet ("wire" does not).
bool hasBankMethod(const QList<PaymentMethodRecord> &methods);

// What the delete confirmation of `method` says.
struct DeleteTexts {
    QString title;
    QString body;
    QString confirm;
};
DeleteTexts deleteTexts(const PaymentMethodRecord &method);

struct DeleteOutcome {
    bool ok = false;
    QString message;    // the banner
};
// `DELETE /api/stripe/bank-account/<id>`, then the profile is reloaded. A profile record is
// deleted only when the reloaded profile no longer holds it.
QCoro::Task<DeleteOutcome> remove(RavevidiAccountPageState &page, PaymentMethodRecord method);

} // namespace SavedPaymentMethods
