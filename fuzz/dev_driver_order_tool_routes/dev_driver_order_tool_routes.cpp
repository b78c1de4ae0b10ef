// The development server's order tool routes (certificate upload, issue and accident reports,
// the driver's order chat and its send) take requests from anyone on this machine: whatever
// arrives, an answer has a known status and is a JSON object; an accepted upload was a JPEG or
// PNG by its bytes; and nothing is written on, or read from, another driver's order.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

DevSeed orderToolsSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 't');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}, {"name", "Alpha Driver"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}, {"name", "Beta Driver"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}, {"name", "Shop"}});
    seed.collection(QStringLiteral("merchantOrders"))
        .append(QJsonObject{{"id", 100}, {"merchantId", 9}, {"driver_id", 2}, {"status", "driver_accepted"}, {"username", "buyer-a"}});
    seed.collection(QStringLiteral("merchantOrders"))
        .append(QJsonObject{{"id", 200}, {"merchantId", 9}, {"driver_id", 6}, {"status", "picked_up"}, {"username", "buyer-b"}});
    seed.collection(QStringLiteral("driverOrders"))
        .append(QJsonObject{{"id", "201"}, {"driver_id", 6}, {"status", "accepted"}, {"username", "buyer-c"}});
    seed.collection(QStringLiteral("chatMessages"))
        .append(QJsonObject{{"id", 1}, {"sender", "Shop"}, {"sender_account", 9}, {"receiver", "Beta Driver"},
                            {"receiver_account", 6}, {"order_id", 200}, {"message", "secret-of-beta"}, {"sentAt", "2026-01-01T00:00:00Z"}});
    return seed;
}

const QList<DevRoute> &orderToolRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/rovento/cleaning-certificate/upload"),
        QStringLiteral("/api/rovento/report-issue"), QStringLiteral("/api/rovento/truck-accident"),
        QStringLiteral("/api/messages/order/:orderId"), QStringLiteral("/api/messages/send")});
    return routes;
}

// What the seed holds of beta's orders (id 200 and "201") and their chat.
QByteArray betaState(const DevSeed &seed)
{
    QJsonArray kept;
    for (const QString &name : {QStringLiteral("merchantOrders"), QStringLiteral("driverOrders")}) {
        for (const QJsonValue &order : seed.collection(name)) {
            if (order.toObject().value(QStringLiteral("username")).toString() != QStringLiteral("buyer-a"))
                kept.append(order);
        }
    }
    kept.append(seed.object(QStringLiteral("driverOrderExtras")).value(QStringLiteral("200")));
    kept.append(seed.object(QStringLiteral("driverOrderExtras")).value(QStringLiteral("201")));
    for (const QJsonValue &message : seed.collection(QStringLiteral("chatMessages"))) {
        const QString order = Dev::idText(message.toObject().value(QStringLiteral("order_id")));
        if (order == QStringLiteral("200") || order == QStringLiteral("201"))
            kept.append(message);
    }
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

QByteArray multipartBody(FuzzInput &input, const QByteArray &boundary, QByteArray *picture)
{
    QByteArray body;
    for (const char *name : {"orderId", "driverId", "cleaningScope"}) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + input.bytes() + "\r\n";
    }
    // The picture: a JPEG or PNG head, or none, then any bytes.
    const std::uint8_t head = input.byte() % 3;
    *picture = head == 0 ? QByteArray("\xFF\xD8\xFF") : head == 1 ? QByteArray("\x89PNG\r\n\x1A\n") : QByteArray();
    *picture += input.rest();
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"certificate\"; filename=\"c.jpg\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" + *picture + "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = orderToolsSeed();
    const QList<DevRoute> &routes = orderToolRoutes();
    FUZZ_CHECK(routes.size() == 5);

    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("orderId")});
    const int who = made.who;
    FakeRequest &request = made.request;
    QByteArray picture;
    const bool isUpload = made.route->pattern.endsWith(QStringLiteral("/upload"));
    if (isUpload) {
        const QByteArray boundary = "fuzzboundary";
        request.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
        request.body = multipartBody(input, boundary, &picture);
    } else {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = input.rest();
    }
    const QByteArray betaBefore = betaState(seed);

    const FakeResponse answer = made.route->handler(request, seed);
    checkDevRouteAnswer(answer, {200, 201, 400, 401, 403, 404, 409, 413, 415}, who);
    // Uploads are judged by their bytes.
    if (isUpload && answer.status == 200)
        FUZZ_CHECK(picture.startsWith("\xFF\xD8\xFF") || picture.startsWith("\x89PNG\r\n\x1A\n"));
    // Nobody but beta changes or reads beta's orders and chat.
    if (who != 2) {
        FUZZ_CHECK(betaState(seed) == betaBefore);
        FUZZ_CHECK(!answer.body.contains("secret-of-beta"));
    }
    return 0;
}
