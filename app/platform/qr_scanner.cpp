#define ZX_USE_UTF8
#include "platform/qr_scanner.h"

#include "platform/camera_qr_scanner.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <ZXing/ReadBarcode.h>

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

} // namespace

QStringList decodeQrCodes(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList codes;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            codes << QString::fromStdString(result.text());
    }
    return codes;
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
    if (!m_decoding)
        decodeFrame(frame);
}

void QrScanner::decodeFrame(QImage frame)
{
    m_decoding = true;
    decodeFrameAsync(std::move(frame));
}

QCoro::Task<void> QrScanner::decodeFrameAsync(QImage frame)
{
    QPointer<QrScanner> self(this);
    const quint64 run = m_run;
    // Made outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<QStringList> decoding = onWorker([frame = std::move(frame)] { return decodeQrCodes(frame); });
    const QStringList codes = co_await decoding;
    if (!self)
        co_return;
    if (run == m_run) {
        m_decoding = false;
        for (const QString &code : codes) {
            if (!self || run != m_run)   // a receiver may stop or delete the scanner
                co_return;
            emit detected(code);
        }
    }
}

void QrScanner::scanImageFile(const QString &path)
{
    scanImageFileAsync(path);
}

QCoro::Task<void> QrScanner::scanImageFileAsync(QString path)
{
    QPointer<QrScanner> self(this);
    QFuture<LoadedPicture> loading = onWorker([path] { return loadAndDecode(path); });
    const LoadedPicture picture = co_await loading;
    if (!self)
        co_return;
    if (picture.image.isNull()) {
        emit failed(Failure::UnreadablePicture);
        co_return;
    }
    setPreview(picture.image);
    for (const QString &code : picture.codes) {
        if (!self)
            co_return;
        emit detected(code);
    }
}

QrScanner *QrScanning::createScanner(QObject *parent)
{
    return new CameraQrScanner(parent);
}
