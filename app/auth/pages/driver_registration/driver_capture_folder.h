// The sign-up's private folder for camera pictures: the full photos, the cropped documents and
// the selfie. One folder (mode 0700) inside the application's temporary folder, shared by the
// wizard and every capture page that holds a handle on it, and removed with everything in it
// when the last handle goes: nothing captured outlives the wizard.
#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

class DriverCaptureFolder {
public:
    // A handle on the folder of the running sign-up; made when no handle is held.
    static DriverCaptureFolder acquire();

    // The folder's path; empty when it could not be made.
    QString path() const;
    bool isValid() const { return !path().isEmpty(); }

private:
    explicit DriverCaptureFolder(std::shared_ptr<QTemporaryDir> folder) : m_folder(std::move(folder)) {}
    std::shared_ptr<QTemporaryDir> m_folder;
};
