/*
 * Sends the vehicle requests and turns each reply into an outcome the callers can act on without
 * seeing HTTP. Every request first awaits the stored token, then goes out under the same scaled
 * time limit. Replies are judged in a fixed order: transport error, then status, then body, and
 * the first problem decides the failure text. A refusal, meaning a 200 whose body denies success,
 * is flagged apart from the other failures. resolveUserId sends nothing; it only picks the id that
 * list and the save file vehicles under.
 */
#include "modules/rovento/vehicles/vehicle_requests.h"

#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/backend_api.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString vehicleFallbackUser = u"temp-user"_s;

std::chrono::milliseconds vehicleRequestLimit()
{
    return Platform::clock().scaled(VehicleRequests::requestTimeout);
}

// Blank text and the fallback user both count as no id. Trimming serves the test only, so callers
// get the id exactly as it was stored, and the comparison with the fallback is exact.
bool usableVehicleUser(const std::optional<QString> &id)
{
    return id && !id->trimmed().isEmpty() && *id != vehicleFallbackUser;
}

// A save's answer: 200 and `success` true; its `message` is the reason otherwise.
VehicleRequests::Outcome judgeVehicleSave(const HttpResponse &response)
{
    VehicleRequests::Outcome outcome;
    outcome.status = response.status;
    // Comes before the status test so that the transport's own reason is reported instead of a
    // bare status number.
    if (!response.errorText.isEmpty()) {
        outcome.failure = response.errorText;
        return outcome;
    }
    if (response.status != 200) {
        outcome.failure = u"Exception: Failed to save vehicle: "_s + QString::number(response.status);
        return outcome;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        outcome.failure = u"FormatException: Unexpected answer"_s;
        return outcome;
    }
    if (Json::boolean(*body, {u"success"}) == true) {
        outcome.ok = true;
        return outcome;
    }
    // Reached when `success` is false and also when it is missing, since only true was accepted
    // above. Without a `message` the text ends after the prefix, but it is never empty, which the
    // save relies on to tell failure from success.
    outcome.refused = true;
    outcome.failure = u"Exception: API returned error: "_s + Json::text(*body, {u"message"}).value_or(QString());
    return outcome;
}

} // namespace

namespace VehicleRequests {

// The first usable id wins: the `rovento_username` preference, then the user data, then the
// `username` preference. The order matters because vehicles are listed and saved under the result;
// a different order could show a driver another list.
std::optional<QString> resolveUserId(const PreferenceStore &preferences, const std::optional<QJsonObject> &userData)
{
    if (const std::optional<QString> stored = preferences.string(u"rovento_username"_s); usableVehicleUser(stored))
        return stored;
    if (userData) {
        const std::optional<QString> name = Json::text(*userData, {u"username"});
        // A name with a space is not taken as an id: with `username` "A B" and `user_id` "17" the
        // result is "17". The two preferences are not held to this rule.
        if (usableVehicleUser(name) && !name->contains(u' '))
            return name;
        for (QStringView key : {u"user_id", u"userId", u"id"}) {
            if (const std::optional<QString> id = Json::text(*userData, {key}); usableVehicleUser(id))
                return id;
        }
    }
    if (const std::optional<QString> name = preferences.string(u"username"_s); usableVehicleUser(name))
        return name;
    return std::nullopt;
}

// The id is taken by value because the coroutine suspends before using it, and a reference could
// outlive the caller's string.
QCoro::Task<ListOutcome> list(QString userId)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/vehicles/"_s + Http::segment(userId), token,
                                                          vehicleRequestLimit());
    ListOutcome outcome;
    // Each failure returns the untouched outcome, with ok not set and no reason given, so callers
    // can tell that the list failed but not why.
    if (response.status != 200 || !response.errorText.isEmpty())
        co_return outcome;
    const std::optional<QJsonObject> body = response.jsonObject();
    // A reply without a `vehicles` array counts as failed and not as an empty list.
    if (!body || Json::boolean(*body, {u"success"}) != true || !Json::array(*body, {u"vehicles"}))
        co_return outcome;
    outcome.ok = true;
    outcome.vehicles = VehicleRecord::listFromReply(*body, false);
    co_return outcome;
}

QCoro::Task<Outcome> create(Json::Ordered body)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // The body is moved into the request, so it must not be read after this call.
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento/vehicle"_s, token, std::move(body),
                                                           vehicleRequestLimit());
    co_return judgeVehicleSave(response);
}

QCoro::Task<Outcome> update(QString vehicleId, Json::Ordered body)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::send("PUT", u"/api/rovento/vehicle/"_s + Http::segment(vehicleId), token, std::move(body),
                                  vehicleRequestLimit());
    co_return judgeVehicleSave(response);
}

// Judges the reply in the same order as a save, but a refusal sets only the flag and leaves the
// failure text empty. _setMainVehicle depends on that flag to end without a notice.
QCoro::Task<Outcome> setPrimary(QString vehicleId)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response = co_await BackendApi::send(
        "PUT", u"/api/rovento/vehicle/"_s + Http::segment(vehicleId) + u"/set-primary"_s, token, std::nullopt,
        vehicleRequestLimit());
    Outcome outcome;
    outcome.status = response.status;
    if (!response.errorText.isEmpty()) {
        outcome.failure = response.errorText;
    } else if (response.status != 200) {
        outcome.failure = u"Exception: Status "_s + QString::number(response.status);
    } else if (const std::optional<QJsonObject> answer = response.jsonObject(); !answer) {
        // A 200 whose body is not a JSON object is a failure here, whereas remove accepts it.
        outcome.failure = u"FormatException: Unexpected answer"_s;
    } else if (Json::boolean(*answer, {u"success"}) == true) {
        outcome.ok = true;
    } else {
        outcome.refused = true;
    }
    co_return outcome;
}

QCoro::Task<Outcome> remove(QString vehicleId)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::send("DELETE", u"/api/rovento/vehicle/"_s + Http::segment(vehicleId), token, std::nullopt,
                                  vehicleRequestLimit());
    Outcome outcome;
    outcome.status = response.status;
    if (!response.errorText.isEmpty()) {
        outcome.failure = response.errorText;
        co_return outcome;
    }
    if (response.status != 200) {
        outcome.failure = u"Exception: Failed to delete vehicle: "_s + QString::number(response.status);
        co_return outcome;
    }
    // A 200 that says `success` false did not delete anything.
    const std::optional<QJsonObject> answer = response.jsonObject();
    // Only an explicit false is a refusal. A 200 with no JSON object, or one without `success`,
    // falls through and counts as deleted, unlike the other calls, which need a true.
    if (answer && Json::boolean(*answer, {u"success"}) == false) {
        outcome.refused = true;
        // The status is used only when the reply has no message: the text is then "Exception:
        // Failed to delete vehicle: 200".
        outcome.failure = u"Exception: "_s
            + Json::text(*answer, {u"message"}).value_or(u"Failed to delete vehicle: "_s + QString::number(response.status));
        co_return outcome;
    }
    outcome.ok = true;
    co_return outcome;
}

} // namespace VehicleRequests
