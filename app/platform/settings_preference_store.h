// Preferences kept in an INI file in the user's configuration folder.
#pragma once

#include "platform/preference_store.h"

#include <QSettings>

// An absent key, or a value that does not fit the kind asked for, reads as nothing, so the caller
// supplies the default.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    // The application's own file: $XDG_CONFIG_HOME/Penvira/Penvira_Ravevidi.ini.
    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString &iniPath);

    std::optional<QString> string(const QString &key) const override;
    // Text counts only when it is exactly "true" or "false": a stored "1" or "True" gives nothing.
    std::optional<bool> boolean(const QString &key) const override;
    std::optional<qint64> integer(const QString &key) const override;
    std::optional<double> real(const QString &key) const override;
    // A value saved with setString comes back as a list of one entry, since INI text cannot tell
    // the two apart.
    std::optional<QStringList> stringList(const QString &key) const override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;

    void setString(const QString &key, const QString &value) override;
    void setBoolean(const QString &key, bool value) override;
    void setInteger(const QString &key, qint64 value) override;
    void setReal(const QString &key, double value) override;
    void setStringList(const QString &key, const QStringList &value) override;
    void remove(const QString &key) override;
    void clear() override;

private:
    // The setters all pass through here; the sync after each value writes it out at once instead
    // of on a later turn.
    void write(const QString &key, const QVariant &value);
    mutable QSettings m_settings;
};
