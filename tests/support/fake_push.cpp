/*
 * Scripted push service for tests: calls made by the code under test answer at once from public
 * fields that a test may set beforehand, and starts and permission requests are counted. The
 * refresh, deliver and open methods work the other way round, running the registered handler
 * directly on the caller's stack.
 */
#include "support/fake_push.h"

#include "platform/platform.h"

QCoro::Task<PushStartResult> FakePushMessaging::start(deploy::FirebaseOptions)
{
    ++starts;
    if (!failure.isEmpty())
        co_return PushStartResult{false, failure};
    started = true;
    co_return PushStartResult{true, {}};
}

QCoro::Task<PushPermission> FakePushMessaging::requestPermission()
{
    ++permissionRequests;
    co_return permission;
}

QCoro::Task<std::optional<QString>> FakePushMessaging::token()
{
    co_return deviceToken;
}

QCoro::Task<std::optional<PushMessage>> FakePushMessaging::initialMessage()
{
    co_return launchMessage;
}

void FakePushMessaging::refreshToken(const QString &newToken)
{
    // Stored before the handler runs, so a handler that asks for token() already gets the new
    // value.
    deviceToken = newToken;
    if (tokenHandler)
        tokenHandler(newToken);
}

void FakePushMessaging::deliverInForeground(const PushMessage &message)
{
    if (foregroundHandler)
        foregroundHandler(message);
}

void FakePushMessaging::openFromBackground(const PushMessage &message)
{
    if (openedHandler)
        openedHandler(message);
}

void FakePushMessaging::deliverInBackground(const PushMessage &message)
{
    if (backgroundHandler)
        backgroundHandler(message);
}

FakePushMessaging *FakePushMessaging::install()
{
    auto fake = std::make_unique<FakePushMessaging>();
    // Taken before the move, which leaves `fake` empty.
    FakePushMessaging *pointer = fake.get();
    Platform::setPushMessaging(std::move(fake));
    return pointer;
}
