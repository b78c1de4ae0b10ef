// Push messages from the platform's messaging service.
//
// Not every platform has one: where none exists (Linux desktops), `start` fails with a reason
// and the application runs on without push messages.
#pragma once

#include "deploy_settings.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

struct PushStartResult {
    bool started = false;
    QString error;      // why it did not start; empty when started
};

class PushMessaging {
public:
    using MessageHandler = std::function<void(const QVariantMap &data)>;

    virtual ~PushMessaging() = default;

    // Starts the service with the deployment's options.
    virtual QCoro::Task<PushStartResult> start(deploy::FirebaseOptions options) = 0;
    // Called for messages that arrive while no window is in front.
    virtual void setBackgroundMessageHandler(MessageHandler handler) = 0;
};

// The messaging service of the platform the application runs on.
class UnavailablePushMessaging final : public PushMessaging {
public:
    QCoro::Task<PushStartResult> start(deploy::FirebaseOptions options) override;
    void setBackgroundMessageHandler(MessageHandler) override {}
};
