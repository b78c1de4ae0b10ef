// When a merchant's business counts as verified: its business profile is complete (name,
// e-mail, phone and address) and a payment setup is connected (a Stripe customer or account,
// bank details, or a saved payment method). The account page's verification card and centre
// and the products page's editor gate both decide by these functions, so the card never says
// "Fully Verified" while the gate refuses.
//
// A user map is the account page's record (`RavevidiAccountDataRecord::json`) or the `user`
// object of `GET /api/users/profile`; none (nullptr) meets nothing.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace RavevidiVerification {

// Present, not null, and not blank in its text form (numbers count by their digits).
bool isFilled(const QJsonObject &map, QStringView key);
// `first` filled, or — only when `first` is absent or null — `second` filled.
bool isFilledEither(const QJsonObject &map, QStringView first, QStringView second);

// Business name, e-mail, phone and address are filled.
bool hasCompleteRavevidiProfile(const QJsonObject *userData);
// A Stripe customer or account id, an IBAN or an account number is filled.
bool hasConnectedPaymentSetup(const QJsonObject *userData);

struct Status {
    bool profileComplete = false;
    bool paymentConnected = false;

    int metCount() const { return int(profileComplete) + int(paymentConnected); }
    // 0, 50 or 100.
    int score() const { return 50 * metCount(); }
    bool fullyVerified() const { return score() >= 100; }
};
// `hasSavedPaymentMethod`: the backend lists a saved payment method that the map does not
// show; it meets the payment requirement as the map's own fields do. No map: nothing is met.
Status statusOf(const QJsonObject *userData, bool hasSavedPaymentMethod = false);
int calculateVerificationScore(const QJsonObject *userData, bool hasSavedPaymentMethod = false);
bool isFullyVerified(const QJsonObject *userData, bool hasSavedPaymentMethod = false);

// Whether `GET /api/ravevidi/payment-methods` lists at least one method (with the caller's
// token; again with `?username=` when the first answer lists none). Any failure is false.
QCoro::Task<bool> hasSavedPaymentMethods(std::optional<QString> token, std::optional<QString> username);
// The status of a map as the account page and the products gate see it: the map, and the
// saved payment methods when the map shows no payment setup.
QCoro::Task<Status> check(QJsonObject userData, std::optional<QString> token);

} // namespace RavevidiVerification
