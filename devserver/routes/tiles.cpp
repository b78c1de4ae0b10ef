// Map tiles for development runs: each tile a generated image, so the map is alive without any
// outside tile service. The application asks for "/tiles/{s}/<style path>/{z}/{x}/{y}{r}.png";
// a style path holding "dark" gets the dark look. Each image shows a grid that continues across
// tiles and zoom levels, a winding river and a ring road in world coordinates (so panning and
// zooming can be followed) and the tile's own z/x/y.
#include "routes/tiles.h"

#include "dev_routes.h"
#include "support/test_images.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>
#include <optional>

namespace DevTiles {

std::optional<Tile> tileOf(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 6 || segments.first() != QLatin1String("tiles"))
        return std::nullopt;
    QString last = segments.last();
    if (!last.endsWith(QLatin1String(".png")))
        return std::nullopt;
    last.chop(4);
    Tile tile;
    if (last.endsWith(QLatin1String("@2x"))) {
        last.chop(3);
        tile.doubleSize = true;
    }
    bool zOk = false, xOk = false, yOk = false;
    tile.z = segments.at(segments.size() - 3).toInt(&zOk);
    tile.x = segments.at(segments.size() - 2).toInt(&xOk);
    tile.y = last.toInt(&yOk);
    if (!zOk || !xOk || !yOk || tile.z < 0 || tile.z > maxZoom)
        return std::nullopt;
    const qint64 side = qint64(1) << tile.z;
    if (tile.x < 0 || tile.y < 0 || tile.x >= side || tile.y >= side)
        return std::nullopt;
    for (qsizetype i = 2; i < segments.size() - 3; ++i)
        tile.dark = tile.dark || segments.at(i).contains(QLatin1String("dark"), Qt::CaseInsensitive);
    return tile;
}

} // namespace DevTiles

namespace {

using DevTiles::Tile;

// Seven-segment digits and a slash, so the label needs no font (the server has no GUI).
void drawLabel(QPainter &painter, const QString &text, QPointF center, double height)
{
    static constexpr unsigned char segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const double w = height * 0.5, gap = height * 0.25;
    QPainterPath path;
    double x = center.x() - (text.size() * (w + gap) - gap) / 2;
    const double top = center.y() - height / 2, middle = center.y(), bottom = center.y() + height / 2;
    for (const QChar c : text) {
        if (c == QLatin1Char('/')) {
            path.moveTo(x, bottom);
            path.lineTo(x + w, top);
        } else if (c == QLatin1Char('1')) {
            path.moveTo(x + w / 2, top);   // centred in its cell, not hugging the right
            path.lineTo(x + w / 2, bottom);
        } else if (c.isDigit()) {
            const unsigned char on = segments[c.digitValue()];
            const QLineF lines[7] = {{x, top, x + w, top},       {x + w, top, x + w, middle}, {x + w, middle, x + w, bottom},
                                     {x, bottom, x + w, bottom}, {x, middle, x, bottom},      {x, top, x, middle},
                                     {x, middle, x + w, middle}};
            for (int s = 0; s < 7; ++s) {
                if (on & (1 << s)) {
                    path.moveTo(lines[s].p1());
                    path.lineTo(lines[s].p2());
                }
            }
        }
        x += w + gap;
    }
    painter.drawPath(path);
}

QByteArray renderTile(const Tile &tile)
{
    const int side = tile.doubleSize ? 512 : 256;
    const double px = side / 256.0;   // image pixels per tile pixel
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(tile.dark ? QColor(0x1f, 0x21, 0x26) : QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const double columns = std::exp2(tile.z);
    // Tile pixels → world coordinates (the whole world is the unit square) and back.
    auto toImage = [&](double worldX, double worldY) {
        return QPointF((worldX * columns - tile.x) * side, (worldY * columns - tile.y) * side);
    };

    // Grid: lines every 1/2^k of the world, finer ones fainter, so each zoom level shows about
    // four cells per tile, continuing across neighbours.
    const QColor gridColor = tile.dark ? QColor(0x2f, 0x33, 0x3b) : QColor(0xe0, 0xdb, 0xd2);
    for (int level = 0; level < 3; ++level) {
        const int cells = 1 << level;
        painter.setPen(QPen(gridColor.darker(level == 0 ? 125 : 100 + 5 * (2 - level)), (level == 0 ? 2.0 : 1.0) * px));
        for (int i = 0; i <= cells; ++i) {
            const double at = side * i / double(cells);
            painter.drawLine(QPointF(at, 0), QPointF(at, side));
            painter.drawLine(QPointF(0, at), QPointF(side, at));
        }
    }

    // A river winding east-west and a ring road, both fixed in the world.
    QPainterPath river;
    const int steps = 64;
    for (int i = 0; i <= steps; ++i) {
        const double worldX = (tile.x + i / double(steps)) / columns;
        const double worldY = 0.3279 + 0.0006 * std::sin(worldX * 2 * std::numbers::pi * 400);
        const QPointF at = toImage(worldX, worldY);
        i == 0 ? river.moveTo(at) : river.lineTo(at);
    }
    painter.setPen(QPen(tile.dark ? QColor(0x24, 0x3b, 0x55) : QColor(0xaa, 0xd3, 0xdf),
                        std::max(2.0, 4.0 * std::exp2(tile.z - 13)) * px, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(river);
    const QPointF ringCenter = toImage(0.53724, 0.32796);   // around Berlin
    const double ringRadius = 0.00012 * columns * side;
    painter.setPen(QPen(tile.dark ? QColor(0x55, 0x4a, 0x30) : QColor(0xf7, 0xc8, 0x6a),
                        std::max(1.5, 3.0 * std::exp2(tile.z - 13)) * px));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ringCenter, ringRadius, ringRadius);

    painter.setPen(QPen(tile.dark ? QColor(0x8a, 0x90, 0x9c) : QColor(0x7a, 0x74, 0x6b), 1.6 * px, Qt::SolidLine, Qt::RoundCap));
    drawLabel(painter, QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y), QPointF(side / 2.0, side / 2.0), 14 * px);
    painter.end();
    return imageFileBytes(image);
}

FakeResponse tileImage(const FakeRequest &request, DevSeed &)
{
    const std::optional<Tile> tile = DevTiles::tileOf(request.path);
    if (!tile)
        return FakeResponse::raw(404, "no such tile", "text/plain");
    // The picture of a tile never changes: a repeated question gets "not modified".
    const QByteArray etag = QStringLiteral("\"%1-%2-%3-%4%5\"")
                                .arg(tile->z)
                                .arg(tile->x)
                                .arg(tile->y)
                                .arg(tile->dark ? QStringLiteral("d") : QStringLiteral("l"))
                                .arg(tile->doubleSize ? QStringLiteral("2x") : QString())
                                .toLatin1();
    FakeResponse response = request.header("If-None-Match") == etag ? FakeResponse::raw(304, {}, {})
                                                                     : FakeResponse::raw(200, renderTile(*tile), "image/png");
    response.headers.append(qMakePair(QByteArray("ETag"), etag));
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=86400")));
    return response;
}

const DevRouteGroup tiles(QStringLiteral("tiles"), [] {
    return QList<DevRoute>{
        {"GET", QStringLiteral("/tiles/*"), tileImage},
    };
});

} // namespace
