// Secrets in the desktop keyring (Secret Service) through QtKeychain.
#pragma once

#include "platform/secure_store.h"

#include <QStringList>

class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Penvira_Ravevidi"));

    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> write(QString key, QString value) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    QCoro::Task<SecretResult> clear() override;

    // The keys `clear` removes: every secret the application keeps.
    static const QStringList &knownKeys();

private:
    QString m_service;
};
