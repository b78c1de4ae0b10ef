// The development server's sign-in routes read bodies and queries from anyone on this machine:
// whatever arrives, an answer has a known status, a JSON answer is an object that never shows a
// password or second-factor hash, and a page never carries the request's markup. Without the
// account's credentials nothing signs in: the second-factor step hands out no token for a
// guessed or replayed ticket, and the consent page hands out a code only for the password of an
// account without a second factor. With the high bit of the first byte, a sign-in of the
// protected account waits for its code first, and "TICKET" in the body stands for its ticket.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

// One PBKDF2 round: the fuzzer runs the routes far too often for the seed's real cost.
QJsonObject cheapHash(const QByteArray &secret)
{
    const QByteArray salt("fuzz-salt-fuzz-s");
    return {{"algorithm", "pbkdf2-sha256"}, {"iterations", 1}, {"salt", QString::fromLatin1(salt.toBase64())},
            {"hash", QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret, salt, 1, 32).toBase64())}};
}

DevSeed freshSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Ravevidi"}, {"username", "shop"}, {"email", "shop@x.test"},
                                       {"password", cheapHash("password1")},
                                       {"twoFactor", QJsonObject{{"staticCode", cheapHash("12345678")}, {"emailCode", true}}}});
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "driver"}, {"email", "d@x.test"},
                                       {"password", cheapHash("password2")}});
    seed.accounts().append(QJsonObject{{"id", 3}, {"userType", "Ravevidi"}, {"username", "new"}, {"email", "n@x.test"},
                                       {"emailVerified", false}, {"password", cheapHash("password3")}});
    return seed;
}

const QList<DevRoute> &authRoutes()
{
    static const QList<DevRoute> routes = [] {
        QList<DevRoute> kept;
        for (const DevRoute &route : devRoutes()) {
            if (route.pattern.startsWith(QLatin1String("/api/auth/")) || route.pattern.startsWith(QLatin1String("/o/oauth2/"))
                || route.pattern.startsWith(QLatin1String("/auth/")))
                kept << route;
        }
        return kept;
    }();
    return routes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QList<DevRoute> &routes = authRoutes();
    FUZZ_CHECK(!routes.isEmpty());
    const std::uint8_t pick = input.byte();
    const DevRoute &route = routes.at((pick & 0x7f) % routes.size());
    DevSeed seed = freshSeed();
    QByteArray ticket;
    if (pick & 0x80) {
        const auto login = std::find_if(routes.begin(), routes.end(), [](const DevRoute &r) {
            return r.pattern == QLatin1String("/api/auth/login");
        });
        FUZZ_CHECK(login != routes.end());
        FakeRequest first;
        first.method = "POST";
        first.path = login->pattern;
        first.body = R"({"email":"shop","password":"password1"})";
        const FakeResponse asked = login->handler(first, seed);
        FUZZ_CHECK(asked.status == 202);
        ticket = QJsonDocument::fromJson(asked.body).object().value(QStringLiteral("userId")).toString().toLatin1();
        FUZZ_CHECK(ticket.size() >= 32);
    }

    FakeRequest request;
    request.method = route.method;
    request.path = route.pattern;
    request.query = QUrlQuery(input.text());
    if (input.flag()) {
        const QString token = DevSession::issueToken(seed, seed.accounts().at(input.byte() % 3).toObject());
        request.headers.append({"Authorization", "Bearer " + token.toLatin1()});
    }
    request.body = input.rest();
    if (!ticket.isEmpty())
        request.body.replace("TICKET", ticket);

    const FakeResponse answer = route.handler(request, seed);
    FUZZ_CHECK(QList<int>({200, 201, 202, 303, 400, 401, 403, 404, 409, 429}).contains(answer.status));
    if (route.pattern == QLatin1String("/api/auth/verify-2fa"))
        FUZZ_CHECK(!answer.body.contains("\"token\""));
    if (answer.status == 303) {
        FUZZ_CHECK(route.pattern == QLatin1String("/o/oauth2/v2/approve") && request.body.contains("password2"));
        const auto location = std::find_if(answer.headers.begin(), answer.headers.end(),
                                           [](const auto &header) { return header.first == "Location"; });
        FUZZ_CHECK(location != answer.headers.end());
        const QUrl target(QString::fromUtf8(location->second));
        FUZZ_CHECK(target.scheme() == QLatin1String("http") && target.path() == QLatin1String("/auth/google-business-callback"));
        FUZZ_CHECK(target.host() == QLatin1String("127.0.0.1") || target.host() == QLatin1String("localhost"));
    }
    FUZZ_CHECK(!answer.body.contains("<script") && !answer.body.contains("\"hash\"") && !answer.body.contains("\"salt\""));
    for (const auto &[name, value] : answer.headers)
        FUZZ_CHECK(!value.contains('\n') && !value.contains('\r'));
    const bool page = route.pattern.startsWith(QLatin1String("/o/")) || route.pattern.startsWith(QLatin1String("/auth/"));
    if (!page) {
        const QJsonDocument body = QJsonDocument::fromJson(answer.body);
        FUZZ_CHECK(body.isObject());
        FUZZ_CHECK(!body.object().contains(QStringLiteral("password")));
        const QJsonObject user = body.object().value(QStringLiteral("user")).toObject();
        FUZZ_CHECK(!user.contains(QStringLiteral("password")) && !user.contains(QStringLiteral("twoFactor")));
    }
    return 0;
}
