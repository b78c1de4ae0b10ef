/*
 * Makes the state value and the authorization URL for a Google sign-in, and reads what comes back,
 * first from the callback URL and then from the backend's answer. The functions keep nothing
 * between calls: a caller passes the text from generateRandomString() to authorizationUrl() and
 * can compare it with the state that readCallback() returns. isAllowedAddress() decides on both
 * the endpoint and the redirect page before a URL is built.
 */
#include "auth/google_sign_in.h"

#include "config/api_config.h"
#include "config/sign_in_config.h"
#include "core/json/json_fields.h"
#include "deploy_settings.h"

#include <QRandomGenerator>
#include <QStringList>

#include <utility>

namespace {

std::optional<QString> nonEmpty(std::optional<QString> value)
{
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QString GoogleSignIn::generateRandomString()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    text.reserve(32);
    // bounded(62) yields 0 to 61, which covers the 62 characters and leaves out the array's
    // closing null.
    for (int i = 0; i < 32; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return text;
}

bool GoogleSignIn::isAllowedAddress(const QUrl &url, bool developmentBuild)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain HTTP to this machine, for the development server's stand-ins.
    const QUrl origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Path, query and fragment are cut off first, so the answer does not depend on which page of
    // the origin is named. Outside a development build the origin is not even looked up.
    return developmentBuild && ApiConfig::isAllowedBackendOrigin(origin.toString());
}

std::optional<QUrl> GoogleSignIn::authorizationUrl(const QString &state)
{
    QUrl url = SignInConfig::oauthAuthorizationEndpoint();
    const QString redirect = SignInConfig::oauthRedirectUri();
    if (!isAllowedAddress(url, deploy::developmentBuild) || !isAllowedAddress(QUrl(redirect), deploy::developmentBuild))
        return std::nullopt;
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("client_id"), SignInConfig::oauthClientId()},
        {QStringLiteral("redirect_uri"), redirect},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("state"), state},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    };
    QStringList query;
    // Values are encoded one by one before joining, so a "&" inside one cannot split the query;
    // the blanks in the scope become "%20".
    for (const auto &[key, value] : items)
        query << key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    // Replaces a query the configured endpoint may already carry.
    url.setQuery(query.join(u'&'), QUrl::StrictMode);
    return url;
}

GoogleSignIn::Callback GoogleSignIn::readCallback(const QUrl &url)
{
    Callback callback;
    bool seen[3] = {false, false, false};
    // Items split at "&", name and value at the first "="; the first item of a name decides.
    for (const QString &item : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        const int index = name == u"code" ? 0 : name == u"state" ? 1 : name == u"error" ? 2 : -1;
        // The exchange marks a name as seen even when its item has no value, so "code=&code=abc"
        // leaves the code absent instead of taking the second one.
        if (index < 0 || std::exchange(seen[index], true))
            continue;
        std::optional<QString> &slot = index == 0 ? callback.code : index == 1 ? callback.state : callback.error;
        // Decoding comes after the splitting, so an encoded separator stays part of the value:
        // "code=a%3Db" gives "a=b".
        if (equals > 0)
            slot = nonEmpty(QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return callback;
}

GoogleSignIn::AnsweredUser GoogleSignIn::readUser(const QJsonObject &user)
{
    AnsweredUser answered;
    answered.id = Json::text(user, {u"id"}).value_or(Json::text(user, {u"username"}).value_or(QString()));
    answered.email = Json::string(user, {u"email"}).value_or(QString());
    answered.name = Json::string(user, {u"name"}).value_or(QString());
    if (answered.name.isEmpty()) {
        // Trimming removes the blank that a missing part leaves: "Doe" as last name alone gives
        // "Doe", and with both parts absent the name stays empty.
        answered.name = (Json::string(user, {u"firstname"}).value_or(QString()) + u' '
                         + Json::string(user, {u"lastname"}).value_or(QString()))
                            .trimmed();
    }
    return answered;
}
