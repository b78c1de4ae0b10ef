/*
 * Keeps decoded pictures by key and tracks each key as loading, ready or failed. `request` answers
 * from memory or starts `fetch`, which files the result, lets `remember` evict old pictures and
 * then emits `finished`. An evicted key becomes unknown again, so the next request fetches it
 * anew.
 */
#include "shared/media/remote_image_cache.h"

#include <QPointer>

RemoteImageCache::RemoteImageCache(MediaLoader::Use use, QSize shownSize, QObject *parent, int capacity,
                                   qint64 byteBudget)
    : QObject(parent), m_use(use), m_shownSize(shownSize), m_capacity(std::max(1, capacity)),
      m_byteBudget(std::max<qint64>(0, byteBudget))
{
}

RemoteImageCache::RemoteImageCache(MediaLoader::Use use, QObject *parent, int capacity)
    : RemoteImageCache(use, MediaLoader::defaultShownSize, parent, capacity)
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
    // Marked before the call because `fetch` runs at once up to its first suspension; with no
    // usable candidate it can even emit `finished` before `request` returns.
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
    // The cache may be destroyed during the wait, so no member is touched until this pointer has
    // been checked.
    QPointer<RemoteImageCache> self(this);
    const QImage image = co_await MediaLoader::fetchImage(candidates, m_use, m_shownSize);
    if (!self)
        co_return;
    m_loading.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
    } else {
        m_images.insert(key, image);
        m_bytes += image.sizeInBytes();
        remember(key);
    }
    emit finished(key);
}

void RemoteImageCache::remember(const QString &key)
{
    m_recent.removeOne(key);
    m_recent.append(key);
    // Expects the new picture's bytes to be counted already. With capacity 2 and a, b held, adding
    // c drops a.
    while (m_recent.size() > 1 && (m_recent.size() > m_capacity || m_bytes > m_byteBudget)) {
        const QImage dropped = m_images.take(m_recent.takeFirst());
        m_bytes -= dropped.sizeInBytes();
    }
}
