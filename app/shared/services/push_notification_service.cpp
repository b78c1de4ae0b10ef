/*
 * Sets up push messaging as a chain: started service, granted permission, token registration,
 * message handlers. Either of the first two steps can end the set-up, and then neither the refresh
 * callback nor the handlers are installed. Registration posts the device token under the stored
 * session token; a failure there is printed and the chain goes on. Foreground, opened and
 * launching messages all end in functions that only print, and the background handler works
 * without the class.
 */
#include "shared/services/push_notification_service.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/net/http_client.h"
#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"

#include <QStringList>

namespace {

PushMessaging &messaging() { return Platform::pushMessaging(); }

QString permissionName(PushPermission permission)
{
    switch (permission) {
    case PushPermission::Authorized:
        return QStringLiteral("authorized");
    case PushPermission::Denied:
        return QStringLiteral("denied");
    case PushPermission::NotDetermined:
        return QStringLiteral("notDetermined");
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value outside the listed ones.
    case PushPermission::Provisional:
        break;
    }
    return QStringLiteral("provisional");
}

// The map iterates in key order, so the same data prints the same way each time: type new_order
// with orderId 7 gives {orderId: 7, type: new_order}. A value with no text form prints as empty.
QString dataText(const QVariantMap &data)
{
    QStringList pairs;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        pairs << it.key() + QStringLiteral(": ") + it.value().toString();
    return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
}

} // namespace

QCoro::Task<void> PushNotificationService::initialize()
{
    // Checked before the permission request, so the user is not asked when messaging could not
    // work anyway.
    if (!messaging().isStarted()) {
        consoleLine(QStringLiteral("🔥 Firebase not initialized yet, skipping FCM setup"));
        co_return;
    }
    consoleLine(QStringLiteral("🔥 Firebase already initialized"));

    const PushPermission permission = co_await messaging().requestPermission();
    consoleLine(QStringLiteral("🔔 Push notification permission status: ") + permissionName(permission));
    // A provisional or undetermined answer counts as refused.
    if (permission != PushPermission::Authorized) {
        consoleLine(QStringLiteral("❌ User denied permission for notifications"));
        co_return;
    }
    consoleLine(QStringLiteral("✅ User granted permission for notifications"));
    // Asked for only after permission is granted. An absent or empty token skips the registration
    // now, but the refresh callback below is still installed and registers a token that arrives
    // later.
    const std::optional<QString> token = co_await messaging().token();
    if (token && !token->isEmpty())
        co_await _sendTokenToServer(*token);
    // Each new token is registered the same way, without waiting for it.
    messaging().onTokenRefresh([](const QString &refreshed) { _sendTokenToServer(refreshed); });
    // Reached whether or not the registration succeeded, since its failures are only printed.
    _setupMessageHandlers();
}

QCoro::Task<void> PushNotificationService::_sendTokenToServer(QString token)
{
    // Read anew for each registration rather than kept from the start, so a refreshed device token
    // goes out under the session token stored at that moment.
    const SecretResult authToken = co_await Platform::secureStore().read(QStringLiteral("auth_token"));
    if (!authToken.ok) {
        consoleLine(QStringLiteral("💥 Error sending FCM token to server: ") + authToken.error);
        co_return;
    }
    // Not kept for later: the token is registered again when it changes or at the next start.
    if (!authToken.value || authToken.value->isEmpty()) {
        consoleLine(QStringLiteral("⚠️ No auth token, cannot send FCM token to server"));
        co_return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/auth/fcm-token"));
    request.json = Json::Ordered{{QStringLiteral("fcmToken"), token}};
    // The check above has ruled out a missing or empty value, so the dereference holds.
    request.bearerToken = *authToken.value;
    // Three outcomes follow: a request that failed with an error text, status 200, and any other
    // status. Only 200 counts as success, so a 204 would be printed as a failure.
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!response.errorText.isEmpty())
        consoleLine(QStringLiteral("💥 Error sending FCM token to server: ") + response.errorText);
    else if (response.status == 200)
        consoleLine(QStringLiteral("✅ FCM token sent to server successfully"));
    else
        consoleLine(QStringLiteral("❌ Failed to send FCM token: ") + QString::number(response.status));
}

void PushNotificationService::_setupMessageHandlers()
{
    messaging().onForegroundMessage([](const PushMessage &message) {
        consoleLine(QStringLiteral("📨 Received foreground message: ") + message.messageId);
        consoleLine(QStringLiteral("📨 Title: ") + message.title);
        consoleLine(QStringLiteral("📨 Body: ") + message.body);
        consoleLine(QStringLiteral("📨 Data: ") + dataText(message.data));
        _showLocalNotification(message);
    });
    // Shares its last step with a message that launched the application, so both kinds of tap are
    // treated alike.
    messaging().onMessageOpenedApp([](const PushMessage &message) {
        consoleLine(QStringLiteral("📱 Notification tapped: ") + message.messageId);
        _handleNotificationTap(message);
    });
    // Asked once, when the handlers are installed.
    _handleInitialMessage();
}

// Started without being awaited, so the set-up can complete before the answer is here. An ordinary
// start, with no launching message, ends silently.
QCoro::Task<void> PushNotificationService::_handleInitialMessage()
{
    const std::optional<PushMessage> launching = co_await messaging().initialMessage();
    if (!launching)
        co_return;
    consoleLine(QStringLiteral("🚀 App opened from terminated state by notification: ") + launching->messageId);
    _handleNotificationTap(*launching);
}

void PushNotificationService::_showLocalNotification(const PushMessage &message)
{
    consoleLine(QStringLiteral("🔔 Local notification would be shown:"));
    consoleLine(QStringLiteral("   Title: ") + message.title);
    consoleLine(QStringLiteral("   Body: ") + message.body);
}

void PushNotificationService::_handleNotificationTap(const PushMessage &message)
{
    consoleLine(QStringLiteral("👆 Notification tapped, navigating..."));
    // A missing key gives an empty text here. Without a type the main dashboard is named, while a
    // type not listed below prints nothing beyond the first line.
    const QString type = message.data.value(QStringLiteral("type")).toString();
    const QString orderId = message.data.value(QStringLiteral("orderId")).toString();
    if (type.isEmpty())
        consoleLine(QStringLiteral("📱 Navigate to main dashboard"));
    else if (type == u"new_order")
        consoleLine(QStringLiteral("🛍️ Navigate to new order: ") + orderId);
    else if (type == u"order_update")
        consoleLine(QStringLiteral("📦 Navigate to order update: ") + orderId);
    else if (type == u"verification_update")
        consoleLine(QStringLiteral("✅ Navigate to verification center"));
    else if (type == u"earnings_update")
        consoleLine(QStringLiteral("💰 Navigate to earnings page"));
}

void firebaseMessagingBackgroundHandler(const PushMessage &message)
{
    // Checks the service itself, because it does not rely on initialize having run.
    if (!Platform::pushMessaging().isStarted()) {
        consoleLine(QStringLiteral("🔥 Firebase not initialized in background handler"));
        return;
    }
    consoleLine(QStringLiteral("📱 Background message received: ") + message.messageId);
    consoleLine(QStringLiteral("📱 Title: ") + message.title);
    consoleLine(QStringLiteral("📱 Body: ") + message.body);
}
