// The rules of the driver's group section and its sheets, apart from any widget: how the group
// list answer reads, the join code, the join and create answers' banners, the chat's runs and
// time labels, and the settings sheet's join dates and transfer candidates. Pure functions, so
// the tests check them as tables.
#pragma once

#include "core/net/http_client.h"
#include "modules/rovento/records/driver_group_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace DriverGroupRules {

// --- the group list ---
// The groups of `GET /api/rovento-groups/user/{id}`: status 200, `success` true and `groups`
// a list of objects; nothing for every other answer (a time-out included).
std::optional<QList<QJsonObject>> userGroupsFrom(const HttpResponse &response);

// --- join codes ---
// The last 8 digits of `epochMilliseconds` (leading zeros kept).
QString joinCodeFrom(qint64 epochMilliseconds);
// The check's verdict: free unless the answer is 200 and its `available` is not true.
bool codeIsFree(const HttpResponse &response);
inline constexpr int maxCodeChecks = 10;

// --- banners ---
struct Banner {
    bool success = false;
    QString message;
    QString title;
    bool operator==(const Banner &) const = default;
};
// The join sheet's banner for a finished request (status 0: no answer).
Banner joinBanner(const HttpResponse &response);

// --- chat ---
struct ChatEntry {
    QString text;
    bool isMe = true;
    QString sender;                        // display name; "" when absent
    std::optional<QString> timestamp;
    bool operator==(const ChatEntry &) const = default;
};
struct RunPlace {
    bool first = false;                    // avatar and name
    bool last = false;                     // time label, and the wider gap below
    bool operator==(const RunPlace &) const = default;
};
// Where entry `index` stands in its run of neighbours with the same `isMe` and `sender`.
RunPlace runPlace(const QList<ChatEntry> &entries, int index);
// "now", "5m", "3h", "6d", then day "." month as written ("5.3"); "" for no time stamp.
QString formatMessageTime(const std::optional<QString> &timestamp, const QDateTime &now);
// The avatar's letter: the sender's first character in upper case, "U" when there is none.
QString avatarLetter(const QString &sender);

// --- settings ---
// "today", "yesterday", "3 days ago", then `formatDate` of the date; "recently" for a text that
// is no time. A join date in the future reads "today".
QString formatJoinDate(const QString &joinedAt, const QDateTime &now, const std::function<QString(const QDateTime &)> &formatDate);
// "1 Member", "3 Members".
QString memberCountTitle(qsizetype count);
// The members a host may hand the role to: not the driver, not marked host.
QList<DriverGroupMember> transferCandidates(const QList<DriverGroupMember> &members, const QString &driverId);

} // namespace DriverGroupRules
