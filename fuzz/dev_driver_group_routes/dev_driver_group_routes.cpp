// The development server's driver group routes take requests from anyone on this machine:
// whatever arrives, an answer has a known status and is a JSON object; a group that the caller
// is not a member of never changes; a group's host changes only by its host's transfer or
// leave, and a group goes only by its host's deletion or its last member's leave.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The three accounts are all drivers, so caller 3 is gamma, a plain member, and not a merchant.
// The two groups differ on purpose of the checks: g-alpha has a host and a second member, so its
// host can leave it to someone, while g-beta has its host alone, so a leave can end it.
DevSeed driverGroupsSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'g');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}, {"name", "Alpha Driver"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}, {"name", "Beta Driver"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Driver"}, {"username", "gamma"}, {"name", "Gamma Driver"}});
    seed.collection(QStringLiteral("driverGroups"))
        .append(QJsonObject{{"groupId", "g-alpha"}, {"name", "Alpha crew"}, {"host", "alpha"}, {"joinCode", "11112222"},
                            {"members", QJsonArray{"alpha", "gamma"}}});
    seed.collection(QStringLiteral("driverGroups"))
        .append(QJsonObject{{"groupId", "g-beta"}, {"name", "Beta only"}, {"host", "beta"}, {"joinCode", "33334444"},
                            {"members", QJsonArray{"beta"}}});
    // The message text is a marker that is searched for in answers; beta is the only member of its
    // group.
    seed.collection(QStringLiteral("groupMessages"))
        .append(QJsonObject{{"id", 1}, {"groupId", "g-beta"}, {"sender_id", "beta"}, {"message_text", "secret-of-beta"},
                            {"created_at", "2026-01-01T00:00:00Z"}});
    return seed;
}

// The entry point expects exactly nine routes from these patterns, so a change here needs the
// number there changed as well.
const QList<DevRoute> &driverGroupRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/rovento-groups/rovento/leave"), QStringLiteral("/api/rovento-groups/rovento/join"),
        QStringLiteral("/api/rovento-groups/rovento/create"), QStringLiteral("/api/rovento-groups/check-code/:code"),
        QStringLiteral("/api/rovento/group-image"), QStringLiteral("/api/group-messages/:groupId"),
        QStringLiteral("/api/group-messages/send"), QStringLiteral("/api/groups/transfer-host"),
        QStringLiteral("/api/rovento-groups/:groupId")});
    return routes;
}

// Gives a copy of the first group with this id, or nothing when it is gone. The same lookup serves
// the state before and after the call, so a deleted group shows up as an empty result.
std::optional<QJsonObject> groupNamed(const DevSeed &seed, const QString &id)
{
    for (const QJsonValue &group : seed.collection(QStringLiteral("driverGroups"))) {
        if (group.toObject().value(QStringLiteral("groupId")).toString() == id)
            return group.toObject();
    }
    return std::nullopt;
}

// A caller without a token has an empty name, which neither seeded group lists, so it counts as a
// non-member.
bool listsMember(const QJsonObject &group, const QString &name)
{
    return group.value(QStringLiteral("members")).toArray().contains(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = driverGroupsSeed();
    const QList<DevRoute> &routes = driverGroupRoutes();
    FUZZ_CHECK(routes.size() == 9);

    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("code"), QStringLiteral("groupId")});
    const int who = made.who;
    // Groups name their host and members by username, not by account id, so the caller's number is
    // turned into a name: 3 becomes accounts().at(2), "gamma".
    const QString me = who > 0 ? seed.accounts().at(who - 1).toObject().value(QStringLiteral("username")).toString() : QString();
    FakeRequest &request = made.request;
    const bool isUpload = made.route->pattern.endsWith(QStringLiteral("/group-image"));
    // The upload route gets a form with a fixed frame, and just the user id and the file content
    // come from the input. That way the fuzzer need not discover multipart syntax before it
    // reaches the handler's own checks.
    if (isUpload) {
        const QByteArray boundary = "fuzzboundary";
        request.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
        const QByteArray userId = input.bytes();
        // The flag decides whether the content begins with the PNG signature, so both picture-like
        // and arbitrary data arrive under the same .jpg name and image/jpeg type. The user id is
        // read first because this takes the rest of the input.
        const QByteArray file = (input.flag() ? QByteArray("\x89PNG\r\n\x1A\n") : QByteArray()) + input.rest();
        request.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userId\"\r\n\r\n" + userId + "\r\n--" + boundary
                       + "\r\nContent-Disposition: form-data; name=\"groupImage\"; filename=\"g.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"
                       + file + "\r\n--" + boundary + "--\r\n";
    } else {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = input.rest();
    }
    // The handler changes the seed in place, so the earlier state has to be copied first.
    const DevSeed before = seed;
    const FakeResponse answer = made.route->handler(request, seed);
    checkDevRouteAnswer(answer, {200, 201, 400, 401, 403, 404, 409, 413, 429}, who);

    const bool isTransfer = made.route->pattern.endsWith(QStringLiteral("/transfer-host"));
    // Deletion is told by the method, while transfer and leave are told by the end of the pattern.
    const bool isDelete = made.route->method == "DELETE";
    const bool isLeave = made.route->pattern.endsWith(QStringLiteral("/leave"));
    // The loop follows the two seeded groups; a group made by the create route is not looked at
    // here.
    for (const QString &id : {QStringLiteral("g-alpha"), QStringLiteral("g-beta")}) {
        // The dereference relies on the untouched seed holding both ids. Renaming a seeded group
        // means changing this list too.
        const QJsonObject old = *groupNamed(before, id);
        const std::optional<QJsonObject> now = groupNamed(seed, id);
        const bool wasHost = old.value(QStringLiteral("host")).toString() == me;
        // The whole object is compared, and an empty result never equals a group, so a group that
        // vanished fails here as well.
        if (!listsMember(old, me)) {
            FUZZ_CHECK(now == old);
            continue;
        }
        // Membership is counted before the call. Beta leaving g-beta passes because it had one
        // member; gamma leaving g-alpha may not remove it, since it had two.
        if (!now) {
            FUZZ_CHECK(answer.status == 200);
            FUZZ_CHECK((isDelete && wasHost) || (isLeave && old.value(QStringLiteral("members")).toArray().size() == 1));
            continue;
        }
        // Alpha leaving g-alpha may hand it to gamma, but gamma leaving must keep alpha as host.
        // Other changes by a member, such as to the name, are not judged here.
        if (now->value(QStringLiteral("host")) != old.value(QStringLiteral("host")))
            FUZZ_CHECK(answer.status == 200 && wasHost && (isTransfer || isLeave));
    }
    if (who != 2)
        FUZZ_CHECK(!answer.body.contains("secret-of-beta"));
    return 0;
}
