/*
 * Converts map tiles between their parts and the bytes of a cache file, and judges what a server's
 * answer allows. On the way in, the caching header gives an expiry, the URL gives a path, and the
 * entry is packed into one byte string. On the way out, the bytes are unpacked and the image data
 * is decoded separately. Packing and unpacking share one big-endian layout, so they must change
 * together.
 */
#include "platform/map/map_tile_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QtEndian>

namespace {

constexpr char magic[] = {'P', 'V', 'M', 'T', 1};
constexpr qsizetype magicSize = sizeof magic;
constexpr qsizetype headerSize = magicSize + 8 + 2;   // magic, expiry (ms), entity tag length
constexpr int maxTileEdge = 1024;
constexpr qint64 defaultLifetimeSeconds = 7 * 24 * 3600;
constexpr qint64 longestLifetimeSeconds = 30 * 24 * 3600;

} // namespace

QByteArray TileCacheEntry::encoded() const
{
    // The length field has 16 bits: a tag of 65536 bytes would be recorded as 0, and its bytes
    // read back as image data.
    const QByteArray tag = etag.left(0xffff);
    QByteArray bytes;
    bytes.reserve(headerSize + tag.size() + data.size());
    bytes.append(magic, magicSize);
    char number[8];
    qToBigEndian<qint64>(expires.toMSecsSinceEpoch(), number);
    bytes.append(number, 8);
    qToBigEndian<quint16>(quint16(tag.size()), number);
    bytes.append(number, 2);
    bytes.append(tag);
    bytes.append(data);
    return bytes;
}

std::optional<TileCacheEntry> TileCacheEntry::decode(const QByteArray &bytes)
{
    if (bytes.size() < headerSize || !bytes.startsWith(QByteArrayView(magic, magicSize)))
        return std::nullopt;
    const char *at = bytes.constData() + magicSize;
    const qint64 expiresMs = qFromBigEndian<qint64>(at);
    const quint16 tagSize = qFromBigEndian<quint16>(at + 8);
    // With the 15-byte header and a 5-byte tag, 20 bytes are refused and 21 leave one byte of
    // data.
    if (bytes.size() - headerSize <= tagSize)   // no room left for any data
        return std::nullopt;
    TileCacheEntry entry;
    entry.expires = QDateTime::fromMSecsSinceEpoch(expiresMs, Qt::UTC);
    entry.etag = bytes.mid(headerSize, tagSize);
    entry.data = bytes.mid(headerSize + tagSize);
    return entry;
}

namespace TileCache {

std::optional<QDateTime> expiryOf(const QByteArray &cacheControl, const QDateTime &now)
{
    qint64 lifetime = defaultLifetimeSeconds;
    // The last lifetime directive wins, but "no-store" ends the loop wherever it stands. An empty
    // header yields one empty piece that matches nothing, so the default stays.
    for (QByteArray directive : cacheControl.split(',')) {
        directive = directive.trimmed().toLower();
        if (directive == "no-store")
            return std::nullopt;
        if (directive == "no-cache") {
            lifetime = 0;
        } else if (directive.startsWith("max-age=")) {
            bool ok = false;
            const qint64 seconds = directive.mid(8).trimmed().toLongLong(&ok);
            // An unreadable, overflowing or negative number leaves the lifetime as it was.
            if (ok && seconds >= 0)
                lifetime = std::min(seconds, longestLifetimeSeconds);
        }
    }
    return now.addSecs(lifetime);
}

QString pathFor(const QString &directory, const QString &url)
{
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
    return directory + QLatin1Char('/') + hash.left(2) + QLatin1Char('/') + hash.mid(2) + QStringLiteral(".tile");
}

QImage decodeImage(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "webp")
        return {};
    // The size is asked for before the pixels are read, so an oversized image is refused without
    // being decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxTileEdge || size.height() > maxTileEdge)
        return {};
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return {};
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace TileCache
