// Opening addresses outside the application: web pages in the system browser, and mail or
// phone links in the applications the desktop has for them.
#pragma once

#include <QUrl>

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the desktop has no application for the address or refused it.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's own handlers (xdg-open and friends).
class SystemUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};
