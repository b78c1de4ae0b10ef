// The key-value preference store: one flat namespace of keys, values of five kinds.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // Typed reads: an absent key, or a value that does not convert, gives nothing.
    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual std::optional<bool> boolean(const QString &key) const = 0;
    virtual std::optional<qint64> integer(const QString &key) const = 0;
    virtual std::optional<double> real(const QString &key) const = 0;
    virtual std::optional<QStringList> stringList(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setBoolean(const QString &key, bool value) = 0;
    virtual void setInteger(const QString &key, qint64 value) = 0;
    virtual void setReal(const QString &key, double value) = 0;
    virtual void setStringList(const QString &key, const QStringList &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual void clear() = 0;

    // The first of `keys` that holds a non-empty text: the fixed chains of keys by which pages
    // find the signed-in user (`user_id`, then `userId`, ...).
    std::optional<QString> firstString(std::initializer_list<QString> keys) const
    {
        for (const QString &key : keys) {
            if (auto value = string(key); value && !value->isEmpty())
                return value;
        }
        return std::nullopt;
    }
};
