// The development server's driver sign-up routes read bodies from anyone on this machine:
// whatever arrives, the answer has a known status and never shows the password; a registration
// is taken only for an applicant of 18 or more, and the same user name or address never makes a
// second account. The code check accepts only the code the server mailed.
#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QList<DevRoute> &registrationRoutes()
{
    static const QList<DevRoute> routes = [] {
        QList<DevRoute> kept;
        for (const DevRoute &route : devRoutes()) {
            if (route.pattern.startsWith(QLatin1String("/api/driver-registration/")))
                kept << route;
        }
        return kept;
    }();
    return routes;
}

const DevRoute &routeNamed(const QString &path)
{
    for (const DevRoute &route : registrationRoutes()) {
        if (route.pattern == path)
            return route;
    }
    std::abort();
}

FakeResponse call(const DevRoute &route, const QByteArray &body, DevSeed &seed)
{
    FakeRequest request;
    request.method = route.method;
    request.path = route.pattern;
    request.body = body;
    return route.handler(request, seed);
}

void seedOneDriver(DevSeed &seed)
{
    seed.tokenKey = QByteArray(32, 'k');
    seed.accounts().append(QJsonObject{{"id", 1}, {"userType", "Driver"}, {"username", "demo-driver"},
                                       {"email", "driver@x.test"}});
}

// Another password of the same length (the server checks only the length), made of one
// letter the first does not begin with.
QString anotherPassword(const QString &password)
{
    return QString(password.size(), password.startsWith(u'Q') ? u'R' : u'Q');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    FUZZ_CHECK(registrationRoutes().size() == 3);
    DevSeed seed;
    seedOneDriver(seed);

    // A body from pools the input picks from (so duplicates and ages are met often), or raw bytes.
    const std::uint8_t shape = input.byte();
    const char *names[] = {"nora_road", "demo-driver", "NORA_ROAD", "x"};
    const char *emails[] = {"nora@example.com", "DRIVER@x.test", "nora@example", "nora@example.museum"};
    const int ageDays = int(input.byte()) * 40 - 400;   // about -1 to 27 years
    const QDate born = QDate::currentDate().addDays(-ageDays).addYears(-(shape & 0x20 ? 18 : 0));
    const QString password = input.text();
    QByteArray body;
    if (shape & 0x80) {
        body = input.bytes();
    } else {
        QJsonObject object{{"firstName", "Nora"}, {"lastName", "Road"}, {"country", "Germany"},
                           {"username", names[shape & 3]}, {"email", emails[(shape >> 2) & 3]},
                           {"password", password}, {"birthdate", born.toString(Qt::ISODate)},
                           {"agreeTermsConditions", bool(shape & 0x10)}, {"agreePrivacyPolicy", true},
                           {"taxFormStatus", "completed"}, {"faceVerified", true}};
        body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    const qsizetype accountsBefore = seed.accounts().size();
    const DevRoute &complete = routeNamed(QStringLiteral("/api/driver-registration/complete-registration"));
    const FakeResponse first = call(complete, body, seed);
    FUZZ_CHECK(first.status == 200 || first.status == 400 || first.status == 409);
    // The answer never gives the password back. A password may spell part of the server's own
    // words ("ername" of "username"): it counts as sent back only when the same request with
    // another password, on the same accounts, is answered with fewer of it.
    if (password.size() >= 6 && first.body.contains(password.toUtf8()) && !(shape & 0x80)) {
        const QString other = anotherPassword(password);
        DevSeed fresh;
        seedOneDriver(fresh);
        const auto asJson = [](const QString &text) {
            return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        };
        const QByteArray otherBody = QByteArray(body).replace(asJson(password), asJson(other));
        const FakeResponse control = call(complete, otherBody, fresh);
        FUZZ_CHECK(first.body.count(password.toUtf8()) <= control.body.count(password.toUtf8()));
    }
    if (first.status == 200) {
        FUZZ_CHECK(seed.accounts().size() == accountsBefore + 1);
        const QJsonObject made = seed.accounts().last().toObject();
        const QDate birthdate = QDate::fromString(made.value("birthdate").toString(), Qt::ISODate);
        FUZZ_CHECK(birthdate.isValid() && birthdate <= QDate::currentDate().addYears(-18));
        FUZZ_CHECK(made.value("taxFormStatus") == QJsonValue("pending") && made.value("faceVerified") == QJsonValue(false));
        FUZZ_CHECK(!made.value("password").isString());
    } else {
        FUZZ_CHECK(seed.accounts().size() == accountsBefore);
    }
    // The same body again never makes another account.
    const qsizetype accountsAfter = seed.accounts().size();
    const FakeResponse again = call(complete, body, seed);
    FUZZ_CHECK(again.status != 200 || first.status != 200);
    FUZZ_CHECK(seed.accounts().size() <= accountsAfter + (first.status == 200 ? 0 : 1));

    // A guessed code never verifies.
    const QByteArray guess = input.bytes();
    const FakeResponse verify = call(routeNamed(QStringLiteral("/api/driver-registration/verify-code")), guess, seed);
    FUZZ_CHECK(verify.status == 400);
    const FakeResponse resend = call(routeNamed(QStringLiteral("/api/driver-registration/resend-verification")), guess, seed);
    FUZZ_CHECK(resend.status == 200 || resend.status == 400);
    return 0;
}
