/*
 * Talks to the desktop's notification server over D-Bus from coroutines, so the event loop keeps
 * running while the server answers. Both methods follow the same path: check the bus, send one
 * call, wait for its watcher and turn the reply into an empty text or an error name. They share no
 * state, so showing does not depend on initializing first.
 */
#include "platform/notifications.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serves as both the bus name and the interface name in the calls below.
const QString notificationsService = u"org.freedesktop.Notifications"_s;
const QString notificationsPath = u"/org/freedesktop/Notifications"_s;
// The server's own default display time.
constexpr int serverDefaultTimeout = -1;

} // namespace

QCoro::Task<QString> FreedesktopNotifications::initialize()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return u"no session bus"_s;
    // The server may be started on demand: one that is only activatable counts.
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                       u"GetCapabilities"_s);
    // Kept in the coroutine frame, so the watcher outlives the suspension and is freed when the
    // coroutine ends.
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    // The typed reply also counts as an error when the server answers with another signature than
    // a list of strings.
    const QDBusPendingReply<QStringList> reply = *watcher;
    if (reply.isError())
        co_return reply.error().name();
    co_return QString();
}

QCoro::Task<QString> FreedesktopNotifications::show(const LocalNotification &notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return u"no session bus"_s;
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                       u"Notify"_s);
    // replaces_id 0: a notification of its own, whatever is already shown.
    call << u"Penvira"_s << quint32(0) << QString() << notification.title << notification.body << QStringList()
         << QVariantMap{{u"urgency"_s, QVariant::fromValue(uchar(1))}} << serverDefaultTimeout;
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call));
    co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    // The number the server assigns is not kept, and the caller's own id is not sent.
    const QDBusPendingReply<quint32> reply = *watcher;
    if (reply.isError())
        co_return reply.error().name();
    co_return QString();
}
