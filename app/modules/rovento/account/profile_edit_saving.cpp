/*
 * Sends the profile editor's result to the backend and folds the accepted answer into the page's
 * user map. save() takes the driver's identity from that map and builds the body before it first
 * suspends, then waits twice, for the stored token and for the reply, and checks after each wait
 * that page and requester still exist. The reply is judged from the outside in: transport, status,
 * JSON, `success`, shape of `data`. The map is written only after that whole chain has passed, so
 * a failure leaves it as it was.
 */
#include "modules/rovento/account/profile_edit_saving.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "modules/rovento/account/account_page_state.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The editor waits for the answer with everything typed: it must not wait for ever.
constexpr std::chrono::seconds saveTimeout{30};

// Drives the request body, the copy of the typed values and the merge of the reply alike.
// `address` is handled apart because it is an object, not a text.
const QStringView savedPersonalKeys[] = {u"firstName", u"lastName", u"email", u"phone", u"dateOfBirth"};
const QStringView savedDocumentKeys[] = {u"front_id_image_url", u"back_id_image_url", u"license_front_image_url",
                                         u"license_back_image_url"};

QString failedToUpdate()
{
    return localizedText(u"failedToUpdateProfile", u"Failed to update profile"_s);
}

// For transport errors and replies that cannot be used; a refusal by the backend starts with
// failedToUpdate() instead.
QString errorUpdating(const QString &description)
{
    return localizedText(u"errorUpdatingProfile", u"Error updating profile"_s) + u": "_s + description;
}

} // namespace

ProfileEditSaving::ProfileEditSaving(RoventoAccountPageState &page) : QObject(&page), m_page(page) {}

std::optional<QJsonValue> ProfileEditSaving::identityOf(const QJsonObject &data)
{
    for (QStringView key : {u"username", u"email", u"user_id", u"userId", u"id"}) {
        const QJsonValue value = data.value(key);
        // The value keeps its JSON type: a numeric `id` is returned as a number, not as text.
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return std::nullopt;
}

Json::Ordered ProfileEditSaving::requestBody(const QJsonValue &userId, const QJsonObject &result)
{
    Json::Ordered body{{u"userId"_s, userId}};
    // A value without a text form goes out as an empty string, so these five keys are in every
    // body.
    for (QStringView key : savedPersonalKeys)
        body.insert(key.toString(), Json::asText(result.value(key)).value_or(QString()));
    body.insert(u"address"_s, result.value("address"_L1).toObject());
    for (QStringView key : savedDocumentKeys) {
        const std::optional<QString> url = Json::string(result, {key});
        if (url && !url->isEmpty())
            body.insert(key.toString(), *url);
    }
    return body;
}

QCoro::Task<ProfileSaveOutcome> ProfileEditSaving::save(QJsonObject result, QPointer<QObject> requester)
{
    // Page and editor can both be destroyed while this coroutine is suspended, so from here on the
    // page is reached through this guarded pointer and not through m_page.
    QPointer<RoventoAccountPageState> page(&m_page);
    // Without a user map the outcome is not ok and has an empty message, and no banner is shown.
    if (!page->_userData)
        co_return {};
    const std::optional<QJsonValue> identity = identityOf(page->_userData->json());
    if (!identity) {
        const QString message = localizedText(u"errorNoUserIdFound", u"Error: No user ID found"_s);
        emit page->notice(NotificationType::error, message);
        co_return {false, message};
    }
    const Json::Ordered body = requestBody(*identity, result);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // Gone before the request was made: nothing is sent at all.
    if (!page || !requester)
        co_return {};
    const HttpResponse response =
        co_await BackendApi::send("PATCH", u"/api/driver/update-profile"_s, token, body, Platform::clock().scaled(saveTimeout));
    consoleLine(u"📝 [DriverAccount] Profile update: "_s + response.statusText());
    // The editor is gone: the driver dropped the change, so nothing of it is written or shown.
    if (!page || !requester)
        co_return {};

    ProfileSaveOutcome outcome;
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (!response.errorText.isEmpty()) {
        outcome.message = errorUpdating(response.errorText);
    } else if (response.status != 200) {
        // A 422 whose body holds the message "Phone invalid" reads "Failed to update profile:
        // Phone invalid"; without a usable body the first part stands alone.
        const std::optional<QString> reason = reply ? Json::string(*reply, {u"message", u"error"}) : std::nullopt;
        outcome.message = failedToUpdate() + (reason && !reason->isEmpty() ? u": "_s + *reason : QString());
    } else if (!reply) {
        outcome.message = errorUpdating(u"the reply is not a JSON object"_s);
    } else if (reply->value("success"_L1) != QJsonValue(true)) {
        // Only the JSON value true counts as success; a missing key, the text "true" or the number
        // 1 ends up here.
        const std::optional<QString> reason = Json::string(*reply, {u"message", u"error"});
        outcome.message = failedToUpdate() + (reason && !reason->isEmpty() ? u": "_s + *reason : QString());
    } else if (reply->contains("data"_L1) && !reply->value("data"_L1).isObject() && !reply->value("data"_L1).isNull()) {
        outcome.message = errorUpdating(u"its data is not an object"_s);
    } else {
        outcome.ok = true;
        outcome.message = localizedText(u"profileUpdatedSuccessfully", u"Profile updated successfully!"_s);
    }
    if (!outcome.ok) {
        emit page->notice(NotificationType::error, outcome.message);
        co_return outcome;
    }
    // Asked again because the map may have been dropped during the wait; the success banner below
    // appears either way.
    if (page->_userData) {
        // The typed values go in first and the reply's after them, so the backend has the last
        // word: "ann" typed and "Ann" answered leaves "Ann".
        for (QStringView key : savedPersonalKeys)
            page->_userData->insert(key.toString(), result.value(key));
        page->_userData->insert(u"address"_s, result.value("address"_L1));
        // Only what the reply holds replaces an entry.
        const QJsonObject data = reply->value("data"_L1).toObject();
        for (QStringView key : savedPersonalKeys) {
            if (Json::string(data, {key}))
                page->_userData->insert(key.toString(), data.value(key));
        }
        if (data.value("address"_L1).isObject())
            page->_userData->insert(u"address"_s, data.value("address"_L1));
        // Document addresses come from the reply alone; those in `result` are not copied into the
        // map.
        for (QStringView key : savedDocumentKeys) {
            if (Json::string(data, {key}))
                page->_userData->insert(key.toString(), data.value(key));
        }
        emit page->changed();
    }
    emit page->notice(NotificationType::success, outcome.message);
    co_return outcome;
}

void RoventoAccountPageState::_saveProfileEdit(const QJsonObject &result)
{
    // The returned task is dropped, but a QCoro task starts at once and runs on without its
    // handle. The page is its own requester here.
    part<ProfileEditSaving>().save(result, this);
}

QCoro::Task<void> RoventoAccountPageState::_updateProfileInDatabase(QJsonObject result)
{
    // The outcome is not passed on; the caller learns only that the save has ended.
    co_await part<ProfileEditSaving>().save(std::move(result), this);
}
