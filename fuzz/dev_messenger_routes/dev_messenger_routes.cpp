// The development server's messenger routes read bodies from anyone on this machine: whatever
// arrives, an answer has a known status and is a JSON object; a message is stored only when the
// answer says so, always under the caller's own name and account id; unblocking only ever
// removes an entry of the caller's own list.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Requests are signed in as the shop or not at all. The rider never calls and serves as the
// bystander whose data must not move. Order 42 belongs to the shop, which gives the order routes
// something to find.
DevSeed freshSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"name", "Shop Owner"}});
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "rider"}, {"name", "Rider"}});
    seed.collection(QStringLiteral("merchantOrders")).append(QJsonObject{{"id", 42}, {"merchantId", 1}});
    seed.collection(QStringLiteral("chatMessages"))
        .append(QJsonObject{{"id", 1}, {"sender", "Rider"}, {"sender_account", 2}, {"receiver", "Shop Owner"},
                            {"receiver_account", 1}, {"order_id", 42}, {"message", "hi"}, {"minutesAgo", 3}});
    // Block lists are keyed by username, not by account id. Both hold the same name, so an unblock
    // that looked in the wrong list would find a match there and be noticed by the counts at the
    // end.
    seed.objectRef(QStringLiteral("blockedUsers"))
        .insert(QStringLiteral("shop"), QJsonArray{QJsonObject{{"blocked_username", "spam"}}});
    seed.objectRef(QStringLiteral("blockedUsers"))
        .insert(QStringLiteral("rider"), QJsonArray{QJsonObject{{"blocked_username", "spam"}}});
    return seed;
}

// The table is kept in a static list so that the returned pointer stays valid after the call. The
// result is null when no route has both this method and this pattern, and the caller must check
// for that.
const DevRoute *routeFor(const QByteArray &method, const QString &pattern)
{
    static const QList<DevRoute> routes = devRoutes();
    for (const DevRoute &route : routes) {
        if (route.method == method && route.pattern == pattern)
            return &route;
    }
    return nullptr;
}

struct Call {
    QByteArray method;
    QString pattern;
};

// Each pair must exist in the route table, or the check on the route stops the run. Reordering or
// adding entries changes which route a stored input reaches.
const Call calls[] = {
    {"POST", QStringLiteral("/api/messages/orders/:id/messages")},
    {"POST", QStringLiteral("/api/messages/send")},
    {"DELETE", QStringLiteral("/api/messages/unblock-user")},
    {"POST", QStringLiteral("/api/rovento/pemby-ai/chat")},
    {"GET", QStringLiteral("/api/messages/orders/:id")},
    {"GET", QStringLiteral("/api/driver/user-data/:name")},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = freshSeed();
    FakeRequest request;
    const bool signedIn = input.flag();
    if (signedIn) {
        // The token has to be issued from the very seed the handler gets, because a session lives
        // in its seed.
        const QString token = DevSession::issueToken(seed, seed.accounts().at(0).toObject());
        request.headers.append({"Authorization", "Bearer " + token.toLatin1()});
    }
    // With six entries the bytes 0 to 5 pick them in order and 6 starts again at the first.
    const Call &call = calls[input.byte() % std::size(calls)];
    const QString parameter = input.text();
    // The same text is set under both names, so whichever one the chosen pattern uses is filled.
    request.params.insert(QStringLiteral("id"), parameter);
    request.params.insert(QStringLiteral("name"), parameter);
    request.body = input.rest();
    request.method = call.method;

    const DevRoute *route = routeFor(call.method, call.pattern);
    FUZZ_CHECK(route);
    const qsizetype before = seed.collection(QStringLiteral("chatMessages")).size();
    const FakeResponse answer = route->handler(request, seed);
    FUZZ_CHECK(QList<int>({200, 201, 400, 401, 404, 409}).contains(answer.status));
    FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());

    const QJsonArray &messages = seed.collection(QStringLiteral("chatMessages"));
    // Only a 201 may add a message, and exactly one. A plain 200, as well as any refusal, must
    // leave the count as it was.
    FUZZ_CHECK(messages.size() == before + (answer.status == 201 ? 1 : 0));
    if (answer.status == 201) {
        FUZZ_CHECK(signedIn);
        const QJsonObject stored = messages.last().toObject();
        FUZZ_CHECK(stored.value(QStringLiteral("sender")).toString() == QStringLiteral("Shop Owner"));
        FUZZ_CHECK(stored.value(QStringLiteral("sender_account")).toInteger() == 1);
        // A receiver without an account id reads as 0 and passes, while the shop's own id 1 fails,
        // so a message to oneself must not be stored.
        FUZZ_CHECK(stored.value(QStringLiteral("receiver_account")).toInteger(0) != 1);
        FUZZ_CHECK(!stored.value(QStringLiteral("message")).toString().trimmed().isEmpty());
    }
    const QJsonObject blocked = seed.object(QStringLiteral("blockedUsers"));
    // This holds for every answer, since no request here is made in the rider's name.
    FUZZ_CHECK(blocked.value(QStringLiteral("rider")).toArray().size() == 1);
    // Unblocking is the only DELETE among the calls, so a 200 to it must have taken out the single
    // entry. In every other case the entry must still be there.
    FUZZ_CHECK(blocked.value(QStringLiteral("shop")).toArray().size() == (answer.status == 200 && call.method == "DELETE" ? 0 : 1));
    // Without a session each route must refuse with 401, apart from the user-data lookup, which
    // may answer otherwise.
    if (!signedIn)
        FUZZ_CHECK(answer.status == 401 || call.pattern.contains(QStringLiteral("user-data")));
    return 0;
}
