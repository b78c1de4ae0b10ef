// The deployment's map tiles: which service draws them, in which style.
#pragma once

#include "platform/map/map_tile_source.h"

namespace MapTiles {

// The deployment's tile service in a style. While the application talks to one of the
// development backends, that backend serves the tiles too (under "/tiles/{s}"), so a
// development run shows a map without reaching any outside service.
MapTileSource standardSource(MapTileStyle style, HighDensityTiles highDensity = HighDensityTiles::ResolutionSuffix);

} // namespace MapTiles
