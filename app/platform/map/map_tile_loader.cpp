#include "platform/map/map_tile_loader.h"

#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/map/map_tile_cache.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto requestTimeout = 20s;
constexpr auto retryDelay = 30s;
constexpr int writesBetweenTrims = 200;

QString defaultDiskDirectory()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/map-tiles");
}

std::optional<TileCacheEntry> readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TileCacheEntry::decode(file.readAll());
}

// The tiles tell where the user looked: folders and files are the user's alone, like the rest
// of the application's files.
constexpr QFile::Permissions tileFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions tileFileMode = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions tileOthersMask = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                              | QFile::WriteOther | QFile::ExeOther;

// Made 0700 (never open to others for a moment); one an older version left open is tightened.
bool makeTileFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        return QDir().mkdir(folder, tileFolderMode) || QFileInfo(folder).isDir();
    }
    if (!info.isDir() || info.isSymLink())
        return false;
    return !(info.permissions() & tileOthersMask) || QFile::setPermissions(folder, tileFolderMode);
}

void tightenTileFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir() && !info.isSymLink() && (info.permissions() & tileOthersMask))
        QFile::setPermissions(folder, tileFolderMode);
}

bool writeEntry(const QString &directory, const QString &path, const TileCacheEntry &entry)
{
    if (!makeTileFolder(directory) || !makeTileFolder(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Also for a file an older version left readable: the saved file takes these, not its own.
    if (!file.setPermissions(tileFileMode))
        return false;
    file.write(entry.encoded());
    return file.commit();
}

// Deletes the least recently used files until the cache holds at most 80 % of `limit`.
void trimDirectory(const QString &directory, qint64 limit)
{
    struct File { QString path; QDateTime used; qint64 size; };
    QList<File> files;
    qint64 total = 0;
    QDirIterator it(directory, {QStringLiteral("*.tile")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.append({info.filePath(), info.lastModified(), info.size()});
        total += info.size();
    }
    if (total <= limit)
        return;
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) { return a.used < b.used; });
    for (const File &file : std::as_const(files)) {
        if (total <= limit * 8 / 10)
            break;
        if (QFile::remove(file.path))
            total -= file.size;
    }
}

} // namespace

MapTileLoader &MapTileLoader::shared()
{
    static QPointer<MapTileLoader> instance;
    if (!instance) {
        instance = new MapTileLoader(QCoreApplication::instance());
        // Tiles come over HTTPS: the first of them would load the TLS library in the middle of
        // the frame that shows the map, where no request has loaded it before (a backend on
        // plain HTTP).
        Http::loadTlsAside();
    }
    return *instance;
}

MapTileLoader::MapTileLoader(QObject *parent) : QObject(parent), m_diskDirectory(defaultDiskDirectory())
{
    m_memory.setMaxCost(defaultMemoryLimit);
    m_workers.setMaxThreadCount(2);
}

MapTileLoader::~MapTileLoader()
{
    // Results of running work are posted to this object: let them land before it goes.
    m_workers.waitForDone();
}

void MapTileLoader::setDiskDirectory(const QString &directory) { m_diskDirectory = directory; }
void MapTileLoader::setMemoryLimit(qint64 bytes) { m_memory.setMaxCost(bytes); }
void MapTileLoader::setDiskLimit(qint64 bytes) { m_diskLimit = bytes; }
void MapTileLoader::setMaxRequests(int count) { m_maxRequests = std::max(1, count); }
void MapTileLoader::clearMemory() { m_memory.clear(); }
bool MapTileLoader::isBusy() const
{
    // A tile waiting for the network that no map wants any more is not work under way: it waits
    // for the next map's list, and may never be fetched.
    for (auto pending = m_pending.cbegin(); pending != m_pending.cend(); ++pending) {
        if (pending->stage == Stage::ReadingDisk || pending->stage == Stage::Fetching || pending->stage == Stage::Decoding
            || (pending->stage == Stage::WaitingForNetwork && isWanted(pending.key())))
            return true;
    }
    return m_running > 0;
}

QImage MapTileLoader::image(const QString &url)
{
    const QImage *image = m_memory.object(url);
    return image ? *image : QImage();
}

void MapTileLoader::want(const QObject *owner, const QList<TileRequest> &tiles)
{
    if (!m_wanted.contains(owner))
        connect(owner, &QObject::destroyed, this, [this, owner] { forget(owner); });
    m_wanted.insert(owner, tiles);

    for (const TileRequest &tile : tiles)
        load(tile);
    // Tiles still waiting for a connection that nobody wants any more are not fetched.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->stage == Stage::WaitingForNetwork && !isWanted(it.key()))
            it = m_pending.erase(it);
        else
            ++it;
    }
    startFetches();
}

void MapTileLoader::load(const TileRequest &tile)
{
    if (m_memory.contains(tile.url) || m_pending.contains(tile.url))
        return;
    m_pending.insert(tile.url, Pending{Stage::ReadingDisk, tile.userAgent, {}});
    lookUpOnDisk(tile.url);
}

void MapTileLoader::forget(const QObject *owner)
{
    if (m_wanted.remove(owner))
        disconnect(owner, &QObject::destroyed, this, nullptr);
}

bool MapTileLoader::isWanted(const QString &url) const
{
    for (const QList<TileRequest> &tiles : m_wanted) {
        if (std::any_of(tiles.cbegin(), tiles.cend(), [&url](const TileRequest &tile) { return tile.url == url; }))
            return true;
    }
    return false;
}

void MapTileLoader::lookUpOnDisk(const QString &url)
{
    if (m_diskDirectory.isEmpty()) {
        diskLookedUp(url, {}, {}, {});
        return;
    }
    const QString path = TileCache::pathFor(m_diskDirectory, url);
    m_workers.start([this, url, path, directory = m_diskDirectory] {
        // A cache an older version left open is closed before the first write, too.
        tightenTileFolder(directory);
        QImage image;
        QDateTime expires;
        QByteArray etag;
        if (const std::optional<TileCacheEntry> entry = readEntry(path)) {
            image = TileCache::decodeImage(entry->data);
            expires = entry->expires;
            etag = entry->etag;
            if (!image.isNull()) {
                // The file's time is its last use, which the trimming goes by.
                QFile file(path);
                if (file.open(QIODevice::ReadWrite))
                    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
            }
        }
        QMetaObject::invokeMethod(
            this, [this, url, image, expires, etag] { diskLookedUp(url, image, expires, etag); }, Qt::QueuedConnection);
    });
}

void MapTileLoader::diskLookedUp(const QString &url, const QImage &image, const QDateTime &expires, const QByteArray &etag)
{
    auto pending = m_pending.find(url);
    if (pending == m_pending.end())
        return;
    if (!image.isNull()) {
        store(url, image);
        if (Platform::clock().now() < expires) {
            m_pending.erase(pending);
            return;
        }
        pending->etag = etag;   // stale: shown now, asked for again
    }
    if (!isWanted(url)) {
        m_pending.erase(pending);
        return;
    }
    pending->stage = Stage::WaitingForNetwork;
    startFetches();
}

void MapTileLoader::startFetches()
{
    // Most urgent first: each owner's first tile, then each one's second, and so on.
    qsizetype longest = 0;
    for (const QList<TileRequest> &tiles : std::as_const(m_wanted))
        longest = std::max(longest, tiles.size());
    for (qsizetype rank = 0; rank < longest && m_running < m_maxRequests; ++rank) {
        for (const QList<TileRequest> &tiles : std::as_const(m_wanted)) {
            if (rank >= tiles.size() || m_running >= m_maxRequests)
                continue;
            const QString &url = tiles.at(rank).url;
            auto pending = m_pending.find(url);
            if (pending != m_pending.end() && pending->stage == Stage::WaitingForNetwork) {
                pending->stage = Stage::Fetching;
                ++m_running;
                fetch(url);
            }
        }
    }
}

void MapTileLoader::fetch(const QString &url)
{
    const Pending &pending = m_pending[url];
    HttpRequest request;
    request.url = QUrl(url);
    if (!pending.userAgent.isEmpty())
        request.headers.append({"User-Agent", pending.userAgent});
    if (!pending.etag.isEmpty())
        request.headers.append({"If-None-Match", pending.etag});
    request.timeout = Platform::clock().scaled(requestTimeout);
    [](QPointer<MapTileLoader> self, QString url, HttpRequest request) -> QCoro::Task<void> {
        const HttpResponse response = co_await Http::send(std::move(request));
        if (self)
            self->fetched(url, response);
    }(QPointer<MapTileLoader>(this), url, std::move(request));
}

void MapTileLoader::fetched(const QString &url, const HttpResponse &response)
{
    --m_running;
    auto pending = m_pending.find(url);
    if (pending != m_pending.end()) {
        const QDateTime now = Platform::clock().now();
        const std::optional<QDateTime> expires = TileCache::expiryOf(response.header("Cache-Control"), now);
        const QString path = m_diskDirectory.isEmpty() || !expires ? QString() : TileCache::pathFor(m_diskDirectory, url);
        if (response.status == 304 && !pending->etag.isEmpty()) {
            // Still valid: the shown stale tile gets a new lifetime on disk.
            if (path.isEmpty()) {
                m_pending.erase(pending);
            } else {
                pending->stage = Stage::Decoding;
                m_workers.start([this, url, path, expires, directory = m_diskDirectory] {
                    if (std::optional<TileCacheEntry> entry = readEntry(path)) {
                        entry->expires = *expires;
                        writeEntry(directory, path, *entry);
                    }
                    QMetaObject::invokeMethod(this, [this, url] { m_pending.remove(url); }, Qt::QueuedConnection);
                });
            }
        } else if (response.status == 200 && !response.body.isEmpty()) {
            pending->stage = Stage::Decoding;
            const TileCacheEntry entry{expires.value_or(now), response.header("ETag"), response.body};
            m_workers.start([this, url, path, entry, directory = m_diskDirectory] {
                const QImage image = TileCache::decodeImage(entry.data);
                if (!image.isNull() && !path.isEmpty())
                    writeEntry(directory, path, entry);
                QMetaObject::invokeMethod(this, [this, url, image] { decoded(url, image); }, Qt::QueuedConnection);
            });
            if (!path.isEmpty())
                trimDiskSoon();
        } else {
            fail(url);
        }
    }
    startFetches();
}

void MapTileLoader::decoded(const QString &url, const QImage &image)
{
    if (image.isNull()) {
        fail(url);
        return;
    }
    m_pending.remove(url);
    store(url, image);
}

void MapTileLoader::fail(const QString &url)
{
    auto pending = m_pending.find(url);
    if (pending == m_pending.end())
        return;
    // A missing or broken tile is not asked for again at every frame, but again after a while
    // if a view still shows its place.
    pending->stage = Stage::Failed;
    QTimer::singleShot(Platform::clock().scaled(retryDelay), this, [this, url] {
        const auto failed = m_pending.find(url);
        if (failed == m_pending.end() || failed->stage != Stage::Failed)
            return;
        const QByteArray userAgent = failed->userAgent;
        m_pending.erase(failed);
        if (isWanted(url))
            load({url, userAgent});
    });
}

void MapTileLoader::store(const QString &url, const QImage &image)
{
    m_memory.insert(url, new QImage(image), image.sizeInBytes());
    emit tileLoaded(url);
}

void MapTileLoader::trimDiskSoon()
{
    if (m_trimmedOnce && ++m_writesSinceTrim < writesBetweenTrims)
        return;
    m_trimmedOnce = true;
    m_writesSinceTrim = 0;
    m_workers.start([directory = m_diskDirectory, limit = m_diskLimit] { trimDirectory(directory, limit); });
}
