// The account's security: the password change, the password check before the second factor
// is set up, the account deletion (merchants and drivers), and the sign-in history with its
// sessions. The account is always the one the bearer token names; a `userId` in a body is
// never read.
//
// The seed gives each account a history of sign-ins from several devices (`loginHistory`, by
// account id), their times as ages (`minutesAgo`) that become times when first listed, so
// they stay recent. Every live session of the account is added to the history when it is first
// listed (known by its session id, with the user agent it signed in with); the asking session
// comes first and is marked `current`; it cannot be ended from the list. Ending another listed
// session ends it for good (its token is refused from then on), and a session ended elsewhere
// (signed out, a password change) leaves the list. A password change ends every other session
// of the account. Changes last as long as the server runs.
#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString historyObject = u"loginHistory"_s;
const QString sessionsObject = u"loginSessions"_s;   // session id -> history entry id

QString text(const QJsonObject &body, QLatin1StringView key)
{
    return body.value(key).toString();
}

// The session of the request's (valid) token.
QString sessionKey(const FakeRequest &request, const DevSeed &seed)
{
    return DevSession::sessionOf(request, seed).value_or(QString());
}

// The caller's history, newest first, with seeded ages turned into times.
QJsonArray historyOf(DevSeed &seed, const QJsonObject &account)
{
    QJsonObject &all = seed.objectRef(historyObject);
    QJsonArray history = all.value(Dev::accountIdText(account)).toArray();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < history.size(); ++i) {
        QJsonObject entry = history.at(i).toObject();
        if (entry.contains("minutesAgo"_L1)) {
            entry.insert(u"loginTime"_s, Dev::isoUtc(now.addSecs(-60 * entry.take(u"minutesAgo"_s).toInteger())));
            history.replace(i, entry);
        }
    }
    all.insert(Dev::accountIdText(account), history);
    return history;
}

void storeHistory(DevSeed &seed, const QJsonObject &account, const QJsonArray &history)
{
    seed.objectRef(historyObject).insert(Dev::accountIdText(account), history);
}

// Entries of listed sessions that have ended since go from `history` (another account's stay
// until that account reads its list).
void dropEndedSessions(DevSeed &seed, const QJsonObject &account, QJsonArray &history)
{
    QSet<qint64> listed;
    for (const QJsonValue &entry : std::as_const(history))
        listed.insert(entry.toObject().value("id"_L1).toInteger());
    QSet<qint64> ended;
    QJsonObject links = seed.object(sessionsObject);
    for (auto it = links.begin(); it != links.end();) {
        if (DevSession::isLive(seed, it.key()) || !listed.contains(it.value().toInteger())) {
            ++it;
        } else {
            ended.insert(it.value().toInteger());
            it = links.erase(it);
        }
    }
    if (ended.isEmpty())
        return;
    seed.objectRef(sessionsObject) = links;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (ended.contains(history.at(i).toObject().value("id"_L1).toInteger()))
            history.removeAt(i);
    }
    storeHistory(seed, account, history);
}

// The session listed under the history entry `id`; empty when the entry is a seeded one.
QString sessionOfEntry(const DevSeed &seed, qint64 id)
{
    const QJsonObject links = seed.object(sessionsObject);
    for (auto it = links.begin(); it != links.end(); ++it) {
        if (it.value().toInteger() == id)
            return it.key();
    }
    return {};
}

qint64 nextEntryId(const DevSeed &seed)
{
    qint64 largest = 0;
    const QJsonObject all = seed.object(historyObject);
    for (auto it = all.begin(); it != all.end(); ++it) {
        for (const QJsonValue &entry : it.value().toArray())
            largest = std::max(largest, entry.toObject().value("id"_L1).toInteger());
    }
    return largest + 1;
}

// Qt's own default says nothing of the machine: this server names the desktop client.
QString deviceName(const QString &agent)
{
    return agent.isEmpty() || agent == "Mozilla/5.0"_L1 ? u"Penvira Ravevidi/1.0 (X11; Linux x86_64) Desktop"_s : agent.left(512);
}

// The history entry of the session `key`, added (first in the list) when it has none yet.
qint64 entryOfSession(DevSeed &seed, const QJsonObject &account, QJsonArray &history, const QString &key,
                      const QDateTime &since, const QString &agent)
{
    const qint64 known = seed.object(sessionsObject).value(key).toInteger(-1);
    for (const QJsonValue &entry : std::as_const(history)) {
        if (entry.toObject().value("id"_L1).toInteger() == known)
            return known;
    }
    const qint64 id = nextEntryId(seed);
    history.prepend(QJsonObject{{u"id"_s, id}, {u"loginTime"_s, Dev::isoUtc(since)}, {u"userAgent"_s, deviceName(agent)}});
    storeHistory(seed, account, history);
    seed.objectRef(sessionsObject).insert(key, id);
    return id;
}

// The account's other live sessions that the list does not show yet, so that each can be
// ended from it, then the asking session's own entry (first); returns the latter.
qint64 listLiveSessions(const FakeRequest &request, DevSeed &seed, const QJsonObject &account, QJsonArray &history)
{
    const QString current = sessionKey(request, seed);
    for (const DevSession::LiveSession &session : DevSession::liveSessionsOf(seed, account.value("id"_L1).toInteger())) {
        if (session.id != current)
            entryOfSession(seed, account, history, session.id, QDateTime::fromSecsSinceEpoch(session.issued), session.device);
    }
    return entryOfSession(seed, account, history, current, QDateTime::currentDateTimeUtc(),
                          QString::fromUtf8(request.header("User-Agent")));
}

FakeResponse loginHistory(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonArray history = historyOf(seed, *caller.account);
    dropEndedSessions(seed, *caller.account, history);
    const qint64 current = listLiveSessions(request, seed, *caller.account, history);
    QJsonArray listed;
    for (const QJsonValue &value : std::as_const(history)) {
        QJsonObject entry = value.toObject();
        if (entry.value("id"_L1).toInteger() == current)
            entry.insert(u"current"_s, true);
        listed.append(entry);
    }
    return Dev::success({{u"loginHistory"_s, listed}});
}

FakeResponse endSession(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    bool ok = false;
    const qint64 id = request.params.value(u"id"_s).toLongLong(&ok);
    QJsonArray history = historyOf(seed, *caller.account);
    dropEndedSessions(seed, *caller.account, history);
    const qsizetype at = ok ? DevSeed::indexOf(history, QString::number(id)) : -1;
    if (at < 0)
        return Dev::failure(404, u"Session not found"_s);
    if (seed.object(sessionsObject).value(sessionKey(request, seed)).toInteger(-1) == id)
        return Dev::failure(400, u"The current session cannot be ended here; sign out instead"_s);
    if (const QString session = sessionOfEntry(seed, id); !session.isEmpty()) {
        DevSession::endSession(seed, session);
        seed.objectRef(sessionsObject).remove(session);
    }
    history.removeAt(at);
    storeHistory(seed, *caller.account, history);
    return Dev::success({{u"message"_s, u"Session terminated"_s}});
}

FakeResponse verifyPassword(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!DevSeed::passwordMatches(*caller.account, text(request.jsonObject(), "password"_L1)))
        return Dev::failure(401, u"Incorrect password"_s);
    return Dev::success({{u"message"_s, u"Password confirmed"_s}});
}

// What this backend asks of a new password.
std::optional<QString> passwordRuleBroken(const QString &password)
{
    const bool upper = std::any_of(password.begin(), password.end(), [](QChar c) { return c.isUpper(); });
    const bool lower = std::any_of(password.begin(), password.end(), [](QChar c) { return c.isLower(); });
    const bool digit = std::any_of(password.begin(), password.end(), [](QChar c) { return c.isDigit(); });
    const bool special = std::any_of(password.begin(), password.end(), [](QChar c) {
        return !c.isLetterOrNumber() && !c.isSpace();
    });
    if (password.size() < 8)
        return u"Password must be at least 8 characters"_s;
    if (!upper || !lower || !digit || !special)
        return u"Password needs an uppercase and a lowercase letter, a number and a special character"_s;
    return std::nullopt;
}

// Refusals of the entries are answered 200 with the reason, as the client shows it.
FakeResponse changePassword(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QString current = text(body, "currentPassword"_L1);
    const QString next = text(body, "newPassword"_L1);
    if (current.isEmpty() || next.isEmpty())
        return Dev::failure(400, u"currentPassword and newPassword are required"_s);
    if (!DevSeed::passwordMatches(*caller.account, current))
        return Dev::failure(200, u"Current password is incorrect"_s);
    if (body.contains("confirmPassword"_L1) && text(body, "confirmPassword"_L1) != next)
        return Dev::failure(200, u"Passwords do not match"_s);
    if (const std::optional<QString> broken = passwordRuleBroken(next))
        return Dev::failure(200, *broken);
    if (next == current)
        return Dev::failure(200, u"The new password must differ from the current one"_s);
    QJsonObject account = *caller.account;
    account.insert(u"password"_s, DevSeed::hashOf(next));
    seed.replaceAccount(account);
    // Whoever else signed in with the old password is signed out; this session goes on.
    DevSession::endSessionsOf(seed, Dev::callerId(caller), sessionKey(request, seed));
    return Dev::success({{u"message"_s, u"Password changed"_s}});
}

FakeResponse deleteAccount(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString password = text(request.jsonObject(), "password"_L1);
    if (password.isEmpty())
        return Dev::failure(400, u"password is required"_s);
    if (!DevSeed::passwordMatches(*caller.account, password))
        return Dev::failure(401, u"Incorrect password"_s);
    const QString id = Dev::accountIdText(*caller.account);
    QJsonArray &accounts = seed.accounts();
    const qsizetype at = DevSeed::indexOf(accounts, id);
    if (at < 0)
        return Dev::failure(404, u"User not found"_s);
    accounts.removeAt(at);
    DevSession::endSessionsOf(seed, Dev::callerId(caller));
    // The account's own data goes with it.
    for (const QString &object : {historyObject, u"merchantProfiles"_s})
        seed.objectRef(object).remove(id);
    return Dev::success({{u"message"_s, u"Account deleted"_s},
                         {u"deletedUser"_s, QJsonObject{{u"id"_s, caller.account->value("id"_L1)},
                                                        {u"username"_s, caller.account->value("username"_L1)}}}});
}

const DevRouteGroup merchantSettings(u"merchant_settings"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/auth/login-history"_s, loginHistory},
        {"DELETE", u"/api/auth/active-sessions/:id"_s, endSession},
        {"POST", u"/api/auth/verify-password"_s, verifyPassword},
        {"PUT", u"/api/auth/change-password"_s, changePassword},
        {"POST", u"/api/auth/account-delete"_s, deleteAccount},
    };
});

} // namespace
