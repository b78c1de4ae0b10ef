// The navigation screen as the driver sees it: before Go! (the preview banner, Go!, no map-app
// button, the route white under black), after it (Navigating..., the map-app button, only drag,
// pinch and turn on the map, the route by colour run), the banner's figure and line, the
// figures, the Arrived button, a trip's progress and the completion view.
#include "config/api_config.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/navigation_celebration.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "platform/map/map_view.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QtTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

class TestDriverNavigationLayout : public QObject {
    Q_OBJECT

private:
    // Declared before the screen, so it would also be destroyed after it, the same order cleanup()
    // keeps.
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<NavigationModal> screen;

    NavigationModalState &state() { return *screen->state(); }
    // Returns null when no child has both this name and this type.
    template <typename T>
    T *part(const QString &name) { return screen->findChild<T *>(name); }
    // isHidden() reads the part's own flag, while isVisible() would also need the window to be on
    // display, and no test here shows it. A part that doesn't exist counts as not shown, so a
    // mistyped name would let a negative check pass.
    bool shown(const QString &name) { return part<QWidget>(name) && !part<QWidget>(name)->isHidden(); }
    // Needs an existing part, as the pointer is used without a check.
    QString text(const QString &name) { return part<VelkaroText>(name)->text(); }

private slots:
    void init()
    {
        FakePlatform::install();
        // Location requests are answered with no fix; a test that needs the driver somewhere sets
        // _currentLocation itself.
        FakeLocation::install()->answer = PositionResult{std::nullopt, u"No fix"_s};
        server = std::make_unique<FakeServer>();
        ApiConfig::setBaseUrlForTesting(server->origin());
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        // The order number is the one beforeAndAfterGo() expects in the header as "#7106".
        screen = std::make_unique<NavigationModal>(std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 7106}}),
                                                   nullptr, nullptr);
        screen->resize(500, 800);
    }
    void cleanup()
    {
        // The screen goes first, while the server it was set up to use still exists.
        screen.reset();
        server.reset();
        ApiConfig::resetForTesting();
    }

    // Takes one screen through both states, first as a preview and then with navigation started,
    // so it also shows that the second state clears what the first had put up.
    void beforeAndAfterGo()
    {
        state()._currentLocation = LatLng{52.52, 13.405};
        state()._pickupLocation = {52.4996, 13.4187};
        state()._routePoints = {{52.52, 13.405}, {52.51, 13.41}, {52.50, 13.415}};
        state()._routeSegmentColors = {QColor(Qt::red), QColor(Qt::red)};
        emit state().changed();
        QCOMPARE(text(u"navigationTitle"_s), u"🧭 Navigate to Pickup"_s);
        QCOMPARE(text(u"navigationOrderId"_s), u"#7106"_s);
        QCOMPARE(text(u"navigationBannerTitle"_s), u"Start navigation"_s);
        QCOMPARE(text(u"navigationBannerSubtitle"_s), u"Drive to the next stop"_s);
        QCOMPARE(text(u"navigationBannerLine"_s), u"Tap \"Go!\" to start navigation"_s);
        QVERIFY(shown(u"navigationGo"_s));
        QVERIFY(!shown(u"navigationNavigating"_s));
        QVERIFY(!shown(u"navigationMapApps"_s));
        auto *map = part<MapView>(u"navigationMap"_s);
        QCOMPARE(map->interactions(), MapView::Interactions(MapView::AllInteractions));

        state()._navigationStarted = true;
        state()._scanPhase = u"done"_s;
        state()._routeInstructions = {u"Turn Left"_s};
        // The map is turned against the bearing to keep the direction of travel upwards; the last
        // check of this test reads the result.
        state()._currentBearing = 30.4;
        emit state().changed();
        QVERIFY(!shown(u"navigationGo"_s));
        QVERIFY(shown(u"navigationNavigating"_s));
        QVERIFY(shown(u"navigationMapApps"_s));
        QCOMPARE(text(u"navigationBannerTitle"_s), u"Follow next instruction"_s);
        QVERIFY(!text(u"navigationBannerFigure"_s).isEmpty());
        QCOMPARE(text(u"navigationBannerLine"_s), u"Turn Left"_s);
        // The exact set is compared, so any further gesture left on during navigation would fail
        // here.
        QCOMPARE(map->interactions(), MapView::Interactions(MapView::Drag | MapView::PinchZoom | MapView::Rotate));
        // The angle may be held as -30.4 or as 329.6. Adding 360 and taking the remainder brings
        // both to 329.6, which rounds to 330.
        QCOMPARE(qRound(std::fmod(state()._mapController->rotation() + 360.0, 360.0)), 330);
    }

    void theFiguresShowOnceKnown()
    {
        // The placeholder is not a figure, so the pill has to stay hidden until a real distance
        // arrives.
        state()._totalDistance = u"Loading..."_s;
        emit state().changed();
        QVERIFY(!shown(u"navigationDistancePill"_s));
        state()._totalDistance = u"2.4 km"_s;
        state()._estimatedArrival = u"6 min"_s;
        emit state().changed();
        QVERIFY(shown(u"navigationDistancePill"_s));
        QCOMPARE(text(u"navigationTimePill"_s), u"6 min"_s);
    }

    // Checks the two states one after the other. The Arrived flag is cleared before the phase
    // changes, so that completion alone accounts for the hidden buttons.
    void arrivedReplacesGoAndCompletionHidesTheButtons()
    {
        state()._showArrivedButton = true;
        emit state().changed();
        QVERIFY(shown(u"navigationArrived"_s));
        QVERIFY(!shown(u"navigationGo"_s));
        state()._showArrivedButton = false;
        state()._currentPhase = NavigationPhase::completed;
        // Navigation still counts as started, which would normally show the Navigating and map-app
        // buttons; the completed phase must override it.
        state()._navigationStarted = true;
        emit state().changed();
        QVERIFY(shown(u"navigationCelebration"_s));
        QVERIFY(!shown(u"navigationGo"_s));
        QVERIFY(!shown(u"navigationNavigating"_s));
        QVERIFY(!shown(u"navigationMapApps"_s));
    }

    // The celebration follows the completion animation: nothing before it runs, the card with
    // its check mark and thanks once it has played.
    void theCelebrationPlaysWithTheCompletionAnimation()
    {
        state()._currentPhase = NavigationPhase::completed;
        emit state().changed();
        auto *celebration = part<NavigationCelebration>(u"navigationCelebration"_s);
        QVERIFY(celebration);
        QVERIFY(celebration->text().contains(u"Delivery Completed!"_s));
        // The screen isn't on display, so the size is given by hand, with the height the card asks
        // for.
        celebration->resize(360, celebration->sizeHint().height());
        // Counts the pixels that aren't fully transparent, a measure of how much has been painted.
        const auto inkOf = [](const QImage &image) {
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += qAlpha(image.pixel(x, y)) > 0;
            return ink;
        };
        // Paints onto a transparent image and without the window background, so that only what the
        // card itself draws is counted.
        const auto render = [celebration] {
            QImage image(celebration->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            celebration->render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        QCOMPARE(inkOf(render()), 0);

        QVariantAnimation *completion = state()._completionController;
        // Moves the animation straight to its end instead of waiting for it, so the test depends
        // on no timer.
        completion->setCurrentTime(completion->duration());
        const QImage played = render();
        QVERIFY(inkOf(played) > played.width() * played.height() / 2);
        // The check mark's white stroke at the card's centre line.
        bool white = false;
        // Walks down the middle column until the first nearly white pixel, above 240 of 255 in
        // lightness.
        for (int y = 0; y < played.height() && !white; ++y)
            white = QColor(played.pixel(played.width() / 2, y)).lightness() > 240;
        QVERIFY(white);
    }

    // The rows fit dots set 30 degrees apart that fly 100 out while the whole rises by 20, with y
    // pointing down. Dot 3 stands at 90 degrees and ends at 100 - 20 = 80 below; dot 0 half way
    // has gone 50 to the side and 10 up. The opacity is 1 less the progress.
    void confettiFliesOutAndFades_data()
    {
        QTest::addColumn<int>("dot");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("at the start") << 4 << 0.0 << QPointF(0, 0) << 1.0;
        QTest::newRow("the first, half way") << 0 << 0.5 << QPointF(50, -10) << 0.5;
        QTest::newRow("the fourth, at the end") << 3 << 1.0 << QPointF(0, 80) << 0.0;
        QTest::newRow("the seventh, at the end") << 6 << 1.0 << QPointF(-100, -20) << 0.0;
    }
    void confettiFliesOutAndFades()
    {
        QFETCH(int, dot);
        QFETCH(qreal, progress);
        QFETCH(QPointF, offset);
        QFETCH(qreal, opacity);
        const NavigationCelebration::Dot at = NavigationCelebration::confettiDot(dot, progress);
        // Measured as a distance, because a coordinate that should be 0 can come out as a tiny
        // rounding remainder.
        QVERIFY2(QLineF(at.offset, offset).length() < 1e-9, qPrintable(u"%1,%2"_s.arg(at.offset.x()).arg(at.offset.y())));
        QCOMPARE(at.opacity, opacity);
    }

    void aTripShowsItsProgressAndTitle()
    {
        state()._isMultiOrderMode = true;
        state()._pickupLocations = {{52.5, 13.4}, {52.5, 13.4}};
        state()._deliveryLocations = {{52.4, 13.5}, {52.41, 13.5}};
        state()._currentPhase = NavigationPhase::multiOrderDeliveries;
        // Counted from 0, so index 1 is the second delivery in the title.
        state()._currentDeliveryIndex = 1;
        emit state().changed();
        QCOMPARE(text(u"navigationTitle"_s), u"🚛 Delivery 2 of 2"_s);
        QVERIFY(shown(u"navigationTripProgress"_s));
        // Two pickups at one place share one marker with its count.
        int pickupMarkers = 0;
        for (const MapMarker &marker : part<MapView>(u"navigationMap"_s)->markers())
            pickupMarkers += marker.key.startsWith(u"pickup"_s) ? 1 : 0;
        QCOMPARE(pickupMarkers, 1);
    }

    // The screen follows every change of the state, many a frame while an animation runs: one
    // that moves nothing hands the map nothing new, and a driver who moves moves only the dot.
    void aChangeThatMovesNothingLeavesTheMapAsItIs()
    {
        state()._isMultiOrderMode = true;
        state()._pickupLocations = {{52.5, 13.4}, {52.5, 13.4}, {52.51, 13.41}};
        state()._deliveryLocations = {{52.4, 13.5}, {52.41, 13.5}, {52.42, 13.5}};
        state()._currentPhase = NavigationPhase::multiOrderPickups;
        state()._currentLocation = LatLng{52.52, 13.405};
        state()._routePoints = {{52.52, 13.405}, {52.51, 13.41}, {52.50, 13.415}};
        state()._routeSegmentColors = {QColor(Qt::red), QColor(Qt::blue)};
        state()._navigationStarted = true;
        emit state().changed();
        auto *map = part<MapView>(u"navigationMap"_s);
        // This copy shares its storage with the map's own list as long as neither is changed,
        // which the check after the next signal relies on.
        const QList<MapMarker> before = map->markers();
        QCOMPARE(before.size(), 2 + 3 + 1);   // two of the pickups share a marker; three deliveries; the driver
        // The looks are compared further down, and empty ones would be equal whatever the markers
        // showed.
        for (const MapMarker &marker : before)
            QVERIFY2(!marker.look.isEmpty(), qPrintable(marker.key));

        emit state().changed();
        // Equal contents would not do: the storage must be the same, which shows that the map was
        // not given a newly built list.
        QVERIFY(map->markers().isSharedWith(before));

        state()._currentLocation = LatLng{52.515, 13.407};
        emit state().changed();
        const QList<MapMarker> moved = map->markers();
        QCOMPARE(moved.size(), before.size());
        for (qsizetype i = 0; i < moved.size(); ++i) {
            QCOMPARE(moved[i].key, before[i].key);
            QCOMPARE(moved[i].look, before[i].look);
            // Holds in both directions: the driver's marker must have moved, and the others must
            // not.
            QCOMPARE(moved[i].point == before[i].point, moved[i].key != u"driver"_s);
        }

        // A stop reached changes its marker's look, and only its marker's.
        state()._currentPickupIndex = 2;
        emit state().changed();
        // The key carries the index of the group's first stop, while the place in the list counts
        // groups: pickups 0 and 1 share place 0, so pickup 2 is at place 1.
        QCOMPARE(map->markers()[1].key, u"pickup-2"_s);
        QVERIFY(map->markers()[1].look != moved[1].look);
        QCOMPARE(map->markers()[0].look, moved[0].look);
    }
};

// Starts a full QApplication, which the widgets of this test need.
QTEST_MAIN(TestDriverNavigationLayout)
#include "tst_driver_navigation_layout.moc"
