/*
 * Uses the failure strings as the results themselves, an empty one meaning success. Set-ups are
 * counted even when they fail, while notifications are recorded only when showing succeeds.
 */
#include "support/fake_notifications.h"

#include "platform/platform.h"

QCoro::Task<QString> FakeNotifications::initialize()
{
    ++initializations;
    co_return initializeFailure;
}

QCoro::Task<QString> FakeNotifications::show(const LocalNotification &notification)
{
    if (showFailure.isEmpty())
        shown << notification;
    co_return showFailure;
}

FakeNotifications *FakeNotifications::install()
{
    auto notifications = std::make_unique<FakeNotifications>();
    FakeNotifications *raw = notifications.get();
    Platform::setNotifications(std::move(notifications));
    return raw;
}
