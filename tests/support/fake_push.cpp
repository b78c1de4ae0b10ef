#include "support/fake_push.h"

#include "platform/platform.h"

QCoro::Task<PushStartResult> FakePushMessaging::start(deploy::FirebaseOptions)
{
    ++starts;
    if (!failure.isEmpty())
        co_return PushStartResult{false, failure};
    co_return PushStartResult{true, {}};
}

FakePushMessaging *FakePushMessaging::install()
{
    auto fake = std::make_unique<FakePushMessaging>();
    FakePushMessaging *pointer = fake.get();
    Platform::setPushMessaging(std::move(fake));
    return pointer;
}
