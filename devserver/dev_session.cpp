#include "dev_session.h"

#include "dev_seed.h"
#include "support/fake_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    return key;
}

QByteArray signature(const QByteArray &key, const QByteArray &signedPart)
{
    return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256).toBase64(base64Url);
}

} // namespace

bool DevSession::constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray DevSession::loadOrCreateKey(const QString &file)
{
    if (file.isEmpty())
        return randomKey();
    QFile stored(file);
    if (stored.open(QIODevice::ReadOnly)) {
        const QByteArray key = QByteArray::fromBase64(stored.readAll().trimmed());
        if (key.size() >= 32)
            return key;
    }
    const QByteArray key = randomKey();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile created(file);
    // Created with owner-only rights from the start: the key can sign anyone's session.
    if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        created.write(key.toBase64());
    return key;
}

QString DevSession::issueToken(const DevSeed &seed, const QJsonObject &account, std::chrono::seconds lifetime)
{
    const QByteArray header = QJsonDocument(QJsonObject{{QStringLiteral("alg"), QStringLiteral("HS256")},
                                                        {QStringLiteral("typ"), QStringLiteral("JWT")}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(base64Url);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject claims{
        {QStringLiteral("userId"), account.value(QStringLiteral("id"))},
        {QStringLiteral("username"), account.value(QStringLiteral("username"))},
        {QStringLiteral("userType"), account.value(QStringLiteral("userType"))},
        {QStringLiteral("iat"), now},
        {QStringLiteral("exp"), now + lifetime.count()},
    };
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    const QByteArray signedPart = header + '.' + payload;
    return QString::fromLatin1(signedPart + '.' + signature(seed.tokenKey, signedPart));
}

std::optional<QJsonObject> DevSession::accountForToken(const DevSeed &seed, QStringView token)
{
    const QByteArray bytes = token.toLatin1();
    const QList<QByteArray> parts = bytes.split('.');
    if (parts.size() != 3 || seed.tokenKey.isEmpty())
        return std::nullopt;
    const QByteArray signedPart = parts[0] + '.' + parts[1];
    if (!constantTimeEqual(signature(seed.tokenKey, signedPart), parts[2]))
        return std::nullopt;
    const QByteArray::FromBase64Result payload = QByteArray::fromBase64Encoding(parts[1], base64Url);
    if (!payload)
        return std::nullopt;
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    if (claims.value(QStringLiteral("exp")).toInteger(0) <= QDateTime::currentSecsSinceEpoch())
        return std::nullopt;
    return seed.findAccount(claims.value(QStringLiteral("userId")).toInteger(-1));
}

std::optional<QJsonObject> DevSession::accountFor(const FakeRequest &request, const DevSeed &seed)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    return accountForToken(seed, QString::fromLatin1(authorization.mid(7).trimmed()));
}
