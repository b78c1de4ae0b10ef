// The lines of a map view. Stroking a long line with wide round joins is the dearest thing a
// map frame draws, so while the zoom holds still the strokes are kept in 128-px blocks of
// the world's pixel grid, each holding only the stretches that cross it: a pan draws the kept
// blocks and strokes just the few that come into view. While the zoom moves (a pinch, a zoom
// animation) or the lines were just set, they are stroked directly, culled to the viewport,
// a band of device rows at a time: the pixels of one stroke, for less of the rasterizer's work.
//
// A line that grows (a route drawing itself: the same line with points added at its end) keeps
// its blocks: only those its new stretch crosses are stroked again. Each line also keeps its
// points in the world's pixels at the last zoom drawn, thinned to what shows, in chunks of a
// fixed run of its points, so growing thins only the last chunk again. A line is projected when
// it is first drawn: of a long route set anew on each fix, most runs never come into view.
#pragma once

#include "platform/map/map_camera.h"
#include "platform/map/map_layers.h"
#include "platform/map/map_line_blocks.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPolygonF>
#include <QRectF>

class QPainter;

class MapLineLayer {
public:
    // Whether what is drawn changed (the same lines again change nothing).
    bool setLines(const QList<MapPolyline> &lines);
    bool isEmpty() const { return m_lines.isEmpty(); }
    void paint(QPainter &painter, const MapCamera &camera, double devicePixelRatio);

    // How many kept blocks have been stroked since the lines were set afresh (for tests).
    int blocksStroked() const { return m_blocksStroked; }

private:
    struct Chunk {
        qsizetype first = 0;   // into `pixels`; a chunk's first point is its predecessor's last
        qsizetype last = 0;
        QRectF bounds;         // of its points, in the world's pixels
    };
    struct Line {
        MapPolyline style;
        QList<QPointF> world;    // the first points projected (all of them once drawn)
        QRectF worldBounds;      // of all its points
        double pixelScale = 0;   // what `pixels` were made at; 0: not made
        QPolygonF pixels;
        QList<Chunk> chunks;
    };
    // Whether `lines` are the current ones with points added at their ends (or unchanged).
    bool continues(const QList<MapPolyline> &lines) const;
    // Whether any line grew.
    bool grow(const QList<MapPolyline> &lines);
    // Whether `line` grew into `next` (the same line with points added at its end).
    bool growLine(Line &line, const MapPolyline &next);
    // Drops the kept blocks within `margin` of `area` (in the world's pixels at the blocks' zoom).
    void dropBlocks(const QRectF &area, double margin);
    static void project(Line &line, qsizetype from);
    static void ensureProjected(Line &line);
    // Makes the chunks of `line` at `scale` from chunk `fromChunk` on.
    static void thin(Line &line, double scale, qsizetype fromChunk);
    // The line at `index` with its points at `scale`.
    const Line &atScale(qsizetype index, double scale);

    void paintDirect(QPainter &painter, const MapCamera &camera);
    void paintBlocks(QPainter &painter, const MapCamera &camera, double devicePixelRatio);
    MapLineBlock renderBlock(const QPoint &block, double scale, double devicePixelRatio);
    // Whether any stretch of any line crosses `area` (given in the units of `toArea`, which
    // takes the world's pixels at `scale`).
    bool crosses(double scale, const QTransform &toArea, const QRectF &area);
    // Strokes the stretches of every line that cross `area`; `inBands` a few device rows at a
    // time (the same pixels, for less work when the area is large).
    void strokeWithin(QPainter &painter, double scale, const QTransform &toArea, const QRectF &area, bool inBands);

    QList<Line> m_lines;
    // What strokeWithin fills anew for each line, kept for their memory.
    QPolygonF m_runPoints;        // the runs of points that cross the area, one after another
    QList<qsizetype> m_runStarts;   // where each begins, then where the last ends
    QPainterPath m_bandPath;
    QHash<QPoint, MapLineBlock> m_blocks;   // a null picture: nothing of any line crosses that place
    double m_blocksZoom = -1;
    double m_blocksRatio = 0;
    double m_lastZoom = -1;
    bool m_fresh = false;   // set since the last frame
    int m_blocksStroked = 0;
};
