/*
 * Lists the video inputs and runs one of them as a camera. A start looks the device up again by
 * the id in the description, builds the camera and its image capture around one chosen format, and
 * then waits until the camera runs or fails. The capture session ties the camera to the sink,
 * whose frames go on as images, and to the capture that delivers the stills.
 */
#include "multimedia_camera.h"
#include "image_capture_frames.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoroSignal>
#include <QImageCapture>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoFrame>

#include <cstdlib>

namespace {

CameraLens lensOf(const QCameraDevice &device)
{
    switch (device.position()) {
    case QCameraDevice::FrontFace:
        return CameraLens::Front;
    case QCameraDevice::BackFace:
        return CameraLens::Back;
    case QCameraDevice::UnspecifiedPosition:
        break;
    }
    return CameraLens::External;
}

// Compares ids in the same UTF-8 form that multimediaCameras() hands out. An id without a
// connected device gives a null device, which startCamera() turns into an error.
QCameraDevice deviceWithId(const QString &id)
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs) {
        if (QString::fromUtf8(device.id()) == id)
            return device;
    }
    return {};
}

// The medium preset: the format nearest to 720 x 480, so a still decodes, crops and encodes in
// memory without delay; among equals the one with the highest frame rate.
QCameraFormat mediumFormat(const QCameraDevice &device)
{
    // Only the pixel count is compared, not the shape: 640 x 480 is 307200 pixels, 38400 from the
    // wanted 345600, and so beats 1280 x 720, which is 576000 away.
    constexpr qint64 wanted = 720LL * 480LL;
    QCameraFormat best;
    qint64 bestDistance = 0;
    const QList<QCameraFormat> formats = device.videoFormats();
    for (const QCameraFormat &format : formats) {
        const QSize size = format.resolution();
        const qint64 distance = std::llabs(qint64(size.width()) * size.height() - wanted);
        // The first format is taken whatever its distance, so the initial 0 in bestDistance is
        // never compared. Without formats the result stays null and the camera keeps its own
        // default.
        if (best.isNull() || distance < bestDistance
            || (distance == bestDistance && format.maxFrameRate() > best.maxFrameRate())) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

// The first word from the camera after a start: it runs, or it failed.
class StartWaiter final : public QObject {
    Q_OBJECT

public:
    CameraResult result;
    bool settledAlready = false;
    void settle(CameraResult outcome)
    {
        // The first outcome stands: an error that follows a successful start must not replace the
        // result the coroutine is about to return.
        if (settledAlready)
            return;
        settledAlready = true;
        result = std::move(outcome);
        emit settled();
    }

signals:
    void settled();
};

} // namespace

QList<CameraDescription> multimediaCameras()
{
    QList<CameraDescription> cameras;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs)
        cameras << CameraDescription{QString::fromUtf8(device.id()), device.description(), lensOf(device)};
    return cameras;
}

MultimediaCameraController::MultimediaCameraController(const CameraDescription &description, QObject *parent)
    : CameraController(description, parent)
{
    m_session.setVideoSink(&m_sink);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { offerFrame(frame.toImage()); });
}

MultimediaCameraController::~MultimediaCameraController()
{
    // Done here because virtual calls from the base destructor would no longer reach this class's
    // stopCamera().
    release();
}

QCoro::Task<CameraResult> MultimediaCameraController::startCamera()
{
    const QCameraDevice device = deviceWithId(description().id);
    if (device.isNull())
        co_return CameraResult{QStringLiteral("The camera is not connected")};
    if (m_camera == nullptr) {
        m_camera = new QCamera(device, this);
        const QCameraFormat format = mediumFormat(device);
        if (!format.isNull())
            m_camera->setCameraFormat(format);
        m_capture = new QImageCapture(this);
        m_capture->setFileFormat(QImageCapture::JPEG);
        if (!format.isNull())
            m_capture->setResolution(format.resolution());
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        m_stills = new ImageCaptureFrames(m_capture, this);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            // Errors during the start belong to the waiter below; this connection reports the
            // later ones.
            if (error != QCamera::NoError && isInitialized())
                reportFailure(text);
        });
    }
    QPointer<QCamera> camera(m_camera);
    // The waiter is connected before start(), since the outcome may be signalled from inside that
    // call. It is also the context object of the connections, so they end with it when the
    // coroutine finishes.
    StartWaiter waiter;
    connect(camera, &QCamera::activeChanged, &waiter, [&waiter](bool active) {
        if (active)
            waiter.settle(CameraResult{});
    });
    connect(camera, &QCamera::errorOccurred, &waiter, [&waiter](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError)
            waiter.settle(CameraResult{text.isEmpty() ? QStringLiteral("The camera could not be started") : text});
    });
    connect(camera, &QObject::destroyed, &waiter,
            [&waiter] { waiter.settle(CameraResult{QStringLiteral("The camera went away")}); });
    camera->start();
    // A camera that is already active sends no activeChanged, and the camera may have been
    // destroyed during start().
    if (!waiter.settledAlready && camera && camera->isActive())
        waiter.settle(CameraResult{});
    // Waiting for a signal that has already been emitted would never end.
    if (!waiter.settledAlready)
        co_await qCoro(&waiter, &StartWaiter::settled);
    co_return waiter.result;
}

QCoro::Task<CameraResult> MultimediaCameraController::setFlashOff()
{
    // Webcams have no flash: there is nothing to switch off.
    if (m_camera == nullptr || !m_camera->isFlashModeSupported(QCamera::FlashOff))
        co_return CameraResult{};
    m_camera->setFlashMode(QCamera::FlashOff);
    co_return CameraResult{};
}

QCoro::Task<CapturedPicture> MultimediaCameraController::captureStill()
{
    if (m_stills == nullptr)
        co_return CapturedPicture{{}, QStringLiteral("The camera is not started")};
    QPointer<ImageCaptureFrames> stills(m_stills);
    co_return co_await stills->takePicture();
}

void MultimediaCameraController::stopCamera()
{
    if (m_camera != nullptr)
        m_camera->stop();
    m_session.setCamera(nullptr);
    m_session.setImageCapture(nullptr);
}

#include "multimedia_camera.moc"
