#include "support/fake_camera.h"

#include <QBuffer>

QCoro::Task<CapturedPicture> FakeCameraFrames::takePicture()
{
    ++pictures;
    if (!error.isEmpty())
        co_return CapturedPicture{{}, error};
    if (!encoded.isEmpty())
        co_return CapturedPicture{encoded, {}};
    CapturedPicture picture;
    QBuffer buffer(&picture.encoded);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPEG", 90);
    co_return picture;
}
