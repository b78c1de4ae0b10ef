// The pictures of one screen, each fetched once through the media loader: a picture asked for
// again while its fetch runs joins that fetch, and one that failed is not fetched again.
// Pictures are decoded to cover `shownSize` (device pixels). The cache holds at most
// `capacity` pictures and at most `byteBudget` bytes of pixels, whichever is reached first;
// the least recently asked for goes first, and the latest picture always stays.
#pragma once

#include "shared/media/media_loader.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

class RemoteImageCache final : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultCapacity = 96;
    static constexpr qint64 defaultByteBudget = 64LL * 1024 * 1024;

    RemoteImageCache(MediaLoader::Use use, QSize shownSize, QObject *parent = nullptr, int capacity = defaultCapacity,
                     qint64 byteBudget = defaultByteBudget);
    // Pictures decoded at `MediaLoader::defaultShownSize`.
    explicit RemoteImageCache(MediaLoader::Use use, QObject *parent = nullptr, int capacity = defaultCapacity);

    enum class Status { Unknown, Loading, Ready, Failed };
    // The picture for `key` (the first candidate, usually), starting its fetch from
    // `candidates` when it is not known yet.
    QImage request(const QString &key, const QStringList &candidates);
    Status status(const QString &key) const;
    QImage image(const QString &key) const { return m_images.value(key); }
    int fetchesStarted() const { return m_started; }
    int size() const { return int(m_images.size()); }
    // Bytes of pixels held now.
    qint64 bytesHeld() const { return m_bytes; }
    QSize shownSize() const { return m_shownSize; }

signals:
    // The fetch for `key` ended; `status(key)` tells how.
    void finished(const QString &key);

private:
    QCoro::Task<void> fetch(QString key, QStringList candidates);
    void remember(const QString &key);

    MediaLoader::Use m_use;
    QSize m_shownSize;
    int m_capacity;
    qint64 m_byteBudget;
    qint64 m_bytes = 0;
    QHash<QString, QImage> m_images;
    QStringList m_recent;            // most recent last
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    int m_started = 0;
};
