// Painting that keeps the raster engine's work on the calling thread.
//
// Qt's raster engine hands every fill of more than about a hundred spans to the global thread
// pool in pieces and waits for them. A card's antialiased rounded box is several hundred spans,
// so each card woke a handful of pool threads and waited for them: on a virtual machine that
// costs more than the fill itself (a list frame spent over a third of its time waking threads,
// and its worst frames were the ones that waited longest). These calls give the same pixels
// without that:
//   - drawRoundedRect draws the box once into a small image kept by its size, its position
//     within a pixel, its radii, pen and brush, and copies that image from then on (a copy is
//     one straight blend on this thread); a box too large to keep is drawn in bands of rows,
//     each clipped to its band, and one it cannot keep (a gradient, a turned painter) as before;
//   - fillRect, fillPath and drawPixmap fill or copy a large area in bands short enough to stay
//     on this thread.
#pragma once

#include <QImage>
#include <Qt>

class QAbstractScrollArea;
class QBrush;
class QColor;
class QPainter;
class QPainterPath;
class QPixmap;
class QRectF;
class QWidget;

namespace VelkaroPaint {

// Fills `list`'s viewport with the page's colour, the pixels the page beneath showed through it.
// Being opaque, a scroll step moves what the viewport already shows and paints only the strip it
// uncovers; through a see-through viewport every step painted the page and every row in view
// again.
void fillViewportWithPage(QAbstractScrollArea *list);

// As QPainter::drawRoundedRect, with the painter's pen, brush and hints.
void drawRoundedRect(QPainter &painter, const QRectF &rect, qreal xRadius, qreal yRadius,
                     Qt::SizeMode mode = Qt::AbsoluteSize);

// As QPainter::fillRect with a colour.
void fillRect(QPainter &painter, const QRectF &rect, const QColor &colour);

// As QPainter::fillPath: a tall path is filled whole in each band of device rows, each
// clipped to its band (a chart's bars, a panel's rounded edge).
void fillPath(QPainter &painter, const QPainterPath &path, const QBrush &brush);

// As QPainter::drawPixmap from a source rectangle, in bands of rows (a large picture whose
// copy the engine cannot do in one straight blend, as under a clip of several rectangles).
void drawPixmap(QPainter &painter, const QRectF &target, const QPixmap &pixmap, const QRectF &source);
// The same for an image (a stretched piece of a shadow, say).
void drawImage(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source);

// Whether `painter` draws `widget` straight into its window's picture (not a grab of it, nor an
// effect's picture), unfaded, on whole device pixels at a whole pixel ratio: there what lies
// beneath the widget is what its ancestors drew in the window, and a prepared copy of its
// pixels lands where drawing them would. The window picture's format (RGB32 or premultiplied
// ARGB32) when it does, Format_Invalid when not.
QImage::Format windowPictureFormat(QPainter &painter, QWidget *widget);

// How many boxes are kept now, and the bytes of their pictures (for tests).
int keptBoxes();
qsizetype keptBoxBytes();

} // namespace VelkaroPaint
