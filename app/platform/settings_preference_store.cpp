#include "platform/settings_preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// INI files keep bools and numbers as text; these read them back by the kind the caller asks for.
std::optional<bool> toBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

// The file holds the user's names and e-mail addresses: readable by its owner alone. Made so
// before the first write, which then keeps the mode (QSettings replaces the file by one with
// the same permissions); a file left readable by an older version is narrowed.
void restrictToOwner(const QString &path)
{
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    if (file.exists()) {
        if ((file.permissions() & ~(ownerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
            file.setPermissions(ownerOnly);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
        file.close();
}

} // namespace

SettingsPreferenceStore::SettingsPreferenceStore()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Penvira"),
                 QStringLiteral("Penvira_Ravevidi"))
{
    restrictToOwner(m_settings.fileName());
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &iniPath)
    : m_settings(iniPath, QSettings::IniFormat)
{
    restrictToOwner(m_settings.fileName());
}

std::optional<QString> SettingsPreferenceStore::string(const QString &key) const
{
    const QVariant v = m_settings.value(key);
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> SettingsPreferenceStore::boolean(const QString &key) const
{
    const QVariant v = m_settings.value(key);
    return v.isValid() ? toBool(v) : std::nullopt;
}

std::optional<qint64> SettingsPreferenceStore::integer(const QString &key) const
{
    bool ok = false;
    const qint64 n = m_settings.value(key).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<double> SettingsPreferenceStore::real(const QString &key) const
{
    bool ok = false;
    const double d = m_settings.value(key).toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

std::optional<QStringList> SettingsPreferenceStore::stringList(const QString &key) const
{
    const QVariant v = m_settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    // A list of one entry reads back from INI as plain text.
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    if (v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toStringList();
}

bool SettingsPreferenceStore::contains(const QString &key) const { return m_settings.contains(key); }

QStringList SettingsPreferenceStore::keys() const { return m_settings.allKeys(); }

void SettingsPreferenceStore::setString(const QString &key, const QString &value) { write(key, value); }
void SettingsPreferenceStore::setBoolean(const QString &key, bool value) { write(key, value); }
void SettingsPreferenceStore::setInteger(const QString &key, qint64 value) { write(key, value); }
void SettingsPreferenceStore::setReal(const QString &key, double value) { write(key, value); }

void SettingsPreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    // QSettings writes an empty list as an invalid value; keep it a list.
    write(key, value.isEmpty() ? QVariant(QVariantList{}) : QVariant(value));
}

void SettingsPreferenceStore::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}

void SettingsPreferenceStore::clear()
{
    m_settings.clear();
    m_settings.sync();
}

void SettingsPreferenceStore::write(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}
