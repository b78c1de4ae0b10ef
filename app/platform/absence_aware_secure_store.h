// A secure store in front of the keyring that remembers, in the preferences, which keys the
// keyring has been found not to hold, and answers a read of those without asking it.
//
// Every start reads `auth_token` before it picks the first screen. For a user who has not
// signed in, the keyring's answer is "none", and getting it costs more than anything else the
// start does: loading the Secret Service client and opening an encrypted session (a key
// exchange in this process and in the keyring daemon), on the cores that draw the window.
// Once a read has found a key absent, the next start knows it from the preferences.
//
// The mark is never wrong the other way: a write removes it before the keyring is asked (so a
// write that fails or is cut short leaves the key "unknown", and the next read asks again),
// and a read or removal whose answer overtook a write started after it marks nothing. Without
// a mark (a first start, cleared preferences next to a keyring that still holds a session)
// every read asks the keyring. Only names of keys reach the preferences, never a secret.
#pragma once

#include "platform/secure_store.h"

#include <functional>
#include <memory>

class PreferenceStore;

class AbsenceAwareSecureStore final : public SecureStore {
public:
    // `preferences` is asked at each use, so a store swapped in later is the one written.
    AbsenceAwareSecureStore(std::unique_ptr<SecureStore> keyring, std::function<PreferenceStore &()> preferences);

    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> write(QString key, QString value) override;
    QCoro::Task<SecretResult> remove(QString key) override;
    QCoro::Task<SecretResult> clear() override;

    // The preference that lists the keys known to be absent from the keyring.
    static const QString absentKeysPreference;

private:
    bool isKnownAbsent(const QString &key) const;
    void setKnownAbsent(const QString &key, bool absent);

    std::unique_ptr<SecureStore> m_keyring;
    std::function<PreferenceStore &()> m_preferences;
    // Counts the writes begun: an answer that arrives after a later write began says nothing
    // about the key any more.
    quint64 m_writesBegun = 0;
};
