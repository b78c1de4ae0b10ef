// The route preview on the map page: a 5,000-point route drawn over its 1.5 s animation, a
// whole-window frame per animation step (every frame under 8 ms: the worst is judged, the
// first frame of each drawing counts and is reported apart), and no rebuild of the route lines
// when neither the points nor the animation value changed. A miss makes the exit status
// non-zero.
#include "bench_support.h"

#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/pages/rovento_maps_page.h"
#include "platform/map/map_controller.h"
#include "platform/map/map_view.h"

#include <QJsonObject>
#include <QVariantAnimation>
#include <cmath>
#include <cstdio>

namespace {

constexpr LatLng routeBenchCentre{52.52, 13.405};

QList<LatLng> routeBenchPoints(int count)
{
    // A winding road of ~60 km through the city and out.
    QList<LatLng> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / (count - 1);
        points.append({routeBenchCentre.latitude - 0.15 + 0.3 * t + 0.01 * std::sin(t * 60),
                       routeBenchCentre.longitude - 0.3 + 0.6 * t + 0.01 * std::cos(t * 45)});
    }
    return points;
}

int runDrawing()
{
    Bench::useMemoryStores();
    QWidget window;
    window.resize(1280, 860);
    auto *page = new RoventoMapsPage(&window, new RoventoMapsPageState(nullptr, RoventoMapsPageState::StartUp::Idle));
    page->resize(window.size());
    page->mapView()->setTileSource({});
    window.show();
    Bench::waitFor([page] { return page->state()->_isMapReady; }, 2000);
    RoventoMapsPageState *state = page->state();
    state->_mapController->move(routeBenchCentre, 10);
    // The window's first paint (its backing store, the page's first layout) comes before the
    // measured frames, as it does in the application long before a route is shown.
    QCoreApplication::processEvents();
    const QList<LatLng> route = routeBenchPoints(5000);

    Bench::FrameRecorder recorder;
    int steadyRebuilds = 0;
    for (int round = 0; round < 5; ++round) {
        state->_routePoints = route;
        state->_isShowingRoute = true;
        state->_routeInfo = QJsonObject{{"pickupAddress", "Alexanderplatz 1"}, {"deliveryAddress", "Karl-Marx-Straße 100"}};
        state->_startRouteDrawingAnimation();
        QVariantAnimation *animation = state->_routeAnimationController;
        animation->pause();
        recorder.change();
        // 90 steps over the 1.5 s (60 frames a second), each a whole frame of the page.
        for (int step = 0; step <= 90; ++step) {
            recorder.frame(&window, [&] { animation->setCurrentTime(animation->duration() * step / 90); });
            // The lines for this value exist now (a step that kept the value repaints nothing);
            // asking again with nothing changed must not rebuild them.
            (void)state->_buildTrafficAwarePolylines();
            const int before = state->routeLineBuilds();
            (void)state->_buildTrafficAwarePolylines();
            steadyRebuilds += state->routeLineBuilds() - before;
        }
        state->_onClearRoute();
    }
    std::printf("%lld route points, %d rebuilds of the lines on unchanged frames\n", qlonglong(route.size()), steadyRebuilds);
    Bench::checkFrames("route drawing with 5,000 points", recorder, 8);
    Bench::check("line rebuilds on unchanged frames (none allowed)", steadyRebuilds, 1, "");
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"drawing", runDrawing}});
}
