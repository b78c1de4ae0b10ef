// The rules of the merchant's community and business group, as tables: role normalisation and
// its labels, member normalisation and handles, recognising the merchant in a member list (ids
// with ids, names with names), who ownership can go to, the members summary, the follower
// texts, and how the group service's answers read as banners.
#include "modules/ravevidi/account/group_rules.h"
#include "modules/ravevidi/records/follower_record.h"
#include "modules/ravevidi/records/ravevidi_group_record.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace RavevidiGroups;

// Makes the response a metatype, so that a test table can carry it as a column: addColumn and
// QFETCH pass their values through QMetaType. The macro specialises a template of the global
// namespace, which is why it stands outside the unnamed one.
Q_DECLARE_METATYPE(HttpResponse)

namespace {

// A response that did arrive: status and body are set, while the error text and the time-out flag
// keep their defaults.
HttpResponse answer(int status, QByteArray body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// A request that got no answer. Only the error text is set, and the time-out flag follows from it:
// the exact text "Timeout" sets the flag, "Connection refused" leaves it off.
HttpResponse offline(QString error)
{
    HttpResponse response;
    response.errorText = std::move(error);
    // Reads the text back from the response, because `error` was moved from on the line above.
    response.timedOut = response.errorText == "Timeout"_L1;
    return response;
}

} // namespace

// Table tests come in pairs: the slot ending in _data fills the rows, and the slot of the same
// name runs once per row. A column name and its type must be the same in both, since QFETCH looks
// the value up by name and asserts on the type.
class TestGroupRules : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test and not per row. The tests of this class share no other
    // state, so their order does not matter.
    void initTestCase() { FakePlatform::install(); }

    // The role is a raw QJsonValue, so that the rows can hold what a server might send besides
    // text: a number, null, or no value.
    void roles_data()
    {
        QTest::addColumn<QJsonValue>("role");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("badge");
        // "  OWNER " is trimmed and compared without regard to case, and an owner then counts as
        // an admin. The received word is gone afterwards: headline and badge speak of the admin
        // too.
        QTest::newRow("owner in capitals with spaces") << QJsonValue(u"  OWNER "_s) << u"admin"_s << u"Group Admin"_s << u"ADMIN"_s;
        QTest::newRow("admin with spaces") << QJsonValue(u" admin  "_s) << u"admin"_s << u"Group Admin"_s << u"ADMIN"_s;
        QTest::newRow("operator in capitals") << QJsonValue(u"OPERATOR"_s) << u"operator"_s << u"Group Operator"_s << u"OPERATOR"_s;
        QTest::newRow("member") << QJsonValue(u"member"_s) << u"member"_s << u"Group Member"_s << u"MEMBER"_s;
        // A role that is not recognised falls back to the least powerful one, so an unexpected
        // word or type can never make the merchant an admin.
        QTest::newRow("unknown text") << QJsonValue(u"moderator"_s) << u"member"_s << u"Group Member"_s << u"MEMBER"_s;
        QTest::newRow("number") << QJsonValue(1) << u"member"_s << u"Group Member"_s << u"MEMBER"_s;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << u"member"_s << u"Group Member"_s << u"MEMBER"_s;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << u"member"_s << u"Group Member"_s << u"MEMBER"_s;
    }
    // Checks a role twice: handed directly to the helpers, and inside a group payload that is
    // normalised first. Both ways have to agree on who is an admin.
    void roles()
    {
        QFETCH(QJsonValue, role);
        QFETCH(QString, normal);
        QCOMPARE(normalizeGroupRole(role), normal);
        // QTEST fetches the expected column by its name, so headline and badge need no QFETCH
        // above.
        QTEST(groupRoleHeadline(role), "headline");
        QTEST(groupRoleBadge(role), "badge");
        QCOMPARE(isGroupAdminRole(role), normal == "admin"_L1);

        QJsonObject group{{"id", 7}, {"name", "Guild"}, {"extra", QJsonArray{1, 2}}};
        // In the undefined row the payload has no role key at all. Normalising must then add one,
        // as the check below expects "member" under that key.
        if (!role.isUndefined())
            group.insert(u"role"_s, role);
        const QJsonObject normalised = normalizeGroupPayload(group);
        QCOMPARE(normalised.value("role"_L1), QJsonValue(normal));
        // Only the role changes; extra keys stay as they came.
        QCOMPARE(normalised.value("extra"_L1), QJsonValue(QJsonArray{1, 2}));
        // Compared as JSON values, so the type counts too: the id has to stay the number 7 and not
        // become the text "7".
        QCOMPARE(normalised.value("id"_L1), QJsonValue(7));
        QCOMPARE(isCurrentGroupAdmin(normalised), normal == "admin"_L1);
    }

    void noGroupIsNoAdmin() { QVERIFY(!isCurrentGroupAdmin(std::nullopt)); }

    // Ids, codes and counts may arrive as numbers or as text, and the accessors even this out: the
    // id 31 reads as "31", the member count "5" as 5.
    void groupFields()
    {
        const QJsonObject group{{"id", 31}, {"code", 48213579}, {"memberCount", "5"}, {"website", "  shop.test "}};
        QCOMPARE(groupId(group), std::optional<QString>(u"31"_s));
        QCOMPARE(groupId(QJsonObject{{"id", " g-7 "}}), std::optional<QString>(u"g-7"_s));
        // An id of blanks is no id. It gives nullopt just as an absent key does, so callers have
        // one case to test for.
        QCOMPARE(groupId(QJsonObject{{"id", "  "}}), std::optional<QString>());
        QCOMPARE(groupId(QJsonObject{}), std::optional<QString>());
        QCOMPARE(groupCode(group), u"48213579"_s);
        QCOMPARE(memberCount(group), 5);
        QCOMPARE(memberCount(QJsonObject{}), 0);
        // This group has no name key, which reads as an empty string and not as an optional.
        QCOMPARE(groupName(group), QString());
        QCOMPARE(groupText(group, u"website"), u"shop.test"_s);
    }

    void memberNormalisation_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("role");
        // First and last name, each trimmed and joined by one space, win over a received name: "
        // Mia " and "Markt" give "Mia Markt", and "ignored" is dropped.
        QTest::newRow("both name parts")
            << QJsonObject{{"userId", 4}, {"username", " mia "}, {"firstname", " Mia "}, {"lastname", "Markt"}, {"name", "ignored"}, {"role", "ADMIN"}}
            << u"Mia Markt"_s << u"mia"_s << QString() << u"admin"_s;
        // A blank last name adds no trailing space. With no user name sent, the user id 4 stands
        // in for it, as the text "4".
        QTest::newRow("first name only")
            << QJsonObject{{"userId", 4}, {"firstname", "Mia"}, {"lastname", "  "}} << u"Mia"_s << u"4"_s << QString() << u"member"_s;
        // Trimming only decides whether a received name is blank. One that is not blank keeps its
        // outer spaces.
        QTest::newRow("received name kept as sent")
            << QJsonObject{{"username", "lena"}, {"name", " Lena's Bakes "}} << u" Lena's Bakes "_s << u"lena"_s << QString() << u"member"_s;
        // A name of blanks counts as none, so the name falls back to the user name, which here is
        // itself the user id "u-9".
        QTest::newRow("blank name gives the handle text")
            << QJsonObject{{"userId", "u-9"}, {"name", "   "}} << u"u-9"_s << u"u-9"_s << QString() << u"member"_s;
        QTest::newRow("nothing at all") << QJsonObject{} << QString() << QString() << QString() << u"member"_s;
        // The picture is read from either key and written to both, so later code may look under
        // profilePic or profileImage and find the same value. When both are sent, profilePic
        // decides.
        QTest::newRow("picture under profileImage only")
            << QJsonObject{{"username", "otto"}, {"profileImage", "/uploads/otto.png"}} << u"otto"_s << u"otto"_s
            << u"/uploads/otto.png"_s << u"member"_s;
        QTest::newRow("profilePic wins")
            << QJsonObject{{"username", "otto"}, {"profilePic", "a.png"}, {"profileImage", "b.png"}} << u"otto"_s << u"otto"_s
            << u"a.png"_s << u"member"_s;
    }
    void memberNormalisation()
    {
        QFETCH(QJsonObject, member);
        const QJsonObject before = member;
        const QJsonObject normal = normalizeGroupMember(member);
        QCOMPARE(member, before);   // the input is untouched
        QTEST(normal.value("name"_L1).toString(), "name");
        QTEST(normal.value("username"_L1).toString(), "username");
        QTEST(normal.value("profilePic"_L1).toString(), "picture");
        QTEST(normal.value("profileImage"_L1).toString(), "picture");
        QTEST(normal.value("role"_L1).toString(), "role");
        // The user id is passed through in the type it came in, so the number 4 stays a number.
        // Code that compares ids has to convert them itself.
        if (member.contains("userId"_L1))
            QCOMPARE(normal.value("userId"_L1), member.value("userId"_L1));
    }

    // A refused answer and an empty group are different results: nullopt for the first (written -1
    // here), a list of size 0 for the second.
    void membersAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");   // -1: refused
        QTest::newRow("members") << QByteArray(R"({"success":true,"members":[{"username":"a"},{"username":"b"}]})") << 2;
        // An absent success key counts as success; an explicit false refuses the answer.
        QTest::newRow("no success key") << QByteArray(R"({"members":[{"username":"a"}]})") << 1;
        QTest::newRow("success false") << QByteArray(R"({"success":false,"members":[]})") << -1;
        QTest::newRow("members missing") << QByteArray(R"({"success":true})") << -1;
        // One entry that is no object refuses the whole answer, although the first member is fine.
        // The followers reader is more lenient and skips such entries.
        QTest::newRow("an entry that is no object") << QByteArray(R"({"success":true,"members":[{"username":"a"},7]})") << -1;
        QTest::newRow("empty") << QByteArray(R"({"success":true,"members":[]})") << 0;
    }
    void membersAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        const std::optional<QList<QJsonObject>> members = membersOf(QJsonDocument::fromJson(body).object());
        QCOMPARE(members.has_value(), count >= 0);
        if (members)
            QCOMPARE(members->size(), count);
    }

    void handles_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("handle");
        QTest::newRow("plain") << QJsonValue(u"  mara "_s) << u"@mara"_s;
        // A leading @ is kept and not doubled, so formatting a handle again gives the same handle.
        QTest::newRow("already a handle") << QJsonValue(u"@mara"_s) << u"@mara"_s;
        QTest::newRow("empty") << QJsonValue(u"   "_s) << QString();
        QTest::newRow("number") << QJsonValue(42) << u"@42"_s;
        // Null and blank values give an empty text and not a lone "@", so callers can test the
        // result for emptiness.
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << QString();
    }
    void handles()
    {
        QFETCH(QJsonValue, value);
        QTEST(formatUsernameHandle(value), "handle");
    }

    // The merchant is found by id against id and by name against name, never a name against an
    // id: a member whose user id is the text of the merchant's user name is someone else.
    void selfRule_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("myId");
        QTest::addColumn<QString>("myName");
        QTest::addColumn<bool>("self");
        // Ids are compared as trimmed text, so the JSON number 1 matches the merchant's "1". The
        // id alone is enough: the user names differ here.
        QTest::newRow("numeric id against text id") << QJsonObject{{"userId", 1}, {"username", "someone"}} << u"1"_s << u"mara"_s << true;
        QTest::newRow("text id against text id") << QJsonObject{{"userId", " u-1 "}} << u"u-1"_s << QString() << true;
        QTest::newRow("other id, other name") << QJsonObject{{"userId", 2}, {"username", "otto"}} << u"1"_s << u"mara"_s << false;
        // The ids differ (9 and 1), yet the names match once case and the leading @ are put aside.
        QTest::newRow("same user name, other case and a handle") << QJsonObject{{"userId", 9}, {"username", "@Mara"}} << u"1"_s << u"mara"_s << true;
        QTest::newRow("user name as someone's id") << QJsonObject{{"userId", "mara"}, {"username", "otto"}} << u"1"_s << u"mara"_s << false;
        QTest::newRow("id as someone's user name") << QJsonObject{{"userId", 5}, {"username", "1"}} << u"1"_s << u"mara"_s << false;
        // An unknown merchant has two empty texts, and these must match nobody. Otherwise a
        // session without identity could take a stranger's row for its own.
        QTest::newRow("merchant unknown") << QJsonObject{{"userId", 1}, {"username", "mara"}} << QString() << QString() << false;
        QTest::newRow("member without user name") << QJsonObject{{"userId", 3}, {"username", ""}} << QString() << u"mara"_s << false;
    }
    void selfRule()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QString, myId);
        QFETCH(QString, myName);
        QFETCH(bool, self);
        // Both fields are strings, so the compiler would not notice a swap: the id comes first,
        // then the user name.
        const MerchantIdentity me{myId, myName};
        QCOMPARE(isSelfMember(normalizeGroupMember(member), me), self);
        // Ownership never goes to the merchant; everyone else with an id may take it.
        QCOMPARE(transferCandidates({normalizeGroupMember(member)}, me).size(), self ? 0 : 1);
    }

    // Of the four members mara drops out as the merchant and "no-id" because there is no user id
    // to hand the group to. The admin and the operator remain, in list order, since the role plays
    // no part in the choice.
    void transferCandidatesKeepOrderAndRoles()
    {
        const QList<QJsonObject> members{normalizeGroupMember({{"userId", 1}, {"username", "mara"}, {"role", "owner"}}),
                                         normalizeGroupMember({{"userId", 3}, {"username", "stella"}, {"role", "admin"}}),
                                         normalizeGroupMember({{"username", "no-id"}}),
                                         normalizeGroupMember({{"userId", "901"}, {"role", "operator"}})};
        const QList<QJsonObject> candidates = transferCandidates(members, {u"1"_s, u"mara"_s});
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(candidates[0].value("username"_L1).toString(), u"stella"_s);
        // This member has no user name of its own and still qualifies, because the user id is what
        // counts.
        QCOMPARE(candidates[1].value("userId"_L1).toString(), u"901"_s);
        // With no identity known every member with an id is a candidate.
        QCOMPARE(transferCandidates(members, {}).size(), 3);
    }

    void membersSummary_data()
    {
        QTest::addColumn<QList<QJsonObject>>("members");
        QTest::addColumn<QString>("summary");
        const auto named = [](const char *username) { return normalizeGroupMember({{"username", username}}); };
        // The first three are named and the rest counted, 5 - 3 = 2. "@b" shows that a user name
        // already written as a handle gets no second @.
        QTest::newRow("five") << QList<QJsonObject>{named("a"), named("@b"), named("c"), named("d"), named("e")}
                              << u"@a, @b, @c and 2 more"_s;
        // Three is the limit at which everybody is still named, so no "and 0 more" follows.
        QTest::newRow("three") << QList<QJsonObject>{named("a"), named("b"), named("c")} << u"@a, @b, @c"_s;
        // Left unnormalised on purpose: normalising could fill the user name, and the fallback to
        // the trimmed name would not be reached.
        QTest::newRow("by name without a handle")
            << QList<QJsonObject>{QJsonObject{{"name", " Lena "}, {"username", ""}}} << u"Lena"_s;
        QTest::newRow("user id as handle") << QList<QJsonObject>{normalizeGroupMember({{"userId", 7}})} << u"@7"_s;
        // Members that have neither handle nor name leave no gap or stray comma in the summary.
        QTest::newRow("no labels") << QList<QJsonObject>{QJsonObject{{"username", ""}, {"name", ""}}} << QString();
        QTest::newRow("empty") << QList<QJsonObject>{} << QString();
    }
    void membersSummary()
    {
        QFETCH(QList<QJsonObject>, members);
        // The qualified name is needed: inside the class, the slot of the same name hides the
        // function brought in by the using directive.
        QTEST(RavevidiGroups::membersSummary(members), "summary");
    }

    // The id is taken from id, then userId, then the user name; the display name from name, then
    // the user name, then the caller's fallback.
    void followerTexts_data()
    {
        QTest::addColumn<QJsonObject>("follower");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("word");
        // The id 201 wins over the user id 9. The name keeps its lower case "lina", while the
        // initial is raised to "L".
        QTest::newRow("full") << QJsonObject{{"id", 201}, {"userId", 9}, {"name", "lina Kraus"}, {"username", "lina.k"}}
                              << u"201"_s << u"lina Kraus"_s << u"L"_s << u"lina"_s;
        QTest::newRow("user id") << QJsonObject{{"userId", "u-2"}, {"username", "tom"}} << u"u-2"_s << u"tom"_s << u"T"_s << u"tom"_s;
        // Only the blank name is skipped. The first word ends at a space and not at a dot, so
        // "ayla.b" stays whole.
        QTest::newRow("user name only") << QJsonObject{{"username", "ayla.b"}, {"name", "  "}} << u"ayla.b"_s << u"ayla.b"_s
                                        << u"A"_s << u"ayla.b"_s;
        QTest::newRow("nothing") << QJsonObject{} << QString() << u"Unknown User"_s << u"U"_s << u"User"_s;
    }
    void followerTexts()
    {
        QFETCH(QJsonObject, follower);
        QFETCH(QString, id);
        // value_or turns nullopt into an empty text, so the column can say "no id" with a plain
        // empty string.
        QCOMPARE(FollowerRecord::followerId(follower).value_or(QString()), id);
        QTEST(FollowerRecord::displayName(follower, u"Unknown User"_s), "name");
        // Takes no fallback, unlike its neighbours: with no name to go by it gives "U" by itself.
        QTEST(FollowerRecord::initial(follower), "initial");
        QTEST(FollowerRecord::firstWord(follower, u"User"_s), "word");
    }

    void followersAnswer()
    {
        using FollowerRecord::readFollowersReply;
        const auto read = [](const char *json) { return readFollowersReply(QJsonDocument::fromJson(json).object()); };
        // Without stats both counts are 0; without followers the list is empty.
        const auto bare = read(R"({"success":true})");
        // A failed QVERIFY leaves the test at once, so the optional is not dereferenced below when
        // it is empty.
        QVERIFY(bare);
        QVERIFY(bare->followers.isEmpty());
        // The extra parentheses keep the commas of the braced object from being read as separate
        // macro arguments.
        QCOMPARE(bare->stats, (QJsonObject{{"followers_count", 0}, {"following_count", 0}}));
        const auto full = read(R"({"success":true,"followers":[{"id":1},"junk",{"id":2}],"stats":{"followers_count":10,"following_count":3}})");
        // "junk" is skipped and the two objects around it are kept, so the size is 2 and not 3.
        QCOMPARE(full->followers.size(), 2);
        QCOMPARE(full->stats.value("followers_count"_L1).toInt(), 10);
        // An explicit false refuses the answer even though it brings followers along.
        QVERIFY(!read(R"({"success":false,"followers":[{"id":1}]})"));
        // Reads stats.followers, a different key from the followers_count above, and accepts the
        // number as text.
        QCOMPARE(FollowerRecord::ownFollowers(QJsonObject{{"stats", QJsonObject{{"followers", "12"}}}}), std::optional<qint64>(12));
        // An unknown count is nullopt and must not be confused with a known count of 0.
        QCOMPARE(FollowerRecord::ownFollowers(QJsonObject{}), std::optional<qint64>());
    }

    // What an answer of the group service counts as, and the banner of a failed leave (the
    // other actions use the same rule with their own texts).
    void replies_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failure");
        const QString prefix = u"Error leaving group"_s;
        QTest::newRow("200 with success") << answer(200, R"({"success":true})") << true << QString();
        // An empty body with a good status counts as success, so a reader must not insist on JSON
        // here.
        QTest::newRow("204 without a body") << answer(204, {}) << true << QString();
        QTest::newRow("200 without success key") << answer(200, R"({"message":"ok"})") << true << QString();
        // The body can overrule a good status: success false makes even a 200 a failure.
        QTest::newRow("200 with success false and a message") << answer(200, R"({"success":false,"message":"Nope"})") << false << u"Nope"_s;
        QTest::newRow("400 with only message") << answer(400, R"({"message":"Not in a group"})") << false << u"Not in a group"_s;
        // The keys are tried in the order the caller lists them, so "error" is shown and "message"
        // is not.
        QTest::newRow("409 with error and message") << answer(409, R"({"error":"Busy","message":"Later"})") << false << u"Busy"_s;
        QTest::newRow("401 without either") << answer(401, R"({"success":false})") << false << u"Failed to leave group"_s;
        // An empty body is not treated as broken JSON. It gives the plain fallback, while the HTML
        // page in the next row gives the prefix, the reason and the status.
        QTest::newRow("500 empty body") << answer(500, {}) << false << u"Failed to leave group"_s;
        QTest::newRow("500 not JSON") << answer(500, "<html>oops</html>") << false
                                      << prefix + u": the answer is not JSON (status 500)"_s;
        // An object under "error" is no text to show. It is passed over, and with no message to
        // try next the fallback is used.
        QTest::newRow("error not a text") << answer(400, R"({"error":{"code":1}})") << false << u"Failed to leave group"_s;
        // Without an answer the banner is the prefix, a colon and the transport's error text.
        QTest::newRow("time-out") << offline(u"Timeout"_s) << false << prefix + u": Timeout"_s;
        QTest::newRow("connection refused") << offline(u"Connection refused"_s) << false << prefix + u": Connection refused"_s;
    }
    void replies()
    {
        QFETCH(HttpResponse, response);
        QFETCH(bool, ok);
        const GroupRules::Reply reply = GroupRules::read(response);
        QCOMPARE(reply.ok, ok);
        // Only failures have a banner text, so the rows that succeed leave the column empty and
        // stop here.
        if (!ok)
            QTEST(GroupRules::failureText(reply, {u"error", u"message"}, u"Failed to leave group"_s, u"Error leaving group"_s),
                  "failure");
    }

    // Creating a group has its own rule for refusals: it reads only "error" and hides technical
    // texts behind friendlier ones.
    void createRefusals_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<QString>("text");
        QTest::newRow("error") << answer(400, R"({"error":"Name taken"})") << u"Name taken"_s;
        // The same body would show "Name taken" under the rule for the other actions; here the
        // message is not consulted.
        QTest::newRow("only message") << answer(400, R"({"message":"Name taken"})") << u"Failed to create group"_s;
        // The word may stand anywhere in the error. The whole text is then replaced, so the
        // merchant does not see the technical detail.
        QTest::newRow("TLS") << answer(500, R"({"error":"TLS handshake failed"})")
                             << u"Database connection error. Please try again or contact support."_s;
        QTest::newRow("servername") << answer(500, R"({"error":"bad servername"})")
                                    << u"Database connection error. Please try again or contact support."_s;
        // The match on TLS is case-sensitive, so this error is shown as it came.
        QTest::newRow("tls in lower case stays") << answer(500, R"({"error":"tls"})") << u"tls"_s;
        QTest::newRow("not JSON") << answer(502, "Bad gateway") << u"Server error. Please try again later."_s;
        // An error of the wrong type is treated like an unreadable answer, whereas the empty error
        // in the next row gives the ordinary fallback.
        QTest::newRow("error not a text") << answer(400, R"({"error":42})") << u"Server error. Please try again later."_s;
        QTest::newRow("empty error") << answer(400, R"({"success":false,"error":""})") << u"Failed to create group"_s;
    }
    void createRefusals()
    {
        QFETCH(HttpResponse, response);
        QTEST(GroupRules::createRefusalText(GroupRules::read(response)), "text");
    }

    void createTransport()
    {
        // The transport's own text is not shown: everything without a TLS hint, a time-out
        // included, gets this one sentence.
        QCOMPARE(GroupRules::createTransportText(u"Timeout"_s), u"Network error. Please check your connection and try again."_s);
        QCOMPARE(GroupRules::createTransportText(u"TLS error"_s), u"Database connection error. Please contact support."_s);
    }

    void joinedBanner()
    {
        QCOMPARE(GroupRules::joinedText(QJsonObject{{"groupName", "Bakers"}}), u"Successfully joined group \"Bakers\"!"_s);
        // No name: a neutral text, never "undefined" or empty quotes.
        QCOMPARE(GroupRules::joinedText(QJsonObject{}), u"Successfully joined group"_s);
        // A blank name counts as none, so the banner does not put quotes around spaces.
        QCOMPARE(GroupRules::joinedText(QJsonObject{{"groupName", "  "}}), u"Successfully joined group"_s);
        QCOMPARE(GroupRules::joinedText(std::nullopt), u"Successfully joined group"_s);
    }

    void pictureChecks()
    {
        // The eight bytes of the PNG signature and "rest" make the 12. No file name is passed, so
        // the content alone has to show that this is a picture.
        const QByteArray png("\x89PNG\r\n\x1A\nrest", 12);
        QVERIFY(GroupRules::imageRefusal(png).isEmpty());
        // The limit plus the 12 bytes above is just too large. The signature is still valid, so
        // size is the one reason left to refuse it.
        QCOMPARE(GroupRules::imageRefusal(png + QByteArray(GroupRules::maxGroupImageBytes, 'x')),
                 u"Image size must be less than 5MB"_s);
        QVERIFY(GroupRules::imageRefusal("%PDF-1.7 not a picture").startsWith(u"Failed to select image"_s));
        // Empty data is refused as well, which keeps an empty pick from being uploaded.
        QVERIFY(!GroupRules::imageRefusal({}).isEmpty());
    }
};

// Starts a QCoreApplication without a GUI, so what is tested here must not create widgets or
// pixmaps. The moc file is included after it because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestGroupRules)
#include "tst_group_rules.moc"
