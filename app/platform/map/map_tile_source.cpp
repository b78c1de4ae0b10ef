/*
 * Turns a URL template into tile addresses and a camera into the ranked list of tiles to load. The
 * grid keeps columns unwrapped so that repeated worlds can be drawn side by side; a tile goes
 * through the wrapping step before its address is built, so the copies share one download.
 */
#include "platform/map/map_tile_source.h"

#include "platform/map/map_camera.h"

#include <algorithm>
#include <cmath>

bool MapTileSource::hasResolutionPlaceholder() const
{
    return urlTemplate.contains(QLatin1String("{r}"));
}

QUrl MapTileSource::tileUrl(const TileId &tile, bool doubleResolution) const
{
    QString url = urlTemplate;
    if (!subdomains.isEmpty()) {
        // The sum is negative for a column west of the world: with three subdomains, x = -1 and y
        // = 0 give -1, which becomes index 2.
        const qsizetype index = (qint64(tile.x) + tile.y) % subdomains.size();
        url.replace(QLatin1String("{s}"), subdomains.at(index < 0 ? index + subdomains.size() : index));
    }
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(tile.x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    url.replace(QLatin1String("{r}"), doubleResolution ? QStringLiteral("@2x") : QString());
    return QUrl(url);
}

TileId TileGrid::wrapped(const TileId &tile)
{
    // At z = 2 there are 4 columns, so x = -1 becomes 3 and x = 5 becomes 1.
    const int columns = 1 << tile.z;
    int x = tile.x % columns;
    if (x < 0)
        x += columns;
    return {tile.z, x, tile.y};
}

TileGrid tileGridFor(const MapCamera &camera, const MapTileSource &source, double devicePixelRatio)
{
    TileGrid grid;
    const bool highDensity = devicePixelRatio > 1 && source.highDensity != HighDensityTiles::Off;
    grid.doubleResolution = highDensity && source.highDensity == HighDensityTiles::ResolutionSuffix;
    const int deeper = highDensity && source.highDensity == HighDensityTiles::DeeperZoom ? 1 : 0;
    // The cap of 30 keeps 2^zoom within an int, here and in the shift that wraps columns.
    const int maxZoom = std::clamp(source.maxNativeZoom, 0, 30);
    grid.zoom = std::clamp(int(std::lround(camera.zoom)) + deeper, std::clamp(source.minNativeZoom, 0, maxZoom), maxZoom);
    if (camera.viewport.isEmpty())
        return grid;

    const double columns = std::exp2(grid.zoom);
    const QRectF world = camera.visibleWorldRect();
    const int rows = int(columns);
    const int left = int(std::floor(world.left() * columns));
    // Ceil minus one leaves out a tile that only touches the edge: 5.0 ends at column 4, 5.2 at
    // column 5.
    const int right = int(std::ceil(world.right() * columns)) - 1;
    const int top = std::max(0, int(std::floor(world.top() * columns)));
    const int bottom = std::min(rows - 1, int(std::ceil(world.bottom() * columns)) - 1);
    const int buffer = std::max(0, source.panBuffer);

    const QPointF center = camera.centerWorld() * columns;
    struct Ranked { TileId tile; bool buffer; double distance; };
    QList<Ranked> ranked;
    for (int y = std::max(0, top - buffer); y <= std::min(rows - 1, bottom + buffer); ++y) {
        for (int x = left - buffer; x <= right + buffer; ++x) {
            const bool inBuffer = x < left || x > right || y < top || y > bottom;
            const double dx = x + 0.5 - center.x(), dy = y + 0.5 - center.y();
            ranked.append({{grid.zoom, x, y}, inBuffer, dx * dx + dy * dy});
        }
    }
    // Visible tiles must precede the buffer, since painting takes the first visibleCount entries
    // as the viewport. Squared distances order the same as real ones.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return a.buffer != b.buffer ? !a.buffer : a.distance < b.distance;
    });
    grid.tiles.reserve(ranked.size());
    for (const Ranked &r : std::as_const(ranked)) {
        grid.tiles.append(r.tile);
        if (!r.buffer)
            ++grid.visibleCount;
    }
    return grid;
}
