// The camera of one map: where it looks, its zoom limits, its moves and animated flights. A
// screen's state owns one (it includes no widget header); the `MapView` showing it reports its
// size and turns gestures into calls here. Every change is announced by `cameraChanged`.
#pragma once

#include "platform/map/map_camera.h"

#include <QEasingCurve>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

class QVariantAnimation;

enum class MapCameraChange {
    Viewport,      // the view was laid out or resized
    Move,          // a call of the screen's logic
    Animation,     // a frame of an animated move
    Gesture,       // the user dragged, zoomed or turned the map
};

struct MapAnimation {
    std::chrono::milliseconds duration{500};   // before the clock's time scale
    QEasingCurve curve{QEasingCurve::InOutCubic};
    // Zoom out and back in along the way when the target is far (a flight rather than a slide).
    bool flight = false;
    // Zoom around this viewport point, which keeps the map under it in place (a zoom at the
    // cursor); the target centre is then ignored.
    std::optional<QPointF> anchor;
};

class MapController : public QObject {
    Q_OBJECT

public:
    explicit MapController(QObject *parent = nullptr);
    ~MapController() override;

    const MapCamera &camera() const { return m_camera; }
    LatLng center() const { return m_camera.center; }
    double zoom() const { return m_camera.zoom; }
    double rotation() const { return m_camera.rotation; }
    // A view has reported its size: screen positions, fits and gestures mean something now.
    bool isReady() const { return !m_camera.viewport.isEmpty(); }

    void setZoomLimits(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }

    // Jumps at once; the zoom is held within the limits. Each stops a running animation.
    void move(const LatLng &center, std::optional<double> zoom = std::nullopt);
    void setZoom(double zoom);
    void rotate(double degrees);
    // Shows `bounds` whole (see `fittedCamera`), within these limits and the controller's own.
    // Before the view has its size the fit is kept and made once the size is known.
    void fitBounds(const LatLngBounds &bounds, const MapFitOptions &options = {});

    // Moves smoothly to the target over the duration scaled by the clock's time scale; the
    // last frame lands exactly on the target. A new move or a gesture stops it.
    void animateTo(const LatLng &center, double zoom, std::optional<double> rotation = std::nullopt,
                   const MapAnimation &animation = {});
    void stopAnimation();
    bool isAnimating() const;

    // The camera `progress` (0 to 1, after easing) of the way along an animated move.
    static MapCamera cameraAlong(const MapCamera &from, const MapCamera &to, const MapAnimation &animation, double progress);

    // For the view: its size, and the cameras its gestures ask for.
    void setViewportSize(const QSizeF &size);
    void applyGesture(const MapCamera &camera);

signals:
    void cameraChanged(const MapCamera &camera, MapCameraChange change);
    // An animated move reached its target (not sent when it was stopped).
    void animationFinished();

private:
    MapCamera limited(MapCamera camera) const;
    void setCamera(const MapCamera &camera, MapCameraChange change);
    void animationStep(double progress);

    struct Flight;
    MapCamera m_camera;
    double m_minZoom = 0;
    double m_maxZoom = 22;
    std::optional<std::pair<LatLngBounds, MapFitOptions>> m_pendingFit;
    QVariantAnimation *m_animation = nullptr;
    std::unique_ptr<Flight> m_flight;
};
