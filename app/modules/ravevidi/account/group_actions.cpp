/*
 * Carries out the merchant's group operations against the group service. An action checks what it
 * can locally, fetches the token, sends its request, has GroupRules read the reply and reports
 * through the page's notice signal; those that change the group then run _loadCurrentGroup, so the
 * page shows the backend's state and not a guess. The current group is written here only through
 * setCurrentGroup, and m_loadGeneration lets the newest load win. After a wait, the coroutines
 * check a guarded pointer to this object before touching members.
 */
#include "modules/ravevidi/account/group_actions.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/account_page_loaders.h"
#include "modules/ravevidi/account/group_rules.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/image_picker_texts.h"
#include "shared/services/app_settings.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ends in a slash, so callers append the rest directly: "leave" gives "/ravevidi_groups/leave".
const QString groupsPath = u"/ravevidi_groups/"_s;

// A request of the group service: its paths carry no "/api" prefix.
HttpRequest groupRequest(QByteArray method, const QString &path, const std::optional<QString> &token,
                         std::chrono::milliseconds timeout = RavevidiGroupActions::requestTimeout)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(ApiConfig::baseUrl() + path);
    // A missing token does not stop the request: it goes out with an empty bearer token, and the
    // reply is handled like any other.
    request.bearerToken = token.value_or(QString());
    // The scaling by the platform clock happens here, so callers pass the plain time and must not
    // scale it themselves.
    request.timeout = Platform::clock().scaled(timeout);
    return request;
}

// A console line for a failed action; its text is what the banner says, never a body.
void logFailure(const QString &label, const GroupRules::Reply &reply)
{
    // A transport error means there was no usable answer, so its text is logged; otherwise the
    // status says what happened.
    if (!reply.transportError.isEmpty())
        consoleLine(u"❌ Error "_s + label + u": "_s + reply.transportError);
    else
        consoleLine(u"❌ Error "_s + label + u": status "_s + QString::number(reply.status));
}

HttpPart picturePart(const QByteArray &picture)
{
    // The file name is ours: nothing of the picked file's name or place leaves the machine.
    const QByteArray subtype = RavevidiAccountPageState::imageSubtype(picture);
    // Name and content type both come from the subtype found in the bytes, so they agree: "png"
    // gives "group-image.png" and "image/png".
    return HttpPart{u"profileImage"_s, picture, u"group-image."_s + QString::fromLatin1(subtype), "image/" + subtype};
}

// Adapts the member coroutine to the form a registered loader has, a function that takes just the
// page state. The task is passed on as it is, so awaiting it awaits the load itself.
QCoro::Task<void> loadCurrentGroup(RavevidiAccountPageState &page)
{
    return RavevidiGroupActions::of(page)._loadCurrentGroup();
}

const AccountLoaderRegistration currentGroupLoader(AccountLoaderOrder::currentGroup, u"currentGroup"_s, loadCurrentGroup);

} // namespace

// The page state is the Qt parent and deletes this object with itself. That is why a check of the
// guarded pointer to this object is enough before m_page is used after a wait.
RavevidiGroupActions::RavevidiGroupActions(RavevidiAccountPageState &page)
    : QObject(&page), m_page(page)
{
}

// Callers come through here instead of constructing their own object: m_loadGeneration can only
// put loads in order when they run on the same one.
RavevidiGroupActions &RavevidiGroupActions::of(RavevidiAccountPageState &page)
{
    return page.part<RavevidiGroupActions>();
}

bool RavevidiGroupActions::isCurrentGroupAdmin() const
{
    return RavevidiGroups::isCurrentGroupAdmin(m_page._currentGroup);
}

// Collects what identifies the merchant in a member list. The name comes from the page's user data
// and, when that is absent or blank, from the stored preferences; trimming makes a name of spaces
// count as blank. Either field can still end up empty.
RavevidiGroups::MerchantIdentity RavevidiGroupActions::identity() const
{
    RavevidiGroups::MerchantIdentity me;
    me.userId = AppSettings::instance().userId.value_or(QString()).trimmed();
    if (m_page._userData)
        me.username = m_page._userData->textOr(u"username").trimmed();
    if (me.username.isEmpty())
        me.username = Platform::preferences().string(u"username"_s).value_or(QString()).trimmed();
    return me;
}

// Shared by _leaveGroup and leaveFirst, so an admin reads the same words on both paths.
QString RavevidiGroupActions::adminCannotLeaveText()
{
    return u"Admins cannot leave the group. Transfer admin role first or delete the group."_s;
}

// The new value is stored before either signal goes out, so a listener that reads the state sees
// the new group. Passing nullopt means the merchant is in no group. Both signals are sent even
// when the value is the same as before.
void RavevidiGroupActions::setCurrentGroup(std::optional<QJsonObject> group)
{
    m_page._currentGroup = std::move(group);
    emit m_page.changed();
    emit currentGroupChanged();
}

void RavevidiGroupActions::succeed(const QString &message)
{
    emit m_page.notice(NotificationType::success, message);
}

// Only reports; the caller still has to return. The text goes to the console as well as to the
// banner, so it must not contain a group code.
void RavevidiGroupActions::fail(const QString &message)
{
    consoleLine(u"❌ "_s + message);
    emit m_page.notice(NotificationType::error, message);
}

QCoro::Task<void> RavevidiGroupActions::_loadCurrentGroup()
{
    QPointer<RavevidiGroupActions> self(this);
    // Each load takes the next number and compares it after the wait. If load 1 is still waiting
    // when load 2 starts, the counter is at 2 and the answer to load 1 is dropped, whichever of
    // them arrives first.
    const int generation = ++m_loadGeneration;
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return;
    HttpRequest request = groupRequest("GET", groupsPath + u"current"_s, token);
    request.headers = {{"Content-Type", "application/json"}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    if (generation != m_loadGeneration) {
        consoleLine(u"ℹ️ Current group answer dropped: a newer load is running"_s);
        co_return;
    }
    const GroupRules::Reply reply = GroupRules::read(response);
    // Without a body this is a null value, which fails the object test below just like a reply
    // that has no group.
    const QJsonValue group = reply.body ? reply.body->value("currentGroup"_L1) : QJsonValue();
    if (reply.ok && group.isObject()) {
        setCurrentGroup(RavevidiGroups::normalizeGroupPayload(group.toObject()));
        co_return;
    }
    // These branches choose only the console line; all of them go on to clear the current group. A
    // successful, readable reply without a group object is the ordinary answer for a merchant who
    // is in none.
    if (response.errorText.isEmpty() && response.status == 401)
        consoleLine(u"❌ Authentication failed - token may be expired"_s);
    else if (reply.ok && !reply.bodyUnreadable)
        consoleLine(u"ℹ️ User is not in any group"_s);
    else
        consoleLine(u"❌ Error loading current group: "_s + response.statusText());
    setCurrentGroup(std::nullopt);
}

// Returns an empty list for a refused, failed or unreadable reply as well, so the caller cannot
// tell a failed load from a group without members. Nothing is shown in a banner; the console has
// the status.
QCoro::Task<QList<QJsonObject>> RavevidiGroupActions::_loadGroupMembers(QString groupId)
{
    QPointer<RavevidiGroupActions> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return {};
    consoleLine(u"👥 Loading members of group "_s + groupId);
    HttpRequest request = groupRequest("GET", groupsPath + Http::segment(groupId) + u"/members"_s, token);
    request.headers = {{"Content-Type", "application/json"}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return {};
    consoleLine(u"👥 Members response status: "_s + response.statusText());
    const GroupRules::Reply reply = GroupRules::read(response);
    if (!reply.ok || !reply.body) {
        if (!reply.transportError.isEmpty())
            consoleLine(u"❌ Error loading group members: "_s + reply.transportError);
        co_return {};
    }
    co_return RavevidiGroups::membersOf(*reply.body).value_or(QList<QJsonObject>());
}

QCoro::Task<bool> RavevidiGroupActions::_leaveGroup()
{
    consoleLine(u"👋 Leaving current group..."_s);
    // Decided from the group the page holds, before any request is sent. leaveFirst checks as
    // well, but the role can change while its question is open.
    if (isCurrentGroupAdmin()) {
        fail(adminCannotLeaveText());
        co_return false;
    }
    QPointer<RavevidiGroupActions> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // The backend knows the merchant by the token: no body, no content type.
    HttpRequest request = groupRequest("POST", groupsPath + u"leave"_s, token);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    const GroupRules::Reply reply = GroupRules::read(response);
    if (!reply.ok) {
        logFailure(u"leaving group"_s, reply);
        fail(GroupRules::failureText(reply, {u"error", u"message"},
                                     localizedText(u"failedToLeaveGroup", u"Failed to leave group"_s),
                                     localizedText(u"errorLeavingGroup", u"Error leaving group"_s)));
        co_return false;
    }
    succeed(localizedText(u"successfullyLeftGroup", u"Successfully left the group"_s));
    ++m_loadGeneration;   // a load still running answered for the group just left
    // Cleared before the reload, so the page does not go on showing the group during the wait. The
    // reload then shows whatever the backend reports.
    setCurrentGroup(std::nullopt);
    co_await _loadCurrentGroup();
    co_return true;
}

QCoro::Task<bool> RavevidiGroupActions::_deleteGroup()
{
    // The id is copied before the first wait, so a reload that changes the current group in the
    // meantime cannot turn the deletion towards another group.
    const std::optional<QString> id = RavevidiGroups::groupId(m_page._currentGroup);
    if (!id) {
        fail(localizedText(u"groupIdNotFound", u"Group ID not found"_s));
        co_return false;
    }
    consoleLine(u"🗑️ Deleting group: "_s + *id);
    QPointer<RavevidiGroupActions> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    HttpRequest request = groupRequest("POST", groupsPath + Http::segment(*id) + u"/delete"_s, token);
    request.headers = {{"Content-Type", "application/json"}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    const GroupRules::Reply reply = GroupRules::read(response);
    if (!reply.ok) {
        logFailure(u"deleting group"_s, reply);
        fail(GroupRules::failureText(reply, {u"error", u"message"},
                                     localizedText(u"failedToDeleteGroup", u"Failed to delete group"_s),
                                     localizedText(u"errorDeletingGroup", u"Error deleting group"_s)));
        co_return false;
    }
    succeed(localizedText(u"groupDeletedSuccessfully", u"Group deleted successfully"_s));
    // A load that started as number 4 no longer matches once this makes the counter 5, so its late
    // answer cannot bring the deleted group back. The reload below runs as number 6.
    ++m_loadGeneration;
    setCurrentGroup(std::nullopt);
    co_await _loadCurrentGroup();
    co_return true;
}

// Hands the admin role to another member. The id is trimmed first, so the check, the comparison
// and the request all use the same text.
QCoro::Task<bool> RavevidiGroupActions::_transferOwnership(QString targetUserId)
{
    targetUserId = targetUserId.trimmed();
    const std::optional<QString> id = RavevidiGroups::groupId(m_page._currentGroup);
    if (!id) {
        fail(localizedText(u"groupIdNotFound", u"Group ID not found"_s));
        co_return false;
    }
    // The target is wrapped as a member record so that isSelfMember can compare it with the
    // merchant's identity. An empty target and the merchant's own id are refused with the same
    // message.
    const QJsonObject target{{u"userId"_s, targetUserId}};
    if (targetUserId.isEmpty() || RavevidiGroups::isSelfMember(target, identity())) {
        fail(localizedText(u"noEligibleMembers", u"No eligible members to transfer ownership to"_s));
        co_return false;
    }
    QPointer<RavevidiGroupActions> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    HttpRequest request = groupRequest("POST", groupsPath + Http::segment(*id) + u"/transfer-admin"_s, token);
    request.json = Json::Ordered{{u"targetUserId"_s, targetUserId}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    const GroupRules::Reply reply = GroupRules::read(response);
    if (!reply.ok) {
        logFailure(u"transferring ownership"_s, reply);
        fail(GroupRules::failureText(
            reply, {u"error", u"message"},
            localizedText(u"failedToTransferOwnership", u"Failed to transfer ownership"_s),
            localizedText(u"errorTransferringOwnership", u"Error transferring ownership"_s)));
        co_return false;
    }
    succeed(localizedText(u"ownershipTransferredSuccessfully", u"Ownership transferred successfully"_s));
    // The merchant stays in the group, so it is not cleared here as it is after leaving. Until
    // this reload has finished, isCurrentGroupAdmin still answers from the old record.
    co_await _loadCurrentGroup();
    co_return true;
}

// Picks and checks a picture but sends nothing: the bytes go back to the caller, who passes them
// to _uploadGroupProfileImage or puts them into a new group.
QCoro::Task<std::optional<QByteArray>> RavevidiGroupActions::_selectGroupImage(ImageSource source)
{
    QPointer<RavevidiGroupActions> self(this);
    const QSize fitWithin(pictureEdge, pictureEdge);
    const PickedImage picked = co_await Platform::imagePicker().pickImage(source, fitWithin, imagePickerTexts());
    // Cancelling is a choice and not a failure, so it ends without a message.
    if (!self || picked.cancelled)
        co_return std::nullopt;
    // A picker that reports no error but delivers no bytes counts as failed too.
    if (!picked.error.isEmpty() || picked.data.isEmpty()) {
        consoleLine(u"❌ Error selecting group image: "_s + picked.error);
        fail(localizedText(u"failedSelectImage", u"Failed to select image"_s));
        co_return std::nullopt;
    }
    if (const QString refusal = GroupRules::imageRefusal(picked.data); !refusal.isEmpty()) {
        fail(refusal);
        co_return std::nullopt;
    }
    succeed(localizedText(u"imageSelectedSuccess", u"Image selected successfully"_s));
    co_return picked.data;
}

QCoro::Task<bool> RavevidiGroupActions::_uploadGroupProfileImage(QByteArray picture)
{
    // The checks run from role to group and picture to the picture's rules, each with its own
    // message, and all before the token is fetched.
    if (!isCurrentGroupAdmin()) {
        fail(u"Only admins can update the group image."_s);
        co_return false;
    }
    const std::optional<QString> id = RavevidiGroups::groupId(m_page._currentGroup);
    if (!id || picture.isEmpty()) {
        fail(u"No group image selected."_s);
        co_return false;
    }
    // Checked here again although _selectGroupImage has done so, because this method accepts bytes
    // from whoever calls it.
    if (const QString refusal = GroupRules::imageRefusal(picture); !refusal.isEmpty()) {
        fail(refusal);
        co_return false;
    }
    QPointer<RavevidiGroupActions> self(this);
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // Passes uploadTimeout in place of the default that the requests without a picture use.
    HttpRequest request = groupRequest("POST", groupsPath + Http::segment(*id) + u"/profile-image"_s, token, uploadTimeout);
    request.parts = {picturePart(picture)};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    consoleLine(u"🖼️ Group image upload status: "_s + response.statusText());
    const GroupRules::Reply reply = GroupRules::read(response);
    if (!reply.ok) {
        logFailure(u"uploading group profile image"_s, reply);
        fail(GroupRules::failureText(reply, {u"error", u"message"}, u"Failed to update group image"_s,
                                     u"Error updating group image"_s));
        co_return false;
    }
    succeed(u"Group image updated successfully"_s);
    // The new picture is not written into the state here; the page gets it with the reloaded
    // group.
    co_await _loadCurrentGroup();
    co_return true;
}

// Joining and creating both require that the old group is left first. Returns true only when the
// merchant has agreed and the backend has accepted the leaving; anything else stops the caller's
// action.
QCoro::Task<bool> RavevidiGroupActions::leaveFirst(LeaveFirstPurpose purpose, LeaveFirstConfirm confirm)
{
    // Tested before the question is asked, so an admin is not asked to agree to something that
    // would then be refused.
    if (isCurrentGroupAdmin()) {
        fail(adminCannotLeaveText());
        co_return false;
    }
    // Without a way to ask there is no consent, so the group is kept.
    if (!confirm)
        co_return false;
    QPointer<RavevidiGroupActions> self(this);
    const bool leave = co_await confirm(purpose);
    if (!self || !leave)
        co_return false;
    const bool left = co_await _leaveGroup();
    co_return left;
}

QCoro::Task<bool> RavevidiGroupActions::_joinGroup(QString code, LeaveFirstConfirm confirm)
{
    code = code.trimmed();
    if (code.isEmpty()) {
        fail(localizedText(u"pleaseEnterGroupCode", u"Please enter a group code"_s));
        co_return false;
    }
    QPointer<RavevidiGroupActions> self(this);
    // The question comes up only when the page knows of a current group. A refusal or a failed
    // leaving ends the join with the old group untouched here.
    if (m_page._currentGroup) {
        const bool left = co_await leaveFirst(LeaveFirstPurpose::join, std::move(confirm));
        if (!self || !left)
            co_return false;
    }
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // The code travels in the body only: it is an invitation and never part of a path or a log.
    HttpRequest request = groupRequest("POST", groupsPath + u"join"_s, token);
    // forceLeave is always sent as false: leaving is a separate request that the merchant has
    // confirmed above.
    request.json = Json::Ordered{{u"code"_s, code}, {u"forceLeave"_s, false}};
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    const GroupRules::Reply reply = GroupRules::read(response);
    if (!reply.ok) {
        logFailure(u"joining group"_s, reply);
        // Only the "error" field is looked up here, while leaving, deleting and transferring also
        // try "message".
        fail(GroupRules::failureText(reply, {u"error"}, localizedText(u"failedToJoinGroup", u"Failed to join group"_s),
                                     localizedText(u"errorJoiningGroup", u"Error joining group"_s)));
        co_return false;
    }
    // Any successful status counts as joined, even when the body is missing; joinedText receives
    // the optional body and has to cope with that. Creating a group is stricter, because its reply
    // carries the code.
    succeed(GroupRules::joinedText(reply.body));
    co_await _loadCurrentGroup();
    co_return true;
}

QCoro::Task<bool> RavevidiGroupActions::_createGroup(NewGroup group, LeaveFirstConfirm confirm)
{
    group.name = group.name.trimmed();
    if (group.name.isEmpty()) {
        fail(localizedText(u"pleaseEnterGroupName", u"Please enter a group name"_s));
        co_return false;
    }
    QPointer<RavevidiGroupActions> self(this);
    if (m_page._currentGroup) {
        const bool left = co_await leaveFirst(LeaveFirstPurpose::create, std::move(confirm));
        if (!self || !left)
            co_return false;
    }
    if (group.picture) {
        if (const QString refusal = GroupRules::imageRefusal(*group.picture); !refusal.isEmpty()) {
            fail(refusal);
            co_return false;
        }
    }
    const std::optional<QString> token = co_await m_page._getStoredToken();
    if (!self)
        co_return false;
    // A picture makes the request larger, so it gets the upload time; a group of texts alone keeps
    // the usual one.
    HttpRequest request = groupRequest("POST", groupsPath + u"create"_s, token,
                                       group.picture ? uploadTimeout : requestTimeout);
    // The fields travel as form parts because a picture may be among them. Description and website
    // are added only when something is left after trimming, so a description of spaces sends no
    // part.
    request.parts = {HttpPart{u"groupName"_s, group.name.toUtf8(), {}, {}}};
    if (const QString description = group.description.trimmed(); !description.isEmpty())
        request.parts << HttpPart{u"description"_s, description.toUtf8(), {}, {}};
    if (const QString website = group.website.trimmed(); !website.isEmpty())
        request.parts << HttpPart{u"website"_s, website.toUtf8(), {}, {}};
    if (group.picture)
        request.parts << picturePart(*group.picture);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    const GroupRules::Reply reply = GroupRules::read(response);
    // Handled apart from a refusal because it has its own wording and there is no status to judge.
    if (!reply.transportError.isEmpty()) {
        consoleLine(u"❌ Error creating group: "_s + reply.transportError);
        fail(GroupRules::createTransportText(reply.transportError));
        co_return false;
    }
    if (!reply.ok) {
        logFailure(u"creating group"_s, reply);
        QString text = GroupRules::createRefusalText(reply);
        if (reply.status == 409) {
            // Refused as already in a group: the reload tells whether that is so.
            co_await _loadCurrentGroup();
            if (!self)
                co_return false;
            // The request to leave first replaces the refusal's own text only when the reload
            // really found a group. If the status was 409 for another reason, the original text
            // stays.
            if (m_page._currentGroup)
                text = localizedText(u"alreadyInGroupPleaseLeave", u"Please leave first to create a new group."_s);
        }
        // Shown after the reload, so that the merchant sees one message, with the final wording.
        fail(text);
        co_return false;
    }
    if (!reply.body) {
        // A 2xx that cannot be read does not say the group exists, nor its code: not a success.
        // The reload shows the group if it was made after all.
        logFailure(u"creating group"_s, reply);
        fail(localizedText(u"serverError", u"Server error. Please try again later."_s));
        co_await _loadCurrentGroup();
        co_return false;
    }
    // The code is looked up inside the reply's "group" object. When the object or the code is
    // missing or blank, the group still counts as created and listeners receive the word for
    // unknown.
    const std::optional<QJsonObject> created = Json::object(*reply.body, {u"group"});
    const std::optional<QString> code = created ? Json::text(*created, {u"code"}) : std::nullopt;
    succeed(localizedText(u"groupCreatedSuccessfully", u"Group created successfully!"_s));
    emit groupCreated(code && !code->trimmed().isEmpty() ? *code : localizedText(u"unknownLabel", u"Unknown"_s));
    // Directly connected listeners run inside the emit and may close the page, so the pointer is
    // checked although nothing was awaited. The result stays true, since the group exists.
    if (!self)
        co_return true;
    co_await _loadCurrentGroup();
    co_return true;
}
