/*
 * Wraps another SecureStore and keeps a list of absent keys in the preferences. A read first
 * consults that list and goes to the keyring only for unlisted keys; reads and removals add to the
 * list, writes take from it. Because calls can overlap while they await the keyring, m_writesBegun
 * tells whether an answer is still current.
 */
#include "platform/absence_aware_secure_store.h"

#include "platform/preference_store.h"

const QString AbsenceAwareSecureStore::absentKeysPreference = QStringLiteral("secure_store_absent_keys");

AbsenceAwareSecureStore::AbsenceAwareSecureStore(std::unique_ptr<SecureStore> keyring,
                                                 std::function<PreferenceStore &()> preferences)
    : m_keyring(std::move(keyring)), m_preferences(std::move(preferences))
{
}

bool AbsenceAwareSecureStore::isKnownAbsent(const QString &key) const
{
    return m_preferences().stringList(absentKeysPreference).value_or(QStringList()).contains(key);
}

void AbsenceAwareSecureStore::setKnownAbsent(const QString &key, bool absent)
{
    PreferenceStore &preferences = m_preferences();
    QStringList keys = preferences.stringList(absentKeysPreference).value_or(QStringList());
    // The list already says so; returning here spares a preference write and prevents duplicate
    // entries.
    if (keys.contains(key) == absent)
        return;
    if (absent)
        keys.append(key);
    else
        keys.removeAll(key);
    if (keys.isEmpty())
        preferences.remove(absentKeysPreference);
    else
        preferences.setStringList(absentKeysPreference, keys);
}

QCoro::Task<SecretResult> AbsenceAwareSecureStore::read(QString key)
{
    if (isKnownAbsent(key))
        co_return SecretResult{true, std::nullopt, {}};
    const quint64 writesBefore = m_writesBegun;
    SecretResult result = co_await m_keyring->read(key);
    // A failed read proves nothing and leaves no mark. If the counter went from 4 to 5 during the
    // await, a write of some key began meanwhile, and the answer may be outdated.
    if (result.ok && !result.value && m_writesBegun == writesBefore)
        setKnownAbsent(key, true);
    co_return result;
}

QCoro::Task<SecretResult> AbsenceAwareSecureStore::write(QString key, QString value)
{
    ++m_writesBegun;
    setKnownAbsent(key, false);
    co_return co_await m_keyring->write(std::move(key), std::move(value));
}

QCoro::Task<SecretResult> AbsenceAwareSecureStore::remove(QString key)
{
    const quint64 writesBefore = m_writesBegun;
    SecretResult result = co_await m_keyring->remove(key);
    if (result.ok && m_writesBegun == writesBefore)
        setKnownAbsent(key, true);
    co_return result;
}

QCoro::Task<SecretResult> AbsenceAwareSecureStore::clear()
{
    // What it removes is absent afterwards; the marks the next reads set say so.
    co_return co_await m_keyring->clear();
}
