// Secrets in the desktop keyring (Secret Service) through QtKeychain.
#pragma once

#include "platform/secure_store.h"

#include <QStringList>

class KeychainSecureStore final : public SecureStore {
public:
    // The service of this configuration folder (see serviceNameFor).
    KeychainSecureStore();
    explicit KeychainSecureStore(QString service);

    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> write(QString key, QString value) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    QCoro::Task<SecretResult> clear() override;

    // The keys `clear` removes: every secret the application keeps.
    static const QStringList &knownKeys();

    // The keyring service that keeps the secrets of the instance whose configuration folder is
    // `configFolder`: "Penvira_Ravevidi" for the user's usual folder (`defaultConfigFolder`, so
    // the tokens stored before instances could have folders of their own are still found), else
    // that name and a short hash of the folder's canonical path. Two instances started with
    // their own XDG_CONFIG_HOME then never read or overwrite each other's session, and one
    // folder reached through a link or a trailing slash keeps one name.
    static QString serviceNameFor(const QString &configFolder, const QString &defaultConfigFolder);

private:
    QString m_service;
};
