// Opening addresses outside the application: web pages in the system browser, and mail or
// phone links in the applications the desktop has for them.
#pragma once

#include <QCoroTask>
#include <QUrl>

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the desktop has no application for the address or refused it.
    virtual bool open(const QUrl &url) = 0;
    // Whether the desktop has an application for the address's scheme (asked before a
    // hand-over that has a fall-back, such as a map app's own scheme).
    virtual QCoro::Task<bool> canOpen(QUrl url) = 0;
};

// The desktop's own handlers (xdg-open and friends).
class SystemUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
    // Asks `xdg-mime query default x-scheme-handler/<scheme>`; true when it names a handler.
    QCoro::Task<bool> canOpen(QUrl url) override;
};
