// The development server's driver settings take bodies and path ids from anyone on this
// machine: whatever arrives, an answer has a known status and is a JSON object, a save changes
// only the caller's own settings and keeps the keys it does not carry, a second-factor code
// never comes back in an answer nor is kept in clear, and one driver's history or settings
// never reach another.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

DevSeed settingsRoutesSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 's');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}, {"email", "alpha@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}, {"email", "beta@x.test"}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}});
    seed.objectRef(QStringLiteral("driverLoginHistory")) = QJsonObject{
        {"2", QJsonArray{QJsonObject{{"id", 1}, {"minutesAgo", 5}, {"userAgent", "alpha-agent"}}}},
        {"6", QJsonArray{QJsonObject{{"id", 2}, {"minutesAgo", 9}, {"userAgent", "beta-agent"}}}}};
    seed.objectRef(QStringLiteral("driverAccountSettings")) = QJsonObject{
        {"2", QJsonObject{{"biometricEnabled", true}, {"updatedAt", "alpha-time"}}},
        {"6", QJsonObject{{"biometricEnabled", false}, {"updatedAt", "beta-time"}}}};
    return seed;
}

QJsonObject settingsOf(const DevSeed &seed, const char *id)
{
    return seed.object(QStringLiteral("driverAccountSettings")).value(QLatin1String(id)).toObject();
}

// Whether any text value under `value` holds `text` (keys are the server's own words: a code
// may well spell a part of "twoFactorEnabled").
bool anyTextHolds(const QJsonValue &value, const QString &text)
{
    if (value.isString())
        return value.toString().contains(text);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [&](const QJsonValue &entry) { return anyTextHolds(entry, text); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::any_of(object.begin(), object.end(), [&](const QJsonValue &entry) { return anyTextHolds(entry, text); });
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = settingsRoutesSeed();
    static const QList<DevRoute> routes = devRoutesMatching(
        {QStringLiteral("/api/driver/account-settings"), QStringLiteral("/api/driver/:id/login-history")});
    FUZZ_CHECK(routes.size() == 2);
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("id")});
    made.request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    made.request.body = input.rest();

    const QJsonObject alphaBefore = settingsOf(seed, "2");
    const QJsonObject betaBefore = settingsOf(seed, "6");
    const FakeResponse answer = made.route->handler(made.request, seed);
    checkDevRouteAnswer(answer, {200, 400, 401, 403}, made.who);
    checkServedToCallerOnly(answer, made.who);
    if (made.who != 1)
        FUZZ_CHECK(settingsOf(seed, "2") == alphaBefore);
    if (made.who != 2)
        FUZZ_CHECK(settingsOf(seed, "6") == betaBefore);
    // Absent keys are kept: a stored time goes only for one the body brought.
    const QJsonObject sent = made.request.jsonObject().value(QStringLiteral("settings")).toObject();
    if (made.who == 1 && !sent.contains(QStringLiteral("updatedAt")))
        FUZZ_CHECK(settingsOf(seed, "2").value(QStringLiteral("updatedAt")) == alphaBefore.value(QStringLiteral("updatedAt")));
    // A code goes nowhere in clear.
    const QJsonValue code = sent.value(QStringLiteral("twoFactorCode"));
    if (code.isString() && code.toString().size() == 8) {
        const QString clear = code.toString();
        if (anyTextHolds(QJsonDocument::fromJson(answer.body).object(), clear)) {
            // Only the server's own words may hold it ("twoFactorCode must be …"): the same
            // request with another code is answered with the same text.
            QJsonObject body = made.request.jsonObject();
            QJsonObject settings = body.value(QStringLiteral("settings")).toObject();
            settings.insert(QStringLiteral("twoFactorCode"), QString(8, QChar(0xa7)));
            body.insert(QStringLiteral("settings"), settings);
            DevSeed fresh = settingsRoutesSeed();
            FakeRequest again = made.request;
            again.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            // A session lives in its seed: the caller signs in to the fresh one too.
            again.headers.removeIf([](const auto &header) { return header.first == "Authorization"; });
            if (made.who > 0) {
                const QJsonObject account = fresh.accounts().at(made.who - 1).toObject();
                again.headers.append({"Authorization", "Bearer " + DevSession::issueToken(fresh, account).toLatin1()});
            }
            FUZZ_CHECK(anyTextHolds(QJsonDocument::fromJson(made.route->handler(again, fresh).body).object(), clear));
        }
        FUZZ_CHECK(!anyTextHolds(seed.object(QStringLiteral("driverAccountSettings")), clear));
    }
    return 0;
}
