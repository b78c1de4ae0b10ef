// Signing in and up: password login with the static and the e-mailed second factor, the
// second-factor checks, password reset, the web sign-in's code exchange (with a stand-in consent
// page for offline development), merchant registration with availability checks and e-mail
// verification, and sign-out.
//
// Codes that the backend would e-mail go to the outbox file (dev_mail.h). Pending codes live in
// the seed object "authPending" for ten minutes and allow five wrong tries.
#include "dev_mail.h"
#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr qint64 codeLifetimeSeconds = 600;
constexpr int codeAttempts = 5;
const QString pendingObject = QStringLiteral("authPending");

QString text(const QJsonObject &body, const char *key)
{
    return body.value(QLatin1String(key)).toString();
}

QString jsonIdText(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toString();
}

bool isDriver(const QJsonObject &account)
{
    return account.value(QStringLiteral("userType")).toString() == QLatin1String("Driver");
}

// A driver signs in on the driver side, everyone else on the seller side.
std::optional<FakeResponse> wrongSide(const QJsonObject &account, bool roventoMode)
{
    if (isDriver(account) == roventoMode)
        return std::nullopt;
    return Dev::failure(403, roventoMode ? QStringLiteral("This account is not a driver account")
                                         : QStringLiteral("This account is not a merchant account"));
}

std::optional<QJsonObject> accountWithId(const DevSeed &seed, const QJsonValue &id)
{
    bool ok = false;
    const qint64 number = jsonIdText(id).toLongLong(&ok);
    return ok ? seed.findAccount(number) : std::nullopt;
}

QJsonObject twoFactorOf(const QJsonObject &account)
{
    return account.value(QStringLiteral("twoFactor")).toObject();
}

bool hasStaticCode(const QJsonObject &account)
{
    return twoFactorOf(account).value(QStringLiteral("staticCode")).isObject();
}

bool hasEmailCode(const QJsonObject &account)
{
    return twoFactorOf(account).value(QStringLiteral("emailCode")).toBool();
}

bool staticCodeMatches(const QJsonObject &account, const QString &code)
{
    return hasStaticCode(account)
        && DevSeed::hashMatches(twoFactorOf(account).value(QStringLiteral("staticCode")).toObject(), code);
}

// --- pending codes and marks, keyed "<purpose>:<id>" ---------------------------------------------

QString pendingKey(const QString &purpose, const QString &id)
{
    return purpose + u':' + id;
}

void setPending(DevSeed &seed, const QString &key, QJsonObject entry)
{
    entry.insert(QStringLiteral("expires"), QDateTime::currentSecsSinceEpoch() + codeLifetimeSeconds);
    seed.objectRef(pendingObject).insert(key, entry);
}

std::optional<QJsonObject> pending(DevSeed &seed, const QString &key)
{
    QJsonObject &all = seed.objectRef(pendingObject);
    const QJsonObject entry = all.value(key).toObject();
    if (entry.isEmpty())
        return std::nullopt;
    if (entry.value(QStringLiteral("expires")).toInteger() <= QDateTime::currentSecsSinceEpoch()) {
        all.remove(key);
        return std::nullopt;
    }
    return entry;
}

void dropPending(DevSeed &seed, const QString &key)
{
    seed.objectRef(pendingObject).remove(key);
}

// Mails a new code for `purpose`, replacing any earlier one.
void mailCode(DevSeed &seed, const QString &purpose, const QJsonObject &account, const QString &subject)
{
    const QString code = DevMail::newCode();
    setPending(seed, pendingKey(purpose, jsonIdText(account.value(QStringLiteral("id")))),
               QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("attempts"), 0}});
    DevMail::send(seed, account.value(QStringLiteral("email")).toString(), subject,
                  QStringLiteral("Your code: ") + code);
}

// Whether `code` is the pending code of `purpose`; a wrong code uses up one of the tries.
// A right one is used up too unless `keep`.
bool takeCode(DevSeed &seed, const QString &purpose, const QJsonObject &account, const QString &code, bool keep = false)
{
    const QString key = pendingKey(purpose, jsonIdText(account.value(QStringLiteral("id"))));
    std::optional<QJsonObject> entry = pending(seed, key);
    if (!entry || code.isEmpty())
        return false;
    if (entry->value(QStringLiteral("code")).toString() == code) {
        if (!keep)
            dropPending(seed, key);
        return true;
    }
    const int attempts = entry->value(QStringLiteral("attempts")).toInt() + 1;
    if (attempts >= codeAttempts) {
        dropPending(seed, key);
    } else {
        entry->insert(QStringLiteral("attempts"), attempts);
        seed.objectRef(pendingObject).insert(key, *entry);
    }
    return false;
}

const QString loginMail = QStringLiteral("login-mail");         // the e-mailed second factor
const QString loginPassword = QStringLiteral("login-password"); // password right, static code asked
const QString resetMail = QStringLiteral("reset");
const QString verifyMail = QStringLiteral("verify");
const QString googleGrant = QStringLiteral("google");

FakeResponse signedIn(const DevSeed &seed, const QJsonObject &account, const QString &message)
{
    return Dev::success({{QStringLiteral("token"), DevSession::issueToken(seed, account)},
                         {QStringLiteral("user"), DevSeed::publicAccount(account)},
                         {QStringLiteral("message"), message}});
}

FakeResponse secondFactorAsked(const QJsonObject &account, const QString &step, const QString &message)
{
    return FakeResponse::json(202, QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("requiresTwoFA"), true},
                                               {QStringLiteral("step"), step},
                                               {QStringLiteral("userId"), account.value(QStringLiteral("id"))},
                                               {QStringLiteral("message"), message}});
}

FakeResponse emailStep(DevSeed &seed, const QJsonObject &account)
{
    mailCode(seed, loginMail, account, QStringLiteral("Your sign-in code"));
    return secondFactorAsked(account, QStringLiteral("email_code"),
                             QStringLiteral("An 8-digit verification code has been sent to your email"));
}

// --- sign-in -------------------------------------------------------------------------------------

FakeResponse login(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    if (text(body, "email").trimmed().isEmpty() || text(body, "password").isEmpty())
        return Dev::failure(400, QStringLiteral("E-mail or user name and password are required"));
    const std::optional<QJsonObject> account = seed.findAccount(text(body, "email"));
    if (!account || !DevSeed::passwordMatches(*account, text(body, "password")))
        return Dev::failure(401, QStringLiteral("Invalid credentials"));
    if (auto refusal = wrongSide(*account, body.value(QStringLiteral("isRoventoMode")).toBool()))
        return *refusal;
    if (account->value(QStringLiteral("emailVerified")) == QJsonValue(false)) {
        return FakeResponse::json(403, QJsonObject{
            {QStringLiteral("success"), false},
            {QStringLiteral("requiresEmailVerification"), true},
            {QStringLiteral("userId"), account->value(QStringLiteral("id"))},
            {QStringLiteral("message"), QStringLiteral("Please verify your email address before signing in.")}});
    }

    const QString code = text(body, "twoFACode");
    const QString id = jsonIdText(account->value(QStringLiteral("id")));
    if (hasStaticCode(*account)) {
        if (code.isEmpty()) {
            setPending(seed, pendingKey(loginPassword, id), {});
            return secondFactorAsked(*account, QStringLiteral("static_code"), QStringLiteral("2FA code required"));
        }
        if (!staticCodeMatches(*account, code))
            return Dev::failure(401, QStringLiteral("Invalid 2FA code"));
        if (hasEmailCode(*account))
            return emailStep(seed, *account);
    } else if (hasEmailCode(*account)) {
        // The code mailed by an earlier answer may come back with the password.
        if (!takeCode(seed, loginMail, *account, code))
            return emailStep(seed, *account);
    }
    dropPending(seed, pendingKey(loginPassword, id));
    return signedIn(seed, *account, QStringLiteral("Login successful"));
}

// The second step of a sign-in that answered 202: the mailed code, or the static code once the
// password has been accepted.
FakeResponse verifyTwoFactor(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const std::optional<QJsonObject> account = accountWithId(seed, body.value(QStringLiteral("userId")));
    const QString code = text(body, "twoFACode");
    if (!account)
        return Dev::failure(401, QStringLiteral("Invalid or expired code"));
    if (takeCode(seed, loginMail, *account, code))
        return signedIn(seed, *account, QStringLiteral("2FA verified successfully"));
    const QString passwordMark = pendingKey(loginPassword, jsonIdText(account->value(QStringLiteral("id"))));
    if (pending(seed, passwordMark) && staticCodeMatches(*account, code)) {
        dropPending(seed, passwordMark);
        if (hasEmailCode(*account))
            return emailStep(seed, *account);
        return signedIn(seed, *account, QStringLiteral("2FA verified successfully"));
    }
    return Dev::failure(401, QStringLiteral("Invalid or expired code"));
}

FakeResponse resendTwoFactorEmail(const FakeRequest &request, DevSeed &seed)
{
    // The login page sends the user id under `username`.
    const QJsonValue who = request.jsonObject().value(QStringLiteral("username"));
    std::optional<QJsonObject> account = accountWithId(seed, who);
    if (!account)
        account = seed.findAccount(who.toString());
    if (!account || !pending(seed, pendingKey(loginMail, jsonIdText(account->value(QStringLiteral("id"))))))
        return Dev::failure(400, QStringLiteral("No sign-in is waiting for an emailed code"));
    mailCode(seed, loginMail, *account, QStringLiteral("Your sign-in code"));
    return Dev::success({{QStringLiteral("message"), QStringLiteral("New email has been sent")}});
}

// Without a code: whether the account asks for a second factor (the driver side asks before
// signing in, the automatic login with its token). With a code: the signed-in user's static code.
FakeResponse checkTwoFactor(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const Dev::Caller caller = Dev::caller(request, seed);
    if (body.contains(QStringLiteral("code"))) {
        if (!caller)
            return caller.refusal;
        if (!hasStaticCode(*caller.account))
            return Dev::failure(400, QStringLiteral("No second factor is set up for this account"));
        if (!staticCodeMatches(*caller.account, text(body, "code")))
            return FakeResponse::json(401, QJsonObject{{QStringLiteral("success"), false},
                                                       {QStringLiteral("codeVerified"), false},
                                                       {QStringLiteral("message"), QStringLiteral("Invalid 2FA code")}});
        return Dev::success({{QStringLiteral("codeVerified"), true}});
    }
    const std::optional<QJsonObject> account = caller ? caller.account : seed.findAccount(text(body, "email"));
    if (!account)
        return Dev::failure(404, QStringLiteral("Account not found"));
    return Dev::success({{QStringLiteral("requiresTwoFA"), hasStaticCode(*account) || hasEmailCode(*account)}});
}

FakeResponse logout(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    return Dev::success({{QStringLiteral("message"), QStringLiteral("Logged out")}});
}

// --- password reset ------------------------------------------------------------------------------

std::optional<QJsonObject> resetAccount(const DevSeed &seed, const QJsonObject &body)
{
    const std::optional<QJsonObject> account = seed.findAccount(text(body, "email"));
    if (!account || isDriver(*account) != body.value(QStringLiteral("isRoventoMode")).toBool())
        return std::nullopt;
    return account;
}

FakeResponse forgotPassword(const FakeRequest &request, DevSeed &seed)
{
    // The same answer for unknown addresses: the reset must not tell who has an account.
    if (const std::optional<QJsonObject> account = resetAccount(seed, request.jsonObject()))
        mailCode(seed, resetMail, *account, QStringLiteral("Reset your password"));
    return Dev::success({{QStringLiteral("message"), QStringLiteral("If the address is known, a code has been sent")}});
}

FakeResponse verifyResetCode(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const std::optional<QJsonObject> account = resetAccount(seed, body);
    if (!account || !takeCode(seed, resetMail, *account, text(body, "code"), /*keep=*/true))
        return Dev::failure(400, QStringLiteral("Invalid or expired code"));
    return Dev::success({{QStringLiteral("message"), QStringLiteral("Code verified")}});
}

FakeResponse resetPassword(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString password = text(body, "newPassword");
    std::optional<QJsonObject> account = resetAccount(seed, body);
    if (password.size() < 8)
        return Dev::failure(400, QStringLiteral("Password must be at least 8 characters"));
    if (!account || !takeCode(seed, resetMail, *account, text(body, "code")))
        return Dev::failure(400, QStringLiteral("Invalid or expired code"));
    account->insert(QStringLiteral("password"), DevSeed::hashOf(password));
    seed.replaceAccount(*account);
    return Dev::success({{QStringLiteral("message"), QStringLiteral("Password reset successful")}});
}

// --- web sign-in -----------------------------------------------------------------------------------
//
// Offline stand-ins for the consent page of the identity provider and for the maker's redirect
// page, so the whole web sign-in runs against this server: the consent page lists the accounts,
// the redirect page hands code and state on to the application's "penvira-business:" scheme.

QByteArray htmlPage(const QString &title, const QString &content)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font:16px sans-serif;max-width:520px;margin:48px auto}"
                          "a{display:block;padding:12px;margin:8px 0;border:1px solid #ccc;border-radius:12px;"
                          "color:inherit;text-decoration:none}</style></head><body><h1>%1</h1>%2</body></html>")
        .arg(title.toHtmlEscaped(), content)
        .toUtf8();
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Only this machine's own redirect page: the consent page must never send codes elsewhere.
bool isLocalRedirect(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http")
        && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"))
        && url.path() == QLatin1String("/auth/google-business-callback");
}

QString withQuery(const QUrl &target, const QList<QPair<QString, QString>> &items)
{
    QStringList pairs;
    for (const auto &[key, value] : items)
        pairs << key + u'=' + encoded(value);
    QUrl url = target;
    url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

FakeResponse consentPage(const FakeRequest &request, DevSeed &seed)
{
    const QUrl redirect(request.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!isLocalRedirect(redirect))
        return FakeResponse::raw(400, htmlPage(QStringLiteral("redirect_uri not allowed"), {}), "text/html; charset=utf-8");
    QString links;
    for (const QJsonValue &value : seed.accounts()) {
        const QJsonObject account = value.toObject();
        if (account.value(QStringLiteral("emailVerified")) == QJsonValue(false))
            continue;
        const QString approve = QStringLiteral("/o/oauth2/v2/approve?account=%1&redirect_uri=%2&state=%3")
                                    .arg(jsonIdText(account.value(QStringLiteral("id"))), encoded(redirect.toString()), encoded(state));
        links += QStringLiteral("<a href=\"%1\"><b>%2</b><br>%3 · %4</a>")
                     .arg(approve.toHtmlEscaped(), account.value(QStringLiteral("name")).toString().toHtmlEscaped(),
                          account.value(QStringLiteral("email")).toString().toHtmlEscaped(),
                          account.value(QStringLiteral("userType")).toString().toHtmlEscaped());
    }
    const QString cancel = withQuery(redirect, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                                                {QStringLiteral("state"), state}});
    links += QStringLiteral("<a href=\"%1\">Cancel</a>").arg(cancel.toHtmlEscaped());
    return FakeResponse::raw(200, htmlPage(QStringLiteral("Choose an account (development sign-in)"), links),
                             "text/html; charset=utf-8");
}

FakeResponse approveConsent(const FakeRequest &request, DevSeed &seed)
{
    const QUrl redirect(request.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const std::optional<QJsonObject> account =
        accountWithId(seed, request.query.queryItemValue(QStringLiteral("account"), QUrl::FullyDecoded));
    if (!isLocalRedirect(redirect) || !account)
        return FakeResponse::raw(400, htmlPage(QStringLiteral("Unknown account or redirect"), {}), "text/html; charset=utf-8");
    const QString grant = DevMail::newCode() + DevMail::newCode();
    setPending(seed, pendingKey(googleGrant, grant), {{QStringLiteral("account"), account->value(QStringLiteral("id"))}});
    FakeResponse answer = FakeResponse::raw(302, {}, "text/plain");
    const QString target = withQuery(redirect, {{QStringLiteral("code"), grant},
                                                {QStringLiteral("state"), request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)}});
    answer.headers.append({"Location", target.toUtf8()});
    return answer;
}

FakeResponse redirectPage(const FakeRequest &request, DevSeed &)
{
    QStringList items;
    for (const char *key : {"code", "state", "error"}) {
        const QString name = QLatin1String(key);
        if (request.query.hasQueryItem(name))
            items << name + u'=' + encoded(request.query.queryItemValue(name, QUrl::FullyDecoded));
    }
    const QString target = QStringLiteral("penvira-business://auth/google-business-callback?") + items.join(u'&');
    const QString escaped = target.toHtmlEscaped();
    return FakeResponse::raw(200,
                             htmlPage(QStringLiteral("Back to Penvira Ravevidi"),
                                      QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">"
                                                     "<a href=\"%1\">Open Penvira Ravevidi</a>")
                                          .arg(escaped)),
                             "text/html; charset=utf-8");
}

FakeResponse exchangeGoogleCode(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString key = pendingKey(googleGrant, text(body, "code"));
    const std::optional<QJsonObject> grant = pending(seed, key);
    dropPending(seed, key);
    const std::optional<QJsonObject> account =
        grant ? accountWithId(seed, grant->value(QStringLiteral("account"))) : std::nullopt;
    if (!account)
        return Dev::failure(400, QStringLiteral("Invalid or expired authorization code"));
    if (!isLocalRedirect(QUrl(text(body, "redirectUri"))))
        return Dev::failure(400, QStringLiteral("redirectUri does not match"));
    if (auto refusal = wrongSide(*account, body.value(QStringLiteral("isRoventoMode")).toBool()))
        return *refusal;
    return signedIn(seed, *account, QStringLiteral("Google Sign-In successful"));
}

// --- registration --------------------------------------------------------------------------------

bool isUsername(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_.]{3,30}$"));
    return pattern.match(name).hasMatch();
}

std::optional<QJsonObject> accountWith(const DevSeed &seed, const char *key, const QString &value)
{
    for (const QJsonValue &stored : seed.accounts()) {
        const QJsonObject account = stored.toObject();
        if (account.value(QLatin1String(key)).toString().compare(value, Qt::CaseInsensitive) == 0)
            return account;
    }
    return std::nullopt;
}

FakeResponse checkUsername(const FakeRequest &request, DevSeed &seed)
{
    const QString name = request.query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed();
    return FakeResponse::json(200, QJsonObject{{QStringLiteral("available"),
                                                isUsername(name) && !accountWith(seed, "username", name)}});
}

FakeResponse checkEmail(const FakeRequest &request, DevSeed &seed)
{
    const QString email = request.query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed();
    return FakeResponse::json(200, QJsonObject{{QStringLiteral("exists"), accountWith(seed, "email", email).has_value()}});
}

FakeResponse registerSeller(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString username = text(body, "username").trimmed().toLower();
    const QString email = text(body, "email").trimmed();
    const QString password = text(body, "password");
    for (const char *key : {"firstname", "lastname", "birthdate"}) {
        if (text(body, key).trimmed().isEmpty())
            return Dev::failure(400, QStringLiteral("Please fill in all fields"));
    }
    if (!isUsername(username))
        return Dev::failure(400, QStringLiteral("Usernames have 3 to 30 of a-z, 0-9, _ and ."));
    if (!email.contains(u'@'))
        return Dev::failure(400, QStringLiteral("Please enter a valid email"));
    if (password.size() < 8)
        return Dev::failure(400, QStringLiteral("Password must be at least 8 characters"));
    if (accountWith(seed, "username", username))
        return Dev::failure(409, QStringLiteral("Username is already taken"));
    if (accountWith(seed, "email", email))
        return Dev::failure(409, QStringLiteral("Email is already registered"));

    QJsonObject account{
        {QStringLiteral("id"), DevSeed::nextId(seed.accounts())},
        {QStringLiteral("userType"), QStringLiteral("Ravevidi")},
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), text(body, "firstname").trimmed() + u' ' + text(body, "lastname").trimmed()},
        {QStringLiteral("emailVerified"), false},
        {QStringLiteral("password"), DevSeed::hashOf(password)},
    };
    for (const char *key : {"birthdate", "companyName", "ravevidiDescription", "ravevidiAddress", "ravevidiCountry",
                            "ravevidiSize", "phone", "website", "ein"}) {
        if (body.value(QLatin1String(key)).isString())
            account.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    seed.accounts().append(account);
    mailCode(seed, verifyMail, account, QStringLiteral("Verify your email address"));
    return Dev::success({{QStringLiteral("requiresVerification"), true},
                         {QStringLiteral("username"), username},
                         {QStringLiteral("email"), email},
                         {QStringLiteral("message"), QStringLiteral("Registration successful: check your email for the code")}},
                        201);
}

std::optional<QJsonObject> unverifiedAccount(const DevSeed &seed, const QJsonObject &body)
{
    std::optional<QJsonObject> account = accountWith(seed, "username", text(body, "username").trimmed());
    if (!account || account->value(QStringLiteral("emailVerified")) != QJsonValue(false))
        return std::nullopt;
    return account;
}

FakeResponse verifyEmail(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    std::optional<QJsonObject> account = unverifiedAccount(seed, body);
    if (!account || !takeCode(seed, verifyMail, *account, text(body, "code").trimmed()))
        return Dev::failure(400, QStringLiteral("Invalid code"));
    account->remove(QStringLiteral("emailVerified"));
    seed.replaceAccount(*account);
    return signedIn(seed, *account, QStringLiteral("Email verified"));
}

FakeResponse resendVerification(const FakeRequest &request, DevSeed &seed)
{
    const std::optional<QJsonObject> account = unverifiedAccount(seed, request.jsonObject());
    if (!account)
        return Dev::failure(400, QStringLiteral("No account waits for verification under this name"));
    mailCode(seed, verifyMail, *account, QStringLiteral("Verify your email address"));
    return Dev::success({{QStringLiteral("message"), QStringLiteral("New code sent")}});
}

// --- settings --------------------------------------------------------------------------------------

// The caller's own settings, whatever `userId` the query names: identity comes from the token.
// The static code is kept only as a hash here, so the answer cannot show it.
FakeResponse userSettings(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonObject settings = caller.account->value(QStringLiteral("settings")).toObject();
    settings.insert(QStringLiteral("twoFactorEnabled"), hasStaticCode(*caller.account) || hasEmailCode(*caller.account));
    return Dev::success({{QStringLiteral("data"), settings}});
}

const DevRouteGroup auth(QStringLiteral("auth"), [] {
    return QList<DevRoute>{
        {"POST", QStringLiteral("/api/auth/login"), login},
        {"POST", QStringLiteral("/api/auth/verify-2fa"), verifyTwoFactor},
        {"POST", QStringLiteral("/api/auth/resend-2fa-email"), resendTwoFactorEmail},
        {"POST", QStringLiteral("/api/auth/check-2fa"), checkTwoFactor},
        {"POST", QStringLiteral("/api/auth/logout"), logout},
        {"POST", QStringLiteral("/api/auth/forgot-password"), forgotPassword},
        {"POST", QStringLiteral("/api/auth/verify-reset-code"), verifyResetCode},
        {"POST", QStringLiteral("/api/auth/reset-password"), resetPassword},
        {"GET", QStringLiteral("/o/oauth2/v2/auth"), consentPage},
        {"GET", QStringLiteral("/o/oauth2/v2/approve"), approveConsent},
        {"GET", QStringLiteral("/auth/google-business-callback"), redirectPage},
        {"POST", QStringLiteral("/api/auth/google-oauth-desktop"), exchangeGoogleCode},
        {"GET", QStringLiteral("/api/auth/check-username"), checkUsername},
        {"GET", QStringLiteral("/api/auth/check-email"), checkEmail},
        {"POST", QStringLiteral("/api/auth/register"), registerSeller},
        {"POST", QStringLiteral("/api/auth/verify-email"), verifyEmail},
        {"POST", QStringLiteral("/api/auth/resend-verification"), resendVerification},
        {"GET", QStringLiteral("/api/user-settings"), userSettings},
    };
});

} // namespace
