// Frame time of a map view while it pans: 1,000 markers and a 2,000-point route over tiles.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_map [frames]
//     QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 build/release/bench/bench_map   # high density
//
// Each frame moves the camera by a drag step and paints the view synchronously, as a pan does.
// The tiles come from the disk cache (primed before the run, then held in memory), so the
// frames measure drawing, not the network. Each kind of layers is set five times and panned
// after each; reports median, 95th percentile and worst frame over all of them, for painted
// markers, image markers and a three-line route, and apart from them the first frame after the
// layers were set (it strokes the lines and paints the markers that the following frames
// copy). Target: every frame, the first ones included, under 8 ms; exits non-zero on a miss.
// Under each figure, what the worst frame spent: its CPU time (far below its wall time: it
// waited, for the display server or another process on its core), faults and waits.
#include "bench_support.h"
#include "platform/map/map_tile_cache.h"
#include "platform/map/map_tile_loader.h"
#include "platform/map/map_view.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

const LatLng berlin{52.520008, 13.404954};
const QString tileTemplate = QStringLiteral("http://127.0.0.1:9/{s}/{z}/{x}/{y}{r}.png");

QByteArray tilePng(const TileId &tile, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((tile.x * 37 + tile.y * 11) % 360, 40, 235));
    QPainter painter(&image);
    painter.setPen(QColor(0, 0, 0, 60));
    for (int i = 0; i < side; i += side / 8) {
        painter.drawLine(i, 0, i, side);
        painter.drawLine(0, i, side, i);
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Writes every tile of zoom 13 around Berlin into a disk cache, as earlier sessions would have.
void primeDiskCache(const QString &directory, const MapTileSource &source, double devicePixelRatio)
{
    const bool doubleResolution = devicePixelRatio > 1;
    const QPointF center = WebMercator::project(berlin) * 8192;
    for (int y = int(center.y()) - 8; y <= int(center.y()) + 8; ++y) {
        for (int x = int(center.x()) - 10; x <= int(center.x()) + 10; ++x) {
            const TileId tile{13, x, y};
            const TileCacheEntry entry{QDateTime::currentDateTimeUtc().addDays(1), {}, tilePng(tile, doubleResolution ? 512 : 256)};
            const QString path = TileCache::pathFor(directory, source.tileUrl(tile, doubleResolution).toString());
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(entry.encoded());
        }
    }
}

QList<MapMarker> markers(bool images)
{
    QRandomGenerator random(7);
    QPixmap dot(QSize(18, 18) * qApp->devicePixelRatio());
    dot.setDevicePixelRatio(qApp->devicePixelRatio());
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x00, 0x7a, 0xff));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(QRectF(1, 1, 16, 16));
    }
    QList<MapMarker> list;
    for (int i = 0; i < 1000; ++i) {
        MapMarker marker;
        marker.key = QString::number(i);
        marker.point = {berlin.latitude + (random.generateDouble() - 0.5) * 0.12,
                        berlin.longitude + (random.generateDouble() - 0.5) * 0.2};
        marker.size = {18, 18};
        if (images) {
            marker.image = dot;
        } else {
            const QColor fill = QColor::fromHsv(int(random.bounded(360)), 200, 220);
            marker.paint = [fill](QPainter &painter, const QRectF &box) {
                painter.setBrush(fill);
                painter.setPen(QPen(Qt::white, 2));
                painter.drawEllipse(box.adjusted(1, 1, -1, -1));
            };
        }
        list.append(marker);
    }
    return list;
}

// A winding route of 2,000 points across the area, roughly 20 m apart.
QList<LatLng> route()
{
    QList<LatLng> points;
    double heading = 0.6;
    LatLng at{berlin.latitude - 0.05, berlin.longitude - 0.12};
    QRandomGenerator random(11);
    for (int i = 0; i < 2000; ++i) {
        points.append(at);
        heading += (random.generateDouble() - 0.5) * 0.5;
        at.latitude += std::sin(heading) * 0.00012 + 0.00003;
        at.longitude += std::cos(heading) * 0.0002 + 0.00005;
    }
    return points;
}

// Pans the view `frames` frames from Berlin; the first frame is the first after `change`.
void pan(MapView &view, int frames, Bench::FrameRecorder *recorder = nullptr)
{
    MapController &controller = *view.controller();
    controller.move(berlin, 13);
    if (recorder)
        recorder->change();
    for (int frame = 0; frame < frames; ++frame) {
        // A slow circle, 24 px per frame: tiles come and go at the edges.
        const double angle = frame * 2 * std::numbers::pi / 240;
        const QPointF step(24 * std::cos(angle), 24 * std::sin(angle));
        // What the frame spent besides its wall time is read around the same work, so the
        // worst frame's CPU time, faults and waits are its own.
        const Bench::FrameCost costAtStart = Bench::threadCostNow();
        const auto start = Bench::Clock::now();
        controller.applyGesture(controller.camera().pannedBy(step));
        view.repaint();
        const double ms = Bench::msSince(start);
        const Bench::FrameCost cost = Bench::costSince(costAtStart);
        if (recorder)
            recorder->add(ms, cost);
        QCoreApplication::processEvents();   // tiles arriving from the cache workers
    }
}

// Five rounds of: the layers set, then a pan.
void report(const char *what, MapView &view, int frames, const std::function<void()> &setLayers)
{
    Bench::FrameRecorder recorder;
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        setLayers();
        pan(view, std::max(2, frames / rounds), &recorder);
    }
    Bench::checkFrames(what, recorder, 8);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifndef NDEBUG
    std::printf("note: a debug build; the figures that count come from a Release build\n");
#endif
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 720;

    QTemporaryDir cache;
    MapTileLoader loader;
    loader.setDiskDirectory(cache.path());
    MapTileSource source;
    source.urlTemplate = tileTemplate;
    source.subdomains = {"a", "b", "c", "d"};
    source.highDensity = HighDensityTiles::ResolutionSuffix;

    // The source is set once the cache is primed: a tile asked for before would go to the
    // network (a closed port here: nothing leaves the machine) and not be read from the cache.
    MapView view;
    view.setTileLoader(&loader);
    view.resize(1280, 800);
    view.show();
    primeDiskCache(cache.path(), source, view.devicePixelRatioF());
    view.setTileSource(source);

    const MapPolyline line{route(), QColor(0x00, 0x7a, 0xff), 6};
    QList<MapPolyline> casing{{line.points, QColor(0, 0, 0, 51), 10}, {line.points, Qt::white, 7}, {line.points, Qt::black, 5}};

    std::printf("map view %dx%d at device pixel ratio %.1f, %d frames each\n", view.width(), view.height(),
                view.devicePixelRatioF(), frames);
    // Warm up: the first pass loads the tiles from disk into memory.
    view.setMarkers(markers(false));
    view.setPolylines({line});
    pan(view, 240);
    report("1,000 painted markers + 2,000-point line", view, frames, [&] {
        view.setMarkers(markers(false));
        view.setPolylines({line});
    });
    report("1,000 image markers + 2,000-point line", view, frames, [&] {
        view.setMarkers(markers(true));
        view.setPolylines({line});
    });
    report("1,000 painted markers + route of three lines", view, frames, [&] {
        view.setMarkers(markers(false));
        view.setPolylines(casing);
    });
    report("2,000-point line alone", view, frames, [&] {
        view.setMarkers({});
        view.setPolylines({line});
    });
    report("1,000 painted markers alone", view, frames, [&] {
        view.setPolylines({});
        view.setMarkers(markers(false));
    });
    report("tiles alone", view, frames, [&] {
        view.setMarkers({});
        view.setPolylines({});
    });
    return Bench::exitCode();
}
