/*
 * Runs one browser sign-in at a time as a coroutine that waits for the ended signal. A callback,
 * the deadline, a cancel or a newer sign-in all go through finish, which closes the session and
 * queues that signal with the session's number. Each waiting coroutine compares the number with
 * its own to know whether the result is meant for it.
 */
#include "platform/web_authentication.h"

#include "core/console.h"
#include "platform/method_channel.h"
#include "platform/platform.h"
#include "platform/url_opener.h"

#include <QCoroSignal>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString callbackChannel = QStringLiteral("penvira_ravevidi/oauth_callback");
const QString cancelledText = QStringLiteral("The sign-in was cancelled");

} // namespace

BrowserWebAuthentication::BrowserWebAuthentication()
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        finish({std::nullopt, QStringLiteral("The sign-in timed out")});
    });
    MethodChannel(callbackChannel).setMethodCallHandler(this, [this](const QString &method, const QVariant &arguments) {
        if (method == QLatin1String("onCode"))
            deliver(callbackUrlFromChannel(m_scheme, arguments));
    });
}

QUrl BrowserWebAuthentication::callbackUrlFromChannel(const QString &scheme, const QVariant &arguments)
{
    const QVariantMap items = arguments.toMap();
    QStringList query;
    // Items the host did not send are left out. Encoding keeps a "&" inside a value from splitting
    // the query: code "a&b" with state "x" gives "code=a%26b&state=x".
    for (const char *key : {"code", "state", "error"}) {
        const QString name = QLatin1String(key);
        if (items.contains(name))
            query << name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(items.value(name).toString()));
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(QStringLiteral("oauth-callback"));
    url.setQuery(query.join(u'&'), QUrl::StrictMode);
    return url;
}

QCoro::Task<WebAuthenticationResult> BrowserWebAuthentication::authenticate(QUrl url, QString callbackScheme,
                                                                           std::chrono::milliseconds timeout)
{
    // The old session ends before the number goes up: if 1 is waiting, ended is queued with 1 and
    // the new session becomes 2, so its loop skips that result.
    if (m_waiting)
        finish({std::nullopt, cancelledText});
    if (!Platform::urlOpener().open(url))
        co_return WebAuthenticationResult{std::nullopt, QStringLiteral("No web browser could be opened")};

    m_scheme = callbackScheme;
    m_waiting = true;
    m_deadline.start(timeout);
    const quint64 session = ++m_session;
    // The instance belongs to the platform seam and lives as long as the application.
    for (;;) {
        const auto [endedSession, result] = co_await qCoro(this, &BrowserWebAuthentication::ended);
        if (endedSession == session)
            co_return result;
    }
}

void BrowserWebAuthentication::cancel()
{
    if (m_waiting)
        finish({std::nullopt, cancelledText});
}

bool BrowserWebAuthentication::deliver(const QUrl &callbackUrl)
{
    // QUrl keeps its scheme in lower case while m_scheme stays as the caller wrote it, hence the
    // comparison without case.
    if (!m_waiting || callbackUrl.scheme().compare(m_scheme, Qt::CaseInsensitive) != 0) {
        consoleLine(QStringLiteral("🔐 Sign-in callback dropped: no sign-in is waiting for it"));
        return false;
    }
    finish({callbackUrl, QString()});
    return true;
}

void BrowserWebAuthentication::finish(WebAuthenticationResult result)
{
    // Cleared at once, not when the signal arrives, so a second callback or cancel in between
    // finds nothing to end.
    m_waiting = false;
    m_deadline.stop();
    QMetaObject::invokeMethod(this, [this, session = m_session, result] { emit ended(session, result); },
                              Qt::QueuedConnection);
}
