// A push messaging service for tests: starts, or fails with a given reason.
#pragma once

#include "platform/push_messaging.h"

#include <QStringList>

class FakePushMessaging final : public PushMessaging {
public:
    QCoro::Task<PushStartResult> start(deploy::FirebaseOptions options) override;
    void setBackgroundMessageHandler(MessageHandler handler) override { backgroundHandler = std::move(handler); }

    // Installs a fresh fake as the platform's service and hands out a pointer to it.
    static FakePushMessaging *install();

    QString failure;            // non-empty: `start` fails with this reason
    int starts = 0;
    MessageHandler backgroundHandler;
};
