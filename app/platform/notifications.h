// Local notifications of the desktop: a short title and body shown by the system's notification
// server (freedesktop Notifications over the session bus). Each notification stands alone: a
// new one never replaces one still shown. Titles and bodies are shown to anyone near the
// screen, so callers put no secret (code, token, password) in them.
#pragma once

#include <QCoroTask>
#include <QString>

struct LocalNotification {
    quint32 id = 0;   // the caller's own id, distinct per notification
    QString title;
    QString body;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    // Readies the service; the reason when there is none (no session bus, no server).
    virtual QCoro::Task<QString> initialize() = 0;
    // Shows `notification`; the reason when it could not be shown, else empty. It is read before
    // the first suspension, so a caller that awaits at once may pass a local.
    virtual QCoro::Task<QString> show(const LocalNotification &notification) = 0;
};

// The session bus's org.freedesktop.Notifications.
class FreedesktopNotifications final : public Notifications {
public:
    QCoro::Task<QString> initialize() override;
    QCoro::Task<QString> show(const LocalNotification &notification) override;
};
