// The view's layers and painting; its input handling is in map_view_input.cpp.
#include "platform/map/map_view.h"

#include "platform/map/map_clear_image.h"
#include "platform/map/map_marker_recording.h"
#include "platform/map/map_tile_loader.h"
#include "shared/widgets/velkaro_paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

// Tiles of these many levels above a missing one stand in for it, enlarged.
constexpr int fallbackLevels = 4;

// The pictures of painted markers first drawn in one frame share a sheet this many device
// pixels wide (wider when a marker is).
constexpr int sheetWidth = 1024;
// Sheets above this many pixels go once less than half of them is kept markers.
constexpr qint64 sparseSheetArea = 256 * 256;
// The faces of markers without a look kept for the lists to come: how many, and the memory of
// the sheets they hold.
constexpr qsizetype mostRecordedFaces = 4096;
constexpr qint64 mostRecordedBytes = 16 * 1024 * 1024;

// Whether `next` draws what `now` drew, with the same picture: a painted marker of the same key,
// size and a non-empty look, or the same image.
bool mapMarkerSameFace(const MapMarker &now, const MapMarker &next)
{
    if (now.key.isEmpty() || now.key != next.key || now.size != next.size || now.isWidget() || next.isWidget())
        return false;
    if (!now.image.isNull() || !next.image.isNull())
        return now.image.cacheKey() == next.image.cacheKey();
    return bool(now.paint) && bool(next.paint) && !now.look.isEmpty() && now.look == next.look;
}

} // namespace

MapView::MapView(MapController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller ? controller : new MapController(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(false);
    connect(m_controller, &MapController::cameraChanged, this, &MapView::cameraChanged);
    setTileLoader(&MapTileLoader::shared());
}

MapView::~MapView()
{
    if (m_loader)
        m_loader->forget(this);
}

void MapView::setTileLoader(MapTileLoader *loader)
{
    if (m_loader) {
        m_loader->forget(this);
        disconnect(m_loader, nullptr, this, nullptr);
    }
    m_loader = loader;
    m_tilesRequested = false;
    m_grid = {};
    connect(m_loader, &MapTileLoader::tileLoaded, this, [this](const QString &url) {
        if (m_gridUrls.contains(url))
            update();
    });
    update();
}

void MapView::setTileSource(const MapTileSource &source)
{
    if (source == m_source)
        return;
    m_source = source;
    m_tileUrls.clear();
    m_grid = {};
    m_gridUrls.clear();
    m_tilesRequested = false;
    update();
}

void MapView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void MapView::setInteractions(Interactions interactions)
{
    m_interactions = interactions;
}

void MapView::setPolylines(const QList<MapPolyline> &lines)
{
    if (m_lineLayer.setLines(lines))
        update();
}

void MapView::setMarkers(const QList<MapMarker> &markers)
{
    QHash<QString, QPointer<QWidget>> previous = std::exchange(m_markerWidgets, {});
    const QList<WidgetSlot> previousSlots = std::exchange(m_widgetSlots, {});
    const QList<MapMarker> before = std::exchange(m_markers, markers);
    const QList<MarkerSprite> beforeSprites = std::exchange(m_sprites, QList<MarkerSprite>(m_markers.size()));

    // The same markers in the same order: the pictures stay, and only those that moved or
    // changed are painted again, where they were and where they are.
    MapCamera camera = m_controller->camera();
    camera.viewport = size();
    bool sameList = before.size() == m_markers.size() && previousSlots.isEmpty();
    QRegion changed;
    // Past a few dozen boxes the region costs more to build than the whole view to paint: each
    // box added is merged with all before it.
    constexpr qsizetype mostChangedBoxes = 64;
    qsizetype changedMarkers = 0;
    for (qsizetype i = 0; sameList && i < m_markers.size(); ++i) {
        const MapMarker &now = before.at(i);
        const MapMarker &next = m_markers.at(i);
        if (next.isWidget() || now.key != next.key) {
            sameList = false;
            break;
        }
        const bool sameFace = mapMarkerSameFace(now, next);
        if (sameFace && !next.paint)
            m_sprites[i] = {};
        else if (sameFace)
            m_sprites[i] = beforeSprites.at(i);
        if (sameFace && now.point == next.point && now.anchor == next.anchor)
            continue;
        if (++changedMarkers > mostChangedBoxes)
            continue;
        // A pixel around each box for the edges' antialiasing.
        changed += markerBox(now, camera).toAlignedRect().adjusted(-1, -1, 1, 1);
        changed += markerBox(next, camera).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    if (sameList) {
        dropSparseSheets();
        if (changedMarkers > mostChangedBoxes)
            update();
        else if (!changed.isEmpty())
            update(changed);
        return;
    }
    // Another list: pictures go with their key where key and face stay.
    QHash<QString, qsizetype> kept;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!before.at(i).key.isEmpty() && !beforeSprites.value(i).isNull())
            kept.insert(before.at(i).key, i);
    }
    for (qsizetype i = 0; i < m_markers.size() && !kept.isEmpty(); ++i) {
        const auto found = kept.constFind(m_markers.at(i).key);
        if (found != kept.constEnd() && mapMarkerSameFace(before.at(*found), m_markers.at(i)))
            m_sprites[i] = beforeSprites.at(*found);
    }
    dropSparseSheets();
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        const MapMarker &marker = m_markers.at(i);
        if (!marker.isWidget())
            continue;
        // A marker keeps its widget while its key stays; one without a key gets a new one.
        QPointer<QWidget> widget = marker.key.isEmpty() ? nullptr : previous.take(marker.key);
        if (widget) {
            if (marker.update)
                marker.update(widget);
        } else {
            widget = marker.createWidget(this);
            if (!widget)
                continue;
            watchMarkerWidget(widget);
            widget->show();
        }
        if (!marker.key.isEmpty())
            m_markerWidgets.insert(marker.key, widget);
        m_widgetSlots.append({i, widget});
    }
    // Gone markers: their widget may be the one whose click brought this list, so it goes later.
    for (const WidgetSlot &slot : previousSlots) {
        const bool kept = std::any_of(m_widgetSlots.cbegin(), m_widgetSlots.cend(),
                                      [&slot](const WidgetSlot &now) { return now.widget == slot.widget; });
        if (slot.widget && !kept) {
            slot.widget->hide();
            slot.widget->deleteLater();
        }
    }
    // Marker widgets stay under any other child of the view (a screen's buttons and banners),
    // later markers above earlier ones.
    for (auto it = m_widgetSlots.crbegin(); it != m_widgetSlots.crend(); ++it)
        it->widget->lower();
    layoutMarkerWidgets();
    paintNewSpritesIfShown(camera);
    update();
}

void MapView::paintNewSpritesIfShown(const MapCamera &camera)
{
    // A shown view paints the pictures of another list's markers in view with the list, so the
    // frame that first shows them only copies them, as every frame after it does: a list of a
    // few hundred painted markers is then drawn once, when it comes, and not inside a frame. (The
    // same list with a few markers changed, as a moving driver's, repaints those with the frame.)
    if (isVisible() && !size().isEmpty())
        paintNewSprites(camera);
}

QString MapView::markerAt(const QPointF &position) const
{
    const qsizetype index = markerIndexAt(m_markers, m_controller->camera(), position);
    return index < 0 ? QString() : m_markers.at(index).key;
}

QWidget *MapView::markerWidget(const QString &key) const
{
    return m_markerWidgets.value(key);
}

void MapView::layoutMarkerWidgets()
{
    const MapCamera &camera = m_controller->camera();
    for (const WidgetSlot &slot : std::as_const(m_widgetSlots)) {
        if (!slot.widget)
            continue;
        const QRectF box = markerBox(m_markers.at(slot.marker), camera);
        const QRect geometry(qRound(box.left()), qRound(box.top()), qCeil(box.width()), qCeil(box.height()));
        if (slot.widget->geometry() != geometry)
            slot.widget->setGeometry(geometry);
        const bool onScreen = geometry.intersects(rect());
        if (slot.widget->isVisibleTo(this) != onScreen)
            slot.widget->setVisible(onScreen);
    }
}

void MapView::cameraChanged(const MapCamera &, MapCameraChange)
{
    layoutMarkerWidgets();
    update();
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_controller->setViewportSize(size());
}

void MapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->setViewportSize(size());
}

QString MapView::urlOf(const TileId &tile) const
{
    const TileId wrapped = TileGrid::wrapped(tile);
    // Levels up to 28 fit the key: 5 bits of level, 1 of resolution, 29 for each of x and y.
    if (wrapped.z < 0 || wrapped.z > 28 || wrapped.y < 0)
        return m_source.tileUrl(wrapped, m_grid.doubleResolution).toString();
    const quint64 key = quint64(wrapped.z) << 59 | quint64(m_grid.doubleResolution ? 1 : 0) << 58
                        | quint64(wrapped.x) << 29 | quint64(wrapped.y);
    if (const auto found = m_tileUrls.constFind(key); found != m_tileUrls.constEnd())
        return *found;
    if (m_tileUrls.size() >= 4096)
        m_tileUrls.clear();
    return *m_tileUrls.insert(key, m_source.tileUrl(wrapped, m_grid.doubleResolution).toString());
}

void MapView::requestTiles()
{
    QList<TileRequest> requests;
    requests.reserve(m_grid.tiles.size());
    QSet<QString> urls;
    m_gridTileUrls.clear();
    m_gridTileUrls.reserve(m_grid.tiles.size());
    for (const TileId &tile : std::as_const(m_grid.tiles)) {
        const QString url = urlOf(tile);
        m_gridTileUrls.append(url);
        if (!urls.contains(url)) {
            urls.insert(url);
            requests.append({url, m_source.userAgent});
        }
    }
    m_gridUrls = std::move(urls);
    m_tilesRequested = true;
    m_loader->want(this, requests);
}

void MapView::paintEvent(QPaintEvent *)
{
    if (m_cornerRadius <= 0) {
        QPainter painter(this);
        paintContent(painter);
        return;
    }
    // Rounded: the map is drawn aside, then laid in through a rounded box, so the corners are
    // smooth over whatever lies beneath.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_roundedFrame.size() != pixels)
        m_roundedFrame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_roundedFrame.fill(Qt::transparent);
    {
        QPainter aside(&m_roundedFrame);
        aside.scale(dpr, dpr);
        paintContent(aside);
    }
    QBrush frame(m_roundedFrame);
    frame.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(frame);
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), m_cornerRadius, m_cornerRadius);
}

void MapView::paintContent(QPainter &painter)
{
    MapCamera camera = m_controller->camera();
    camera.viewport = size();
    if (m_source.urlTemplate.isEmpty())
        painter.fillRect(rect(), m_background);
    else
        paintTiles(painter, camera);
    painter.setRenderHint(QPainter::Antialiasing);
    m_lineLayer.paint(painter, camera, devicePixelRatioF());
    paintMarkers(painter, camera);
}

void MapView::setCornerRadius(qreal radius)
{
    m_cornerRadius = qMax<qreal>(0, radius);
    // Square, the view covers all of itself; rounded, what lies beneath shows at the corners.
    setAttribute(Qt::WA_OpaquePaintEvent, m_cornerRadius == 0);
    if (m_cornerRadius == 0)
        m_roundedFrame = QImage();
    update();
}

void MapView::paintTiles(QPainter &painter, const MapCamera &camera)
{
    const double dpr = devicePixelRatioF();
    TileGrid grid = tileGridFor(camera, m_source, dpr);
    const bool gridChanged = grid.zoom != m_grid.zoom || grid.doubleResolution != m_grid.doubleResolution
        || grid.tiles != m_grid.tiles || !m_tilesRequested;
    m_grid = std::move(grid);
    if (gridChanged)
        requestTiles();

    const double columns = std::exp2(m_grid.zoom);
    const double tileSide = camera.scale() / columns;
    const QPointF center = camera.centerWorld();
    const QPointF half(camera.viewport.width() / 2, camera.viewport.height() / 2);
    const bool turned = std::fmod(camera.rotation, 360.0) != 0;

    QList<QImage> images(m_grid.visibleCount);
    bool complete = true;
    for (qsizetype i = 0; i < m_grid.visibleCount; ++i) {
        images[i] = m_loader->image(m_gridTileUrls.at(i));
        complete = complete && !images.at(i).isNull();
    }
    // A tile the memory cache let go while the view stood still is asked for again.
    if (!complete && !gridChanged)
        requestTiles();
    // Unturned tiles cover the view whole: the background only shows where one is missing.
    if (turned || !complete)
        painter.fillRect(QRectF(QPointF(0, 0), camera.viewport), m_background);

    painter.save();
    painter.translate(half);
    if (turned)
        painter.rotate(camera.rotation);
    // Unturned, tile edges snap to device pixels, and neighbours share each edge: no seams.
    auto edge = [&](double world, double halfExtent) {
        const double offset = world * camera.scale();
        if (turned)
            return offset;
        return std::round((offset + halfExtent) * dpr) / dpr - halfExtent;
    };
    for (qsizetype i = 0; i < m_grid.visibleCount; ++i) {
        const TileId &tile = m_grid.tiles.at(i);
        const double left = edge(tile.x / columns - center.x(), half.x());
        const double right = edge((tile.x + 1) / columns - center.x(), half.x());
        const double top = edge(tile.y / columns - center.y(), half.y());
        const double bottom = edge((tile.y + 1) / columns - center.y(), half.y());
        const QRectF target(QPointF(left, top), QPointF(right, bottom));
        const QImage &image = images.at(i);
        if (image.isNull()) {
            drawFallback(painter, tile, target);
            continue;
        }
        const bool exact = !turned && std::abs(tileSide * dpr - image.width()) < 0.01;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        painter.drawImage(target, image);
    }
    painter.restore();
}

bool MapView::drawFallback(QPainter &painter, const TileId &tile, const QRectF &target)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const TileId wrapped = TileGrid::wrapped(tile);
    for (int up = 1; up <= fallbackLevels && wrapped.z - up >= 0; ++up) {
        const TileId parent{wrapped.z - up, wrapped.x >> up, wrapped.y >> up};
        const QImage image = m_loader->image(urlOf(parent));
        if (image.isNull())
            continue;
        const int parts = 1 << up;
        const double side = double(image.width()) / parts;
        const QRectF source((wrapped.x - (parent.x << up)) * side, (wrapped.y - (parent.y << up)) * side, side, side);
        painter.drawImage(target, image, source);
        return true;
    }
    // Zooming out: the four tiles one level down, where they are at hand.
    bool any = false;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const QImage image = m_loader->image(urlOf({wrapped.z + 1, wrapped.x * 2 + dx, wrapped.y * 2 + dy}));
            if (image.isNull())
                continue;
            const QSizeF quarter = target.size() / 2;
            painter.drawImage(QRectF(target.topLeft() + QPointF(dx * quarter.width(), dy * quarter.height()), quarter), image);
            any = true;
        }
    }
    return any;
}

void MapView::dropSparseSheets()
{
    // A sheet lives while any of its pictures is kept: one that is mostly pictures no longer
    // drawn goes, and its few kept markers are painted again in the next frame's sheet.
    QHash<qint64, qint64> used;
    for (const MarkerSprite &sprite : std::as_const(m_sprites)) {
        if (!sprite.isNull())
            used[sprite.sheet.cacheKey()] += qint64(sprite.cell.width()) * sprite.cell.height();
    }
    for (MarkerSprite &sprite : m_sprites) {
        if (sprite.isNull())
            continue;
        const qint64 area = qint64(sprite.sheet.width()) * sprite.sheet.height();
        if (area > sparseSheetArea && used.value(sprite.sheet.cacheKey()) * 2 < area)
            sprite = {};
    }
}

void MapView::paintSprites(const QList<qsizetype> &markers)
{
    const double ratio = m_spriteRatio;
    // A marker without a look is recorded first: what it drew finds its picture among those
    // made before, or in a neighbour of this frame, and only the faces not yet seen are drawn.
    // Recording is a few commands; drawing is rasterizing each edge of every shape.
    QList<qsizetype> drawn;            // markers that get a cell of their own
    QList<MarkerDrawing> recordings;   // for each of them: what it recorded (none when it has a look)
    QList<QByteArray> faces;           // and its key, empty when it has a look
    QHash<QByteArray, qsizetype> facesInFrame;           // key: position in `drawn`
    QList<std::pair<qsizetype, qsizetype>> sharing;      // marker, position in `drawn` of its face
    // One recorder records them all in turn (each painter begins it anew), so its paint engine
    // is made once; a new face keeps a copy of its commands.
    MarkerRecorder recorder;
    for (const qsizetype index : markers) {
        const MapMarker &marker = m_markers.at(index);
        if (!marker.look.isEmpty()) {
            drawn.append(index);
            recordings.append(MarkerDrawing());
            faces.append(QByteArray());
            continue;
        }
        recorder.record(marker.paint, marker.size, ratio);
        QByteArray face = recorder.face();
        if (const auto kept = m_recordedSprites.constFind(face); kept != m_recordedSprites.constEnd()) {
            m_sprites[index] = *kept;
            continue;
        }
        if (const auto same = facesInFrame.constFind(face); same != facesInFrame.constEnd()) {
            sharing.append({index, *same});
            continue;
        }
        facesInFrame.insert(face, drawn.size());
        drawn.append(index);
        recordings.append(recorder.drawing());
        faces.append(std::move(face));
    }
    if (drawn.isEmpty())
        return;

    // Rows of cells, left to right; a sheet of a few markers is as wide as they are.
    QList<QRect> cells;
    cells.reserve(drawn.size());
    int widest = 1;
    qint64 rowOfAll = 0;
    for (const qsizetype index : drawn) {
        const int cellWidth = (m_markers.at(index).size * ratio).toSize().expandedTo({1, 1}).width();
        widest = std::max(widest, cellWidth);
        rowOfAll += cellWidth;
    }
    const int width = std::max(widest, int(std::min<qint64>(sheetWidth, rowOfAll)));
    int x = 0, y = 0, rowHeight = 0;
    for (const qsizetype index : drawn) {
        const QSize size = (m_markers.at(index).size * ratio).toSize().expandedTo({1, 1});
        if (x + size.width() > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        cells.append(QRect(QPoint(x, y), size));
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    QImage sheet = clearMapImage(width, y + rowHeight);
    sheet.setDevicePixelRatio(ratio);
    // Each row of cells is painted through a picture of just its own lines of the sheet: a clip
    // (a cell, or the box of a marker's words) prepares a span list for every line of the
    // picture it is on the first time something is cut by it. Over a whole sheet of a few
    // hundred markers, each with words cut to their box, that was a tenth of the work of the
    // frame that first drew them, in memory fresh each time.
    for (qsizetype first = 0; first < drawn.size();) {
        const int top = cells.at(first).top();
        qsizetype end = first;
        int bottom = top;
        for (; end < drawn.size() && cells.at(end).top() == top; ++end)
            bottom = std::max(bottom, cells.at(end).bottom() + 1);
        QImage row(sheet.bits() + qsizetype(top) * sheet.bytesPerLine(), sheet.width(), bottom - top, sheet.bytesPerLine(),
                   sheet.format());
        row.setDevicePixelRatio(ratio);
        QPainter painter(&row);
        for (qsizetype i = first; i < end; ++i) {
            const MapMarker &marker = m_markers.at(drawn.at(i));
            const QRect &cell = cells.at(i);
            // Each marker paints as on a picture of its own: a fresh state, at its own origin,
            // nothing beyond its cell.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(QPointF(cell.left(), 0) / ratio);
            painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(cell.size()) / ratio));
            if (faces.at(i).isEmpty())
                marker.paint(painter, QRectF(QPointF(0, 0), marker.size));
            else
                recordings.at(i).play(painter);
            painter.restore();
        }
        first = end;
    }
    // The kept faces hold their sheets: past a bound they all go, and the markers still shown
    // keep theirs through their own pictures.
    if (!facesInFrame.isEmpty()) {
        if (m_recordedSprites.size() + facesInFrame.size() > mostRecordedFaces
            || m_recordedBytes + sheet.sizeInBytes() > mostRecordedBytes) {
            m_recordedSprites.clear();
            m_recordedBytes = 0;
        }
        m_recordedBytes += sheet.sizeInBytes();
    }
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        const MarkerSprite sprite{sheet, cells.at(i)};
        m_sprites[drawn.at(i)] = sprite;
        if (!faces.at(i).isEmpty())
            m_recordedSprites.insert(faces.at(i), sprite);
    }
    for (const auto &[index, face] : std::as_const(sharing))
        m_sprites[index] = m_sprites.at(drawn.at(face));
}

void MapView::paintNewSprites(const MapCamera &camera)
{
    const QRectF view = rect();
    const double ratio = devicePixelRatioF();
    if (m_spriteRatio != ratio) {
        m_sprites.fill({});
        m_recordedSprites.clear();
        m_recordedBytes = 0;
        m_spriteRatio = ratio;
    }
    QList<qsizetype> unpainted;
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        const MapMarker &marker = m_markers.at(i);
        if (!marker.isWidget() && marker.image.isNull() && marker.paint && m_sprites.at(i).isNull()
            && markerBox(marker, camera).intersects(view))
            unpainted.append(i);
    }
    // Painted once into a picture, then only copied while the map moves.
    if (!unpainted.isEmpty())
        paintSprites(unpainted);
}

void MapView::paintMarkers(QPainter &painter, const MapCamera &camera)
{
    const QRectF view = rect();
    paintNewSprites(camera);
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        const MapMarker &marker = m_markers.at(i);
        if (marker.isWidget())
            continue;
        const QRectF box = markerBox(marker, camera);
        if (!box.intersects(view))
            continue;
        if (!marker.image.isNull()) {
            painter.drawPixmap(box, marker.image, marker.image.rect());
        } else if (marker.paint) {
            const MarkerSprite &sprite = m_sprites.at(i);
            painter.drawImage(box.topLeft(), sprite.sheet, QRectF(sprite.cell));
        }
    }
}
