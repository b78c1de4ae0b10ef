// The drawing over the live selfie preview: a veil with a face-shaped hole, corner brackets,
// and the state of the face check. Scanning shows a dashed outline and two arcs circling the
// oval; a detected face turns it into a glowing green ring with rings rippling outwards; a
// capture keeps the glow without ripples. The oval is always 200 × 264 about the centre of the
// painted area, whatever its size.
//
// Built anew on every tick of the step's rotation and ripple; `shouldRepaint` compares the four
// inputs. What does not change from frame to frame is made once and kept: the dashes (built
// from pieces of the outline), the blurred glow of each width and opacity (made while scanning,
// ahead of the looks that show them), the ripple rings of each whole-pixel size, the veil layer
// of the last size and shade, and the still strokes (dashes, brackets, green ring) as layers of
// the last size on the device's pixel grid.
#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

class FaceOvalPainter {
public:
    FaceOvalPainter(qreal rotation, qreal ripple, bool faceDetected, bool capturing)
        : rotation(rotation), ripple(ripple), faceDetected(faceDetected), capturing(capturing)
    {
    }

    qreal rotation;       // radians, 0 to 2π
    qreal ripple;         // phase, 0 to 1
    bool faceDetected;
    bool capturing;

    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const FaceOvalPainter &previous) const;

    // --- geometry -------------------------------------------------------------------------
    static constexpr qreal ovalWidth = 200;
    static constexpr qreal ovalHeight = 264;
    static QRectF ovalRect(const QSizeF &size);

    struct RippleRing {
        QRectF rect;
        int alpha = 0;   // of the green stroke, 0 to 255
    };
    // The rings drawn at `ripple` (only those with a phase above 0).
    static QList<RippleRing> rippleRings(const QRectF &oval, qreal ripple);
    // The eight bracket strokes, two per corner, in the order top left, top right, bottom left,
    // bottom right (vertical, then horizontal).
    static QList<QLineF> cornerBracketLines(const QRectF &oval);
    // The dashes of the outline as separate pieces: 10 long with gaps of 7 from where the
    // ellipse path starts; the last one ends with the outline.
    static QList<QPainterPath> dashPieces(const QRectF &oval);
    // The piece of `path` from length `from` to length `to`.
    static QPainterPath pathPiece(const QPainterPath &path, qreal from, qreal to);
    // The share of the veil's black: 38% while a face is seen or a capture runs, else 52%.
    qreal veilOpacity() const { return faceDetected || capturing ? 0.38 : 0.52; }

private:
    // The dashes `from` to `to` (not included).
    void _drawDashedOval(QPainter &painter, const QRectF &oval, const QColor &colour, qsizetype from, qsizetype to) const;
    void _drawCornerBrackets(QPainter &painter, const QRectF &oval, const QColor &colour) const;
    void drawVeil(QPainter &painter, const QSizeF &size, const QRectF &oval) const;
    void drawScanningArcs(QPainter &painter, const QRectF &oval) const;
    void drawGlowRing(QPainter &painter, const QSizeF &size, const QRectF &oval, qreal glowWidth, qreal glowOpacity) const;
};
