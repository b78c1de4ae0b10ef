// Where a map's raster tiles come from: a URL template and how to fill it in.
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One tile of the slippy-map grid: at zoom z the world is 2^z × 2^z tiles, x from the west, y
// from the north.
struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;

    friend bool operator==(const TileId &, const TileId &) = default;
    friend size_t qHash(const TileId &tile, size_t seed = 0) { return qHashMulti(seed, tile.z, tile.x, tile.y); }
};

enum class MapTileStyle { Light, Dark };

// How high-density screens get sharp tiles.
enum class HighDensityTiles {
    Off,
    // "{r}" becomes "@2x": tiles of twice the pixels (the template should hold "{r}").
    ResolutionSuffix,
    // Tiles of one zoom level deeper drawn at half their size, for templates without "{r}".
    DeeperZoom,
};

struct MapTileSource {
    // "{s}" a subdomain, "{z}" "{x}" "{y}" the tile, "{r}" "@2x" for high-density tiles or empty.
    QString urlTemplate;
    QStringList subdomains;
    HighDensityTiles highDensity = HighDensityTiles::Off;
    int minNativeZoom = 0;
    int maxNativeZoom = 19;        // deeper zooms enlarge the tiles of this level
    QByteArray userAgent;          // sent with every tile request when not empty
    int panBuffer = 1;             // rows and columns of tiles loaded beyond the visible ones

    // The URL of `tile`; `doubleResolution` fills "{r}" with "@2x". Each tile always gets the
    // same subdomain, so caches see one URL per tile.
    QUrl tileUrl(const TileId &tile, bool doubleResolution) const;
    bool hasResolutionPlaceholder() const;

    friend bool operator==(const MapTileSource &, const MapTileSource &) = default;
};

struct MapCamera;

// The tiles that cover a camera's viewport (and `source.panBuffer` more on each side), most
// central first. Columns keep their unwrapped x, so a world shown twice side by side lists each
// copy; `wrapped` gives the tile to fetch.
struct TileGrid {
    int zoom = 0;
    bool doubleResolution = false;   // "{r}" is "@2x"
    QList<TileId> tiles;
    qsizetype visibleCount = 0;      // the first ones are inside the viewport, the rest buffer

    static TileId wrapped(const TileId &tile);
};
TileGrid tileGridFor(const MapCamera &camera, const MapTileSource &source, double devicePixelRatio);
