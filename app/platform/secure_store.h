// The secure credential store for secrets (`auth_token`, `refresh_token`, `two_factor_code`).
// There is no plain-file fallback: when the keyring cannot be reached, the operation fails.
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

struct SecretResult {
    bool ok = false;                // false: the store could not be reached or refused
    std::optional<QString> value;   // for reads: the secret, or nothing when the key is absent
    QString error;                  // why it failed; never contains the secret
};

class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<SecretResult> read(QString key) = 0;
    virtual QCoro::Task<SecretResult> write(QString key, QString value) = 0;
    virtual QCoro::Task<SecretResult> remove(QString key) = 0;
    // Removes every secret of this application.
    virtual QCoro::Task<SecretResult> clear() = 0;
};
