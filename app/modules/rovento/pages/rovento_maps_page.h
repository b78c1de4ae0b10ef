// The driver's map page (page 1 of the driver shell): the full-screen map with its auction,
// cluster and order pins and the driver's position, the filter panel at the bottom, and the
// column of zoom, locate and settings buttons standing just above the panel. All data lives in
// `RoventoMapsPageState`; the page draws it and hands the driver's taps and drags to it. The
// map opens no navigation: a tap on an auction (or an order with one) opens the auction sheet,
// a cluster its list of orders.
//
// The page rebuilds its markers on every change of the state, the theme or the units; moving
// the map alone rebuilds nothing (pins follow a new zoom at the next rebuild).
#pragma once

#include "modules/rovento/map/maps_page_state.h"
#include "shared/appearance/app_view.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <memory>

class MapFilterPanel;
class MapView;
class QVariantAnimation;
class VelkaroButton;
class VelkaroTap;
class VelkaroText;
namespace DriverMapMarkers {
class PinFacePreparation;
}

class RoventoMapsPage final : public AppView {
    Q_OBJECT

public:
    // Without a state the page makes one that loads; tests hand in an idle one (taken over).
    explicit RoventoMapsPage(QWidget *parent = nullptr, RoventoMapsPageState *state = nullptr);

    RoventoMapsPageState *state() const { return m_state; }
    MapView *mapView() const { return m_map; }
    MapFilterPanel *filterPanel() const { return m_panel; }
    // The buttons: zoom in, zoom out, locate, settings.
    QList<VelkaroTap *> mapButtons() const { return m_buttons; }
    // The sheet height as drawn now (it follows the state's with an animation).
    double shownSheetHeight() const { return m_shownSheetHeight; }
    double shownMapHeight() const { return m_shownMapHeight; }
    // No safe area on the desktop: the panel's heights start at 130.
    static constexpr double bottomInset = 0;

    // Taps as the map's pins make them (tests call them too).
    void _showAuctionModal(const AuctionRecord &auction, const LatLng &point);
    void _showClusterModal(const MapOrderList &orders);
    void _showSettingsModal();
    void orderPinTapped(const MapOrder &order);
    void clusterRowTapped(const MapOrder &order);
    // The bid's sheets, in the order the driver meets them.
    QCoro::Task<void> _onSelectRoute();
    void _showVehicleCapacityConfirmation();
    void _showSectionSelectionModal();
    void _showPriceInputModal();
    void _showSplitBidSuccessSheet(const RoventoMapsPageState::SplitBid &bid);
    // The route box and its Select Route button (shown while a route is previewed).
    QWidget *routeBox() const { return m_routeBox; }
    VelkaroButton *selectRouteButton() const { return m_selectRoute; }
    QStringList routeBoxTexts() const;

signals:
    // An auction sheet was asked for this auction at this point (it shows once prepared).
    void auctionSheetOpened(const AuctionRecord &auction, const LatLng &point);

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void _buildFullScreenMapBase(bool light);
    QList<MapMarker> markersFor(const RoventoMapsPageState::FilteredLists &lists, bool light);
    MapMarker orderPinMarker(const MapOrder &order, const LatLng &point, bool light);
    void markerClicked(const QString &key);
    void layoutLayers();
    void followSheetHeight();
    void scheduleSettle();
    // Prepares the pins' next face on the coming idle turn, and so on until all are ready.
    void preparePinFacesSoon(std::shared_ptr<DriverMapMarkers::PinFacePreparation> preparation);
    void buildPanel();
    QWidget *buildButtons();
    QCoro::Task<void> openAuctionSheet(AuctionRecord auction, LatLng point);
    void buildRouteLayer();
    void updateRouteLayer();

    RoventoMapsPageState *m_state = nullptr;
    MapView *m_map = nullptr;
    MapFilterPanel *m_panel = nullptr;
    QWidget *m_buttonColumn = nullptr;
    QList<VelkaroTap *> m_buttons;
    // The painted pins of the last build, by key, for their taps.
    QHash<QString, RoventoMapsPageState::MapPin> m_pinsByKey;
    std::optional<bool> m_builtLight;
    double m_shownSheetHeight = 110;
    double m_shownMapHeight = 0;
    QVariantAnimation *m_sheetAnimation = nullptr;
    QVariantAnimation *m_mapAnimation = nullptr;
    bool m_settleQueued = false;
    QWidget *m_routeBox = nullptr;
    QList<VelkaroText *> m_routeLines;
    VelkaroButton *m_selectRoute = nullptr;
};
