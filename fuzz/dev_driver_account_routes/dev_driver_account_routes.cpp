// The development server's driver profile changes take forms and bodies from anyone on this
// machine: whatever arrives, an answer has a known status and is a JSON object, an upload is
// kept only when its content is a picture or document of the allowed kinds, the name it is kept
// under is the server's own (never the sent file name, never a path), and one driver's change
// never reaches another driver's profile.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

DevSeed profileEditSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'e');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"},
                                       {"email", "alpha-mail@x.test"}, {"password", QJsonObject{{"hash", "alpha-hash"}}}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"},
                                       {"email", "beta-mail@x.test"}, {"password", QJsonObject{{"hash", "beta-hash"}}}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.objectRef(QStringLiteral("driverAccounts")) = QJsonObject{
        {"2", QJsonObject{{"profile", QJsonObject{{"first_name", "Alpha"}, {"profile_image", "alpha-picture"}}}}},
        {"6", QJsonObject{{"profile", QJsonObject{{"first_name", "Beta"}, {"profile_image", "beta-picture"}}}}}};
    seed.objectRef(QStringLiteral("driverFiles")) = QJsonObject{{"6-front-id-1.jpg", "/9j/"}};
    return seed;
}

const QList<DevRoute> &profileEditRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/driver/update-profile"), QStringLiteral("/api/documents/upload-document"),
        QStringLiteral("/api/rovento/profile-image"), QStringLiteral("/uploads/driver-files/:file")});
    return routes;
}

// A multipart body of the fuzzer's fields: a name, an optional file name and the data each.
QByteArray multipartOf(FuzzInput &input, const QByteArray &boundary)
{
    static const QList<QByteArray> names{"username", "documentType", "image", "userId", "profileImage"};
    QByteArray body;
    const int count = input.byte() % 5;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = names.at(input.byte() % names.size());
        const bool file = input.flag();
        QByteArray data = input.bytes();
        // Give the content check real signatures to judge now and then.
        switch (input.byte() % 6) {
        case 1: data.prepend("\xFF\xD8\xFF"); break;
        case 2: data.prepend("\x89PNG\r\n\x1A\n"); break;
        case 3: data.prepend("%PDF-"); break;
        case 4: data.prepend("GIF89a"); break;
        default: break;
        }
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + '"';
        if (file)
            body += "; filename=\"" + input.bytes().replace('"', '_').replace('\r', '_').replace('\n', '_') + "x\"";
        body += "\r\n\r\n" + data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

// Every file kept since the seed (`seeded`) is named by the server (owner's id, purpose, 128 random bits
// in hex) and holds what its kind allows: documents JPEG, PNG or PDF, photos JPEG or PNG.
bool keptUnderOwnName(const QJsonObject &files, const QJsonObject &seeded)
{
    static const QRegularExpression ownName(QStringLiteral("^[26]-([a-z-]+)-[0-9a-f]{32}\\.(jpg|png|pdf)$"));
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QRegularExpressionMatch match = ownName.match(it.key());
        if (!match.hasMatch() && seeded.value(it.key()) != it.value())
            return false;
        const QByteArray data = QByteArray::fromBase64(it.value().toString().toLatin1());
        const bool document = data.startsWith("\xFF\xD8\xFF") || data.startsWith("\x89PNG\r\n\x1A\n") || data.startsWith("%PDF-");
        if (!document || (match.captured(1) == QLatin1String("photo") && data.startsWith("%PDF-")))
            return false;
    }
    return true;
}

QJsonObject profileIn(const DevSeed &seed, const char *accountId)
{
    return seed.object(QStringLiteral("driverAccounts")).value(QLatin1String(accountId)).toObject();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = profileEditSeed();
    const QList<DevRoute> &routes = profileEditRoutes();
    FUZZ_CHECK(routes.size() == 5);

    // The caller: nobody, alpha, beta or the merchant.
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("file")});
    const int who = made.who;
    const DevRoute &route = *made.route;
    FakeRequest &request = made.request;
    if (input.flag()) {
        const QByteArray boundary = "b" + input.bytes().toHex();
        request.headers.append({QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary});
        request.body = multipartOf(input, boundary);
    } else {
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        request.body = input.rest();
    }

    const QJsonObject alphaBefore = profileIn(seed, "2");
    const QJsonObject betaBefore = profileIn(seed, "6");
    const QJsonObject filesBefore = seed.object(QStringLiteral("driverFiles"));
    const FakeResponse answer = route.handler(request, seed);
    const bool servesFile = route.pattern.startsWith(QLatin1String("/uploads/"));
    const bool uploadsDocument = route.pattern == QLatin1String("/api/documents/upload-document");
    FUZZ_CHECK(QList<int>({200, 400, 401, 403, 404, 413, 415}).contains(answer.status));
    if (!servesFile) {
        FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());
        FUZZ_CHECK(!answer.body.contains("-hash"));
        // An applicant sends its sign-up papers without a token; they never reach a driver's files.
        if (who == 0 && uploadsDocument)
            FUZZ_CHECK(seed.object(QStringLiteral("driverFiles")) == filesBefore);
        else if (who == 0)
            FUZZ_CHECK(answer.status == 401);
    } else {
        // Only what the server stored under its own names is served.
        FUZZ_CHECK(answer.status == 200 || answer.status == 404);
    }
    // A driver's accepted document is kept, under the driver's own id, where its address says.
    if (uploadsDocument && answer.status == 200 && who != 0) {
        FUZZ_CHECK(who == 1 || who == 2);
        const QString url = QJsonDocument::fromJson(answer.body)["data"]["url"].toString();
        const QString folder = QStringLiteral("/uploads/driver-files/");
        FUZZ_CHECK(url.startsWith(folder));
        const QString name = url.mid(folder.size());
        FUZZ_CHECK(!filesBefore.contains(name) && seed.object(QStringLiteral("driverFiles")).contains(name));
        FUZZ_CHECK(name.startsWith(QLatin1String(who == 1 ? "2-" : "6-")));
    }
    FUZZ_CHECK(keptUnderOwnName(seed.object(QStringLiteral("driverFiles")), filesBefore));
    if (who != 1)
        FUZZ_CHECK(profileIn(seed, "2") == alphaBefore);
    if (who != 2)
        FUZZ_CHECK(profileIn(seed, "6") == betaBefore);
    // Beta's document never lands on alpha's profile.
    FUZZ_CHECK(!QJsonDocument(profileIn(seed, "2")).toJson().contains("6-front-id"));
    return 0;
}
