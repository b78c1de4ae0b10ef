// Opening a file the application has written (a downloaded PDF, say) in the desktop's viewer
// for its kind. Addresses from outside go through `UrlOpener`, never through here.
#pragma once

#include <QString>

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // `path` is an absolute path of a regular file; false when the desktop could not open it.
    virtual bool openFile(const QString &path) = 0;
};

// The desktop's own handlers (xdg-open and friends).
class SystemFileOpener final : public FileOpener {
public:
    bool openFile(const QString &path) override;
};
