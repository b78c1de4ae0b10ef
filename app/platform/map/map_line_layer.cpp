#include "platform/map/map_line_layer.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

constexpr double pieceSide = 128;   // logical pixels: small, so little empty space is blended
// Pieces just outside the view made ahead per frame, so a pan rarely has to stroke any.
constexpr int piecesAheadPerFrame = 2;

// Like QRectF::intersects, but a line's bounds of no height or width count too.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.right() >= b.left() && a.left() <= b.right() && a.bottom() >= b.top() && a.top() <= b.bottom();
}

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

QTransform worldToScreen(const MapCamera &camera)
{
    QTransform transform;
    transform.translate(camera.viewport.width() / 2, camera.viewport.height() / 2);
    transform.rotate(camera.rotation);
    transform.scale(camera.scale(), camera.scale());
    const QPointF center = camera.centerWorld();
    transform.translate(-center.x(), -center.y());
    return transform;
}

// Device-pixel snapping of an unturned offset, as the tiles do it.
double snapped(double offset, double devicePixelRatio)
{
    return std::round(offset * devicePixelRatio) / devicePixelRatio;
}

} // namespace

void MapLineLayer::setLines(const QList<MapPolyline> &lines)
{
    m_lines.clear();
    m_lines.reserve(lines.size());
    for (const MapPolyline &polyline : lines) {
        Line line{polyline, {}, {}};
        line.world.reserve(polyline.points.size());
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (const LatLng &point : polyline.points) {
            const QPointF world = WebMercator::project(point);
            line.world.append(world);
            left = std::min(left, world.x());
            right = std::max(right, world.x());
            top = std::min(top, world.y());
            bottom = std::max(bottom, world.y());
        }
        if (line.world.size() >= 2 && line.style.width > 0) {
            line.worldBounds = QRectF(QPointF(left, top), QPointF(right, bottom));
            m_lines.append(std::move(line));
        }
    }
    m_pieces.clear();
    m_fresh = true;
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
        m_pieces.clear();
        paintDirect(painter, camera);
    } else {
        paintPieces(painter, camera, devicePixelRatio);
    }
}

void MapLineLayer::strokeWithin(QPainter &painter, const QTransform &toArea, const QRectF &area) const
{
    QPolygonF kept;
    QPolygonF run;
    for (const Line &line : m_lines) {
        const double margin = line.style.width;
        const QRectF within = area.adjusted(-margin, -margin, margin, margin);
        if (!overlaps(toArea.mapRect(line.worldBounds), within))
            continue;

        // Points that add nothing visible go: first those within the tolerance of the last kept
        // one, then those within it of the chord around them.
        const double tolerance = std::max(0.0, line.style.simplificationTolerance);
        kept.clear();
        for (qsizetype i = 0; i < line.world.size(); ++i) {
            const QPointF at = toArea.map(line.world.at(i));
            if (!kept.isEmpty() && i + 1 < line.world.size()) {
                const QPointF step = at - kept.constLast();
                if (std::abs(step.x()) <= tolerance && std::abs(step.y()) <= tolerance)
                    continue;
            }
            kept.append(at);
        }
        simplify(kept, tolerance);

        painter.setPen(QPen(line.style.color, line.style.width, Qt::SolidLine, line.style.cap, line.style.join));
        painter.setBrush(Qt::NoBrush);
        // Only the stretches that cross the area are stroked.
        run.clear();
        for (qsizetype i = 1; i < kept.size(); ++i) {
            const QPointF &a = kept.at(i - 1);
            const QPointF &b = kept.at(i);
            if (overlaps(QRectF(a, b).normalized(), within)) {
                if (run.isEmpty())
                    run.append(a);
                run.append(b);
            } else if (!run.isEmpty()) {
                painter.drawPolyline(run);
                run.clear();
            }
        }
        if (run.size() >= 2)
            painter.drawPolyline(run);
    }
}

bool MapLineLayer::crosses(const QTransform &toArea, const QRectF &area) const
{
    for (const Line &line : m_lines) {
        const double margin = line.style.width;
        const QRectF within = area.adjusted(-margin, -margin, margin, margin);
        if (!overlaps(toArea.mapRect(line.worldBounds), within))
            continue;
        QPointF previous = toArea.map(line.world.first());
        for (qsizetype i = 1; i < line.world.size(); ++i) {
            const QPointF at = toArea.map(line.world.at(i));
            if (overlaps(QRectF(previous, at).normalized(), within))
                return true;
            previous = at;
        }
    }
    return false;
}

void MapLineLayer::paintDirect(QPainter &painter, const MapCamera &camera) const
{
    strokeWithin(painter, worldToScreen(camera), QRectF(QPointF(0, 0), camera.viewport));
}

QImage MapLineLayer::renderPiece(const QPoint &piece, double scale, double devicePixelRatio) const
{
    QTransform toPiece;
    toPiece.translate(-piece.x() * pieceSide, -piece.y() * pieceSide);
    toPiece.scale(scale, scale);
    const QRectF area(0, 0, pieceSide, pieceSide);

    // Most pieces of the world hold no line at all: they get no image.
    if (!crosses(toPiece, area))
        return {};

    const int side = int(std::ceil(pieceSide * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    strokeWithin(painter, toPiece, area);
    return image;
}

void MapLineLayer::paintPieces(QPainter &painter, const MapCamera &camera, double devicePixelRatio)
{
    if (camera.zoom != m_piecesZoom || devicePixelRatio != m_piecesRatio) {
        m_pieces.clear();
        m_piecesZoom = camera.zoom;
        m_piecesRatio = devicePixelRatio;
    }
    const double scale = camera.scale();
    const QRectF visible = camera.visibleWorldRect();
    const int left = int(std::floor(visible.left() * scale / pieceSide));
    const int right = int(std::floor(visible.right() * scale / pieceSide));
    const int top = int(std::floor(visible.top() * scale / pieceSide));
    const int bottom = int(std::floor(visible.bottom() * scale / pieceSide));
    const QPointF center = camera.centerWorld() * scale;
    const bool turned = camera.rotation != 0;

    painter.save();
    painter.translate(camera.viewport.width() / 2, camera.viewport.height() / 2);
    if (turned) {
        painter.rotate(camera.rotation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // Every piece is drawn with the same offset, so their edges meet exactly.
    const QPointF origin(-center.x(), -center.y());
    const QPointF half(camera.viewport.width() / 2, camera.viewport.height() / 2);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QPoint piece(x, y);
            auto found = m_pieces.find(piece);
            if (found == m_pieces.end())
                found = m_pieces.insert(piece, renderPiece(piece, scale, devicePixelRatio));
            if (found->isNull())
                continue;
            QPointF at = origin + QPointF(x * pieceSide, y * pieceSide);
            if (!turned)
                at = QPointF(snapped(at.x() + half.x(), devicePixelRatio), snapped(at.y() + half.y(), devicePixelRatio)) - half;
            painter.drawImage(at, *found);
        }
    }
    painter.restore();

    // A few of the pieces around the view, made now while this frame is cheap.
    int made = 0;
    for (int y = top - 1; y <= bottom + 1 && made < piecesAheadPerFrame; ++y) {
        for (int x = left - 1; x <= right + 1 && made < piecesAheadPerFrame; ++x) {
            const QPoint piece(x, y);
            if ((x >= left && x <= right && y >= top && y <= bottom) || m_pieces.contains(piece))
                continue;
            const QImage image = renderPiece(piece, scale, devicePixelRatio);
            made += image.isNull() ? 0 : 1;
            m_pieces.insert(piece, image);
        }
    }

    // Pieces well out of view go, so a long pan does not pile them up.
    const qsizetype shown = qsizetype(right - left + 1) * (bottom - top + 1);
    if (m_pieces.size() > 2 * shown + 16) {
        for (auto it = m_pieces.begin(); it != m_pieces.end();) {
            const QPoint p = it.key();
            if (p.x() < left - 2 || p.x() > right + 2 || p.y() < top - 2 || p.y() > bottom + 2)
                it = m_pieces.erase(it);
            else
                ++it;
        }
    }
}
