// The state of the page that ends the driver sign-up: the eight digits of the e-mailed code, the
// check of that code (one at a time) with its resend, and the automatic sign-in with the
// registration's user name and password that opens the driver shell. A sign-in answer without a
// token or a user is a failure and stores nothing. The record's password is dropped once the
// sign-in succeeded or the driver returns to the login. Nothing of the code, the password or an
// answer is printed; after every wait the state goes on only while it still exists.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <array>

class DriverStep10SuccessState final : public QObject {
    Q_OBJECT

public:
    static constexpr int codeLength = 8;

    explicit DriverStep10SuccessState(DriverRegistrationRecord record, QObject *parent = nullptr);

    bool _isResending = false;
    bool _isVerifying = false;
    int _focusedBox = 0;

    QString digit(int box) const { return m_digits.at(box); }
    QString code() const;
    // The record's address, or "your email".
    QString shownEmail() const;

    // Box `box` now holds `text` (one digit or nothing): focus moves on, and the eighth digit
    // starts the check once the current event is handled.
    void setDigit(int box, const QString &text);
    // Backspace in an empty box: the box before is emptied and takes the focus.
    bool backspaceInEmptyBox(int box);
    void focusBox(int box);

    QCoro::Task<void> _verifyCode();
    QCoro::Task<void> _resendVerificationEmail();
    QCoro::Task<void> _performAutomaticLogin();
    // "Return to Login": the password is not needed any more.
    void returnToLogin();

    const DriverRegistrationRecord &record() const { return m_record; }

signals:
    void changed();
    void errorShown(const QString &text);
    void successShown(const QString &text);
    // The driver is signed in: every route is replaced by the driver shell.
    void mainRequested();
    // Back to the first route of the navigator.
    void loginRequested();
    void focusRequested(int box);   // -1: no box

private:
    QCoro::Task<bool> signIn();

    DriverRegistrationRecord m_record;
    std::array<QString, codeLength> m_digits;
};
