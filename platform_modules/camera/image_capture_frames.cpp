/*
 * Turns one capture request into JPEG bytes or an error text. takePicture() connects the capture's
 * signals to a local waiter, asks for the picture and suspends; whichever signal answers fills the
 * waiter's picture and then settles it, which resumes the coroutine.
 */
#include "image_capture_frames.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QImage>
#include <QImageCapture>
#include <QPointer>

namespace {

// Collects the answer to one capture request: the image, or the error.
class CaptureWaiter final : public QObject {
    Q_OBJECT

public:
    CapturedPicture picture;
    void settle() { emit settled(); }

signals:
    void settled();
};

} // namespace

ImageCaptureFrames::ImageCaptureFrames(QImageCapture *capture, QObject *parent)
    : CameraFrames(parent), m_capture(capture)
{
}

QCoro::Task<CapturedPicture> ImageCaptureFrames::takePicture()
{
    QPointer<QImageCapture> capture(m_capture);
    if (!capture || !capture->isReadyForCapture())
        co_return CapturedPicture{{}, QStringLiteral("The camera is not ready")};
    // Lives in the coroutine's frame and is the context of the connections below, so they end with
    // it and their references stay valid.
    CaptureWaiter waiter;
    int requested = -1;
    // In memory: the picture never becomes a file that could be left behind.
    QObject::connect(capture, &QImageCapture::imageCaptured, &waiter, [&](int id, const QImage &image) {
        // The capture may serve other requests: while this one waits for id 8, an image with id 7
        // is passed over.
        if (id != requested)
            return;
        QBuffer buffer(&waiter.picture.encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 90))
            waiter.picture = CapturedPicture{{}, QStringLiteral("The picture could not be encoded")};
        waiter.settle();
    });
    QObject::connect(capture, &QImageCapture::errorOccurred, &waiter,
                     [&](int id, QImageCapture::Error, const QString &message) {
                         // An error with id -1 ends the wait as well, whatever id was requested.
                         if (id != requested && id != -1)
                             return;
                         waiter.picture = CapturedPicture{{}, message};
                         waiter.settle();
                     });
    // Without this, a capture deleted during the wait would leave the coroutine suspended.
    QObject::connect(capture, &QObject::destroyed, &waiter, [&] {
        waiter.picture = CapturedPicture{{}, QStringLiteral("The camera went away")};
        waiter.settle();
    });
    requested = capture->capture();
    if (requested == -1)
        co_return CapturedPicture{{}, capture->errorString()};
    co_await qCoro(&waiter, &CaptureWaiter::settled);
    co_return waiter.picture;
}

#include "image_capture_frames.moc"
