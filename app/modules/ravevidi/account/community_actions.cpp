/*
 * Loads the followers into the page state, requests the statistics and deletes a follower at the
 * backend. The coroutines keep a guarded pointer to the page state and check it after a wait
 * before using the state again, because the page can close while a request runs. Changes reach the
 * views through the state's changed signal, and messages through its notice signal.
 */
#include "modules/ravevidi/account/community_actions.h"

#include "config/api_config.h"
#include "core/console.h"
#include "modules/ravevidi/account/account_page_loaders.h"
#include "modules/ravevidi/account/group_rules.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/records/follower_record.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace CommunityActions {

namespace {

// Both objects register their load from their constructors, during static initialisation, so no
// other code has to name these functions.
const AccountLoaderRegistration statsLoader(AccountLoaderOrder::stats, u"stats"_s, _loadRavevidiStats);
const AccountLoaderRegistration followersLoader(AccountLoaderOrder::followers, u"followers"_s, _loadFollowers);

std::chrono::milliseconds timeout()
{
    return Platform::clock().scaled(requestTimeout);
}

} // namespace

QCoro::Task<void> _loadFollowers(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return;
    const QString path = u"/api/ravevidi/followers"_s;
    const HttpResponse response = co_await BackendApi::get(path, token, timeout());
    if (!self)
        co_return;
    const GroupRules::Reply reply = GroupRules::read(response);
    const std::optional<FollowerRecord::FollowersReply> read =
        reply.ok && reply.body ? FollowerRecord::readFollowersReply(*reply.body) : std::nullopt;
    // Empty for a refused reply, a missing body or one that cannot be read as followers; nothing
    // is written and changed is not emitted.
    if (!read) {
        consoleLine(u"⚠️ Using fallback follower data"_s);
        co_return;
    }
    page._followers = read->followers;
    page._followerStats = read->stats;
    if (page._userData) {
        // The community section falls back to the user data when a statistic is missing, so the
        // two are kept in step. Only keys the reply brought are copied; an absent one leaves the
        // older figure.
        for (const QString &key : {u"followers_count"_s, u"following_count"_s}) {
            if (page._followerStats.contains(key))
                page._userData->insert(key, page._followerStats.value(key));
        }
    }
    emit page.changed();
}

QCoro::Task<void> _loadRavevidiStats(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return;
    const QString path = u"/api/ravevidi/stats"_s;
    const HttpResponse response = co_await BackendApi::get(path, token, timeout());
    if (!self)
        co_return;
    consoleLine(u"📊 Stats response status: "_s
                + (response.errorText.isEmpty() ? QString::number(response.status) : response.errorText));
    emit page.changed();
}

void removeLocally(RavevidiAccountPageState &page, const QString &followerId)
{
    // A record without an id compares unequal to the given one and stays.
    page._followers.removeIf([&](const QJsonObject &follower) {
        return FollowerRecord::followerId(follower) == followerId;
    });
    const QJsonValue count = page._followerStats.value("followers_count"_L1);
    // Lowered by one however many records matched, and not below zero: 5 becomes 4, 0 stays 0. A
    // missing or null count is left alone, so no figure is invented.
    if (!count.isUndefined() && !count.isNull())
        page._followerStats.insert(u"followers_count"_s, qMax<qint64>(0, Json::asCount(count).value_or(0) - 1));
    emit page.changed();
}

// The id is taken by value because the coroutine outlives the call: the swipe callback that holds
// the caller's string can be deleted with its row while the request is still running.
QCoro::Task<bool> _removeFollower(RavevidiAccountPageState &page, QString followerId)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return false;
    HttpRequest request;
    request.method = "DELETE";
    // Unlike the list, the removal's path has no "/api" prefix.
    request.url = QUrl(ApiConfig::baseUrl() + u"/ravevidi/followers/"_s + Http::segment(followerId));
    request.headers = {{"Content-Type", "application/json"}};
    request.bearerToken = *token;
    request.timeout = timeout();
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return false;
    const GroupRules::Reply reply = GroupRules::read(response);
    if (reply.ok) {
        emit page.notice(NotificationType::success, localizedText(u"followerRemoved", u"Follower removed"_s));
        // No reload on success: the sheet has already called removeLocally.
        co_return true;
    }
    consoleLine(u"❌ Follower removal failed: "_s
                + (reply.transportError.isEmpty() ? u"status "_s + QString::number(reply.status) : reply.transportError));
    emit page.notice(NotificationType::error, localizedText(u"failedRemoveFollower", u"Failed to remove follower"_s));
    // The list shows the backend's followers again.
    co_await _loadFollowers(page);
    co_return false;
}

} // namespace CommunityActions
