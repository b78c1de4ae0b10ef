// The state of the driver's map page: the open orders, the active auctions and the driver's own
// accepted orders, what the map derives from them (filtered orders, merged and filtered
// auctions, points, prices, required vehicle types, countdowns), the camera's controller, the
// filter values, the route preview and the bidding choice.
//
// It loads when created (on the next turn of the event loop, so whoever made the state is
// listening by then): position, open orders, accepted orders, auctions and vehicles, each on
// its own, then the payout check. Once that check has answered, two 30 s timers run: one
// refreshes the position, the other the auctions, the open orders and the accepted orders.
// A failed load prints one line and keeps what it had (orders, acceptances, vehicles), except
// the auctions, which a failed load empties; a failed position fix keeps the last position.
//
// The accepted orders are process-wide (`_acceptedOrders`): a new page starts with what an
// earlier one loaded. Every request names the driver by an encoded path segment; without one
// nothing is sent. Nothing is applied, no timer acts, once the state is gone.
//
// The derived lists are never stored: every call computes them from the current fields, so the
// map and the filter panel always agree with the filter values.
#pragma once

#include "modules/rovento/bidding/capacity_rules.h"
#include "modules/rovento/bidding/route_preview_rules.h"
#include "modules/rovento/map/load_units.h"
#include "modules/rovento/map/map_panel_rules.h"
#include "modules/rovento/map/map_rules.h"
#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/records/vehicle_record.h"
#include "platform/geo.h"
#include "platform/map/map_layers.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QEasingCurve>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <limits>
#include <optional>

struct HttpResponse;

class MapController;
class SingleFlight;
class QTimer;
class QVariantAnimation;

// An open order or an acceptance as the map reads it: the map as the backend sent it.
using MapOrder = QJsonObject;
using MapOrderList = QList<MapOrder>;
using AuctionList = QList<AuctionRecord>;

class RoventoMapsPageState final : public QObject {
    Q_OBJECT

public:
    enum class StartUp {
        Load,   // the page's start-up: loads, then the timers
        Idle,   // nothing is loaded and no timer runs: tests and benchmarks fill the lists
    };
    explicit RoventoMapsPageState(QObject *parent = nullptr, StartUp startUp = StartUp::Load);
    ~RoventoMapsPageState() override;

    // --- the fields, in the order of the page's contract --------------------------------------
    MapOrderList _orders;                          // open orders that have items
    MapController *_mapController = nullptr;       // owned; zoom limits 5 to 19
    std::optional<LatLng> _currentLocation;
    double _searchRadiusKm = 75.0;                 // infinity: "All"
    bool _isMapReady = false;
    double _currentZoom = 13.0;
    int _lastClusterCount = 0;
    QList<MapPolyline> _cachedPolylines;
    std::optional<double> _cachedAnimationValue;
    QList<LatLng> _cachedRoutePoints;
    QTimer *_locationTimer = nullptr;              // made once the payout check answered
    QList<LatLng> _routePoints;
    QVariantAnimation *_routeAnimationController = nullptr;
    std::optional<QEasingCurve> _routeAnimation;
    std::optional<QJsonObject> _routeInfo;
    bool _isShowingRoute = false;
    bool _lastIsLightMode = true;
    bool _isSheetExpanded = false;
    bool _isSheetDragging = false;
    double _sheetHeight = 110;                     // logical pixels
    AuctionList _auctions;
    QTimer *_auctionTimer = nullptr;               // made once the payout check answered
    double _minPrice = 0;
    double _maxPrice = 50000;
    std::optional<QString> _selectedWagonType;     // nothing: every type
    std::optional<QString> _selectedIncoterm;      // nothing: every term
    std::array<int, 10> _priceDistribution{};
    QString _priceMode = QStringLiteral("total");
    std::optional<AuctionRecord> _selectedAuction;
    double _pickupToDeliveryKm = 0;
    QList<VehicleRecord> _driverVehicles;
    bool _isLoadingVehicles = false;
    std::optional<QJsonValue> _selectedVehicleId;
    QList<QJsonObject> _vehicleSections;
    std::optional<int> _selectedSectionIndex;
    // Product id to its pickup point; an entry holding nothing was looked up without one and
    // is never asked for again.
    QHash<qint64, std::optional<LatLng>> _productCoordinates;
    QSet<qint64> _productCoordinateRequests;

    // The driver's acceptances, shared by every map page for the life of the process.
    static MapOrderList _acceptedOrders;

    // The outcome of the payout check: set when the driver has no usable payout account. The
    // map works the same either way.
    bool m_mapsLocked = false;

    // --- start-up and loads ----------------------------------------------------------------------
    QCoro::Task<void> _initializeMapsAccess();
    QCoro::Task<bool> _hasPayoutAccountConfigured();
    QCoro::Task<void> _loadOrders();
    QCoro::Task<void> _loadAuctions();
    QCoro::Task<void> _loadAcceptedOrders();
    QCoro::Task<void> _loadDriverVehicles();
    QCoro::Task<void> _loadVehiclesForUser(QString userName);
    // A failed fix (service off, permission refused, error, time-out) keeps the last position.
    QCoro::Task<void> _getCurrentLocation();
    // The search radius and its "All" setting from the preferences (the settings sheet's).
    QCoro::Task<void> _loadMapSettings();

    // --- camera and route ------------------------------------------------------------------------
    // The locate button: a fix (asked for when there is none), then 100 ms later the camera on
    // it at zoom 15 and a banner; without a fix the warning banner.
    QCoro::Task<void> _showCurrentLocation();
    // The zoom buttons: the present zoom plus `step`, within 1 to 22; nothing before the map
    // has its size.
    void _zoomMap(double step);
    // Drops the previewed route and shows the shell's dock again.
    void _onClearRoute();
    // A route is on screen: the filter panel gives way and the route controls take touches.
    bool isRoutePreviewed() const { return _isShowingRoute && !_routePoints.isEmpty(); }

    // --- orders and auctions on the map ----------------------------------------------------------
    // Open orders merged with the acceptances, then acceptance-only entries; reduced by status,
    // auction, radius, price and type.
    MapOrderList _filteredOrders() const;
    AuctionList _mergedAuctions() const;
    // Running auctions reduced by type, price and delivery term.
    AuctionList _filteredAuctions() const;
    // The first merged auction of the order `orderId` (as text); nothing when none.
    std::optional<AuctionRecord> _getAuctionForOrder(const QJsonValue &orderId) const;
    // Always a point; `approximate` is set for the last fallbacks (not a real place).
    LatLng _getPickupCoordinatesSync(const MapOrder &order, bool *approximate = nullptr) const;
    LatLng _getAuctionCoordinates(const AuctionRecord &auction, bool *approximate = nullptr) const;
    double _getOrderPrice(const MapOrder &order) const;
    double _getAuctionPrice(const AuctionRecord &auction) const;
    QString _getOrderRequiredVehicleType(const MapOrder &order) const;
    QString _resolvedWagonTypeForAuction(const AuctionRecord &auction) const;
    // Never negative; measured against `Platform::clock()`.
    std::chrono::milliseconds _getAuctionRemainingTime(const AuctionRecord &auction) const;
    static QString _formatCountdown(std::chrono::milliseconds remaining);
    QString _getDeliveryAddressFromOrder(const MapOrder &order) const;
    void _calculatePriceDistribution();
    // One product look-up after another, 200 ms apart, each product once per page.
    QCoro::Task<void> _enrichOrdersInBackground(MapOrderList orders);
    QCoro::Task<void> _fetchProductCoordinatesAsync(qint64 productId);
    // A point for an auction's `delivery_address` from the geocoding service; nothing when it
    // has none (the caller keeps its own fallback).
    QCoro::Task<std::optional<LatLng>> _geocodeDeliveryAddress(QJsonObject deliveryAddress);

    // --- vehicles and load units -----------------------------------------------------------------
    std::optional<VehicleRecord> _getMatchingVehicle(const QString &wagonType) const;
    static bool _vehicleMatchesWagonType(const VehicleRecord &vehicle, const QString &wanted);
    static QStringList _keywordsForAuctionWagonType(const QString &wagonType);
    static bool _isVolumeUnit(const QString &unit);
    // In kilograms or cubic metres; nothing for a unit that is not known, which no capacity
    // can be compared with.
    static std::optional<double> _normalizeToBase(const QString &unit, double value);
    // In the user's unit system (`AppSettings::effectiveWeightUnit`).
    static LoadUnits::Quantity _convertWeightToUserUnit(const QString &unit, double value);
    static QString _formatQuantity(double value);

    // --- the route preview (maps_route_preview.cpp) --------------------------------------------------
    // The auction sheet's Show Route: the road from the driver to `pickup` and on to the
    // delivery point, each leg from the routing service; then the lines grow, the camera flies
    // to them and the dock hides. Without a known delivery point only the first leg is drawn,
    // with a warning (the route never ends at a made-up place).
    QCoro::Task<void> _showRouteForAuction(AuctionRecord auction, LatLng pickup);
    // Never fails: a leg the service cannot give is the empty leg.
    QCoro::Task<RoutePreviewRules::RouteLeg> _getRouteWithTrafficFromAPI(LatLng from, LatLng to);
    // 31 frames, 16 ms apart, ease-out; nothing on a map not shown yet. Ends when the page goes.
    QCoro::Task<void> _animateCameraToRoute(QList<LatLng> points);
    void _startRouteDrawingAnimation();
    // The three route lines for the present animation value; rebuilt only when the points or
    // that value changed.
    QList<MapPolyline> _buildTrafficAwarePolylines();
    static bool _listEquals(const QList<LatLng> &a, const QList<LatLng> &b);
    static QString _formatRouteDuration(double minutes);
    // The route box's close button.
    void closeRoutePreview();
    // How many times the lines were built (the benchmark checks that a steady frame builds none).
    int routeLineBuilds() const { return m_routeLineBuilds; }
    static constexpr std::chrono::seconds routeLegTimeout{10};
    static constexpr std::chrono::milliseconds routeDrawingDuration{1500};
    static constexpr std::chrono::milliseconds cameraFrameSpacing{16};
    static constexpr int cameraFrames = 30;
    static inline const QByteArray routePreviewUserAgent = "Penvira Delivery App";

    // --- the vehicle and section choice (maps_vehicle_choice.cpp) ------------------------------------
    // Select Route: vehicles and acceptances reloaded, then the first vehicle that suits the
    // auction and its first section chosen. True when the confirmation sheet may open; false
    // after a banner saying why (no vehicles, none suits) or when the page went.
    QCoro::Task<bool> _showVehicleSelectionModal();
    void _loadVehicleSectionsFromData(const VehicleRecord &vehicle);
    // The check of the chosen section as the confirmation sheet shows it now.
    CapacityRules::Check capacityCheck() const;
    void selectSection(int index);

    // --- the bid (maps_bidding.cpp) ----------------------------------------------------------------
    // What the split-order sheet shows after a bid on a split auction.
    struct SplitBid {
        QString overflowAuctionId;
        QString overflowOrderId;
        QString quantityUnit;
        double bidAmount = 0;
        double overflowQuantity = 0;
    };
    // Posts the bid on `auctionId` (the full `BidRequestRecord`, the signed-in driver's own id
    // and name); true when the backend took it, and then the auctions reload. One bid per
    // auction at a time: a second call while one runs sends nothing and answers false.
    // Without the driver's id or name nothing is sent.
    QCoro::Task<bool> _submitBid(qint64 auctionId, std::optional<double> cleaningCertificatePrice, QString priceMode,
                                 std::optional<int> sectionIndex, std::optional<QString> sectionName,
                                 double bidAmount, std::optional<qint64> vehicleId);
    // The price sheet's Submit: remembers the mode, bids on `_selectedAuction` and tells the
    // outcome (a banner, or `splitBidSucceeded` for a split auction). The route preview ends
    // only when the bid went through.
    QCoro::Task<void> _onPriceSubmitted(qint64 priceCents, qint64 cleaningCents, QString priceMode);
    // A bid is on its way for `auctionId`.
    bool isBidInFlight(qint64 auctionId) const;
    static constexpr std::chrono::seconds bidTimeout{30};

    // --- for tests and benchmarks ----------------------------------------------------------------
    // Replaces the lists as the loads would (the price distribution recounted, no look-up
    // started) and announces the change.
    void setMapData(MapOrderList orders, AuctionList auctions, MapOrderList acceptedOrders);
    // Loads still awaited by every map page, also those already gone: what a test waits for
    // before it ends.
    static int loadsInFlight() { return s_loadsInFlight; }

    static constexpr std::chrono::seconds refreshPeriod{30};
    static constexpr std::chrono::seconds positionTimeLimit{15};
    static constexpr std::chrono::milliseconds productLookupSpacing{200};
    static constexpr std::chrono::seconds productLookupTimeout{10};
    // A load that hangs would hold back every later refresh of its list: each gives up after this.
    static constexpr std::chrono::seconds loadTimeout{30};
    // The preview waits for the search: it must end.
    static constexpr std::chrono::seconds geocodingTimeout{15};

    // --- map view, markers, filters and settings -------------------------------------------------
    // What the marker layer shows, in drawing order: an auction pin per filtered auction, then a
    // cluster pin per group of two or more nearby orders and an order pin per lone order whose
    // auction has no pin of its own. The view turns each into a marker.
    struct MapPin {
        enum class Kind { Auction, Cluster, Order };
        Kind kind = Kind::Order;
        LatLng point;
        AuctionRecord auction;   // Auction
        MapOrderList orders;     // Cluster: its orders in cluster order; Order: the one order
        qsizetype cluster = 0;   // the cluster's place in seed order
    };
    QList<MapPin> _buildClusteredMarkers();
    // One build's filtered lists, both from a single merge (the view builds pins and counts
    // from the same lists).
    struct FilteredLists {
        MapOrderList orders;
        AuctionList auctions;
    };
    FilteredLists filteredLists() const;
    QList<MapPin> _buildClusteredMarkers(const FilteredLists &lists);
    // Clusters of the first 30 `orders` in list order, each within the radius of its seed's
    // pickup at the clustering zoom; the rest get no pin.
    QList<MapOrderList> _clusterOrders(const MapOrderList &orders);
    static double _getClusterDistance(double zoom);
    // 13 until the map's first camera event, and while the controller has no camera yet.
    double clusteringZoom() const;
    // A camera event of the map: the map is ready, and a zoom that moved by more than 0.5 is
    // kept. It changes no pin: those follow at the next rebuild.
    void onCameraChanged(double zoom);
    // The order-pin and cluster-row taps: the order's auction (by `id`, else `order_id`).
    std::optional<AuctionRecord> auctionForOrder(const MapOrder &order) const;

    // The filter panel: its counts over the filtered orders, its height through the button and
    // drags (window height and bottom inset given by the view), and the chips' filter values.
    struct SheetCounts {
        int available = 0;
        int active = 0;
    };
    SheetCounts sheetCounts() const;
    static SheetCounts sheetCounts(const MapOrderList &filteredOrders);
    MapPanel::PanelState sheetState() const;
    void applySheet(const MapPanel::PanelState &panel);
    void toggleSheet(double windowHeight, double bottomInset);
    void startSheetDrag();
    void dragSheet(double dy, double windowHeight, double bottomInset);
    void endSheetDrag(double windowHeight, double bottomInset);
    // After a frame: the first one raises the height to the inset + 110, then it is held within
    // the panel's heights (also after the window changed size).
    void settleSheetHeight(double windowHeight, double bottomInset);
    void setPriceBand(double minPrice, double maxPrice);
    void setWagonTypeFilter(std::optional<QString> wagonType);
    void setIncotermFilter(std::optional<QString> incoterm);

    // The search radius: stored in kilometres, "All" as its own flag that decides alone.
    QCoro::Task<void> _saveMapSettings();
    // The settings sheet's Apply: the radius at once (infinity: "All"), the store in the
    // background.
    void applySearchRadius(double km);

signals:
    // Fields changed: the view redraws.
    void changed();
    // A banner over the page.
    void notice(NotificationType type, const QString &message);
    // The background product look-ups ended and moved pins.
    void enrichmentFinished();
    // A bid on a split auction went through: the view shows the split-order sheet.
    void splitBidSucceeded(const RoventoMapsPageState::SplitBid &bid);

private:
    // A GET of `path` with the stored token and the load time-out; nothing once the state is
    // gone or disposed while it ran.
    QCoro::Task<std::optional<HttpResponse>> getWhileLive(QString path);

    // Counts one load for as long as it runs, whether or not its state lives on.
    class RunningLoad {
    public:
        RunningLoad() { ++s_loadsInFlight; }
        ~RunningLoad() { --s_loadsInFlight; }
        RunningLoad(const RunningLoad &) = delete;
        RunningLoad &operator=(const RunningLoad &) = delete;
    };

    void startLoads();
    void startTimers();
    void locationTick();
    void refreshTick();
    MapRules::Filters currentFilters() const;
    void disposeState();

    SingleFlight *m_bids = nullptr;   // per auction: "bid:<id>"
    int m_routeLineBuilds = 0;
    bool m_tickOrdersRunning = false;
    bool m_tickAcceptancesRunning = false;
    bool m_disposed = false;
    static inline int s_loadsInFlight = 0;
};

Q_DECLARE_METATYPE(RoventoMapsPageState::SplitBid)
