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
#include <QUrlQuery>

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

const QString resetMail = QStringLiteral("reset");
const QString verifyMail = QStringLiteral("verify");
const QString googleGrant = QStringLiteral("google");

// --- pending sign-ins ------------------------------------------------------------------------------
//
// A sign-in whose password was right and whose second factor is still asked for is known by a
// random ticket, which its answer hands out as `userId` (the application sends that value back
// unchanged with the code, and as `username` when it asks for the mail again). Only the holder
// of the ticket can finish that sign-in. An account has at most one pending sign-in: a new one
// replaces it, and a password change or reset ends it. Wrong codes count per account, over
// sign-ins: the fifth within ten minutes ends the pending sign-in and refuses every code of the
// account until the ten minutes are over.

const QString signInPurpose = QStringLiteral("signin");     // "signin:<ticket>"
const QString signInOfAccount = QStringLiteral("signin-of"); // "signin-of:<account id>" -> ticket
const QString staticStage = QStringLiteral("static_code");
const QString emailStage = QStringLiteral("email_code");
const QString byLogin = QStringLiteral("login");     // finished by verify-2fa, gives a token
const QString byConsent = QStringLiteral("consent"); // finished on the consent page, gives a grant
constexpr std::chrono::minutes wrongCodeWindow{10};

struct SignIn {
    QString ticket;
    QJsonObject entry;   // account, stage, via, code (the mailed one)
    QString stage() const { return entry.value(QStringLiteral("stage")).toString(); }
    qint64 account() const { return entry.value(QStringLiteral("account")).toInteger(-1); }
};

QString accountKeyOf(const QJsonObject &account)
{
    return pendingKey(signInOfAccount, jsonIdText(account.value(QStringLiteral("id"))));
}

QString wrongCodesKey(const QJsonObject &account)
{
    return QStringLiteral("second-factor:") + jsonIdText(account.value(QStringLiteral("id")));
}

// What tells the account's password of now from an earlier one: its salt, new with every hash.
QString passwordMark(const QJsonObject &account)
{
    return account.value(QStringLiteral("password")).toObject().value(QStringLiteral("salt")).toString();
}

// The pending sign-in of `ticket`, while the password it was started with is still the
// account's: a changed or reset password ends it.
std::optional<SignIn> signInWithTicket(DevSeed &seed, const QString &ticket, const QString &via)
{
    if (ticket.isEmpty())
        return std::nullopt;
    const std::optional<QJsonObject> entry = pending(seed, pendingKey(signInPurpose, ticket));
    if (!entry || entry->value(QStringLiteral("via")).toString() != via)
        return std::nullopt;
    const std::optional<QJsonObject> account = seed.findAccount(entry->value(QStringLiteral("account")).toInteger(-1));
    if (!account || entry->value(QStringLiteral("password")).toString() != passwordMark(*account))
        return std::nullopt;
    return SignIn{ticket, *entry};
}

std::optional<SignIn> signInOf(DevSeed &seed, const QJsonObject &account, const QString &via)
{
    const std::optional<QJsonObject> index = pending(seed, accountKeyOf(account));
    if (!index)
        return std::nullopt;
    std::optional<SignIn> found = signInWithTicket(seed, index->value(QStringLiteral("ticket")).toString(), via);
    if (!found || found->account() != account.value(QStringLiteral("id")).toInteger())
        return std::nullopt;
    return found;
}

void endSignIn(DevSeed &seed, const QJsonObject &account)
{
    if (const std::optional<QJsonObject> index = pending(seed, accountKeyOf(account)))
        dropPending(seed, pendingKey(signInPurpose, index->value(QStringLiteral("ticket")).toString()));
    dropPending(seed, accountKeyOf(account));
}

void storeSignIn(DevSeed &seed, const QJsonObject &account, const SignIn &signIn)
{
    setPending(seed, pendingKey(signInPurpose, signIn.ticket), signIn.entry);
    setPending(seed, accountKeyOf(account), {{QStringLiteral("ticket"), signIn.ticket}});
}

// A new pending sign-in of `account` at `stage`, in place of any earlier one.
SignIn startSignIn(DevSeed &seed, const QJsonObject &account, const QString &stage, const QString &via)
{
    endSignIn(seed, account);
    SignIn signIn{DevMail::newCode() + DevMail::newCode() + DevMail::newCode() + DevMail::newCode(),
                  {{QStringLiteral("account"), account.value(QStringLiteral("id"))},
                   {QStringLiteral("stage"), stage},
                   {QStringLiteral("via"), via},
                   {QStringLiteral("password"), passwordMark(account)}}};
    storeSignIn(seed, account, signIn);
    return signIn;
}

// Mails a new code for `signIn`, which waits for it from now on.
void mailSignInCode(DevSeed &seed, const QJsonObject &account, SignIn &signIn)
{
    const QString code = DevMail::newCode();
    signIn.entry.insert(QStringLiteral("stage"), emailStage);
    signIn.entry.insert(QStringLiteral("code"), code);
    storeSignIn(seed, account, signIn);
    DevMail::send(seed, account.value(QStringLiteral("email")).toString(), QStringLiteral("Your sign-in code"),
                  QStringLiteral("Your code: ") + code);
}

bool codesBlocked(DevSeed &seed, const QJsonObject &account)
{
    return Dev::attemptsExhausted(seed, wrongCodesKey(account), codeAttempts);
}

const QString tooManyCodes = QStringLiteral("Too many wrong codes: please wait a few minutes and sign in again");

FakeResponse codesRefused(DevSeed &seed, const QJsonObject &account)
{
    return Dev::tooManyAttempts(seed, wrongCodesKey(account), Dev::failure(429, tooManyCodes));
}

// Counts a wrong code of `account`; true when it was the last one allowed, which ends the
// pending sign-in.
bool wrongCode(DevSeed &seed, const QJsonObject &account)
{
    if (!Dev::countFailedAttempt(seed, wrongCodesKey(account), codeAttempts, wrongCodeWindow))
        return false;
    endSignIn(seed, account);
    return true;
}

// Whether `code` is the one `signIn` waits for: the account's static code at the first stage,
// the mailed code at the second.
bool codeFits(const SignIn &signIn, const QJsonObject &account, const QString &code)
{
    if (code.isEmpty())
        return false;
    if (signIn.stage() == emailStage) {
        const QByteArray mailed = signIn.entry.value(QStringLiteral("code")).toString().toUtf8();
        return !mailed.isEmpty() && DevSession::constantTimeEqual(mailed, code.toUtf8());
    }
    return signIn.stage() == staticStage && staticCodeMatches(account, code);
}

FakeResponse signedIn(const FakeRequest &request, DevSeed &seed, const QJsonObject &account, const QString &message)
{
    endSignIn(seed, account);
    Dev::clearAttempts(seed, wrongCodesKey(account));
    const QString device = QString::fromUtf8(request.header("User-Agent"));
    return Dev::success({{QStringLiteral("token"), DevSession::issueToken(seed, account, DevSession::defaultLifetime, device)},
                         {QStringLiteral("user"), DevSeed::publicAccount(account)},
                         {QStringLiteral("message"), message}});
}

FakeResponse secondFactorAsked(const SignIn &signIn, const QString &message)
{
    return FakeResponse::json(202, QJsonObject{{QStringLiteral("success"), false},
                                               {QStringLiteral("requiresTwoFA"), true},
                                               {QStringLiteral("step"), signIn.stage()},
                                               {QStringLiteral("userId"), signIn.ticket},
                                               {QStringLiteral("message"), message}});
}

const QString mailedMessage = QStringLiteral("An 8-digit verification code has been sent to your email");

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
    if (!hasStaticCode(*account) && !hasEmailCode(*account))
        return signedIn(request, seed, *account, QStringLiteral("Login successful"));
    if (codesBlocked(seed, *account))
        return codesRefused(seed, *account);

    const QString code = text(body, "twoFACode");
    if (hasStaticCode(*account)) {
        if (code.isEmpty())
            return secondFactorAsked(startSignIn(seed, *account, staticStage, byLogin), QStringLiteral("2FA code required"));
        if (!staticCodeMatches(*account, code))
            return wrongCode(seed, *account) ? codesRefused(seed, *account) : Dev::failure(401, QStringLiteral("Invalid 2FA code"));
        if (!hasEmailCode(*account))
            return signedIn(request, seed, *account, QStringLiteral("Login successful"));
        // The static step of a sign-in that asked for it goes on under the same ticket.
        SignIn signIn = signInOf(seed, *account, byLogin).value_or(SignIn{});
        if (signIn.ticket.isEmpty())
            signIn = startSignIn(seed, *account, staticStage, byLogin);
        mailSignInCode(seed, *account, signIn);
        return secondFactorAsked(signIn, mailedMessage);
    }
    // The code mailed by an earlier answer may come back with the password.
    if (!code.isEmpty()) {
        const std::optional<SignIn> earlier = signInOf(seed, *account, byLogin);
        if (earlier && codeFits(*earlier, *account, code))
            return signedIn(request, seed, *account, QStringLiteral("Login successful"));
        if (wrongCode(seed, *account))
            return codesRefused(seed, *account);
    }
    SignIn signIn = startSignIn(seed, *account, emailStage, byLogin);
    mailSignInCode(seed, *account, signIn);
    return secondFactorAsked(signIn, mailedMessage);
}

// The second step of a sign-in that answered 202: its ticket (as `userId`) with the code its
// stage asks for. A static code right at the first stage leads on to the mailed code when the
// account has both.
FakeResponse verifyTwoFactor(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    std::optional<SignIn> signIn = signInWithTicket(seed, jsonIdText(body.value(QStringLiteral("userId"))), byLogin);
    const std::optional<QJsonObject> account = signIn ? seed.findAccount(signIn->account()) : std::nullopt;
    if (!account)
        return Dev::failure(401, QStringLiteral("Invalid or expired code"));
    if (codesBlocked(seed, *account))
        return codesRefused(seed, *account);
    if (!codeFits(*signIn, *account, text(body, "twoFACode")))
        return wrongCode(seed, *account) ? codesRefused(seed, *account) : Dev::failure(401, QStringLiteral("Invalid or expired code"));
    if (signIn->stage() == staticStage && hasEmailCode(*account)) {
        mailSignInCode(seed, *account, *signIn);
        return secondFactorAsked(*signIn, mailedMessage);
    }
    return signedIn(request, seed, *account, QStringLiteral("2FA verified successfully"));
}

FakeResponse resendTwoFactorEmail(const FakeRequest &request, DevSeed &seed)
{
    // The login page sends the sign-in's ticket under `username`.
    std::optional<SignIn> signIn = signInWithTicket(seed, jsonIdText(request.jsonObject().value(QStringLiteral("username"))), byLogin);
    const std::optional<QJsonObject> account = signIn ? seed.findAccount(signIn->account()) : std::nullopt;
    if (!account || signIn->stage() != emailStage)
        return Dev::failure(400, QStringLiteral("No sign-in is waiting for an emailed code"));
    mailSignInCode(seed, *account, *signIn);
    return Dev::success({{QStringLiteral("message"), QStringLiteral("New email has been sent")}});
}

// Without a code: whether the account asks for a second factor (the driver side asks before
// signing in, the automatic login with its token); an unknown account answers as one without.
// With a code: the signed-in user's static code, counted like the sign-in's codes.
FakeResponse checkTwoFactor(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const Dev::Caller caller = Dev::caller(request, seed);
    if (body.contains(QStringLiteral("code"))) {
        if (!caller)
            return caller.refusal;
        if (!hasStaticCode(*caller.account))
            return Dev::failure(400, QStringLiteral("No second factor is set up for this account"));
        if (codesBlocked(seed, *caller.account))
            return codesRefused(seed, *caller.account);
        if (!staticCodeMatches(*caller.account, text(body, "code"))) {
            if (wrongCode(seed, *caller.account))
                return codesRefused(seed, *caller.account);
            return FakeResponse::json(401, QJsonObject{{QStringLiteral("success"), false},
                                                       {QStringLiteral("codeVerified"), false},
                                                       {QStringLiteral("message"), QStringLiteral("Invalid 2FA code")}});
        }
        Dev::clearAttempts(seed, wrongCodesKey(*caller.account));
        return Dev::success({{QStringLiteral("codeVerified"), true}});
    }
    const std::optional<QJsonObject> account = caller ? caller.account : seed.findAccount(text(body, "email"));
    const bool asked = account && (hasStaticCode(*account) || hasEmailCode(*account));
    return Dev::success({{QStringLiteral("requiresTwoFA"), asked}});
}

FakeResponse logout(const FakeRequest &request, DevSeed &seed)
{
    const std::optional<QString> session = DevSession::sessionOf(request, seed);
    if (!session)
        return Dev::failure(401, QStringLiteral("Unauthorized"));
    DevSession::endSession(seed, *session);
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
    // Whoever held a session under the old password holds none now.
    DevSession::endSessionsOf(seed, account->value(QStringLiteral("id")).toInteger());
    endSignIn(seed, *account);
    return Dev::success({{QStringLiteral("message"), QStringLiteral("Password reset successful")}});
}

// --- web sign-in -----------------------------------------------------------------------------------
//
// Offline stand-ins for the consent page of the identity provider and for the maker's redirect
// page, so the whole web sign-in runs against this server. The consent page asks for the
// account (e-mail address or user name) and its password, then for the second factor where the
// account has one (the static code, then the mailed code), the way the sign-in does and under
// the same limits; only then does it hand out a code. The redirect page hands code and state on
// to the application's "penvira-business:" scheme.

QByteArray htmlPage(const QString &title, const QString &content)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font:16px sans-serif;max-width:520px;margin:48px auto}"
                          "a,input,button{display:block;box-sizing:border-box;width:100%;padding:12px;margin:8px 0;"
                          "border:1px solid #ccc;border-radius:12px;color:inherit;text-decoration:none;font:inherit}"
                          "p.error{color:#b00020}</style></head><body><h1>%1</h1>%2</body></html>")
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

const QByteArray htmlType = "text/html; charset=utf-8";

// What a consent form carries on from page to page.
struct ConsentRequest {
    QUrl redirect;
    QString state;
};

QString hiddenField(const QString &name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(name, value.toHtmlEscaped());
}

QString cancelLink(const ConsentRequest &consent)
{
    const QString cancel = withQuery(consent.redirect, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                                                        {QStringLiteral("state"), consent.state}});
    return QStringLiteral("<a href=\"%1\">Cancel</a>").arg(cancel.toHtmlEscaped());
}

// The form of the first step (account and password), or of the code step of `signIn`.
FakeResponse consentForm(int status, const ConsentRequest &consent, const QString &error, const SignIn *signIn = nullptr)
{
    QString content;
    if (!error.isEmpty())
        content += QStringLiteral("<p class=\"error\">%1</p>").arg(error.toHtmlEscaped());
    content += QStringLiteral("<form method=\"post\" action=\"/o/oauth2/v2/approve\">")
               + hiddenField(QStringLiteral("redirect_uri"), consent.redirect.toString(QUrl::FullyEncoded))
               + hiddenField(QStringLiteral("state"), consent.state);
    QString title;
    if (signIn) {
        title = QStringLiteral("Second factor (development sign-in)");
        content += hiddenField(QStringLiteral("ticket"), signIn->ticket)
                   + QStringLiteral("<p>%1</p>").arg(signIn->stage() == emailStage
                                                         ? QStringLiteral("Enter the code sent to your e-mail address.")
                                                         : QStringLiteral("Enter your 8-digit second-factor code."))
                   + QStringLiteral("<input name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" "
                                    "maxlength=\"8\" required autofocus>");
    } else {
        title = QStringLiteral("Sign in (development sign-in)");
        content += QStringLiteral("<input name=\"account\" placeholder=\"E-mail or user name\" autocomplete=\"username\" "
                                  "required autofocus>"
                                  "<input name=\"password\" type=\"password\" placeholder=\"Password\" "
                                  "autocomplete=\"current-password\" required>"
                                  "<p>The demo accounts are listed in devserver/README.md.</p>");
    }
    content += QStringLiteral("<button type=\"submit\">Continue</button></form>") + cancelLink(consent);
    FakeResponse page = FakeResponse::raw(status, htmlPage(title, content), htmlType);
    // The form carries a password: never kept by a cache, never framed by another page.
    page.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    page.headers.append({QByteArray("X-Frame-Options"), QByteArray("DENY")});
    page.headers.append({QByteArray("Content-Security-Policy"),
                         QByteArray("default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'")});
    return page;
}

FakeResponse refusedRedirect()
{
    return FakeResponse::raw(400, htmlPage(QStringLiteral("redirect_uri not allowed"), {}), htmlType);
}

FakeResponse consentPage(const FakeRequest &request, DevSeed &)
{
    const ConsentRequest consent{QUrl(request.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)),
                                 request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)};
    if (!isLocalRedirect(consent.redirect))
        return refusedRedirect();
    return consentForm(200, consent, {});
}

// A form body (application/x-www-form-urlencoded): '+' stands for a blank there.
QUrlQuery formFields(const QByteArray &body)
{
    QByteArray spaced = body;
    spaced.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(spaced));
}

// The account is approved: a one-time code for the application, handed to the redirect page.
FakeResponse grantTo(DevSeed &seed, const QJsonObject &account, const ConsentRequest &consent)
{
    endSignIn(seed, account);
    Dev::clearAttempts(seed, wrongCodesKey(account));
    const QString grant = DevMail::newCode() + DevMail::newCode();
    setPending(seed, pendingKey(googleGrant, grant), {{QStringLiteral("account"), account.value(QStringLiteral("id"))}});
    // 303: the browser fetches the redirect page with GET, whatever the form's method.
    FakeResponse answer = FakeResponse::raw(303, {}, "text/plain");
    answer.headers.append({"Location", withQuery(consent.redirect, {{QStringLiteral("code"), grant},
                                                                    {QStringLiteral("state"), consent.state}})
                                           .toUtf8()});
    answer.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    return answer;
}

FakeResponse codesRefusedPage(DevSeed &seed, const QJsonObject &account, const ConsentRequest &consent)
{
    return Dev::tooManyAttempts(seed, wrongCodesKey(account), consentForm(429, consent, tooManyCodes));
}

FakeResponse approveConsent(const FakeRequest &request, DevSeed &seed)
{
    const QUrlQuery form = formFields(request.body);
    const auto field = [&](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    const ConsentRequest consent{QUrl(field("redirect_uri")), field("state")};
    if (!isLocalRedirect(consent.redirect))
        return refusedRedirect();

    // The code step of a consent that passed its password.
    if (const QString ticket = field("ticket"); !ticket.isEmpty()) {
        std::optional<SignIn> signIn = signInWithTicket(seed, ticket, byConsent);
        const std::optional<QJsonObject> account = signIn ? seed.findAccount(signIn->account()) : std::nullopt;
        if (!account)
            return consentForm(401, consent, QStringLiteral("This sign-in has expired: please start again"));
        if (codesBlocked(seed, *account))
            return codesRefusedPage(seed, *account, consent);
        if (!codeFits(*signIn, *account, field("code").trimmed())) {
            if (wrongCode(seed, *account))
                return codesRefusedPage(seed, *account, consent);
            return consentForm(401, consent, QStringLiteral("Wrong code"), &*signIn);
        }
        if (signIn->stage() == staticStage && hasEmailCode(*account)) {
            mailSignInCode(seed, *account, *signIn);
            return consentForm(200, consent, {}, &*signIn);
        }
        return grantTo(seed, *account, consent);
    }

    const std::optional<QJsonObject> account = seed.findAccount(field("account").trimmed());
    if (!account || field("password").isEmpty() || !DevSeed::passwordMatches(*account, field("password")))
        return consentForm(401, consent, QStringLiteral("Wrong e-mail, user name or password"));
    if (account->value(QStringLiteral("emailVerified")) == QJsonValue(false))
        return consentForm(403, consent, QStringLiteral("Please verify your email address before signing in."));
    if (!hasStaticCode(*account) && !hasEmailCode(*account))
        return grantTo(seed, *account, consent);
    if (codesBlocked(seed, *account))
        return codesRefusedPage(seed, *account, consent);
    SignIn signIn = startSignIn(seed, *account, hasStaticCode(*account) ? staticStage : emailStage, byConsent);
    if (signIn.stage() == emailStage)
        mailSignInCode(seed, *account, signIn);
    return consentForm(200, consent, {}, &signIn);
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
    return signedIn(request, seed, *account, QStringLiteral("Google Sign-In successful"));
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
    return signedIn(request, seed, *account, QStringLiteral("Email verified"));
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
        {"POST", QStringLiteral("/o/oauth2/v2/approve"), approveConsent},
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
