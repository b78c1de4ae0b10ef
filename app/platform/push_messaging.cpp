#include "platform/push_messaging.h"

QCoro::Task<PushStartResult> UnavailablePushMessaging::start(deploy::FirebaseOptions)
{
    co_return PushStartResult{false, QStringLiteral("push messaging is not available on this platform")};
}

namespace {
std::unique_ptr<PushMessaging> &slot()
{
    static std::unique_ptr<PushMessaging> messaging;
    return messaging;
}
} // namespace

namespace Platform {

PushMessaging &pushMessaging()
{
    if (!slot())
        slot() = std::make_unique<UnavailablePushMessaging>();
    return *slot();
}

void setPushMessaging(std::unique_ptr<PushMessaging> messaging)
{
    slot() = std::move(messaging);
}

} // namespace Platform
