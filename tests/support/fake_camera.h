// A camera for tests: every picture is the same frame, or fails.
#pragma once

#include "platform/camera_frames.h"

#include <QImage>

class FakeCameraFrames final : public CameraFrames {
public:
    QCoro::Task<CapturedPicture> takePicture() override;

    QImage frame{640, 480, QImage::Format_RGB32};
    QByteArray encoded;   // when set, handed out as it is (undecodable bytes, a PNG ...)
    QString error;        // non-empty: every picture fails with it
    int pictures = 0;
};
