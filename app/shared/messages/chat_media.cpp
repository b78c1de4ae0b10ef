#include "shared/messages/chat_media.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/net/http_client.h"
#include "platform/pdf_files.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace ChatMedia {

namespace {

constexpr qint64 maximumPixels = 64LL * 1000 * 1000;

} // namespace

bool isAllowed(const QUrl &url, Use use)
{
    if (!url.isValid() || (url.scheme() != "https"_L1 && url.scheme() != "http"_L1) || url.host().isEmpty())
        return false;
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
        if (isAllowed(QUrl(candidate, QUrl::StrictMode), use))
            allowed << candidate;
    }
    return allowed;
}

QImage decodeImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maximumPixels)
        return {};
    return reader.read();
}

QCoro::Task<QImage> fetchImage(QStringList candidates, Use use)
{
    for (const QString &candidate : std::as_const(candidates)) {
        const QUrl url(candidate, QUrl::StrictMode);
        if (!isAllowed(url, use))
            continue;
        const HttpResponse response = co_await Http::get(url);
        if (response.status != 200 || !response.errorText.isEmpty())
            continue;
        QImage image = decodeImage(response.body);
        if (!image.isNull())
            co_return image;
    }
    co_return QImage();
}

QCoro::Task<std::optional<QByteArray>> fetchPdf(QUrl url)
{
    if (!isAllowed(url))
        co_return std::nullopt;
    const HttpResponse response = co_await Http::get(url);
    if (response.status != 200 || !response.errorText.isEmpty() || !PdfFiles::isPdf(response.body))
        co_return std::nullopt;
    co_return response.body;
}

QCoro::Task<bool> openPdf(QUrl url, QString suggestedName)
{
    const std::optional<QByteArray> document = co_await fetchPdf(url);
    if (!document) {
        consoleLine(u"❌ The document could not be loaded"_s);
        co_return false;
    }
    const QString name = suggestedName.isEmpty() ? url.fileName() : suggestedName;
    const std::optional<QString> path = PdfFiles::saveToTemporary(*document, name);
    if (!path) {
        consoleLine(u"❌ The document could not be saved"_s);
        co_return false;
    }
    co_return PdfFiles::open(*path);
}

} // namespace ChatMedia

RemoteImageCache::RemoteImageCache(ChatMedia::Use use, QObject *parent, int capacity)
    : QObject(parent), m_use(use), m_capacity(std::max(1, capacity))
{
}

QImage RemoteImageCache::request(const QString &key, const QStringList &candidates)
{
    if (m_images.contains(key)) {
        remember(key);
        return m_images.value(key);
    }
    if (key.isEmpty() || m_loading.contains(key) || m_failed.contains(key))
        return {};
    m_loading.insert(key);
    ++m_started;
    fetch(key, candidates);
    return {};
}

RemoteImageCache::Status RemoteImageCache::status(const QString &key) const
{
    if (m_images.contains(key))
        return Status::Ready;
    if (m_loading.contains(key))
        return Status::Loading;
    return m_failed.contains(key) ? Status::Failed : Status::Unknown;
}

QCoro::Task<void> RemoteImageCache::fetch(QString key, QStringList candidates)
{
    QPointer<RemoteImageCache> self(this);
    const QImage image = co_await ChatMedia::fetchImage(candidates, m_use);
    if (!self)
        co_return;
    m_loading.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
    } else {
        m_images.insert(key, image);
        remember(key);
    }
    emit finished(key);
}

void RemoteImageCache::remember(const QString &key)
{
    m_recent.removeOne(key);
    m_recent.append(key);
    while (m_recent.size() > m_capacity)
        m_images.remove(m_recent.takeFirst());
}
