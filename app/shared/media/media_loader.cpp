/*
 * Checks addresses against the configured origins, fetches the allowed ones and turns bytes into
 * pictures on a small worker pool. `fetchImage` walks its candidates in order: a data address goes
 * through `decodeDataUrl`, another through `isAllowed`, `fetchFile` and `decode`, and the first
 * image that is not null ends the walk. Failure travels as a null image or an empty optional,
 * without a reason. The calls share the pool and the record of the last decoding thread.
 */
#include "shared/media/media_loader.h"

#include "config/api_config.h"
#include "core/net/http_client.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace MediaLoader {

namespace {

std::atomic<QThread *> lastDecodeThread{nullptr};

// Two workers: a screen full of pictures decodes in parallel, and no more than two large
// pictures are held half-decoded at once. The pool goes with the application, which waits
// for the pictures being decoded.
QThreadPool &decodePool()
{
    // The pointer clears itself when the application deletes the pool, so a later application in
    // the same process gets a new pool instead of a dangling one.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return *pool;
}

QImage decodeOnWorker(const QByteArray &encoded, QSize shownSize)
{
    lastDecodeThread.store(QThread::currentThread());
    return ImageDecoding::decodeRaster(encoded, shownSize, ImageDecoding::Fit::Cover).value_or(QImage());
}

} // namespace

bool isAllowed(const QUrl &url, Use use)
{
    if (!url.isValid() || (url.scheme() != "https"_L1 && url.scheme() != "http"_L1) || url.host().isEmpty())
        return false;
    // An origin left empty in the configuration is skipped below and so matches nothing; the
    // account-picture origin counts for avatars alone.
    QStringList origins{ApiConfig::baseUrl(), ApiConfig::storagePublicOrigin(), ApiConfig::storageBrowserOrigin()};
    if (use == Use::Avatar)
        origins << ApiConfig::accountPictureOrigin();
    for (const QString &origin : std::as_const(origins)) {
        if (!origin.isEmpty() && Http::sameOrigin(url, QUrl(origin)))
            return true;
    }
    return false;
}

QStringList allowedOnly(const QStringList &candidates, Use use)
{
    QStringList allowed;
    for (const QString &candidate : candidates) {
        // Strict parsing makes a malformed address invalid instead of repairing it. Data addresses
        // are dropped here too, as their scheme is neither http nor https.
        if (isAllowed(QUrl(candidate, QUrl::StrictMode), use))
            allowed << candidate;
    }
    return allowed;
}

QSize devicePixels(QSizeF logical)
{
    // States also live under a bare core application (no screens): one pixel per pixel there.
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const qreal ratio = gui ? std::max<qreal>(1, gui->devicePixelRatio()) : 1;
    // Rounded up so the picture is not a pixel short of its box: 41 logical pixels at a ratio of
    // 1.5 are 61.5, which gives 62.
    return QSize(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
}

QCoro::Task<QImage> decode(QByteArray encoded, QSize shownSize)
{
    // `QPromise` can only be moved; the shared pointer lets the task be copied and keeps the
    // promise alive until the worker has finished it.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    decodePool().start([promise, encoded = std::move(encoded), shownSize] {
        promise->start();
        promise->addResult(decodeOnWorker(encoded, shownSize));
        promise->finish();
    });
    co_return co_await future;
}

bool isDataUrl(const QString &reference)
{
    return reference.trimmed().startsWith("data:"_L1, Qt::CaseInsensitive);
}

std::optional<QByteArray> dataUrlBytes(const QString &dataUrl)
{
    const QString trimmed = dataUrl.trimmed();
    // Base64 text holds no comma, so the last one ends the header. In "data:image/png;base64,AAAA"
    // it is at index 21, and the payload starts at 22.
    const qsizetype comma = trimmed.lastIndexOf(u',');
    if (!trimmed.startsWith("data:image/"_L1, Qt::CaseInsensitive) || comma < 0
        || !QStringView(trimmed).left(comma).endsWith(";base64"_L1, Qt::CaseInsensitive))
        return std::nullopt;
    return ImageDecoding::base64(QStringView(trimmed).mid(comma + 1));
}

QCoro::Task<QImage> decodeDataUrl(QString dataUrl, QSize shownSize)
{
    std::optional<QByteArray> bytes = dataUrlBytes(dataUrl);
    if (!bytes)
        co_return QImage();
    co_return co_await decode(std::move(*bytes), shownSize);
}

QCoro::Task<QImage> fetchImage(QStringList candidates, Use use, QSize shownSize)
{
    for (const QString &candidate : std::as_const(candidates)) {
        if (isDataUrl(candidate)) {
            QImage image = co_await decodeDataUrl(candidate, shownSize);
            if (!image.isNull())
                co_return image;
            // A data address that fails must not fall through to the network branch, whatever its
            // media type.
            continue;
        }
        const QUrl url(candidate, QUrl::StrictMode);
        if (!isAllowed(url, use))
            continue;
        const std::optional<QByteArray> bytes
            = co_await fetchFile(url, use, maxPictureBytes, std::chrono::milliseconds(pictureTimeout));
        if (!bytes)
            continue;
        QImage image = co_await decode(*bytes, shownSize);
        if (!image.isNull())
            co_return image;
    }
    co_return QImage();
}

QCoro::Task<std::optional<QByteArray>> fetchFile(QUrl url, Use use, qint64 maxBytes, std::chrono::milliseconds timeout)
{
    if (!isAllowed(url, use))
        co_return std::nullopt;
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    request.maxBodyBytes = maxBytes;
    // Each redirect target is held to the same `use` as the first address, so an attachment cannot
    // be redirected to the account-picture origin.
    request.redirectAllowed = [use](const QUrl &to) { return isAllowed(to, use); };
    HttpResponse response = co_await Http::send(std::move(request));
    // A 200 that also carries an error text is discarded, and so is any other status, other
    // successes included.
    if (response.status != 200 || !response.errorText.isEmpty())
        co_return std::nullopt;
    co_return std::move(response.body);
}

QThread *lastDecodeThreadForTesting()
{
    return lastDecodeThread.load();
}

} // namespace MediaLoader
