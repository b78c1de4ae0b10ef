// Asks whether a password is the signed-in account's, before an action that must be
// re-confirmed (connecting a payout bank account). The answer is a yes or no only: the password
// is not kept, compared or written anywhere, and whatever the check hands back (a token
// included) is dropped unread.
#pragma once

#include <QCoroTask>
#include <QString>

class PasswordVerifier {
public:
    virtual ~PasswordVerifier() = default;
    // Whether `password` signs in `account` (its e-mail or user name) on the driver side.
    virtual QCoro::Task<bool> verify(QString account, QString password) = 0;

    // The verifier in use: the backend's sign-in, unless a test put another in place.
    static PasswordVerifier &instance();
    // Tests: use `verifier` (not owned; nullptr: back to the backend's).
    static void setForTesting(PasswordVerifier *verifier);
};

// `POST /api/auth/login` with the account, the password and `isRoventoMode` true: 200 (signed
// in) or 202 (a second factor asked) confirm; any other answer does not.
class BackendPasswordVerifier final : public PasswordVerifier {
public:
    QCoro::Task<bool> verify(QString account, QString password) override;
};
