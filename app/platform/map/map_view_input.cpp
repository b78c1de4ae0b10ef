// How the map view turns mouse, wheel, trackpad, touch and keyboard input into camera moves.
#include "platform/map/map_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace {

using namespace std::chrono_literals;

constexpr auto zoomStepDuration = 250ms;
constexpr auto keyPanDuration = 180ms;
constexpr double keyPanStep = 120;                // logical pixels per arrow press
constexpr double keyTurnStep = 15;                // degrees per Shift+arrow press
// Sets how long a fling lasts as well as how far it goes: at 1500 px/s it glides for 1500 / 3000 =
// 0.5 s and covers 375 pixels.
constexpr double flingDeceleration = 3000;        // logical pixels per second²
constexpr double slowestFling = 250;              // logical pixels per second
// Faster releases are scaled down to this, so the longest glide is 6000 / 3000 = 2 s over 6000
// pixels.
constexpr double fastestFling = 6000;
constexpr quint64 flingWindowMs = 80;              // the release speed is measured over this span
constexpr double turnPixelsPerDegree = 2;         // horizontal drag while turning

double lengthOf(const QPointF &p) { return std::hypot(p.x(), p.y()); }

} // namespace

// Starts a press for the mouse, a single finger or a press on a marker widget. The camera does not
// move yet; continueDrag and endDrag work from the state recorded here and decide whether it was a
// pan, a turn or a click.
void MapView::beginDrag(const QPointF &position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, quint64 time)
{
    const bool turn = button == Qt::RightButton || (button == Qt::LeftButton && (modifiers & Qt::ControlModifier));
    if (turn ? !(m_interactions & Rotate) : (button != Qt::LeftButton || !(m_interactions & Drag))) {
        // With Drag off a left press stays Pending however far it moves, so its release is still
        // handled as a click.
        m_drag.kind = button == Qt::LeftButton ? DragState::Kind::Pending : DragState::Kind::None;   // a click still counts
        m_drag.pressPosition = position;
        m_drag.samples.clear();
        return;
    }
    // Must come before the camera is copied below, so that a running glide or zoom does not go on
    // moving the map away from the drag's starting camera.
    m_controller->stopAnimation();
    m_wheelTargetZoom = -1;
    m_drag.kind = turn ? DragState::Kind::Turn : DragState::Kind::Pending;
    m_drag.pressPosition = position;
    m_drag.lastPosition = position;
    m_drag.pressCamera = m_controller->camera();
    m_drag.samples = {{time, position}};
}

// Turns a Pending press into a pan once it has moved far enough, then moves the camera. Each move
// is worked out from the camera at the press and the whole distance since, not from the last
// event, so rounding does not add up.
void MapView::continueDrag(const QPointF &position, quint64 time)
{
    m_drag.lastPosition = position;
    if (m_drag.kind == DragState::Kind::Pending && (m_interactions & Drag)
        && lengthOf(position - m_drag.pressPosition) >= QApplication::startDragDistance()) {
        m_drag.kind = DragState::Kind::Pan;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_drag.kind == DragState::Kind::Pan) {
        m_drag.samples.append({time, position});
        // Drops samples older than the window so that the release speed reflects the end of the
        // drag. Two are kept even when events come slowly, since a speed needs a start and a later
        // point.
        while (m_drag.samples.size() > 2 && time - m_drag.samples.first().first > flingWindowMs)
            m_drag.samples.removeFirst();
        m_controller->applyGesture(m_drag.pressCamera.pannedBy(position - m_drag.pressPosition));
    } else if (m_drag.kind == DragState::Kind::Turn) {
        MapCamera camera = m_drag.pressCamera;
        // Only sideways movement turns the map: 90 pixels to the right add 45 degrees to the
        // rotation at the press.
        camera.rotation += (position.x() - m_drag.pressPosition.x()) / turnPixelsPerDegree;
        m_controller->applyGesture(camera);
    }
}

// Finishes what beginDrag started: a press still Pending becomes a click, a pan may glide on, and
// a turn just stops where it is.
void MapView::endDrag(const QPointF &position, quint64 time)
{
    // The state is cleared before the signals go out, so a slot that runs during them finds no
    // drag in progress.
    const DragState::Kind kind = std::exchange(m_drag.kind, DragState::Kind::None);
    setCursor(Qt::OpenHandCursor);
    if (kind == DragState::Kind::Pending) {
        // Not moved far enough to be a drag: a click.
        const qsizetype index = markerIndexAt(m_markers, m_controller->camera(), position);
        // A widget marker under the click gives neither signal: it is no painted marker, and the
        // spot is not free map either.
        if (index >= 0 && !m_markers.at(index).isWidget())
            emit markerClicked(m_markers.at(index).key);
        else if (index < 0)
            emit tapped(m_controller->camera().toLatLng(position));
        return;
    }
    if (kind != DragState::Kind::Pan || !(m_interactions & Fling) || m_drag.samples.size() < 2)
        return;
    const auto &[firstTime, firstPosition] = m_drag.samples.first();
    // A pause before the release leaves nothing to glide on.
    const qint64 span = qint64(time - firstTime);
    // The span runs from the oldest kept sample to the release. Over 160 ms means the pointer
    // rested before letting go; zero or less would give no usable speed, and this check keeps it
    // out of the division below.
    if (span <= 0 || span > qint64(2 * flingWindowMs))
        return;
    QPointF velocity = (position - firstPosition) * (1000.0 / double(span));
    const double speed = lengthOf(velocity);
    if (speed < slowestFling)
        return;
    if (speed > fastestFling)
        velocity *= fastestFling / speed;
    // Decelerates evenly to a stop: an ease-out quad covers v·t/2 over t = v/a.
    const double seconds = std::min(speed, fastestFling) / flingDeceleration;
    // The travel is half of speed times duration because the speed falls evenly to zero. OutQuad
    // starts at twice its average speed, so the glide begins at the speed of the release.
    const MapCamera target = m_controller->camera().pannedBy(velocity * seconds / 2);
    m_controller->animateTo(target.center, target.zoom, std::nullopt,
                            {std::chrono::milliseconds(qint64(seconds * 1000)), QEasingCurve::OutQuad, false, {}});
}

// Zooms by `delta` levels around `anchor`, a viewport position, for wheel notches, keys and double
// clicks.
void MapView::zoomAnimated(double delta, const QPointF &anchor)
{
    // Steps that arrive during a zoom add to its target, not to the zoom reached so far. From 10,
    // two quick notches head for 11 and then 12; counting from a halfway 10.4 would end at 11.4.
    const double from = m_controller->isAnimating() && m_wheelTargetZoom >= 0 ? m_wheelTargetZoom : m_controller->zoom();
    const double target = std::clamp(from + delta, m_controller->minZoom(), m_controller->maxZoom());
    m_controller->animateTo(m_controller->center(), target, std::nullopt,
                            {zoomStepDuration, QEasingCurve::OutCubic, false, anchor});
    // The target is only kept while an animation runs; if animateTo leaves none running, the next
    // step starts from the actual zoom.
    m_wheelTargetZoom = m_controller->isAnimating() ? target : -1;
}

void MapView::panAnimated(const QPointF &delta)
{
    // The delta moves the map's content, as a drag would: a positive x shifts the map to the right
    // and shows more of what lies to the left.
    const MapCamera target = m_controller->camera().pannedBy(delta);
    m_controller->animateTo(target.center, target.zoom, std::nullopt, {keyPanDuration, QEasingCurve::OutCubic, false, {}});
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    beginDrag(event->position(), event->button(), event->modifiers(), event->timestamp());
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    continueDrag(event->position(), event->timestamp());
    event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    endDrag(event->position(), event->timestamp());
    event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // QWidget's default handler passes the event on to mousePressEvent, so without double-click
    // zooming the second press starts an ordinary drag or click.
    if (event->button() != Qt::LeftButton || !(m_interactions & DoubleClickZoom)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The release that follows then finds no drag in endDrag and sends no second click.
    m_drag.kind = DragState::Kind::None;   // the second press of a double click is no click of its own
    zoomAnimated(event->modifiers() & Qt::ShiftModifier ? -1 : 1, event->position());
    event->accept();
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // Trackpads scroll in pixels (or in phases): two fingers move the map, as on the desktop's
    // own maps; with Ctrl they zoom. A wheel's notches zoom one level each, at the cursor.
    const bool trackpad = !event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase;
    const bool zoom = !trackpad || (event->modifiers() & Qt::ControlModifier);
    if (!zoom) {
        if (!(m_interactions & Drag)) {
            // An ignored wheel event goes on to the parent widget, so a scrollable page around the
            // map can still scroll.
            event->ignore();
            return;
        }
        // Without pixel deltas the angle is used. It comes in eighths of a degree, so this moves
        // one pixel per degree: 120 gives 15 pixels.
        const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 8.0 : QPointF(event->pixelDelta());
        m_controller->applyGesture(m_controller->camera().pannedBy(delta));
        event->accept();
        return;
    }
    if (!(m_interactions & WheelZoom)) {
        event->ignore();
        return;
    }
    // A standard notch reports 120, so finer wheels give fractions. A purely sideways movement
    // gives 0 and starts no animation.
    const double notches = event->angleDelta().y() / 120.0;
    if (trackpad) {
        // Pixel-precise steps, applied as they come.
        const MapCamera &camera = m_controller->camera();
        // A quarter of a level per notch's worth of scrolling: an angle delta of 30 is 0.25
        // notches and changes the zoom by 0.0625.
        const double target = std::clamp(camera.zoom + notches / 4, m_controller->minZoom(), m_controller->maxZoom());
        m_controller->applyGesture(camera.zoomedAround(event->position(), target));
    } else if (notches != 0) {
        zoomAnimated(notches, event->position());
    }
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    if (!(m_interactions & Keyboard)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const QPointF middle(width() / 2.0, height() / 2.0);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the unshifted key zooms in too.
    case Qt::Key_Equal:
        zoomAnimated(1, middle);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomAnimated(-1, middle);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (shift && (m_interactions & Rotate)) {
            const double turn = event->key() == Qt::Key_Left ? -keyTurnStep : keyTurnStep;
            m_controller->animateTo(m_controller->center(), m_controller->zoom(), m_controller->rotation() + turn,
                                    {keyPanDuration, QEasingCurve::OutCubic, false, {}});
        } else {
            // The left arrow pushes the content to the right, so the view moves left; the other
            // arrows work the same way.
            panAnimated({event->key() == Qt::Key_Left ? keyPanStep : -keyPanStep, 0});
        }
        break;
    case Qt::Key_Up:
        panAnimated({0, keyPanStep});
        break;
    case Qt::Key_Down:
        panAnimated({0, -keyPanStep});
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Touch and native gestures have no handler of their own in QWidget, so they are picked out here.
// Whatever else arrives must reach QWidget::event, which calls the mouse, wheel, key and paint
// handlers.
bool MapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touchEvent(static_cast<QTouchEvent *>(event));
    case QEvent::NativeGesture:
        return nativeGesture(static_cast<QNativeGestureEvent *>(event));
    default:
        return QWidget::event(event);
    }
}

// Applies trackpad gestures step by step: each event carries a change since the last one, so it is
// added to the current camera. Returns false for gestures that are switched off.
bool MapView::nativeGesture(QNativeGestureEvent *event)
{
    MapCamera camera = m_controller->camera();
    switch (event->gestureType()) {
    case Qt::ZoomNativeGesture:
        if (!(m_interactions & PinchZoom))
            return false;
        // The value is a relative change of scale, and a zoom level doubles the scale, hence the
        // logarithm: 0.1 adds log2(1.1), about 0.14 levels.
        camera = camera.zoomedAround(event->position(),
                                     std::clamp(camera.zoom + std::log2(1 + event->value()), m_controller->minZoom(),
                                                m_controller->maxZoom()));
        break;
    case Qt::RotateNativeGesture:
        if (!(m_interactions & Rotate))
            return false;
        camera.rotation += event->value();
        break;
    case Qt::SmartZoomNativeGesture:
        if (!(m_interactions & DoubleClickZoom))
            return false;
        zoomAnimated(1, event->position());
        return true;
    default:
        return QWidget::event(event);
    }
    m_controller->applyGesture(camera);
    return true;
}

// Fingers still down decide the mode: fewer than two use the mouse's drag methods, two or more
// pinch, turn and move together. Only the first two points count in the second mode.
bool MapView::touchEvent(QTouchEvent *event)
{
    QList<QPointF> points;
    for (const QEventPoint &point : event->points()) {
        if (point.state() != QEventPoint::Released)
            points.append(point.position());
    }
    if (event->type() == QEvent::TouchCancel) {
        m_touch = {};
        m_drag.kind = DragState::Kind::None;
        return true;
    }
    if (points.size() < 2) {
        // One finger drives the same drag as the mouse; lifting it ends it.
        m_touch.active = false;
        // When a pinch loses all but one finger, a new drag begins at the remaining finger. Going
        // on with the old press position would make the map jump.
        if (event->type() == QEvent::TouchBegin || (m_touch.points >= 2 && points.size() == 1)) {
            m_controller->stopAnimation();
            beginDrag(points.value(0), Qt::LeftButton, Qt::NoModifier, event->timestamp());
        } else if (points.size() == 1) {
            continueDrag(points.first(), event->timestamp());
        } else if (!event->points().isEmpty()) {
            endDrag(event->points().first().position(), event->timestamp());
        }
        m_touch.points = int(points.size());
        event->accept();
        return true;
    }

    const QPointF centroid = (points.at(0) + points.at(1)) / 2;
    const QPointF span = points.at(1) - points.at(0);
    // At least one pixel, so that fingers reported at the same spot cause neither a division by
    // zero nor a logarithm of zero.
    const double distance = std::max(1.0, lengthOf(span));
    const double angle = std::atan2(span.y(), span.x()) * 180 / std::numbers::pi;
    // A changed number of fingers makes the midpoint and distance leap, so the gesture starts over
    // from the present camera and this event moves nothing.
    if (!m_touch.active || m_touch.points != int(points.size())) {
        m_controller->stopAnimation();
        m_drag.kind = DragState::Kind::None;
        m_touch = {true, m_controller->camera(), centroid, distance, angle, int(points.size())};
        event->accept();
        return true;
    }
    // The spot under the fingers' midpoint stays under it while they spread and turn.
    const QPointF anchor = m_touch.startCamera.screenToWorld(m_touch.startCentroid);
    MapCamera camera = m_touch.startCamera;
    // Spreading the fingers from 100 to 200 pixels adds log2(2) = 1 level to the zoom at the start
    // of the gesture.
    if (m_interactions & PinchZoom)
        camera.zoom = std::clamp(camera.zoom + std::log2(distance / m_touch.startDistance), m_controller->minZoom(),
                                 m_controller->maxZoom());
    if (m_interactions & Rotate)
        camera.rotation += angle - m_touch.startAngle;
    // With both moving options off, the anchor stays at the starting midpoint: the map zooms and
    // turns in place.
    const QPointF at = (m_interactions & (PinchMove | Drag)) ? centroid : m_touch.startCentroid;
    m_controller->applyGesture(camera.placing(anchor, at));
    event->accept();
    return true;
}

// Mouse events go to the innermost child under the pointer, so the children are filtered too.
// Children added after this call are not covered.
void MapView::watchMarkerWidget(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

// A press on a marker widget is the widget's, until the mouse moves far enough to be a drag:
// then the widget is told the press ended away from it (so it does not take it as a click) and
// the map pans.
bool MapView::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The event's own position is relative to the watched widget, so it is mapped through global
    // coordinates into the view's.
    const QPointF position = mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton && (m_interactions & Drag)) {
            beginDrag(position, Qt::LeftButton, Qt::NoModifier, mouse->timestamp());
            m_drag.kind = DragState::Kind::Pending;
            m_drag.stolenFrom = nullptr;
        }
        return false;
    }
    if (m_drag.kind == DragState::Kind::None)
        return false;
    if (type == QEvent::MouseMove) {
        if (m_drag.kind == DragState::Kind::Pending && lengthOf(position - m_drag.pressPosition) >= QApplication::startDragDistance()) {
            m_drag.stolenFrom = watched;
            // The position lies far outside the widget, so a button sees a release away from
            // itself and does not click.
            QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e5, -1e5), mouse->globalPosition(), Qt::LeftButton,
                               Qt::NoButton, mouse->modifiers());
            m_drag.kind = DragState::Kind::None;   // the filter lets the cancelling release through
            QCoreApplication::sendEvent(watched, &cancel);
            // Back to Pending, so that continueDrag below turns this same move into a pan.
            m_drag.kind = DragState::Kind::Pending;
        }
        if (!m_drag.stolenFrom)
            return false;
        continueDrag(position, mouse->timestamp());
        return true;
    }
    // Release.
    if (!m_drag.stolenFrom) {
        // Clearing the state keeps the map from treating the same press as a tap or a drag later.
        m_drag.kind = DragState::Kind::None;   // the widget's own click
        return false;
    }
    // The pan ends as any other and may glide on; the widget does not get this release, having had
    // its own when the pan began.
    endDrag(position, mouse->timestamp());
    m_drag.stolenFrom = nullptr;
    return true;
}
