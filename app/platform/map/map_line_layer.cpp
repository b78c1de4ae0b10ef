#include "platform/map/map_line_layer.h"

#include "platform/map/map_clear_image.h"
#include "platform/map/map_line_blocks.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace {

constexpr double blockSide = 128;   // logical pixels: small, so little empty space is blended
// Blocks just outside the view made ahead per frame, so a pan rarely has to stroke any.
constexpr int blocksAheadPerFrame = 2;

// Like QRectF::intersects, but a line's bounds of no height or width count too.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.right() >= b.left() && a.left() <= b.right() && a.bottom() >= b.top() && a.top() <= b.bottom();
}

// Whether boxes mapped by `toArea` overlap an area. When `toArea` only shifts (a kept block's
// corner to its origin), most boxes are ruled out before they are mapped: of a long route's
// many runs, few come near one block, and mapping each box was most of the work of finding
// that a block holds nothing. What is left is the same test as without it.
class MappedOverlap {
public:
    explicit MappedOverlap(const QTransform &toArea)
        : m_toArea(toArea), m_shiftOnly(toArea.type() <= QTransform::TxTranslate)
    {
    }
    bool operator()(const QRectF &box, const QRectF &within) const
    {
        if (m_shiftOnly) {
            // In the box's own units, wider by far more than the shift's rounding moves an edge.
            constexpr double slack = 1e-3;
            const QRectF shifted = within.translated(-m_toArea.dx(), -m_toArea.dy()).adjusted(-slack, -slack, slack, slack);
            if (!overlaps(box, shifted))
                return false;
        }
        return overlaps(m_toArea.mapRect(box), within);
    }

private:
    const QTransform &m_toArea;
    bool m_shiftOnly;
};

// Douglas–Peucker: drops the points that lie within `tolerance` of the chord between the points
// kept around them, so straight and gently bending stretches cost a few segments.
void simplify(QPolygonF &points, double tolerance)
{
    if (points.size() < 3 || tolerance <= 0)
        return;
    QList<bool> keep(points.size(), false);
    keep.first() = keep.last() = true;
    QList<std::pair<qsizetype, qsizetype>> spans{{0, points.size() - 1}};
    const double limit = tolerance * tolerance;
    while (!spans.isEmpty()) {
        const auto [first, last] = spans.takeLast();
        const QPointF a = points.at(first);
        const QPointF chord = points.at(last) - a;
        const double length = QPointF::dotProduct(chord, chord);
        double farthest = -1;
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const QPointF offset = points.at(i) - a;
            double distance = 0;
            if (length == 0) {
                distance = QPointF::dotProduct(offset, offset);
            } else {
                const double cross = chord.x() * offset.y() - chord.y() * offset.x();
                distance = cross * cross / length;
            }
            if (distance > farthest) {
                farthest = distance;
                at = i;
            }
        }
        if (at >= 0 && farthest > limit) {
            keep[at] = true;
            spans.append({first, at});
            spans.append({at, last});
        }
    }
    qsizetype out = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (keep.at(i))
            points[out++] = points.at(i);
    }
    points.resize(out);
}

// Points of a line thinned together: a chunk's ends are always kept, so a line that grows thins
// again only from its last chunk on.
constexpr qsizetype chunkPoints = 128;

bool sameLook(const MapPolyline &a, const MapPolyline &b)
{
    return a.color == b.color && a.width == b.width && a.cap == b.cap && a.join == b.join
           && a.simplificationTolerance == b.simplificationTolerance;
}

bool sameLine(const MapPolyline &a, const MapPolyline &b)
{
    return sameLook(a, b) && a.points == b.points;
}

// Whether `next` is `now` with points added at its end.
bool extends(const MapPolyline &now, const MapPolyline &next)
{
    return sameLook(now, next) && next.points.size() > now.points.size()
           && std::equal(now.points.cbegin(), now.points.cend(), next.points.cbegin());
}

// The world box of a line's points without projecting each: the projection keeps the order of
// longitudes and (reversed) of latitudes, so the box is the projection of the extremes.
QRectF lineWorldBounds(const QList<LatLng> &points)
{
    double south = INFINITY, north = -INFINITY, west = INFINITY, east = -INFINITY;
    for (const LatLng &point : points) {
        south = std::min(south, point.latitude);
        north = std::max(north, point.latitude);
        west = std::min(west, point.longitude);
        east = std::max(east, point.longitude);
    }
    return QRectF(WebMercator::project({north, west}), WebMercator::project({south, east}));
}

QRectF scaledRect(const QRectF &world, double scale)
{
    return QRectF(world.topLeft() * scale, world.bottomRight() * scale);
}

// Device-pixel snapping of an unturned offset, as the tiles do it.
double snapped(double offset, double devicePixelRatio)
{
    return std::round(offset * devicePixelRatio) / devicePixelRatio;
}

} // namespace


bool MapLineLayer::setLines(const QList<MapPolyline> &lines)
{
    if (continues(lines))
        return grow(lines);
    if (m_lines.isEmpty() && std::none_of(lines.cbegin(), lines.cend(), [](const MapPolyline &line) {
            return line.points.size() >= 2 && line.width > 0;
        }))
        return false;
    // Lines that come again, in the same order, keep their points and their blocks: a route
    // drawn in runs changes only the run the driver is in from one fix to the next. Only the
    // blocks that a line gone or new crosses are stroked again.
    QList<Line> before = std::exchange(m_lines, {});
    QVarLengthArray<const MapPolyline *, 64> drawn;
    for (const MapPolyline &polyline : lines) {
        if (polyline.points.size() >= 2 && polyline.width > 0)
            drawn.append(&polyline);
    }
    // The lines at the end that stay (a route's runs ahead of the driver, however many runs
    // behind it went), then, from the start, lines that stay or grew among the rest; a line is
    // looked for among the few after the last one kept.
    qsizetype sameEnd = 0;
    while (sameEnd < drawn.size() && sameEnd < before.size()
           && sameLine(*drawn.at(drawn.size() - 1 - sameEnd), before.at(before.size() - 1 - sameEnd).style))
        ++sameEnd;
    const qsizetype headBefore = before.size() - sameEnd;
    constexpr qsizetype nearby = 8;
    const auto findLine = [&](const MapPolyline &polyline, qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < std::min(from + nearby, headBefore); ++i) {
            if (sameLine(before.at(i).style, polyline))
                return i;
        }
        return -1;
    };
    QList<bool> keptBefore(before.size(), false);
    QList<std::pair<QRectF, double>> changed;   // world boxes of the lines gone or new, and their widths
    qsizetype next = 0;   // kept lines keep their order: a match lies after the last one
    m_lines.reserve(drawn.size());
    for (qsizetype d = 0; d < drawn.size(); ++d) {
        if (d >= drawn.size() - sameEnd) {
            const qsizetype at = headBefore + (d - (drawn.size() - sameEnd));
            keptBefore[at] = true;
            m_lines.append(std::move(before[at]));
            continue;
        }
        const MapPolyline &polyline = *drawn.at(d);
        if (const qsizetype found = findLine(polyline, next); found >= 0) {
            next = found + 1;
            keptBefore[found] = true;
            m_lines.append(std::move(before[found]));
            continue;
        }
        // The next line of the last ones with points added at its end (the part already driven).
        if (next < headBefore && extends(before.at(next).style, polyline)) {
            keptBefore[next] = true;
            m_lines.append(std::move(before[next]));
            ++next;
            growLine(m_lines.last(), polyline);
            continue;
        }
        Line line;
        line.style = polyline;
        line.worldBounds = lineWorldBounds(polyline.points);
        changed.append({line.worldBounds, line.style.width});
        m_lines.append(std::move(line));
    }
    if (std::none_of(keptBefore.cbegin(), keptBefore.cend(), [](bool kept) { return kept; }) || m_blocks.isEmpty()) {
        m_blocks.clear();
        m_blocksStroked = 0;
        m_fresh = true;
        return true;
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!keptBefore.at(i))
            changed.append({before.at(i).worldBounds, before.at(i).style.width});
    }
    const double blocksScale = WebMercator::scaleAt(m_blocksZoom);
    for (const auto &[box, width] : std::as_const(changed))
        dropBlocks(scaledRect(box, blocksScale), width + 1);
    return true;
}

void MapLineLayer::dropBlocks(const QRectF &area, double margin)
{
    const int left = int(std::floor((area.left() - margin) / blockSide));
    const int right = int(std::floor((area.right() + margin) / blockSide));
    const int top = int(std::floor((area.top() - margin) / blockSide));
    const int bottom = int(std::floor((area.bottom() + margin) / blockSide));
    // A long line's box holds many more places than there are blocks kept.
    if (double(right - left + 1) * double(bottom - top + 1) > double(m_blocks.size())) {
        for (auto it = m_blocks.begin(); it != m_blocks.end();) {
            const QPoint p = it.key();
            if (p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom)
                it = m_blocks.erase(it);
            else
                ++it;
        }
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x)
            m_blocks.remove(QPoint(x, y));
    }
}

bool MapLineLayer::continues(const QList<MapPolyline> &lines) const
{
    if (m_lines.isEmpty() || lines.size() != m_lines.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const MapPolyline &next = lines.at(i);
        const MapPolyline &now = m_lines.at(i).style;
        if (!sameLook(next, now) || next.points.size() < now.points.size()
            || !std::equal(now.points.cbegin(), now.points.cend(), next.points.cbegin()))
            return false;
    }
    return true;
}

bool MapLineLayer::grow(const QList<MapPolyline> &lines)
{
    bool grew = false;
    for (qsizetype i = 0; i < lines.size(); ++i)
        grew = growLine(m_lines[i], lines.at(i)) || grew;
    return grew;
}

bool MapLineLayer::growLine(Line &line, const MapPolyline &next)
{
    const qsizetype before = line.style.points.size();
    line.style = next;
    if (line.style.points.size() == before)
        return false;
    // The last chunk of the shorter line is thinned again with the new points.
    const qsizetype keptChunks = (before - 1) / chunkPoints;
    ensureProjected(line);
    if (line.pixelScale > 0)
        thin(line, line.pixelScale, keptChunks);
    if (m_blocks.isEmpty())
        return true;
    const double blocksScale = WebMercator::scaleAt(m_blocksZoom);
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (qsizetype p = keptChunks * chunkPoints; p < line.world.size(); ++p) {
        const QPointF at = line.world.at(p) * blocksScale;
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    // Blocks are stroked with a margin of the line's width around them.
    dropBlocks(QRectF(QPointF(left, top), QPointF(right, bottom)), line.style.width + 1);
    return true;
}

void MapLineLayer::project(Line &line, qsizetype from)
{
    const QList<LatLng> &points = line.style.points;
    // A line that grows by a few points at a time lets the list grow by its own steps.
    if (from == 0)
        line.world.reserve(points.size());
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    if (from > 0) {
        left = line.worldBounds.left();
        right = line.worldBounds.right();
        top = line.worldBounds.top();
        bottom = line.worldBounds.bottom();
    }
    for (qsizetype i = from; i < points.size(); ++i) {
        const QPointF world = WebMercator::project(points.at(i));
        line.world.append(world);
        left = std::min(left, world.x());
        right = std::max(right, world.x());
        top = std::min(top, world.y());
        bottom = std::max(bottom, world.y());
    }
    if (line.world.size() >= 2)
        line.worldBounds = QRectF(QPointF(left, top), QPointF(right, bottom));
}

void MapLineLayer::thin(Line &line, double scale, qsizetype fromChunk)
{
    if (fromChunk <= 0 || fromChunk > line.chunks.size() || line.pixelScale != scale) {
        fromChunk = 0;
        line.chunks.clear();
        line.pixels.clear();
    } else {
        line.chunks.resize(fromChunk);
        line.pixels.resize(line.chunks.constLast().last + 1);
    }
    line.pixelScale = scale;
    // Points that add nothing visible go: first those within the tolerance of the last kept
    // one, then those within it of the chord around them.
    const double tolerance = std::max(0.0, line.style.simplificationTolerance);
    const qsizetype end = line.world.size() - 1;
    QPolygonF part;
    for (qsizetype begin = fromChunk * chunkPoints; begin < end; begin += chunkPoints) {
        const qsizetype last = std::min(begin + chunkPoints, end);
        part.clear();
        part.append(line.world.at(begin) * scale);
        for (qsizetype i = begin + 1; i <= last; ++i) {
            const QPointF at = line.world.at(i) * scale;
            if (i < last) {
                const QPointF step = at - part.constLast();
                if (std::abs(step.x()) <= tolerance && std::abs(step.y()) <= tolerance)
                    continue;
            }
            part.append(at);
        }
        simplify(part, tolerance);
        Chunk chunk;
        chunk.first = line.pixels.isEmpty() ? 0 : line.pixels.size() - 1;
        line.pixels.append(line.pixels.isEmpty() ? part : part.mid(1));
        chunk.last = line.pixels.size() - 1;
        chunk.bounds = part.boundingRect();
        line.chunks.append(chunk);
    }
}

void MapLineLayer::ensureProjected(Line &line)
{
    if (line.world.size() < line.style.points.size())
        project(line, line.world.size());
}

const MapLineLayer::Line &MapLineLayer::atScale(qsizetype index, double scale)
{
    Line &line = m_lines[index];
    if (line.pixelScale == scale && line.world.size() == line.style.points.size())
        return line;
    // A route's casing and its line run through the same points: the points projected and
    // thinned for one serve the others.
    for (qsizetype i = 0; i < index; ++i) {
        const Line &earlier = m_lines.at(i);
        if (earlier.pixelScale == scale && earlier.world.size() == earlier.style.points.size()
            && earlier.style.simplificationTolerance == line.style.simplificationTolerance
            && earlier.style.points == line.style.points) {
            line.world = earlier.world;
            line.worldBounds = earlier.worldBounds;
            line.pixelScale = scale;
            line.pixels = earlier.pixels;
            line.chunks = earlier.chunks;
            return line;
        }
    }
    ensureProjected(line);
    if (line.pixelScale != scale)
        thin(line, scale, 0);
    return line;
}

void MapLineLayer::paint(QPainter &painter, const MapCamera &camera, double devicePixelRatio)
{
    if (m_lines.isEmpty())
        return;
    // Lines that change every frame (a route drawing itself) are not worth keeping either.
    const bool moving = camera.zoom != m_lastZoom || m_fresh;
    m_lastZoom = camera.zoom;
    m_fresh = false;
    if (moving) {
        m_blocks.clear();
        paintDirect(painter, camera);
    } else {
        paintBlocks(painter, camera, devicePixelRatio);
    }
}

namespace {

// Device rows stroked at a time when the lines are stroked straight onto the view. The raster
// engine covers a filled outline in bands of rows, walking all of the outline's edges for each
// band: a line across the whole view, cut to a band's rows, has a few of its edges walked a few
// times instead of all of them many times.
constexpr double strokeBandRows = 96;   // at a device pixel ratio of 1

} // namespace

void MapLineLayer::strokeWithin(QPainter &painter, double scale, const QTransform &toArea, const QRectF &area, bool inBands)
{
    // Bands are cut in the device's rows, so the painter must not turn or shear them.
    const QTransform device = painter.deviceTransform();
    inBands = inBands && device.type() <= QTransform::TxScale && device.isInvertible();
    const QTransform fromDevice = inBands ? device.inverted() : QTransform();
    const MappedOverlap reaches(toArea);
    for (qsizetype index = 0; index < m_lines.size(); ++index) {
        Line &kept = m_lines[index];
        const double margin = kept.style.width;
        const QRectF within = area.adjusted(-margin, -margin, margin, margin);
        if (!reaches(scaledRect(kept.worldBounds, scale), within))
            continue;
        const Line &line = atScale(index, scale);

        // The stretches that cross the area, each a run of points stroked as one polyline.
        m_runPoints.clear();
        m_runStarts.clear();
        qsizetype runStart = 0;
        const auto flush = [&] {
            if (m_runPoints.size() - runStart >= 2)
                m_runStarts.append(runStart);
            else
                m_runPoints.resize(runStart);
            runStart = m_runPoints.size();
        };
        for (const Chunk &chunk : line.chunks) {
            if (!reaches(chunk.bounds, within)) {
                flush();
                continue;
            }
            QPointF a = toArea.map(line.pixels.at(chunk.first));
            for (qsizetype i = chunk.first + 1; i <= chunk.last; ++i) {
                const QPointF b = toArea.map(line.pixels.at(i));
                if (overlaps(QRectF(a, b).normalized(), within)) {
                    if (m_runPoints.size() == runStart)
                        m_runPoints.append(a);
                    m_runPoints.append(b);
                } else {
                    flush();
                }
                a = b;
            }
        }
        flush();
        if (m_runStarts.isEmpty())
            continue;
        m_runStarts.append(m_runPoints.size());

        painter.setPen(QPen(line.style.color, line.style.width, Qt::SolidLine, line.style.cap, line.style.join));
        painter.setBrush(Qt::NoBrush);
        if (!inBands) {
            for (qsizetype run = 0; run + 1 < m_runStarts.size(); ++run)
                painter.drawPolyline(m_runPoints.constData() + m_runStarts.at(run), int(m_runStarts.at(run + 1) - m_runStarts.at(run)));
            continue;
        }
        // Each band is clipped to its rows and strokes, of every run, the stretches that come
        // near them, all of a run's in one outline: within the band every edge of the whole run
        // that reaches it is there, and the rest, far from it, adds nothing to its coverage, so
        // its pixels are those of the whole run stroked at once.
        const QRectF deviceWithin = device.mapRect(within);
        const double bandRows = std::max(1.0, std::round(strokeBandRows * std::abs(device.m22())));
        const double left = std::floor(deviceWithin.left()) - 1;
        const double width = std::ceil(deviceWithin.right()) + 1 - left;
        // The stretches kept for a band reach this far past its rows: as far as a stroke
        // reaches from its points, and a pixel of antialiasing. That is half its width round
        // a point, a square end's corners a little more; a sharp mitred corner is cut off only
        // at the pen's miter limit (twice the width) past the edges that meet there.
        const bool mitred = line.style.join == Qt::MiterJoin || line.style.join == Qt::SvgMiterJoin;
        const double reach = line.style.width * (mitred ? 0.5 + QPen().miterLimit() : line.style.cap == Qt::SquareCap ? 1 : 0.5) + 1;
        for (double row = std::floor(deviceWithin.top()); row < deviceWithin.bottom(); row += bandRows) {
            const QRectF band = fromDevice.mapRect(QRectF(left, row, width, bandRows));
            const QRectF near(within.left(), band.top() - reach, within.width(), band.height() + 2 * reach);
            bool clipped = false;
            for (qsizetype run = 0; run + 1 < m_runStarts.size(); ++run) {
                const qsizetype first = m_runStarts.at(run);
                const qsizetype end = m_runStarts.at(run + 1);
                m_bandPath.clear();
                qsizetype stretches = 0, stretchFirst = -1, stretchEnd = -1;
                bool open = false;
                for (qsizetype i = first + 1; i < end; ++i) {
                    const QPointF &a = m_runPoints.at(i - 1);
                    const QPointF &b = m_runPoints.at(i);
                    if (!overlaps(QRectF(a, b).normalized(), near)) {
                        open = false;
                        continue;
                    }
                    if (!open) {
                        // The first stretch is only put in the path once a second one comes.
                        if (++stretches == 2) {
                            m_bandPath.moveTo(m_runPoints.at(stretchFirst));
                            for (qsizetype k = stretchFirst + 1; k < stretchEnd; ++k)
                                m_bandPath.lineTo(m_runPoints.at(k));
                        }
                        if (stretches == 1)
                            stretchFirst = i - 1;
                        else
                            m_bandPath.moveTo(a);
                        open = true;
                    }
                    if (stretches == 1)
                        stretchEnd = i + 1;
                    else
                        m_bandPath.lineTo(b);
                }
                if (stretches == 0)
                    continue;
                if (!clipped) {
                    painter.save();
                    painter.setClipRect(band, Qt::IntersectClip);
                    clipped = true;
                }
                if (stretches == 1)
                    painter.drawPolyline(m_runPoints.constData() + stretchFirst, int(stretchEnd - stretchFirst));
                else
                    painter.drawPath(m_bandPath);
            }
            if (clipped)
                painter.restore();
        }
    }
}

bool MapLineLayer::crosses(double scale, const QTransform &toArea, const QRectF &area)
{
    const MappedOverlap reaches(toArea);
    for (qsizetype index = 0; index < m_lines.size(); ++index) {
        const Line &kept = m_lines.at(index);
        const double margin = kept.style.width;
        const QRectF within = area.adjusted(-margin, -margin, margin, margin);
        if (!reaches(scaledRect(kept.worldBounds, scale), within))
            continue;
        const Line &line = atScale(index, scale);
        for (const Chunk &chunk : line.chunks) {
            if (!reaches(chunk.bounds, within))
                continue;
            QPointF previous = toArea.map(line.pixels.at(chunk.first));
            for (qsizetype i = chunk.first + 1; i <= chunk.last; ++i) {
                const QPointF at = toArea.map(line.pixels.at(i));
                if (overlaps(QRectF(previous, at).normalized(), within))
                    return true;
                previous = at;
            }
        }
    }
    return false;
}

void MapLineLayer::paintDirect(QPainter &painter, const MapCamera &camera)
{
    // The lines are kept in the world's pixels at this zoom: what is left is a turn and a shift.
    QTransform toScreen;
    toScreen.translate(camera.viewport.width() / 2, camera.viewport.height() / 2);
    toScreen.rotate(camera.rotation);
    const QPointF center = camera.centerWorld() * camera.scale();
    toScreen.translate(-center.x(), -center.y());
    strokeWithin(painter, camera.scale(), toScreen, QRectF(QPointF(0, 0), camera.viewport), true);
}

MapLineBlock MapLineLayer::renderBlock(const QPoint &block, double scale, double devicePixelRatio)
{
    QTransform toBlock;
    toBlock.translate(-block.x() * blockSide, -block.y() * blockSide);
    const QRectF area(0, 0, blockSide, blockSide);

    // Most blocks of the world hold no line at all: they get no image.
    if (!crosses(scale, toBlock, area))
        return {};

    const int side = int(std::ceil(blockSide * devicePixelRatio));
    QImage image = clearMapImage(side, side);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    strokeWithin(painter, scale, toBlock, area, false);
    painter.end();
    ++m_blocksStroked;
    return {std::move(image), {}};
}

void MapLineLayer::paintBlocks(QPainter &painter, const MapCamera &camera, double devicePixelRatio)
{
    if (camera.zoom != m_blocksZoom || devicePixelRatio != m_blocksRatio) {
        m_blocks.clear();
        m_blocksZoom = camera.zoom;
        m_blocksRatio = devicePixelRatio;
    }
    const double scale = camera.scale();
    const QRectF visible = camera.visibleWorldRect();
    const int left = int(std::floor(visible.left() * scale / blockSide));
    const int right = int(std::floor(visible.right() * scale / blockSide));
    const int top = int(std::floor(visible.top() * scale / blockSide));
    const int bottom = int(std::floor(visible.bottom() * scale / blockSide));
    const QPointF center = camera.centerWorld() * scale;
    const bool turned = camera.rotation != 0;

    painter.save();
    const QTransform upright = painter.worldTransform();
    painter.translate(camera.viewport.width() / 2, camera.viewport.height() / 2);
    if (turned) {
        painter.rotate(camera.rotation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // Every block is drawn with the same offset, so their edges meet exactly.
    const QPointF origin(-center.x(), -center.y());
    const QPointF half(camera.viewport.width() / 2, camera.viewport.height() / 2);
    QList<MapLineBlockPlaced> placed;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QPoint block(x, y);
            auto found = m_blocks.find(block);
            if (found == m_blocks.end())
                found = m_blocks.insert(block, renderBlock(block, scale, devicePixelRatio));
            if (found->isNull())
                continue;
            if (turned)
                findMapLineBlockInk(*found);
            QPointF at = origin + QPointF(x * blockSide, y * blockSide);
            if (!turned)
                at = QPointF(snapped(at.x() + half.x(), devicePixelRatio), snapped(at.y() + half.y(), devicePixelRatio)) - half;
            placed.append({at, *found});
        }
    }
    paintMapLineBlocks(painter, upright, placed);
    painter.restore();

    // A few of the blocks around the view, made now while this frame is cheap.
    int made = 0;
    for (int y = top - 1; y <= bottom + 1 && made < blocksAheadPerFrame; ++y) {
        for (int x = left - 1; x <= right + 1 && made < blocksAheadPerFrame; ++x) {
            const QPoint block(x, y);
            if ((x >= left && x <= right && y >= top && y <= bottom) || m_blocks.contains(block))
                continue;
            MapLineBlock ahead = renderBlock(block, scale, devicePixelRatio);
            made += ahead.isNull() ? 0 : 1;
            m_blocks.insert(block, std::move(ahead));
        }
    }

    // Blocks well out of view go, so a long pan does not pile them up: the stroked ones past
    // twice as many as the view shows, the places no line crosses (an entry each, no picture)
    // past many more. A map panned away and back within that finds its lines stroked, where
    // counting the empty places with the pictures let them go on the way.
    const qsizetype shown = qsizetype(right - left + 1) * (bottom - top + 1);
    qsizetype stroked = 0;
    for (const MapLineBlock &kept : std::as_const(m_blocks))
        stroked += kept.isNull() ? 0 : 1;
    const bool tooManyStroked = stroked > 2 * shown + 16;
    const bool tooManyEmpty = m_blocks.size() - stroked > 8 * shown + 64;
    if (tooManyStroked || tooManyEmpty) {
        for (auto it = m_blocks.begin(); it != m_blocks.end();) {
            const QPoint p = it.key();
            const bool far = p.x() < left - 2 || p.x() > right + 2 || p.y() < top - 2 || p.y() > bottom + 2;
            if (far && (it->isNull() ? tooManyEmpty : tooManyStroked))
                it = m_blocks.erase(it);
            else
                ++it;
        }
    }
}
