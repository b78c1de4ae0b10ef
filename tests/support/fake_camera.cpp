/*
 * Plays the platform's cameras from fields that a test sets. A request that is told to hang does
 * so before its scripted error is looked at, and success comes last. A hanging request leaves its
 * coroutine handle in the camera's list, where unblock() finds and resumes it. Controllers watch
 * their camera through a QPointer, so a start or a still asked for after the camera is gone
 * answers with an error.
 */
#include "support/fake_camera.h"

#include "platform/platform.h"

#include <QBuffer>

QCoro::Task<CapturedPicture> FakeCameraFrames::takePicture()
{
    ++pictures;
    // The error wins over `encoded`, and `encoded` over `frame`; failed pictures are counted too.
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

FakeCameraController::FakeCameraController(FakeCamera *camera, const CameraDescription &description,
                                           QObject *parent)
    : CameraController(description, parent), m_camera(camera)
{
}

FakeCameraController::~FakeCameraController()
{
    // Called here because virtual calls made during the base class's destruction no longer reach
    // this class's overrides, such as stopCamera().
    release();
}

QCoro::Task<CameraResult> FakeCameraController::startCamera()
{
    ++starts;
    QPointer<FakeCamera> camera(m_camera);
    if (!camera)
        co_return CameraResult{QStringLiteral("no fake camera")};
    if (camera->startHangs) {
        // Touches nothing of this controller afterwards: it may be gone by then.
        co_await FakeCamera::Hang{camera.data()};
        co_return CameraResult{QStringLiteral("unblocked")};
    }
    if (!camera->startError.isEmpty())
        co_return CameraResult{camera->startError};
    if (camera->frameOnStart) {
        // Copied now, so a test that changes `still` before the event loop runs does not change
        // this frame.
        const QImage first = camera->still;
        QPointer<FakeCameraController> self(this);
        // After the start has been answered, as a real camera's first frame.
        QMetaObject::invokeMethod(
            this, [self, first] { if (self) self->showFrame(first); }, Qt::QueuedConnection);
    }
    co_return CameraResult{};
}

QCoro::Task<CameraResult> FakeCameraController::setFlashOff()
{
    ++flashOffs;
    if (m_camera && !m_camera->flashError.isEmpty())
        co_return CameraResult{m_camera->flashError};
    co_return CameraResult{};
}

QCoro::Task<CapturedPicture> FakeCameraController::captureStill()
{
    ++stills;
    QPointer<FakeCamera> camera(m_camera);
    if (!camera)
        co_return CapturedPicture{{}, QStringLiteral("no fake camera")};
    if (camera->stillHangs) {
        co_await FakeCamera::Hang{camera.data()};
        co_return CapturedPicture{{}, QStringLiteral("unblocked")};
    }
    // `stills` already includes this call: with stillsBeforeError = 2, calls 1 and 2 succeed and
    // call 3 fails.
    if (!camera->stillError.isEmpty() && stills > camera->stillsBeforeError)
        co_return CapturedPicture{{}, camera->stillError};
    if (!camera->stillBytes.isEmpty())
        co_return CapturedPicture{camera->stillBytes, {}};
    CapturedPicture picture;
    QBuffer buffer(&picture.encoded);
    buffer.open(QIODevice::WriteOnly);
    camera->still.save(&buffer, "JPEG", 90);
    co_return picture;
}

FakeCamera::~FakeCamera()
{
    // Nothing is left waiting on a camera that is gone.
    unblock();
}

void FakeCamera::unblock()
{
    // The list is emptied before anything resumes, since a resumed caller may ask again and append
    // a new handle while the loop runs. The hang flags stay as they are, so such a request waits
    // for the next unblock().
    const QList<std::coroutine_handle<>> hung = std::exchange(m_hung, {});
    for (std::coroutine_handle<> waiter : hung)
        waiter.resume();
}

QCoro::Task<CameraList> FakeCamera::queryCameras()
{
    ++listings;
    if (listHangs) {
        co_await Hang{this};
        co_return CameraList{{}, QStringLiteral("unblocked")};
    }
    if (!listError.isEmpty())
        co_return CameraList{{}, listError};
    co_return CameraList{devices, {}};
}

CameraController *FakeCamera::makeController(const CameraDescription &camera, QObject *parent)
{
    auto *controller = new FakeCameraController(this, camera, parent);
    // The list does not own the controller. Its entry turns null on deletion, so last() can be
    // null although the list has entries.
    controllers << controller;
    return controller;
}

FakeCamera *FakeCamera::install()
{
    auto camera = std::make_unique<FakeCamera>();
    FakeCamera *fake = camera.get();
    Platform::setCamera(std::move(camera));
    return fake;
}
