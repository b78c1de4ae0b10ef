/*
 * Issues signed session tokens and checks them against a list of live sessions kept in the seed.
 * issueToken stores a session and signs its id into the token; verifiedClaims later wants both a
 * good signature and a live record, so removing the record ends its tokens before they expire.
 * Issuing, renewing and ending a session also write the list to the sessions file. loadSessions
 * reads it back, but tokens from an earlier run verify only if tokenKey is still the same.
 */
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
#include <QSaveFile>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QString sessionsObject = QStringLiteral("sessions");

QByteArray randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 32 bytes are eight words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    return key;
}

QString newSessionId()
{
    // 18 bytes encode to exactly 24 characters, without padding, and the alphabet is safe in URLs.
    return QString::fromLatin1(randomKey().left(18).toBase64(base64Url));
}

QByteArray signature(const QByteArray &key, const QByteArray &signedPart)
{
    // hash() takes the message first and the key second, the reverse of this function's
    // parameters.
    return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256).toBase64(base64Url);
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Kept only when the seed names a file; written whole and replaced at once, owner-only.
void keepSessions(const DevSeed &seed)
{
    if (seed.sessionsFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(seed.sessionsFile).absolutePath());
    QSaveFile file(seed.sessionsFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The rights are narrowed before any content goes in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(seed.object(sessionsObject)).toJson(QJsonDocument::Compact));
    // Only commit puts the new file in place. After a failed write it drops the new content and
    // the old file stays as it was; the sessions in memory are unaffected.
    file.commit();
}

// Drops expired sessions, and the oldest of `accountId`'s beyond the cap, never `kept` (the one
// just issued: sessions issued within one second have no order among them, and a sign-in that
// had its own new session dropped would be handed a dead token).
void pruneSessions(DevSeed &seed, qint64 accountId, const QString &kept = {})
{
    QJsonObject &sessions = seed.objectRef(sessionsObject);
    const qint64 now = nowSeconds();
    // Sorted as (is it `kept`, issue time, id): false comes before true, so the oldest sessions
    // stand first and `kept` stands last, out of reach of the removal below.
    std::vector<std::tuple<bool, qint64, QString>> ofAccount;
    for (auto it = sessions.begin(); it != sessions.end();) {
        const QJsonObject session = it.value().toObject();
        // Expired sessions of all accounts go, not just those of `accountId`. erase returns the
        // next entry, so the loop steps forward itself only when nothing was removed.
        if (session.value(QStringLiteral("expires")).toInteger() <= now) {
            it = sessions.erase(it);
            continue;
        }
        if (session.value(QStringLiteral("account")).toInteger() == accountId)
            ofAccount.emplace_back(it.key() == kept, session.value(QStringLiteral("issued")).toInteger(), it.key());
        ++it;
    }
    if (qsizetype(ofAccount.size()) <= DevSession::maxSessionsPerAccount)
        return;
    std::sort(ofAccount.begin(), ofAccount.end());
    // Removes the surplus from the front: with a cap of 10 and 12 sessions, i takes the values 0
    // and 1.
    for (std::size_t i = 0; i + DevSession::maxSessionsPerAccount < ofAccount.size(); ++i)
        sessions.remove(std::get<2>(ofAccount[i]));
}

QString signedToken(const DevSeed &seed, const QJsonObject &account, const QString &sessionId, qint64 expires)
{
    const QByteArray header = QJsonDocument(QJsonObject{{QStringLiteral("alg"), QStringLiteral("HS256")},
                                                        {QStringLiteral("typ"), QStringLiteral("JWT")}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(base64Url);
    // verifiedClaims reads back only userId, sid and exp. Account data comes from the seed, so a
    // name or type that changed after signing does no harm here.
    const QJsonObject claims{
        {QStringLiteral("userId"), account.value(QStringLiteral("id"))},
        {QStringLiteral("username"), account.value(QStringLiteral("username"))},
        {QStringLiteral("userType"), account.value(QStringLiteral("userType"))},
        {QStringLiteral("sid"), sessionId},
        {QStringLiteral("iat"), nowSeconds()},
        {QStringLiteral("exp"), expires},
    };
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    // The signature covers the encoded text, dot included, so a check can use the received parts
    // as they are and need not rebuild the JSON.
    const QByteArray signedPart = header + '.' + payload;
    return QString::fromLatin1(signedPart + '.' + signature(seed.tokenKey, signedPart));
}

// The claims of a token this server signed, unexpired, whose session is live and belongs to
// the account the token names.
std::optional<QJsonObject> verifiedClaims(const DevSeed &seed, QStringView token)
{
    const QByteArray bytes = token.toLatin1();
    const QList<QByteArray> parts = bytes.split('.');
    // Without a key no token is accepted, rather than one signed with an empty key.
    if (parts.size() != 3 || seed.tokenKey.isEmpty())
        return std::nullopt;
    const QByteArray signedPart = parts[0] + '.' + parts[1];
    // Checked before the payload is decoded, so only claims signed with this key reach the JSON
    // parser. The header's "alg" is not consulted: the signature is computed as HMAC-SHA256
    // whatever it says.
    if (!DevSession::constantTimeEqual(signature(seed.tokenKey, signedPart), parts[2]))
        return std::nullopt;
    const QByteArray::FromBase64Result payload = QByteArray::fromBase64Encoding(parts[1], base64Url);
    if (!payload)
        return std::nullopt;
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    const qint64 now = nowSeconds();
    if (claims.value(QStringLiteral("exp")).toInteger(0) <= now)
        return std::nullopt;
    // An unknown or ended session reads as an empty object and is refused below.
    const QJsonObject session = seed.object(sessionsObject).value(claims.value(QStringLiteral("sid")).toString()).toObject();
    // The defaults differ on purpose: with -1 and -2, an account id missing on both sides does not
    // count as a match.
    if (session.isEmpty() || session.value(QStringLiteral("expires")).toInteger() <= now
        || session.value(QStringLiteral("account")).toInteger(-1) != claims.value(QStringLiteral("userId")).toInteger(-2))
        return std::nullopt;
    return claims;
}

QString bearerOf(const FakeRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    // The scheme must be spelled exactly so, with its space. Otherwise the token is empty, and
    // verifiedClaims refuses it because it does not split into three parts.
    return authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7).trimmed()) : QString();
}

} // namespace

bool DevSession::constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length instead of returning at the first one, so the
    // time taken does not tell how many leading bytes were right.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray DevSession::loadOrCreateKey(const QString &file)
{
    // Without a file the key lasts for this run only, and so do the tokens signed with it.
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
    // NewOnly never overwrites: a file that exists but holds no usable key stays as it is, and the
    // key made here is then not stored.
    QFile created(file);
    // Created with owner-only rights from the start: the key can sign anyone's session.
    if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        created.write(key.toBase64());
    return key;
}

QString DevSession::sessionsFileFor(const QString &keyFile)
{
    return keyFile.isEmpty() ? QString() : QFileInfo(keyFile).absolutePath() + QStringLiteral("/sessions.json");
}

void DevSession::loadSessions(DevSeed &seed, const QString &file)
{
    // Set even when the file does not exist yet, so that the first keepSessions can create it.
    seed.sessionsFile = file;
    QFile stored(file);
    if (file.isEmpty() || !stored.open(QIODevice::ReadOnly))
        return;
    const QJsonObject kept = QJsonDocument::fromJson(stored.readAll()).object();
    QJsonObject &sessions = seed.objectRef(sessionsObject);
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it.value().isObject())
            sessions.insert(it.key(), it.value());
    }
    // With -1 for the account this serves to drop expired sessions; the cap is applied to an
    // account when it is next issued a token.
    pruneSessions(seed, -1);
}

QString DevSession::issueToken(DevSeed &seed, const QJsonObject &account, std::chrono::seconds lifetime,
                               const QString &device)
{
    const qint64 accountId = account.value(QStringLiteral("id")).toInteger();
    const qint64 expires = nowSeconds() + lifetime.count();
    const QString sessionId = newSessionId();
    QJsonObject session{{QStringLiteral("account"), accountId},
                        {QStringLiteral("issued"), nowSeconds()},
                        {QStringLiteral("expires"), expires}};
    // Cut to 512 characters, which bounds what one sign-in adds to the sessions file.
    if (!device.isEmpty())
        session.insert(QStringLiteral("device"), device.left(512));
    seed.objectRef(sessionsObject).insert(sessionId, session);
    // The new session is stored first because it counts towards the cap, and the file is written
    // last so that it holds the pruned list.
    pruneSessions(seed, accountId, sessionId);
    keepSessions(seed);
    return signedToken(seed, account, sessionId, expires);
}

QString DevSession::renewToken(DevSeed &seed, const QJsonObject &account, const QString &sessionId,
                               std::chrono::seconds lifetime)
{
    // A session that has ended or expired cannot be revived; the caller gets an empty token.
    if (!isLive(seed, sessionId))
        return {};
    QJsonObject &sessions = seed.objectRef(sessionsObject);
    QJsonObject session = sessions.value(sessionId).toObject();
    const qint64 expires = nowSeconds() + lifetime.count();
    // Counted from now, not added to the old expiry. "issued" stays, so a renewed session keeps
    // its age when the cap is applied, and the id stays, so earlier tokens of the session work
    // until their own "exp".
    session.insert(QStringLiteral("expires"), expires);
    sessions.insert(sessionId, session);
    keepSessions(seed);
    return signedToken(seed, account, sessionId, expires);
}

std::optional<QJsonObject> DevSession::accountForToken(const DevSeed &seed, QStringView token)
{
    const std::optional<QJsonObject> claims = verifiedClaims(seed, token);
    if (!claims)
        return std::nullopt;
    // Read from the seed on each call, so changes to the account show at once. A deleted account
    // gives nothing even while its session is live.
    return seed.findAccount(claims->value(QStringLiteral("userId")).toInteger(-1));
}

std::optional<QJsonObject> DevSession::accountFor(const FakeRequest &request, const DevSeed &seed)
{
    return accountForToken(seed, bearerOf(request));
}

std::optional<QString> DevSession::sessionForToken(const DevSeed &seed, QStringView token)
{
    const std::optional<QJsonObject> claims = verifiedClaims(seed, token);
    if (!claims)
        return std::nullopt;
    // Unlike accountForToken, this does not check that the account still exists.
    return claims->value(QStringLiteral("sid")).toString();
}

std::optional<QString> DevSession::sessionOf(const FakeRequest &request, const DevSeed &seed)
{
    return sessionForToken(seed, bearerOf(request));
}

bool DevSession::isLive(const DevSeed &seed, const QString &sessionId)
{
    const QJsonObject session = seed.object(sessionsObject).value(sessionId).toObject();
    // An unknown id has no "expires" and reads as 0, which is never later than now.
    return !sessionId.isEmpty() && session.value(QStringLiteral("expires")).toInteger() > nowSeconds();
}

QList<DevSession::LiveSession> DevSession::liveSessionsOf(const DevSeed &seed, qint64 accountId)
{
    QList<LiveSession> live;
    const QJsonObject sessions = seed.object(sessionsObject);
    const qint64 now = nowSeconds();
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        const QJsonObject session = it.value().toObject();
        if (session.value(QStringLiteral("account")).toInteger(-1) == accountId
            && session.value(QStringLiteral("expires")).toInteger() > now)
            live.append({it.key(), session.value(QStringLiteral("issued")).toInteger(),
                         session.value(QStringLiteral("device")).toString()});
    }
    std::sort(live.begin(), live.end(), [](const LiveSession &a, const LiveSession &b) {
        // Times are whole seconds, so the id settles ties and the order is the same on each call.
        return a.issued != b.issued ? a.issued < b.issued : a.id < b.id;
    });
    return live;
}

void DevSession::endSession(DevSeed &seed, const QString &sessionId)
{
    // The file is rewritten only when there was a session to remove.
    if (seed.objectRef(sessionsObject).contains(sessionId)) {
        seed.objectRef(sessionsObject).remove(sessionId);
        keepSessions(seed);
    }
}

void DevSession::endSessionsOf(DevSeed &seed, qint64 accountId, const QString &keep)
{
    QJsonObject &sessions = seed.objectRef(sessionsObject);
    for (auto it = sessions.begin(); it != sessions.end();) {
        // The session named by `keep` survives; an empty `keep` spares none, since issued ids are
        // never empty.
        if (it.key() != keep && it.value().toObject().value(QStringLiteral("account")).toInteger() == accountId)
            it = sessions.erase(it);
        else
            ++it;
    }
    keepSessions(seed);
}
