// A password check that answers what the test set, and counts how often it was asked (never
// what it was asked with).
#pragma once

#include "shared/services/password_verifier.h"

class FakePasswordVerifier final : public PasswordVerifier {
public:
    FakePasswordVerifier() { PasswordVerifier::setForTesting(this); }
    ~FakePasswordVerifier() override { PasswordVerifier::setForTesting(nullptr); }
    FakePasswordVerifier(const FakePasswordVerifier &) = delete;
    FakePasswordVerifier &operator=(const FakePasswordVerifier &) = delete;

    QCoro::Task<bool> verify(QString account, QString password) override
    {
        ++asked;
        lastAccount = account;
        password.fill(u'\0');
        co_return confirms;
    }

    bool confirms = true;
    int asked = 0;
    QString lastAccount;
};
