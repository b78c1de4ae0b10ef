// A push messaging service for tests: starts or fails, grants or refuses permission, hands out
// tokens, and delivers foreground, opening, launching and background messages on request.
#pragma once

#include "platform/push_messaging.h"

#include <QStringList>

class FakePushMessaging final : public PushMessaging {
public:
    QCoro::Task<PushStartResult> start(deploy::FirebaseOptions options) override;
    bool isStarted() const override { return started; }
    void setBackgroundMessageHandler(MessageHandler handler) override { backgroundHandler = std::move(handler); }
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<std::optional<QString>> token() override;
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;
    void onTokenRefresh(TokenHandler handler) override { tokenHandler = std::move(handler); }
    void onForegroundMessage(MessageHandler handler) override { foregroundHandler = std::move(handler); }
    void onMessageOpenedApp(MessageHandler handler) override { openedHandler = std::move(handler); }

    // Installs a fresh fake as the platform's service and hands out a pointer to it.
    static FakePushMessaging *install();

    // What the platform would do; each does nothing when no handler is installed.
    void refreshToken(const QString &newToken);
    void deliverInForeground(const PushMessage &message);
    void openFromBackground(const PushMessage &message);
    void deliverInBackground(const PushMessage &message);

    QString failure;            // non-empty: `start` fails with this reason
    bool started = false;       // set by a successful `start`
    int starts = 0;
    PushPermission permission = PushPermission::Authorized;
    int permissionRequests = 0;
    std::optional<QString> deviceToken = QStringLiteral("fake-device-token");
    std::optional<PushMessage> launchMessage;

    MessageHandler backgroundHandler;
    TokenHandler tokenHandler;
    MessageHandler foregroundHandler;
    MessageHandler openedHandler;
};
