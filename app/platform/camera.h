// The cameras a capture screen works with: list them, open one, show its live picture and take
// stills.
//
// `Camera` lists the machine's cameras (with the way each lens faces) and makes controllers. A
// controller is one screen's hold on one camera: it is started, shows its preview frames (a
// `QImage` each, for the screen to paint together with its own overlay), switches the flash
// off, takes stills (in memory through `CameraFrames::takePicture`, or into a file) and is
// released. Only one controller holds a camera at a time: making a new one releases the one
// before, which then reports `released` and takes no more pictures.
//
// The limits live here so every screen gets them: a listing that takes more than 5 s fails
// with "Camera discovery timeout", a start that takes more than 10 s with "Camera
// initialization timeout" (both scaled by `Platform::clock()`). A camera without a flash (a
// webcam) answers a flash-off as done.
//
// The real cameras come from the camera module (Qt Multimedia, loaded on first use). When the
// environment variable PENVIRA_CAMERA_IMAGES names a picture file or a folder of pictures, a
// camera made of those pictures replaces them: its preview cycles through them and its stills
// are the picture on screen, so the capture screens work on a machine without a camera.
#pragma once

#include "platform/camera_frames.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

enum class CameraLens { Front, Back, External };

struct CameraDescription {
    QString id;     // the platform's own name of the device
    QString name;   // what a person would call it
    CameraLens lens = CameraLens::External;
};

struct CameraList {
    QList<CameraDescription> cameras;
    QString error;   // non-empty: the listing failed (the list is empty then)
};

// The outcome of a camera operation: empty on success, else what went wrong.
struct CameraResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

struct CameraStill {
    QString path;    // the picture file (JPEG); empty on failure
    QString error;
};

class CameraController : public CameraFrames {
    Q_OBJECT

public:
    explicit CameraController(CameraDescription description, QObject *parent = nullptr);
    ~CameraController() override;

    const CameraDescription &description() const { return m_description; }

    // Starts the camera; at most 10 s. Starting a started controller succeeds at once; a
    // released controller cannot start again.
    QCoro::Task<CameraResult> initialize();
    bool isInitialized() const { return m_initialized; }
    bool isReleased() const { return m_released; }

    // A still from the started camera, in memory (what the AI check looks at).
    QCoro::Task<CapturedPicture> takePicture() final;

    // Switches the flash off; succeeds at once on a camera without a flash.
    virtual QCoro::Task<CameraResult> setFlashOff() = 0;

    // A still from the started camera, written as a new JPEG file in `directory`.
    QCoro::Task<CameraStill> takePictureToFile(QString directory);

    // The newest preview frame in the camera's own orientation; null before the first.
    const QImage &previewFrame() const { return m_preview; }
    // The preview's size, invalid while no frame has arrived.
    QSize previewSize() const { return m_preview.size(); }

    // Stops the camera for good and lets another controller have it. Safe to call twice.
    void release();

signals:
    void previewFrameChanged();
    // The started camera stopped working (unplugged, taken by another program).
    void failed(const QString &error);
    // The camera was released, by this controller's owner or by a newer controller.
    void released();

protected:
    // Implementations: start the device, answer when it runs (or why it does not).
    virtual QCoro::Task<CameraResult> startCamera() = 0;
    // Implementations: a still of the running camera as JPEG bytes.
    virtual QCoro::Task<CapturedPicture> captureStill() = 0;
    // Implementations: stop the device; called once, from release(). An implementation's
    // destructor calls release() (the base cannot reach its stopCamera() any more).
    virtual void stopCamera() = 0;
    // Implementations: a new preview frame (ignored unless started and not released).
    void offerFrame(const QImage &frame);
    // Implementations: the running camera failed; it is released.
    void reportFailure(const QString &error);

private:
    CameraDescription m_description;
    QImage m_preview;
    bool m_initialized = false;
    bool m_released = false;
    bool m_stopped = false;
};

class Camera {
public:
    virtual ~Camera() = default;

    // The machine's cameras, at most 5 s.
    QCoro::Task<CameraList> availableCameras();
    // A controller for `camera`, not started yet (null when there is no camera to make one
    // for); the controller that held a camera before is released.
    CameraController *createController(const CameraDescription &camera, QObject *parent);

    // The controller that holds a camera now, if any.
    CameraController *holder() const { return m_holder.data(); }

protected:
    virtual QCoro::Task<CameraList> queryCameras() = 0;
    virtual CameraController *makeController(const CameraDescription &camera, QObject *parent) = 0;

private:
    QPointer<CameraController> m_holder;
};

namespace Platform {
// The cameras the application runs on (made on first use: `makeDefaultCamera`); tests install
// a fake before touching anything that reads it.
Camera &camera();
void setCamera(std::unique_ptr<Camera> camera);
} // namespace Platform

// The camera the application runs on: the picture source when PENVIRA_CAMERA_IMAGES names one,
// else the camera module's cameras, else none at all (an empty list).
std::unique_ptr<Camera> makeDefaultCamera();

// The picture source alone, for `path` (a picture file or a folder of pictures); null when it
// holds no picture.
std::unique_ptr<Camera> makeImageFileCamera(const QString &path);
