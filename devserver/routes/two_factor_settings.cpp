// Turning the static second factor on (or off) from the two-factor set-up sheet. Identity comes
// from the token, whatever `userId` the query names; the code is kept only as a salted hash.
#include "dev_routes.h"
#include "dev_seed.h"

namespace {

// Compares with '0' to '9' because QChar::isDigit would also accept the digits of other scripts.
// "12345678" passes; "1234567" fails on length and "1234 678" on the space.
bool isEightDigits(const QString &code)
{
    return code.size() == 8 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The account to change is found by the id of the caller that the token gave, and a refused caller
// ends the request before the body is read.
FakeResponse saveUserSettings(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QJsonValue enabled = body.value(QStringLiteral("twoFactorEnabled"));
    const QString code = body.value(QStringLiteral("twoFactorCode")).toString();
    // A missing or non-boolean flag is refused. The code is checked only when turning on, so a
    // body with just a false flag is enough to turn off.
    if (!enabled.isBool() || (enabled.toBool() && !isEightDigits(code)))
        return Dev::failure(400, QStringLiteral("twoFactorCode must be exactly 8 digits"));

    QJsonArray &accounts = seed.accounts();
    const qsizetype index = DevSeed::indexOf(accounts, caller.account->value(QStringLiteral("id")).toVariant().toString());
    if (index < 0)
        return Dev::failure(404, QStringLiteral("Account not found"));
    // These objects are copies, so the edit must be put back from the inside out: twoFactor into
    // the account, then the account into the seed's array. Without either step the change is lost.
    QJsonObject account = accounts.at(index).toObject();
    QJsonObject twoFactor = account.value(QStringLiteral("twoFactor")).toObject();
    if (enabled.toBool())
        twoFactor.insert(QStringLiteral("staticCode"), DevSeed::hashOf(code));
    else
        twoFactor.remove(QStringLiteral("staticCode"));
    account.insert(QStringLiteral("twoFactor"), twoFactor);
    accounts.replace(index, account);
    return Dev::success({{QStringLiteral("data"), QJsonObject{{QStringLiteral("twoFactorEnabled"), enabled.toBool()}}}});
}

const DevRouteGroup twoFactorSettings(QStringLiteral("two_factor_settings"), [] {
    return QList<DevRoute>{
        {"PUT", QStringLiteral("/api/user-settings"), saveUserSettings},
    };
});

} // namespace
