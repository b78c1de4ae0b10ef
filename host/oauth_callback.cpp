#include "oauth_callback.h"

#include "platform/method_channel.h"

#include <QUrl>

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), up to the first ":". QUrl lower-cases
// schemes, so the comparison has to look at the text as it came.
std::optional<QString> schemeOf(const QString &url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = url.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other))
            return std::nullopt;
    }
    return url.left(colon);
}

} // namespace

namespace {

// The value of the first item called `name` of a "penvira-business" URL's query; nothing when
// there is none or when that first item has no "=" (a later one is not looked at). Items split
// at "&", name and value at the first "="; both percent-decoded once, "+" kept.
std::optional<QString> firstQueryItem(const QString &url, QStringView name)
{
    if (schemeOf(url) != QLatin1String(oauthCallbackScheme))
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.hasQuery())
        return std::nullopt;
    const QString query = parsed.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8()) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> oauthCodeFromUrl(const QString &url)
{
    return firstQueryItem(url, u"code");
}

std::optional<QVariantMap> oauthCallbackArguments(const QString &url)
{
    const std::optional<QString> code = oauthCodeFromUrl(url);
    if (!code)
        return std::nullopt;
    QVariantMap arguments{{QStringLiteral("code"), *code}};
    if (const std::optional<QString> state = firstQueryItem(url, u"state"))
        arguments.insert(QStringLiteral("state"), *state);
    return arguments;
}

void forwardOAuthCallbacks(const QStringList &urls, const QWidget *mainWindow)
{
    for (const QString &url : urls) {
        const std::optional<QVariantMap> arguments = oauthCallbackArguments(url);
        if (!arguments || mainWindow == nullptr)
            continue;
        // A channel object per URL; nobody answers.
        MethodChannel(QString::fromLatin1(oauthCallbackChannel)).invokeMethod(QStringLiteral("onCode"), *arguments);
    }
}
