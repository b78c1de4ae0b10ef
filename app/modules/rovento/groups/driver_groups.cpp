/*
 * Loads the driver's groups into the page state and lets the driver leave the first of them. Both
 * operations are coroutines that wait for the stored token and then for the backend. The page can
 * close during each wait, so they check a guarded pointer after it before touching any member. The
 * list in the page state is the shared result: loading replaces it, inAGroup reads it, and a
 * successful leave loads it again before reporting. Outcomes of leaving go out through the banner
 * signal.
 */
#include "modules/rovento/groups/driver_groups.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/groups/group_rules.h"
#include "modules/rovento/records/driver_group_record.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QJsonDocument>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<void> loadDriverGroups(RoventoAccountPageState &page)
{
    return DriverGroups::of(page)._loadUserGroups();
}
// Built during static initialisation, this object ties the userGroups load to the function above;
// nothing else here refers to it.
const DriverAccountLoaderRegistration driverGroupsLoader(DriverAccountLoad::userGroups, loadDriverGroups);

} // namespace

// The count follows the object's lifetime. Held as a local in a coroutine, it drops on every way
// out, early returns included.
DriverGroupRequest::DriverGroupRequest() { ++s_count; }
DriverGroupRequest::~DriverGroupRequest() { --s_count; }

int DriverGroups::requestsInFlight() { return DriverGroupRequest::count(); }

// With the page as QObject parent, this object is deleted with the page at the latest, so the
// reference does not outlive its target.
DriverGroups::DriverGroups(RoventoAccountPageState &page)
    : QObject(&page), m_page(page)
{
}

DriverGroups &DriverGroups::of(RoventoAccountPageState &page)
{
    return page.part<DriverGroups>();
}

std::optional<QString> DriverGroups::driverId() const
{
    return m_page._userData ? m_page._userData->firstText({u"userId", u"id"}) : std::nullopt;
}

bool DriverGroups::inAGroup() const
{
    return !m_page._userGroups.isEmpty();
}

QCoro::Task<void> DriverGroups::_loadUserGroups()
{
    const DriverGroupRequest running;
    // After a wait, `this` and m_page may be gone together with the page, so from here on the code
    // goes through this pointer.
    QPointer<RoventoAccountPageState> page(&m_page);
    const std::optional<QString> id =
        page->_userData ? page->_userData->firstText({u"userId", u"id", u"user_id"}) : std::nullopt;
    // Without an id no request is sent, but the list is still cleared and announced, so groups
    // from an earlier load do not linger.
    if (!id) {
        page->_userGroups.clear();
        emit page->changed();
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!page)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento-groups/user/"_s + Http::segment(*id), token,
                                                           Platform::clock().scaled(listTimeout));
    // The answer that arrives last wins; none is applied once the page is gone.
    if (!page)
        co_return;
    const std::optional<QList<QJsonObject>> groups = DriverGroupRules::userGroupsFrom(response);
    // None means the answer was refused, whereas an empty list is a valid result and is not
    // logged. A timeout is logged as 408.
    if (!groups)
        consoleLine(u"⚠️ [DriverGroups] Groups not loaded: "_s + (response.timedOut ? u"status 408"_s : response.statusText()));
    // A failed load also empties the list, so inAGroup returns false afterwards.
    page->_userGroups = groups.value_or(QList<QJsonObject>());
    emit page->changed();
}

QCoro::Task<void> DriverGroups::_leaveCurrentGroup()
{
    const DriverGroupRequest running;
    QPointer<DriverGroups> self(this);
    if (m_page._userGroups.isEmpty())
        co_return;
    // Copied before the first wait, because a load finishing in the meantime can replace the list.
    const QJsonObject group = m_page._userGroups.first();
    const std::optional<QString> groupId = DriverGroupRecord::leaveIdOf(group);
    if (!groupId) {
        emit banner(NotificationType::error, localizedText(u"groupIdNotFound", u"Group ID not found"_s), std::nullopt);
        co_return;
    }
    // Sent as the entry holds it (a number stays a number), from the alias the id came from.
    QJsonValue groupValue;
    for (QStringView key : {u"group_id", u"groupId", u"id"}) {
        if (DriverGroupRecord::idOf(group, {key})) {
            groupValue = group.value(key);
            break;
        }
    }
    // The leave request prefers `user_id`, while the load and driverId start with `userId`. With a
    // record that holds several ids, a shared lookup would change which one is sent.
    const std::optional<QString> userId =
        m_page._userData ? m_page._userData->firstText({u"user_id", u"userId", u"id"}) : std::nullopt;
    // The `userId` key stays in the body even when no id is known.
    const Json::Ordered body{{u"groupId"_s, groupValue}, {u"userId"_s, userId ? Json::OrderedValue(*userId) : Json::OrderedValue()}};
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/rovento-groups/rovento/leave"_s, token, body);
    if (!self)
        co_return;
    consoleLine(u"👥 [DriverGroups] Leave "_s + *groupId + u": "_s + response.statusText());
    const QString errorTitle = localizedText(u"error", u"Error"_s);
    // Checked before status and body: a request that ended with an error text is reported with
    // that text, and the answer is not read.
    if (!response.errorText.isEmpty()) {
        emit banner(NotificationType::error, localizedText(u"errorLeavingGroup", u"Error leaving group"_s) + u": "_s + response.errorText,
                    errorTitle);
        co_return;
    }
    if (response.status == 200) {
        // The reload is awaited first, so the page's list has been replaced by the time the
        // success banner appears. It holds its own request object, so the in-flight count includes
        // both until it ends. The page can close during this wait too, hence the check after it.
        co_await _loadUserGroups();
        if (!self)
            co_return;
        emit banner(NotificationType::success,
                    localizedText(u"successfullyLeftGroup", u"Successfully left the group"_s) + u'!',
                    localizedText(u"groupLeft", u"Group Left"_s));
        co_return;
    }
    // For any status but 200 the body serves only to find a reason. An empty body is a parse error
    // as well and shows the parser's message.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        consoleLine(u"⚠️ [DriverGroups] Leave answer unreadable: "_s + BackendApi::bodyExcerpt(response.body));
        emit banner(NotificationType::error,
                    localizedText(u"errorLeavingGroup", u"Error leaving group"_s) + u": "_s + parseError.errorString(), errorTitle);
        co_return;
    }
    // Valid JSON that is no object, or has no `error` text, falls back to the general message
    // below.
    const std::optional<QString> reason = document.isObject() ? Json::string(document.object(), {u"error"}) : std::nullopt;
    emit banner(NotificationType::error, reason.value_or(localizedText(u"failedToLeaveGroup", u"Failed to leave group"_s)), errorTitle);
}
