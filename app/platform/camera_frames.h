// Pictures from a running camera. The real camera lives in the camera module (Qt Multimedia,
// loaded on first use: platform/platform_modules.h); tests hand out fixed frames.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

struct CapturedPicture {
    QByteArray encoded;   // the picture as an image file (JPEG); empty on failure
    QString error;
};

class CameraFrames : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Takes one picture with the running camera.
    virtual QCoro::Task<CapturedPicture> takePicture() = 0;
};

// The machine's default camera, started. Without a camera (or without the camera module) every
// picture fails with "No camera available".
CameraFrames *openDefaultCamera(QObject *parent);
