/*
 * Picks the source of single pictures: the camera module when there is one, else an object owned
 * by `parent` whose every picture fails with an error, not a null pointer.
 */
#include "platform/camera_frames.h"

#include "platform/platform_modules.h"

namespace {

class UnavailableCameraFrames final : public CameraFrames {
public:
    using CameraFrames::CameraFrames;
    QCoro::Task<CapturedPicture> takePicture() override
    {
        co_return CapturedPicture{{}, QStringLiteral("No camera available")};
    }
};

} // namespace

CameraFrames *openDefaultCamera(QObject *parent)
{
    if (CameraModule *camera = PlatformModules::camera())
        return camera->openDefaultCamera(parent);
    return new UnavailableCameraFrames(parent);
}
