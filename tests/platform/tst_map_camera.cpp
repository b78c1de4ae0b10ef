/*
 * Checks the map's geometry and its controller without drawing anything. The first tests take a
 * plain MapCamera and follow a point from latitude and longitude through Web Mercator world
 * coordinates, which run from 0 to 1, to screen pixels and back. On that rest the tests for
 * fitting bounds, choosing tiles and hitting markers. The later ones drive a MapController, count
 * its signals and sample its animations. A world is 256 · 2^zoom pixels wide, and most expected
 * numbers follow from that.
 */
#include "platform/map/map_camera.h"
#include "platform/map/map_controller.h"
#include "platform/map/map_layers.h"
#include "platform/map/map_tile_source.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The default viewport of 512 × 512 has its centre at (256, 256) and is two tiles wide at a whole
// zoom, which keeps the numbers in the tables short.
MapCamera cameraAt(LatLng center, double zoom, QSizeF viewport = {512, 512}, double rotation = 0)
{
    MapCamera camera;
    camera.center = center;
    camera.zoom = zoom;
    camera.viewport = viewport;
    camera.rotation = rotation;
    return camera;
}

// The tolerance is absolute. A relative comparison such as qFuzzyCompare is of little use for
// values near 0, which are common here.
bool near(double a, double b, double tolerance = 1e-9) { return std::abs(a - b) <= tolerance; }
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance);
}

// The three subdomains are what makes the tile URLs below pick by the sum modulo 3. Limits that
// are not set here, such as the deepest native zoom, keep their defaults.
MapTileSource sourceFor(const QString &urlTemplate, HighDensityTiles highDensity = HighDensityTiles::Off, int panBuffer = 0)
{
    MapTileSource source;
    source.urlTemplate = urlTemplate;
    source.subdomains = {"a", "b", "c"};
    source.highDensity = highDensity;
    source.panBuffer = panBuffer;
    return source;
}

} // namespace

class TestMapCamera : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row. The result is kept so that
    // a test can reach the clock.
    void init() { m_platform = FakePlatform::install(); }

    void projection_data()
    {
        QTest::addColumn<LatLng>("point");
        QTest::addColumn<QPointF>("world");

        QTest::newRow("null island") << LatLng{0, 0} << QPointF(0.5, 0.5);
        QTest::newRow("west edge") << LatLng{0, -180} << QPointF(0, 0.5);
        QTest::newRow("east edge") << LatLng{0, 180} << QPointF(1, 0.5);
        QTest::newRow("northern limit") << LatLng{WebMercator::maxLatitude, 0} << QPointF(0.5, 0);
        // World y grows southwards, so the southern limit is 1 and not 0. The x value is (90 +
        // 180) / 360 = 0.75.
        QTest::newRow("southern limit") << LatLng{-WebMercator::maxLatitude, 90} << QPointF(0.75, 1);
        // The projection of the pole is infinitely far away, so latitudes beyond the limit are
        // held at the edge of the square world.
        QTest::newRow("beyond the limit is clamped") << LatLng{89.9, 0} << QPointF(0.5, 0);
        // Reference values from the tile formula y = (1 - ln(tan φ + sec φ) / π) / 2.
        QTest::newRow("Berlin") << LatLng{52.520008, 13.404954} << QPointF(0.5372359833333333, 0.32795512428750484);
        QTest::newRow("Sydney") << LatLng{-33.8688, 151.2093} << QPointF(0.9200258333333333, 0.6000922514587762);
    }
    void projection()
    {
        QFETCH(LatLng, point);
        QFETCH(QPointF, world);
        QVERIFY(near(WebMercator::project(point), world, 1e-12));
        // A clamped point cannot come back: 89.9° would return as the limit of about 85.05°. The
        // round trip is therefore checked only within the limits.
        if (std::abs(point.latitude) <= WebMercator::maxLatitude) {
            const LatLng back = WebMercator::unproject(world);
            QVERIFY(near(back.latitude, point.latitude, 1e-9));
            QVERIFY(near(back.longitude, point.longitude, 1e-9));
        }
    }

    void screenPositionsFollowCenterZoomAndRotation()
    {
        const LatLng berlin{52.520008, 13.404954};
        MapCamera camera = cameraAt(berlin, 13, {800, 600});
        QVERIFY(near(camera.toScreen(berlin), QPointF(400, 300)));
        // One tile east at zoom 13 is 256 px to the right.
        const LatLng east = WebMercator::unproject(WebMercator::project(berlin) + QPointF(1.0 / 8192, 0));
        // At zoom 13 the world is 256 · 8192 = 2,097,152 px wide, so 1/8192 of it is 256 px, and
        // 400 + 256 = 656.
        QVERIFY(near(camera.toScreen(east), QPointF(656, 300)));
        // Turned 90° clockwise, east points down.
        camera.rotation = 90;
        // The offset (256, 0) from the centre becomes (0, 256) when turned, hence (400, 300 +
        // 256).
        QVERIFY(near(camera.toScreen(east), QPointF(400, 556)));
        QVERIFY(near(camera.toLatLng({400, 556}).longitude, east.longitude, 1e-9));
        // Zooming around a point keeps that point in place.
        const MapCamera zoomed = camera.zoomedAround({100, 50}, 15.5);
        // The camera is still turned by 90° here. The old camera tells what lies under the point,
        // and the zoomed copy must show it at the same pixel.
        QVERIFY(near(zoomed.toScreen(camera.toLatLng({100, 50})), QPointF(100, 50)));
        // Panning moves the map with the pointer, also when turned.
        const MapCamera panned = camera.pannedBy({30, -20});
        // The spot moves with the pointer in screen pixels: (200 + 30, 200 - 20). An offset that
        // was not turned back into world directions would move it sideways.
        QVERIFY(near(panned.toScreen(camera.toLatLng({200, 200})), QPointF(230, 180)));
    }

    void visibleBoundsOfAnUnturnedWorld()
    {
        // At zoom 1 the world is 512 px wide and fills the viewport exactly. The east edge has to
        // come out as 180 and not wrapped to -180, or the box would have no width.
        const MapCamera camera = cameraAt({0, 0}, 1, {512, 512});
        const LatLngBounds bounds = camera.visibleBounds();
        QVERIFY(near(bounds.west, -180));
        QVERIFY(near(bounds.east, 180));
        QVERIFY(near(bounds.north, WebMercator::maxLatitude, 1e-9));
    }

    void fitBounds_data()
    {
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<LatLngBounds>("bounds");
        QTest::addColumn<QMarginsF>("padding");
        QTest::addColumn<bool>("fractional");
        QTest::addColumn<double>("maxZoom");
        QTest::addColumn<double>("zoom");

        // The north-west quarter of the world is half a world wide and high.
        const LatLngBounds quarter{0, -180, WebMercator::maxLatitude, 0};
        // The box takes 0.5 · 256 = 128 px at zoom 0, and 512 / 128 = 4 = 2^2 gives zoom 2.
        QTest::newRow("fills the viewport") << QSizeF(512, 512) << 0.0 << quarter << QMarginsF() << true << 22.0 << 2.0;
        // The padding leaves 512 - 128 = 384 px, and 384 / 128 = 3 gives log2(3), about 1.585.
        QTest::newRow("padding leaves less room") << QSizeF(512, 512) << 0.0 << quarter << QMarginsF(64, 64, 64, 64) << true
                                                  << 22.0 << std::log2(3.0);
        // The same 1.585 goes down to 1. Rounding to the nearest level would give 2 and push the
        // box into the padding.
        QTest::newRow("whole levels round down") << QSizeF(512, 512) << 0.0 << quarter << QMarginsF(64, 64, 64, 64) << false
                                                 << 22.0 << 1.0;
        const LatLngBounds wide{-WebMercator::maxLatitude / 2, -90, 0, 90};
        // The height comes from the projection because Mercator stretches latitudes: half of the
        // latitude limit covers about 0.13 of the world and not 0.25.
        const double wideHeight = WebMercator::project({-WebMercator::maxLatitude / 2, 0}).y() - 0.5;
        // The width allows 800 / 0.5 = 1600 px per world and the height about 3059. The smaller
        // one wins: log2(1600 / 256) is about 2.64.
        QTest::newRow("the tighter side decides") << QSizeF(800, 400) << 0.0 << wide << QMarginsF() << true << 22.0
                                                  << std::log2(std::min(800 / 0.5, 400 / wideHeight) / 256);
        // Turned by 90°, the long side of the box has to fit into the 400 px of height: 400 / 0.5
        // = 800 px per world, and log2(800 / 256) is about 1.64.
        QTest::newRow("a turned map fits the turned box") << QSizeF(800, 400) << 90.0 << wide << QMarginsF() << true << 22.0
                                                          << std::log2(std::min(800 / wideHeight, 400 / 0.5) / 256);
        // A box without size fits at every scale, so its zoom would be infinite; maxZoom is what
        // stops it.
        QTest::newRow("a single point gets the highest zoom") << QSizeF(512, 512) << 0.0 << LatLngBounds::around({48.1, 11.5})
                                                              << QMarginsF(80, 80, 80, 80) << true << 18.0 << 18.0;
        // This box, 0.0002° wide and high, would fit up to a zoom of about 21.2, so the limit of
        // 17 decides.
        QTest::newRow("the limit holds") << QSizeF(512, 512) << 0.0 << LatLngBounds::around({48.1, 11.5}).widened(0.0001)
                                         << QMarginsF() << true << 17.0 << 17.0;
        // 100 - 160 leaves -60 px, which has no logarithm, so the zoom of the starting camera is
        // kept.
        QTest::newRow("too small for its padding keeps the zoom") << QSizeF(100, 100) << 0.0 << quarter
                                                                  << QMarginsF(80, 80, 80, 80) << true << 22.0 << 5.0;
    }
    void fitBounds()
    {
        QFETCH(QSizeF, viewport);
        QFETCH(double, rotation);
        QFETCH(LatLngBounds, bounds);
        QFETCH(QMarginsF, padding);
        QFETCH(bool, fractional);
        QFETCH(double, maxZoom);
        QFETCH(double, zoom);

        // The start has zoom 5, which is the value the row with too much padding expects back. In
        // the other rows neither the start's centre nor its zoom may show in the result.
        const MapCamera start = cameraAt({10, 10}, 5, viewport, rotation);
        const MapCamera fitted = fittedCamera(start, bounds, {padding, 0, maxZoom, fractional});
        QVERIFY2(near(fitted.zoom, zoom, 1e-9), qPrintable(QString::number(fitted.zoom, 'f', 12)));
        QCOMPARE(fitted.rotation, rotation);
        // The box's middle lands in the middle of the padded area.
        const QPointF middle = (WebMercator::project({bounds.north, bounds.west}) + WebMercator::project({bounds.south, bounds.east})) / 2;
        // This also holds where the padding is larger than the viewport: 80 + (100 - 160) / 2 =
        // 50, still the middle of 100 px.
        const QPointF paddedMiddle(padding.left() + (viewport.width() - padding.left() - padding.right()) / 2,
                                   padding.top() + (viewport.height() - padding.top() - padding.bottom()) / 2);
        QVERIFY(near(fitted.worldToScreen(middle), paddedMiddle, 1e-6));
    }

    void unevenPaddingKeepsTheBoxInsideIt()
    {
        const LatLngBounds city{48.0, 11.4, 48.2, 11.7};
        const MapCamera fitted = fittedCamera(cameraAt({0, 0}, 3, {1000, 600}), city, {QMarginsF(300, 50, 50, 150), 0, 22, true});
        // The room left is 1000 - 300 - 50 = 650 wide and 600 - 50 - 150 = 400 high, starting at
        // the left and top padding.
        const QRectF padded(300, 50, 650, 400);
        for (const LatLng corner : {LatLng{48.0, 11.4}, LatLng{48.2, 11.7}, LatLng{48.0, 11.7}, LatLng{48.2, 11.4}}) {
            const QPointF at = fitted.toScreen(corner);
            // On the side that decides the zoom the corners lie right on the edge, so rounding
            // needs a margin of a millionth of a pixel.
            QVERIFY2(padded.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(at), qPrintable(QString("%1,%2").arg(at.x()).arg(at.y())));
        }
    }

    void tileUrlsFillEveryPlaceholder_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<bool>("doubleResolution");
        QTest::addColumn<QString>("url");

        const QString template_ = "https://{s}.tiles.example/light/{z}/{x}/{y}{r}.png";
        // (x + y) mod 3 picks the subdomain: (4401 + 2686) mod 3 = 1.
        QTest::newRow("plain") << template_ << false << "https://b.tiles.example/light/13/4401/2686.png";
        QTest::newRow("high density") << template_ << true << "https://b.tiles.example/light/13/4401/2686@2x.png";
        // Without the placeholder there is nowhere to put the suffix, so asking for double
        // resolution leaves the address as it is.
        QTest::newRow("no {r} in the template") << "https://{s}.tiles.example/{z}/{x}/{y}.png" << true
                                                << "https://b.tiles.example/13/4401/2686.png";
    }
    void tileUrlsFillEveryPlaceholder()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(bool, doubleResolution);
        QFETCH(QString, url);
        QCOMPARE(sourceFor(urlTemplate).tileUrl({13, 4401, 2686}, doubleResolution).toString(), url);
    }

    void tileGrid_data()
    {
        QTest::addColumn<MapCamera>("camera");
        QTest::addColumn<int>("highDensity");
        QTest::addColumn<double>("devicePixelRatio");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("doubleResolution");
        QTest::addColumn<QList<TileId>>("first");   // the most central tiles, in order
        QTest::addColumn<qsizetype>("count");

        // The enum goes through the table as an int and is cast back in the test.
        const int off = int(HighDensityTiles::Off), suffix = int(HighDensityTiles::ResolutionSuffix),
                  deeper = int(HighDensityTiles::DeeperZoom);
        // Berlin at zoom 13 is tile (4401, 2686) at its fraction (0.04, 0.61).
        const MapCamera berlin = cameraAt({52.520008, 13.404954}, 13, {256, 256});
        // The centre is at (4401.04, 2686.61) in tiles and the viewport is one tile wide. It
        // reaches from 4400.54 to 4401.54 and from 2686.11 to 2687.11, so it touches two columns
        // and two rows.
        QTest::newRow("the centre's tile first") << berlin << off << 1.0 << 13 << false << QList<TileId>{{13, 4401, 2686}} << qsizetype(4);
        QTest::newRow("fractional zoom rounds") << cameraAt({0, 0}, 1.4, {512, 512}) << off << 1.0 << 1 << false
                                                << QList<TileId>{} << qsizetype(4);
        // Tiles of level 2 are drawn at 256 / √2, about 181 px, so 512 px cover 2.83 of them.
        // Around the middle at 2 that is 0.59 to 3.41, which touches all four columns and rows.
        QTest::newRow("half way rounds up") << cameraAt({0, 0}, 1.5, {512, 512}) << off << 1.0 << 2 << false
                                            << QList<TileId>{} << qsizetype(16);
        QTest::newRow("@2x tiles on a dense screen") << berlin << suffix << 2.0 << 13 << true << QList<TileId>{} << qsizetype(4);
        QTest::newRow("no @2x on a plain screen") << berlin << suffix << 1.0 << 13 << false << QList<TileId>{} << qsizetype(4);
        // Level 14 tiles are drawn at 128 px, so the viewport spans two of them. From 8801.07 to
        // 8803.07 it touches three columns, and likewise three rows.
        QTest::newRow("one level deeper instead of {r}") << berlin << deeper << 2.0 << 14 << false
                                                         << QList<TileId>{{14, 8802, 5373}} << qsizetype(9);
        // Level 21 is shown with tiles of level 19 enlarged four times, so the viewport covers a
        // quarter of a tile each way. The row coordinate is about 171942.94, and an eighth on
        // either side crosses into the next row.
        QTest::newRow("beyond the native zoom") << cameraAt({52.520008, 13.404954}, 21, {256, 256}) << off << 1.0 << 19 << false
                                                << QList<TileId>{} << qsizetype(2);   // 1024-px tiles, the point near a row edge
        // The upper half of the viewport lies beyond the world. Rows end there, while columns
        // would wrap, so two columns of row 0 remain.
        QTest::newRow("the poles clip rows") << cameraAt({WebMercator::maxLatitude, 0}, 2, {256, 256}) << off << 1.0 << 2 << false
                                             << QList<TileId>{} << qsizetype(2);
    }
    void tileGrid()
    {
        QFETCH(MapCamera, camera);
        QFETCH(int, highDensity);
        QFETCH(double, devicePixelRatio);
        QFETCH(int, zoom);
        QFETCH(bool, doubleResolution);
        QFETCH(QList<TileId>, first);
        QFETCH(qsizetype, count);

        const TileGrid grid = tileGridFor(camera, sourceFor("{z}/{x}/{y}{r}", HighDensityTiles(highDensity)), devicePixelRatio);
        QCOMPARE(grid.zoom, zoom);
        QCOMPARE(grid.doubleResolution, doubleResolution);
        QCOMPARE(grid.tiles.size(), count);
        // sourceFor adds no buffer by default, so every tile in the grid is a visible one.
        QCOMPARE(grid.visibleCount, count);
        // Rows with an empty list compare nothing here and rely on the count.
        QCOMPARE(grid.tiles.mid(0, first.size()), first);
        for (const TileId &tile : grid.tiles)
            QCOMPARE(tile.z, zoom);
    }

    void tileGridWrapsAcrossTheAntimeridianAndBuffersAround()
    {
        // The centre lies at x = 3.9989 of 4 columns, and two tiles of width reach from 2.9989 to
        // 4.9989. That touches columns 2, 3 and 4, times two rows.
        const TileGrid grid = tileGridFor(cameraAt({0, 179.9}, 2, {512, 256}), sourceFor("{z}/{x}/{y}", HighDensityTiles::Off, 1), 1.0);
        QCOMPARE(grid.visibleCount, 6);   // columns 3, 4, 5 (x 4 and 5 wrap to 0 and 1), rows 1 and 2
        // The grid keeps the unwrapped column 4, which tells where on the screen the tile belongs.
        // Wrapped to 0 it would be drawn at the far west end.
        QVERIFY(grid.tiles.mid(0, grid.visibleCount).contains(TileId{2, 4, 1}));
        // Level 2 has four columns, so 4 becomes 0 and -1 becomes 3. The plain % of C++ would
        // leave -1 negative.
        QCOMPARE(TileGrid::wrapped({2, 4, 1}), (TileId{2, 0, 1}));
        QCOMPARE(TileGrid::wrapped({2, -1, 1}), (TileId{2, 3, 1}));
        // The buffer adds a ring of columns and rows, after every visible tile.
        QCOMPARE(grid.tiles.size(), 5 * 4);
        // A visible tile must not turn up again in the buffer, or it would be listed twice.
        QVERIFY(!grid.tiles.mid(grid.visibleCount).contains(TileId{2, 4, 1}));
    }

    void markerHitTesting_data()
    {
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<int>("marker");   // index, -1 for none

        // Around the centre (256, 256): dot 20×20 centred; pin 30×40 standing on the point;
        // badge 10×10 to the right; hidden marker; widget marker 16×16 drawn above all.
        QTest::newRow("dot's edge") << QPointF(265, 265) << 0;
        // Both boxes hold this point, and the marker later in the list wins, as it is painted on
        // top.
        QTest::newRow("later pin above the dot") << QPointF(256, 250) << 1;
        QTest::newRow("pin above its point") << QPointF(256, 220) << 1;
        QTest::newRow("below the pin's point") << QPointF(256, 264) << 0;
        QTest::newRow("outside all") << QPointF(300, 300) << -1;
        // The anchor of -2.5 puts the left edge at 256 + 2.5 · 10 = 281, so the badge covers x
        // from 281 to 291.
        QTest::newRow("badge with its anchor left of the point") << QPointF(285, 256) << 2;
        QTest::newRow("not hit-testable") << QPointF(400, 400) << -1;
        // The widget's box, 248 to 264 by 228 to 244, lies wholly inside the pin's. The widget
        // must win whatever its place in the list.
        QTest::newRow("widget above painted") << QPointF(256, 236) << 4;
    }
    void markerHitTesting()
    {
        QFETCH(QPointF, click);
        QFETCH(int, marker);

        const MapCamera camera = cameraAt({48.1, 11.5}, 14, {512, 512});
        QList<MapMarker> markers(5);
        markers[0].point = {48.1, 11.5};
        markers[0].size = {20, 20};
        markers[1].point = {48.1, 11.5};
        markers[1].size = {30, 40};
        markers[1].anchor = {0.5, 1};
        markers[2].point = {48.1, 11.5};
        markers[2].size = {10, 10};
        markers[2].anchor = {-2.5, 0.5};   // 25 to 35 px right of the point
        markers[3].point = camera.toLatLng({400, 400});
        markers[3].hitTestable = false;
        markers[4].point = camera.toLatLng({256, 236});
        markers[4].size = {16, 16};
        // Having this function set is what makes it a widget marker. It returns nullptr because a
        // real widget needs a QApplication, which this program does not create.
        markers[4].createWidget = [](QWidget *) { return nullptr; };
        markers.move(4, 0);   // listed first, still on top
        const int index = int(markerIndexAt(markers, camera, click));
        // The move above put marker 4 at index 0 and shifted the others up by one. This turns the
        // index back into the table's numbering: 2 becomes marker 1, 0 becomes 4, and -1 stays.
        QCOMPARE(index == -1 ? -1 : (index == 0 ? 4 : index - 1), marker);
    }

    void markerBoxesFollowTheCameraButStayUpright()
    {
        MapMarker pin;
        pin.point = {48.1, 11.5};
        pin.size = {30, 40};
        pin.anchor = {0.5, 1};
        MapCamera camera = cameraAt({48.1, 11.5}, 14, {512, 512}, 45);
        // The size and anchor are applied in screen pixels after the turn: 256 - 15 = 241 and 256
        // - 40 = 216. The 45° must not show in the box.
        QCOMPARE(markerBox(pin, camera), QRectF(241, 216, 30, 40));
        camera = camera.pannedBy({10, 5});
        QVERIFY(near(markerBox(pin, camera).topLeft(), QPointF(251, 221)));
    }

    void movesHoldTheZoomLimits()
    {
        MapController controller;
        controller.setZoomLimits(5, 18);
        QSignalSpy changes(&controller, &MapController::cameraChanged);
        controller.move({52.5, 13.4}, 22);
        // A zoom outside the limits is moved to the nearest one and not refused, so the new centre
        // still takes effect.
        QCOMPARE(controller.zoom(), 18.0);
        controller.setZoom(1);
        QCOMPARE(controller.zoom(), 5.0);
        // Raising the lower limit above the current zoom of 5 has to lift the camera at once, and
        // that counts as a change too.
        controller.setZoomLimits(8, 18);
        QCOMPARE(controller.zoom(), 8.0);
        // One signal each for the move, the zoom and the new limits. The first call of
        // setZoomLimits came before the spy.
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.last().at(1).value<MapCameraChange>(), MapCameraChange::Move);
        controller.move({100, 200});   // beyond the projection and the antimeridian
        // Latitude is clamped, as there is nothing beyond the edge, while longitude wraps: 200 -
        // 360 = -160.
        QCOMPARE(controller.center(), (LatLng{WebMercator::maxLatitude, -160}));
    }

    void aFitBeforeTheViewHasItsSizeWaitsForIt()
    {
        MapController controller;
        QVERIFY(!controller.isReady());
        const LatLngBounds bounds{48.0, 11.4, 48.2, 11.7};
        controller.fitBounds(bounds, {QMarginsF(80, 80, 80, 80), 0, 22, true});
        // Without a viewport there is no size to divide by, so the request is kept and the zoom
        // stays at its initial 13.
        QCOMPARE(controller.zoom(), 13.0);   // nothing to fit into yet

        QSignalSpy changes(&controller, &MapController::cameraChanged);
        controller.setViewportSize({800, 600});
        QVERIFY(controller.isReady());
        // Setting the size gives two signals: first the one for the viewport, then the one for the
        // fit that was waiting.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(1).value<MapCameraChange>(), MapCameraChange::Viewport);
        // The centre given here does not matter, as a fit replaces it; the zoom would count only
        // if the padding left no room.
        const MapCamera expected = fittedCamera(cameraAt({0, 0}, 13, {800, 600}), bounds, {QMarginsF(80, 80, 80, 80), 0, 22, true});
        QVERIFY(near(controller.zoom(), expected.zoom));
        QVERIFY(near(controller.center().latitude, expected.center.latitude));
    }

    void animationsEndExactlyAtTheTarget_data()
    {
        QTest::addColumn<bool>("flight");
        QTest::addColumn<LatLng>("target");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("rotation");
        QTest::newRow("ease") << false << LatLng{48.137154, 11.576124} << 15.0 << 0.0;
        QTest::newRow("flight across Europe") << true << LatLng{40.4168, -3.7038} << 12.0 << 0.0;
        // Centre and target are the same point, so the ground distance is 0. A flight path that
        // divided by it would end in NaN.
        QTest::newRow("flight that only zooms") << true << LatLng{52.520008, 13.404954} << 17.0 << 0.0;
        // The negative angle must come back as it was given, and not as its equal 267.5.
        QTest::newRow("turning") << false << LatLng{52.52, 13.41} << 13.0 << -92.5;
        QTest::newRow("beyond the zoom limit") << false << LatLng{52.52, 13.41} << 25.0 << 0.0;
    }
    void animationsEndExactlyAtTheTarget()
    {
        QFETCH(bool, flight);
        QFETCH(LatLng, target);
        QFETCH(double, zoom);
        QFETCH(double, rotation);

        MapController controller;
        controller.setZoomLimits(1, 19);
        controller.setViewportSize({800, 600});
        // Placed before the spies are created, so that this jump is not among the recorded
        // changes.
        controller.move({52.520008, 13.404954}, 13);
        QSignalSpy finished(&controller, &MapController::animationFinished);
        QSignalSpy changes(&controller, &MapController::cameraChanged);
        controller.animateTo(target, zoom, rotation, {1500ms, QEasingCurve::InOutCubic, flight, {}});
        QVERIFY(controller.isAnimating());
        QVERIFY(finished.wait(2000));
        QVERIFY(!controller.isAnimating());
        QCOMPARE(controller.center(), target);
        // Only the last row is cut, from 25 to 19; the others stay as they are.
        QCOMPARE(controller.zoom(), std::min(zoom, 19.0));
        QCOMPARE(controller.rotation(), rotation);
        QCOMPARE(changes.last().at(1).value<MapCameraChange>(), MapCameraChange::Animation);
    }

    void aMoveStopsARunningAnimation()
    {
        m_platform.clock->scale = 1;   // the flight must still be under way when the move comes
        MapController controller;
        controller.setViewportSize({800, 600});
        QSignalSpy finished(&controller, &MapController::animationFinished);
        controller.animateTo({48.1, 11.5}, 15, std::nullopt, {10s, QEasingCurve::Linear, false, {}});
        controller.move({40, -3}, 10);
        QVERIFY(!controller.isAnimating());
        // Lets timers that are still pending run. A step of the old animation would pull the
        // centre away from the new place.
        QTest::qWait(30);
        QCOMPARE(controller.center(), (LatLng{40, -3}));
        // An animation that is cut short does not report that it finished, so whoever waits for
        // the signal must allow for it not coming.
        QCOMPARE(finished.size(), 0);
    }

    void flightsZoomOutOnTheWayAndTurnTheShortWay()
    {
        const MapCamera from = cameraAt({52.520008, 13.404954}, 14, {800, 600}, 350);
        MapCamera to = cameraAt({40.4168, -3.7038}, 14, {800, 600}, 10);
        const MapAnimation flight{1s, QEasingCurve::Linear, true, {}};
        QCOMPARE(MapController::cameraAlong(from, to, flight, 0).zoom, 14.0);
        const MapCamera middle = MapController::cameraAlong(from, to, flight, 0.5);
        // At zoom 14 the way is about 199,000 px long from east to west alone, some 250 screen
        // widths. Zooming out in between brings that down to a few.
        QVERIFY2(middle.zoom < 8, qPrintable(QString::number(middle.zoom)));
        // From 350° to 10° is a turn of 20° with 360° in the middle; the plain average would be
        // 180°.
        QVERIFY(near(middle.rotation, 360));   // through north, not through south
        const MapCamera end = MapController::cameraAlong(from, to, flight, 1);
        QVERIFY(near(end.center.latitude, to.center.latitude, 1e-9));
        QVERIFY(near(end.zoom, 14, 1e-9));
        // A slide stays at the zooms between its ends.
        const MapCamera slide = MapController::cameraAlong(from, to, {1s, QEasingCurve::Linear, false, {}}, 0.5);
        QCOMPARE(slide.zoom, 14.0);
    }

    void zoomAroundAnAnchorKeepsItsSpot()
    {
        const MapCamera from = cameraAt({52.520008, 13.404954}, 12, {800, 600});
        const QPointF cursor(620, 140);
        const LatLng under = from.toLatLng(cursor);
        // Only the zoom of the target differs; its centre is left as it was. The camera has to
        // work out the centre from the anchor at every step.
        MapCamera to = from;
        to.zoom = 14;
        const MapAnimation zoom{250ms, QEasingCurve::OutCubic, false, cursor};
        for (const double t : {0.0, 0.3, 0.7, 1.0})
            QVERIFY(near(MapController::cameraAlong(from, to, zoom, t).toScreen(under), cursor, 1e-6));
    }

private:
    FakePlatform m_platform;
};

// The animations need an event loop to run in, but nothing here opens a window.
QTEST_GUILESS_MAIN(TestMapCamera)
#include "tst_map_camera.moc"
