// Business groups of merchants and the removal of a follower. A merchant is in at most one group;
// its members carry their role ("owner" or "admin" manage the group, "operator" and "member" do
// not). Members with a demo account are shown from that account; the others from the seed.
// These paths carry no "/api" prefix, like the backend's.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the merchant groups as one array in the seed under this key, where each group object
// carries its own `members` array; membership is stored nowhere else. Handlers find a group by its
// position, copy the object out, change the copy and put it back with `replace`, since JSON values
// taken from an array are copies. Rights follow from the caller's role in that array, checked by
// `managedGroup` for changes to a group and by `leaveCurrent` for leaving it. Following a
// different path, `removeFollower` edits the caller's dashboard object instead.
const QString groupsKey = u"merchantGroups"_s;
// Applies to the raw bytes of the upload, and exactly 5242880 bytes still pass. The stored data
// URI is about a third longer because of base64.
constexpr qsizetype maxPictureBytes = 5 * 1048576;
// Group codes have eight digits: wrong ones are counted per account so that codes cannot be
// tried one after the other.
constexpr int allowedWrongJoinCodes = 5;
constexpr std::chrono::minutes wrongJoinCodeWindow{15};

// Ignores case and surrounding blanks. A missing role reads as empty text and gives false, so the
// empty object `memberOf` returns for a stranger carries no rights.
bool managesGroup(const QJsonValue &role)
{
    const QString text = role.toString().trimmed().toLower();
    return text == "owner"_L1 || text == "admin"_L1;
}

// The index of the member `userId` in `group`; -1 when not a member.
qsizetype memberIndex(const QJsonObject &group, const QString &userId)
{
    const QJsonArray members = group.value("members"_L1).toArray();
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Ids are compared as text, which is why callers with a numeric id convert it with
        // `QString::number` first.
        if (Dev::idText(members.at(i).toObject().value("userId"_L1)) == userId)
            return i;
    }
    return -1;
}

// The index of the group `userId` belongs to; -1 when none.
qsizetype groupOf(const QJsonArray &groups, qint64 userId)
{
    // Stops at the first group that lists the user. That is sufficient as long as a user is in one
    // group at most, which `create` and `join` keep by asking here before they add anybody.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (memberIndex(groups.at(i).toObject(), QString::number(userId)) >= 0)
            return i;
    }
    return -1;
}

QJsonObject memberOf(const QJsonObject &group, qint64 userId)
{
    const qsizetype at = memberIndex(group, QString::number(userId));
    return at < 0 ? QJsonObject() : group.value("members"_L1).toArray().at(at).toObject();
}

// The group as its members see it, with the caller's role as stored.
QJsonObject presentedGroup(const QJsonObject &group, qint64 callerId)
{
    QJsonObject shown = group;
    // The list itself is dropped and replaced by its size; who the members are is answered by
    // `members`, which checks membership first.
    shown.remove(u"members"_s);
    shown.insert(u"memberCount"_s, group.value("members"_L1).toArray().size());
    shown.insert(u"role"_s, memberOf(group, callerId).value("role"_L1));
    return shown;
}

// Takes the member by value, so the account data is merged into the answer and not written to the
// seed.
QJsonObject presentedMember(const DevSeed &seed, QJsonObject member)
{
    const qint64 id = member.value("userId"_L1).toInteger();
    // A missing or non-numeric `userId` reads as 0 and skips the lookup; such a member is shown
    // just as stored.
    if (const std::optional<QJsonObject> account = id > 0 ? seed.findAccount(id) : std::nullopt) {
        const QString name = account->value("name"_L1).toString();
        member.insert(u"username"_s, account->value("username"_L1));
        // The first word is the first name and the rest the last name: "Ana Maria Silva" gives
        // "Ana" and "Maria Silva", and a single word leaves the last name empty.
        member.insert(u"firstname"_s, name.section(u' ', 0, 0));
        member.insert(u"lastname"_s, name.section(u' ', 1));
        member.insert(u"email"_s, account->value("email"_L1));
    }
    return member;
}

// The result is a position in the array, not an id. It holds until a group is removed, so use it
// within the same request and before any removal.
qsizetype groupIndex(const DevSeed &seed, const FakeRequest &request)
{
    return DevSeed::indexOf(seed.collection(groupsKey), request.params.value(u"id"_s));
}

FakeResponse refused(int status, const QString &error)
{
    return FakeResponse::json(status, QJsonObject{{u"success"_s, false}, {u"error"_s, error}});
}

// A picture part as a data URI typed by its content (the part's own Content-Type is the
// sender's word: an SVG or HTML "image" would be kept and served as one); empty with `error`
// set when it is no JPEG, PNG, GIF or WebP picture or too large.
QString pictureOf(const FakePart &part, QString *error)
{
    // The type is checked before the size, so a large file that is no picture is refused for its
    // type.
    const QString type = Dev::pictureType(part.data);
    if (type.isEmpty()) {
        *error = u"profileImage must be a JPEG, PNG, GIF or WebP picture"_s;
        return {};
    }
    if (part.data.size() > maxPictureBytes) {
        *error = u"Image must be at most 5 MB"_s;
        return {};
    }
    return u"data:"_s + type + u";base64,"_s + QString::fromLatin1(part.data.toBase64());
}

QString newCode(const QJsonArray &groups)
{
    // The upper bound is exclusive: codes run from 10000000 to 99999999 and so have eight digits
    // with no leading zero. A code in use is drawn again, because `join` finds the group by its
    // code alone and a duplicate would lead to the wrong one.
    for (;;) {
        const QString code = QString::number(QRandomGenerator::global()->bounded(10000000, 100000000));
        const bool taken = std::any_of(groups.begin(), groups.end(), [&](const QJsonValue &group) {
            return group.toObject().value("code"_L1).toString() == code;
        });
        if (!taken)
            return code;
    }
}

FakeResponse current(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonArray &groups = seed.collection(groupsKey);
    const qsizetype at = groupOf(groups, Dev::callerId(caller));
    // Having no group is a normal state, so the answer is a success with null and not a 404.
    if (at < 0)
        return Dev::success({{u"currentGroup"_s, QJsonValue::Null}});
    return Dev::success({{u"currentGroup"_s, presentedGroup(groups.at(at).toObject(), Dev::callerId(caller))}});
}

FakeResponse members(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const qsizetype at = groupIndex(seed, request);
    if (at < 0)
        return refused(404, u"Group not found"_s);
    const QJsonObject group = seed.collection(groupsKey).at(at).toObject();
    // Any role may see the list, but it contains names and email addresses, so the caller must be
    // in the group.
    if (memberIndex(group, QString::number(Dev::callerId(caller))) < 0)
        return refused(403, u"You are not a member of this group"_s);
    QJsonArray list;
    for (const QJsonValue &member : group.value("members"_L1).toArray())
        list.append(presentedMember(seed, member.toObject()));
    return Dev::success({{u"members"_s, list}});
}

// Takes the caller out of their group unless they manage it; the refusal otherwise.
std::optional<FakeResponse> leaveCurrent(DevSeed &seed, qint64 userId)
{
    // A reference into the seed: the `replace` below changes the stored groups directly.
    QJsonArray &groups = seed.collection(groupsKey);
    const qsizetype at = groupOf(groups, userId);
    if (at < 0)
        return refused(404, u"You are not in any group"_s);
    QJsonObject group = groups.at(at).toObject();
    // Keeps a group from losing its manager this way. `transferAdmin` turns the caller into a
    // plain member, after which leaving works.
    if (managesGroup(memberOf(group, userId).value("role"_L1)))
        return refused(403, u"Admins cannot leave the group. Transfer admin role first or delete the group."_s);
    QJsonArray list = group.value("members"_L1).toArray();
    // The index cannot be -1 here, since `groupOf` found the group through this very member.
    list.removeAt(memberIndex(group, QString::number(userId)));
    group.insert(u"members"_s, list);
    groups.replace(at, group);
    return std::nullopt;
}

FakeResponse leave(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (const std::optional<FakeResponse> refusal = leaveCurrent(seed, Dev::callerId(caller)))
        return *refusal;
    return Dev::success({{u"message"_s, u"Left the group"_s}});
}

// The group of the path when the caller manages it; else the refusal.
std::variant<qsizetype, FakeResponse> managedGroup(const FakeRequest &request, DevSeed &seed, const Dev::Caller &caller)
{
    // The caller gets either a position ready for use or a finished answer, and has to test for
    // the answer before taking the position with `std::get`. An unknown group is 404; a stranger
    // and a plain member both get 403.
    const qsizetype at = groupIndex(seed, request);
    if (at < 0)
        return refused(404, u"Group not found"_s);
    if (!managesGroup(memberOf(seed.collection(groupsKey).at(at).toObject(), Dev::callerId(caller)).value("role"_L1)))
        return refused(403, u"Only the group admin can do this"_s);
    return at;
}

FakeResponse deleteGroup(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const auto managed = managedGroup(request, seed, caller);
    if (const FakeResponse *refusal = std::get_if<FakeResponse>(&managed))
        return *refusal;
    // Removing the object ends the membership of everyone in it, so the former members can create
    // or join another group right away. Groups behind it move up by one position.
    seed.collection(groupsKey).removeAt(std::get<qsizetype>(managed));
    return Dev::success({{u"message"_s, u"Group deleted"_s}});
}

FakeResponse transferAdmin(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const auto managed = managedGroup(request, seed, caller);
    if (const FakeResponse *refusal = std::get_if<FakeResponse>(&managed))
        return *refusal;
    const QString target = Dev::idText(request.jsonObject().value("targetUserId"_L1));
    if (target.isEmpty())
        return refused(400, u"targetUserId is required"_s);
    // This check also protects the swap below: with the same person on both sides the second
    // `replace` would overwrite the new owner with "member" and leave the caller without rights.
    if (target == QString::number(Dev::callerId(caller)))
        return refused(400, u"You are already the admin"_s);
    QJsonArray &groups = seed.collection(groupsKey);
    const qsizetype at = std::get<qsizetype>(managed);
    QJsonObject group = groups.at(at).toObject();
    const qsizetype targetAt = memberIndex(group, target);
    if (targetAt < 0)
        return refused(404, u"Member not found"_s);
    QJsonArray list = group.value("members"_L1).toArray();
    // The caller is sure to be in the list, because `managedGroup` read a managing role from it.
    const qsizetype callerAt = memberIndex(group, QString::number(Dev::callerId(caller)));
    QJsonObject newAdmin = list.at(targetAt).toObject();
    QJsonObject oldAdmin = list.at(callerAt).toObject();
    newAdmin.insert(u"role"_s, u"owner"_s);
    oldAdmin.insert(u"role"_s, u"member"_s);
    // Replacing keeps the length and order of the list, so both positions stay valid whichever
    // comes first.
    list.replace(targetAt, newAdmin);
    list.replace(callerAt, oldAdmin);
    group.insert(u"members"_s, list);
    groups.replace(at, group);
    return Dev::success({{u"message"_s, u"Admin role transferred"_s}});
}

FakeResponse profileImage(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const auto managed = managedGroup(request, seed, caller);
    if (const FakeResponse *refusal = std::get_if<FakeResponse>(&managed))
        return *refusal;
    const QList<FakePart> parts = request.parts();
    // The first part with this name is used; further ones are ignored.
    const auto part = std::find_if(parts.begin(), parts.end(), [](const FakePart &p) { return p.name == "profileImage"_L1; });
    if (part == parts.end())
        return refused(400, u"profileImage is required"_s);
    QString error;
    const QString picture = pictureOf(*part, &error);
    // An empty result is the failure signal of `pictureOf`, and `error` then holds the text for
    // the answer.
    if (picture.isEmpty())
        return refused(400, error);
    QJsonArray &groups = seed.collection(groupsKey);
    QJsonObject group = groups.at(std::get<qsizetype>(managed)).toObject();
    group.insert(u"profileImage"_s, picture);
    groups.replace(std::get<qsizetype>(managed), group);
    return Dev::success({{u"profileImage"_s, picture}});
}

FakeResponse join(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QString code = body.value("code"_L1).toString().trimmed();
    if (code.isEmpty())
        return refused(400, u"A group code is required"_s);
    const qint64 me = Dev::callerId(caller);
    // The counter belongs to the account, so switching between groups or codes does not start a
    // new one.
    const QString limit = u"join:"_s + QString::number(me);
    const QString tooMany = u"Too many wrong group codes: try again later"_s;
    // Asked before the code is looked up. Once the attempts are used up even a right code gets
    // 429, otherwise the answers would still tell right codes from wrong ones.
    if (Dev::attemptsExhausted(seed, limit, allowedWrongJoinCodes))
        return Dev::tooManyAttempts(seed, limit, refused(429, tooMany));
    QJsonArray &groups = seed.collection(groupsKey);
    const qsizetype target = DevSeed::indexOf(groups, code, u"code"_s);
    // Only an unknown code counts as a failed attempt; the conflicts further down come after a
    // right code and cost nothing. When the count reports the limit, the answer is 429 in place of
    // 404.
    if (target < 0) {
        if (Dev::countFailedAttempt(seed, limit, allowedWrongJoinCodes, wrongJoinCodeWindow))
            return Dev::tooManyAttempts(seed, limit, refused(429, tooMany));
        return refused(404, u"Invalid group code"_s);
    }
    const qsizetype mine = groupOf(groups, me);
    // Has to come before the `forceLeave` branch, or a member joining their own group again would
    // be taken out of it first.
    if (mine == target)
        return refused(409, u"You are already a member of this group"_s);
    if (mine >= 0) {
        if (!body.value("forceLeave"_L1).toBool())
            return refused(409, u"You are already in a group. Leave it first."_s);
        // `forceLeave` does not override the rule for managers: their refusal from `leaveCurrent`
        // is passed on and nothing has changed. When it succeeds, `target` is still right, because
        // leaving replaces the old group in place and shifts no positions. Leaving group 0 for
        // group 2, for instance, still finds the new one at 2.
        if (const std::optional<FakeResponse> refusal = leaveCurrent(seed, me))
            return *refusal;
    }
    QJsonObject group = groups.at(target).toObject();
    QJsonArray list = group.value("members"_L1).toArray();
    // Just the id and the role are stored; name and email come from the account when
    // `presentedMember` builds the list.
    list.append(QJsonObject{{u"userId"_s, me}, {u"role"_s, u"member"_s}});
    group.insert(u"members"_s, list);
    groups.replace(target, group);
    // Built from the changed copy, so `memberCount` already includes the caller and `role` is
    // "member".
    return Dev::success({{u"message"_s, u"Joined the group"_s},
                         {u"groupName"_s, group.value("name"_L1)},
                         {u"group"_s, presentedGroup(group, me)}});
}

FakeResponse create(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonObject group;
    // The parts may come in any order and unknown names are skipped. Everything is gathered in a
    // local object, so a refusal at any point before the `append` leaves the seed as it was.
    for (const FakePart &part : request.parts()) {
        if (part.name == "profileImage"_L1) {
            QString error;
            const QString picture = pictureOf(part, &error);
            if (picture.isEmpty())
                return refused(400, error);
            group.insert(u"profileImage"_s, picture);
        } else if (part.name == "groupName"_L1 || part.name == "description"_L1 || part.name == "website"_L1) {
            // The form field `groupName` is stored as `name`, the key that `join` and the check
            // below read; the other two keep their names.
            group.insert(part.name == "groupName"_L1 ? u"name"_s : part.name, QString::fromUtf8(part.data).trimmed());
        }
    }
    // The text was trimmed above, so a name of blanks is refused like a missing one.
    if (group.value("name"_L1).toString().isEmpty())
        return refused(400, u"Group name is required"_s);
    QJsonArray &groups = seed.collection(groupsKey);
    const qint64 me = Dev::callerId(caller);
    if (groupOf(groups, me) >= 0)
        return refused(409, u"You are already in a group"_s);
    // The id and the code are both chosen against the existing groups, so they are set before the
    // new group is appended.
    group.insert(u"id"_s, DevSeed::nextId(groups));
    group.insert(u"code"_s, newCode(groups));
    group.insert(u"createdAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The creator starts as owner, so the new group has someone who passes `managesGroup`.
    group.insert(u"members"_s, QJsonArray{QJsonObject{{u"userId"_s, me}, {u"role"_s, u"owner"_s}}});
    groups.append(group);
    return Dev::success({{u"group"_s, presentedGroup(group, me)}}, 201);
}

// DELETE /ravevidi/followers/:id: the follower leaves the caller's list and count.
FakeResponse removeFollower(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonObject &dashboards = seed.objectRef(u"merchantDashboards"_s);
    const QString key = QString::number(Dev::callerId(caller));
    QJsonObject dashboard = dashboards.value(key).toObject();
    QJsonArray followers = dashboard.value("followers"_L1).toArray();
    const QString wanted = request.params.value(u"id"_s);
    // Removes the first match and returns at once, so the shift caused by `removeAt` does not
    // disturb the loop.
    for (qsizetype i = 0; i < followers.size(); ++i) {
        const QJsonObject follower = followers.at(i).toObject();
        // The path value may be the follower's id, user id or username; a match on one of them is
        // enough.
        const auto named = [&](QLatin1StringView key) { return Dev::idText(follower.value(key)) == wanted; };
        if (!named("id"_L1) && !named("userId"_L1) && !named("username"_L1))
            continue;
        followers.removeAt(i);
        dashboard.insert(u"followers"_s, followers);
        // A running number of removals kept beside the list. A dashboard without it starts from 0,
        // so the first removal stores 1.
        dashboard.insert(u"removedFollowers"_s, dashboard.value("removedFollowers"_L1).toInteger() + 1);
        // `dashboard` and `followers` are copies; this insert is what puts the change into the
        // seed.
        dashboards.insert(key, dashboard);
        return Dev::success({{u"message"_s, u"Follower removed"_s}});
    }
    return refused(404, u"Follower not found"_s);
}

// The fixed paths have one segment after the prefix and those with `:id` have two, so a group id
// cannot be mistaken for "join" or "current". Keep that difference when adding routes.
const DevRouteGroup merchantGroups(u"merchant_groups"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/ravevidi_groups/current"_s, current},
        {"GET", u"/ravevidi_groups/:id/members"_s, members},
        {"POST", u"/ravevidi_groups/leave"_s, leave},
        {"POST", u"/ravevidi_groups/join"_s, join},
        {"POST", u"/ravevidi_groups/create"_s, create},
        {"POST", u"/ravevidi_groups/:id/delete"_s, deleteGroup},
        {"POST", u"/ravevidi_groups/:id/transfer-admin"_s, transferAdmin},
        {"POST", u"/ravevidi_groups/:id/profile-image"_s, profileImage},
        {"DELETE", u"/ravevidi/followers/:id"_s, removeFollower},
    };
});

} // namespace
