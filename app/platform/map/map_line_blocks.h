// The kept blocks of a map's lines and how they are copied onto a turned map. A block is a
// picture of the strokes that cross one square of the world; most of it is clear, so it also
// keeps which cells of it hold anything: a turned copy is resampled pixel by pixel, a band of
// device rows at a time, and only the bands near those cells are worth it.
#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>

class QPainter;
class QTransform;

struct MapLineBlock {
    QImage image;
    QList<QRect> inked;   // cells of the picture (in its pixels) with any pixel that is not clear
    bool inkFound = false;   // `inked` is known: found for the first turned copy, as unturned ones need none

    bool isNull() const { return image.isNull(); }
};

// Finds the inked cells of `block` once.
void findMapLineBlockInk(MapLineBlock &block);

// A block and where it goes, in the painter's coordinates.
struct MapLineBlockPlaced {
    QPointF at;
    MapLineBlock block;   // shared with the kept one: the layer's hash may grow while a frame is laid out
};

// Draws the blocks in their order; `upright` is the painter's world transform before the map
// was turned. Turned, a block whose ink is not found counts as inked all over.
void paintMapLineBlocks(QPainter &painter, const QTransform &upright, const QList<MapLineBlockPlaced> &placed);
