/*
 * Turns a follower's JSON object into the texts, flag and count shown for it, keeping no state
 * between calls. The name texts go through one helper that tries keys in order and passes over
 * blank ones, and the avatar letter and caption are cut from its result. A separate reader takes a
 * whole followers answer apart.
 */
#include "modules/ravevidi/records/follower_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace FollowerRecord {

namespace {

// The names are asked one at a time, because a blank text under the first must not end the search:
// `name` "  " with `username` "ana" gives "ana".
std::optional<QString> nonBlank(const QJsonObject &follower, Json::Names names)
{
    for (QStringView name : names) {
        const std::optional<QString> text = Json::text(follower, {name});
        if (text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> followerId(const QJsonObject &follower)
{
    return nonBlank(follower, {u"id", u"userId", u"username"});
}

QString nameOrUsername(const QJsonObject &follower)
{
    return nonBlank(follower, {u"name", u"username"}).value_or(QString());
}

QString displayName(const QJsonObject &follower, const QString &fallback)
{
    const QString name = nameOrUsername(follower);
    return name.isEmpty() ? fallback : name;
}

QString username(const QJsonObject &follower)
{
    return nonBlank(follower, {u"username"}).value_or(QString());
}

QString initial(const QJsonObject &follower)
{
    const QString name = nameOrUsername(follower);
    if (name.isEmpty())
        return u"U"_s;
    // A letter outside the basic plane is two UTF-16 units: keep both.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString firstWord(const QJsonObject &follower, const QString &fallback)
{
    const QString name = nameOrUsername(follower);
    const QString word = name.section(u' ', 0, 0, QString::SectionSkipEmpty);
    return word.isEmpty() ? fallback : word;
}

QString picture(const QJsonObject &follower)
{
    return Json::text(follower, {u"profilePic"}).value_or(QString());
}

bool isRavevidi(const QJsonObject &follower)
{
    return Json::boolean(follower, {u"isRavevidi"}).value_or(false);
}

QString followedDate(const QJsonObject &follower)
{
    return Json::string(follower, {u"followedDate"}).value_or(QString());
}

std::optional<qint64> ownFollowers(const QJsonObject &follower)
{
    const std::optional<QJsonObject> stats = Json::object(follower, {u"stats"});
    if (!stats)
        return std::nullopt;
    return Json::asCount(stats->value("followers"_L1));
}

std::optional<FollowersReply> readFollowersReply(const QJsonObject &answer)
{
    const QJsonValue success = answer.value("success"_L1);
    // A missing `success` is accepted; false, 1 or the text "true" refuses the answer, as the
    // value must equal the boolean true.
    if (!success.isUndefined() && success != QJsonValue(true))
        return std::nullopt;
    FollowersReply reply;
    // A `followers` that is missing or not a list reads as an empty array, which gives a valid
    // reply without followers.
    for (const QJsonValue &entry : answer.value("followers"_L1).toArray()) {
        if (entry.isObject())
            reply.followers << entry.toObject();
    }
    const QJsonValue stats = answer.value("stats"_L1);
    // The zeros replace a missing `stats` as a whole; an object is passed on as it came.
    reply.stats = stats.isObject() ? stats.toObject()
                                   : QJsonObject{{u"followers_count"_s, 0}, {u"following_count"_s, 0}};
    return reply;
}

} // namespace FollowerRecord
