// The development server's data: named collections of JSON records, read from the seed files
// of one folder (every *.json in it, in name order), and the key that signs its session tokens.
// Passwords are kept only as salted PBKDF2 hashes; the demo passwords are in README.md.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>

class DevSeed {
public:
    // `path` is a folder of seed files or one file. Top-level keys of the files are merged:
    // arrays are concatenated, objects merged key by key.
    static std::optional<DevSeed> load(const QString &path, QString *error);

    // A named collection ("accounts", "products", "orders", ...), created empty on first use.
    // References stay valid for the seed's lifetime.
    QJsonArray &collection(const QString &name);
    const QJsonArray &collection(const QString &name) const;
    // A named object of settings-like data; empty when the seed has none.
    QJsonObject object(const QString &name) const { return m_objects.value(name); }
    QJsonObject &objectRef(const QString &name) { return m_objects[name]; }

    QJsonArray &accounts() { return collection(QStringLiteral("accounts")); }
    const QJsonArray &accounts() const { return collection(QStringLiteral("accounts")); }

    // By e-mail address or user name, ignoring case.
    std::optional<QJsonObject> findAccount(const QString &identifier) const;
    std::optional<QJsonObject> findAccount(qint64 id) const;
    static bool passwordMatches(const QJsonObject &account, const QString &password);
    // `secret` against a stored salted hash ({"algorithm": "pbkdf2-sha256", iterations, salt, hash}).
    static bool hashMatches(const QJsonObject &stored, const QString &secret);
    // A salted hash of `secret` in the stored form, with a fresh random salt.
    static QJsonObject hashOf(const QString &secret);
    // Puts `account` in place of the stored account with its id; false when there is none.
    bool replaceAccount(const QJsonObject &account);
    // The account as the backend shows it: everything but the password and the second factor.
    static QJsonObject publicAccount(QJsonObject account);
    qsizetype countOf(const QString &userType) const;

    // The index of the record whose `key` (default "id") equals `id` as text or number; -1 when none.
    static qsizetype indexOf(const QJsonArray &records, const QString &id, const QString &key = QStringLiteral("id"));
    // One more than the largest integer `id` in the collection.
    static qint64 nextId(const QJsonArray &records);

    QByteArray tokenKey;   // HMAC-SHA256 key of the session tokens (see dev_session.h)
    QString outboxFile;    // where mailed codes go (see dev_mail.h); empty: nowhere
    QString sessionsFile;  // where live sessions are kept across restarts (dev_session.h); empty: nowhere

private:
    std::map<QString, QJsonArray> m_collections;
    QHash<QString, QJsonObject> m_objects;
};
