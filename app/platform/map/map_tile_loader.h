// Fetches raster tiles for every map view of the process and keeps them: a bounded memory
// cache of decoded images and a disk cache in the user's cache directory. Requests go through
// the HTTP layer, a few at a time, most wanted first; tiles no view wants any more are not
// fetched. Files are read, written and decoded on worker threads so panning never waits for
// a disk or a decoder.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

struct HttpResponse;

struct TileRequest {
    QString url;
    QByteArray userAgent;
};

class MapTileLoader : public QObject {
    Q_OBJECT

public:
    // The loader all views share (created on first use, owned by the application object).
    static MapTileLoader &shared();

    explicit MapTileLoader(QObject *parent = nullptr);
    ~MapTileLoader() override;

    // The decoded tile when it is in memory (counting as a use), else a null image.
    QImage image(const QString &url);
    // The tiles `owner` shows or will show soon, most urgent first; replaces its last list.
    void want(const QObject *owner, const QList<TileRequest> &tiles);
    void forget(const QObject *owner);

    void setDiskDirectory(const QString &directory);   // empty: no disk cache
    QString diskDirectory() const { return m_diskDirectory; }
    void setMemoryLimit(qint64 bytes);
    void setDiskLimit(qint64 bytes);
    void setMaxRequests(int count);
    void clearMemory();
    // Whether any wanted tile is still being read, fetched or decoded.
    bool isBusy() const;

    static constexpr qint64 defaultMemoryLimit = 160LL * 1024 * 1024;
    static constexpr qint64 defaultDiskLimit = 256LL * 1024 * 1024;

signals:
    void tileLoaded(const QString &url);

private:
    enum class Stage { ReadingDisk, WaitingForNetwork, Fetching, Decoding, Failed };
    struct Pending {
        Stage stage = Stage::ReadingDisk;
        QByteArray userAgent;
        QByteArray etag;           // of a stale disk entry, for revalidation
    };

    bool isWanted(const QString &url) const;
    void load(const TileRequest &tile);
    void lookUpOnDisk(const QString &url);
    void diskLookedUp(const QString &url, const QImage &image, const QDateTime &expires, const QByteArray &etag);
    void startFetches();
    void fetch(const QString &url);
    void fetched(const QString &url, const HttpResponse &response);
    void decoded(const QString &url, const QImage &image);
    void fail(const QString &url);
    void store(const QString &url, const QImage &image);
    void trimDiskSoon();

    QCache<QString, QImage> m_memory;
    QHash<QString, Pending> m_pending;
    QHash<const QObject *, QList<TileRequest>> m_wanted;
    QString m_diskDirectory;
    qint64 m_diskLimit = defaultDiskLimit;
    int m_maxRequests = 8;
    int m_running = 0;
    int m_writesSinceTrim = 0;
    bool m_trimmedOnce = false;
    QThreadPool m_workers;
};
