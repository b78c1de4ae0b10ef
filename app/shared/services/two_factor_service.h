// The signed-in user's second-factor settings on the backend, and the locally kept code.
// Neither operation raises: any failure answers nothing.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

struct TwoFactorStatus {
    bool twoFactorEnabled = false;            // false when the backend does not say
    std::optional<QString> twoFactorCode;     // the user's static code; never printed
};

class TwoFactorService {
public:
    TwoFactorService() = delete;

    // `GET /api/user-settings` for the user of the preference `user_id` (else `username`).
    static QCoro::Task<std::optional<TwoFactorStatus>> getTwoFactorStatus();
    // `two_factor_code` of the secure store.
    static QCoro::Task<std::optional<QString>> getLocalTwoFactorCode();
    // Turns the second factor on with `code`, exactly 8 digits (anything else is refused):
    // `PUT /api/user-settings` for the same user, then `two_factor_code` in the secure store.
    // True once the backend has taken the code, also when this device could not keep it.
    static QCoro::Task<bool> saveTwoFactorCode(QString code);
    // Turns the second factor off with the same request, then drops `two_factor_code` from the
    // secure store. True once the backend has taken it.
    static QCoro::Task<bool> disableTwoFactor();
    static bool isValidTwoFactorCode(const QString &code);
};
