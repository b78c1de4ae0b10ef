// The driver's saved navigation sessions: the one running for the driver (what the orders page
// offers to resume and the navigation screen restores), the save of the screen's session, the
// deletion of a session the page found stale, and the clears of all the driver's sessions.
//
// Sessions live in the seed's `driverNavigationSessions`, each with the `driver_id` it belongs
// to; the last one saved for a driver is the running one. A save replaces the driver's session
// of the same `order_id` (the session id: an order's id, or a trip's "multi_..." id) and files
// it under the token's driver whatever `driver_id` the body names. The driver is always the one the
// bearer token names: a driver id in the path that is not the token's (its account id or,
// ignoring case, its user name) is refused with 403, and a deletion reaches the caller's own
// sessions only. Deleting is idempotent: a session that is not there (or is another driver's)
// is answered as deleted, so neither answer tells whether another driver has such a session.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString navigationSessionsKey = u"driverNavigationSessions"_s;

bool navigationCallerIsDriver(const QJsonObject &account)
{
    return account.value("userType"_L1).toString() == "Driver"_L1;
}

bool navigationNamesAccount(const QJsonObject &account, const QString &identity)
{
    return !identity.isEmpty()
        && (identity == Dev::accountIdText(account)
            || identity.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0);
}

bool navigationSessionOf(const QJsonObject &session, const QJsonObject &account)
{
    return Dev::idText(session.value("driver_id"_L1)) == Dev::accountIdText(account);
}

// A session answers to its `session_id` and, as the orders page names it, to its `order_id`.
bool navigationSessionNamed(const QJsonObject &session, const QString &sessionId)
{
    return !sessionId.isEmpty()
        && (Dev::idText(session.value("session_id"_L1)) == sessionId
            || Dev::idText(session.value("order_id"_L1)) == sessionId);
}

// The session as the driver reads it: without the owner key, which only the server needs.
QJsonObject navigationSessionView(QJsonObject session)
{
    session.remove(u"driver_id"_s);
    return session;
}

FakeResponse activeNavigation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString identity = request.params.value(u"driverId"_s).trimmed();
    if (identity.isEmpty())
        return Dev::failure(400, u"A driver id is required"_s);
    if (!navigationNamesAccount(*caller.account, identity))
        return Dev::failure(403, u"Forbidden"_s);
    if (!navigationCallerIsDriver(*caller.account))
        return Dev::failure(404, u"Driver not found"_s);
    const QString wanted = request.query.queryItemValue(u"session_id"_s, QUrl::FullyDecoded).trimmed();
    const QJsonArray &sessions = seed.collection(navigationSessionsKey);
    for (qsizetype i = sessions.size() - 1; i >= 0; --i) {
        const QJsonObject session = sessions.at(i).toObject();
        if (!navigationSessionOf(session, *caller.account))
            continue;
        if (!wanted.isEmpty() && !navigationSessionNamed(session, wanted))
            continue;
        return Dev::success({{u"hasActiveNavigation"_s, true}, {u"navigation"_s, navigationSessionView(session)}});
    }
    return Dev::success({{u"hasActiveNavigation"_s, false}, {u"message"_s, u"No active navigation"_s}});
}

// The caller, a driver named by the path's `driverId`; else the refusal.
std::optional<FakeResponse> navigationRefusal(const FakeRequest &request, const Dev::Caller &caller)
{
    if (!caller)
        return caller.refusal;
    const QString identity = request.params.value(u"driverId"_s).trimmed();
    if (identity.isEmpty())
        return Dev::failure(400, u"A driver id is required"_s);
    if (!navigationNamesAccount(*caller.account, identity))
        return Dev::failure(403, u"Forbidden"_s);
    if (!navigationCallerIsDriver(*caller.account))
        return Dev::failure(404, u"Driver not found"_s);
    return std::nullopt;
}

FakeResponse startNavigation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!navigationCallerIsDriver(*caller.account))
        return Dev::failure(403, u"Only drivers can do this"_s);
    QJsonObject session = request.jsonObject();
    const QString orderId = Dev::idText(session.value("order_id"_L1));
    if (orderId.isEmpty())
        return Dev::failure(400, u"An order id is required"_s);
    const QString phase = session.value("current_phase"_L1).toString();
    if (!phase.isEmpty() && !phase.startsWith("NavigationPhase."_L1))
        return Dev::failure(400, u"Unknown phase"_s);
    QJsonArray &sessions = seed.collection(navigationSessionsKey);
    for (qsizetype i = sessions.size() - 1; i >= 0; --i) {
        const QJsonObject saved = sessions.at(i).toObject();
        if (navigationSessionOf(saved, *caller.account) && Dev::idText(saved.value("order_id"_L1)) == orderId)
            sessions.removeAt(i);
    }
    const QString sessionId = u"nav-"_s + Dev::accountIdText(*caller.account) + u'-' + orderId;
    session.insert(u"session_id"_s, sessionId);
    session.insert(u"driver_id"_s, Dev::callerId(caller));
    session.insert(u"saved_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc()));
    sessions.append(session);
    return Dev::success({{u"session_id"_s, sessionId}, {u"message"_s, u"Navigation saved"_s}}, 201);
}

// Every clear of the driver's sessions: the path names the driver; another driver's id is 403.
FakeResponse clearAllNavigation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const std::optional<FakeResponse> refusal = navigationRefusal(request, caller))
        return *refusal;
    QJsonArray &sessions = seed.collection(navigationSessionsKey);
    qint64 cleared = 0;
    for (qsizetype i = sessions.size() - 1; i >= 0; --i) {
        if (navigationSessionOf(sessions.at(i).toObject(), *caller.account)) {
            sessions.removeAt(i);
            ++cleared;
        }
    }
    return Dev::success({{u"message"_s, u"Navigation sessions cleared"_s}, {u"cleared"_s, cleared}});
}

FakeResponse clearNavigation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!navigationCallerIsDriver(*caller.account))
        return Dev::failure(403, u"Only drivers can do this"_s);
    const QString sessionId = request.params.value(u"sessionId"_s).trimmed();
    if (sessionId.isEmpty())
        return Dev::failure(400, u"A session id is required"_s);
    QJsonArray &sessions = seed.collection(navigationSessionsKey);
    qint64 cleared = 0;
    for (qsizetype i = sessions.size() - 1; i >= 0; --i) {
        const QJsonObject session = sessions.at(i).toObject();
        if (navigationSessionOf(session, *caller.account) && navigationSessionNamed(session, sessionId)) {
            sessions.removeAt(i);
            ++cleared;
        }
    }
    return Dev::success({{u"message"_s, u"Navigation cleared"_s}, {u"cleared"_s, cleared}});
}

const DevRouteGroup driverNavigation(u"driver_navigation"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/navigation/active/:driverId"_s, activeNavigation},
        {"DELETE", u"/api/navigation/clear/:sessionId"_s, clearNavigation},
        {"POST", u"/api/navigation/start"_s, startNavigation},
        {"DELETE", u"/api/navigation/clear-all-sessions/:driverId"_s, clearAllNavigation},
        {"DELETE", u"/api/navigation/clear-all/:driverId"_s, clearAllNavigation},
        {"DELETE", u"/api/navigation/driver/:driverId/clear-all"_s, clearAllNavigation},
        {"DELETE", u"/api/rovento/clear-navigation/:driverId"_s, clearAllNavigation},
    };
});

} // namespace
