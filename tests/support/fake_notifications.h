// Local notifications for tests: records every notification shown (id, title, body) and can
// refuse the set-up or the showing as a system without a notification server would.
#pragma once

#include "platform/notifications.h"

#include <QList>

class FakeNotifications final : public Notifications {
public:
    QCoro::Task<QString> initialize() override;
    QCoro::Task<QString> show(const LocalNotification &notification) override;

    // Installs a fresh fake as the platform's service and hands out a pointer to it.
    static FakeNotifications *install();

    QList<LocalNotification> shown;
    int initializations = 0;
    QString initializeFailure;   // not empty: `initialize` answers it
    QString showFailure;         // not empty: `show` answers it and records nothing
};
