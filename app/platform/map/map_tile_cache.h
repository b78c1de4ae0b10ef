// The pieces of the tile cache that read outside input: the answer's caching headers, the
// files of the disk cache and the tile images. Pure functions, safe on any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>

// One tile as the disk cache keeps it.
struct TileCacheEntry {
    QDateTime expires;     // fresh until then; a stale entry is shown and asked for again
    QByteArray etag;       // sent back as If-None-Match when the entry is stale
    QByteArray data;       // the image file as the tile service sent it

    // The file's bytes: a short header (magic, expiry, entity tag) before the data.
    QByteArray encoded() const;
    // Nothing when the bytes are not a whole entry written by `encoded` (a torn or foreign file).
    static std::optional<TileCacheEntry> decode(const QByteArray &bytes);

    friend bool operator==(const TileCacheEntry &, const TileCacheEntry &) = default;
};

namespace TileCache {

// How long the tile service lets a tile be kept, from its Cache-Control header: "max-age=N"
// (held to at most 30 days), "no-cache" (stale at once), none at all (7 days). Nothing for
// "no-store": the tile must not be written to disk.
std::optional<QDateTime> expiryOf(const QByteArray &cacheControl, const QDateTime &now);

// Where the disk cache keeps the tile of `url`: a name derived from a hash of the URL, so no
// part of the URL ever becomes part of a path.
QString pathFor(const QString &directory, const QString &url);

// The tile image in a form that draws fast; a null image for anything that is not a PNG, JPEG
// or WebP image of at most 1024 × 1024 pixels.
QImage decodeImage(const QByteArray &data);

} // namespace TileCache
