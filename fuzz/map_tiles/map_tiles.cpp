// The map's readers of outside input: tile cache files, tile images, the Cache-Control header
// of tile answers, the cache's file names, and the development server's tile paths.
#include "fuzz_support.h"

#include "platform/map/map_tile_cache.h"
#include "routes/tiles.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

    // Caching headers give a lifetime of at most 30 days, or none (not to be stored).
    if (const std::optional<QDateTime> expires = TileCache::expiryOf(input.bytes(), now))
        FUZZ_CHECK(*expires >= now && now.secsTo(*expires) <= 30 * 24 * 3600);

    // A cache file's name comes from a hash: no part of the URL reaches the path.
    const QString url = input.text();
    const QString path = TileCache::pathFor(QStringLiteral("/cache"), url);
    static const QRegularExpression name(QStringLiteral("^/cache/[0-9a-f]{2}/[0-9a-f]{62}\\.tile$"));
    FUZZ_CHECK(name.match(path).hasMatch());

    // The development server's tile paths: a tile it accepts lies in the grid.
    if (const std::optional<DevTiles::Tile> tile = DevTiles::tileOf(url)) {
        FUZZ_CHECK(tile->z >= 0 && tile->z <= DevTiles::maxZoom);
        FUZZ_CHECK(tile->x >= 0 && tile->y >= 0 && qint64(tile->x) < (qint64(1) << tile->z)
                   && qint64(tile->y) < (qint64(1) << tile->z));
    }

    // An entry written is read back whole.
    TileCacheEntry written{now.addMSecs(qint64(input.byte()) * 1000), input.bytes(), input.bytes()};
    if (!written.data.isEmpty())
        FUZZ_CHECK(TileCacheEntry::decode(written.encoded()) == written);

    // Any file bytes: a whole entry or nothing; what reads back writes the same bytes again.
    const QByteArray file = input.rest();
    if (const std::optional<TileCacheEntry> entry = TileCacheEntry::decode(file)) {
        FUZZ_CHECK(!entry->data.isEmpty());
        FUZZ_CHECK(TileCacheEntry::decode(entry->encoded()) == entry);
        // The tile image: a tile-sized picture in a format that draws fast, or none.
        const QImage image = TileCache::decodeImage(entry->data);
        if (!image.isNull()) {
            FUZZ_CHECK(image.width() <= 1024 && image.height() <= 1024);
            FUZZ_CHECK(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied);
        }
    }
    (void)TileCache::decodeImage(file);
    return 0;
}
