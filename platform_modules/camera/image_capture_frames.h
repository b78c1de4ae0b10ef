// Pictures from the image capture of a camera session that is set up and started.
#pragma once

#include "platform/camera_frames.h"

class QImageCapture;

class ImageCaptureFrames final : public CameraFrames {
    Q_OBJECT

public:
    explicit ImageCaptureFrames(QImageCapture *capture, QObject *parent = nullptr);
    QCoro::Task<CapturedPicture> takePicture() override;

private:
    QImageCapture *m_capture;
};
