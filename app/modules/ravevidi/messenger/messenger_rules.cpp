/*
 * Turns the timestamps and counts of the messenger into short display texts. Both age functions go
 * through secondsSince, which gives no value for a text the ISO parser rejects, and pick their
 * unit from whole seconds, so a partly elapsed unit is dropped.
 */
#include "modules/ravevidi/messenger/messenger_rules.h"

#include "core/json/iso_date_time.h"
#include "shared/services/app_localizations.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<qint64> secondsSince(const QString &text, const QDateTime &now)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text);
    if (!parsed)
        return std::nullopt;
    return parsed->moment().secsTo(now);
}

} // namespace

namespace MessengerRules {

QString relativeTime(const QString &sentAt, const QDateTime &now)
{
    const std::optional<qint64> elapsed = secondsSince(sentAt, now);
    if (!elapsed)
        return {};
    if (*elapsed < 60)
        return u"now"_s;
    if (*elapsed < 3600)
        return QString::number(*elapsed / 60) + u'm';
    // 5400 s fails the minute test and gives 5400 / 3600 = 1, shown as "1h"; 86400 s is the first
    // age shown in days.
    if (*elapsed < 86400)
        return QString::number(*elapsed / 3600) + u'h';
    return QString::number(*elapsed / 86400) + u'd';
}

QString blockedAge(const QString &blockedAt, const QDateTime &now)
{
    const std::optional<qint64> elapsed = secondsSince(blockedAt, now);
    if (!elapsed)
        return {};
    // The largest unit is tried first: 90000 s gives "1d ago". A negative age fails all three
    // tests and reaches the last line.
    if (*elapsed >= 86400)
        return QString::number(*elapsed / 86400) + u"d ago"_s;
    if (*elapsed >= 3600)
        return QString::number(*elapsed / 3600) + u"h ago"_s;
    if (*elapsed >= 60)
        return QString::number(*elapsed / 60) + u"m ago"_s;
    return localizedText(u"justNow", u"Just now"_s);
}

QString unreadBadge(int count)
{
    return count > 99 ? u"99+"_s : QString::number(count);
}

QString messageTime(const QString &sentAt)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(sentAt);
    if (!parsed)
        return {};
    return parsed->toLocal().toString(u"HH:mm"_s);
}

} // namespace MessengerRules
