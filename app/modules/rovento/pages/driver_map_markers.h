// The painted markers of the driver's map: cluster and auction pins, the driver's position dot
// and a previewed route's start, pickup and end marks, with the two painters they share. Each
// marker is painted once while its look stays (the map keeps the picture while it moves and
// from list to list), so none of them animates; the order pin, which does, is a widget of its
// own.
#pragma once

#include "modules/rovento/map/map_pin_rules.h"
#include "platform/map/map_layers.h"

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace DriverMapMarkers {

inline constexpr QSizeF auctionPinSize{80, 50};
inline constexpr QSizeF clusterPinSize{70, 90};
inline constexpr QSizeF orderPinSize{60, 75};

// The font of `px` and `weight` (at the text scale) in which a pin draws `text` within `width`:
// that font where the words fit, else the largest size in half-pixel steps, at most the size
// that would fit them exactly, in which they fit (to half of `px` at most, where they may still
// overflow). Pins' words come in a few sizes, so their faces and glyphs are shared.
QFont fittedFont(const QString &text, qreal px, int weight, qreal width);

// The advance of `text` in `font` on the screen as pins measure their words: what
// QFontMetricsF(font).horizontalAdvance(text) gives, added up from the face's advances and
// kerning where the words need no shaping (digits, money, a countdown), else measured by it.
qreal wordsAdvance(const QString &text, const QFont &font);

// Loads ahead what the first frame that draws a market's pins would load: the faces of every
// size a pin's words can be fitted to (at the text scale of the moment), the glyphs their
// characters are drawn with at `devicePixelRatio`, the advances and kerning pins add their
// words up from at each of those sizes, and the labels and shadows pins copy.
// Loading faces and glyphs was most of what drawing a few hundred pins the first time cost.
// A page runs it on idle turns once it is built, before its pins come, one face a turn, so no
// frame of its own waits for the whole of it.
class PinFacePreparation {
public:
    explicit PinFacePreparation(qreal devicePixelRatio);

    // Prepares the next face (the bodies last): true while some are left.
    bool prepareNext();

private:
    struct Words {
        QFont font;
        QString characters;
        bool drawn = true;   // its glyphs drawn too (once per face), else only its measures made
    };
    qreal m_ratio;
    MapPins::AuctionPinLook m_sample;
    QList<Words> m_words;
    qreal m_baseline = 0;
    qsizetype m_next = 0;
};

// The small pointer under a pin: a triangle from the top middle to 4 px either side at 60 %
// of the height, with a faint shadow, in `colour`.
void paintPinPointer(QPainter &painter, const QRectF &box, const QColor &colour);
// A triangle standing on its base whose corners are rounded 4 px along each side, over a soft
// glow of its own colour: the route's pickup mark.
void paintSolidTriangle(QPainter &painter, const QRectF &box, const QColor &colour);

// Keys: "auction_" + id for an auction (the view's tap looks it up), "cluster_" + index for a
// cluster; the dot ("position") and the route marks ("route_start", "route_pickup",
// "route_end") take no taps. Each comes with its look, so the map keeps its picture from one
// list to the next while it looks the same.
MapMarker auctionPin(const QString &auctionId, const LatLng &point, const MapPins::AuctionPinLook &look);
MapMarker clusterPin(qsizetype index, const LatLng &point, const MapPins::ClusterPinLook &look, bool light);
MapMarker positionDot(const LatLng &point);
MapMarker routeStart(const LatLng &point);
MapMarker routePickup(const LatLng &point);
MapMarker routeEnd(const LatLng &point);

} // namespace DriverMapMarkers
