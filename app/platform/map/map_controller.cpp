/*
 * Keeps one map's camera and changes it by jumps, gestures and timed moves. After construction
 * each change goes through setCamera, which stores the camera and then emits the signal. Jumps,
 * gestures and new animations first stop the running one, and their cameras pass through limited.
 * An animated move pairs a QVariantAnimation, which supplies eased progress, with a Flight, which
 * turns progress into a camera; the two are set and cleared together. A fit asked for before the
 * viewport has a size waits in m_pendingFit for setViewportSize.
 */
#include "platform/map/map_controller.h"

#include "platform/clock.h"
#include "platform/platform.h"

#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// Shortest turn from `from` to `to`, in degrees (-180 to 180).
double turnBetween(double from, double to)
{
    // fmod leaves delta strictly between -360 and 360, so one correction is enough: from 350 to 10
    // gives -340, then 20.
    double delta = std::fmod(to - from, 360.0);
    if (delta > 180)
        delta -= 360;
    else if (delta < -180)
        delta += 360;
    return delta;
}

} // namespace

// The path of one animated move. Flights follow van Wijk and Nuij's smooth zoom-and-pan path:
// the visible width w and the distance travelled u change together so the motion looks even
// at every scale (rho sets how far out the camera zooms on long flights).
struct MapController::Flight {
    MapCamera start;
    MapCamera target;
    std::optional<QPointF> anchor;
    QPointF startWorld;
    QPointF targetWorld;
    double turn = 0;
    bool zoomsOut = false;
    // van Wijk and Nuij, in logical pixels at the start zoom.
    static constexpr double rho = 1.42;
    // Visible widths at start and end, distance between the centres, and the path's starting
    // parameter and total length.
    double w0 = 0, w1 = 0, u1 = 0, r0 = 0, length = 0;

    Flight(const MapCamera &from, const MapCamera &to, const MapAnimation &animation)
        : start(from), target(to), anchor(animation.anchor)
    {
        startWorld = from.centerWorld();
        targetWorld = to.centerWorld();
        turn = turnBetween(from.rotation, to.rotation);
        if (!animation.flight || anchor)
            return;
        zoomsOut = true;
        // The floor of 256 keeps w0 positive for an empty viewport, as it is a divisor and goes
        // into a logarithm.
        w0 = std::max({from.viewport.width(), from.viewport.height(), 256.0});
        // Each zoom level halves the visible width: from zoom 13 to 15, w1 is a quarter of w0.
        w1 = w0 / std::exp2(to.zoom - from.zoom);
        u1 = std::hypot(targetWorld.x() - startWorld.x(), targetWorld.y() - startWorld.y()) * from.scale();
        // The general formula divides by u1, so centres that practically coincide get a pure zoom.
        // With equal zooms too, length is 0 and at() interpolates linearly.
        if (u1 < 1e-6) {
            length = std::abs(std::log(w1 / w0)) / rho;
            return;
        }
        auto r = [this](double w, double sign) {
            const double b = (w1 * w1 - w0 * w0 + sign * std::pow(rho, 4) * u1 * u1) / (2 * w * rho * rho * u1);
            return std::log(std::sqrt(b * b + 1) - b);
        };
        r0 = r(w0, 1);
        length = (r(w1, -1) - r0) / rho;
    }

    MapCamera at(double t) const
    {
        if (anchor) {
            // Each frame zooms from the start camera, not from the previous frame, so rounding
            // does not build up.
            MapCamera camera = start.zoomedAround(*anchor, start.zoom + (target.zoom - start.zoom) * t);
            camera.rotation = start.rotation + turn * t;
            return camera;
        }
        MapCamera camera = target;
        double travelled = t;   // share of the way between the centres
        double zoom = start.zoom + (target.zoom - start.zoom) * t;
        if (zoomsOut && length > 0) {
            const double s = t * length;
            double width = 0;
            if (u1 < 1e-6) {
                // At s = length the exponent is the logarithm of w1 / w0, so the width ends at w1.
                width = w0 * std::exp((w1 < w0 ? -1 : 1) * rho * s);
            } else {
                width = w0 * std::cosh(r0) / std::cosh(rho * s + r0);
                // The bracket is 0 at s = 0; dividing by u1 turns pixels travelled into a share of
                // the way.
                travelled = w0 * (std::cosh(r0) * std::tanh(rho * s + r0) - std::sinh(r0)) / (rho * rho) / u1;
            }
            // A width twice w0 means one level below the start zoom.
            zoom = start.zoom + std::log2(w0 / width);
        }
        camera.center = WebMercator::unproject(startWorld + (targetWorld - startWorld) * travelled);
        camera.zoom = zoom;
        camera.rotation = start.rotation + turn * t;
        return camera;
    }
};

MapCamera MapController::cameraAlong(const MapCamera &from, const MapCamera &to, const MapAnimation &animation, double progress)
{
    return Flight(from, to, animation).at(progress);
}

MapController::MapController(QObject *parent) : QObject(parent)
{
    m_camera.center = {0, 0};
}

MapController::~MapController() = default;

void MapController::setZoomLimits(double minZoom, double maxZoom)
{
    // The limits may come in either order; std::clamp in limited needs the lower one first.
    m_minZoom = std::min(minZoom, maxZoom);
    m_maxZoom = std::max(minZoom, maxZoom);
    const MapCamera next = limited(m_camera);
    if (!(next == m_camera))
        setCamera(next, MapCameraChange::Move);
}

MapCamera MapController::limited(MapCamera camera) const
{
    // std::clamp would let a NaN through, so a zoom that is not finite falls back to the current
    // one.
    camera.zoom = std::isfinite(camera.zoom) ? std::clamp(camera.zoom, m_minZoom, m_maxZoom) : m_camera.zoom;
    camera.center.latitude = std::clamp(camera.center.latitude, -WebMercator::maxLatitude, WebMercator::maxLatitude);
    camera.center.longitude = wrappedLongitude(camera.center.longitude);
    camera.rotation = std::fmod(camera.rotation, 360.0);
    return camera;
}

void MapController::setCamera(const MapCamera &camera, MapCameraChange change)
{
    // Only a Viewport change may replace the size, so a frame of a flight begun before a resize
    // cannot bring the old size back.
    const QSizeF viewport = m_camera.viewport;
    m_camera = camera;
    if (change != MapCameraChange::Viewport)
        m_camera.viewport = viewport;
    emit cameraChanged(m_camera, change);
}

void MapController::move(const LatLng &center, std::optional<double> zoom)
{
    stopAnimation();
    MapCamera next = m_camera;
    next.center = center;
    if (zoom)
        next.zoom = *zoom;
    setCamera(limited(next), MapCameraChange::Move);
}

void MapController::setZoom(double zoom)
{
    move(m_camera.center, zoom);
}

void MapController::rotate(double degrees)
{
    stopAnimation();
    MapCamera next = m_camera;
    next.rotation = degrees;
    setCamera(limited(next), MapCameraChange::Move);
}

void MapController::fitBounds(const LatLngBounds &bounds, const MapFitOptions &options)
{
    stopAnimation();
    if (!isReady()) {
        m_pendingFit = {bounds, options};
        return;
    }
    // Clearing the kept fit here also stops later resizes from repeating it.
    m_pendingFit.reset();
    MapFitOptions within = options;
    // The narrower range wins: options of 0 to 22 under limits of 3 to 18 fit within 3 to 18.
    within.minZoom = std::max(options.minZoom, m_minZoom);
    within.maxZoom = std::min(options.maxZoom, m_maxZoom);
    setCamera(limited(fittedCamera(m_camera, bounds, within)), MapCameraChange::Move);
}

void MapController::animateTo(const LatLng &center, double zoom, std::optional<double> rotation, const MapAnimation &animation)
{
    stopAnimation();
    MapCamera target = m_camera;
    target.center = center;
    target.zoom = zoom;
    if (rotation)
        target.rotation = *rotation;
    target = limited(target);
    // Uses the zoom already limited, so the final centre agrees with the anchored path's last
    // frame.
    if (animation.anchor)
        target.center = m_camera.zoomedAround(*animation.anchor, target.zoom).center;

    const auto duration = animation.duration.count() > 0 ? Platform::clock().scaled(animation.duration)
                                                          : std::chrono::milliseconds(0);
    // With nothing to animate, both signals are emitted before this call returns.
    if (duration.count() <= 0 || target == m_camera) {
        setCamera(target, MapCameraChange::Move);
        emit animationFinished();
        return;
    }
    // Must exist before the animation starts, since its steps read it.
    m_flight = std::make_unique<Flight>(m_camera, target, animation);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(animation.curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { animationStep(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Copied out because the flight is cleared before the signals go out; a slot may then
        // start a new move without this handler clearing it. The animation is deleted later, as
        // its own signal is still running.
        const MapCamera target = m_flight->target;
        m_animation->deleteLater();
        m_animation = nullptr;
        m_flight.reset();
        setCamera(target, MapCameraChange::Animation);
        emit animationFinished();
    });
    m_animation->start();
}

void MapController::animationStep(double progress)
{
    if (!m_flight)
        return;
    setCamera(limited(m_flight->at(progress)), MapCameraChange::Animation);
}

void MapController::stopAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation *animation = std::exchange(m_animation, nullptr);
    // Cuts off the finished handler, so a stopped move neither jumps to its target nor reports an
    // end.
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
    m_flight.reset();
}

bool MapController::isAnimating() const
{
    return m_animation != nullptr;
}

void MapController::setViewportSize(const QSizeF &size)
{
    if (size == m_camera.viewport)
        return;
    MapCamera next = m_camera;
    next.viewport = size;
    setCamera(next, MapCameraChange::Viewport);
    if (m_pendingFit && isReady()) {
        // A copy, because fitBounds resets m_pendingFit while still using its arguments.
        const auto [bounds, options] = *m_pendingFit;
        fitBounds(bounds, options);
    }
}

void MapController::applyGesture(const MapCamera &camera)
{
    stopAnimation();
    MapCamera next = limited(camera);
    // Set before the comparison, so a differing viewport alone does not count as a change.
    next.viewport = m_camera.viewport;
    if (!(next == m_camera))
        setCamera(next, MapCameraChange::Gesture);
}
