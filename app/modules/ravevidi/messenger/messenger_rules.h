// The small display rules of the merchant messenger: relative times, badge texts and the
// times under chat bubbles.
#pragma once

#include <QDateTime>
#include <QString>

namespace MessengerRules {

// A conversation card's time: "now" under a minute (a time ahead of `now` too), else whole
// minutes + "m", hours + "h" or days + "d"; empty for an empty or unreadable time. Times with
// a zone are taken as the moment they name; times without one as local time.
QString relativeTime(const QString &sentAt, const QDateTime &now);

// The age of a block: whole days + "d ago", else hours + "h ago", else minutes + "m ago",
// else "Just now" (also for a time ahead of `now`); empty for an unreadable time.
QString blockedAge(const QString &blockedAt, const QDateTime &now);

// The unread badge: the count, or "99+" above 99.
QString unreadBadge(int count);

// The time under a bubble, "HH:mm": a time with a zone in local time, one without as
// written; empty for an empty or unreadable text.
QString messageTime(const QString &sentAt);

} // namespace MessengerRules
