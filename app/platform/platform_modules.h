// The parts of the platform layer that the first screen never needs live in libraries of their
// own: the camera (Qt Multimedia), QR decoding (ZXing) and positions (Qt Positioning). Neither
// the App library nor the program links them, so a start maps none of them; each is loaded the
// first time its seam is asked, from the App library's own folder, else the installed library
// folder. A module that is missing or does not load is reported once on the console, and its
// seam then answers as on a machine without that device ("not available").
//
// A module is built from this tree with the App library it is loaded into: it exports one
// function, `penvira_platform_module_v1`, that answers its interface below.
#pragma once

#include "platform/image_picker.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class CameraController;
class CameraFrames;
struct CameraDescription;
class Location;
class QObject;
class QrScanner;

// The default camera: a QR scanner on it, a running camera for pictures, and the picker's shot.
class CameraModule {
public:
    virtual bool hasCamera() const = 0;
    virtual QrScanner *createQrScanner(QObject *parent) = 0;
    virtual CameraFrames *openDefaultCamera(QObject *parent) = 0;
    virtual QCoro::Task<PickedImage> takePhoto(QSize fitWithin, ImagePickerTexts texts) = 0;
    // The capture screens' cameras (platform/camera.h): every video input, and a controller
    // for one of them.
    virtual QList<CameraDescription> cameras() const = 0;
    virtual CameraController *createController(const CameraDescription &camera, QObject *parent) = 0;

protected:
    ~CameraModule() = default;
};

class QrDecoderModule {
public:
    // The QR codes in `image`; thread-safe.
    virtual QStringList decode(const QImage &image) const = 0;

protected:
    ~QrDecoderModule() = default;
};

class PositioningModule {
public:
    // The system's position source (GeoClue2 on Linux).
    virtual std::unique_ptr<Location> createSystemLocation() = 0;

protected:
    ~PositioningModule() = default;
};

namespace PlatformModules {

enum class Module { Camera, QrDecoder, Positioning };

// The module's interface, loaded on the first call; nullptr when it cannot be loaded. Safe
// from any thread (QR decoding runs on workers).
CameraModule *camera();
QrDecoderModule *qrDecoder();
PositioningModule *positioning();

// The module's file name ("libpenvira_camera.so").
QString fileName(Module module);
// Where modules are looked for, in order: the App library's folder, then the installed one.
QStringList searchFolders();
// Tests: look in `folders` instead; only before the first module is asked for.
void setSearchFoldersForTesting(QStringList folders);

struct Loaded {
    void *entry = nullptr;   // what the module's entry function answered
    QString error;           // why there is none
};
// Loads `file` from the first of `folders` that holds it and calls its entry (no caching: the
// loaders above keep what this answers).
Loaded load(const QString &file, const QStringList &folders);

} // namespace PlatformModules
