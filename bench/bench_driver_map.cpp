// The driver's map page with a busy market: 1,000 open orders and 200 live auctions.
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_map [build|pan]
//
// build: one page build as a data refresh makes it: the lists replaced, the merge and filters,
//        the 30-order bound, the clusters and every pin made and handed to the map (the page
//        rebuilds synchronously on the state's change). The first build, which makes the pins'
//        widgets, counts with the others and is reported apart. Target: every build (the
//        worst) under 16 ms.
// pan:   frames of the map panning (a drag step, then the whole window painted) with the 30
//        clustered orders and 200 auction pins on screen. Target: every frame (the worst)
//        under 8 ms.
// Each figure is printed beside its target; a miss makes the exit status non-zero.
// The map shows its background, no tiles: the tile layer's own cost is bench_map's.
#include "bench_support.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/pages/rovento_maps_page.h"
#include "platform/map/map_view.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>

namespace {

const LatLng benchCentre{52.520008, 13.404954};

struct MarketData {
    MapOrderList orders;
    AuctionList auctions;
    MapOrderList acceptances;
};

// Orders 0-199 are up for auction, 200-299 the driver's own; the other 700 are neither and
// fall to the filters. Everything lies within about 15 km of the centre.
MarketData market()
{
    QRandomGenerator random(31);
    const auto near = [&random] {
        return LatLng{benchCentre.latitude + (random.generateDouble() - 0.5) * 0.25,
                      benchCentre.longitude + (random.generateDouble() - 0.5) * 0.4};
    };
    const QString end = QDateTime::currentDateTimeUtc().addSecs(3 * 3600).toString(Qt::ISODate);
    MarketData data;
    for (int i = 0; i < 1000; ++i) {
        const LatLng at = near();
        data.orders << QJsonObject{{"id", i},
                                   {"status", "pending"},
                                   {"amount", 80 + (i * 37) % 4000},
                                   {"pickup_lat", at.latitude},
                                   {"pickup_lng", at.longitude},
                                   {"total_quantity", 500 + (i * 13) % 9000},
                                   {"quantity_unit", "kg"},
                                   {"wagon_type", i % 3 ? "refrigerated" : "grain"},
                                   {"items", QJsonArray{QJsonObject{{"id", 5000 + i}, {"name", "Rye"}, {"quantity", 1 + i % 4}}}}};
    }
    for (int i = 0; i < 200; ++i) {
        const LatLng at = near();
        data.auctions << AuctionRecord(QJsonObject{{"id", 9000 + i},
                                                   {"order_id", i},
                                                   {"status", "active"},
                                                   {"end_time", end},
                                                   {"order_total", 120 + i * 11},
                                                   {"total_bids", i % 6},
                                                   {"incoterm", "FOB"},
                                                   {"pickup_lat", at.latitude},
                                                   {"pickup_lng", at.longitude}});
    }
    for (int i = 200; i < 300; ++i)
        data.acceptances << QJsonObject{{"order_id", i}, {"acceptance_status", i % 2 ? "accepted" : "picked_up"}};
    return data;
}

struct BenchPage {
    BenchPage()
    {
        Bench::useMemoryStores();
        window.resize(1280, 860);
        page = new RoventoMapsPage(&window, new RoventoMapsPageState(nullptr, RoventoMapsPageState::StartUp::Idle));
        page->resize(window.size());
        page->mapView()->setTileSource({});
        window.show();
        Bench::waitFor([this] { return page->state()->_isMapReady; }, 2000);
        page->mapView()->controller()->move(benchCentre, 11);
        // The market's lists come from the network a while after the page is built: the page's
        // idle turns (it prepares its pins' faces in them) run before they land.
        Bench::idleFor(250);
    }
    QWidget window;
    RoventoMapsPage *page = nullptr;
};

int runBuild()
{
    BenchPage bench;
    const MarketData data = market();
    RoventoMapsPageState *state = bench.page->state();
    // The first build makes the pins' widgets; it is the first after the data lands and counts.
    const Bench::Series firstBuild = Bench::timeRounds(1, [&] { state->setMapData(data.orders, data.auctions, data.acceptances); });
    const qsizetype markers = bench.page->mapView()->markers().size();
    Bench::Series builds = firstBuild;
    builds.add(Bench::timeRounds(200, [&] { state->setMapData(data.orders, data.auctions, data.acceptances); }));
    std::printf("%lld markers per build (%lld filtered orders, %lld filtered auctions)\n", qlonglong(markers),
                qlonglong(state->_filteredOrders().size()), qlonglong(state->_filteredAuctions().size()));
    // Where a build's time goes (printed, not judged).
    const auto part = [](const char *name, const std::function<void()> &work) {
        const Bench::Series series = Bench::timeRounds(100, work);
        std::printf("  of which %-34s median %.2f ms, 95th %.2f ms, worst %.2f ms\n", name, series.median(), series.p95(),
                    series.worst());
    };
    part("filtered orders", [&] { (void)state->_filteredOrders(); });
    part("filtered auctions", [&] { (void)state->_filteredAuctions(); });
    part("clusters and pins planned", [&] { (void)state->_buildClusteredMarkers(); });
    part("panel counts", [&] { (void)state->sheetCounts(); });
    std::printf("first build (the pins' widgets made): %.2f ms\n", firstBuild.worst());
    Bench::checkWorst("page build with 1,000 orders and 200 auctions", builds, 16);
    return Bench::exitCode();
}

int runPan()
{
    BenchPage bench;
    const MarketData data = market();
    RoventoMapsPageState *state = bench.page->state();
    state->setMapData(data.orders, data.auctions, data.acceptances);
    MapController *controller = bench.page->mapView()->controller();
    Bench::FrameRecorder recorder;
    for (int round = 0; round < 5; ++round) {
        controller->move(benchCentre, 11);
        recorder.change();
        for (int step = 0; step < 120; ++step) {
            const double angle = step * 0.05 + round;
            const QPointF delta(std::cos(angle) * 6, std::sin(angle) * 4);
            recorder.frame(&bench.window, [&] { controller->applyGesture(controller->camera().pannedBy(delta)); });
        }
    }
    std::printf("%lld markers on the map\n", qlonglong(bench.page->mapView()->markers().size()));
    std::printf("(the first frames are those right after each move back to the centre)\n");
    Bench::checkFrames("panning with 30 clustered orders and 200 auction pins", recorder, 8);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"build", runBuild}, {"pan", runPan}});
}
