/*
 * Turns the backend's sign-in list into the texts of the sessions and history sheets.
 * `readLoginHistory` checks the reply and yields plain entries; `sessionItems` and `historyRows`
 * then build rows from them with the label and time functions. User agents are classified by
 * searching for substrings in a fixed order, where the first match wins, so the order of the tests
 * is part of the rules. Times are parsed anew for each text and a failure becomes an "unknown"
 * label, so one bad time does not cost the list.
 */
#include "modules/ravevidi/settings/login_history.h"

#include "core/json/iso_date_time.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Compares case-sensitively, so callers that pass a lower-cased agent must give lower-case
// needles; `isMobile` passes the agent as sent.
bool containsAny(const QString &text, std::initializer_list<QLatin1StringView> needles)
{
    for (QLatin1StringView needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

QString apiClient() { return localizedText(u"apiClient", u"API Client"_s); }
QString unknownTime() { return localizedText(u"unknownTime", u"Unknown Time"_s); }

// An integer id: a whole JSON number, or a text of digits.
std::optional<qint64> integerId(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound is 2^53, up to which a double holds each whole number exactly; beyond it an id
        // could already have been rounded to a neighbour's. A value such as 7.5 fails the `trunc`
        // comparison, and the range check keeps the cast defined.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) <= 9007199254740992.0)
            return qint64(number);
        return std::nullopt;
    }
    if (value.isString()) {
        const QString text = value.toString();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // `toLongLong` alone would also take a sign or surrounding spaces, so "+12" and " 12" are
        // refused by the digit test, while `ok` refuses a number too large for 64 bits. "12" gives
        // 12.
        if (ok && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return number;
    }
    return std::nullopt;
}

// Accepts the boolean true or the number 1 under any of the three keys; a text such as "true" does
// not count.
bool marksCurrent(const QJsonObject &entry)
{
    for (QLatin1StringView key : {"current"_L1, "isCurrent"_L1, "is_current"_L1}) {
        const QJsonValue value = entry.value(key);
        if (value == QJsonValue(true) || value == QJsonValue(1))
            return true;
    }
    return false;
}

// The sign-in as a local date-time; nothing for a missing or unreadable time.
std::optional<QDateTime> localMoment(const std::optional<QString> &loginTime)
{
    if (!loginTime)
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(*loginTime);
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

} // namespace

// Distinguishes an unusable reply (nothing) from a valid one without sign-ins (an empty list).
std::optional<QList<LoginHistoryEntry>> readLoginHistory(const QJsonObject &reply)
{
    // A missing key reads as undefined, which differs from true, so it is refused as well. Unlike
    // the current marks, a 1 is not accepted here.
    if (reply.value("success"_L1) != QJsonValue(true) || !reply.value("loginHistory"_L1).isArray())
        return std::nullopt;
    QList<LoginHistoryEntry> entries;
    for (const QJsonValue &value : reply.value("loginHistory"_L1).toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject entry = value.toObject();
        LoginHistoryEntry read;
        // Each key is paired with the address of its field, so both texts pass the same checks.
        // Absent and null leave the field empty; any other non-text value rejects the whole reply.
        for (auto [key, field] : {std::pair{"loginTime"_L1, &read.loginTime}, std::pair{"userAgent"_L1, &read.userAgent}}) {
            const QJsonValue text = entry.value(key);
            if (text.isUndefined() || text.isNull())
                continue;
            if (!text.isString())
                return std::nullopt;
            *field = text.toString();
        }
        // An unreadable id does not reject the reply: the entry stays in the list with an empty
        // id.
        read.id = integerId(entry.value("id"_L1));
        read.markedCurrent = marksCurrent(entry);
        entries << read;
    }
    return entries;
}

namespace LoginHistory {

// The order settles agents that name several systems. An iPhone's agent also says "like Mac OS X",
// so iOS is tested before macOS; an Android agent usually also says "Linux", so Android is tested
// before Linux.
QString operatingSystem(const QString &userAgent)
{
    const QString agent = userAgent.toLower();
    if (agent.isEmpty())
        return localizedText(u"unknownOS", u"Unknown OS"_s);
    if (containsAny(agent, {"iphone"_L1, "ipad"_L1, "ipod"_L1}))
        return u"iOS"_s;
    if (agent.contains("android"_L1))
        return u"Android"_s;
    if (containsAny(agent, {"macintosh"_L1, "mac os x"_L1, "macos"_L1}))
        return u"macOS"_s;
    if (containsAny(agent, {"windows"_L1, "win32"_L1, "win64"_L1}))
        return u"Windows"_s;
    if (containsAny(agent, {"linux"_L1, "x11"_L1}))
        return u"Linux"_s;
    if (agent.contains("cros"_L1))
        return u"Chrome OS"_s;
    if (agent.contains("curl"_L1))
        return apiClient();
    return localizedText(u"unknownOS", u"Unknown OS"_s);
}

QString browser(const QString &userAgent)
{
    if (userAgent.contains("Chrome"_L1))
        return u"Chrome"_s;
    if (userAgent.contains("Firefox"_L1))
        return u"Firefox"_s;
    if (userAgent.contains("Safari"_L1))
        return u"Safari"_s;   // "Chrome" was ruled out above
    if (userAgent.contains("Edge"_L1))
        return u"Edge"_s;
    if (userAgent.contains("curl"_L1))
        return apiClient();
    return localizedText(u"unknownBrowser", u"Unknown Browser"_s);
}

QString device(const QString &userAgent)
{
    const QString agent = userAgent.toLower();
    if (agent.isEmpty())
        return localizedText(u"unknownDevice", u"Unknown Device"_s);
    if (agent.contains("iphone"_L1)) {
        // Gives the model only when its number follows the name: "iphone 14" becomes "iPhone 14",
        // while an agent with just "iphone;" falls through to plain "iPhone".
        for (const char *model : {"15", "14", "13", "12", "11"}) {
            if (agent.contains(u"iphone "_s + QLatin1StringView(model)))
                return u"iPhone "_s + QLatin1StringView(model);
        }
        return u"iPhone"_s;
    }
    // Has to precede the Mac test, because an iPad's agent can contain "mac os x" too.
    if (agent.contains("ipad"_L1)) {
        if (agent.contains("ipad pro"_L1))
            return u"iPad Pro"_s;
        if (agent.contains("ipad air"_L1))
            return u"iPad Air"_s;
        if (agent.contains("ipad mini"_L1))
            return u"iPad Mini"_s;
        return u"iPad"_s;
    }
    if (agent.contains("android"_L1))
        return localizedText(u"androidDevice", u"Android Device"_s);
    if (containsAny(agent, {"macintosh"_L1, "mac os x"_L1, "macos"_L1})) {
        if (agent.contains("macbook pro"_L1))
            return u"MacBook Pro"_s;
        if (agent.contains("macbook air"_L1))
            return u"MacBook Air"_s;
        if (agent.contains("imac"_L1))
            return u"iMac"_s;
        if (agent.contains("mac mini"_L1))
            return u"Mac mini"_s;
        return localizedText(u"macBookiMac", u"MacBook/iMac"_s);
    }
    if (containsAny(agent, {"windows"_L1, "win32"_L1, "win64"_L1}))
        return localizedText(u"windowsPC", u"Windows PC"_s);
    if (containsAny(agent, {"linux"_L1, "x11"_L1}))
        return localizedText(u"linuxSystem", u"Linux System"_s);
    // Browser names are consulted only when no device or system matched above, so a Windows agent
    // with Chrome is labelled "Windows PC" and not "Chrome Browser".
    if (agent.contains("chrome"_L1))
        return localizedText(u"chromeBrowser", u"Chrome Browser"_s);
    if (agent.contains("firefox"_L1))
        return localizedText(u"firefoxBrowser", u"Firefox Browser"_s);
    if (agent.contains("safari"_L1))
        return localizedText(u"safariBrowser", u"Safari Browser"_s);
    if (agent.contains("edge"_L1))
        return u"Edge Browser"_s;
    if (agent.contains("curl"_L1))
        return apiClient();
    return localizedText(u"unknownDevice", u"Unknown Device"_s);
}

bool isMobile(const QString &userAgent)
{
    return containsAny(userAgent, {"Mobile"_L1, "Android"_L1, "iPhone"_L1});
}

QString sessionTime(const std::optional<QString> &loginTime, const QDateTime &now)
{
    const std::optional<QDateTime> moment = localMoment(loginTime);
    if (!moment)
        return unknownTime();
    // Whole units, cut toward zero; anything ahead of now is "just now".
    const qint64 seconds = moment->secsTo(now);
    // Division cuts off the remainder: 3599 seconds give 59 minutes, 3600 give 60, which fails the
    // limit below and becomes 1 hour. A time ahead of `now` makes the count zero or negative and
    // ends at "just now".
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return localizedText(u"justNow", u"Just now"_s);
    if (minutes <= 59)
        return QString::number(minutes) + u' ' + localizedText(u"minutesAgo", u"minutes ago"_s);
    // Counted from the seconds: 86399 still give 23 hours, and 86400 give 24, which moves on to 1
    // day.
    const qint64 hours = seconds / 3600;
    if (hours <= 23)
        return QString::number(hours) + u' ' + localizedText(u"hoursAgo", u"hours ago"_s);
    return QString::number(seconds / 86400) + u' ' + localizedText(u"daysAgo", u"days ago"_s);
}

QString loginTime(const std::optional<QString> &time)
{
    const std::optional<QDateTime> moment = localMoment(time);
    if (!moment)
        return unknownTime();
    // A fixed 24-hour form, whereas `loginDate` follows the date format chosen in the settings.
    return moment->time().toString(u"HH:mm"_s);
}

QString loginDate(const std::optional<QString> &time)
{
    const std::optional<QDateTime> moment = localMoment(time);
    if (!moment)
        return localizedText(u"unknownDate", u"Unknown Date"_s);
    return AppSettings::instance().formatDate(*moment);
}

QList<SessionItem> sessionItems(const QList<LoginHistoryEntry> &entries, const QDateTime &now)
{
    // Looks at all entries, not only those shown. If the only marked one is seventh in the list,
    // none of the five rows is current, and the first is not taken in its place.
    const bool anyMarked = std::any_of(entries.begin(), entries.end(),
                                       [](const LoginHistoryEntry &entry) { return entry.markedCurrent; });
    QList<SessionItem> items;
    for (qsizetype i = 0; i < entries.size() && i < maxSessionRows; ++i) {
        const LoginHistoryEntry &entry = entries[i];
        // A missing agent is treated like an empty one, giving "Unknown Device - Unknown Browser"
        // in English.
        const QString agent = entry.userAgent.value_or(QString());
        SessionItem item;
        item.id = entry.id;
        item.device = device(agent) + u" - "_s + browser(agent);
        item.os = operatingSystem(agent);
        item.lastActive = sessionTime(entry.loginTime, now);
        // With no marks, row 0 is current and the others are not; with marks, each row keeps its
        // own, so several can be current.
        item.current = anyMarked ? entry.markedCurrent : i == 0;
        item.isMobile = isMobile(agent);
        items << item;
    }
    return items;
}

QList<LoginHistoryRow> historyRows(const QList<LoginHistoryEntry> &entries)
{
    QList<LoginHistoryRow> rows;
    rows.reserve(entries.size());
    // The entries carry no place, so one text, looked up once, serves all rows.
    const QString location = localizedText(u"unknownLocation", u"Unknown Location"_s);
    for (const LoginHistoryEntry &entry : entries)
        rows << LoginHistoryRow{loginDate(entry.loginTime), loginTime(entry.loginTime),
                                device(entry.userAgent.value_or(QString())), location};
    return rows;
}

} // namespace LoginHistory
