// The card frame of the document capture steps: a centred rectangle three quarters as wide as
// the picture and 0.63 of that high. The camera sheet draws it over the live preview
// (`ScannerCornersPainter`); after the countdown the step cuts the same frame out of the full
// photo. Pure functions on pictures and sizes; nothing here touches a widget or a file.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace DocumentCardFrame {

inline constexpr double widthShare = 0.75;
inline constexpr double heightPerWidth = 0.63;
inline constexpr int minimumSide = 10;
inline constexpr int jpegQuality = 90;

// The frame to cut from a picture of `picture` pixels, in whole pixels (halves rounded away
// from zero), or nothing when it does not fit: a frame taller than the picture (pictures wider
// than about 2.1 : 1), or a picture too small to leave 10 pixels each way.
std::optional<QRect> cropRect(QSize picture);

struct Crop {
    QImage picture;     // the cut-out; null on failure
    QSize source;       // the decoded picture's size; invalid when it did not decode
    QRect frame;        // where it was cut
    QString error;      // why there is no cut-out
    bool ok() const { return error.isEmpty(); }
};

// The frame cut out of `picture`.
Crop crop(const QImage &picture);

struct EncodedCrop {
    QByteArray jpeg;    // the cut-out as JPEG (quality 90); empty on failure
    QSize source;
    QRect frame;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The frame cut out of the picture file's bytes and encoded; an error when the bytes are no
// picture, the frame does not fit or the encoding fails.
EncodedCrop cropEncoded(const QByteArray &encoded);

// The frame over a camera area of `area` points (not rounded): (W - F) / 2 across,
// (H - G) / 2 down.
QRectF overlayFrame(QSizeF area);

} // namespace DocumentCardFrame

// The frame overlay of the camera sheet: everything but the frame dimmed, four rounded corner
// marks in `color`, and a blurred glow around the marks while the document is detected. The
// surround, the marks and the glow change only with the area's size and the colour: they are
// kept, as layers on the device's pixel grid, for the last size and colour painted.
class ScannerCornersPainter {
public:
    ScannerCornersPainter(QColor color, bool isDetected) : color(color), isDetected(isDetected) {}

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const ScannerCornersPainter &previous) const
    {
        return previous.color != color || previous.isDetected != isDetected;
    }

    // The four L-shaped marks of `frame`, each arm 30 long with a bend of radius 16.
    static QPainterPath cornerMarks(const QRectF &frame);

    QColor color;
    bool isDetected;

    static constexpr qreal cornerRadius = 16;
    static constexpr qreal markLength = 30;
    static constexpr qreal markWidth = 3.5;
    static constexpr qreal glowWidth = 10;
    static constexpr qreal glowSigma = 6;
    static constexpr qreal glowAlpha = 0.12;
    static constexpr qreal dimAlpha = 0.5;
};
