// The development server's endpoints. Each area of the backend keeps its routes in a file of
// its own under routes/, which registers them with one `DevRouteGroup`:
//
//     namespace {
//     FakeResponse listOrders(const FakeRequest &request, DevSeed &seed) { ... }
//     const DevRouteGroup orders(QStringLiteral("orders"), [] {
//         return QList<DevRoute>{{"GET", QStringLiteral("/api/orders"), listOrders}};
//     });
//     } // namespace
//
// Seed data for an area goes into seed/<area>.json (merged with the others at start).
#pragma once

#include "support/fake_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class DevSeed;

struct DevRoute {
    QByteArray method;
    QString pattern;   // as FakeServer::on: literal segments, ":name", a final "*"
    std::function<FakeResponse(const FakeRequest &, DevSeed &)> handler;
};

// Registers an area's routes at static initialisation; the list is built on first use.
class DevRouteGroup {
public:
    DevRouteGroup(QString area, std::function<QList<DevRoute>()> routes);
};

// Every registered route, areas in name order.
QList<DevRoute> devRoutes();

// Any local program can open connections to the server: one that sends a request's head or
// body too slowly, or sits idle between requests, is not kept (FakeServer::setRequestTimeouts).
inline constexpr std::chrono::seconds devHeadTimeout{20};
inline constexpr std::chrono::seconds devBodyTimeout{60};

// Serves every route of the table on `server`, with the time-outs above; `seed` must outlive
// the server's use.
void installDevRoutes(FakeServer &server, DevSeed &seed);

namespace Dev {

// {"success": false, "message": message}
FakeResponse failure(int status, const QString &message);
// {"success": true, ...fields}
FakeResponse success(QJsonObject fields = {}, int status = 200);

// The signed-in account of a request, or the 401 answer to send when there is none.
struct Caller {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
    explicit operator bool() const { return account.has_value(); }
};
Caller caller(const FakeRequest &request, const DevSeed &seed);

// A request path as the server's console prints it: account numbers (the IBAN look-up's
// path) and driver group join codes (the code check's path) are masked.
QString printablePath(const QString &path);

// The id of the signed-in account of `caller`.
qint64 callerId(const Caller &caller);
// The id of an account record as text.
QString accountIdText(const QJsonObject &account);
// An id as text, whether the record holds it as a number or as (trimmed) text.
QString idText(const QJsonValue &value);
// `at` in UTC as ISO 8601 with milliseconds, as the backend writes times.
QString isoUtc(const QDateTime &at);

// The MIME type of a JPEG, PNG, GIF or WebP picture by its first bytes; empty for anything
// else. Uploads are typed by this, never by the name or Content-Type their sender gives.
QString pictureType(const QByteArray &data);

// Guessing limits (seed object "attemptLimits"): `key` names what is guessed and by whom
// ("join:<account id>", ...). Once `allowed` failures are counted within `window` of the
// first, the key is blocked until the window ends; a success may clear it.
bool attemptsExhausted(DevSeed &seed, const QString &key, int allowed);
// Counts a failure; true when it was the last one allowed.
bool countFailedAttempt(DevSeed &seed, const QString &key, int allowed, std::chrono::seconds window);
void clearAttempts(DevSeed &seed, const QString &key);
// `refusal` (a 429 in the area's own shape) with the Retry-After of the blocked key.
FakeResponse tooManyAttempts(DevSeed &seed, const QString &key, FakeResponse refusal);

// A one-page PDF with a few lines of Helvetica (Latin-1), its cross-reference table counted
// exactly: the invoices the server hands out.
QByteArray onePagePdf(const QStringList &lines);

} // namespace Dev
