// The merchant account: the signed-in merchant's profile, its changes, the business logo and
// the token refresh. The merchant is always the one the bearer token names; a `userId` or
// `email` in a body is never read. The seed gives each merchant's business details
// (`merchantProfiles`, by account id): demo-merchant is fully verified, demo-static has a
// complete business profile without a payment setup, demo-mail and demo-both have neither.
#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype maxLogoBytes = 5 * 1048576;
constexpr qsizetype maxTextLength = 2000;

// What a merchant's profile holds beyond the account: the seed's details and every change.
QJsonObject detailsOf(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(u"merchantProfiles"_s).value(Dev::accountIdText(account)).toObject();
}

void store(DevSeed &seed, const QJsonObject &account, const QJsonObject &profile)
{
    seed.objectRef(u"merchantProfiles"_s).insert(Dev::accountIdText(account), profile);
}

// The profile as `GET /api/users/profile` answers it.
QJsonObject userOf(const DevSeed &seed, const QJsonObject &account)
{
    QJsonObject user = DevSeed::publicAccount(account);
    user.remove(u"emailVerified"_s);
    const QJsonObject details = detailsOf(seed, account);
    for (auto it = details.begin(); it != details.end(); ++it)
        user.insert(it.key(), it.value());
    // Whether the second factor is on, never the code itself.
    const bool twoFactor = account.value("twoFactor"_L1).toObject().contains("staticCode"_L1);
    user.insert(u"has_2fa_enabled"_s, twoFactor ? 1 : 0);
    user.insert(u"isRavevidi"_s, account.value("userType"_L1).toString() == "Ravevidi"_L1);
    return user;
}

FakeResponse profile(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    return Dev::success({{u"user"_s, userOf(seed, *caller.account)}});
}

enum class FieldKind { text, flag, nullableText };

// The fields a merchant may change, and what each must hold.
const QHash<QString, FieldKind> &editableFields()
{
    static const QHash<QString, FieldKind> fields{
        {u"firstname"_s, FieldKind::text},           {u"lastname"_s, FieldKind::text},
        {u"email"_s, FieldKind::text},               {u"phone"_s, FieldKind::text},
        {u"birthdate"_s, FieldKind::text},           {u"ravevidiName"_s, FieldKind::text},
        {u"ravevidiDescription"_s, FieldKind::text}, {u"ravevidiWebsite"_s, FieldKind::text},
        {u"ravevidiAddress"_s, FieldKind::text},     {u"ravevidi_country"_s, FieldKind::text},
        {u"ravevidi_size"_s, FieldKind::text},       {u"payout_schedule"_s, FieldKind::text},
        {u"showPhone"_s, FieldKind::flag},           {u"showRavevidiEmail"_s, FieldKind::flag},
        {u"showRavevidiCompany"_s, FieldKind::flag}, {u"showRavevidiSize"_s, FieldKind::flag},
        {u"showRavevidiCountry"_s, FieldKind::flag}, {u"notifications_login"_s, FieldKind::flag},
        {u"notifications_newsletter"_s, FieldKind::flag}, {u"biometric_enabled"_s, FieldKind::flag},
        {u"profilePic"_s, FieldKind::nullableText},
    };
    return fields;
}

bool fits(FieldKind kind, const QJsonValue &value)
{
    switch (kind) {
    case FieldKind::flag:
        return value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1);
    case FieldKind::nullableText:
        if (value.isNull())
            return true;
        [[fallthrough]];
    case FieldKind::text:
        return value.isString() && value.toString().size() <= maxTextLength;
    }
    return false;
}

// The second factor off, as `PUT /api/user-settings` turns it off: both answer alike after.
void dropStaticCode(DevSeed &seed, const QJsonObject &account)
{
    QJsonArray &accounts = seed.accounts();
    const qsizetype index = DevSeed::indexOf(accounts, account.value("id"_L1).toVariant().toString());
    if (index < 0)
        return;
    QJsonObject stored = accounts.at(index).toObject();
    QJsonObject twoFactor = stored.value("twoFactor"_L1).toObject();
    twoFactor.remove(u"staticCode"_s);
    stored.insert(u"twoFactor"_s, twoFactor);
    accounts.replace(index, stored);
}

FakeResponse updateProfile(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonValue parsed = request.json();
    if (!parsed.isObject())
        return Dev::failure(400, u"The body must be a JSON object"_s);
    QJsonObject details = detailsOf(seed, *caller.account);
    const QJsonObject body = parsed.toObject();
    bool secondFactorOff = false;
    for (auto it = body.begin(); it != body.end(); ++it) {
        // The merchant is the token's; the second factor has its own request.
        if (it.key() == "userId"_L1)
            continue;
        // The profile may switch the second factor off (flag 0, code none), never on: a code
        // is set only through the second-factor settings, which keep it hashed.
        if (it.key() == "has_2fa_enabled"_L1 || it.key() == "twofa"_L1) {
            const bool off = it.key() == "twofa"_L1 ? it.value().isNull()
                                                   : it.value().isDouble() && it.value().toDouble() == 0;
            if (!off)
                return Dev::failure(400, u"The second factor is turned on through /api/user-settings"_s);
            secondFactorOff = true;
            continue;
        }
        const auto kind = editableFields().constFind(it.key());
        if (kind == editableFields().cend())
            return Dev::failure(400, it.key() + u" cannot be changed here"_s);
        if (!fits(*kind, it.value()))
            return Dev::failure(400, u"Invalid value for "_s + it.key());
        details.insert(it.key(), it.value());
    }
    store(seed, *caller.account, details);
    if (secondFactorOff)
        dropStaticCode(seed, *caller.account);
    return Dev::success({{u"message"_s, u"Profile updated"_s}});
}

FakeResponse refreshToken(const FakeRequest &request, DevSeed &seed)
{
    // Only a valid session may ask for a new token, and only for itself: the new token stays in
    // the same session, so ending it ends both.
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString session = DevSession::sessionOf(request, seed).value_or(QString());
    return Dev::success({{u"token"_s, DevSession::renewToken(seed, *caller.account, session)}});
}

FakeResponse uploadLogo(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QList<FakePart> parts = request.parts();
    const auto logo = std::find_if(parts.begin(), parts.end(), [](const FakePart &part) {
        return part.name == "ravevidiLogo"_L1 && !part.fileName.isNull();
    });
    if (logo == parts.end())
        return Dev::failure(400, u"No ravevidiLogo file"_s);
    if (logo->data.size() > maxLogoBytes)
        return Dev::failure(413, u"The logo must be at most 5 MB"_s);
    // The content decides; the part's own name and type are not trusted.
    const QString type = Dev::pictureType(logo->data);
    if (type.isEmpty())
        return Dev::failure(400, u"The logo must be a JPEG, PNG, GIF or WebP picture"_s);

    QJsonObject &logos = seed.objectRef(u"merchantLogos"_s);
    const QString file = Dev::accountIdText(*caller.account) + u'-' + QString::number(logos.size() + 1) + u'.' + type.mid(6);
    logos.insert(file, QString::fromLatin1(logo->data.toBase64()));
    const QString path = u"/uploads/merchant-logos/"_s + file;
    QJsonObject details = detailsOf(seed, *caller.account);
    details.insert(u"profilePic"_s, path);
    store(seed, *caller.account, details);
    return Dev::success({{u"imageUrl"_s, path}, {u"message"_s, u"Logo uploaded"_s}});
}

FakeResponse logoFile(const FakeRequest &request, DevSeed &seed)
{
    const QString file = request.params.value(u"file"_s);
    const QJsonValue stored = seed.object(u"merchantLogos"_s).value(file);
    if (!stored.isString())
        return FakeResponse::raw(404, "Not found", "text/plain");
    const QByteArray data = QByteArray::fromBase64(stored.toString().toLatin1());
    return FakeResponse::raw(200, data, Dev::pictureType(data).toLatin1());
}

const DevRouteGroup merchantAccount(u"merchant_account"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/users/profile"_s, profile},
        {"PUT", u"/api/ravevidi/profile"_s, updateProfile},
        {"POST", u"/api/auth/refresh-token"_s, refreshToken},
        {"POST", u"/api/ravevidi/upload-logo"_s, uploadLogo},
        {"GET", u"/uploads/merchant-logos/:file"_s, logoFile},
    };
});

} // namespace
