// The development server's driver message routes take requests from anyone on this machine:
// whatever arrives, an answer has a known status and is a JSON object; a message is stored only
// under the caller's own account; an upload is kept only when its bytes are the picture or PDF
// it is sent as; and nothing of the other driver's chats, blocked users or group is changed or
// served.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Sends one fuzzed request per run to a driver message route and checks the answer and the store
// afterwards. The seed is rebuilt for each run and holds a chat, a block list and a group of
// beta's. A helper builds the request with its caller, path values and route; the entry point adds
// a JSON or multipart body and calls the handler, which may change the seed. Beta's data is
// serialised before and after the call, so any change made by another caller shows as a byte
// difference.
DevSeed driverMessagesSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'm');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}, {"name", "Alpha Driver"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}, {"name", "Beta Driver"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}, {"name", "Shop"}});
    // Beta's private chat is with a merchant who never calls: every caller but beta is a stranger
    // to it (the shop may read its own chats, whatever it asks for).
    seed.accounts().append(QJsonObject{{"id", 11}, {"userType", "Ravevidi"}, {"username", "market"}, {"name", "Market"}});
    // Order 100 ties alpha to the shop, so the order chat routes have an order with a real driver
    // and merchant to work on.
    seed.collection(QStringLiteral("merchantOrders"))
        .append(QJsonObject{{"id", 100}, {"merchantId", 9}, {"driver_id", 2}, {"status", "driver_accepted"}});
    // The text "secret-of-beta" is a marker: the entry point searches answers for it, so this
    // message and the group message below must keep the same wording.
    seed.collection(QStringLiteral("chatMessages"))
        .append(QJsonObject{{"id", 1}, {"sender", "Market"}, {"sender_account", 11}, {"receiver", "Beta Driver"},
                            {"receiver_account", 6}, {"order_id", 0}, {"message", "secret-of-beta"},
                            {"sentAt", "2026-01-01T00:00:00Z"}, {"isRead", 0}});
    seed.collection(QStringLiteral("chatMessages"))
        .append(QJsonObject{{"id", 2}, {"sender", "Shop"}, {"sender_account", 9}, {"receiver", "Alpha Driver"},
                            {"receiver_account", 2}, {"order_id", 100}, {"message", "hello"}, {"sentAt", "2026-01-01T00:00:00Z"}});
    // Blocked users are filed under the user name, while chat messages name their parties by
    // account id.
    seed.objectRef(QStringLiteral("driverBlockedUsers")).insert(QStringLiteral("beta"), QJsonArray{QStringLiteral("spam")});
    seed.collection(QStringLiteral("driverGroups"))
        .append(QJsonObject{{"groupId", "g-beta"}, {"name", "Beta only"}, {"host", "beta"}, {"members", QJsonArray{"beta"}}});
    seed.collection(QStringLiteral("groupMessages"))
        .append(QJsonObject{{"id", 1}, {"groupId", "g-beta"}, {"sender_id", "beta"}, {"message_text", "secret-of-beta"},
                            {"created_at", "2026-01-01T00:00:00Z"}});
    return seed;
}

const QList<DevRoute> &driverMessageRoutes()
{
    // Built on the first call and then reused by every later run in the process.
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/messages/user/:username"), QStringLiteral("/api/messages/user/:me/:partner"),
        QStringLiteral("/api/messages/direct/:me/:partner"), QStringLiteral("/api/messages/direct"),
        QStringLiteral("/api/messages/direct/:me/:partner/mark-read"), QStringLiteral("/api/messages/orders/:orderId/messages"),
        QStringLiteral("/api/messages/orders/:orderId/mark-read"), QStringLiteral("/api/messages/orders/:orderId/upload"),
        QStringLiteral("/api/messages/shared-orders/:me/:partner"), QStringLiteral("/api/blocked-users/:username"),
        QStringLiteral("/api/blocked-users/block"), QStringLiteral("/api/blocked-users/unblock"),
        QStringLiteral("/api/search/all-users"), QStringLiteral("/api/users/profile/:id"),
        QStringLiteral("/api/users/profile-by-email/:id"), QStringLiteral("/api/driver/user-data-by-email/:id"),
        QStringLiteral("/api/rovento-groups/user/:userId"), QStringLiteral("/api/groups/:groupId/messages")});
    return routes;
}

// What the seed holds of beta: his chat, his blocked users, his group.
QByteArray betaState(const DevSeed &seed)
{
    QJsonArray kept;
    for (const QJsonValue &message : seed.collection(QStringLiteral("chatMessages"))) {
        // Matching either side means a message that another caller sends to beta also counts as a
        // change, not only an edit to the seeded one.
        if (message.toObject().value(QStringLiteral("receiver_account")).toInteger() == 6
            || message.toObject().value(QStringLiteral("sender_account")).toInteger() == 6)
            kept.append(message);
    }
    kept.append(seed.object(QStringLiteral("driverBlockedUsers")).value(QStringLiteral("beta")));
    // Taken whole, since the seed has messages for beta's group only; an entry added for any other
    // group would show up as well.
    kept.append(seed.collection(QStringLiteral("groupMessages")));
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

// Draws the four field values, then one byte for the file's head, then the rest as file content.
// The file and the message_type value are handed back so that the caller can judge an accepted
// upload by what was really sent.
QByteArray chatUploadBody(FuzzInput &input, const QByteArray &boundary, QByteArray *file, QByteArray *kind)
{
    QByteArray body;
    for (const char *name : {"sender", "receiver", "message_type", "receiver_type"}) {
        const QByteArray value = input.bytes();
        if (QByteArray(name) == "message_type")
            *kind = value;
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    // A ready-made signature spares the fuzzer from guessing one: byte 6 gives 0 and a PDF head, 7
    // gives 1 and a PNG head, 8 gives 2 and no head.
    const std::uint8_t head = input.byte() % 3;
    *file = head == 0 ? QByteArray("%PDF-") : head == 1 ? QByteArray("\x89PNG\r\n\x1A\n") : QByteArray();
    *file += input.rest();
    // The part's file name and content type are neutral, so neither hints at a PDF or a picture.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.bin\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" + *file + "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = driverMessagesSeed();
    const QList<DevRoute> &routes = driverMessageRoutes();
    // The 18 patterns above yield 19 routes, so a pattern can stand for more than one; a route
    // added or dropped stops the run here.
    FUZZ_CHECK(routes.size() == 19);

    DevRouteRequest made = devRouteRequest(input, seed, routes,
                                           {QStringLiteral("username"), QStringLiteral("me"), QStringLiteral("orderId"),
                                            QStringLiteral("userId"), QStringLiteral("groupId"), QStringLiteral("id")});
    // These two texts must be drawn before the body, which uses up the remaining input.
    made.request.params.insert(QStringLiteral("partner"), input.text());
    made.request.query.addQueryItem(QStringLiteral("q"), input.text());
    const int who = made.who;
    FakeRequest &request = made.request;
    QByteArray file;
    QByteArray kind;
    const bool isUpload = made.route->pattern.endsWith(QStringLiteral("/upload"));
    if (isUpload) {
        const QByteArray boundary = "fuzzboundary";
        request.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
        request.body = chatUploadBody(input, boundary, &file, &kind);
    } else {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = input.rest();
    }
    // Both snapshots have to come before the handler runs, because it works on this same seed.
    const QByteArray betaBefore = betaState(seed);
    const qsizetype messagesBefore = seed.collection(QStringLiteral("chatMessages")).size();

    const FakeResponse answer = made.route->handler(request, seed);
    checkDevRouteAnswer(answer, {200, 201, 400, 401, 403, 404, 409, 413, 415}, who);
    // A stored message belongs to the caller.
    const QJsonArray &messages = seed.collection(QStringLiteral("chatMessages"));
    if (messages.size() > messagesBefore) {
        // One request may store at most one message, and only when it answers 201.
        FUZZ_CHECK(messages.size() == messagesBefore + 1 && answer.status == 201);
        // The caller number counts accounts from 1 in seed order: 2 is index 1, which is beta with
        // id 6. Reordering the seeded accounts would break this and the test for beta below.
        const qint64 caller = seed.accounts().at(who - 1).toObject().value(QStringLiteral("id")).toInteger();
        FUZZ_CHECK(messages.last().toObject().value(QStringLiteral("sender_account")).toInteger() == caller);
    }
    // Uploads are judged by their bytes.
    if (isUpload && answer.status == 201)
        FUZZ_CHECK((kind == "pdf" && file.startsWith("%PDF-")) || (kind == "image" && !Dev::pictureType(file).isEmpty()));
    // Beta may change and read his own data, so these checks cover every other caller, including
    // one who is not signed in.
    if (who != 2) {
        FUZZ_CHECK(betaState(seed) == betaBefore);
        FUZZ_CHECK(!answer.body.contains("secret-of-beta"));
    }
    return 0;
}
