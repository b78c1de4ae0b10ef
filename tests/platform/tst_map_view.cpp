#include "platform/map/map_clear_image.h"
#include "platform/map/map_line_layer.h"
#include "platform/map/map_line_blocks.h"
#include "platform/map/map_marker_recording.h"
#include "platform/map/map_view.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <numbers>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const LatLng munich{48.137154, 11.576124};

bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Mouse input with the event times a real pointer would carry.
void mouse(QWidget *widget, QEvent::Type type, QPointF position, quint64 time, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, position, widget->mapToGlobal(position), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, modifiers);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, QPointF from, QPointF to, quint64 durationMs, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
          Qt::MouseButton button = Qt::LeftButton)
{
    mouse(widget, QEvent::MouseButtonPress, from, 1000, button, modifiers);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        mouse(widget, QEvent::MouseMove, from + (to - from) * i / steps, 1000 + durationMs * i / steps, button, modifiers);
    mouse(widget, QEvent::MouseButtonRelease, to, 1000 + durationMs, button, modifiers);
}

void wheel(QWidget *widget, QPointF position, QPoint angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(position, widget->mapToGlobal(position), pixels, angle, Qt::NoButton, modifiers, phase, false);
    QCoreApplication::sendEvent(widget, &event);
}

MapMarker paintedMarker(const QString &key, LatLng point, QSizeF size, QColor color, QPointF anchor = {0.5, 0.5})
{
    MapMarker marker;
    marker.key = key;
    marker.point = point;
    marker.size = size;
    marker.anchor = anchor;
    marker.paint = [color](QPainter &painter, const QRectF &box) { painter.fillRect(box, color); };
    return marker;
}

// Collects the regions of the paint events of the widgets it filters.
struct PaintWatch final : QObject {
    QList<QRegion> *regions;
    explicit PaintWatch(QList<QRegion> *into) : regions(into) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions->append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// A camera over Munich for the tests of lines.
MapCamera linesCamera(double zoom, double rotation, const QSizeF &viewport)
{
    MapCamera camera;
    camera.center = munich;
    camera.zoom = zoom;
    camera.rotation = rotation;
    camera.viewport = viewport;
    return camera;
}

// A frame of `layer` alone over a plain background.
QImage linesFrame(MapLineLayer &layer, const MapCamera &camera)
{
    QImage image(camera.viewport.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x80, 0x90, 0xa0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    layer.paint(painter, camera, 1.0);
    return image;
}


// Paintings of marker boxes, each drawing one kind of command (or a few) as marker painters do.
enum class MarkerPainting {
    Ellipse, FillRect, WholeRect, RoundedRect, Polygon, DashedPolyline, CurvedPath, Lines, WholeLines, Points,
    ArcPieChord, TurnedAndMoved, OpacityAndComposition, PatternBrush, CosmeticPen, Gradient, Text, Pixmap, Clipped,
    ShapesThenText, UnderlinedText
};

void paintMarkerBox(MarkerPainting kind, QPainter &painter, const QRectF &box)
{
    const QColor fill = QColor::fromHsv(200, 180, 220);
    switch (kind) {
    case MarkerPainting::Ellipse:
        painter.setBrush(fill);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    case MarkerPainting::FillRect:
        painter.fillRect(box.adjusted(0.3, 0.6, -0.4, -0.2), fill);
        break;
    case MarkerPainting::WholeRect:
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(fill);
        painter.drawRect(QRect(2, 3, 11, 9));
        painter.drawEllipse(QRect(4, 4, 9, 7));
        break;
    case MarkerPainting::RoundedRect:
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        break;
    case MarkerPainting::Polygon: {
        const QPointF pin[] = {{box.center().x(), box.bottom()}, {box.left() + 2, box.top() + 6}, {box.right() - 2, box.top() + 6}};
        painter.setBrush(Qt::red);
        painter.setPen(QPen(Qt::darkRed, 1.5));
        painter.drawPolygon(pin, 3);
        painter.drawConvexPolygon(pin, 3);
        const QPoint whole[] = {{1, 1}, {9, 2}, {4, 8}};
        painter.drawPolygon(whole, 3, Qt::WindingFill);
        break;
    }
    case MarkerPainting::DashedPolyline: {
        const QPointF zigzag[] = {{1, 1}, {6, 12}, {11, 2}, {17, 15}};
        painter.setPen(QPen(Qt::blue, 2.5, Qt::DashDotLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawPolyline(zigzag, 4);
        break;
    }
    case MarkerPainting::CurvedPath: {
        QPainterPath path;
        path.moveTo(box.center().x(), box.bottom());
        path.cubicTo(box.left(), box.center().y(), box.left() + 3, box.top(), box.center().x(), box.top() + 1);
        path.cubicTo(box.right() - 3, box.top(), box.right(), box.center().y(), box.center().x(), box.bottom());
        path.addEllipse(box.center(), 3, 3);
        path.setFillRule(Qt::WindingFill);
        painter.setPen(QPen(Qt::white, 1.2));
        painter.setBrush(fill);
        painter.drawPath(path);
        break;
    }
    case MarkerPainting::Lines:
        painter.setPen(QPen(Qt::green, 1.7, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(QLineF(1.2, 1.5, 16.3, 14.1));
        painter.drawLine(QLineF(16.3, 1.5, 1.2, 14.1));
        break;
    case MarkerPainting::WholeLines:
        painter.setPen(Qt::black);
        painter.drawLine(2, 2, 15, 9);
        painter.drawPoint(QPoint(5, 13));
        break;
    case MarkerPainting::Points: {
        const QPointF dots[] = {{2.5, 2.5}, {8.2, 4.1}, {12, 13}};
        painter.setPen(QPen(Qt::magenta, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoints(dots, 3);
        break;
    }
    case MarkerPainting::ArcPieChord:
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(fill);
        painter.drawPie(box.adjusted(1, 1, -1, -1), 30 * 16, 120 * 16);
        painter.drawChord(box.adjusted(2, 2, -2, -2), 200 * 16, 100 * 16);
        painter.drawArc(box.adjusted(3, 3, -3, -3), 0, 270 * 16);
        break;
    case MarkerPainting::TurnedAndMoved:
        painter.translate(box.center());
        painter.rotate(33);
        painter.scale(0.8, 1.1);
        painter.setBrush(fill);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawRect(QRectF(-6, -4, 12, 8));
        painter.resetTransform();
        painter.drawEllipse(QRectF(1, 1, 5, 5));
        break;
    case MarkerPainting::OpacityAndComposition:
        painter.fillRect(box, Qt::yellow);
        painter.setOpacity(0.45);
        painter.setBrush(Qt::blue);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawEllipse(box.adjusted(6, 6, -6, -6));
        break;
    case MarkerPainting::PatternBrush:
        painter.setBrushOrigin(1, 2);
        painter.setBrush(QBrush(Qt::darkGreen, Qt::Dense4Pattern));
        painter.setPen(Qt::NoPen);
        painter.drawRect(box);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.setBrush(QBrush(Qt::red, Qt::DiagCrossPattern));
        painter.drawEllipse(box.adjusted(3, 3, -3, -3));
        break;
    case MarkerPainting::CosmeticPen: {
        QPen pen(Qt::black, 0);
        painter.setPen(pen);
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        QPen empty(Qt::red, 3);
        empty.setBrush(Qt::NoBrush);
        painter.setPen(empty);
        painter.drawLine(QPointF(0, 0), box.bottomRight());
        break;
    }
    case MarkerPainting::Gradient: {
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, fill);
        gradient.setColorAt(1, Qt::black);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        break;
    }
    case MarkerPainting::Text:
        painter.fillRect(box, fill);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, u"12 kg"_s);
        break;
    case MarkerPainting::Pixmap: {
        QPixmap dot(6, 6);
        dot.fill(Qt::red);
        painter.drawPixmap(QPointF(3.5, 4.5), dot);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    }
    case MarkerPainting::Clipped:
        painter.setClipRect(box.adjusted(4, 4, -4, -4));
        painter.fillRect(box, fill);
        painter.setClipping(false);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    case MarkerPainting::ShapesThenText:
        painter.setBrush(fill);
        painter.setPen(QPen(Qt::white, 2));
        painter.translate(1, 0.5);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(3, 14), u"7"_s);
        painter.drawRect(QRectF(2, 2, 4, 4));
        break;
    case MarkerPainting::UnderlinedText: {
        QFont font = painter.font();
        font.setUnderline(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, u"ab"_s);
        break;
    }
    }
}

// What `play` draws into a marker's cell of a sheet (moved in, clipped to it) at `ratio`.
QImage playedInCell(const std::function<void(QPainter &)> &play, qreal ratio)
{
    QImage image((QSizeF(40, 36) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QPointF(7, 5) / ratio);
    painter.setClipRect(QRectF(0, 0, 19, 19));
    play(painter);
    painter.restore();
    return image;
}
} // namespace

class TestMapView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_touchScreen.reset(QTest::createTouchDevice()); }
    void cleanupTestCase() { m_touchScreen.reset(); }
    void init()
    {
        m_platform = FakePlatform::install();
        m_view = std::make_unique<MapView>();
        m_view->controller()->setZoomLimits(5, 18);
        m_view->controller()->move(munich, 13);
        m_view->resize(400, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup() { m_view.reset(); }

    void theViewReportsItsSize()
    {
        QVERIFY(m_view->controller()->isReady());
        QCOMPARE(m_view->controller()->camera().viewport, QSizeF(400, 300));
        QSignalSpy changes(m_view->controller(), &MapController::cameraChanged);
        m_view->resize(500, 300);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(1).value<MapCameraChange>(), MapCameraChange::Viewport);
        // Only the size changed: what was at the centre still is.
        QVERIFY(near(m_view->controller()->camera().toScreen(munich), QPointF(250, 150)));
    }

    void draggingMovesTheMapWithThePointer()
    {
        const LatLng grabbed = m_view->controller()->camera().toLatLng({100, 100});
        QSignalSpy changes(m_view->controller(), &MapController::cameraChanged);
        drag(m_view.get(), {100, 100}, {160, 130}, 2000);   // slow: no glide after release
        QVERIFY(!m_view->controller()->isAnimating());
        QVERIFY(near(m_view->controller()->camera().toScreen(grabbed), QPointF(160, 130), 1e-6));
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().at(1).value<MapCameraChange>(), MapCameraChange::Gesture);
    }

    void aFastDragGlidesOnAndStops()
    {
        const LatLng grabbed = m_view->controller()->camera().toLatLng({100, 100});
        drag(m_view.get(), {100, 100}, {180, 100}, 40);   // 2000 px/s to the right
        QVERIFY(m_view->controller()->isAnimating());
        QSignalSpy finished(m_view->controller(), &MapController::animationFinished);
        QVERIFY(finished.wait(2000));
        const QPointF now = m_view->controller()->camera().toScreen(grabbed);
        QVERIFY2(now.x() > 180 + 100 && std::abs(now.y() - 100) < 1e-6, qPrintable(QString::number(now.x())));
    }

    void interactionFlagsSwitchGesturesOff()
    {
        m_view->setInteractions(MapView::AllInteractions & ~(MapView::Drag | MapView::WheelZoom | MapView::Rotate));
        const MapCamera before = m_view->controller()->camera();
        drag(m_view.get(), {100, 100}, {200, 200}, 1000);
        drag(m_view.get(), {100, 100}, {200, 100}, 1000, Qt::ControlModifier);
        wheel(m_view.get(), {100, 100}, {0, 120});
        wheel(m_view.get(), {100, 100}, {0, 30}, {0, 40}, Qt::ScrollUpdate);
        QCoreApplication::processEvents();
        QCOMPARE(m_view->controller()->camera(), before);
    }

    void turningByCtrlDragOrRightButton()
    {
        drag(m_view.get(), {100, 100}, {160, 100}, 1000, Qt::ControlModifier);
        QCOMPARE(m_view->controller()->rotation(), 30.0);   // 2 px per degree
        drag(m_view.get(), {200, 100}, {140, 100}, 1000, Qt::NoModifier, Qt::RightButton);
        QCOMPARE(m_view->controller()->rotation(), 0.0);
        QVERIFY(near(m_view->controller()->camera().toScreen(munich), QPointF(200, 150)));
    }

    void wheelNotchesZoomAroundTheCursor()
    {
        const QPointF cursor(300, 80);
        const LatLng under = m_view->controller()->camera().toLatLng(cursor);
        QSignalSpy finished(m_view->controller(), &MapController::animationFinished);
        wheel(m_view.get(), cursor, {0, 120});
        QVERIFY(finished.wait(2000));
        QCOMPARE(m_view->controller()->zoom(), 14.0);
        QVERIFY(near(m_view->controller()->camera().toScreen(under), cursor, 1e-6));
        // Past the limit it stops there.
        for (int i = 0; i < 8; ++i)
            wheel(m_view.get(), cursor, {0, 120});
        QVERIFY(waitUntil([this] { return !m_view->controller()->isAnimating(); }));
        QCOMPARE(m_view->controller()->zoom(), 18.0);
    }

    void trackpadScrollingPansAndWithCtrlZooms()
    {
        const LatLng centre = m_view->controller()->center();
        wheel(m_view.get(), {200, 150}, {0, -24}, {-30, -20}, Qt::ScrollUpdate);
        QVERIFY(near(m_view->controller()->camera().toScreen(centre), QPointF(170, 130), 1e-6));
        wheel(m_view.get(), {200, 150}, {0, 120}, {0, 40}, Qt::ScrollUpdate, Qt::ControlModifier);
        QCOMPARE(m_view->controller()->zoom(), 13.25);
    }

    void trackpadPinchAndTurn()
    {
        const QPointF at(120, 90);
        const LatLng under = m_view->controller()->camera().toLatLng(at);
        QNativeGestureEvent zoom(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                 m_view->mapToGlobal(at), 1.0, {}, 1);
        QCoreApplication::sendEvent(m_view.get(), &zoom);
        QCOMPARE(m_view->controller()->zoom(), 14.0);   // a pinch doubling the size is one level
        QVERIFY(near(m_view->controller()->camera().toScreen(under), at, 1e-6));
        QNativeGestureEvent turn(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                 m_view->mapToGlobal(at), 12.5, {}, 1);
        QCoreApplication::sendEvent(m_view.get(), &turn);
        QCOMPARE(m_view->controller()->rotation(), 12.5);
    }

    void touchPinchSpreadsTurnsAndMoves()
    {
        QPointingDevice *screen = m_touchScreen.get();
        const LatLng under = m_view->controller()->camera().toLatLng({200, 150});
        QTest::touchEvent(m_view.get(), screen).press(0, {150, 150}).press(1, {250, 150});
        QTest::touchEvent(m_view.get(), screen).move(0, {120, 170}).move(1, {120, 370});
        // Twice as far apart: one level in; the line between the fingers turned by 90°; the spot
        // between them followed their midpoint.
        QTest::touchEvent(m_view.get(), screen).release(0, {120, 170}).release(1, {120, 370});
        const MapCamera camera = m_view->controller()->camera();
        QVERIFY(std::abs(camera.zoom - 14) < 1e-9);
        QVERIFY(std::abs(camera.rotation - 90) < 1e-9);
        QVERIFY(near(camera.toScreen(under), QPointF(120, 270), 1e-6));
    }

    void keysZoomPanAndTurn()
    {
        QSignalSpy finished(m_view->controller(), &MapController::animationFinished);
        QTest::keyClick(m_view.get(), Qt::Key_Plus);
        QVERIFY(finished.wait(2000));
        QCOMPARE(m_view->controller()->zoom(), 14.0);
        QTest::keyClick(m_view.get(), Qt::Key_Minus);
        QVERIFY(finished.wait(2000));
        QCOMPARE(m_view->controller()->zoom(), 13.0);
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        QVERIFY(finished.wait(2000));
        QVERIFY(near(m_view->controller()->camera().toScreen(munich), QPointF(320, 150), 1e-6));
        QTest::keyClick(m_view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(finished.wait(2000));
        QCOMPARE(m_view->controller()->rotation(), 15.0);
    }

    void doubleClickZoomsInAtTheSpot()
    {
        const QPointF at(80, 220);
        const LatLng under = m_view->controller()->camera().toLatLng(at);
        QSignalSpy finished(m_view->controller(), &MapController::animationFinished);
        QSignalSpy taps(m_view.get(), &MapView::tapped);
        // What a double click delivers: press, release, then the second press as a double click.
        mouse(m_view.get(), QEvent::MouseButtonPress, at, 100);
        mouse(m_view.get(), QEvent::MouseButtonRelease, at, 150);
        mouse(m_view.get(), QEvent::MouseButtonDblClick, at, 300);
        mouse(m_view.get(), QEvent::MouseButtonRelease, at, 350);
        QVERIFY(finished.wait(2000));
        QCOMPARE(m_view->controller()->zoom(), 14.0);
        QVERIFY(near(m_view->controller()->camera().toScreen(under), at, 1e-6));
        QCOMPARE(taps.size(), 1);   // the first click of the two
    }

    void clicksReachPaintedMarkersOrTheMap()
    {
        QSignalSpy clicked(m_view.get(), &MapView::markerClicked);
        QSignalSpy taps(m_view.get(), &MapView::tapped);
        m_view->setMarkers({paintedMarker("pin", munich, {20, 30}, Qt::red, {0.5, 1}),
                            paintedMarker("dot", munich, {10, 10}, Qt::blue)});
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 130));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toString(), QString("pin"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        QCOMPARE(clicked.last().first().toString(), QString("dot"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(taps.size(), 1);
        const LatLng tapped = taps.first().first().value<LatLng>();
        QVERIFY(near(m_view->controller()->camera().toScreen(tapped), QPointF(50, 50), 1e-6));
        // Drawn where they stand, the later one on top.
        const QImage frame = m_view->grab().toImage();
        QCOMPARE(frame.pixelColor(200, 130), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(200, 148), QColor(Qt::blue));
    }

    void widgetMarkersKeepTheirWidgetWhileTheirKeyStays()
    {
        int made = 0, updated = 0;
        auto button = [&](const QString &key, LatLng point) {
            MapMarker marker;
            marker.key = key;
            marker.point = point;
            marker.size = {40, 20};
            marker.createWidget = [&made, key](QWidget *parent) {
                ++made;
                auto *widget = new QPushButton(key, parent);
                widget->setObjectName(key);
                return widget;
            };
            marker.update = [&updated](QWidget *) { ++updated; };
            return marker;
        };
        auto *banner = new QWidget(m_view.get());   // a screen's own overlay
        banner->setGeometry(0, 0, 400, 40);
        banner->show();

        m_view->setMarkers({button("a", munich), button("b", m_view->controller()->camera().toLatLng({100, 100}))});
        QPointer<QWidget> a = m_view->markerWidget("a");
        QPointer<QWidget> b = m_view->markerWidget("b");
        QVERIFY(a && b && a != b);
        QCOMPARE(a->geometry(), QRect(180, 140, 40, 20));
        QCOMPARE(m_view->childAt(200, 20), banner);   // markers stay under the screen's overlays
        QCOMPARE(m_view->childAt(200, 150), a.data());

        m_view->setMarkers({button("a", munich), button("c", munich)});
        QCOMPARE(m_view->markerWidget("a"), a.data());
        QCOMPARE(made, 3);
        QCOMPARE(updated, 1);
        QVERIFY(!b->isVisible());
        QTRY_VERIFY(!b);   // deleted once control returns to the event loop
        QCOMPARE(m_view->childAt(200, 150), m_view->markerWidget("c"));   // the later one above

        // They move with the map and hide when it leaves them out.
        drag(m_view.get(), {300, 250}, {320, 260}, 1000);
        QCOMPARE(a->geometry(), QRect(200, 150, 40, 20));
        m_view->controller()->move({0, 0});
        QVERIFY(!a->isVisible());
    }

    void aDragThatStartsOnAMarkerWidgetPansInsteadOfClicking()
    {
        MapMarker marker;
        marker.key = "pin";
        marker.point = munich;
        marker.size = {60, 40};
        marker.createWidget = [](QWidget *parent) { return new QPushButton("pin", parent); };
        m_view->setMarkers({marker});
        auto *pin = qobject_cast<QPushButton *>(m_view->markerWidget("pin"));
        QSignalSpy clicks(pin, &QPushButton::clicked);

        QTest::mouseClick(pin, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
        QCOMPARE(clicks.size(), 1);

        // The pointer moves over the screen; the pin moves under it with the map.
        const LatLng centre = m_view->controller()->center();
        const QPointF start = m_view->mapToGlobal(pin->mapTo(m_view.get(), QPointF(30, 20)));
        auto send = [pin](QEvent::Type type, QPointF global, quint64 time) {
            QMouseEvent event(type, pin->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(pin, &event);
        };
        send(QEvent::MouseButtonPress, start, 5000);
        for (int step = 1; step <= 5; ++step)
            send(QEvent::MouseMove, start + QPointF(10 * step, 0), 5000 + 200 * step);
        send(QEvent::MouseButtonRelease, start + QPointF(50, 0), 6200);
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!pin->isDown());
        QVERIFY(near(m_view->controller()->camera().toScreen(centre), QPointF(250, 150), 1e-6));
    }

    // A marker that keeps its key and look keeps its picture; one that only moves repaints
    // where it was and where it is, and the same list again repaints nothing.
    void markersKeepTheirPictureWhileTheirLookStays()
    {
        int paints = 0;
        const MapCamera &camera = m_view->controller()->camera();
        const auto placed = [&](const QString &key, QPointF screen, const QString &look, QColor color) {
            MapMarker made;
            made.key = key;
            made.point = camera.toLatLng(screen);
            made.size = {20, 20};
            made.look = look;
            made.paint = [&paints, color](QPainter &painter, const QRectF &box) {
                ++paints;
                painter.fillRect(box, color);
            };
            return made;
        };
        QList<QRegion> repainted;
        PaintWatch watch(&repainted);
        m_view->installEventFilter(&watch);
        const auto settle = [] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };

        m_view->setMarkers({placed(u"a"_s, {100, 100}, u"red"_s, Qt::red), placed(u"b"_s, {300, 200}, u"blue"_s, Qt::blue)});
        QImage frame = m_view->grab().toImage();
        QCOMPARE(paints, 2);
        settle();
        repainted.clear();

        m_view->setMarkers({placed(u"a"_s, {100, 100}, u"red"_s, Qt::red), placed(u"b"_s, {300, 200}, u"blue"_s, Qt::blue)});
        settle();
        QVERIFY(repainted.isEmpty());

        m_view->setMarkers({placed(u"a"_s, {140, 100}, u"red"_s, Qt::red), placed(u"b"_s, {300, 200}, u"blue"_s, Qt::blue)});
        settle();
        QVERIFY(!repainted.isEmpty());
        QRegion all;
        for (const QRegion &region : std::as_const(repainted))
            all += region;
        QVERIFY(all.contains(QRect(90, 90, 20, 20)));
        QVERIFY(all.contains(QRect(130, 90, 20, 20)));
        QVERIFY(!all.intersects(QRect(290, 190, 20, 20)));
        frame = m_view->grab().toImage();
        QCOMPARE(paints, 2);
        QCOMPARE(frame.pixelColor(140, 100), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(100, 100), QColor(0xe0, 0xe0, 0xe0));

        // A new look is painted anew; so is a marker without one, with every list.
        m_view->setMarkers({placed(u"a"_s, {140, 100}, u"green"_s, Qt::green), placed(u"b"_s, {300, 200}, {}, Qt::blue)});
        frame = m_view->grab().toImage();
        QCOMPARE(paints, 4);
        QCOMPARE(frame.pixelColor(140, 100), QColor(Qt::green));
        m_view->setMarkers({placed(u"a"_s, {140, 100}, u"green"_s, Qt::green), placed(u"b"_s, {300, 200}, {}, Qt::blue)});
        frame = m_view->grab().toImage();
        QCOMPARE(paints, 5);

        // Another list keeps the pictures of the keys it still holds.
        m_view->setMarkers({placed(u"c"_s, {200, 50}, u"red"_s, Qt::red), placed(u"a"_s, {140, 100}, u"green"_s, Qt::green)});
        frame = m_view->grab().toImage();
        QCOMPARE(paints, 6);
        QCOMPARE(frame.pixelColor(140, 100), QColor(Qt::green));
        QCOMPARE(frame.pixelColor(200, 50), QColor(Qt::red));
        m_view->removeEventFilter(&watch);
    }

    // A shown view paints the pictures of a new list's markers in view as the list comes, so the
    // frame that first shows them only copies them; a marker out of view waits until it is in
    // view, and a hidden view paints nothing until it is drawn.
    void aShownViewPaintsANewListAsItComes()
    {
        int paints = 0;
        const MapCamera &camera = m_view->controller()->camera();
        const auto placed = [&](const QString &key, QPointF screen, QColor color) {
            MapMarker made;
            made.key = key;
            made.point = camera.toLatLng(screen);
            made.size = {20, 20};
            made.look = color.name();
            made.paint = [&paints, color](QPainter &painter, const QRectF &box) {
                ++paints;
                painter.fillRect(box, color);
            };
            return made;
        };
        const QList<MapMarker> markers{placed(u"a"_s, {100, 100}, Qt::red), placed(u"b"_s, {300, 200}, Qt::blue),
                                       placed(u"far"_s, {850, 200}, Qt::green)};
        m_view->setMarkers(markers);
        QCOMPARE(paints, 2);
        QImage frame = m_view->grab().toImage();
        QCOMPARE(paints, 2);
        QCOMPARE(frame.pixelColor(100, 100), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(300, 200), QColor(Qt::blue));
        m_view->controller()->move(camera.toLatLng({700, 150}), camera.zoom);
        frame = m_view->grab().toImage();
        QCOMPARE(paints, 3);
        QCOMPARE(frame.pixelColor(350, 200), QColor(Qt::green));

        MapView hidden;
        hidden.controller()->move(munich, 13);
        hidden.resize(400, 300);
        paints = 0;
        MapMarker centred = placed(u"a"_s, {}, Qt::red);
        centred.point = munich;
        hidden.setMarkers({centred});
        QCOMPARE(paints, 0);
        frame = hidden.grab().toImage();
        QCOMPARE(paints, 1);
        QCOMPARE(frame.pixelColor(200, 150), QColor(Qt::red));
    }

    void markersPaintedTogetherStayInTheirOwnBoxes_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    void markersPaintedTogetherStayInTheirOwnBoxes()
    {
        // Neighbours whose painters reach far beyond their boxes, first drawn in the same frame:
        // each shows its own colour in its own box only, with the painter's state it began with.
        QFETCH(qreal, ratio);
        const MapCamera &camera = m_view->controller()->camera();
        const auto spilling = [&](const QString &key, QPointF screen, QColor color) {
            MapMarker marker;
            marker.key = key;
            marker.point = camera.toLatLng(screen);
            marker.size = {20, 20};
            marker.paint = [color](QPainter &painter, const QRectF &box) {
                QCOMPARE(painter.pen(), QPen());
                QCOMPARE(painter.brush(), QBrush());
                QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
                painter.fillRect(box.adjusted(-50, -50, 50, 50), color);
                painter.setPen(QPen(Qt::yellow, 9));
                painter.setBrush(Qt::yellow);
            };
            return marker;
        };
        m_view->setMarkers({spilling(u"a"_s, {100, 100}, Qt::red), spilling(u"b"_s, {120, 100}, Qt::blue),
                            spilling(u"c"_s, {110, 120}, Qt::green)});
        QImage frame(m_view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        m_view->render(&frame);
        const auto at = [&](int x, int y) { return frame.pixelColor(int(x * ratio), int(y * ratio)); };
        QCOMPARE(at(95, 95), QColor(Qt::red));
        QCOMPARE(at(125, 95), QColor(Qt::blue));
        QCOMPARE(at(110, 125), QColor(Qt::green));
        QCOMPARE(at(100, 70), QColor(0xe0, 0xe0, 0xe0));
        QCOMPARE(at(150, 100), QColor(0xe0, 0xe0, 0xe0));
        QCOMPARE(at(110, 150), QColor(0xe0, 0xe0, 0xe0));
    }

    void clearPicturesStartClearAndGoWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("a line block") << QSize(128, 128);
        QTest::newRow("a sheet of a few hundred markers") << QSize(1024, 1100);
    }
    void clearPicturesStartClearAndGoWhole()
    {
        // Clear from the start, painted like any picture, and their memory given back with the
        // last copy (the sanitizers see a leak or a wrong release).
        QFETCH(QSize, size);
        QImage image = clearMapImage(size.width(), size.height());
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        const QByteArray zeros(image.bytesPerLine(), '\0');
        for (int y = 0; y < image.height(); ++y)
            QVERIFY(std::memcmp(image.constScanLine(y), zeros.constData(), size_t(zeros.size())) == 0);
        const QImage before = image;
        {
            QPainter painter(&image);
            painter.fillRect(QRect(QPoint(0, 0), size), Qt::red);
        }
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::red));
        QCOMPARE(before.pixel(size.width() - 1, size.height() - 1), 0u);
    }

    void aMarkerShowsTheMapWhereItPaintsNothing()
    {
        // Markers painted whole, then another list in the memory their pictures let go: the new
        // markers paint only a dot, and the rest of their boxes shows the map beneath.
        const MapCamera &camera = m_view->controller()->camera();
        const auto grid = [&](const std::function<void(QPainter &, const QRectF &)> &paint) {
            QList<MapMarker> markers;
            for (int i = 0; i < 300; ++i) {
                MapMarker marker;
                marker.key = QString::number(i);
                marker.point = camera.toLatLng({10.0 + 20 * (i % 20), 10.0 + 20 * (i / 20)});
                marker.size = {20, 20};
                marker.paint = paint;
                markers.append(marker);
            }
            return markers;
        };
        m_view->setMarkers(grid([](QPainter &painter, const QRectF &box) { painter.fillRect(box, Qt::red); }));
        QCOMPARE(m_view->grab().toImage().pixelColor(12, 12), QColor(Qt::red));
        m_view->setMarkers(grid([](QPainter &painter, const QRectF &box) {
            painter.fillRect(QRectF(box.center() - QPointF(2, 2), QSizeF(4, 4)), Qt::blue);
        }));
        // Every pixel: a dot's (each box's middle 4 x 4) or the map's.
        const QImage frame = m_view->grab().toImage();
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const bool dot = (x + 12) % 20 < 4 && (y + 12) % 20 < 4;
                if (frame.pixelColor(x, y) != (dot ? QColor(Qt::blue) : QColor(0xe0, 0xe0, 0xe0)))
                    QFAIL(qPrintable(u"at %1,%2"_s.arg(x).arg(y)));
            }
        }
    }

    void markersOnASheetOfManyRowsLookAsPaintedAlone()
    {
        // Thirty markers first drawn in one frame fill a sheet of several rows of unequal
        // heights; each draws words wider than its box, which its box and the words' own clip
        // cut. The frame is the background with each marker's own picture (painted alone, as
        // on a fresh image) laid on it at its box, pixel for pixel. The sheet is painted at the
        // view's own pixel ratio, so the frame is too.
        const qreal ratio = m_view->devicePixelRatioF();
        const MapCamera &camera = m_view->controller()->camera();
        QList<MapMarker> markers;
        for (int i = 0; i < 30; ++i) {
            MapMarker marker;
            marker.key = QString::number(i);
            marker.look = marker.key;
            marker.size = i % 4 == 3 ? QSizeF(40, 36) : QSizeF(48, 24);
            marker.anchor = {0, 0};
            marker.point = camera.toLatLng({8.0 + 64 * (i % 6), 8.0 + 56 * (i / 6)});
            const QColor fill = QColor::fromHsv(i * 37 % 360, 180, 230);
            marker.paint = [fill, i](QPainter &painter, const QRectF &box) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
                painter.setPen(Qt::black);
                painter.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter, u"%1,345 kg"_s.arg(i));
            };
            markers.append(marker);
        }
        const auto frame = [&] {
            QImage image(m_view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            m_view->render(&image);
            return image;
        };
        QImage expected = frame();
        {
            QPainter painter(&expected);
            for (const MapMarker &marker : std::as_const(markers)) {
                QImage alone = clearMapImage(int(marker.size.width() * ratio), int(marker.size.height() * ratio));
                alone.setDevicePixelRatio(ratio);
                {
                    QPainter own(&alone);
                    own.setRenderHint(QPainter::Antialiasing);
                    marker.paint(own, QRectF(QPointF(0, 0), marker.size));
                }
                painter.drawImage(markerBox(marker, camera).topLeft(), alone);
            }
        }
        m_view->setMarkers(markers);
        QCOMPARE(frame(), expected);
    }

    void markersWithoutALookLookAsPaintedEachOnItsOwn_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    void markersWithoutALookLookAsPaintedEachOnItsOwn()
    {
        // Markers without a look are recorded, and those that draw alike share one picture, in a
        // list and with the lists after it: the frame is the one the same markers give when each
        // is painted as a look of its own, and each is still painted once per list.
        QFETCH(qreal, ratio);
        const MapCamera &camera = m_view->controller()->camera();
        int paints = 0;
        const auto faces = [&](bool withLooks) {
            QList<MapMarker> markers;
            for (int i = 0; i < 24; ++i) {
                MapMarker marker;
                marker.key = QString::number(i);
                marker.point = camera.toLatLng({20.0 + 45 * (i % 8), 30.0 + 60 * (i / 8)});
                marker.size = i % 3 == 2 ? QSizeF(40, 24) : QSizeF(19, 19);
                const QColor fill = QColor::fromHsv(i % 4 * 90, 200, 220);
                const int kind = i % 3;
                if (withLooks)
                    marker.look = QString::number(i);
                marker.paint = [&paints, fill, kind](QPainter &painter, const QRectF &box) {
                    ++paints;
                    if (kind == 0) {
                        painter.setBrush(fill);
                        painter.setPen(QPen(Qt::white, 2));
                        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
                    } else if (kind == 1) {
                        QLinearGradient gradient(box.topLeft(), box.topRight());
                        gradient.setColorAt(0, fill);
                        gradient.setColorAt(1, Qt::black);
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(gradient);
                        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
                    } else {
                        painter.fillRect(box, fill);
                        painter.setPen(Qt::white);
                        painter.drawText(box, Qt::AlignCenter, u"12 kg"_s);
                    }
                };
                markers.append(marker);
            }
            return markers;
        };
        const auto frame = [&] {
            QImage image(m_view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            m_view->render(&image);
            return image;
        };
        m_view->setMarkers(faces(true));
        const QImage expected = frame();
        QCOMPARE(paints, 24);
        for (int list = 1; list <= 2; ++list) {
            m_view->setMarkers(faces(false));
            const QImage shared = frame();
            QCOMPARE(paints, 24 + 24 * list);
            QCOMPARE(shared, expected);
        }
    }

    void recordedMarkersDrawAsTheirPicture_data()
    {
        QTest::addColumn<MarkerPainting>("kind");
        QTest::addColumn<qreal>("ratio");
        const std::pair<const char *, MarkerPainting> kinds[] = {
            {"ellipse", MarkerPainting::Ellipse},
            {"fill", MarkerPainting::FillRect},
            {"whole rect", MarkerPainting::WholeRect},
            {"rounded", MarkerPainting::RoundedRect},
            {"polygons", MarkerPainting::Polygon},
            {"dashed polyline", MarkerPainting::DashedPolyline},
            {"curved path", MarkerPainting::CurvedPath},
            {"lines", MarkerPainting::Lines},
            {"whole lines", MarkerPainting::WholeLines},
            {"points", MarkerPainting::Points},
            {"arc pie chord", MarkerPainting::ArcPieChord},
            {"turned and moved", MarkerPainting::TurnedAndMoved},
            {"opacity and composition", MarkerPainting::OpacityAndComposition},
            {"pattern brush", MarkerPainting::PatternBrush},
            {"cosmetic pen", MarkerPainting::CosmeticPen},
            {"gradient", MarkerPainting::Gradient},
            {"text", MarkerPainting::Text},
            {"pixmap", MarkerPainting::Pixmap},
            {"clipped", MarkerPainting::Clipped},
            {"shapes then text", MarkerPainting::ShapesThenText},
            {"underlined text", MarkerPainting::UnderlinedText},
        };
        for (const auto &[name, kind] : kinds) {
            for (const qreal ratio : {1.0, 1.5, 2.0})
                QTest::addRow("%s %gx", name, ratio) << kind << ratio;
        }
    }
    void recordedMarkersDrawAsTheirPicture()
    {
        // A marker recorded by the map's recorder draws, pixel for pixel, what the picture of the
        // same painting draws, in a cell of a sheet at any pixel ratio; it is painted once for
        // it (underlined text aside, which is painted again into a picture), and the same
        // painting gives the same face while another colour gives another.
        QFETCH(MarkerPainting, kind);
        QFETCH(qreal, ratio);
        const QSizeF size(19, 19);
        QPicture picture;
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            paintMarkerBox(kind, painter, QRectF(QPointF(0, 0), size));
        }
        const QImage expected = playedInCell([&](QPainter &painter) { picture.play(&painter); }, ratio);

        MarkerRecorder recorder;
        int paints = 0;
        const auto paint = [&](QPainter &painter, const QRectF &box) {
            ++paints;
            paintMarkerBox(kind, painter, box);
        };
        recorder.record(paint, size);
        QCOMPARE(paints, kind == MarkerPainting::UnderlinedText ? 2 : 1);
        const QByteArray face = recorder.face();
        const MarkerDrawing drawing = recorder.drawing();
        const QImage played = playedInCell([&](QPainter &painter) { drawing.play(painter); }, ratio);
        QCOMPARE(played, expected);
        QVERIFY(expected != playedInCell([](QPainter &) {}, ratio));   // it draws at all

        recorder.record(paint, size);
        QCOMPARE(recorder.face(), face);
        recorder.record([&](QPainter &painter, const QRectF &box) {
            paintMarkerBox(kind, painter, box);
            painter.fillRect(QRectF(1, 1, 2, 2), QColor(1, 2, 3));
        }, size);
        QVERIFY(recorder.face() != face);
        // The kept drawing does not change with the recordings after it.
        QCOMPARE(playedInCell([&](QPainter &painter) { drawing.play(painter); }, ratio), expected);
    }

    void manyMarkersMovedRepaintTheWholeView()
    {
        // Past a few dozen moved markers the view is painted whole rather than box by box.
        const MapCamera &camera = m_view->controller()->camera();
        const auto row = [&](qreal y) {
            QList<MapMarker> markers;
            for (int i = 0; i < 100; ++i) {
                MapMarker marker = paintedMarker(QString::number(i), camera.toLatLng({2.0 + 4 * i, y}), {4, 4}, Qt::red);
                marker.look = u"red"_s;
                markers.append(marker);
            }
            return markers;
        };
        m_view->setMarkers(row(100));
        (void)m_view->grab();
        QList<QRegion> repainted;
        PaintWatch watch(&repainted);
        m_view->installEventFilter(&watch);
        m_view->setMarkers(row(200));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        m_view->removeEventFilter(&watch);
        QRegion all;
        for (const QRegion &region : std::as_const(repainted))
            all += region;
        QVERIFY(all.contains(m_view->rect()));
        const QImage frame = m_view->grab().toImage();
        QCOMPARE(frame.pixelColor(200, 200), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(200, 100), QColor(0xe0, 0xe0, 0xe0));
    }

    void linesAreDrawnWhereTheyRun()
    {
        const MapCamera &camera = m_view->controller()->camera();
        MapPolyline line;
        // From far outside the view on the left, across its middle, to far outside on the right.
        line.points = {camera.toLatLng({-5000, 150}), camera.toLatLng({-4000, 150}), camera.toLatLng({100, 150}),
                       camera.toLatLng({100.1, 150}), camera.toLatLng({300, 150}), camera.toLatLng({9000, 150})};
        line.color = Qt::green;
        line.width = 6;
        MapPolyline below = line;
        below.points = {camera.toLatLng({0, 250}), camera.toLatLng({400, 250})};
        below.color = Qt::magenta;
        m_view->setPolylines({line, below});
        const QImage frame = m_view->grab().toImage();
        QCOMPARE(frame.pixelColor(5, 150), QColor(Qt::green));
        QCOMPARE(frame.pixelColor(395, 150), QColor(Qt::green));
        QCOMPARE(frame.pixelColor(200, 250), QColor(Qt::magenta));
        QCOMPARE(frame.pixelColor(200, 200), QColor(0xe0, 0xe0, 0xe0));
    }

    void roundedCornersShowWhatLiesBeneath()
    {
        QWidget ground;
        QPalette palette = ground.palette();
        palette.setColor(QPalette::Window, Qt::red);
        ground.setPalette(palette);
        ground.setAutoFillBackground(true);
        ground.resize(400, 300);
        auto *map = new MapView(nullptr, &ground);
        map->controller()->move(munich, 13);
        map->setGeometry(ground.rect());
        map->setMarkers({paintedMarker(u"mid"_s, munich, {20, 20}, Qt::green)});
        map->setCornerRadius(18);
        ground.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ground));
        const QColor background(0xe0, 0xe0, 0xe0);
        QImage frame = ground.grab().toImage();
        for (const QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299)})
            QCOMPARE(frame.pixelColor(corner), QColor(Qt::red));
        // Between the corners the map reaches the edge, and it draws as it would unrounded.
        QCOMPARE(frame.pixelColor(200, 0), background);
        QCOMPARE(frame.pixelColor(0, 150), background);
        QCOMPARE(frame.pixelColor(200, 150), QColor(Qt::green));

        map->setCornerRadius(0);
        frame = ground.grab().toImage();
        QCOMPARE(frame.pixelColor(0, 0), background);
    }

    void linesKeptInBlocksLookAsStrokedDirectly_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::newRow("north up") << 0.0;
        QTest::newRow("turned") << 33.0;
    }
    void linesKeptInBlocksLookAsStrokedDirectly()
    {
        QFETCH(double, rotation);
        m_view->controller()->rotate(rotation);
        const MapCamera &camera = m_view->controller()->camera();
        MapPolyline casing, line;
        for (int i = 0; i <= 400; ++i) {
            const double t = i / 400.0;
            casing.points.append(camera.toLatLng({20 + 360 * t, 150 + 110 * std::sin(t * 9)}));
        }
        casing.color = QColor(0, 0, 0, 60);
        casing.width = 12;
        line.points = casing.points;
        line.color = Qt::white;
        line.width = 6;
        m_view->setPolylines({casing, line});
        m_view->controller()->setZoom(13.5);   // a zoom that just moved: stroked directly
        const QImage direct = m_view->grab().toImage();
        const QImage blocks = m_view->grab().toImage();   // the same zoom again: from blocks
        int differing = 0, white = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const QColor a = direct.pixelColor(x, y), b = blocks.pixelColor(x, y);
                const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                                 std::abs(a.blue() - b.blue())});
                differing += difference > 48 ? 1 : 0;
                white += b == QColor(Qt::white) ? 1 : 0;
            }
        }
        // Blocks sit on whole device pixels (as tiles do) and turned ones are resampled: their
        // edges may shift by a fraction of a pixel, nothing more.
        QVERIFY2(differing < direct.width() * direct.height() / (rotation == 0 ? 2000 : 100), qPrintable(QString::number(differing)));
        QVERIFY2(white > 1000, qPrintable(QString::number(white)));   // the line is there at all
    }

    // Lines stroked straight onto the view (set afresh, or while the zoom moves) are stroked a
    // few rows at a time; what shows is every line stroked whole, each in one stroke, to the
    // pixel: where a line crosses itself, a see-through casing is not darker, and no edge
    // is antialiased twice.
    void linesStrokedDirectlyLookAsEachStrokedWhole_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("shape");   // 0: loops crossing themselves; 1: sharp mitred zigzags
        QTest::addColumn<double>("rotation");
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            QTest::addRow("loops at %gx", ratio) << ratio << 0 << 0.0;
            QTest::addRow("zigzags at %gx", ratio) << ratio << 1 << 0.0;
            QTest::addRow("loops on a turned map at %gx", ratio) << ratio << 0 << 33.0;
        }
    }
    void linesStrokedDirectlyLookAsEachStrokedWhole()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, shape);
        QFETCH(double, rotation);
        m_view->controller()->rotate(rotation);
        const MapCamera &camera = m_view->controller()->camera();
        // Points off the quarter-pixel grid, so that their round trip through latitude and
        // longitude cannot move an edge by a step of the rasterizer.
        QPolygonF screen;
        if (shape == 0) {
            for (int i = 0; i <= 300; ++i) {
                const double t = i / 300.0 * 2 * std::numbers::pi;
                screen.append(QPointF(200.3 + 170 * std::sin(t) + 12 * std::sin(7 * t), 150.3 + 125 * std::sin(2 * t) + 9 * std::cos(5 * t)));
            }
        } else {
            for (int i = 0; i <= 24; ++i)
                screen.append(QPointF(15.3 + i * 15.7, i % 2 ? 20.3 + (i % 5) * 7 : 280.3 - (i % 3) * 11));
        }
        QList<LatLng> points;
        for (const QPointF &at : std::as_const(screen))
            points.append(camera.toLatLng(at));
        QList<MapPolyline> lines{{points, QColor(0, 0, 0, 51), 14}, {points, Qt::white, 9}, {points, QColor(0, 0x7a, 0xff, 200), 5}};
        for (MapPolyline &line : lines) {
            line.simplificationTolerance = 0;   // every point drawn, as the reference draws them
            if (shape == 1) {
                line.join = Qt::MiterJoin;
                line.cap = Qt::SquareCap;
            }
        }
        m_view->setPolylines(lines);
        QImage frame((QSizeF(m_view->size()) * ratio).toSize(), QImage::Format_RGB32);
        frame.setDevicePixelRatio(ratio);
        m_view->render(&frame);

        QImage whole(frame.size(), QImage::Format_RGB32);
        whole.setDevicePixelRatio(ratio);
        whole.fill(QColor(0xe0, 0xe0, 0xe0));
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            for (const MapPolyline &line : std::as_const(lines)) {
                painter.setPen(QPen(line.color, line.width, Qt::SolidLine, line.cap, line.join));
                painter.drawPolyline(screen);
            }
        }
        int differing = 0, drawn = 0;
        const QRgb background = QColor(0xe0, 0xe0, 0xe0).rgb();
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                differing += frame.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
                drawn += whole.pixel(x, y) != background ? 1 : 0;
            }
        }
        QCOMPARE(differing, 0);
        QVERIFY2(drawn > frame.width() * frame.height() / 20, qPrintable(QString::number(drawn)));
    }

    // A line over the whole view makes many blocks in one frame, the kept ones growing while
    // the frame lays them out: each is copied where it belongs, turned or not.
    void aLineOverTheWholeViewIsCopiedBlockByBlock_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::newRow("north up") << 0.0;
        QTest::newRow("turned") << 21.0;
    }
    void aLineOverTheWholeViewIsCopiedBlockByBlock()
    {
        QFETCH(double, rotation);
        m_view->resize(1200, 900);
        m_view->controller()->rotate(rotation);
        const MapCamera &camera = m_view->controller()->camera();
        MapPolyline line;
        for (int row = 0; row < 12; ++row) {
            line.points.append(camera.toLatLng({-100.0, -100.0 + row * 100}));
            line.points.append(camera.toLatLng({1300.0, -50.0 + row * 100}));
        }
        line.color = Qt::white;
        line.width = 8;
        m_view->setPolylines({line});
        m_view->controller()->setZoom(13.5);
        const QImage direct = m_view->grab().toImage();
        const QImage blocks = m_view->grab().toImage();
        int white = 0, differing = 0;
        for (int y = 0; y < blocks.height(); y += 3) {
            for (int x = 0; x < blocks.width(); x += 3) {
                const QColor a = direct.pixelColor(x, y), b = blocks.pixelColor(x, y);
                white += b == QColor(Qt::white) ? 1 : 0;
                differing += std::abs(a.red() - b.red()) > 48 ? 1 : 0;
            }
        }
        QVERIFY2(white > 2000, qPrintable(QString::number(white)));
        QVERIFY2(differing < white / 20, qPrintable(QString::number(differing)));
    }

    // A turned map copies its kept blocks of the lines, band by band, only in the bands near
    // what they hold: what shows is, to the pixel, every block copied in every band it crosses,
    // where blocks meet as well; and that is each block drawn whole, but for a level or two
    // where a band's edge cuts a slanted edge of a block.
    void turnedBlocksAreCopiedOnlyWhereTheyHoldSomething_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<double>("rotation");
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            for (const double rotation : {33.0, -71.5, 147.0, 90.0})
                QTest::addRow("%g degrees at %gx", rotation, ratio) << ratio << rotation;
        }
    }
    void turnedBlocksAreCopiedOnlyWhereTheyHoldSomething()
    {
        QFETCH(qreal, ratio);
        QFETCH(double, rotation);
        // Blocks of a winding line with a casing, stroked across a grid of them as the line
        // layer makes them: each holds the stretches that cross it, cut at its edges. One
        // holds a single dot in a corner, one a thin line along its edge, one nothing.
        constexpr double side = 128;
        QPolygonF route;
        for (int i = 0; i <= 200; ++i) {
            const double t = i / 200.0;
            route.append(QPointF(10.3 + 480 * t, 200.7 + 150 * std::sin(t * 11) + 40 * std::cos(t * 29)));
        }
        QList<MapLineBlockPlaced> placed, wholeInked;
        const QPointF origin(-250.5, -190.25);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int pixels = int(std::ceil(side * ratio));
                QImage image = clearMapImage(pixels, pixels);
                image.setDevicePixelRatio(ratio);
                {
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setClipRect(QRectF(0, 0, side, side));
                    painter.translate(-x * side, -y * side);
                    if (x == 3 && y == 0) {
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(Qt::red);
                        painter.drawEllipse(QPointF(3 * side + 2, 1), 1.5, 1.5);
                    } else if (x == 0 && y == 3) {
                        painter.setPen(QPen(Qt::darkGreen, 1));
                        painter.drawLine(QPointF(0.5, 3 * side + 4), QPointF(0.5, 4 * side - 4));
                    } else if (!(x == 3 && y == 3)) {
                        painter.setPen(QPen(QColor(0, 0, 0, 51), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        painter.drawPolyline(route);
                        painter.setPen(QPen(QColor(0x00, 0x7a, 0xff), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        painter.drawPolyline(route);
                    }
                }
                const QPointF at = origin + QPointF(x * side, y * side);
                MapLineBlock block{image, {}};
                findMapLineBlockInk(block);
                placed.append({at, block});
                wholeInked.append({at, MapLineBlock{image, {}}});   // ink not found: inked all over
            }
        }
        QVERIFY(placed.at(15).block.inked.isEmpty());
        QVERIFY(!placed.at(3).block.inked.isEmpty());
        QVERIFY(placed.at(5).block.inked.size() < 256 / 2);   // a line marks a part of a block

        enum class Copy { Inked, EveryBand, Whole };
        const auto paint = [&](Copy copy) {
            QImage frame((QSizeF(460, 380) * ratio).toSize(), QImage::Format_RGB32);
            frame.setDevicePixelRatio(ratio);
            frame.fill(QColor(0xe0, 0xe0, 0xe0));
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            const QTransform upright = painter.worldTransform();
            painter.translate(230, 190);
            painter.rotate(rotation);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (copy == Copy::Whole) {
                for (const MapLineBlockPlaced &block : std::as_const(placed))
                    painter.drawImage(block.at, block.block.image);
            } else {
                paintMapLineBlocks(painter, upright, copy == Copy::Inked ? placed : wholeInked);
            }
            return frame;
        };
        const QImage inked = paint(Copy::Inked);
        QCOMPARE(inked, paint(Copy::EveryBand));
        const QImage whole = paint(Copy::Whole);
        int drawn = 0, apart = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = inked.pixel(x, y);
                drawn += a != QColor(0xe0, 0xe0, 0xe0).rgb() ? 1 : 0;
                apart = std::max({apart, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(drawn > whole.width() * whole.height() / 20, qPrintable(QString::number(drawn)));
        QVERIFY2(apart <= 4, qPrintable(QString::number(apart)));
    }

    // A route that draws itself is set again every frame with points added at its end: the
    // blocks it has not reached are kept, and what shows is what the whole line set afresh shows.
    void aGrowingLineStrokesOnlyTheBlocksItReaches_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::newRow("north up") << 0.0;
        QTest::newRow("turned") << 33.0;
    }
    void aGrowingLineStrokesOnlyTheBlocksItReaches()
    {
        QFETCH(double, rotation);
        const MapCamera camera = linesCamera(13, rotation, QSizeF(400, 300));
        QList<LatLng> route;
        for (int i = 0; i <= 600; ++i) {
            const double t = i / 600.0;
            route.append(camera.toLatLng({20 + 360 * t, 150 + 110 * std::sin(t * 9)}));
        }
        const auto linesUpTo = [&](qsizetype count) {
            MapPolyline casing;
            casing.points = route.first(count);
            casing.color = QColor(0, 0, 0, 60);
            casing.width = 12;
            MapPolyline line = casing;
            line.color = Qt::white;
            line.width = 6;
            return QList<MapPolyline>{casing, line};
        };
        const auto frame = [&camera](MapLineLayer &layer) { return linesFrame(layer, camera); };

        MapLineLayer growing;
        growing.setLines(linesUpTo(2));
        frame(growing);
        frame(growing);
        // Within one thinned run of points, across runs, and on to the end.
        for (const qsizetype count : {50, 129, 300, 301, 470, 560, 601}) {
            const int before = growing.blocksStroked();
            growing.setLines(linesUpTo(count));
            const QImage grown = frame(growing);
            MapLineLayer fresh;
            fresh.setLines(linesUpTo(count));
            frame(fresh);   // the first frame after a fresh set is stroked directly
            QVERIFY2(grown == frame(fresh), qPrintable(QString::number(count)));
            const int restroked = growing.blocksStroked() - before;
            // The tail reaches a few blocks; the line set afresh strokes every one it crosses.
            if (count >= 560)
                QVERIFY2(restroked < fresh.blocksStroked(),
                         qPrintable(QString::number(restroked) + u'/' + QString::number(fresh.blocksStroked())));
        }
        // The same lines again: nothing to stroke.
        QImage kept;
        for (int settle = 0; settle < 12; ++settle)   // the blocks around the view are made ahead, a few a frame
            kept = frame(growing);
        const int before = growing.blocksStroked();
        growing.setLines(linesUpTo(601));
        QCOMPARE(frame(growing), kept);
        QCOMPARE(growing.blocksStroked(), before);
    }

    // A view panned a long way off its line, over many places no line crosses, and back the
    // same way: the blocks stroked on the way out are still there on the way back, and the
    // view shows what it showed before.
    void aLinePannedAwayAndBackIsNotStrokedAgain_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::newRow("north up") << 0.0;
        QTest::newRow("turned") << 21.0;
    }
    void aLinePannedAwayAndBackIsNotStrokedAgain()
    {
        QFETCH(double, rotation);
        const MapCamera start = linesCamera(15, rotation, QSizeF(800, 300));
        MapPolyline line;
        for (int i = 0; i <= 300; ++i)
            line.points.append(start.toLatLng({-1200 + 10.0 * i, 150 + 60 * std::sin(i / 15.0)}));
        line.color = QColor(0, 0, 0, 90);
        line.width = 10;
        MapLineLayer layer;
        layer.setLines({line});
        QImage before;
        for (int settle = 0; settle < 12; ++settle)   // stroked directly, then in blocks made ahead
            before = linesFrame(layer, start);
        QList<MapCamera> way{start};
        for (int step = 1; step <= 80; ++step)
            way.append(way.last().pannedBy(QPointF(step % 2 ? 7 : -5, 24)));
        for (const MapCamera &camera : std::as_const(way))
            linesFrame(layer, camera);
        const int strokedOut = layer.blocksStroked();
        QImage back;
        for (auto it = way.crbegin(); it != way.crend(); ++it)
            back = linesFrame(layer, *it);
        QCOMPARE(layer.blocksStroked(), strokedOut);
        QCOMPARE(back, before);
    }

    // A route drawn in short runs, as navigation draws it, set again as the driver moves on: the
    // run the driver is in is cut shorter, the driven part grows and a run behind goes. The runs
    // that stay keep their blocks, and what shows is what the same lines set afresh show.
    void runsThatStayKeepTheirBlocks_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::newRow("north up") << 0.0;
        QTest::newRow("turned") << 33.0;
    }
    void runsThatStayKeepTheirBlocks()
    {
        QFETCH(double, rotation);
        const MapCamera camera = linesCamera(15, rotation, QSizeF(800, 300));
        // A road of 600 points 6 px apart, of which the view shows the stretch from point 250 to 383.
        QList<LatLng> route;
        for (int i = 0; i < 600; ++i)
            route.append(camera.toLatLng({-1500 + 6.0 * i, 150 + 100 * std::sin(i / 30.0)}));
        // Runs of 5 segments from the start; the driver's run starts at the driver.
        const auto linesAt = [&](qsizetype driver) {
            QList<MapPolyline> lines;
            if (driver > 0) {
                const QList<LatLng> driven = route.first(driver + 1);
                lines << MapPolyline{driven, QColor(255, 255, 255, 128), 10} << MapPolyline{driven, Qt::green, 5};
            }
            for (qsizetype start = 0; start < route.size() - 1; start += 5) {
                const qsizetype end = std::min<qsizetype>(start + 5, route.size() - 1);
                if (end <= driver)
                    continue;
                const qsizetype from = std::max(start, driver);
                const QList<LatLng> run = route.mid(from, end - from + 1);
                lines << MapPolyline{run, Qt::white, 10} << MapPolyline{run, start / 5 % 2 ? Qt::red : Qt::blue, 5};
            }
            return lines;
        };
        const auto frame = [&camera](MapLineLayer &layer) { return linesFrame(layer, camera); };
        const auto settled = [&](MapLineLayer &layer) {
            QImage image;
            for (int settle = 0; settle < 12; ++settle)   // blocks around the view are made ahead, a few a frame
                image = frame(layer);
            return image;
        };

        MapLineLayer driving;
        driving.setLines(linesAt(250));
        settled(driving);
        // Within a run, onto a run's end, past it, and a few runs on.
        for (const qsizetype driver : {252, 253, 255, 256, 273, 300}) {
            const int before = driving.blocksStroked();
            QVERIFY(driving.setLines(linesAt(driver)));
            const QImage moved = frame(driving);
            MapLineLayer fresh;
            fresh.setLines(linesAt(driver));
            const QImage whole = settled(fresh);
            QVERIFY2(moved == whole, qPrintable(QString::number(driver)));
            // The lines set afresh stroke every block in view; moving on strokes the few the
            // changed runs and the driven part's new stretch cross.
            const int restroked = driving.blocksStroked() - before;
            QVERIFY2(restroked * 2 < fresh.blocksStroked(),
                     qPrintable(QString::number(restroked) + u'/' + QString::number(fresh.blocksStroked())));
            settled(driving);
        }
    }

private:
    FakePlatform m_platform;
    std::unique_ptr<MapView> m_view;
    std::unique_ptr<QPointingDevice> m_touchScreen;
};

QTEST_MAIN(TestMapView)
#include "tst_map_view.moc"
