#include "platform/qr_scanner.h"

#include "platform/platform_modules.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

// Runs `work` on the global pool; the future completes with its result.
template<typename Work>
auto onWorker(Work work) -> QFuture<decltype(work())>
{
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->start();
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Calls `handler` with the result on `context`'s thread, on a later turn of its event loop,
// unless `context` is gone by then.
template<typename Result, typename Handler>
void whenDone(QObject *context, QFuture<Result> future, Handler handler)
{
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        handler(watcher->result());
    });
    watcher->setFuture(std::move(future));
}

struct LoadedPicture {
    QImage image;
    QStringList codes;
};

LoadedPicture loadAndDecode(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);   // photos keep their orientation
    LoadedPicture picture;
    picture.image = reader.read();
    if (!picture.image.isNull())
        picture.codes = decodeQrCodes(picture.image);
    return picture;
}

// The scanner of a machine without a camera (or without the modules): it never runs, and
// says so on a later turn, as a camera that is not there would.
class UnavailableQrScanner final : public QrScanner {
public:
    using QrScanner::QrScanner;
    void start() override
    {
        QMetaObject::invokeMethod(this, [this] { emit failed(Failure::NoCamera); }, Qt::QueuedConnection);
    }
    void stop() override { setActive(false); }
};

} // namespace

QStringList decodeQrCodes(const QImage &image)
{
    if (image.isNull())
        return {};
    const QrDecoderModule *decoder = PlatformModules::qrDecoder();
    return decoder != nullptr ? decoder->decode(image) : QStringList();
}

QrScanner::QrScanner(QObject *parent) : QObject(parent) {}

void QrScanner::setActive(bool active)
{
    ++m_run;
    m_decoding = false;   // a decode of the run before no longer counts
    if (std::exchange(m_active, active) != active)
        emit activeChanged(active);
}

void QrScanner::setPreview(QImage image)
{
    m_preview = std::move(image);
    emit previewChanged();
}

void QrScanner::offerFrame(const QImage &frame)
{
    if (!m_active || frame.isNull())
        return;
    setPreview(frame);
    if (m_decoding)
        return;
    m_decoding = true;
    const quint64 run = m_run;
    whenDone(this, onWorker([frame] { return decodeQrCodes(frame); }), [this, run](const QStringList &codes) {
        if (run != m_run)
            return;
        m_decoding = false;
        report(codes, run);
    });
}

void QrScanner::scanImageFile(const QString &path)
{
    whenDone(this, onWorker([path] { return loadAndDecode(path); }), [this](const LoadedPicture &picture) {
        if (picture.image.isNull()) {
            emit failed(Failure::UnreadablePicture);
            return;
        }
        setPreview(picture.image);
        report(picture.codes);
    });
}

void QrScanner::report(const QStringList &codes, std::optional<quint64> run)
{
    QPointer<QrScanner> self(this);
    for (const QString &code : codes) {
        // A receiver may stop or delete the scanner.
        if (!self || (run && *run != m_run))
            return;
        emit detected(code);
    }
}

QrScanner *QrScanning::createScanner(QObject *parent)
{
    // Without a decoder a camera would show codes it never reads: that is no scanner either.
    CameraModule *camera = PlatformModules::camera();
    if (camera != nullptr && PlatformModules::qrDecoder() != nullptr)
        return camera->createQrScanner(parent);
    return new UnavailableQrScanner(parent);
}
