// The lines of a map view. Stroking a long line with wide round joins is the dearest thing a
// map frame draws, so while the zoom holds still the strokes are kept in 128-px pieces of
// the world's pixel grid, each holding only the stretches that cross it: a pan draws the kept
// pieces and strokes just the few that come into view. While the zoom moves (a pinch, a zoom
// animation) or the lines were just set, they are stroked directly, culled to the viewport.
#pragma once

#include "platform/map/map_camera.h"
#include "platform/map/map_layers.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>

class QPainter;

class MapLineLayer {
public:
    void setLines(const QList<MapPolyline> &lines);
    bool isEmpty() const { return m_lines.isEmpty(); }
    void paint(QPainter &painter, const MapCamera &camera, double devicePixelRatio);

private:
    struct Line {
        MapPolyline style;
        QList<QPointF> world;
        QRectF worldBounds;
    };
    void paintDirect(QPainter &painter, const MapCamera &camera) const;
    void paintPieces(QPainter &painter, const MapCamera &camera, double devicePixelRatio);
    QImage renderPiece(const QPoint &piece, double scale, double devicePixelRatio) const;
    // Whether any stretch of any line crosses `area` (given in the units of `toArea`).
    bool crosses(const QTransform &toArea, const QRectF &area) const;
    // Strokes the stretches of every line that cross `area`, given in the units of `toArea`.
    void strokeWithin(QPainter &painter, const QTransform &toArea, const QRectF &area) const;

    QList<Line> m_lines;
    QHash<QPoint, QImage> m_pieces;   // a null image: nothing of any line crosses that piece
    double m_piecesZoom = -1;
    double m_piecesRatio = 0;
    double m_lastZoom = -1;
    bool m_fresh = false;   // set since the last frame
};
