// The driver sign-up's last requests: the submission of the whole registration, the check of the
// code it e-mails and the resend of that code. A verified driver then signs in with
// `POST /api/auth/login` (auth.cpp) like any other account.
//
// The submission makes a driver account that waits for its e-mail address (`emailVerified`
// false, so the login answers 403 until the code is confirmed) and mails an eight-digit code to
// the outbox (dev_mail.h). It refuses applicants younger than 18 calendar years, and a user name
// or e-mail address that an account already has, in the backend's own words ("Duplicate entry
// ... for key 'username'"), so a second submission never makes a second account. The client's
// `taxFormStatus` and `faceVerified` are claims: the account gets what the server's own tax and
// face-check records say. Codes stay valid for ten minutes and five wrong tries; nothing of a
// body, a code or a password is printed.
#include "dev_mail.h"
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_registration_store.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 registrationCodeLifetime = 600;
constexpr int registrationCodeTries = 5;
constexpr int registrationMinimumAge = 18;
const QString registrationPendingObject = u"driverRegistrationPending"_s;

QString registrationField(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The server's own record of the tax form: completed only when the form page of that session
// was sent, for this applicant's address.
QString registrationTaxFormStatus(const DevSeed &seed, const QString &stripeAccountId, const QString &email)
{
    return DriverRegistrationStore::isTaxFormCompletedFor(seed, stripeAccountId, email) ? u"completed"_s : u"pending"_s;
}

// No face check runs against this server: no applicant is face-verified by its records.
bool registrationFaceVerified(const DevSeed &seed, const QString &username)
{
    return seed.object(u"driverFaceChecks"_s).value(username).toObject().value("passed"_L1) == QJsonValue(true);
}

std::optional<QJsonObject> registrationAccountWith(const DevSeed &seed, const char *key, const QString &value)
{
    for (const QJsonValue &stored : seed.accounts()) {
        const QJsonObject account = stored.toObject();
        if (account.value(QLatin1String(key)).toString().compare(value, Qt::CaseInsensitive) == 0)
            return account;
    }
    return std::nullopt;
}

bool registrationUsernameValid(const QString &name)
{
    static const QRegularExpression pattern(u"^[a-z0-9_]{3,30}$"_s);
    return pattern.match(name).hasMatch();
}

bool registrationEmailValid(const QString &email)
{
    static const QRegularExpression pattern(uR"(^[\w.-]+@([\w-]+\.)+[\w-]{2,}$)"_s);
    return pattern.match(email).hasMatch();
}

// "YYYY-MM-DD" at least 18 calendar years before today (a birthday today counts).
bool registrationOldEnough(const QString &birthdate)
{
    const QDate born = QDate::fromString(birthdate, Qt::ISODate);
    return born.isValid() && born <= QDate::currentDate().addYears(-registrationMinimumAge);
}

QString registrationCodeKey(const QJsonObject &account)
{
    return Dev::accountIdText(account);
}

void mailRegistrationCode(DevSeed &seed, const QJsonObject &account)
{
    const QString code = DevMail::newCode();
    seed.objectRef(registrationPendingObject)
        .insert(registrationCodeKey(account),
                QJsonObject{{u"code"_s, code},
                            {u"attempts"_s, 0},
                            {u"expires"_s, QDateTime::currentSecsSinceEpoch() + registrationCodeLifetime}});
    DevMail::send(seed, account.value("email"_L1).toString(), u"Verify your driver account"_s, u"Your code: "_s + code);
}

// Whether `code` is the account's pending code; a wrong one uses up a try, a right one the code.
bool takeRegistrationCode(DevSeed &seed, const QJsonObject &account, const QString &code)
{
    QJsonObject &pending = seed.objectRef(registrationPendingObject);
    const QString key = registrationCodeKey(account);
    QJsonObject entry = pending.value(key).toObject();
    if (entry.isEmpty())
        return false;
    if (entry.value("expires"_L1).toInteger() < QDateTime::currentSecsSinceEpoch()) {
        pending.remove(key);
        return false;
    }
    if (!code.isEmpty() && entry.value("code"_L1).toString() == code) {
        pending.remove(key);
        return true;
    }
    const int attempts = entry.value("attempts"_L1).toInt() + 1;
    if (attempts >= registrationCodeTries) {
        pending.remove(key);
    } else {
        entry.insert(u"attempts"_s, attempts);
        pending.insert(key, entry);
    }
    return false;
}

std::optional<QJsonObject> unverifiedDriver(const DevSeed &seed, const QString &email)
{
    std::optional<QJsonObject> account = registrationAccountWith(seed, "email", email.trimmed());
    if (!account || account->value("userType"_L1).toString() != "Driver"_L1
        || account->value("emailVerified"_L1) != QJsonValue(false))
        return std::nullopt;
    return account;
}

FakeResponse completeRegistration(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString username = registrationField(body, "username").trimmed();
    const QString email = registrationField(body, "email").trimmed();
    const QString password = registrationField(body, "password");
    // Taken names first: a seeded name such as "demo-driver" is taken, whatever its shape.
    if (registrationAccountWith(seed, "username", username))
        return Dev::failure(409, u"Duplicate entry for key 'users.username'"_s);
    if (registrationAccountWith(seed, "email", email))
        return Dev::failure(409, u"Duplicate entry for key 'users.email'"_s);
    for (const char *key : {"firstName", "lastName", "birthdate", "country"}) {
        if (registrationField(body, key).trimmed().isEmpty())
            return Dev::failure(400, u"Please fill in all fields"_s);
    }
    if (!registrationUsernameValid(username))
        return Dev::failure(400, u"Usernames have 3 to 30 of a-z, 0-9 and _"_s);
    if (!registrationEmailValid(email))
        return Dev::failure(400, u"Please enter a valid email"_s);
    if (password.size() < 6)
        return Dev::failure(400, u"Password must be at least 6 characters"_s);
    if (!registrationOldEnough(registrationField(body, "birthdate")))
        return Dev::failure(400, u"Drivers must be at least 18 years old"_s);
    if (body.value("agreeTermsConditions"_L1) != QJsonValue(true) || body.value("agreePrivacyPolicy"_L1) != QJsonValue(true))
        return Dev::failure(400, u"The terms and the privacy policy must be accepted"_s);

    QJsonObject account{
        {u"id"_s, DevSeed::nextId(seed.accounts())},
        {u"userType"_s, u"Driver"_s},
        {u"username"_s, username},
        {u"email"_s, email},
        {u"name"_s, registrationField(body, "firstName").trimmed() + u' ' + registrationField(body, "lastName").trimmed()},
        {u"emailVerified"_s, false},
        {u"password"_s, DevSeed::hashOf(password)},
        {u"taxFormStatus"_s, registrationTaxFormStatus(seed, registrationField(body, "stripeAccountId"), email)},
        {u"faceVerified"_s, registrationFaceVerified(seed, username)},
    };
    for (const char *key : {"birthdate", "phone", "country", "city", "isSingleDriver", "companyName", "legalStructure",
                            "companyCountry", "signatureName", "agreedAt"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isString() || value.isBool())
            account.insert(QLatin1String(key), value);
    }
    seed.accounts().append(account);
    mailRegistrationCode(seed, account);
    return Dev::success({{u"message"_s, u"Registration received: check your email for the code"_s}});
}

FakeResponse verifyRegistrationCode(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    std::optional<QJsonObject> account = unverifiedDriver(seed, registrationField(body, "email"));
    if (!account || !takeRegistrationCode(seed, *account, registrationField(body, "code").trimmed()))
        return Dev::failure(400, u"Invalid verification code"_s);
    account->remove(u"emailVerified"_s);
    seed.replaceAccount(*account);
    return Dev::success({{u"message"_s, u"Email verified"_s}});
}

FakeResponse resendRegistrationCode(const FakeRequest &request, DevSeed &seed)
{
    const std::optional<QJsonObject> account = unverifiedDriver(seed, registrationField(request.jsonObject(), "email"));
    if (!account)
        return Dev::failure(400, u"No registration waits for verification under this address"_s);
    mailRegistrationCode(seed, *account);
    return Dev::success({{u"message"_s, u"New code sent"_s}});
}

const DevRouteGroup driverRegistration(u"driver_registration"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/driver-registration/complete-registration"_s, completeRegistration},
        {"POST", u"/api/driver-registration/verify-code"_s, verifyRegistrationCode},
        {"POST", u"/api/driver-registration/resend-verification"_s, resendRegistrationCode},
    };
});

} // namespace
