/*
 * Keeps one temporary folder per running sign-up: acquire() returns a handle on the folder still
 * held elsewhere, or makes a new one. The static pointer is weak, so it finds the folder without
 * keeping it alive.
 */
#include "auth/pages/driver_registration/driver_capture_folder.h"

#include "platform/app_directories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

std::weak_ptr<QTemporaryDir> &runningCaptureFolder()
{
    static std::weak_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

DriverCaptureFolder DriverCaptureFolder::acquire()
{
    std::weak_ptr<QTemporaryDir> &running = runningCaptureFolder();
    std::shared_ptr<QTemporaryDir> folder = running.lock();
    // A held folder may have failed to be made or have vanished from disk; a replacement is made
    // then, while older handles keep the folder object they had.
    if (!folder || !folder->isValid() || !QDir(folder->path()).exists()) {
        // QTemporaryDir makes its folder 0700 and removes it with its contents when it goes.
        folder = std::make_shared<QTemporaryDir>(AppDirectories::temporary()
                                                 + QStringLiteral("/driver-capture-XXXXXX"));
        if (folder->isValid())
            QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner);
        running = folder;
    }
    return DriverCaptureFolder(std::move(folder));
}

QString DriverCaptureFolder::path() const
{
    return m_folder && m_folder->isValid() ? m_folder->path() : QString();
}
