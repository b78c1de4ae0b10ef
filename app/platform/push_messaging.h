// Push messages from the platform's messaging service: permission, the device token and its
// refresh, and the messages that arrive while the application runs, that open it, or that
// arrive in the background.
//
// Not every platform has one: where none exists (Linux desktops), `start` fails with a reason,
// permission is never granted, and the application runs on without push messages.
#pragma once

#include "deploy_settings.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

struct PushStartResult {
    bool started = false;
    QString error;      // why it did not start; empty when started
};

enum class PushPermission { Authorized, Denied, NotDetermined, Provisional };

struct PushMessage {
    QString messageId;
    bool hasNotification = false;   // the notification part, with a title and a body
    QString title;
    QString body;
    QVariantMap data;               // texts; `type` and `orderId`
};

class PushMessaging {
public:
    using MessageHandler = std::function<void(const PushMessage &message)>;
    using TokenHandler = std::function<void(const QString &token)>;

    virtual ~PushMessaging() = default;

    // Starts the service with the deployment's options.
    virtual QCoro::Task<PushStartResult> start(deploy::FirebaseOptions options) = 0;
    // Whether the service has been started in this process.
    virtual bool isStarted() const = 0;
    // Called for messages that arrive while no window is in front.
    virtual void setBackgroundMessageHandler(MessageHandler handler) = 0;

    // Asks the user (alert, badge and sound).
    virtual QCoro::Task<PushPermission> requestPermission() = 0;
    // This device's messaging token; nothing when the service has none.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    // The message whose notification launched the application, if any.
    virtual QCoro::Task<std::optional<PushMessage>> initialMessage() = 0;
    virtual void onTokenRefresh(TokenHandler handler) = 0;
    virtual void onForegroundMessage(MessageHandler handler) = 0;
    // A notification that brought the application back from the background.
    virtual void onMessageOpenedApp(MessageHandler handler) = 0;
};

// The messaging service of the platform the application runs on.
class UnavailablePushMessaging final : public PushMessaging {
public:
    QCoro::Task<PushStartResult> start(deploy::FirebaseOptions options) override;
    bool isStarted() const override { return false; }
    void setBackgroundMessageHandler(MessageHandler) override {}
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<std::optional<QString>> token() override;
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;
    void onTokenRefresh(TokenHandler) override {}
    void onForegroundMessage(MessageHandler) override {}
    void onMessageOpenedApp(MessageHandler) override {}
};
