// The navigation screen while driving a trip: a 2,000-point route with the 30 stop markers of
// a batch. Every guidance tick (the progress along the route and the banner's instruction, for
// a fix moving along it) stays under 1 ms; every whole-window frame of the map turning with the
// driver's heading stays under 8 ms. Both are judged by the worst; the median and the 95th
// percentile are printed beside it, and a miss makes the exit status non-zero.
//
// The screen talks to nobody: the backend (the map's tiles with it) and the routing service
// point at a closed local port, and the position source has no fix.
#include "bench_support.h"

#include "config/routing_service.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/records/driver_order_record.h"
#include "platform/location.h"
#include "platform/map/map_controller.h"
#include "platform/map/map_view.h"
#include "platform/platform.h"

#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

namespace {

constexpr LatLng navigationBenchStart{52.52, 13.405};

// A position source without a fix: the bench moves the driver itself.
class NavigationBenchLocation final : public Location {
public:
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::WhileInUse; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::WhileInUse; }
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return true; }
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds, PositionAccuracy) override
    {
        co_return PositionResult{std::nullopt, QStringLiteral("No fix in the bench")};
    }
};

// A winding road of ~25 km south-east through the city.
QList<LatLng> navigationBenchRoute(int count)
{
    QList<LatLng> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / (count - 1);
        points.append({navigationBenchStart.latitude - 0.12 * t + 0.004 * std::sin(t * 80),
                       navigationBenchStart.longitude + 0.25 * t + 0.004 * std::cos(t * 55)});
    }
    return points;
}

QJsonArray navigationBenchBatch(const QList<LatLng> &route)
{
    QJsonArray orders;
    for (int i = 0; i < 15; ++i) {
        const LatLng pickup = route.at(40 + i * 60);
        const LatLng delivery = route.at(1000 + i * 60);
        orders.append(QJsonObject{{"order_id", 9000 + i},
                                  {"status", "accepted"},
                                  {"pickup_lat", pickup.latitude},
                                  {"pickup_lng", pickup.longitude},
                                  {"delivery_lat", delivery.latitude},
                                  {"delivery_lng", delivery.longitude}});
    }
    return orders;
}

struct NavigationBenchScreen {
    QWidget window;
    NavigationModal *screen = nullptr;
    NavigationModalState *state = nullptr;
    QList<LatLng> route;

    NavigationBenchScreen()
    {
        Bench::useMemoryStores();
        Platform::setLocation(std::make_unique<NavigationBenchLocation>());
        Bench::useLocalBackend(QStringLiteral("http://127.0.0.1:9"));
        RoutingService::setOriginForTesting(QStringLiteral("http://127.0.0.1:9"));
        route = navigationBenchRoute(2000);
        const QJsonArray batch = navigationBenchBatch(route);
        window.resize(430, 932);
        screen = new NavigationModal(
            std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", "multi_1765886400000"}, {"batch_orders", batch}}),
            nullptr, nullptr, &window);
        screen->resize(window.size());
        state = screen->state();
        screen->findChild<MapView *>()->setTileSource({});
        window.show();
        Bench::waitFor([this] { return state->startUpFinished(); }, 20000);

        // Driving: the route with its instructions, one marker per stop of the batch.
        state->_pickupLocations.clear();
        state->_deliveryLocations.clear();
        for (const QJsonValue &order : batch) {
            const QJsonObject fields = order.toObject();
            state->_pickupLocations.append({fields.value("pickup_lat").toDouble(), fields.value("pickup_lng").toDouble()});
            state->_deliveryLocations.append(
                {fields.value("delivery_lat").toDouble(), fields.value("delivery_lng").toDouble()});
        }
        state->_isMultiOrderMode = true;
        state->_currentPhase = NavigationPhase::multiOrderPickups;
        state->_navigationStarted = true;
        state->_routePoints = route;
        state->_routeSegmentColors.clear();
        for (int i = 0; i + 1 < route.size(); ++i)
            state->_routeSegmentColors.append(i / 200 % 2 ? QColor(0xFF, 0x95, 0x00) : QColor(0x00, 0x7A, 0xFF));
        for (int i = 0; i < 40; ++i)
            state->_routeInstructions.append(QStringLiteral("In 300 m: Turn right onto Road %1").arg(i));
        state->_currentLocation = route.first();
        state->_mapController->move(route.first(), 17);
        emit state->changed();
        QCoreApplication::processEvents();
    }
};

// A fix a few metres beside route point `i`.
LatLng navigationBenchFix(const QList<LatLng> &route, int i)
{
    const LatLng &point = route.at(i);
    return {point.latitude + 0.00002, point.longitude - 0.00002};
}

int runGuidance()
{
    NavigationBenchScreen bench;
    NavigationModalState &state = *bench.state;
    Bench::Series ticks;
    for (int round = 0; round < 3; ++round) {
        state._currentRoutePointIndex = 0;
        state._currentInstructionIndex = 0;
        for (int i = 0; i < bench.route.size(); i += 4) {
            state._currentLocation = navigationBenchFix(bench.route, i);
            QElapsedTimer timer;
            timer.start();
            state._updateNavigationProgress();
            (void)state._getCurrentInstruction();
            ticks.add(double(timer.nsecsElapsed()) / 1e6);
            // The frame the tick asked for, outside the measured part.
            QCoreApplication::processEvents();
        }
    }
    // The same ticks without the screen's update that each one sets off: the guidance's own share.
    Bench::Series logic;
    state._currentRoutePointIndex = 0;
    state._currentInstructionIndex = 0;
    for (int i = 0; i < bench.route.size(); i += 4) {
        state._currentLocation = navigationBenchFix(bench.route, i);
        const QSignalBlocker quiet(&state);
        QElapsedTimer timer;
        timer.start();
        state._updateNavigationProgress();
        (void)state._getCurrentInstruction();
        logic.add(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("guidance ticks without the screen's update, the guidance alone: median %.3f ms, 95th %.3f ms, worst %.3f ms\n",
                logic.median(), logic.p95(), logic.worst());
    Bench::checkWorst("guidance tick on a 2,000-point route", ticks, 1);
    return Bench::exitCode();
}

int runRotation()
{
    NavigationBenchScreen bench;
    NavigationModalState &state = *bench.state;
    Bench::FrameRecorder recorder;
    for (int round = 0; round < 3; ++round) {
        recorder.change();
        // A turn of the heading in 3-degree steps, the camera following the driver.
        for (int step = 0; step < 120; ++step) {
            const int i = (round * 120 + step) * 5 % bench.route.size();
            recorder.frame(&bench.window, [&] {
                state._currentBearing = std::fmod(step * 3.0, 360.0);
                state._mapController->move(bench.route.at(i), 17);
                state._mapController->rotate(-state._currentBearing);
            });
        }
    }
    Bench::checkFrames("rotating map with a 2,000-point route and 30 markers", recorder, 8);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"guidance", runGuidance}, {"rotation", runRotation}});
}
