// Session tokens of the development server: compact JWTs (HS256) whose payload names the
// account (`userId`, `username`, `userType`), the session (`sid`) and an expiry, signed with
// the seed's token key. The identity of every request comes from its bearer token, never from
// its body or query.
//
// Every token belongs to a session the server keeps (seed object "sessions": id -> account and
// expiry). Signing out, ending a session from the list and a password change end sessions; a
// token of an ended session is refused like a forged one, whatever its signature and expiry.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class DevSeed;
struct FakeRequest;

namespace DevSession {

inline constexpr std::chrono::seconds defaultLifetime = std::chrono::hours(24 * 30);
// The live sessions one account may hold; the oldest end first beyond it.
inline constexpr int maxSessionsPerAccount = 50;

// A fresh random key, or the one kept in `file` (created mode 0600 when absent), so tokens
// stay valid across restarts of the server. An empty `file` gives a key for this run only.
QByteArray loadOrCreateKey(const QString &file);

// Where the sessions of `keyFile` are kept (beside it); empty for an empty `keyFile`.
QString sessionsFileFor(const QString &keyFile);
// Reads the live sessions kept in `file` into `seed` and keeps them there from now on
// (DevSeed::sessionsFile). A missing or unreadable file gives none.
void loadSessions(DevSeed &seed, const QString &file);

// A token of a new session of `account`, signed in from `device` (a user agent; kept for the
// list of sessions).
QString issueToken(DevSeed &seed, const QJsonObject &account, std::chrono::seconds lifetime = defaultLifetime,
                   const QString &device = {});
// A new token of the live session `sessionId` (its expiry moved on); empty when it has ended.
QString renewToken(DevSeed &seed, const QJsonObject &account, const QString &sessionId,
                   std::chrono::seconds lifetime = defaultLifetime);

// The account a bearer token names, when its signature holds, it has not expired, its session
// is live and the account still exists.
std::optional<QJsonObject> accountForToken(const DevSeed &seed, QStringView token);
std::optional<QJsonObject> accountFor(const FakeRequest &request, const DevSeed &seed);
// The live session of a valid bearer token.
std::optional<QString> sessionForToken(const DevSeed &seed, QStringView token);
std::optional<QString> sessionOf(const FakeRequest &request, const DevSeed &seed);

bool isLive(const DevSeed &seed, const QString &sessionId);

struct LiveSession {
    QString id;
    qint64 issued = 0;   // seconds since the epoch
    QString device;
};
// The live sessions of the account `accountId`, oldest first.
QList<LiveSession> liveSessionsOf(const DevSeed &seed, qint64 accountId);
void endSession(DevSeed &seed, const QString &sessionId);
// Ends every session of the account `accountId` but `keep`.
void endSessionsOf(DevSeed &seed, qint64 accountId, const QString &keep = {});

// a == b, in a time that does not depend on where they differ.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace DevSession
