// What the driver account page reads from the development server, asked by anyone on this
// machine for any name or id: the profile, the earnings, the reviews and the user data. Every
// answer has a known status and is a JSON object; without a token the first three answer 401.
// The user data answers anyone, and of a driver other than the caller gives only what a chat
// shows (user name, names, picture). Whoever asks, no answer carries another driver's private
// fields (e-mail, phone, address, bank details, documents, reviews) or anyone's password hash.
#include "dev_route_request.h"
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// Every private field of a driver holds its marker, so an answer that leaks one names it.
QJsonObject privateProfile(const QString &marker, int id)
{
    return QJsonObject{
        {"phone", "+49 " + marker + "phone"},
        {"street", marker + "street"},
        {"street_number", marker + "number"},
        {"zip_code", marker + "zip"},
        {"date_of_birth", marker + "birth"},
        {"iban", marker + "iban"},
        {"routing_number", marker + "routing"},
        {"account_number", marker + "accountnumber"},
        {"front_id_image_url", "/uploads/driver-files/" + QString::number(id) + "-front-id-" + marker + "doc.png"},
        {"vehicle", QJsonObject{{"license_plate", marker + "plate"}}},
    };
}

DevSeed accountReadSeed()
{
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'r');
    seed.accounts().append(QJsonObject{{"id", 2}, {"userType", "Driver"}, {"username", "alpha"}, {"name", "Alpha Driver"},
                                       {"email", "alphamail@x.test"}, {"password", QJsonObject{{"hash", "alpha-hash"}}}});
    seed.accounts().append(QJsonObject{{"id", 6}, {"userType", "Driver"}, {"username", "beta"}, {"name", "Beta Driver"},
                                       {"email", "betamail@x.test"}, {"password", QJsonObject{{"hash", "beta-hash"}}}});
    seed.accounts().append(QJsonObject{{"id", 9}, {"userType", "Ravevidi"}, {"username", "shop"}, {"name", "Shop"},
                                       {"email", "shopmail@x.test"}, {"password", QJsonObject{{"hash", "shop-hash"}}}});
    const auto entry = [](const QString &marker, int id) {
        return QJsonObject{
            {"profile", privateProfile(marker, id)},
            {"earnings", QJsonObject{{"summary", QJsonObject{{"total_deliveries", id}}},
                                     {"balance", QJsonObject{{"available", id}}}}},
            {"reviews", QJsonArray{QJsonObject{{"customer_name", "Lina"}, {"rating", 5}, {"daysAgo", 3},
                                               {"comment", marker + "review"}}}},
            {"averageRating", "4.5"},
            {"nextPayoutDate", marker + "payout"},
        };
    };
    seed.objectRef(QStringLiteral("driverAccounts")) = QJsonObject{{"2", entry("alpha", 2)}, {"6", entry("beta", 6)}};
    seed.objectRef(QStringLiteral("driverHomes")) = QJsonObject{
        {"2", QJsonObject{{"profile", QJsonObject{{"first_name", "Alpha"}, {"city", "alphacity"}}}}},
        {"6", QJsonObject{{"profile", QJsonObject{{"first_name", "Beta"}, {"city", "betacity"}}}}}};
    return seed;
}

const QList<DevRoute> &accountReadRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching({
        QStringLiteral("/api/rovento/profile/:username"), QStringLiteral("/api/rovento/driver/:id/earnings"),
        QStringLiteral("/api/reviews/driver/:id"), QStringLiteral("/api/driver/user-data/:name")});
    return routes;
}

// The private markers of the driver at `index` (0: alpha, 1: beta).
const QStringList &markersOf(int index)
{
    static const QList<QStringList> markers = [] {
        QList<QStringList> all;
        for (const char *name : {"alpha", "beta"}) {
            const QString marker = QLatin1String(name);
            all.append({marker + "mail", marker + "phone", marker + "street", marker + "number", marker + "zip",
                        marker + "birth", marker + "iban", marker + "routing", marker + "accountnumber",
                        marker + "doc", marker + "plate", marker + "review", marker + "payout", marker + "city"});
        }
        return all;
    }();
    return markers.at(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    DevSeed seed = accountReadSeed();
    const QList<DevRoute> &routes = accountReadRoutes();
    FUZZ_CHECK(routes.size() == 4);

    // The caller: nobody, alpha, beta or the merchant; one name or id for whichever route.
    DevRouteRequest made = devRouteRequest(input, seed, routes, {QStringLiteral("username"), QStringLiteral("id"),
                                                                 QStringLiteral("name")});
    const int who = made.who;
    const DevRoute &route = *made.route;
    const FakeResponse answer = route.handler(made.request, seed);

    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    const bool userData = route.pattern == QLatin1String("/api/driver/user-data/:name");
    if (userData) {
        FUZZ_CHECK(QList<int>({200, 404}).contains(answer.status));
        FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());
        // The full record goes to its own driver only; anyone else gets the chat's fields.
        const QJsonObject record = body.value(QLatin1String("data")).toObject();
        static const QSet<QString> chatFields{"username", "firstName", "lastName", "profileImage"};
        const QStringList keys = record.keys();
        if (!QSet<QString>(keys.begin(), keys.end()).subtract(chatFields).isEmpty()) {
            FUZZ_CHECK(who == 1 || who == 2);
            FUZZ_CHECK(record.value(QLatin1String("id")).toInt() == (who == 1 ? 2 : 6));
        }
    } else {
        checkDevRouteAnswer(answer, {200, 400, 401, 403, 404}, who);
        // Only a driver is answered, and only about itself.
        if (answer.status == 200)
            FUZZ_CHECK(who == 1 || who == 2);
        const QJsonValue user = body.value(QLatin1String("user"));
        if (user.isObject())
            FUZZ_CHECK(user.toObject().value(QLatin1String("id")).toInt() == (who == 1 ? 2 : 6));
    }

    FUZZ_CHECK(!answer.body.contains("-hash"));
    for (int driver = 0; driver < 2; ++driver) {
        if (who == driver + 1)
            continue;
        for (const QString &marker : markersOf(driver))
            FUZZ_CHECK(!answer.body.contains(marker.toUtf8()));
    }
    return 0;
}
