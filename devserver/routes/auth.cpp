// Signing in: the password login and the check of a second-factor code.
#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

namespace {

// The demo accounts have no second factor; a check without a pending sign-in is refused.
FakeResponse login(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString identifier = body.value(QStringLiteral("email")).toString().trimmed();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (identifier.isEmpty() || password.isEmpty())
        return Dev::failure(400, QStringLiteral("E-mail or user name and password are required"));
    const std::optional<QJsonObject> account = seed.findAccount(identifier);
    if (!account || !DevSeed::passwordMatches(*account, password))
        return Dev::failure(401, QStringLiteral("Invalid credentials"));

    const bool driverSide = body.value(QStringLiteral("isRoventoMode")).toBool();
    const bool isDriver = account->value(QStringLiteral("userType")).toString() == QLatin1String("Driver");
    if (driverSide != isDriver)
        return Dev::failure(403, driverSide ? QStringLiteral("This account is not a driver account")
                                            : QStringLiteral("This account is not a merchant account"));
    return Dev::success({{QStringLiteral("message"), QStringLiteral("Login successful")},
                         {QStringLiteral("token"), DevSession::issueToken(seed, *account)},
                         {QStringLiteral("user"), DevSeed::publicAccount(*account)}});
}

FakeResponse verifyTwoFactor(const FakeRequest &, DevSeed &)
{
    return Dev::failure(400, QStringLiteral("No second factor is pending for this account"));
}

// The caller's own settings, whatever `userId` the query names: identity comes from the token.
FakeResponse userSettings(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonObject settings = caller.account->value(QStringLiteral("settings")).toObject();
    if (!settings.contains(QStringLiteral("twoFactorEnabled")))
        settings.insert(QStringLiteral("twoFactorEnabled"), false);
    return Dev::success({{QStringLiteral("data"), settings}});
}

const DevRouteGroup auth(QStringLiteral("auth"), [] {
    return QList<DevRoute>{
        {"POST", QStringLiteral("/api/auth/login"), login},
        {"POST", QStringLiteral("/api/auth/verify-2fa"), verifyTwoFactor},
        {"GET", QStringLiteral("/api/user-settings"), userSettings},
    };
});

} // namespace
