// Session tokens of the development server: compact JWTs (HS256) whose payload names the
// account (`userId`, `username`, `userType`) and an expiry, signed with the seed's token key.
// The identity of every request comes from its bearer token, never from its body or query.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

class DevSeed;
struct FakeRequest;

namespace DevSession {

// A fresh random key, or the one kept in `file` (created mode 0600 when absent), so tokens
// stay valid across restarts of the server. An empty `file` gives a key for this run only.
QByteArray loadOrCreateKey(const QString &file);

QString issueToken(const DevSeed &seed, const QJsonObject &account,
                   std::chrono::seconds lifetime = std::chrono::hours(24 * 30));

// The account a bearer token names, when its signature holds, it has not expired and the
// account still exists.
std::optional<QJsonObject> accountForToken(const DevSeed &seed, QStringView token);
std::optional<QJsonObject> accountFor(const FakeRequest &request, const DevSeed &seed);

// a == b, in a time that does not depend on where they differ.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace DevSession
