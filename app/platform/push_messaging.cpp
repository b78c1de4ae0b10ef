#include "platform/push_messaging.h"

QCoro::Task<PushStartResult> UnavailablePushMessaging::start(deploy::FirebaseOptions)
{
    co_return PushStartResult{false, QStringLiteral("push messaging is not available on this platform")};
}
