/*
 * Puts time limits and a one-way life cycle around the camera implementations. A controller goes
 * from made to started to released; starting, taking stills and offering frames check those flags
 * before anything reaches the implementation or the screen. Device work writes into a shared
 * outcome while the caller waits under a scaled limit. `Platform::camera` makes the camera on
 * first use unless one was installed, and `createController` releases the previous holder before
 * it makes the next.
 */
#include "platform/camera.h"

#include "core/async/within.h"
#include "core/console.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/platform_modules.h"

#include <QTemporaryFile>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Runs the device's start on its own, so a late answer after the limit is simply dropped.
QCoro::Task<bool> startInto(QCoro::Task<CameraResult> start, std::shared_ptr<CameraResult> outcome)
{
    *outcome = co_await std::move(start);
    co_return true;
}

QCoro::Task<bool> listInto(QCoro::Task<CameraList> query, std::shared_ptr<CameraList> outcome)
{
    *outcome = co_await std::move(query);
    co_return true;
}

} // namespace

CameraController::CameraController(CameraDescription description, QObject *parent)
    : CameraFrames(parent), m_description(std::move(description))
{
}

CameraController::~CameraController() = default;

QCoro::Task<CameraResult> CameraController::initialize()
{
    if (m_released)
        co_return CameraResult{QStringLiteral("The camera was released")};
    if (m_initialized)
        co_return CameraResult{};
    // The controller can be deleted while the start is awaited, so afterwards its members are
    // reached only through this guard.
    QPointer<CameraController> self(this);
    // Shared with the start itself, because after a time-out this coroutine ends while a late
    // start may still write its answer.
    auto outcome = std::make_shared<CameraResult>();
    const std::optional<bool> answered =
        co_await Async::within(startInto(startCamera(), outcome), Platform::clock().scaled(10s));
    // No value means the limit passed. The controller is not marked as started, so `initialize`
    // may be called again.
    if (!answered)
        co_return CameraResult{QStringLiteral("Camera initialization timeout")};
    if (!self)
        co_return CameraResult{QStringLiteral("The camera went away")};
    // A release during the wait wins over a start that succeeded: a released controller must not
    // become initialized again.
    if (self->m_released)
        co_return CameraResult{QStringLiteral("The camera was released")};
    if (outcome->ok())
        self->m_initialized = true;
    co_return *outcome;
}

QCoro::Task<CapturedPicture> CameraController::takePicture()
{
    if (m_released)
        co_return CapturedPicture{{}, QStringLiteral("The camera was released")};
    if (!m_initialized)
        co_return CapturedPicture{{}, QStringLiteral("The camera is not started")};
    co_return co_await captureStill();
}

QCoro::Task<CameraStill> CameraController::takePictureToFile(QString directory)
{
    const CapturedPicture picture = co_await takePicture();
    if (!picture.error.isEmpty())
        co_return CameraStill{{}, picture.error};
    // Without this check an empty answer that carries no error would end as a zero-byte file
    // reported as a good still.
    if (picture.encoded.isEmpty())
        co_return CameraStill{{}, QStringLiteral("The camera gave an empty picture")};
    // QTemporaryFile replaces the XXXXXX with characters that make the name unique, so stills in
    // one folder do not overwrite each other.
    QTemporaryFile file(directory + QStringLiteral("/camera_XXXXXX.jpg"));
    // Otherwise the file would be deleted when `file` goes out of scope, and the returned path
    // would name nothing. The failure branch below therefore has to remove it by hand.
    file.setAutoRemove(false);
    if (!file.open())
        co_return CameraStill{{}, QStringLiteral("The picture file could not be made: ") + file.errorString()};
    // The write may only fill a buffer; a full disk can show up as late as the flush, so both are
    // checked.
    if (file.write(picture.encoded) != picture.encoded.size() || !file.flush()) {
        // Read before `remove()`, which can reset the error text.
        const QString error = file.errorString();
        file.remove();
        co_return CameraStill{{}, QStringLiteral("The picture file could not be written: ") + error};
    }
    co_return CameraStill{file.fileName(), {}};
}

void CameraController::release()
{
    if (m_released)
        return;
    // The flags change before `stopCamera()` and the signal, so a nested `release()` returns at
    // once and a frame that arrives while stopping is dropped by `offerFrame`.
    m_released = true;
    m_initialized = false;
    m_preview = QImage();
    if (!m_stopped) {
        m_stopped = true;
        stopCamera();
    }
    emit released();
}

void CameraController::offerFrame(const QImage &frame)
{
    // Frames offered from inside `startCamera()` are dropped too, since `initialize` sets the flag
    // only after the start has answered.
    if (!m_initialized || m_released || frame.isNull())
        return;
    m_preview = frame;
    emit previewFrameChanged();
}

void CameraController::reportFailure(const QString &error)
{
    if (m_released)
        return;
    // A slot on `failed` may delete this controller, hence the guard. Listeners get `failed` first
    // and `released` after it.
    QPointer<CameraController> self(this);
    emit failed(error);
    if (self)
        release();
}

QCoro::Task<CameraList> Camera::availableCameras()
{
    auto outcome = std::make_shared<CameraList>();
    const std::optional<bool> answered =
        co_await Async::within(listInto(queryCameras(), outcome), Platform::clock().scaled(5s));
    if (!answered)
        co_return CameraList{{}, QStringLiteral("Camera discovery timeout")};
    co_return *outcome;
}

CameraController *Camera::createController(const CameraDescription &camera, QObject *parent)
{
    // The old controller lets go of its device before the new one is made, so the two never
    // compete for it. A holder that was deleted meanwhile reads as null here.
    if (CameraController *previous = m_holder.data())
        previous->release();
    CameraController *controller = makeController(camera, parent);
    m_holder = controller;
    return controller;
}

namespace {

// A machine without the camera module: no cameras.
class NoCamera final : public Camera {
protected:
    QCoro::Task<CameraList> queryCameras() override { co_return CameraList{}; }
    CameraController *makeController(const CameraDescription &, QObject *) override { return nullptr; }
};

// The camera module's cameras.
class ModuleCamera final : public Camera {
public:
    explicit ModuleCamera(CameraModule *module) : m_module(module) {}

protected:
    QCoro::Task<CameraList> queryCameras() override { co_return CameraList{m_module->cameras(), {}}; }
    CameraController *makeController(const CameraDescription &camera, QObject *parent) override
    {
        return m_module->createController(camera, parent);
    }

private:
    // Not owned; it has to outlive this camera.
    CameraModule *m_module;
};

} // namespace

std::unique_ptr<Camera> makeDefaultCamera()
{
    const QString images = qEnvironmentVariable("PENVIRA_CAMERA_IMAGES");
    if (!images.isEmpty()) {
        // A path without pictures is not fatal: after the warning the choice goes on to the
        // module's cameras.
        if (std::unique_ptr<Camera> pictures = makeImageFileCamera(images))
            return pictures;
        consoleLine(QStringLiteral("[WARNING] No pictures for the camera in ") + images);
    }
    if (CameraModule *module = PlatformModules::camera())
        return std::make_unique<ModuleCamera>(module);
    return std::make_unique<NoCamera>();
}

namespace {

std::unique_ptr<Camera> &installedCamera()
{
    static std::unique_ptr<Camera> camera;
    return camera;
}

} // namespace

namespace Platform {

Camera &camera()
{
    std::unique_ptr<Camera> &slot = installedCamera();
    if (!slot)
        slot = makeDefaultCamera();
    return *slot;
}

// Replacing the camera destroys the old one, so a reference taken from `camera()` must not be kept
// across this call. Installing null makes the next `camera()` build the default again.
void setCamera(std::unique_ptr<Camera> camera) { installedCamera() = std::move(camera); }

} // namespace Platform
