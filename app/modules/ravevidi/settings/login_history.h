// The merchant's sign-ins as `GET /api/auth/login-history` lists them, and what the sessions
// and history sheets make of each: device, browser and system from the user agent, how long
// ago it signed in, and the date and time of the sign-in.
//
// The reply is read once, strictly: a reply without `success` true and a `loginHistory` list,
// an entry that is not an object, or a `loginTime` or `userAgent` that is present but not text
// make the whole list unusable. The session the backend marks as the caller's (`current`,
// `isCurrent` or `is_current` true) is the current one; only when no entry is marked does the
// first entry count as current.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct LoginHistoryEntry {
    std::optional<qint64> id;           // an integer, or a text of digits; none otherwise
    std::optional<QString> loginTime;   // ISO 8601, as sent
    std::optional<QString> userAgent;
    bool markedCurrent = false;         // the backend says this is the asking session
};

// The entries in reply order; nothing when the reply is not usable (see above).
std::optional<QList<LoginHistoryEntry>> readLoginHistory(const QJsonObject &reply);

// One row of the active-sessions sheet.
struct SessionItem {
    std::optional<qint64> id;   // none: the session cannot be ended from here
    QString device;             // device label " - " browser label
    QString os;
    QString lastActive;         // how long ago it signed in
    bool current = false;
    bool isMobile = false;
};

// One row of the login-history sheet.
struct LoginHistoryRow {
    QString date;
    QString time;
    QString device;
    QString location;
};

namespace LoginHistory {

inline constexpr qsizetype maxSessionRows = 5;

// The first five entries as session rows, `now` being the time the relative texts count from.
QList<SessionItem> sessionItems(const QList<LoginHistoryEntry> &entries, const QDateTime &now);
// Every entry as a history row.
QList<LoginHistoryRow> historyRows(const QList<LoginHistoryEntry> &entries);

// "Unknown OS" for an empty agent, else the first rule that matches the lower-cased agent.
QString operatingSystem(const QString &userAgent);
// Case-sensitive: "Chrome", "Firefox", "Safari" (without "Chrome"), "Edge", "API Client".
QString browser(const QString &userAgent);
// "Unknown Device" for an empty agent, else the first rule that matches the lower-cased agent.
QString device(const QString &userAgent);
// Holds "Mobile", "Android" or "iPhone" (case-sensitive).
bool isMobile(const QString &userAgent);

// "Just now" under a minute (and for any time ahead of `now`), then whole minutes up to 59,
// whole hours up to 23 and whole days; "Unknown Time" for a missing or unreadable time.
QString sessionTime(const std::optional<QString> &loginTime, const QDateTime &now);
// "HH:mm" of the sign-in in local time (a time without a zone as written); "Unknown Time".
QString loginTime(const std::optional<QString> &loginTime);
// The sign-in's local date in the chosen date format; "Unknown Date".
QString loginDate(const std::optional<QString> &loginTime);

} // namespace LoginHistory
