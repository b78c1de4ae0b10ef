// The gallery's map: the map view with a route, painted markers and a live widget marker.
// Its tiles come from the development server when the gallery runs against it; elsewhere
// (and in tests, which reach no outside address) the map shows its background.
#include "shared/widgets/gallery/kit_gallery.h"

#include "config/api_config.h"
#include "config/map_tiles.h"
#include "platform/map/map_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>

namespace {

// Latitude first, then longitude, as in all points of this section. The map opens here and the
// position dot stands on it.
const LatLng centre{52.520008, 13.404954};

// An auction's price label, as a widget of its own that takes taps.
class PriceLabel final : public QWidget {
public:
    // The size is repeated in the auction marker below; the two have to agree for the label to
    // fill its marker.
    explicit PriceLabel(QString price) : m_price(std::move(price)) { setFixedSize(84, 34); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        // The shadow is the same shape as the label, 2 px lower: it spans 2 to 34 and the white
        // one 0 to 32, so a strip of 2 px stays visible below. Both are 32 high, and the radius of
        // 16 rounds the ends completely.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()).adjusted(1, 2, -1, 0), 16, 16);
        painter.setBrush(Qt::white);
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()).adjusted(1, 0, -1, -2), 16, 16);
        QFont font = this->font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The bottom is pulled up by 2 to centre the price in the white shape, not in the widget,
        // which includes the shadow.
        painter.drawText(QRectF(rect()).adjusted(0, 0, 0, -2), Qt::AlignCenter, m_price);
    }

private:
    QString m_price;
};

// The key is fixed, so two dots on one map would share it. In the 22 px box a faint halo fills the
// whole, and the inset of 4 leaves a disc of 14 under a white ring.
MapMarker dot(const LatLng &point)
{
    MapMarker marker;
    marker.key = QStringLiteral("position");
    marker.point = point;
    marker.size = {22, 22};
    marker.paint = [](QPainter &painter, const QRectF &box) {
        painter.setBrush(QColor(0x00, 0x7a, 0xff, 60));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(box);
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, QColor(0x00, 0x7a, 0xff));
        fill.setColorAt(1, QColor(0x00, 0x51, 0xd5));
        painter.setBrush(fill);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(box.adjusted(4, 4, -4, -4));
    };
    return marker;
}

MapMarker cluster(const LatLng &point, int count, bool light)
{
    MapMarker marker;
    marker.key = QStringLiteral("cluster");
    marker.point = point;
    marker.size = {40, 40};
    // Count and theme are copied into the callback, since painting happens after this function has
    // returned. The disc takes the opposite of the theme, black on light and white on dark, and
    // the number the reverse.
    marker.paint = [count, light](QPainter &painter, const QRectF &box) {
        painter.setBrush(light ? Qt::black : Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(light ? Qt::white : Qt::black);
        painter.drawText(box, Qt::AlignCenter, QString::number(count));
    };
    return marker;
}

QWidget *mapSection(bool light)
{
    auto *map = new MapView();
    // Different names let a search by object name tell the light map from the dark one.
    map->setObjectName(light ? QStringLiteral("galleryMapLight") : QStringLiteral("galleryMapDark"));
    map->setFixedHeight(320);
    map->controller()->setZoomLimits(5, 18);
    if (!light)
        map->setBackgroundColor(QColor(0x26, 0x28, 0x2e));   // no bright flash before dark tiles
    // The zoom of 13.4 lies within the limits of 5 and 18 set above, as does the 15 that the price
    // flies to.
    map->controller()->move(centre, 13.4);
    if (ApiConfig::localBackendUrls().contains(ApiConfig::baseUrl()))
        map->setTileSource(MapTiles::standardSource(light ? MapTileStyle::Light : MapTileStyle::Dark));

    const QList<LatLng> route{{52.5030, 13.3300}, {52.5090, 13.3560}, {52.5163, 13.3777}, {52.5186, 13.3930},
                              {52.5200, 13.4050}, {52.5230, 13.4130}, {52.5251, 13.4310}, {52.5290, 13.4600}};
    // One route three times, widest first, so each narrower line leaves an edge of the one before:
    // (7 − 5) / 2 = 1 of white on each side of the black, then (10 − 7) / 2 = 1.5 of shadow at 51
    // of 255, or 20 %.
    map->setPolylines({{route, QColor(0, 0, 0, 51), 10}, {route, Qt::white, 7}, {route, Qt::black, 5}});

    MapMarker auction;
    auction.key = QStringLiteral("auction_1");
    // The last point of the route, written out again here and in the flight below; move all three
    // together.
    auction.point = {52.5290, 13.4600};
    auction.size = {84, 34};
    // 1.15 of the height of 34 is 39.1, about 5 below the label's bottom edge.
    auction.anchor = {0.5, 1.15};   // standing just above the route's end
    // The map pointer is copied, because the tap handler runs long after this function's own
    // variables are gone.
    auction.createWidget = [map](QWidget *parent) -> QWidget * {
        auto *tap = new VelkaroTap(new PriceLabel(QStringLiteral("€1,240")), parent);
        tap->setOnTap([map] {
            map->controller()->animateTo({52.5290, 13.4600}, 15, std::nullopt,
                                         {std::chrono::milliseconds(900), QEasingCurve::InOutCubic, true, {}});
        });
        return tap;
    };
    map->setMarkers({cluster({52.5090, 13.3560}, 7, light), dot(centre), auction});

    return KitGallery::column({map, KitGallery::caption(QStringLiteral("Drag, scroll or pinch; + − and arrow keys; Ctrl+drag turns.")),
                               KitGallery::caption(QStringLiteral("The price is a widget marker: a tap flies to it."))},
                              6);
}

const bool registeredMap = KitGallery::addSection({QStringLiteral("Map view"), 140, mapSection});

} // namespace
