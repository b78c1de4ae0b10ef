/*
 * Turns backend answers, chat entries and time stamps into the values and texts that the group
 * sheets show. The functions keep no state: the current time and the date formatter come in as
 * arguments, so the same input gives the same result apart from the localized texts. Answers are
 * judged in a fixed order, transport error and status first and then the JSON body, and a body
 * that cannot be read is handled as a case of its own.
 */
#include "modules/rovento/groups/group_rules.h"

#include "core/json/iso_date_time.h"
#include "shared/services/app_localizations.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace DriverGroupRules {

// An empty list means the driver has no group, while `nullopt` means the answer says nothing
// usable. `success` must be the JSON value true; a 1 or the text "true" does not pass.
std::optional<QList<QJsonObject>> userGroupsFrom(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body || body->value("success"_L1) != QJsonValue(true) || !body->value("groups"_L1).isArray())
        return std::nullopt;
    QList<QJsonObject> groups;
    for (const QJsonValue &group : body->value("groups"_L1).toArray()) {
        if (!group.isObject())
            return std::nullopt;
        groups.append(group.toObject());
    }
    return groups;
}

// For example, 1700000012345 leaves 12345 and gives "00012345". The added 100000000 matters for
// negative input, where `%` keeps the sign: -1 becomes 99999999.
QString joinCodeFrom(qint64 epochMilliseconds)
{
    // A clock before 1970 still gives 8 digits.
    const qint64 digits = (epochMilliseconds % 100000000 + 100000000) % 100000000;
    return QString::number(digits).rightJustified(8, u'0');
}

// A check that fails counts as free, so an unreachable backend does not keep the caller drawing
// new codes. A 200 whose body is not a JSON object counts as taken.
bool codeIsFree(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return true;
    const std::optional<QJsonObject> body = response.jsonObject();
    return body && body->value("available"_L1) == QJsonValue(true);
}

Banner joinBanner(const HttpResponse &response)
{
    if (response.errorText.isEmpty() && response.status == 200) {
        const std::optional<QJsonObject> body = response.jsonObject();
        if (body) {
            const QString name = body->value("groupName"_L1).toString();
            return {true, localizedText(u"successfullyJoinedGroup", u"Successfully joined group"_s) + u" \""_s + name + u"\"!"_s,
                    localizedText(u"joinedGroup", u"Joined Group"_s)};
        }
    }
    // A 200 gets here only when its body was no JSON object; it is reported like a lost connection
    // because the join is not confirmed.
    if (!response.errorText.isEmpty() || response.status == 200)
        return {false, localizedText(u"networkErrorCheckConnection", u"Network error. Please check your connection."_s),
                localizedText(u"connectionError", u"Connection error"_s)};
    if (response.status == 404)
        return {false, u"Group not found. Please check the code."_s, localizedText(u"invalidCode", u"Invalid Code"_s)};
    if (response.status == 409)
        return {false, u"You are already a member of this group."_s,
                localizedText(u"alreadyJoined", u"Already Joined"_s)};
    return {false, localizedText(u"failedToJoinGroup", u"Failed to join group"_s), localizedText(u"error", u"Error"_s)};
}

// `index` must lie within the list; the tests for the first and last index come first so that no
// neighbour outside it is read. For senders A, A, B on the same side the places are first, last,
// and both at once.
RunPlace runPlace(const QList<ChatEntry> &entries, int index)
{
    const auto sameRun = [&](int a, int b) {
        return entries.at(a).isMe == entries.at(b).isMe && entries.at(a).sender == entries.at(b).sender;
    };
    const int count = int(entries.size());
    return {index == 0 || !sameRun(index - 1, index), index == count - 1 || !sameRun(index, index + 1)};
}

QString formatMessageTime(const std::optional<QString> &timestamp, const QDateTime &now)
{
    if (!timestamp)
        return {};
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(timestamp->trimmed());
    if (!parsed)
        return {};
    // Whole units, rounded down at each step: 59 s reads "now", 90 minutes "1h" and 47 hours "1d".
    // A time stamp in the future gives a negative number and also reads "now".
    const qint64 minutes = parsed->toLocal().secsTo(now) / 60;
    if (minutes < 1)
        return u"now"_s;
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u'h';
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + u'd';
    // Day and month in the time stamp's own zone.
    const QDate written = parsed->date;
    return QString::number(written.day()) + u'.' + QString::number(written.month());
}

QString avatarLetter(const QString &sender)
{
    return sender.isEmpty() ? u"U"_s : sender.left(1).toUpper();
}

QString formatJoinDate(const QString &joinedAt, const QDateTime &now, const std::function<QString(const QDateTime &)> &formatDate)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(joinedAt.trimmed());
    if (!parsed)
        return u"recently"_s;
    const QDateTime when = parsed->toLocal();
    // Counts full spans of 24 hours, not calendar days: 9 hours give 0 and read "today", 30 hours
    // give 1 and read "yesterday".
    const qint64 days = when.secsTo(now) / 86400;
    if (days <= 0)
        return u"today"_s;
    if (days == 1)
        return u"yesterday"_s;
    if (days < 7)
        return QString::number(days) + u" days ago"_s;
    return formatDate(when);
}

QString memberCountTitle(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" Member"_s : u" Members"_s);
}

// Both tests are needed: the id leaves the driver out even when the record does not mark them as
// host. The order of the members is kept.
QList<DriverGroupMember> transferCandidates(const QList<DriverGroupMember> &members, const QString &driverId)
{
    QList<DriverGroupMember> candidates;
    for (const DriverGroupMember &member : members) {
        if (member.userId != driverId && !member.isHost)
            candidates.append(member);
    }
    return candidates;
}

} // namespace DriverGroupRules
