// Push messages: asks for permission, registers this device's token with the backend (again
// whenever it changes) and records what arrives. No message changes a screen, shows a banner
// or fetches data; the handlers only say where a message would lead.
#pragma once

#include <QCoroTask>
#include <QString>

struct PushMessage;

class PushNotificationService {
public:
    PushNotificationService() = delete;

    // Completes when the set-up is finished or given up; never fails. Called once, after the
    // messaging service has started.
    static QCoro::Task<void> initialize();

    // What the installed handlers do with a message's notification part and data (`type`,
    // `orderId`): they only print.
    static void _showLocalNotification(const PushMessage &message);
    static void _handleNotificationTap(const PushMessage &message);

private:
    static QCoro::Task<void> _sendTokenToServer(QString token);
    static void _setupMessageHandlers();
    static QCoro::Task<void> _handleInitialMessage();
};

// Messages that arrive while the application is in the background; touches nothing of the
// running views.
void firebaseMessagingBackgroundHandler(const PushMessage &message);
