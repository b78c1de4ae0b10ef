/*
 * Runs the requests behind the join, create and settings sheets and reports their outcome through
 * signals. A typical action checks its preconditions, builds its body before the first suspension,
 * fetches the stored token, sends, and then emits a banner. On success it asks for the sheet to
 * close and has the page's group data refreshed. Closing may delete the state object, so what is
 * needed afterwards is copied to locals first and `self` is tested again before the last banner. A
 * `DriverGroupRequest` in each coroutine keeps the in-flight count right on every way out.
 */
#include "modules/rovento/groups/group_sheet_states.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/groups/driver_groups.h"
#include "platform/clock.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Local wall time without a zone offset, such as "2024-03-05T14:07:09.042".
QString groupSheetLocalTime(const QDateTime &now)
{
    return now.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// The driver's display name for the join and create requests.
QString groupSheetDisplayName(const DriverAccountData &data)
{
    if (data) {
        if (const std::optional<QString> name = data->firstText({u"fullName", u"firstName"}))
            return *name;
    }
    return localizedText(u"unknownUser", u"Unknown User"_s);
}

QString connectionErrorText()
{
    return localizedText(u"networkErrorCheckConnection", u"Network error. Please check your connection."_s);
}

QString connectionErrorTitle()
{
    return localizedText(u"connectionError", u"Connection error"_s);
}

QString errorTitle()
{
    return localizedText(u"error", u"Error"_s);
}

// Draws from 0 to 99999999 and borrows the padding of `joinCodeFrom`, so 4211 becomes "00004211".
// The clock plays no part here.
QString randomJoinCode()
{
    return DriverGroupRules::joinCodeFrom(qint64(QRandomGenerator::system()->bounded(100000000u)));
}

} // namespace

DriverGroupSheetState::DriverGroupSheetState(RoventoAccountPageState *page, DriverAccountData userData, QObject *parent)
    : QObject(parent), m_page(page), m_userData(std::move(userData))
{
}

// --- join -----------------------------------------------------------------------------------

JoinGroupState::JoinGroupState(RoventoAccountPageState *page, DriverAccountData userData, QObject *parent)
    : DriverGroupSheetState(page, std::move(userData), parent)
{
}

// `code` goes out as it stands when this is called; later typing does not change a request already
// built.
Json::Ordered JoinGroupState::requestBody(const QString &id, const QString &name, const QDateTime &now) const
{
    return {{u"joinCode"_s, code}, {u"userId"_s, id}, {u"userName"_s, name}, {u"joinedAt"_s, groupSheetLocalTime(now)}};
}

QCoro::Task<void> JoinGroupState::_joinGroup()
{
    const DriverGroupRequest running;
    QPointer<JoinGroupState> self(this);
    // Stops before any request when the page already lists a group. Without a page this test is
    // skipped and the backend's answer decides.
    if (m_page && !m_page->_userGroups.isEmpty()) {
        emit banner(NotificationType::info,
                    localizedText(u"onlyOneGroupLeaveFirst", u"You can only be in one group at a time. Leave your current group first."_s),
                    std::nullopt);
        co_return;
    }
    // The backend must know who joins, so a missing id ends the attempt here with a banner, while
    // a missing name merely falls back to a placeholder.
    const std::optional<QString> id = m_userData ? m_userData->firstText({u"userId", u"id"}) : std::nullopt;
    if (!id) {
        emit banner(NotificationType::error, u"User ID not available. Please reload the page."_s, errorTitle());
        co_return;
    }
    const Json::Ordered body = requestBody(*id, groupSheetDisplayName(m_userData), Platform::clock().now());
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento-groups/rovento/join"_s, token, body);
    // Logged ahead of the `self` check, as it needs nothing but the response; the outcome is
    // recorded even when the sheet is gone.
    consoleLine(u"👥 [DriverGroups] Join: "_s + response.statusText());
    if (!self)
        co_return;
    const DriverGroupRules::Banner outcome = DriverGroupRules::joinBanner(response);
    if (outcome.success) {
        // Closing the sheet may take this state with it.
        const QPointer<RoventoAccountPageState> page = m_page;
        emit closeRequested();
        // Not awaited: the reload goes on by itself and the success banner does not wait for the
        // new list. The local `page` is used because `m_page` may have gone with this object.
        if (page)
            DriverGroups::of(*page)._loadUserGroups();
        if (self)
            emit banner(NotificationType::success, outcome.message, outcome.title);
        co_return;
    }
    emit banner(NotificationType::error, outcome.message, outcome.title);
}

// --- create ---------------------------------------------------------------------------------

CreateGroupState::CreateGroupState(RoventoAccountPageState *page, DriverAccountData userData, QObject *parent)
    : DriverGroupSheetState(page, std::move(userData), parent)
{
}

// The new group starts with the driver as its sole member and host, which is why `memberCount` is
// 1. Unlike joining, creating does not stop without an id: both id fields then carry a default
// `Json::OrderedValue`. The same applies to the picture when none was uploaded.
Json::Ordered CreateGroupState::requestBody() const
{
    const std::optional<QString> id = m_userData ? m_userData->firstText({u"userId", u"id", u"user_id"}) : std::nullopt;
    const QString hostName = groupSheetDisplayName(m_userData);
    const Json::OrderedValue idValue = id ? Json::OrderedValue(*id) : Json::OrderedValue();
    const QString createdAt = groupSheetLocalTime(Platform::clock().now());
    const QString joinedAt = groupSheetLocalTime(Platform::clock().now());
    Json::OrderedArray members{Json::Ordered{{u"userId"_s, idValue}, {u"userName"_s, hostName}, {u"joinedAt"_s, joinedAt}, {u"isHost"_s, true}}};
    return {{u"name"_s, name.trimmed()},
            {u"joinCode"_s, _code},
            {u"hostName"_s, hostName},
            {u"hostUserId"_s, idValue},
            {u"createdAt"_s, createdAt},
            {u"groupImage"_s, _groupImageUrl ? Json::OrderedValue(*_groupImageUrl) : Json::OrderedValue()},
            {u"memberCount"_s, 1},
            {u"members"_s, members}};
}

// Shows a first code at once, then looks for a free one while `_isGeneratingCode` is set. `_code`
// changes again only at the end, so rejected candidates in between are not shown. If the first is
// taken and the second free, the loop draws once, stops at its second check and publishes the
// second code.
QCoro::Task<void> CreateGroupState::_generateRandomCode()
{
    const DriverGroupRequest running;
    QPointer<CreateGroupState> self(this);
    QString candidate = randomJoinCode();
    _isGeneratingCode = true;
    _code = candidate;
    emit changed();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    for (int checks = 0; checks < DriverGroupRules::maxCodeChecks; ++checks) {
        const HttpResponse response = co_await BackendApi::get(u"/api/rovento-groups/check-code/"_s + Http::segment(candidate),
                                                               token, Platform::clock().scaled(codeCheckTimeout));
        if (!self)
            co_return;
        // A failed or timed-out check also counts as free, so without a connection the loop ends
        // after one request instead of waiting through ten time-outs.
        if (DriverGroupRules::codeIsFree(response))
            break;
        // Taken: the next one is tried, and after the last check shown unchecked (a clash is
        // then the create request's 409).
        candidate = randomJoinCode();
    }
    _isGeneratingCode = false;
    _code = candidate;
    emit changed();
}

// Only reports the failure; a picture chosen or uploaded earlier stays as it is.
void CreateGroupState::pickFailed()
{
    emit banner(NotificationType::error, localizedText(u"failedToPickImageTryAgain", u"Failed to pick image. Please try again."_s),
                errorTitle());
}

// Shows the picture before the upload starts and takes it back if the upload fails. The bytes are
// passed by value because the coroutine still needs them after it has suspended, when the caller's
// copy may be gone.
QCoro::Task<void> CreateGroupState::_uploadGroupImageToServer(QByteArray picture)
{
    const DriverGroupRequest running;
    QPointer<CreateGroupState> self(this);
    _selectedImage = picture;
    _isUploadingImage = true;
    emit changed();
    PreferenceStore &preferences = Platform::preferences();
    // The id comes from the stored preferences, not from `m_userData` as in the join and create
    // requests: `user_id`, else `username`, else an empty text.
    const QString userId = preferences.string(u"user_id"_s).value_or(preferences.string(u"username"_s).value_or(QString()));
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/rovento/group-image"_s);
    request.bearerToken = token.value_or(QString());
    request.parts = {HttpPart{u"userId"_s, userId.toUtf8(), QString(), QByteArray()},
                     HttpPart{u"groupImage"_s, picture, u"group_image.jpg"_s, "image/jpeg"}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    consoleLine(u"🖼️ [DriverGroups] Group photo upload: "_s + response.statusText());
    // Cleared before the outcome is judged, so the `changed` of either branch already shows the
    // upload as finished.
    _isUploadingImage = false;
    const std::optional<QJsonObject> body = response.jsonObject();
    const std::optional<QString> url = body ? Json::string(*body, {u"imageUrl"}) : std::nullopt;
    // A 200 alone is not enough: without `success` true and an `imageUrl` there is nothing to send
    // as `groupImage` when creating, so it is treated as a failed upload.
    if (response.errorText.isEmpty() && response.status == 200 && body && body->value("success"_L1) == QJsonValue(true) && url) {
        _groupImageUrl = url;
        emit changed();
        emit banner(NotificationType::success, u"Group image uploaded successfully!"_s, localizedText(u"success", u"Success"_s));
        co_return;
    }
    _selectedImage.reset();
    emit changed();
    if (!response.errorText.isEmpty())
        emit banner(NotificationType::error, localizedText(u"networkErrorUploadingImage", u"Network error while uploading image"_s), errorTitle());
    else
        emit banner(NotificationType::error, localizedText(u"failedToUploadGroupImage", u"Failed to upload group image"_s), errorTitle());
}

// Creates the group with the name, code and picture held when the call starts. A 201 closes the
// sheet and reloads the list, a 409 replaces the code, and other answers leave the sheet open with
// its input for another try.
QCoro::Task<void> CreateGroupState::_createGroup()
{
    const DriverGroupRequest running;
    QPointer<CreateGroupState> self(this);
    if (m_page && !m_page->_userGroups.isEmpty()) {
        emit banner(NotificationType::info,
                    localizedText(u"onlyOneGroupLeaveFirst", u"You can only be in one group at a time. Leave your current group first."_s),
                    std::nullopt);
        co_return;
    }
    // Copied because `name` may be edited while the request runs, and the banner must name the
    // group that was really sent.
    const QString typedName = name;
    const Json::Ordered body = requestBody();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento-groups/rovento/create"_s, token, body);
    consoleLine(u"👥 [DriverGroups] Create: "_s + response.statusText());
    if (!self)
        co_return;
    // Tested ahead of the status, so that a request without a proper answer is reported as a
    // connection problem and not as a refusal.
    if (!response.errorText.isEmpty()) {
        emit banner(NotificationType::error, connectionErrorText(), connectionErrorTitle());
        co_return;
    }
    if (response.status == 201) {
        const std::optional<QJsonObject> reply = response.jsonObject();
        const std::optional<QJsonObject> group = reply ? Json::object(*reply, {u"group"}) : std::nullopt;
        const std::optional<QString> groupId = group ? DriverGroupRecord::idOf(*group, {u"groupId"}) : std::nullopt;
        const QPointer<RoventoAccountPageState> page = m_page;
        emit closeRequested();
        // Written before the reload starts, so the id is already stored when the new list arrives.
        // A 201 without a readable id still counts as created; the preference is then left alone.
        if (groupId)
            Platform::preferences().setString(u"new_group_to_open"_s, *groupId);
        if (page)
            DriverGroups::of(*page)._loadUserGroups();
        if (self)
            emit banner(NotificationType::success, u"Group \""_s + typedName + u"\" created successfully! Opening chat..."_s,
                        localizedText(u"groupCreated", u"Group Created"_s));
        co_return;
    }
    if (response.status == 409) {
        emit banner(NotificationType::error, u"Code conflict detected. Please generate a new code and try again."_s,
                    localizedText(u"codeConflict", u"Code Conflict"_s));
        // Draws and checks a new code, but does not send the create request again: the driver sees
        // the new code and confirms it. Nothing here uses the object after this await, so `self`
        // needs no test.
        co_await _generateRandomCode();
        co_return;
    }
    emit banner(NotificationType::error, localizedText(u"failedToCreateGroup", u"Failed to create group"_s), errorTitle());
}

// --- settings -------------------------------------------------------------------------------

GroupSettingsState::GroupSettingsState(QJsonObject group_, DriverAccountData userData, std::function<void()> onGroupUpdated,
                                       QObject *parent)
    : DriverGroupSheetState(nullptr, std::move(userData), parent), groupJson(std::move(group_)),
      group(DriverGroupRecord::fromJson(groupJson)), _members(group.members), m_onGroupUpdated(std::move(onGroupUpdated))
{
}

// An empty text, not a missing value, when there is no id; the three actions below put it into
// their bodies as it is.
QString GroupSettingsState::driverId() const
{
    return m_userData ? m_userData->firstText({u"userId", u"id"}).value_or(QString()) : QString();
}

// Sends `groupId` exactly as the group's JSON holds it, number or text. The group's name is built
// into the success text now, since that text is shown after the sheet was asked to close.
QCoro::Task<void> GroupSettingsState::_leaveGroup()
{
    const QString name = group.name;
    Action action{QByteArray("POST"), u"/api/rovento-groups/rovento/leave"_s,
                  Json::Ordered{{u"groupId"_s, groupJson.value("groupId"_L1)}, {u"userId"_s, driverId()}},
                  {true, u"You have left the group \""_s + name + u'"', localizedText(u"leftGroup", u"Left Group"_s)},
                  {false, localizedText(u"failedToLeaveGroup", u"Failed to leave group"_s), errorTitle()}};
    co_await run(std::move(action));
}

QCoro::Task<void> GroupSettingsState::_transferHost(QString newHostId, QString newHostName)
{
    // One request at a time: a second tap while one runs sends nothing.
    if (_isProcessing)
        co_return;
    Action action{QByteArray("POST"), u"/api/groups/transfer-host"_s,
                  Json::Ordered{{u"groupId"_s, groupJson.value("groupId"_L1)}, {u"currentHostId"_s, driverId()}, {u"newHostId"_s, newHostId}},
                  {true, u"Host role transferred to "_s + newHostName + u" successfully!"_s,
                   localizedText(u"hostTransferred", u"Host Transferred"_s)},
                  {false, localizedText(u"failedToTransferHostRole", u"Failed to transfer host role. Please try again."_s),
                   localizedText(u"transferFailed", u"Transfer Failed"_s)}};
    co_await run(std::move(action));
}

// Here the group is named in the path, escaped as one segment, and the body carries just the
// host's id.
QCoro::Task<void> GroupSettingsState::_deleteGroup()
{
    const QString name = group.name;
    Action action{QByteArray("DELETE"), u"/api/rovento-groups/"_s + Http::segment(group.groupId), Json::Ordered{{u"hostId"_s, driverId()}},
                  {true, u"Group \""_s + name + u"\" has been deleted successfully."_s, localizedText(u"groupDeleted", u"Group Deleted"_s)},
                  {false, localizedText(u"failedToDeleteGroup", u"Failed to delete group"_s), localizedText(u"deleteFailed", u"Delete Failed"_s)}};
    co_await run(std::move(action));
}

// The shared path of leaving, transferring and deleting. `action` is taken by value so that its
// texts and body live as long as the coroutine. One action runs at a time: a call made while
// `_isProcessing` is set returns without a request or a banner.
QCoro::Task<void> GroupSettingsState::run(Action action)
{
    if (_isProcessing)
        co_return;
    const DriverGroupRequest running;
    QPointer<GroupSettingsState> self(this);
    // Set before the first suspension; any later and a second tap could pass the guard while the
    // token is being fetched.
    _isProcessing = true;
    emit changed();
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send(action.method, action.path, token, action.body);
    if (!self)
        co_return;
    consoleLine(u"👥 [DriverGroups] "_s + QString::fromLatin1(action.method) + u' ' + action.path + u": "_s + response.statusText());
    // Released before the answer is judged, so after a failure the sheet stays open and the action
    // can be tried again.
    _isProcessing = false;
    emit changed();
    if (!response.errorText.isEmpty()) {
        emit banner(NotificationType::error, connectionErrorText(), connectionErrorTitle());
        co_return;
    }
    if (response.status != 200) {
        emit banner(NotificationType::error, action.failure.message, action.failure.title);
        co_return;
    }
    // The copy keeps the callback alive if closing deletes this object. The callback runs even
    // then, so the caller still learns of the change; just the banner depends on `self`.
    const std::function<void()> updated = m_onGroupUpdated;
    emit closeRequested();
    if (updated)
        updated();
    if (self)
        emit banner(NotificationType::success, action.success.message, action.success.title);
}
