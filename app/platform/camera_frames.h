// Pictures from a running camera. The real layer captures from QtMultimedia's image capture of
// the caller's camera session; tests hand out fixed frames.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

class QImageCapture;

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

// The image capture of a camera session that the caller has set up and started.
class ImageCaptureFrames final : public CameraFrames {
    Q_OBJECT

public:
    explicit ImageCaptureFrames(QImageCapture *capture, QObject *parent = nullptr);
    QCoro::Task<CapturedPicture> takePicture() override;

private:
    QImageCapture *m_capture;
};
