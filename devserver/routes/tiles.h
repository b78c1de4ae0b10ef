// The development server's map tiles: which tile a request path names.
#pragma once

#include <QString>
#include <optional>

namespace DevTiles {

inline constexpr int maxZoom = 22;

struct Tile {
    int z = 0;
    int x = 0;
    int y = 0;
    bool dark = false;         // a style path holding "dark"
    bool doubleSize = false;   // "@2x"
};

// "/tiles/a/dark_all/13/4401/2686@2x.png" → 13, 4401, 2686, dark, @2x. Nothing for anything
// else: a tile outside the grid, a number that does not fit, another file type, no style path.
std::optional<Tile> tileOf(const QString &path);

} // namespace DevTiles
