// The business group's and the followers' answers as the account page reads them: any status
// and body give a reading whose success means a 2xx status not refused in the body; any group
// keeps its keys and gets one of the three roles; every member comes out with its name, handle
// and picture set, the merchant is never among the transfer candidates and every candidate can
// be named; a followers answer gives objects and its counts (both 0 without any); the banner
// texts never read "undefined".
#include "fuzz_support.h"

#include "modules/ravevidi/account/group_rules.h"
#include "modules/ravevidi/records/follower_record.h"
#include "modules/ravevidi/records/ravevidi_group_record.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace RavevidiGroups;

namespace {

bool isRole(const QString &role)
{
    return role == u"admin" || role == u"operator" || role == u"member";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const int status = 100 + input.byte() * 2;
    const MerchantIdentity me{input.text(), input.text()};
    HttpResponse response;
    response.status = status;
    response.body = input.rest();

    const GroupRules::Reply reply = GroupRules::read(response);
    if (reply.ok)
        FUZZ_CHECK(status >= 200 && status < 300 && !(reply.body && reply.body->value(QStringLiteral("success")) == QJsonValue(false)));
    FUZZ_CHECK(reply.bodyUnreadable == (!reply.body && !response.body.trimmed().isEmpty()));
    FUZZ_CHECK(!GroupRules::joinedText(reply.body).contains(u"undefined"));
    FUZZ_CHECK(!GroupRules::createRefusalText(reply).isEmpty());
    FUZZ_CHECK(!GroupRules::failureText(reply, {u"error", u"message"}, QStringLiteral("Failed"), QStringLiteral("Error")).isEmpty());
    (void)GroupRules::imageRefusal(response.body);

    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    const QJsonObject group = answer.value(QStringLiteral("currentGroup")).toObject(answer);
    const QJsonObject normalized = normalizeGroupPayload(group);
    FUZZ_CHECK(isRole(normalized.value(QStringLiteral("role")).toString()));
    for (auto it = group.begin(); it != group.end(); ++it) {
        if (it.key() != u"role")
            FUZZ_CHECK(normalized.value(it.key()) == it.value());
    }
    FUZZ_CHECK(isCurrentGroupAdmin(normalized) == (normalized.value(QStringLiteral("role")) == QJsonValue(QStringLiteral("admin"))));
    if (const std::optional<QString> id = groupId(normalized))
        FUZZ_CHECK(!id->isEmpty());
    (void)memberCount(normalized);
    (void)groupRoleHeadline(group.value(QStringLiteral("role")));

    if (const std::optional<QList<QJsonObject>> members = membersOf(answer)) {
        for (const QJsonObject &member : *members) {
            FUZZ_CHECK(isRole(member.value(QStringLiteral("role")).toString()));
            FUZZ_CHECK(member.value(QStringLiteral("name")).isString());
            const QString username = member.value(QStringLiteral("username")).toString();
            FUZZ_CHECK(username == username.trimmed());
            FUZZ_CHECK(member.value(QStringLiteral("profilePic")) == member.value(QStringLiteral("profileImage")));
            FUZZ_CHECK(normalizeGroupMember(member).value(QStringLiteral("role")) == member.value(QStringLiteral("role")));
            const QString handle = formatUsernameHandle(member.value(QStringLiteral("username")));
            FUZZ_CHECK(handle.isEmpty() || handle.startsWith(u'@'));
        }
        for (const QJsonObject &candidate : transferCandidates(*members, me)) {
            FUZZ_CHECK(!isSelfMember(candidate, me));
            FUZZ_CHECK(Json::text(candidate, {u"userId"}).has_value());
        }
        (void)membersSummary(*members);
    }

    if (const std::optional<FollowerRecord::FollowersReply> followers = FollowerRecord::readFollowersReply(answer)) {
        const QJsonValue stats = answer.value(QStringLiteral("stats"));
        if (stats.isObject())
            FUZZ_CHECK(followers->stats == stats.toObject());
        else
            FUZZ_CHECK(followers->stats.value(QStringLiteral("followers_count")) == QJsonValue(0)
                       && followers->stats.value(QStringLiteral("following_count")) == QJsonValue(0));
        for (const QJsonObject &follower : followers->followers) {
            if (const std::optional<QString> id = FollowerRecord::followerId(follower))
                FUZZ_CHECK(!id->isEmpty());
            FUZZ_CHECK(!FollowerRecord::initial(follower).isEmpty());
            FUZZ_CHECK(!FollowerRecord::firstWord(follower, QStringLiteral("User")).isEmpty());
        }
    }
    return 0;
}
