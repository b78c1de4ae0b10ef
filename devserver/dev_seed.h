// The development server's data: accounts, products and orders, read from a JSON seed file.
// Passwords are kept only as salted PBKDF2 hashes; the demo passwords are in README.md.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class DevSeed {
public:
    static std::optional<DevSeed> load(const QString &path, QString *error);

    QJsonArray accounts;
    QJsonArray products;
    QJsonArray orders;

    // By e-mail address or user name, ignoring case.
    std::optional<QJsonObject> findAccount(const QString &identifier) const;
    std::optional<QJsonObject> findAccount(qint64 id) const;
    static bool passwordMatches(const QJsonObject &account, const QString &password);
    // The account as the backend shows it: everything but the password.
    static QJsonObject publicAccount(QJsonObject account);
    qsizetype countOf(const QString &userType) const;
};
