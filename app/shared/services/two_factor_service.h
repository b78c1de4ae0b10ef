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
};
