/*
 * Reads the sign-in history over HTTP through one shared loader, whose entries become either
 * history rows or session items. The loader turns each way a reply can fail into a text reason, so
 * callers test a single optional. The state object fills its list from that loader, and after
 * ending a session runs the same read again. Objects can be destroyed while a coroutine is
 * suspended, so code that touches one after a co_await tests a QPointer first.
 */
#include "modules/ravevidi/settings/sessions_state.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

using namespace Qt::Literals::StringLiterals;

namespace SessionsLoader {

QCoro::Task<Loaded> loadEntries(QPointer<RavevidiAccountPageState> page)
{
    if (!page)
        co_return Loaded{std::nullopt, u"the page has gone"_s};
    const std::optional<QString> token = co_await page->_getStoredToken();
    // The page may be deleted while the token is read; stopping here means no request goes out for
    // it.
    if (!page)
        co_return Loaded{std::nullopt, u"the page has gone"_s};
    if (!token)
        co_return Loaded{std::nullopt, u"No authentication token"_s};
    QString path = u"/api/auth/login-history"_s;
    const std::chrono::milliseconds limit = Platform::clock().scaled(loadLimit);
    const HttpResponse response = co_await BackendApi::get(std::move(path), token, limit);
    if (!response.errorText.isEmpty())
        co_return Loaded{std::nullopt, response.errorText};
    // Only exactly 200 goes on to parsing: a 401 ends as "Server error: 401", and a 204 fails the
    // same way.
    if (response.status != 200)
        co_return Loaded{std::nullopt, u"Server error: "_s + QString::number(response.status)};
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (!reply)
        co_return Loaded{std::nullopt, u"The reply is not a JSON object"_s};
    std::optional<QList<LoginHistoryEntry>> entries = readLoginHistory(*reply);
    if (!entries)
        co_return Loaded{std::nullopt, u"The reply holds no usable login history"_s};
    co_return Loaded{std::move(entries), {}};
}

QCoro::Task<QList<LoginHistoryRow>> _loadLoginHistory(QPointer<RavevidiAccountPageState> page)
{
    // The pointer can be moved away because nothing below touches the page again.
    const Loaded loaded = co_await loadEntries(std::move(page));
    if (!loaded.entries) {
        consoleLine(u"❌ Login history not loaded: "_s + loaded.error);
        co_return QList<LoginHistoryRow>();
    }
    co_return LoginHistory::historyRows(*loaded.entries);
}

} // namespace SessionsLoader

ActiveSessionsState::ActiveSessionsState(RavevidiAccountPageState &page, QObject *parent)
    : QObject(parent), m_page(&page)
{
}

// Drops the message when the page is gone, so callers need not test m_page again after a co_await.
void ActiveSessionsState::announce(NotificationType type, const QString &message)
{
    if (m_page)
        emit m_page->notice(type, message);
}

QCoro::Task<std::optional<QList<SessionItem>>> ActiveSessionsState::_loadActiveSessions()
{
    QPointer<ActiveSessionsState> self(this);
    const SessionsLoader::Loaded loaded = co_await SessionsLoader::loadEntries(m_page);
    if (!self)
        co_return std::nullopt;
    if (!loaded.entries) {
        consoleLine(u"❌ Active sessions not loaded: "_s + loaded.error);
        // Written here and not by the callers, which is why _terminateSession saves the value
        // before its reload.
        _error = loaded.error;
        co_return std::nullopt;
    }
    co_return LoginHistory::sessionItems(*loaded.entries, Platform::clock().now());
}

QCoro::Task<void> ActiveSessionsState::load()
{
    QPointer<ActiveSessionsState> self(this);
    const std::optional<QList<SessionItem>> items = co_await _loadActiveSessions();
    if (!self)
        co_return;
    // No items means _error already holds the reason. An empty list still counts as success and
    // clears it. Both outcomes end the loading state and emit changed().
    if (items) {
        _sessions = *items;
        _error.reset();
    }
    _isLoading = false;
    emit changed();
}

QCoro::Task<void> ActiveSessionsState::_terminateSession(qint64 id)
{
    QPointer<ActiveSessionsState> self(this);
    if (!m_page)
        co_return;
    const std::optional<QString> token = co_await m_page->_getStoredToken();
    if (!self)
        co_return;
    if (!token) {
        announce(NotificationType::error, localizedText(u"authRequired", u"Authentication required"_s));
        co_return;
    }
    QString path = u"/api/auth/active-sessions/"_s + Http::segment(id);
    QByteArray method = "DELETE";
    const HttpResponse response = co_await BackendApi::send(std::move(method), std::move(path), token);
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        announce(NotificationType::error,
                 localizedText(u"errorTerminatingSession", u"Error terminating session"_s) + u": "_s + response.errorText);
        co_return;
    }
    if (response.status != 200) {
        announce(NotificationType::error, localizedText(u"failedTerminateSession", u"Failed to terminate session"_s));
        co_return;
    }
    // Reported before the reload, so the outcome of the reload has no bearing on this message.
    announce(NotificationType::success, localizedText(u"sessionTerminated", u"Session terminated successfully"_s));
    // A reload that fails leaves the list as it stood.
    const std::optional<QString> keptError = _error;
    const std::optional<QList<SessionItem>> items = co_await _loadActiveSessions();
    if (!self)
        co_return;
    // A failed reload has overwritten _error by now; putting the earlier value back keeps a list
    // that was showing from turning into an error.
    _error = keptError;
    if (items) {
        _sessions = *items;
        emit changed();
    }
}
