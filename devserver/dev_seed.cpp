#include "dev_seed.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>

namespace {

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

std::optional<DevSeed> DevSeed::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = path + QStringLiteral(": not a JSON object (") + parseError.errorString() + QLatin1Char(')');
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    DevSeed seed;
    seed.accounts = root.value(QStringLiteral("accounts")).toArray();
    seed.products = root.value(QStringLiteral("products")).toArray();
    seed.orders = root.value(QStringLiteral("orders")).toArray();
    return seed;
}

std::optional<QJsonObject> DevSeed::findAccount(const QString &identifier) const
{
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        for (const char *key : {"email", "username"}) {
            if (account.value(QLatin1String(key)).toString().compare(identifier.trimmed(), Qt::CaseInsensitive) == 0)
                return account;
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> DevSeed::findAccount(qint64 id) const
{
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        if (account.value(QStringLiteral("id")).toInteger(-1) == id)
            return account;
    }
    return std::nullopt;
}

bool DevSeed::passwordMatches(const QJsonObject &account, const QString &password)
{
    const QJsonObject stored = account.value(QStringLiteral("password")).toObject();
    if (stored.value(QStringLiteral("algorithm")).toString() != QLatin1String("pbkdf2-sha256"))
        return false;
    const int iterations = stored.value(QStringLiteral("iterations")).toInt();
    const QByteArray salt = QByteArray::fromBase64(stored.value(QStringLiteral("salt")).toString().toLatin1());
    const QByteArray expected = QByteArray::fromBase64(stored.value(QStringLiteral("hash")).toString().toLatin1());
    if (iterations <= 0 || salt.isEmpty() || expected.isEmpty())
        return false;
    const QByteArray actual = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                                 iterations, quint64(expected.size()));
    return constantTimeEqual(actual, expected);
}

QJsonObject DevSeed::publicAccount(QJsonObject account)
{
    account.remove(QStringLiteral("password"));
    return account;
}

qsizetype DevSeed::countOf(const QString &userType) const
{
    qsizetype count = 0;
    for (const QJsonValue &value : accounts) {
        if (value.toObject().value(QStringLiteral("userType")).toString() == userType)
            ++count;
    }
    return count;
}
