// What a map view draws over its tiles: lines and markers, given in geographic positions.
#pragma once

#include "platform/geo.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;
class QWidget;
struct MapCamera;

// One run of a line in one colour and width. A route drawn with a casing is two lines, the wide
// one first.
struct MapPolyline {
    QList<LatLng> points;
    QColor color{0x00, 0x7a, 0xff};
    double width = 4;                       // logical pixels
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    // Points that move the drawn line by less than this many logical pixels are left out.
    double simplificationTolerance = 0.3;
};

// A marker: a box of `size` logical pixels placed so that its `anchor` (a fraction of the box:
// (0.5, 0.5) is its centre, (0.5, 1) the middle of its bottom edge) sits on `point`. Markers
// stay upright when the map turns. Later markers are drawn above earlier ones; widget markers
// above all painted ones.
struct MapMarker {
    QString key;                 // identity: a widget marker keeps its widget while its key stays
    LatLng point;
    QSizeF size{24, 24};
    QPointF anchor{0.5, 0.5};
    bool hitTestable = true;     // counts for `markerAt` and clicks

    // How it looks, one of:
    QPixmap image;                                              // drawn into the box
    // Paints the box (at its own origin, clipped to it) once per list (see `look`); the picture
    // is kept while the map moves, so a marker that changes comes with a new list.
    std::function<void(QPainter &painter, const QRectF &box)> paint;
    // What `paint` draws, in a few words: a painted marker that keeps its key, size and a
    // non-empty look from one list to the next keeps its picture, and one that only moved
    // repaints just where it was and where it is. Empty: painted with each list into a
    // recording, and markers whose recordings match (the same commands, size and pixel ratio)
    // share one picture, also with those of lists before; one that draws pixmaps had better
    // have a look, as recording stores their pixels.
    QString look;
    // A live widget made once per key (its parent is the view), then moved with the map; it
    // gets its own mouse events. `update` is called on each new list for a kept widget.
    std::function<QWidget *(QWidget *parent)> createWidget;
    std::function<void(QWidget *widget)> update;

    bool isWidget() const { return bool(createWidget); }
};

// The box of a marker in the viewport of `camera`.
QRectF markerBox(const MapMarker &marker, const MapCamera &camera);

// The index of the topmost hit-testable marker whose box holds `screen`, or -1. Widget markers
// count as above painted ones, as they are drawn.
qsizetype markerIndexAt(const QList<MapMarker> &markers, const MapCamera &camera, const QPointF &screen);
