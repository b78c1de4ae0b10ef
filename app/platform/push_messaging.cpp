/*
 * Each coroutine here finishes without suspending, so a caller that awaits one gets its fixed
 * answer without waiting for the event loop, and the start options go unused.
 */
#include "platform/push_messaging.h"

QCoro::Task<PushStartResult> UnavailablePushMessaging::start(deploy::FirebaseOptions)
{
    co_return PushStartResult{false, QStringLiteral("push messaging is not available on this platform")};
}

QCoro::Task<PushPermission> UnavailablePushMessaging::requestPermission()
{
    co_return PushPermission::Denied;
}

QCoro::Task<std::optional<QString>> UnavailablePushMessaging::token()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<PushMessage>> UnavailablePushMessaging::initialMessage()
{
    co_return std::nullopt;
}
