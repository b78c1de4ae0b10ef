/*
 * Sorts a backend answer into a `Reply` and picks the sentence the merchant reads for it. `read`
 * comes first; `failureText` and `createRefusalText` then work on its result, while the remaining
 * functions take a transport reason, a body or a picture directly. Nothing is kept between calls.
 */
#include "modules/ravevidi/account/group_rules.h"

#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "shared/services/app_localizations.h"


using namespace Qt::Literals::StringLiterals;

namespace GroupRules {

// A 200 with `"success": false` is not ok; a missing `success`, or one that is not a JSON boolean,
// refuses nothing. An empty body is not unreadable. `ok` ignores `bodyUnreadable`, so a 200
// carrying HTML sets both, and callers have to look at each.
Reply read(const HttpResponse &response)
{
    Reply reply;
    reply.status = response.status;
    if (!response.errorText.isEmpty()) {
        reply.transportError = response.errorText;
        return reply;
    }
    reply.body = response.jsonObject();
    reply.bodyUnreadable = !reply.body && !response.body.trimmed().isEmpty();
    const bool refusedInBody = reply.body && reply.body->value("success"_L1) == QJsonValue(false);
    reply.ok = response.status >= 200 && response.status < 300 && !refusedInBody;
    return reply;
}

QString failureText(const Reply &reply, Json::Names keys, const QString &fallback, const QString &errorPrefix)
{
    // Tested first, because `read` stops at a transport error and fills in nothing after it.
    if (!reply.transportError.isEmpty())
        return errorPrefix + u": "_s + reply.transportError;
    if (reply.bodyUnreadable)
        return errorPrefix + u": the answer is not JSON (status "_s + QString::number(reply.status) + u')';
    if (reply.body) {
        if (const std::optional<QString> message = Json::string(*reply.body, keys); message && !message->isEmpty())
            return *message;
    }
    return fallback;
}

namespace {

// Case-sensitive: "TLS" matches, "tls" does not.
bool namesDatabaseLink(const QString &text)
{
    return text.contains("TLS"_L1) || text.contains("servername"_L1);
}

} // namespace

QString createRefusalText(const Reply &reply)
{
    const QString serverError = localizedText(u"serverError", u"Server error. Please try again later."_s);
    if (reply.bodyUnreadable)
        return serverError;
    QString text = localizedText(u"failedToCreateGroup", u"Failed to create group"_s);
    if (reply.body) {
        const QJsonValue error = reply.body->value("error"_L1);
        if (!error.isUndefined() && !error.isNull()) {
            // An object or number under `error` has no text fit for a banner, so the general
            // server error stands in.
            if (!error.isString())
                return serverError;
            // An empty text says nothing: the banner keeps its own words.
            if (!error.toString().isEmpty())
                text = error.toString();
        }
    }
    if (namesDatabaseLink(text))
        text = localizedText(u"databaseConnectionError", u"Database connection error. Please try again or contact support."_s);
    return text;
}

QString createTransportText(const QString &reason)
{
    // The raw reason only selects the sentence and is never shown.
    if (namesDatabaseLink(reason))
        return localizedText(u"databaseContactSupport", u"Database connection error. Please contact support."_s);
    return localizedText(u"networkError", u"Network error. Please check your connection and try again."_s);
}

QString joinedText(const std::optional<QJsonObject> &body)
{
    const std::optional<QString> name = body ? Json::text(*body, {u"groupName"}) : std::nullopt;
    // A name of blanks counts as none, which avoids empty quotes in the banner.
    if (!name || name->trimmed().isEmpty())
        return localizedText(u"successfullyJoinedGroup", u"Successfully joined group"_s);
    return u"Successfully joined group \""_s + *name + u"\"!"_s;
}

// An empty result means accepted. A picture of exactly the limit passes, and an oversized file is
// refused for its size before its type is looked at.
QString imageRefusal(const QByteArray &picture)
{
    if (picture.size() > maxGroupImageBytes)
        return u"Image size must be less than 5MB"_s;
    if (RavevidiAccountPageState::imageSubtype(picture).isEmpty())
        return localizedText(u"failedSelectImage", u"Failed to select image"_s) + u": "_s
            + localizedText(u"imageFormats", u"JPG, PNG or GIF • Max 5MB"_s);
    return {};
}

} // namespace GroupRules
