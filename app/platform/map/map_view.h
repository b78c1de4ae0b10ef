// A slippy map: raster tiles under lines and markers, moved by the mouse, the wheel, trackpad
// and touch gestures and the keyboard. The camera lives in a `MapController`, which the
// screen's state may own; the view reports its size to it and paints what it says.
//
//     auto *map = new MapView(state->mapController(), this);
//     map->setTileSource(MapTileSource::standard(MapTileStyle::Light));
//     map->setPolylines({route});
//     map->setMarkers({driverDot, pickupPin});
//     connect(map, &MapView::markerClicked, this, &Page::openPin);
#pragma once

#include "platform/map/map_controller.h"
#include "platform/map/map_layers.h"
#include "platform/map/map_line_layer.h"
#include "platform/map/map_tile_source.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

class MapTileLoader;
class QNativeGestureEvent;
class QTouchEvent;

class MapView : public QWidget {
    Q_OBJECT

public:
    enum Interaction {
        Drag = 0x1,              // drag with the mouse, one finger or two-finger trackpad scrolling
        Fling = 0x2,             // a fast drag glides on after release
        WheelZoom = 0x4,
        DoubleClickZoom = 0x8,   // in at the spot; with Shift out
        PinchZoom = 0x10,        // trackpad pinch, two fingers on a touch screen
        PinchMove = 0x20,        // two fingers moving together
        Rotate = 0x40,           // trackpad or two-finger turn, right-button or Ctrl+drag, Shift+←/→
        Keyboard = 0x80,         // + and − zoom, arrows pan
        AllInteractions = 0xff,
    };
    Q_DECLARE_FLAGS(Interactions, Interaction)

    // Without a controller the view makes its own.
    explicit MapView(MapController *controller = nullptr, QWidget *parent = nullptr);
    ~MapView() override;

    MapController *controller() const { return m_controller; }

    void setTileSource(const MapTileSource &source);
    const MapTileSource &tileSource() const { return m_source; }
    // Shown where no tile has been drawn yet.
    void setBackgroundColor(const QColor &color);
    // Rounds the view's corners by `radius` (0: square corners, the default and the cheapest).
    void setCornerRadius(qreal radius);
    void setInteractions(Interactions interactions);
    Interactions interactions() const { return m_interactions; }

    // Lines are drawn in list order, then the markers.
    void setPolylines(const QList<MapPolyline> &lines);
    void setMarkers(const QList<MapMarker> &markers);
    const QList<MapMarker> &markers() const { return m_markers; }

    // The key of the topmost marker at a viewport position; empty when there is none.
    QString markerAt(const QPointF &position) const;
    QWidget *markerWidget(const QString &key) const;
    // The tiles the last frame drew or asked for (tests and diagnostics).
    const TileGrid &tileGrid() const { return m_grid; }

    // Tests: a loader of their own (with its own caches) instead of the shared one.
    void setTileLoader(MapTileLoader *loader);

signals:
    // A click or tap on the map where no marker is.
    void tapped(const LatLng &point);
    // A click or tap on a painted marker (widget markers get their own mouse events).
    void markerClicked(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct DragState {
        enum class Kind { None, Pending, Pan, Turn } kind = Kind::None;
        QPointF pressPosition;
        MapCamera pressCamera;
        QPointF lastPosition;
        QList<std::pair<quint64, QPointF>> samples;  // recent event times and positions, for the fling
        QPointer<QObject> stolenFrom;                // a marker widget whose press became a pan
    };
    struct TouchState {
        bool active = false;
        MapCamera startCamera;
        QPointF startCentroid;
        double startDistance = 0;
        double startAngle = 0;
        int points = 0;
    };

    void cameraChanged(const MapCamera &camera, MapCameraChange change);
    void requestTiles();
    void paintContent(QPainter &painter);
    void paintTiles(QPainter &painter, const MapCamera &camera);
    void paintMarkers(QPainter &painter, const MapCamera &camera);
    // Paints the pictures of the painted markers in view that have none yet.
    void paintNewSprites(const MapCamera &camera);
    void paintNewSpritesIfShown(const MapCamera &camera);
    bool drawFallback(QPainter &painter, const TileId &tile, const QRectF &target);
    QString urlOf(const TileId &tile) const;
    void layoutMarkerWidgets();
    void watchMarkerWidget(QWidget *widget);

    void beginDrag(const QPointF &position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, quint64 time);
    void continueDrag(const QPointF &position, quint64 time);
    void endDrag(const QPointF &position, quint64 time);
    void zoomAnimated(double delta, const QPointF &anchor);
    void panAnimated(const QPointF &delta);
    bool touchEvent(QTouchEvent *event);
    bool nativeGesture(QNativeGestureEvent *event);

    MapController *m_controller = nullptr;
    MapTileLoader *m_loader = nullptr;
    MapTileSource m_source;
    QColor m_background{0xe0, 0xe0, 0xe0};
    qreal m_cornerRadius = 0;
    QImage m_roundedFrame;         // the map drawn aside while the corners are rounded
    Interactions m_interactions = AllInteractions;
    MapLineLayer m_lineLayer;
    QList<MapMarker> m_markers;
    // A painted marker as drawn once: a cell of a sheet that holds the markers that were first
    // drawn in the same frame (one painter for all of them, not one picture and painter each).
    struct MarkerSprite {
        QImage sheet;
        QRect cell;   // in the sheet's pixels
        bool isNull() const { return sheet.isNull(); }
    };
    void paintSprites(const QList<qsizetype> &markers);
    void dropSparseSheets();
    QList<MarkerSprite> m_sprites;   // by index
    double m_spriteRatio = 0;
    // Pictures of markers without a look, by what their painting drew (its recorded commands,
    // size and pixel ratio): markers that draw the same share one picture, in a list and from
    // one list to the next.
    QHash<QByteArray, MarkerSprite> m_recordedSprites;
    qint64 m_recordedBytes = 0;   // of the sheets first filled for them
    struct WidgetSlot {
        qsizetype marker;            // index in m_markers
        QPointer<QWidget> widget;
    };
    QHash<QString, QPointer<QWidget>> m_markerWidgets;   // by key
    QList<WidgetSlot> m_widgetSlots;
    TileGrid m_grid;
    QSet<QString> m_gridUrls;
    QList<QString> m_gridTileUrls;   // by index in m_grid.tiles
    // Addresses made so far, by tile: a frame asks for those of its tiles and of the tiles that
    // stand in for missing ones, and making one (placeholders, then parsing) is dear.
    mutable QHash<quint64, QString> m_tileUrls;
    bool m_tilesRequested = false;   // the loader knows the current grid
    DragState m_drag;
    TouchState m_touch;
    double m_wheelTargetZoom = -1;   // the zoom running wheel steps head for; -1 when none
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MapView::Interactions)
