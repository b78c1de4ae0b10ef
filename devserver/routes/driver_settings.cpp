// The driver's account and security settings: the account settings the security sheet sends
// (the biometric flag, and the second factor when it is set up there) and the driver's login
// history. The driver is always the one the bearer token names: an id in the path that is not
// the token's (its account id, user name or e-mail) is refused with 403, and a `userId` in a
// body must be the token's too when it is given.
//
// The account settings are kept per account (`driverAccountSettings`): a save changes only the
// keys it carries. A `twoFactorCode` of 8 digits with `twoFactorEnabled` true becomes the
// account's static code (kept only as a salted hash, never in the settings); a save without a
// code, or with the flag false, leaves the second factor as it is, so switching biometrics on
// a device that could not read the status never turns the second factor off.
//
// The seed (`driverLoginHistory`, by account id) gives each driver sign-ins from several kinds
// of client, their ages (`minutesAgo`) turned into times when listed, so they stay recent.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QDateTime>
#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString driverSettingsObject = u"driverAccountSettings"_s;
const QString driverHistoryObject = u"driverLoginHistory"_s;

bool isDriverAccount(const QJsonObject &account)
{
    return account.value("userType"_L1).toString() == "Driver"_L1;
}

bool isSecondFactorCode(const QString &code)
{
    return code.size() == 8 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The signed-in driver, or the answer to send instead.
struct SettingsCaller {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};
SettingsCaller signedInDriver(const FakeRequest &request, const DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (!isDriverAccount(*caller.account))
        return {std::nullopt, Dev::failure(403, u"Only drivers have these settings"_s)};
    return {caller.account, {}};
}

bool namesAccount(const QString &identity, const QJsonObject &account)
{
    return !identity.isEmpty()
        && (identity == Dev::accountIdText(account)
            || identity.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0
            || identity.compare(account.value("email"_L1).toString(), Qt::CaseInsensitive) == 0);
}

FakeResponse saveAccountSettings(const FakeRequest &request, DevSeed &seed)
{
    const SettingsCaller caller = signedInDriver(request, seed);
    if (!caller.account)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QJsonValue userId = body.value("userId"_L1);
    if (!userId.isUndefined() && !userId.isNull() && Dev::idText(userId) != Dev::accountIdText(*caller.account))
        return Dev::failure(403, u"Forbidden"_s);
    const QJsonValue settingsValue = body.value("settings"_L1);
    if (!settingsValue.isObject())
        return Dev::failure(400, u"settings must be an object"_s);
    const QJsonObject settings = settingsValue.toObject();
    for (QLatin1StringView flag : {"biometricEnabled"_L1, "twoFactorEnabled"_L1}) {
        if (settings.contains(flag) && !settings.value(flag).isBool())
            return Dev::failure(400, QString(flag) + u" must be true or false"_s);
    }
    if (settings.contains("updatedAt"_L1) && !settings.value("updatedAt"_L1).isString())
        return Dev::failure(400, u"updatedAt must be a text"_s);
    const QJsonValue code = settings.value("twoFactorCode"_L1);
    const bool settingUp = settings.value("twoFactorEnabled"_L1) == QJsonValue(true) && code.isString();
    if (settingUp && !isSecondFactorCode(code.toString()))
        return Dev::failure(400, u"twoFactorCode must be exactly 8 digits"_s);

    const QString id = Dev::accountIdText(*caller.account);
    QJsonObject stored = seed.object(driverSettingsObject).value(id).toObject();
    for (QLatin1StringView key : {"biometricEnabled"_L1, "updatedAt"_L1}) {
        if (settings.contains(key))
            stored.insert(key, settings.value(key));
    }
    if (settingUp) {
        QJsonObject account = *caller.account;
        QJsonObject twoFactor = account.value("twoFactor"_L1).toObject();
        twoFactor.insert(u"staticCode"_s, DevSeed::hashOf(code.toString()));
        account.insert(u"twoFactor"_s, twoFactor);
        seed.replaceAccount(account);
    }
    const QJsonObject twoFactor = settingUp ? QJsonObject{{u"staticCode"_s, true}}
                                            : caller.account->value("twoFactor"_L1).toObject();
    stored.insert(u"twoFactorEnabled"_s, twoFactor.value("staticCode"_L1).isObject() || settingUp
                                              || twoFactor.value("emailCode"_L1).toBool());
    seed.objectRef(driverSettingsObject).insert(id, stored);
    return Dev::success({{u"message"_s, u"Account settings updated"_s}, {u"data"_s, stored}});
}

FakeResponse driverLoginHistory(const FakeRequest &request, DevSeed &seed)
{
    const SettingsCaller caller = signedInDriver(request, seed);
    if (!caller.account)
        return caller.refusal;
    if (!namesAccount(request.params.value(u"id"_s), *caller.account))
        return Dev::failure(403, u"Forbidden"_s);
    const QString id = Dev::accountIdText(*caller.account);
    QJsonObject &all = seed.objectRef(driverHistoryObject);
    QJsonArray history = all.value(id).toArray();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < history.size(); ++i) {
        QJsonObject entry = history.at(i).toObject();
        if (entry.contains("minutesAgo"_L1)) {
            entry.insert(u"loginTime"_s, Dev::isoUtc(now.addSecs(-60 * entry.take(u"minutesAgo"_s).toInteger())));
            entry.insert(u"username"_s, caller.account->value("username"_L1));
            history.replace(i, entry);
        }
    }
    all.insert(id, history);
    return Dev::success({{u"data"_s, history}});
}

const DevRouteGroup driverSettings(u"driver_settings"_s, [] {
    return QList<DevRoute>{
        {"PATCH", u"/api/driver/account-settings"_s, saveAccountSettings},
        {"GET", u"/api/driver/:id/login-history"_s, driverLoginHistory},
    };
});

} // namespace
