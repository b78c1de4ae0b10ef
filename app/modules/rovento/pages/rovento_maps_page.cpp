/*
 * Lays a map, a filter panel, round buttons and a route preview over one another and keeps them in
 * step with one page state. Taps, drags and zoom changes go to the state; its signals come back to
 * rebuild(), which renews pins, panel inputs, route lines and target heights. Two animations carry
 * the shown sheet and map heights to those targets, and layoutLayers() turns the shown heights
 * into geometry. A bid runs through a chain of sheets, from the vehicle over capacity and section
 * to the price, each opening the next through a callback or an awaited result.
 */
#include "modules/rovento/pages/rovento_maps_page.h"

#include "config/map_tiles.h"
#include "core/json/json_fields.h"
#include "deploy_settings.h"
#include "modules/rovento/map/map_panel_rules.h"
#include "modules/rovento/map/map_pin_rules.h"
#include "modules/rovento/pages/accepted_order_marker.h"
#include "modules/rovento/pages/driver_map_markers.h"
#include "modules/rovento/bidding/bid_rules.h"
#include "modules/rovento/pages/auction_sheet.h"
#include "modules/rovento/pages/bid_sheets.h"
#include "modules/rovento/pages/map_cluster_sheet.h"
#include "modules/rovento/pages/map_filter_panel.h"
#include "modules/rovento/pages/map_settings_sheet.h"
#include "platform/haptics.h"
#include "platform/map/map_view.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Where the map looks before the first fix: a deployment's own choice.
const LatLng mapsDefaultCentre{deploy::mapDefaultLatitude, deploy::mapDefaultLongitude};
const QColor mapsLocateBlue{0x00, 0x7A, 0xFF};
constexpr int mapsButtonSide = 48;
constexpr int mapsButtonGap = 10;
constexpr int mapsEdgeMargin = 16;

// A round map button: white with a near-black icon on a light theme, black with a white one
// on a dark theme, over a soft shadow.
class MapRoundButtonFace : public QWidget {
public:
    // Without an icon colour the icon takes the theme's ink, near-black or white; a given colour
    // is kept in both looks.
    MapRoundButtonFace(VelkaroIcon icon, std::optional<QColor> iconColour) : m_icon(icon), m_iconColour(iconColour)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The widget is 56 square for a circle of 48, which leaves room for the shadow. The circle
        // at (4, 3) has 4 free on the left and right, 3 above and 5 below, where the shadow is
        // shifted by 2.
        setFixedSize(mapsButtonSide + 8, mapsButtonSide + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The face is drawn once per mode and pixel ratio, then copied: the buttons stand over
        // the map and are painted again with every frame of a pan or an animation.
        const bool light = AppSettings::instance().isLightMode(this);
        const qreal ratio = devicePixelRatioF();
        // The size is fixed, so only the look and the pixel ratio can make the stored face stale.
        // Moving the window to a screen with another ratio therefore draws it anew.
        if (m_face.isNull() || m_faceLight != light || m_face.devicePixelRatio() != ratio) {
            m_face = QPixmap((QSizeF(size()) * ratio).toSize());
            // At a ratio of 1.5 the pixmap has 84 pixels a side. The ratio is set before the
            // painter opens, so the drawing below can use the widget's own coordinates of 56 a
            // side.
            m_face.setDevicePixelRatio(ratio);
            m_face.fill(Qt::transparent);
            QPainter face(&m_face);
            face.setRenderHint(QPainter::Antialiasing);
            const QRectF circle(4, 3, mapsButtonSide, mapsButtonSide);
            paintBoxShadow(face, circle, mapsButtonSide / 2.0, QColor(0, 0, 0, 45), {0, 2}, 8);
            face.setPen(Qt::NoPen);
            face.setBrush(light ? QColor(Qt::white) : QColor(Qt::black));
            face.drawEllipse(circle);
            const QColor ink = light ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white);
            paintIcon(face, circle, m_icon, 22, m_iconColour.value_or(ink));
            m_faceLight = light;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_face);
    }

private:
    VelkaroIcon m_icon;
    std::optional<QColor> m_iconColour;
    QPixmap m_face;
    bool m_faceLight = false;
};

constexpr VelkaroIcon mapsMyLocationIcon{0xe55c};

} // namespace

RoventoMapsPage::RoventoMapsPage(QWidget *parent, RoventoMapsPageState *state) : AppView(parent)
{
    setObjectName(u"RoventoMapsPage"_s);
    // A state handed in is taken over like one made here: the page becomes its parent and deletes
    // it. All that follows reads m_state, so it must be set first.
    m_state = state ? state : new RoventoMapsPageState(this);
    m_state->setParent(this);

    // The view works on the state's own map controller, so zooming or moving through the state
    // moves this map.
    m_map = new MapView(m_state->_mapController, this);
    // Every gesture but rotation stays on, so the user cannot turn the map.
    m_map->setInteractions(MapView::AllInteractions & ~MapView::Interactions(MapView::Rotate));
    m_map->controller()->setZoomLimits(5, 19);
    m_map->controller()->move(m_state->_currentLocation.value_or(mapsDefaultCentre), 13);
    // Only the zoom is passed on; a pan reaches the state too, with the zoom unchanged.
    connect(m_map->controller(), &MapController::cameraChanged, this,
            [this](const MapCamera &camera, MapCameraChange) { m_state->onCameraChanged(camera.zoom); });
    // A tap on an empty spot rebuilds (the pins take the zoom of the moment) and does nothing else.
    connect(m_map, &MapView::tapped, this, [this] { rebuild(); });
    connect(m_map, &MapView::markerClicked, this, &RoventoMapsPage::markerClicked);

    buildPanel();
    m_buttonColumn = buildButtons();

    // Sheet and map have an animation each because their targets and durations differ. Both write
    // the shown height back on every step, so a new target can start from what is on the screen.
    m_sheetAnimation = new QVariantAnimation(this);
    m_sheetAnimation->setEasingCurve(VelkaroTheme::easeOutCubic());
    connect(m_sheetAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownSheetHeight = value.toDouble();
        layoutLayers();
    });
    m_mapAnimation = new QVariantAnimation(this);
    m_mapAnimation->setEasingCurve(VelkaroTheme::easeOutCubic());
    connect(m_mapAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownMapHeight = value.toDouble();
        layoutLayers();
    });

    connect(m_state, &RoventoMapsPageState::changed, this, &RoventoMapsPage::rebuild);
    connect(m_state, &RoventoMapsPageState::enrichmentFinished, this, &RoventoMapsPage::rebuild);
    connect(m_state, &RoventoMapsPageState::notice, this,
            [this](NotificationType type, const QString &message) { TopNotification::show(this, message, type); });
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RoventoMapsPage::rebuild);
    connect(m_state, &RoventoMapsPageState::splitBidSucceeded, this, &RoventoMapsPage::_showSplitBidSuccessSheet);
    // Has to be built before the first rebuild(), which shows or hides the box and the select
    // button without testing them.
    buildRouteLayer();

    // Starts the shown height at the state's height, so the panel stands in its place from the
    // first layout.
    m_shownSheetHeight = m_state->_sheetHeight;
    rebuild();
    // The pins' faces, glyphs and bodies are loaded on the turns after the page is built, before
    // the market's lists come back, so the frame that first draws its pins only draws them.
    preparePinFacesSoon(std::make_shared<DriverMapMarkers::PinFacePreparation>(devicePixelRatioF()));
}

// Does one piece of the preparation per event-loop turn and queues itself again until
// prepareNext() returns false. The shared pointer carries the progress from turn to turn, and the
// chain ends by itself if the page is destroyed.
void RoventoMapsPage::preparePinFacesSoon(std::shared_ptr<DriverMapMarkers::PinFacePreparation> preparation)
{
    QTimer::singleShot(0, this, [this, preparation = std::move(preparation)]() mutable {
        if (preparation->prepareNext())
            preparePinFacesSoon(std::move(preparation));
    });
}

// Runs again on every language change, so it must hold all the connections of the panel. Those of
// the old panel vanish with it.
void RoventoMapsPage::buildPanel()
{
    m_panel = new MapFilterPanel(this);
    // Height and inset are read when the signal arrives and not when it is connected, so the state
    // reckons with the page's size at that moment.
    connect(m_panel, &MapFilterPanel::filterButtonTapped, this, [this] { m_state->toggleSheet(height(), bottomInset); });
    connect(m_panel, &MapFilterPanel::dragStarted, this, [this] { m_state->startSheetDrag(); });
    connect(m_panel, &MapFilterPanel::dragMoved, this, [this](double dy) { m_state->dragSheet(dy, height(), bottomInset); });
    connect(m_panel, &MapFilterPanel::dragEnded, this, [this] { m_state->endSheetDrag(height(), bottomInset); });
    connect(m_panel, &MapFilterPanel::priceChosen, this, [this](double low, double high) { m_state->setPriceBand(low, high); });
    connect(m_panel, &MapFilterPanel::wagonTypeChosen, this,
            [this](const std::optional<QString> &type) { m_state->setWagonTypeFilter(type); });
    connect(m_panel, &MapFilterPanel::incotermChosen, this,
            [this](const std::optional<QString> &term) { m_state->setIncotermFilter(term); });
}

QWidget *RoventoMapsPage::buildButtons()
{
    auto *column = new QWidget(this);
    column->setObjectName(u"mapButtons"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each face has 8 of empty margin inside its 56, so a spacing of 2 puts the circles 58 apart
    // from top to top, which leaves the wanted gap of 10 between them.
    layout->setSpacing(mapsButtonGap - 8);
    struct MapButton {
        QString name;
        VelkaroIcon icon;
        std::optional<QColor> colour;
        std::function<void()> action;
    };
    // The order of this list is the order on the screen, from top to bottom.
    const QList<MapButton> buttons{
        {u"mapZoomIn"_s, VelkaroIcons::add, std::nullopt, [this] { m_state->_zoomMap(1); }},
        {u"mapZoomOut"_s, VelkaroIcons::remove, std::nullopt, [this] { m_state->_zoomMap(-1); }},
        {u"mapLocate"_s, mapsMyLocationIcon, mapsLocateBlue, [this] { m_state->_showCurrentLocation(); }},
        {u"mapSettings"_s, VelkaroIcons::settings, std::nullopt, [this] { _showSettingsModal(); }},
    };
    for (const MapButton &button : buttons) {
        auto *tap = new VelkaroTap(new MapRoundButtonFace(button.icon, button.colour), column);
        tap->setObjectName(button.name);
        tap->setPressScale(0.97);
        tap->setPressDuration(VelkaroTheme::pressDuration);
        tap->setOnTap(button.action);   // the tap gives the light pulse
        layout->addWidget(tap);
        m_buttons << tap;
    }
    column->adjustSize();
    return column;
}

// The one place where the state is brought to the screen; it may run at any time and as often as
// needed. The lists are filtered once and serve both the pins and the panel's counts, so the two
// cannot disagree.
void RoventoMapsPage::rebuild()
{
    const bool light = AppSettings::instance().isLightMode(this);
    // The map's base changes only with the look. Other rebuilds leave the tile source alone.
    if (m_builtLight != light)
        _buildFullScreenMapBase(light);
    const RoventoMapsPageState::FilteredLists lists = m_state->filteredLists();
    m_map->setMarkers(markersFor(lists, light));

    const RoventoMapsPageState::SheetCounts counts = RoventoMapsPageState::sheetCounts(lists.orders);
    m_panel->setInputs({counts.available, counts.active, m_state->_isSheetExpanded, m_state->_minPrice, m_state->_maxPrice,
                        m_state->_selectedWagonType, m_state->_selectedIncoterm});
    // While a route is previewed the panel gives way; it comes back as it was.
    m_panel->setVisible(!m_state->isRoutePreviewed());
    m_map->setPolylines(m_state->_buildTrafficAwarePolylines());
    updateRouteLayer();
    // Comes last because it ends in layoutLayers(), which reads the route box's size hint and so
    // needs the box's new texts.
    followSheetHeight();
}

void RoventoMapsPage::_buildFullScreenMapBase(bool light)
{
    m_builtLight = light;
    m_map->setObjectName(light ? u"fullscreen_map_light"_s : u"fullscreen_map_dark"_s);
    // No bright flash under the dark tiles while they load.
    m_map->setBackgroundColor(light ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x1C, 0x1C, 0x1E));
    m_map->setTileSource(MapTiles::standardSource(light ? MapTileStyle::Light : MapTileStyle::Dark, HighDensityTiles::DeeperZoom));
}

// Makes the marker of a single order as a live widget that handles its own taps, unlike auction
// and cluster pins, whose clicks come through markerClicked().
MapMarker RoventoMapsPage::orderPinMarker(const MapOrder &order, const LatLng &point, bool light)
{
    const QString id = MapPins::orderIdText(order);
    // An order without a status counts as available. With the id text 42 it gets the key
    // marker_42_available, and once its status is accepted the key marker_42_accepted.
    const QString status = Json::string(order, {u"acceptance_status"}).value_or(u"available"_s);
    MapMarker marker;
    // A new status is a new pin: its refusal state starts afresh.
    marker.key = u"marker_"_s + id + u'_' + status;
    marker.point = point;
    marker.size = DriverMapMarkers::orderPinSize;
    marker.createWidget = [this, order, light, id, status](QWidget *parent) -> QWidget * {
        auto *pin = new AcceptedOrderMarkerWithDenial(order, light, [this, order] { orderPinTapped(order); }, parent);
        pin->setObjectName(u"gesture_"_s + id + u'_' + status);
        return pin;
    };
    // The lambdas hold copies of the order. A pin that is kept needs both the order and the tap
    // action replaced, or a tap would go on opening the order as it was when the pin was made.
    marker.update = [this, order, light](QWidget *widget) {
        if (auto *pin = qobject_cast<AcceptedOrderMarkerWithDenial *>(widget)) {
            pin->setOrder(order, light);
            pin->setOnTap([this, order] { orderPinTapped(order); });
        }
    };
    return marker;
}

// The number of route points decides what the map shows: two or more give the route's markers
// alone, one gives none, and none gives the auctions, clusters, orders and the driver's position.
QList<MapMarker> RoventoMapsPage::markersFor(const RoventoMapsPageState::FilteredLists &lists, bool light)
{
    QList<MapMarker> markers;
    // Emptied before the early returns, so no pin of an earlier build can be found by its key
    // while a route is shown.
    m_pinsByKey.clear();
    const QList<LatLng> &route = m_state->_routePoints;
    if (route.size() > 1) {
        markers << DriverMapMarkers::routeStart(route.first());
        // The pickup is marked only if both coordinates can be read, under either the short or the
        // long name. Otherwise the route keeps just its two ends.
        if (m_state->_routeInfo) {
            const QJsonObject pickup = m_state->_routeInfo->value(u"pickupLocation").toObject();
            const auto lat = Json::number(pickup, {u"lat", u"latitude"});
            const auto lng = Json::number(pickup, {u"lng", u"longitude"});
            if (lat && lng)
                markers << DriverMapMarkers::routePickup({*lat, *lng});
        }
        markers << DriverMapMarkers::routeEnd(route.last());
        return markers;
    }
    if (route.size() == 1)
        return markers;

    for (const RoventoMapsPageState::MapPin &pin : m_state->_buildClusteredMarkers(lists)) {
        MapMarker marker;
        switch (pin.kind) {
        case RoventoMapsPageState::MapPin::Kind::Auction: {
            // The countdown is turned into text here, so an auction pin shows the remaining time
            // as of the latest rebuild.
            const QString countdown = RoventoMapsPageState::_formatCountdown(m_state->_getAuctionRemainingTime(pin.auction));
            marker = DriverMapMarkers::auctionPin(Json::text(pin.auction.fields(), {u"id"}).value_or(QString()), pin.point,
                                                  MapPins::auctionPinLook(pin.auction.fields(), countdown));
            break;
        }
        case RoventoMapsPageState::MapPin::Kind::Cluster:
            marker = DriverMapMarkers::clusterPin(pin.cluster, pin.point, MapPins::clusterPinLook(pin.orders), light);
            break;
        case RoventoMapsPageState::MapPin::Kind::Order:
            // Relies on a pin of this kind holding at least one order.
            marker = orderPinMarker(pin.orders.first(), pin.point, light);
            break;
        }
        // Only pins without a widget are noted for markerClicked(). The entry is made before the
        // marker is moved into the list, while its key can still be read.
        if (!marker.isWidget())
            m_pinsByKey.insert(marker.key, pin);
        markers << std::move(marker);
    }
    // The position dot is not entered in m_pinsByKey, so a click on it finds nothing and has no
    // effect.
    if (m_state->_currentLocation)
        markers << DriverMapMarkers::positionDot(*m_state->_currentLocation);
    return markers;
}

void RoventoMapsPage::markerClicked(const QString &key)
{
    const auto found = m_pinsByKey.constFind(key);
    if (found == m_pinsByKey.cend())
        return;
    // Copied out of the hash, because a rebuild while the sheet is being opened would clear the
    // hash and leave a reference dangling.
    const RoventoMapsPageState::MapPin pin = *found;
    Platform::haptics().mediumImpact();
    if (pin.kind == RoventoMapsPageState::MapPin::Kind::Auction)
        _showAuctionModal(pin.auction, pin.point);
    else
        _showClusterModal(pin.orders);
}

// An order with an auction opens that auction at its pickup point; one without opens the cluster
// sheet with itself as the only row.
void RoventoMapsPage::orderPinTapped(const MapOrder &order)
{
    Platform::haptics().mediumImpact();
    if (const auto auction = m_state->auctionForOrder(order))
        _showAuctionModal(*auction, m_state->_getPickupCoordinatesSync(order));
    else
        _showClusterModal({order});
}

// Unlike a tap on a pin, a row always leads to the auction sheet: an order without an auction is
// turned into a record of the same shape. Record and point are worked out now and copied into the
// timer, so they do not depend on the sheet that is closing.
void RoventoMapsPage::clusterRowTapped(const MapOrder &order)
{
    const std::optional<AuctionRecord> auction = m_state->auctionForOrder(order);
    const LatLng point = m_state->_getPickupCoordinatesSync(order);
    const AuctionRecord record = auction.value_or(AuctionRecord(MapPins::auctionLikeRecord(order)));
    // After the cluster sheet has gone: one sheet at a time.
    QTimer::singleShot(0, this, [this, record, point] { _showAuctionModal(record, point); });
}

void RoventoMapsPage::_showClusterModal(const MapOrderList &orders)
{
    auto *content = new MapClusterSheet(orders, {}, [state = m_state](const MapOrder &order) {
        return state->auctionForOrder(order).has_value();
    });
    QPointer<MapClusterSheet> sheet = content;
    for (QWidget *row : content->rows()) {
        // The cast is not checked at run time, so every row of the sheet must be a VelkaroTap.
        // Rows without a tap action are left as they are.
        auto *tap = static_cast<VelkaroTap *>(row);
        if (!tap->hasTapAction())
            continue;
        // Rows and orders are matched by position, so both lists must keep the same sequence. An
        // index out of range would give an empty order and no crash.
        const MapOrder order = content->orders().value(content->rows().indexOf(row));
        // The sheet is held by a QPointer, since it may already be gone when the action runs. It
        // is closed first, and clusterRowTapped() then waits a turn before opening the next one.
        tap->setOnTap([this, sheet, order] {
            if (sheet)
                VelkaroBottomSheet::close(sheet);
            clusterRowTapped(order);
        });
    }
    SheetOptions options;
    options.maxHeight = 0.75 * (window() ? window()->height() : height());
    VelkaroBottomSheet::show(this, content, options);
}

// The signal goes out before the sheet is prepared, so it is sent even if no sheet follows. The
// returned task is not kept: a QCoro task starts at once and runs on without its handle.
void RoventoMapsPage::_showAuctionModal(const AuctionRecord &auction, const LatLng &point)
{
    emit auctionSheetOpened(auction, point);
    openAuctionSheet(auction, point);
}

// Record and point are taken by value because the coroutine goes on after the caller has returned,
// when references to the caller's objects could be dead.
QCoro::Task<void> RoventoMapsPage::openAuctionSheet(AuctionRecord auction, LatLng point)
{
    QPointer<RoventoMapsPage> self(this);
    QPointer<RoventoMapsPageState> state(m_state);
    const bool light = AppSettings::instance().isLightMode(this);
    std::unique_ptr<AuctionSheetState> prepared = co_await AuctionSheetState::prepare(state, std::move(auction), point, light);
    // Page and state may have been destroyed during the wait, so nothing of either is touched
    // before this test. An empty result ends the opening without a sheet.
    if (!self || !state || !prepared)
        co_return;
    // Copied before `prepared` is moved into the sheet, as the callback for the wagon type still
    // needs the record. The callbacks guard the state and give an empty answer once it is gone.
    const AuctionRecord shown = prepared->record;
    auto *sheet = new AuctionSheet(
        std::move(prepared), [state] { return state ? state->_driverVehicles : QList<VehicleRecord>(); },
        [state, shown] { return state ? state->_resolvedWagonTypeForAuction(shown) : QString(); },
        [state](const AuctionRecord &record, const LatLng &at) {
            if (state)
                state->_showRouteForAuction(record, at);
        });
    SheetOptions options;
    options.maxHeight = window() ? window()->height() : height();
    VelkaroBottomSheet::show(this, sheet, options);
}

// Box and button are children of the page and stand in no layout; layoutLayers() places them. Both
// stay hidden until updateRouteLayer() finds a complete route.
void RoventoMapsPage::buildRouteLayer()
{
    m_routeBox = new QWidget(this);
    m_routeBox->setObjectName(u"routeBox"_s);
    m_routeBox->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_routeBox);
    column->setContentsMargins(16, 12, 16, 12);
    auto *header = new QHBoxLayout();
    header->addWidget(new VelkaroText(localizedText(u"route", u"Route"_s), VelkaroText::inkStyle(16, 800), m_routeBox), 1);
    auto *close = VelkaroButton::icon(VelkaroIcons::close, [this] { m_state->closeRoutePreview(); }, m_routeBox);
    close->setObjectName(u"routeBoxClose"_s);
    header->addWidget(close);
    column->addLayout(header);
    for (int i = 0; i < 4; ++i) {
        auto *line = new VelkaroText(QString(), VelkaroText::inkStyle(i % 2 == 0 ? 13 : 14, i % 2 == 0 ? 500 : 700), m_routeBox);
        line->setElide(true);
        column->addWidget(line);
        m_routeLines << line;
    }
    m_selectRoute = new VelkaroButton(localizedText(u"selectRoute", u"Select Route"_s), [this] {
        Platform::haptics().mediumImpact();
        _onSelectRoute();
    }, this);
    m_selectRoute->setIcon(VelkaroIcons::checkCircle);
    m_selectRoute->setFixedHeight(48);
    m_routeBox->hide();
    m_selectRoute->hide();
}

void RoventoMapsPage::updateRouteLayer()
{
    // All three must hold: the route is switched on, it has points, and its details are there. The
    // return below keeps the empty details from being dereferenced.
    const bool shown = m_state->_isShowingRoute && !m_state->_routePoints.isEmpty() && m_state->_routeInfo;
    m_routeBox->setVisible(shown);
    m_selectRoute->setVisible(shown);
    if (!shown)
        return;
    const QJsonObject &info = *m_state->_routeInfo;
    const AppSettings &settings = AppSettings::instance();
    const auto leg = [&](QLatin1StringView distance, QLatin1StringView duration) {
        return settings.formatDistance(MapRules::toDouble(info.value(distance))) + u" • "_s
            + RoventoMapsPageState::_formatRouteDuration(MapRules::toDouble(info.value(duration)));
    };
    m_routeLines[0]->setText(localizedText(u"you", u"You"_s) + u" → "_s + leg("currentToPickupDistance"_L1, "currentToPickupDuration"_L1));
    m_routeLines[1]->setText(RoutePreviewRules::boxAddress(Json::text(info, {u"pickupAddress"}).value_or(QString())));
    m_routeLines[2]->setText(u"↓ "_s + leg("pickupToDeliveryDistance"_L1, "pickupToDeliveryDuration"_L1));
    m_routeLines[3]->setText(RoutePreviewRules::boxAddress(Json::text(info, {u"deliveryAddress"}).value_or(QString())));
}

// Gives the four lines from top to bottom. They keep the texts of the last route while the box is
// hidden.
QStringList RoventoMapsPage::routeBoxTexts() const
{
    QStringList texts;
    for (const VelkaroText *line : m_routeLines)
        texts << line->text();
    return texts;
}

QCoro::Task<void> RoventoMapsPage::_onSelectRoute()
{
    QPointer<RoventoMapsPage> self(this);
    // Waits until the vehicle has been chosen. If that ends with false, or the page is gone by
    // then, the chain stops here without a message.
    const bool ready = co_await m_state->_showVehicleSelectionModal();
    if (!self || !ready)
        co_return;
    _showVehicleCapacityConfirmation();
}

// Leads on to the price through the first callback or to the choice of a section through the
// second. The section sheet comes back here, so the driver can go round as often as needed.
void RoventoMapsPage::_showVehicleCapacityConfirmation()
{
    QPointer<RoventoMapsPage> self(this);
    auto *sheet = new CapacitySheet(m_state, [self] {
        if (self)
            self->_showPriceInputModal();
    }, [self] {
        if (self)
            self->_showSectionSelectionModal();
    });
    SheetOptions options;
    options.maxHeight = 0.75 * (window() ? window()->height() : height());
    VelkaroBottomSheet::show(this, sheet, options);
}

void RoventoMapsPage::_showSectionSelectionModal()
{
    // A section belongs to a vehicle, so without a chosen one no sheet opens.
    if (!m_state->_selectedVehicleId)
        return;
    QPointer<RoventoMapsPage> self(this);
    auto *sheet = new SectionSheet(m_state, [self](int index) {
        if (!self)
            return;
        // The section is stored before the capacity sheet is made again, so that sheet is built on
        // the new choice.
        self->m_state->selectSection(index);
        self->_showVehicleCapacityConfirmation();
    });
    SheetOptions options;
    options.maxHeight = 0.6 * (window() ? window()->height() : height());
    VelkaroBottomSheet::show(this, sheet, options);
}

void RoventoMapsPage::_showPriceInputModal()
{
    // The submit action needs only the state, so it guards that and not the page.
    QPointer<RoventoMapsPageState> state(m_state);
    PriceInputSheet::Inputs inputs;
    // Without route details the way to the pickup counts as 0 km. The sheet gets these inputs as
    // they are now; later changes of the state do not reach it.
    inputs.currentToPickupKm = m_state->_routeInfo ? MapRules::toDouble(m_state->_routeInfo->value(u"currentToPickupDistance")) : 0;
    inputs.pickupToDeliveryKm = m_state->_pickupToDeliveryKm;
    inputs.requiresCleaningCertificate =
        m_state->_selectedAuction && BidRules::requiresCleaningCertificate(*m_state->_selectedAuction);
    inputs.initialPriceMode = m_state->_priceMode;
    inputs.onSubmit = [state](qint64 priceCents, qint64 cleaningCents, const QString &mode) {
        if (state)
            state->_onPriceSubmitted(priceCents, cleaningCents, mode);
    };
    SheetOptions options;
    // The height depends on whether a cleaning certificate is needed, and is worked out before the
    // inputs are moved into the sheet.
    options.maxHeight = BidRules::priceSheetHeightFactor(inputs.requiresCleaningCertificate) * (window() ? window()->height() : height());
    VelkaroBottomSheet::show(this, new PriceInputSheet(std::move(inputs)), options);
}

void RoventoMapsPage::_showSplitBidSuccessSheet(const RoventoMapsPageState::SplitBid &bid)
{
    SheetOptions options;
    options.maxHeight = 0.52 * (window() ? window()->height() : height());
    VelkaroBottomSheet::show(this, new SplitBidSheet(bid), options);
}

void RoventoMapsPage::_showSettingsModal()
{
    QPointer<RoventoMapsPage> guard = this;
    auto *sheet = new MapSettingsSheet(m_state->_searchRadiusKm, [guard](const MapPanel::RadiusDraft &draft) {
        if (!guard)
            return;
        guard->m_state->applySearchRadius(MapPanel::appliedRadius(draft));
        // The text is made now because the draft is only a reference that need not live until the
        // timer fires. The page is the timer's context, so no banner comes after it is gone.
        const QString banner = MapPanel::appliedBannerText(draft);
        QTimer::singleShot(VelkaroTheme::animationMs(100ms), guard, [guard, banner] {
            if (guard)
                TopNotification::success(guard, banner);
        });
    });
    VelkaroBottomSheet::show(this, sheet);
}

// Compares the shown heights with the state's targets and moves them there. It may be called on
// every rebuild, since an animation already on its way to the same target is left running.
void RoventoMapsPage::followSheetHeight()
{
    const double sheetTarget = m_state->_sheetHeight;
    const double mapTarget = MapPanel::mapHeight(height(), bottomInset, m_state->_sheetHeight, m_state->_isSheetExpanded);
    const auto follow = [this](QVariantAnimation *animation, double &shown, double target, std::chrono::milliseconds period,
                               bool jump) {
        // While jumping or hidden there is nothing to animate, so the height is taken over at
        // once.
        if (jump || !isVisible()) {
            animation->stop();
            shown = target;
            return;
        }
        if (animation->state() == QAbstractAnimation::Running && animation->endValue().toDouble() == target)
            return;
        if (animation->state() != QAbstractAnimation::Running && shown == target)
            return;
        // Starts from the height on the screen and not from the old target. If the sheet is going
        // from 120 to 400 and the target becomes 300 as it passes 250, it goes on from 250 to 300
        // without a leap.
        animation->stop();
        animation->setDuration(VelkaroTheme::animationMs(period));
        animation->setStartValue(shown);
        animation->setEndValue(target);
        animation->start();
    };
    // While dragged the panel tracks the pointer without animation.
    follow(m_sheetAnimation, m_shownSheetHeight, sheetTarget, 340ms, m_state->_isSheetDragging);
    // The map does not jump during a drag; while the page is visible it reaches a new height by
    // animation.
    follow(m_mapAnimation, m_shownMapHeight, mapTarget, 300ms, false);
    // Needed for the jumps, which change the shown height without any animation step to trigger a
    // layout.
    layoutLayers();
}

void RoventoMapsPage::layoutLayers()
{
    const int w = width();
    const int h = height();
    // Kept between 0 and the page's height, so a shown height from before the window shrank cannot
    // push the map past the lower edge.
    m_map->setGeometry(0, 0, w, int(std::round(std::clamp(m_shownMapHeight, 0.0, double(h)))));
    const int sheet = int(std::round(m_shownSheetHeight));
    m_panel->setGeometry(0, h - sheet, w, sheet);
    const QSize buttons = m_buttonColumn->sizeHint();
    // In a page 800 high with a sheet of 200 the column ends at 584. The 4 added to the left edge
    // make up for the empty margin of the faces, so the circles themselves stand 16 from the right
    // edge.
    m_buttonColumn->setGeometry(w - mapsEdgeMargin - buttons.width() + 4, h - sheet - mapsEdgeMargin - buttons.height(),
                                buttons.width(), buttons.height());
    if (m_routeBox) {
        const int boxHeight = m_routeBox->sizeHint().height();
        m_routeBox->setGeometry(mapsEdgeMargin, mapsEdgeMargin, w - 2 * mapsEdgeMargin, boxHeight);
        m_selectRoute->setGeometry(mapsEdgeMargin, h - mapsEdgeMargin - 48, w - 2 * mapsEdgeMargin, 48);
        m_routeBox->raise();
        m_selectRoute->raise();
    }
    // The stacking is set anew on every layout, because a panel rebuilt for another language is
    // created on top of everything. The map ends at the bottom and the buttons at the top, with
    // the route box and its button above the panel.
    m_map->lower();
    m_buttonColumn->raise();
}

// Lets the state settle the sheet's height once per event-loop turn, however many resizes arrive
// in it. The height is read when the timer fires, so the last size counts.
void RoventoMapsPage::scheduleSettle()
{
    if (m_settleQueued)
        return;
    m_settleQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so a resize caused by the settling can queue another round.
        m_settleQueued = false;
        m_state->settleSheetHeight(height(), bottomInset);
    });
}

void RoventoMapsPage::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    // The map takes its new height at once and its animation stops, so it follows the window's
    // edge. The sheet's height is left to the settling on the next turn.
    m_shownMapHeight = MapPanel::mapHeight(height(), bottomInset, m_state->_sheetHeight, m_state->_isSheetExpanded);
    m_mapAnimation->stop();
    layoutLayers();
    scheduleSettle();
}

void RoventoMapsPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // A show and a resize in the same turn still give one settling, thanks to the queued flag.
    scheduleSettle();
}

void RoventoMapsPage::retranslate()
{
    // The panel's labels (counts' captions, section titles, chips) are made in the new language.
    m_panel->hide();
    // Deletion waits for the event loop, in case a signal of the old panel is still being handled.
    // The panel was hidden first so that it does not show beside the new one until then.
    m_panel->deleteLater();
    buildPanel();
    // A widget added to a page that is already visible stays hidden until it is shown. The rebuild
    // comes after this because it has the last word and hides the panel again during a route
    // preview.
    m_panel->show();
    rebuild();
    m_buttonColumn->raise();
}

void RoventoMapsPage::appearanceChanged()
{
    rebuild();
}
