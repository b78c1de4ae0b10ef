// The capture screens' cameras on Qt Multimedia: every video input, and a controller that
// runs one of them with a preview sink and an image capture.
#pragma once

#include "platform/camera.h"

#include <QMediaCaptureSession>
#include <QVideoSink>

class QCamera;
class QImageCapture;
class ImageCaptureFrames;

QList<CameraDescription> multimediaCameras();

class MultimediaCameraController final : public CameraController {
    Q_OBJECT

public:
    MultimediaCameraController(const CameraDescription &description, QObject *parent = nullptr);
    ~MultimediaCameraController() override;

    QCoro::Task<CameraResult> setFlashOff() override;

protected:
    QCoro::Task<CameraResult> startCamera() override;
    QCoro::Task<CapturedPicture> captureStill() override;
    void stopCamera() override;

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    ImageCaptureFrames *m_stills = nullptr;
};
