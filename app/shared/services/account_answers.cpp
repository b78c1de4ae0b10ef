/*
 * Turns the replies to a password change and an account deletion into a verdict with a localized
 * banner text. Each reader looks at the transport error first, then at status and body, and
 * returns at the first check that decides; a success leaves the banner empty. The two deletion
 * readers differ on silence: one accepts a 2xx reply that does not mention `success`, the other
 * refuses it.
 */
#include "shared/services/account_answers.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The reply's `message` when it has a text one.
std::optional<QString> accountReplyMessage(const std::optional<QJsonObject> &body)
{
    // Taking an optional lets confirmedDeletionAnswer pass on a body that could not be parsed. A
    // message of blanks counts as none; any other is returned untrimmed.
    if (!body)
        return std::nullopt;
    const std::optional<QString> message = Json::string(*body, {u"message"});
    if (!message || message->trimmed().isEmpty())
        return std::nullopt;
    return message;
}

} // namespace

namespace SecurityRules {

PasswordChangeAnswer passwordChangeAnswer(const HttpResponse &response)
{
    if (!response.errorText.isEmpty())
        return {false, localizedText(u"errorChangingPassword", u"Error changing password"_s) + u": "_s + response.errorText};
    if (response.status != 200)
        return {false, localizedText(u"failedToChangePasswordRetry", u"Failed to change password. Please try again."_s)};
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        return {false, localizedText(u"errorChangingPassword", u"Error changing password"_s)
                           + u": the reply is not a JSON object"_s};
    // Only a JSON true matches: the text "true", the number 1 and a missing key all compare
    // unequal.
    if (body->value("success"_L1) == QJsonValue(true))
        return {true, {}};
    return {false, accountReplyMessage(body).value_or(localizedText(u"failedToChangePassword", u"Failed to change password"_s))};
}

DeletionAnswer deletionAnswer(const HttpResponse &response)
{
    if (!response.errorText.isEmpty())
        return {false, localizedText(u"errorDeletingAccount", u"Error deleting account"_s) + u": "_s + response.errorText};
    // 401 and 404 come before isOk, which is false for both and would give them the general text.
    if (response.status == 401)
        return {false, localizedText(u"incorrectPassword", u"Incorrect password. Please try again."_s)};
    if (response.status == 404)
        return {false, localizedText(u"userNotFound", u"User not found. Please contact support."_s)};
    if (!response.isOk())
        return {false, localizedText(u"failedDeleteAccount", u"Failed to delete account. Please try again."_s)};
    // Has to precede jsonObject, which finds no object in an empty body; a 204 without content
    // therefore counts as deleted.
    if (response.body.trimmed().isEmpty())
        return {true, {}};
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        return {false, localizedText(u"errorDeletingAccount", u"Error deleting account"_s)
                           + u": the reply is not a JSON object"_s};
    // An absent key would compare unequal to true, hence the separate test: {} means deleted,
    // {"success": null} does not.
    if (!body->contains("success"_L1) || body->value("success"_L1) == QJsonValue(true))
        return {true, {}};
    return {false, accountReplyMessage(body).value_or(localizedText(u"failedToDeleteAccount", u"Failed to delete account"_s))};
}

DeletionAnswer confirmedDeletionAnswer(const HttpResponse &response)
{
    if (!response.errorText.isEmpty())
        return {false, localizedText(u"failedToDeleteAccountTryAgain", u"Failed to delete account. Please try again."_s)};
    // Read whatever the status, so a 403 with a `message` shows that text, where deletionAnswer
    // shows a fixed one.
    const std::optional<QJsonObject> body = response.jsonObject();
    if (response.status == 200 && body && body->value("success"_L1) == QJsonValue(true))
        return {true, {}};
    return {false, accountReplyMessage(body).value_or(localizedText(u"failedToDeleteAccount", u"Failed to delete account"_s))};
}

} // namespace SecurityRules
