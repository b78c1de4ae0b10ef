// Cameras for tests. `FakeCameraFrames`: every picture is the same frame, or fails.
// `FakeCamera`: the capture screens' cameras, scripted: the device list, a listing or start
// that fails or hangs, a flash that cannot be set, the stills the camera takes (a fixture
// picture, bytes that are no picture, or a failure), and the frames it shows.
#pragma once

#include "platform/camera.h"
#include "platform/camera_frames.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <coroutine>

class FakeCameraFrames final : public CameraFrames {
public:
    QCoro::Task<CapturedPicture> takePicture() override;

    QImage frame{640, 480, QImage::Format_RGB32};
    QByteArray encoded;   // when set, handed out as it is (undecodable bytes, a PNG ...)
    QString error;        // non-empty: every picture fails with it
    int pictures = 0;
};

class FakeCamera;

class FakeCameraController final : public CameraController {
    Q_OBJECT

public:
    FakeCameraController(FakeCamera *camera, const CameraDescription &description, QObject *parent);
    ~FakeCameraController() override;

    QCoro::Task<CameraResult> setFlashOff() override;

    // As if the camera showed `frame` now.
    void showFrame(const QImage &frame) { offerFrame(frame); }
    // As if the running camera stopped working.
    void fail(const QString &error) { reportFailure(error); }

    int starts = 0;
    int flashOffs = 0;
    int stills = 0;
    bool stopped = false;

protected:
    QCoro::Task<CameraResult> startCamera() override;
    QCoro::Task<CapturedPicture> captureStill() override;
    void stopCamera() override { stopped = true; }

private:
    QPointer<FakeCamera> m_camera;
};

class FakeCamera final : public QObject, public Camera {
    Q_OBJECT

public:
    ~FakeCamera() override;

    // A back camera, then a front camera.
    QList<CameraDescription> devices{
        {QStringLiteral("fake-back"), QStringLiteral("Back camera"), CameraLens::Back},
        {QStringLiteral("fake-front"), QStringLiteral("Front camera"), CameraLens::Front}};
    QString listError;          // non-empty: the listing fails with it
    bool listHangs = false;     // the listing waits until unblock()
    QString startError;         // non-empty: a start fails with it
    bool startHangs = false;    // a start waits until unblock()
    QString flashError;         // non-empty: switching the flash off fails with it
    QImage still{1280, 720, QImage::Format_RGB32};   // what a still shows (JPEG 90)
    QByteArray stillBytes;      // when set, a still is these bytes as they are
    QString stillError;         // non-empty: stills fail with it ...
    int stillsBeforeError = 0;  // ... after this many have succeeded
    bool stillHangs = false;    // a still waits until unblock()
    bool frameOnStart = true;   // a started camera shows `still` as its first frame

    int listings = 0;
    QList<QPointer<FakeCameraController>> controllers;   // every controller made (null once gone)
    FakeCameraController *last() const { return controllers.isEmpty() ? nullptr : controllers.last().data(); }

    // Ends every wait that hangs, at once: each fails with "unblocked".
    void unblock();

    // What a hanging wait awaits.
    struct Hang {
        FakeCamera *camera;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { camera->m_hung.append(waiter); }
        void await_resume() const noexcept {}
    };

    // Installs a fresh fake as the platform's cameras and hands out a pointer to it.
    static FakeCamera *install();

protected:
    QCoro::Task<CameraList> queryCameras() override;
    CameraController *makeController(const CameraDescription &camera, QObject *parent) override;

private:
    QList<std::coroutine_handle<>> m_hung;
};
