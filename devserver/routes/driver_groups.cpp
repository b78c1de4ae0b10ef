// The driver groups as the account page's group section and sheets use them: leaving, joining by
// code, the code check, the group photo, creating, the group's messages (the same store as
// `/api/groups/:id/messages`), the host's transfer and deletion. The actor is the token's
// account; an id in a path or body that is not the caller's gets 403, and only the host
// transfers or deletes.
#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/messenger_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wrong join codes allowed to one account, counted within the window below, before joinDriverGroup
// answers 429.
constexpr int allowedWrongGroupCodes = 5;
constexpr std::chrono::minutes wrongGroupCodeWindow{15};
// 5 * 1048576 is 5242880 bytes. A picture of exactly that size still passes, because the check
// refuses larger ones.
constexpr qsizetype maxGroupPictureBytes = 5 * 1048576;
// Both text limits apply after trimming and count UTF-16 units, so an emoji outside the basic
// plane takes two. The figures are repeated in the error texts and must be changed together.
constexpr qsizetype maxGroupNameLength = 80;
constexpr qsizetype maxGroupMessageLength = 4000;

// The error shape of this file's own refusals: `success` false plus the text under `error`.
// Refusals from the token check are passed on as they come.
FakeResponse groupsRefusal(int status, const QString &error)
{
    return FakeResponse::json(status, QJsonObject{{u"success"_s, false}, {u"error"_s, error}});
}

// Accepts the user name in any letter case or the exact account id, but not the e-mail address. A
// missing or blank value names nobody and gives false, so handlers that call this for a body field
// refuse a request without it.
bool namesGroupCaller(const QJsonObject &caller, const QJsonValue &value)
{
    const QString wanted = Dev::idText(value);
    return !wanted.isEmpty()
        && (wanted.compare(caller.value("username"_L1).toString(), Qt::CaseInsensitive) == 0
            || wanted == Dev::accountIdText(caller));
}

bool isEightDigitCode(const QString &code)
{
    static const QRegularExpression digits(u"^[0-9]{8}$"_s);
    return digits.match(code).hasMatch();
}

// Returns -1 when no group has the id. The index is a position in the array, so it holds only
// until a group is removed; callers use it within the same request.
qsizetype groupIndexById(const QJsonArray &groups, const QString &groupId)
{
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (Dev::idText(groups.at(i).toObject().value("groupId"_L1)) == groupId)
            return i;
    }
    return -1;
}

// Finds the first group the caller belongs to, or -1. Creating and joining rely on it to keep a
// driver in one group at a time.
qsizetype groupIndexOfMember(const QJsonArray &groups, const QJsonObject &caller)
{
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (DriverGroupStore::isMember(groups.at(i).toObject(), caller))
            return i;
    }
    return -1;
}

// Used by the code check and by creation, which keeps join codes unique among the groups.
// joinDriverGroup depends on that, as it finds the group by code alone.
bool groupCodeTaken(const QJsonArray &groups, const QString &code)
{
    for (const QJsonValue &group : groups) {
        if (group.toObject().value("joinCode"_L1).toString() == code)
            return true;
    }
    return false;
}

// Falls back to the user name when no account is found, so a member whose account is gone still
// shows up under a name.
QString displayNameOf(const DevSeed &seed, const QString &username)
{
    const std::optional<QJsonObject> account = seed.findAccount(username);
    return account ? MessengerStore::chatNameOf(*account) : username;
}

// Removes `username` from the group at `index`: a leaving host hands the role to the next
// member, and the last member's leave ends the group with its messages.
void removeGroupMember(DevSeed &seed, qsizetype index, const QString &username)
{
    QJsonArray &groups = DriverGroupStore::groups(seed);
    QJsonObject group = groups.at(index).toObject();
    // Rebuilds the list without the leaver and keeps the order of the others, which decides who
    // can inherit the host role.
    QJsonArray members;
    for (const QJsonValue &member : group.value("members"_L1).toArray()) {
        if (member.toString().compare(username, Qt::CaseInsensitive) != 0)
            members.append(member);
    }
    if (members.isEmpty()) {
        // The id is taken before the group is removed, because the message clean-up below still
        // compares against it.
        const QJsonValue groupId = group.value("groupId"_L1);
        groups.removeAt(index);
        QJsonArray &messages = DriverGroupStore::messages(seed);
        // Runs from the end, since removeAt shifts the later elements down. Going forward, the
        // message after a removed one would be skipped.
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages.at(i).toObject().value("groupId"_L1) == groupId)
                messages.removeAt(i);
        }
        return;
    }
    // Joining appends to the list, so the first remaining member is the next in line. With members
    // a, b, c and host a, the leave of a stores b, c with host b; the leave of c would keep host
    // a.
    if (group.value("host"_L1).toString().compare(username, Qt::CaseInsensitive) == 0)
        group.insert(u"host"_s, members.first());
    group.insert(u"members"_s, members);
    groups.replace(index, group);
}

// Membership is tested here because removeGroupMember does not report whether the name was in the
// list. Without the test an outsider would be told that he left the group.
FakeResponse leaveDriverGroup(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!namesGroupCaller(*caller.account, body.value("userId"_L1)))
        return groupsRefusal(403, u"Forbidden"_s);
    const qsizetype index = groupIndexById(DriverGroupStore::groups(seed), Dev::idText(body.value("groupId"_L1)));
    if (index < 0)
        return groupsRefusal(404, u"Group not found"_s);
    if (!DriverGroupStore::isMember(DriverGroupStore::groups(seed).at(index).toObject(), *caller.account))
        return groupsRefusal(403, u"You are not a member of this group"_s);
    removeGroupMember(seed, index, caller.account->value("username"_L1).toString());
    return Dev::success({{u"message"_s, u"Left the group"_s}});
}

// Joins by code alone, without a group id. The order is: the caller, the limit on wrong codes, the
// code itself, then the rule of one group per driver.
FakeResponse joinDriverGroup(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!namesGroupCaller(*caller.account, body.value("userId"_L1)))
        return groupsRefusal(403, u"Forbidden"_s);
    // The counter's key holds the account id, so one driver's wrong codes do not use up another's
    // attempts.
    const QString limit = u"driverGroupJoin:"_s + QString::number(Dev::callerId(caller));
    const QString tooMany = u"Too many wrong group codes: try again later"_s;
    // Tested before the code is looked up, so while the limit is reached even a correct code gets
    // 429.
    if (Dev::attemptsExhausted(seed, limit, allowedWrongGroupCodes))
        return Dev::tooManyAttempts(seed, limit, groupsRefusal(429, tooMany));
    QJsonArray &groups = DriverGroupStore::groups(seed);
    const QString code = body.value("joinCode"_L1).toString();
    qsizetype target = -1;
    // An empty code skips the loop and counts as a wrong one. Otherwise it would match a group
    // stored without a joinCode, as a missing value reads as an empty string.
    for (qsizetype i = 0; i < groups.size() && !code.isEmpty(); ++i) {
        if (groups.at(i).toObject().value("joinCode"_L1).toString() == code)
            target = i;
    }
    if (target < 0) {
        // A wrong code is counted first. The answer is 404 while attempts remain and changes to
        // 429 when the count reports the limit.
        if (Dev::countFailedAttempt(seed, limit, allowedWrongGroupCodes, wrongGroupCodeWindow))
            return Dev::tooManyAttempts(seed, limit, groupsRefusal(429, tooMany));
        return groupsRefusal(404, u"Group not found"_s);
    }
    Dev::clearAttempts(seed, limit);
    const qsizetype mine = groupIndexOfMember(groups, *caller.account);
    // Being in the target group gets its own message, so it is tested before the general case.
    // With the caller in group 2, a code for group 2 answers "already a member", and a code for
    // group 0 asks him to leave first.
    if (mine == target)
        return groupsRefusal(409, u"You are already a member of this group"_s);
    if (mine >= 0)
        return groupsRefusal(409, u"You are already in a group. Leave it first."_s);
    QJsonObject group = groups.at(target).toObject();
    const QString me = caller.account->value("username"_L1).toString();
    QJsonArray members = group.value("members"_L1).toArray();
    members.append(me);
    group.insert(u"members"_s, members);
    QJsonObject joined = group.value("joined"_L1).toObject();
    // The join time is kept beside the member list, keyed by user name. DriverGroupStore::listed
    // looks it up under the same spelling that is appended to members.
    joined.insert(me, Dev::isoUtc(QDateTime::currentDateTimeUtc()));
    group.insert(u"joined"_s, joined);
    // `group` is a copy, so the new member counts only after the changed object is put back into
    // the array.
    groups.replace(target, group);
    return Dev::success({{u"groupName"_s, group.value("name"_L1)}, {u"groupId"_s, group.value("groupId"_L1)}});
}

// The answer is a snapshot and reserves nothing. createDriverGroup tests the code again and
// answers 409 if another driver has taken it in between.
FakeResponse checkDriverGroupCode(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString code = request.params.value(u"code"_s);
    if (!isEightDigitCode(code))
        return groupsRefusal(400, u"A code of 8 digits is required"_s);
    return Dev::success({{u"available"_s, !groupCodeTaken(DriverGroupStore::groups(seed), code)}});
}

FakeResponse uploadDriverGroupImage(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QList<FakePart> parts = request.parts();
    // Points into `parts`, so that list must stay alive and unchanged until the picture is stored.
    const FakePart *file = nullptr;
    for (const FakePart &part : parts) {
        // The userId part is optional: missing or empty is accepted, but one that names another
        // account is refused.
        if (part.name == "userId"_L1 && !part.data.isEmpty()
            && !namesGroupCaller(*caller.account, QString::fromUtf8(part.data)))
            return groupsRefusal(403, u"Forbidden"_s);
        // When several groupImage parts are sent, the last one is used.
        if (part.name == "groupImage"_L1)
            file = &part;
    }
    if (file == nullptr)
        return groupsRefusal(400, u"groupImage is required"_s);
    // Typed and sized by the content: the part's own Content-Type is the sender's word.
    const QString type = Dev::pictureType(file->data);
    // An empty type means that the bytes were not recognised as a picture, whatever the file name
    // or header says. An empty file is not caught by the null check above and has to be refused
    // here.
    if (type.isEmpty())
        return groupsRefusal(400, u"groupImage must be a JPEG, PNG, GIF or WebP picture"_s);
    if (file->data.size() > maxGroupPictureBytes)
        return groupsRefusal(413, u"Image must be at most 5 MB"_s);
    QJsonObject &files = seed.objectRef(u"chatFiles"_s);
    // Caller 7 uploading a PNG while 3 files are stored gets group-7-4.png. The "group-" prefix
    // matters, because createDriverGroup accepts only image paths that begin with it. JPEG has no
    // test of its own and is the remaining case.
    const QString name = u"group-"_s + QString::number(Dev::callerId(caller)) + u'-' + QString::number(files.size() + 1)
                         + (type == "image/png"_L1 ? u".png"_s : type == "image/gif"_L1 ? u".gif"_s : type == "image/webp"_L1 ? u".webp"_s : u".jpg"_s);
    // The seed holds JSON, which has no type for raw bytes, so the picture is stored as Base64
    // text together with its detected type.
    files.insert(name, QJsonObject{{u"kind"_s, u"upload"_s}, {u"type"_s, type}, {u"data"_s, QString::fromLatin1(file->data.toBase64())}});
    return Dev::success({{u"imageUrl"_s, u"/uploads/chat-files/"_s + name}});
}

// Builds a group with the caller as host and sole member. All checks come before the append, so a
// refused request leaves the list as it was.
FakeResponse createDriverGroup(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!namesGroupCaller(*caller.account, body.value("hostUserId"_L1)))
        return groupsRefusal(403, u"Forbidden"_s);
    const QString name = body.value("name"_L1).toString().trimmed();
    if (name.isEmpty() || name.size() > maxGroupNameLength)
        return groupsRefusal(400, u"A group name of at most 80 characters is required"_s);
    const QString code = body.value("joinCode"_L1).toString();
    if (!isEightDigitCode(code))
        return groupsRefusal(400, u"A code of 8 digits is required"_s);
    const QJsonValue image = body.value("groupImage"_L1);
    // A missing or null image means a group without a photo. Anything else must be a string in the
    // form uploadDriverGroupImage returns, which keeps outside addresses and other chat files out
    // of the group.
    if (!image.isNull() && !image.isUndefined()
        && !(image.isString() && image.toString().startsWith("/uploads/chat-files/group-"_L1)))
        return groupsRefusal(400, u"groupImage must be an uploaded group photo"_s);
    QJsonArray &groups = DriverGroupStore::groups(seed);
    // The driver's own membership is tested before the code, so a driver already in a group gets
    // that answer even when the code is taken as well.
    if (groupIndexOfMember(groups, *caller.account) >= 0)
        return groupsRefusal(400, u"You are already in a group. Leave it first."_s);
    if (groupCodeTaken(groups, code))
        return groupsRefusal(409, u"Join code already in use"_s);
    const QString me = caller.account->value("username"_L1).toString();
    const QString now = Dev::isoUtc(QDateTime::currentDateTimeUtc());
    // The id joins the next number and the code: number 3 with code 12345678 gives grp-3-12345678.
    // The host must also be in members, since membership checks and the hand-over of the role work
    // on that list.
    QJsonObject group{{u"groupId"_s, u"grp-"_s + QString::number(DevSeed::nextId(groups)) + u'-' + code},
                      {u"name"_s, name},
                      {u"host"_s, me},
                      {u"members"_s, QJsonArray{me}},
                      {u"joinCode"_s, code},
                      {u"createdAt"_s, now},
                      {u"joined"_s, QJsonObject{{me, now}}}};
    if (image.isString())
        group.insert(u"groupImage"_s, image);
    groups.append(group);
    // Answers with the listing form of the group rather than the stored object, so the client gets
    // display names and its own isHost flag at once.
    return Dev::success({{u"group"_s, DriverGroupStore::listed(seed, group, *caller.account)}}, 201);
}

struct MemberGroupCall {
    // When this is set, it is the answer to send and the index stays -1, which must not be used to
    // reach into the groups.
    std::optional<FakeResponse> refusal;
    qsizetype index = -1;
};

// Shared by messages, transfer and deletion. An unknown group gives 404 and a group the caller is
// not in gives 403. Host rights are not tested here; transfer and deletion do that themselves.
MemberGroupCall memberGroupOf(DevSeed &seed, const QJsonObject &caller, const QString &groupId)
{
    const qsizetype index = groupIndexById(DriverGroupStore::groups(seed), groupId);
    if (index < 0)
        return {groupsRefusal(404, u"Group not found"_s)};
    if (!DriverGroupStore::isMember(DriverGroupStore::groups(seed).at(index).toObject(), caller))
        return {groupsRefusal(403, u"Forbidden"_s)};
    return {std::nullopt, index};
}

FakeResponse driverGroupMessages(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const MemberGroupCall call = memberGroupOf(seed, *caller.account, request.params.value(u"groupId"_s));
    if (call.refusal)
        return *call.refusal;
    // Takes the stored id instead of the text from the path, because the comparison below is
    // between JSON values, where the number 7 and the text "7" differ.
    const QJsonValue groupId = DriverGroupStore::groups(seed).at(call.index).toObject().value("groupId"_L1);
    QJsonArray shown;
    // Messages of all groups lie in one array, so they are filtered by group. They are returned in
    // stored order, which is the order of sending because new ones are appended.
    for (const QJsonValue &message : DriverGroupStore::messages(seed)) {
        if (message.toObject().value("groupId"_L1) == groupId)
            shown.append(message);
    }
    return Dev::success({{u"messages"_s, shown}});
}

FakeResponse sendDriverGroupMessage(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!namesGroupCaller(*caller.account, body.value("userId"_L1)))
        return groupsRefusal(403, u"Forbidden"_s);
    const MemberGroupCall call = memberGroupOf(seed, *caller.account, Dev::idText(body.value("groupId"_L1)));
    if (call.refusal)
        return *call.refusal;
    // Trimmed before the checks, so a message of blanks is refused as empty and surrounding spaces
    // do not count towards the limit.
    const QString text = body.value("message"_L1).toString().trimmed();
    if (text.isEmpty() || text.size() > maxGroupMessageLength)
        return groupsRefusal(400, u"A message of at most 4000 characters is required"_s);
    QJsonArray &messages = DriverGroupStore::messages(seed);
    // The sender id comes from the token's account and not from the body. The group id is copied
    // from the stored group, so that driverGroupMessages finds the message by its exact JSON
    // value.
    const QJsonObject message{{u"id"_s, DevSeed::nextId(messages)},
                              {u"groupId"_s, DriverGroupStore::groups(seed).at(call.index).toObject().value("groupId"_L1)},
                              {u"sender_id"_s, caller.account->value("username"_L1)},
                              {u"sender_type"_s, u"rovento"_s},
                              {u"sender_name"_s, body.value("senderName"_L1).toString().left(120)},
                              {u"message_text"_s, text},
                              {u"message_type"_s, u"text"_s},
                              {u"created_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}};
    messages.append(message);
    return Dev::success({{u"data"_s, message}});
}

// The caller has to be named as the current host, belong to the group and really hold the role.
// The old host stays a member afterwards, as only the host field changes.
FakeResponse transferDriverGroupHost(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!namesGroupCaller(*caller.account, body.value("currentHostId"_L1)))
        return groupsRefusal(403, u"Forbidden"_s);
    const MemberGroupCall call = memberGroupOf(seed, *caller.account, Dev::idText(body.value("groupId"_L1)));
    if (call.refusal)
        return *call.refusal;
    QJsonArray &groups = DriverGroupStore::groups(seed);
    QJsonObject group = groups.at(call.index).toObject();
    if (!DriverGroupStore::isHost(group, *caller.account))
        return groupsRefusal(403, u"Only the host can transfer the host role"_s);
    const QString newHost = Dev::idText(body.value("newHostId"_L1));
    QString found;
    for (const QJsonValue &member : group.value("members"_L1).toArray()) {
        // Keeps the spelling from the member list, not the one in the request: "ANNA" sent for
        // member "anna" stores "anna".
        if (member.toString().compare(newHost, Qt::CaseInsensitive) == 0)
            found = member.toString();
    }
    // `found` stays empty for a missing id or a name outside the group. Naming oneself is refused
    // too, since nothing would change hands.
    if (found.isEmpty() || found.compare(caller.account->value("username"_L1).toString(), Qt::CaseInsensitive) == 0)
        return groupsRefusal(400, u"The new host must be another member of the group"_s);
    group.insert(u"host"_s, found);
    groups.replace(call.index, group);
    return Dev::success({{u"message"_s, u"Host role transferred"_s}});
}

FakeResponse deleteDriverGroup(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!namesGroupCaller(*caller.account, body.value("hostId"_L1)))
        return groupsRefusal(403, u"Forbidden"_s);
    const MemberGroupCall call = memberGroupOf(seed, *caller.account, request.params.value(u"groupId"_s));
    if (call.refusal)
        return *call.refusal;
    QJsonArray &groups = DriverGroupStore::groups(seed);
    // A copy, so its groupId can still be read for the message clean-up after the group has left
    // the array.
    const QJsonObject group = groups.at(call.index).toObject();
    if (!DriverGroupStore::isHost(group, *caller.account))
        return groupsRefusal(403, u"Only the host can delete the group"_s);
    groups.removeAt(call.index);
    QJsonArray &messages = DriverGroupStore::messages(seed);
    // Messages are stored apart from the group and have to be removed with it. The loop runs
    // backwards so that a removal does not shift elements still to be visited.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).toObject().value("groupId"_L1) == group.value("groupId"_L1))
            messages.removeAt(i);
    }
    return Dev::success({{u"message"_s, u"Group deleted"_s}});
}

// The handlers read `code` and `groupId` from the path under exactly these names. Leave, join,
// send and transfer carry the group or its code in the JSON body instead.
const DevRouteGroup driverGroupRoutes(u"driver_groups"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/rovento-groups/rovento/leave"_s, leaveDriverGroup},
        {"POST", u"/api/rovento-groups/rovento/join"_s, joinDriverGroup},
        {"POST", u"/api/rovento-groups/rovento/create"_s, createDriverGroup},
        {"GET", u"/api/rovento-groups/check-code/:code"_s, checkDriverGroupCode},
        {"POST", u"/api/rovento/group-image"_s, uploadDriverGroupImage},
        {"GET", u"/api/group-messages/:groupId"_s, driverGroupMessages},
        {"POST", u"/api/group-messages/send"_s, sendDriverGroupMessage},
        {"POST", u"/api/groups/transfer-host"_s, transferDriverGroupHost},
        {"DELETE", u"/api/rovento-groups/:groupId"_s, deleteDriverGroup},
    };
});

} // namespace

// Turns a stored group into what clients see: user names gain display names, and isHost at the top
// level tells whether the caller is the host, while the flag within a member speaks of that
// member.
QJsonObject DriverGroupStore::listed(const DevSeed &seed, const QJsonObject &group, const QJsonObject &caller)
{
    const QString host = group.value("host"_L1).toString();
    const QString created = group.value("createdAt"_L1).toString();
    const QJsonObject joined = group.value("joined"_L1).toObject();
    QJsonArray members;
    for (const QJsonValue &member : group.value("members"_L1).toArray()) {
        const QString name = member.toString();
        members.append(QJsonObject{{u"userId"_s, name},
                                   {u"userName"_s, displayNameOf(seed, name)},
                                   {u"joinedAt"_s, joined.value(name).toString(created)},
                                   {u"isHost"_s, name.compare(host, Qt::CaseInsensitive) == 0}});
    }
    // groupImage is present even without a photo, as null, so clients find the same keys for each
    // group. memberCount is taken from the list just built and so agrees with it.
    QJsonObject entry{{u"groupId"_s, group.value("groupId"_L1)},
                      {u"name"_s, group.value("name"_L1)},
                      {u"joinCode"_s, group.value("joinCode"_L1)},
                      {u"memberCount"_s, members.size()},
                      {u"members"_s, members},
                      {u"isHost"_s, DriverGroupStore::isHost(group, caller)},
                      {u"hostName"_s, displayNameOf(seed, host)},
                      {u"hostUserId"_s, host},
                      {u"createdAt"_s, created},
                      {u"groupImage"_s, group.value("groupImage"_L1).isString() ? group.value("groupImage"_L1) : QJsonValue()}};
    return entry;
}
