// One follower of the merchant as the followers answer lists it (a map as the backend sends
// it), and the texts the community section and the followers sheet show of it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace FollowerRecord {

// The follower's id: the first of `id`, `userId` and `username` that is present, as text;
// nothing when it has none (such a follower cannot be removed).
std::optional<QString> followerId(const QJsonObject &follower);
// `name`, else `username`, else empty (blank texts count as absent).
QString nameOrUsername(const QJsonObject &follower);
// The name to show: `nameOrUsername`, else `fallback`.
QString displayName(const QJsonObject &follower, const QString &fallback);
// `username` trimmed; empty when missing.
QString username(const QJsonObject &follower);
// The avatar's letter: the first character of the name (else the user name) in upper case;
// "U" when there is none.
QString initial(const QJsonObject &follower);
// The strip's caption: the first word of the name (else the user name); `fallback` when none.
QString firstWord(const QJsonObject &follower, const QString &fallback);
// `profilePic` as text; empty when missing.
QString picture(const QJsonObject &follower);
bool isRavevidi(const QJsonObject &follower);
// `followedDate` as sent; empty when missing.
QString followedDate(const QJsonObject &follower);
// The follower's own follower count (`stats`.`followers`); nothing when missing.
std::optional<qint64> ownFollowers(const QJsonObject &follower);

// A followers answer: the entries of `followers` that are objects, and `stats` with
// `followers_count` and `following_count` (0 each when missing).
struct FollowersReply {
    QList<QJsonObject> followers;
    QJsonObject stats;
};
// Nothing when its `success` is there and not true.
std::optional<FollowersReply> readFollowersReply(const QJsonObject &answer);

} // namespace FollowerRecord
