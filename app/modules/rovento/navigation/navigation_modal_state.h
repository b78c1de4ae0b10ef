// The state of the driver's full-screen navigation: one accepted order, or a trip of several
// (`batch_orders`, or an order carrying `additional_orders`). It holds every field of the
// screen, its animation controllers and its map camera, and runs the start-up: the reset, the
// phase a caller handed in, the multi-order set-up, and after the first frame the loading
// chain (waiting settings, saved session, fresh order data, saved session again, phase, first
// fix, route and tracking).
//
// A running trip survives a restart: every save posts the whole session to the backend and
// writes a quick local copy (`quick_navigation_state`); opening the screen again restores the
// local copy and then the backend's session, when it belongs to this order or trip. Old
// sessions are cleared only on a definite answer that none of this order exists: a failed or
// timed-out check, save or refresh never clears a trip or a session.
//
// The driver is named by `_getDriverId` (the stored preferences, never the token's payload);
// without an id nothing is sent. Ids in paths are encoded segments and compare as canonical
// text. No order or session body reaches the console.
//
// Everything runs on the UI thread and on `Platform::clock()`. Each awaited step acts only
// while the state is still mounted; `dispose` stops the timers and the scanner. The members of
// the route and guidance, the layout, Go!/close and tracking, and of the stop workflow, are
// declared here and defined in files of their own.
#pragma once

#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_route_rules.h"
#include "modules/rovento/records/driver_order_record.h"
#include "platform/geo.h"
#include "shared/widgets/top_notification_state.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class MapController;
class QrScanner;
class QTimer;
class QVariantAnimation;
template <typename T>
class DriverValue;

enum class NavigationPhase { toPickup, atPickup, toDelivery, completed, multiOrderPickups, multiOrderDeliveries };
enum class NavigationMode { online, offline };

// "NavigationPhase.toDelivery", "NavigationMode.offline": the forms a saved session carries.
QString navigationPhaseText(NavigationPhase phase);
QString navigationModeText(NavigationMode mode);

class NavigationModalState final : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    // Takes the screen's three fields; `initState` starts the screen.
    NavigationModalState(DriverOrderRef order, Callback onNavigationStarted, Callback onNavigationCompleted,
                         QObject *parent = nullptr);
    ~NavigationModalState() override;

    // --- the screen's fields, fixed at creation -------------------------------------------------
    const DriverOrderRef order;
    const Callback onNavigationStarted;
    const Callback onNavigationCompleted;

    // --- lifecycle ------------------------------------------------------------------------------
    // The start-up up to the first frame; `firstFrameDrawn` goes on from there.
    void initState();
    // The view drew its first frame: the loading chain starts (once).
    void firstFrameDrawn();
    // Follows the settings object the screen shows: one listener, on the newest object.
    void didChangeDependencies(AppSettings *settings);
    void _onAppThemeChanged();
    // Stops timers, the scanner and the animations; nothing acts afterwards.
    void dispose();
    bool mounted() const { return m_mounted; }
    // Requests, saves and clears of every navigation state still running, also of states
    // already gone (tests wait for them).
    static int loadsInFlight();
    // The limit of every request of the screen: a backend that never answers must not keep a
    // start-up, restore or save waiting for ever.
    static std::chrono::milliseconds requestLimit();
    // The start-up after the first frame has run to its end (or stopped with the screen).
    bool startUpFinished() const { return m_startUpFinished; }
    // Runs `step` once the next frame is up, while the state is mounted.
    void afterNextFrame(std::function<void()> step);

    // --- phase, map and route --------------------------------------------------------------------
    NavigationPhase _currentPhase = NavigationPhase::toPickup;
    NavigationMode _navigationMode = NavigationMode::online;
    MapController *_mapController = nullptr;   // owned; made in initState
    std::optional<LatLng> _currentLocation;
    LatLng _pickupLocation;
    LatLng _deliveryLocation;
    QList<LatLng> _routePoints;
    QStringList _routeInstructions;
    QList<QColor> _routeSegmentColors;
    int _currentRoutePointIndex = 0;
    double _currentBearing = 0.0;
    int _currentInstructionIndex = 0;
    bool _isCalculatingRoute = false;
    QString _totalDistance = QStringLiteral("Loading...");
    QString _estimatedArrival = QStringLiteral("Loading...");
    QString _routeDistanceText = QStringLiteral("Loading...");
    QString _routeDurationText = QStringLiteral("Loading...");
    QString _fullRouteDistance = QStringLiteral("Loading...");
    QString _fullRouteDuration = QStringLiteral("Loading...");
    bool _isFetchingRouteMetrics = false;
    bool _routeMetricsLoaded = false;

    // --- orders and batch ------------------------------------------------------------------------
    DriverOrderList _allOrders;
    QList<LatLng> _pickupLocations;
    QList<LatLng> _deliveryLocations;
    int _currentPickupIndex = 0;
    int _currentDeliveryIndex = 0;
    bool _isMultiOrderMode = false;
    DriverOrderList _completedDeliveries;
    std::optional<QString> _multiOrderSessionId;
    DriverOrderRef _currentOrder;
    bool _restoredFromDatabase = false;

    // --- screen flags and guards -----------------------------------------------------------------
    bool _navigationStarted = false;
    bool _showArrivedButton = false;
    bool _showSecurityCode = false;
    int _scannerCountdown = 3;
    bool _showQRScanner = false;
    bool _isPickupSheetOpen = false;
    bool _isDeliverySheetOpen = false;
    QString _selectedMapApp = QStringLiteral("none");
    bool _isClosing = false;
    bool _scanSheetRestoreChecked = false;
    bool _freeTimeExpiredNotified = false;
    QPointer<AppSettings> _appSettings;

    // --- scan flow and security code -------------------------------------------------------------
    QString _scanPhase = QStringLiteral("waiting");   // "waiting", "loading", "done"
    QString _securityCode;
    QrScanner *_scannerController = nullptr;   // owned while set
    bool _isProcessingScan = false;
    QString _scannedCode;
    QString _scanStatusMessage;
    std::unique_ptr<DriverValue<bool>> _scanProcessingNotifier;
    std::unique_ptr<DriverValue<QString>> _scanMessageNotifier;
    Callback _closeScannerSheet;

    // --- stop timers and waiting money ----------------------------------------------------------
    QTimer *_locationTimer = nullptr;
    QTimer *_waitingTimer = nullptr;
    int _waitingFreeMinutes = 15;
    double _waitingRatePerHour = 25.0;
    std::optional<QDateTime> _waitingStartTime;
    int _waitingElapsedSeconds = 0;
    bool _freeTimeWarningShown = false;
    bool _freeTimeExpiredShown = false;
    double _totalWaitingCharges = 0.0;
    bool _isLoadingWaitingSettings = false;
    QTimer *_loadingTimer = nullptr;
    std::optional<QDateTime> _loadingStartTime;
    int _loadingElapsedSeconds = 0;
    std::optional<QDateTime> _sellerCheckInAt;
    std::optional<QDateTime> _sellerCheckOutAt;
    std::optional<QDateTime> _buyerCheckInAt;
    std::optional<QDateTime> _buyerCheckOutAt;
    QTimer *_deliveryPollingTimer = nullptr;
    bool _buyerCheckInHandled = false;
    bool _buyerCheckOutHandled = false;
    bool _isCompletingDelivery = false;

    // --- last-mile offer -------------------------------------------------------------------------
    bool _showLastMileSuggestion = false;
    std::optional<QJsonObject> _lastMileSuggestion;
    std::optional<QDateTime> _lastLastMileCheck;

    // --- animations: controllers run 0 to 1; each animation reads its controller ---------------
    QVariantAnimation *_pulseController = nullptr;
    QVariantAnimation *_completionController = nullptr;
    QVariantAnimation *_securityCodePanelController = nullptr;
    QVariantAnimation *_scanSuccessController = nullptr;
    double _pulseAnimation() const;              // 0.8 to 1.2, ease in-out
    double _completionScaleAnimation() const;    // 0 to 1 over 0-0.6, elastic out
    double _completionFadeAnimation() const;     // 0 to 1 over 0-0.4, ease out
    double _checkmarkAnimation() const;          // 0 to 1 over 0.4-0.8, ease in-out
    double _confettiAnimation() const;           // 0 to 1 over 0.6-1, ease out
    double _securityCodeScaleAnimation() const;  // 0.8 to 1, ease out cubic
    double _securityCodeFadeAnimation() const;   // 0 to 1, ease out
    double _scanSuccessScaleAnimation() const;   // 0 to 1, elastic out
    double _scanSuccessFadeAnimation() const;    // 0 to 1, ease out

    // --- start-up and reset ----------------------------------------------------------------------
    void _setupAnimations();
    void _initializeMultiOrderModeSync();
    void _checkPreLoadedNavigationState();
    void _resetNavigationState();
    QCoro::Task<void> _loadCoordinatesAndInitialize();
    void _updateLiveActivity(bool force = false);
    // The screen's order id: `order_id`, else `id` (undefined without either).
    QJsonValue screenOrderId() const;

    // --- identity and session ids ----------------------------------------------------------------
    // The signed-in driver: the first positive id among the stored `driver_id`, `user_id`,
    // `driverId`, `userId`; nothing without one (then nothing is sent).
    static std::optional<qint64> _getDriverId();
    // The batch's multi-order id (made when needed), else the order's id as text ("0" without).
    // Nothing in a batch without a driver id.
    std::optional<QString> _getSessionId();
    // The stored id when it was made for these same orders, else a new one, stored at once, so
    // two callers at the start of a trip get the same id. Nothing without a driver id.
    std::optional<QString> _getOrCreateMultiOrderSessionId();

    // --- saving ----------------------------------------------------------------------------------
    // Serialised: a save asked for while one runs waits, and only the latest state goes next.
    QCoro::Task<void> _saveNavigationState();
    void _saveNavigationStateToSharedPreferences();
    static QList<LatLng> _simplifyRouteForAPI(const QList<LatLng> &points);
    void _extractAllLocations();

    // --- restoring and clearing ------------------------------------------------------------------
    QCoro::Task<void> _loadNavigationState();
    QCoro::Task<void> _loadQuickNavigationState();
    void _restoreTimerState(const QJsonObject &navigation);
    QCoro::Task<void> _checkAndClearSessionsIfNeeded(QJsonValue orderId);
    QCoro::Task<void> _clearAllMultiOrderSessions();
    QCoro::Task<void> _clearDatabaseSessionsAsync();

    // --- initialization --------------------------------------------------------------------------
    // The order list's fresh data written into the screen's orders; false when it is no list.
    bool _applyFreshOrders(const QByteArray &body);
    // Takes the orders the backend holds as cancelled out of the trip; the indices of the
    // stops after them move up with them.
    void dropCancelledStops();
    void _extractOrderLocations();
    QCoro::Task<void> _checkAndLoadActiveNavigation();
    QCoro::Task<void> _finishInitialization();

    // --- multi-order set-up ----------------------------------------------------------------------
    QCoro::Task<void> _initializeMultiOrderMode();
    QCoro::Task<void> _checkForExistingNavigation();
    void _loadExistingNavigationState(const QJsonObject &navigation);
    QCoro::Task<void> _mergeWithExistingNavigation(QJsonObject navigation);
    QCoro::Task<DriverOrderRef> _getOrderData(QString orderId);
    QCoro::Task<void> _checkAndCombineActiveOrders();
    void _combineWithActiveOrders(const QList<QJsonObject> &activeOrders);
    // The next pickup is the first order not yet picked up, the next delivery the first not
    // delivered; the phase follows (completed when both are past the end).
    void _determineOptimalNextPhase();

    // --- the stop workflow's seams: filled by its own files; empty ones do nothing --------------
    // Waiting settings into `_waitingFreeMinutes` / `_waitingRatePerHour`.
    std::function<QCoro::Task<void>()> loadWaitingTimeSettings;
    // The order's status on the backend (lower case, "unknown" when none); without side effects.
    std::function<QCoro::Task<QString>(QString orderId)> checkOrderStatus;
    // Reopens an interrupted pickup or delivery sheet once.
    std::function<void()> restoreActiveScanSheetIfNeeded;
    // The current stop's security code.
    std::function<QCoro::Task<void>()> loadSecurityCodeFromDatabase;
    // The waiting charge of `_waitingElapsedSeconds` into `_totalWaitingCharges`.
    std::function<void()> calculateWaitingCharges;
    // The 5-minute warning and the expiry notice of the free waiting time.
    std::function<void()> showWaitingTimeWarning;
    std::function<void()> showFreeTimeExpiredNotification;
    // The order's code as the order map carries it.
    std::function<QString(const DriverOrderRecord &order)> extractSecurityCodeFromOrder;
    // Route, camera and progress members of the guidance, called by the start-up.
    std::function<QCoro::Task<void>()> getCurrentLocation;
    std::function<void()> generateRoute;
    std::function<void()> updateCurrentDistanceAndTime;
    std::function<void()> startLocationTracking;
    std::function<void()> centerMapOnRoute;
    std::function<void()> generateTrafficColors;
    std::function<void()> triggerCompletionAnimation;

    // --- routes, guidance, layout, actions and tracking -----------------------------------------
    // Points the seams above at the members below (the view does it when it builds the screen).
    void installGuidanceSeams();

    // Routes (navigation_routes.cpp). A build is numbered; only the newest writes the route.
    static double _calculateDistance(const LatLng &a, const LatLng &b);
    static double _calculateBearing(const LatLng &from, const LatLng &to);
    static QString _formatDuration(qint64 minutes);
    static QString _convertOSRMInstruction(QStringView type, const QString &text);
    static QList<LatLng> _generateSimpleRoute(const LatLng &from, const LatLng &to);
    // The road route with its steps into the route fields; false when there was none (the
    // generic instructions are set then, unless the coordinates were refused first).
    QCoro::Task<bool> _fetchRealRoute(LatLng from, LatLng to, quint64 generation);
    QCoro::Task<NavigationRouteRules::RouteMetrics> _fetchRouteWithMetrics(LatLng from, LatLng to);
    QCoro::Task<QList<LatLng>> _fetchRoutePoints(LatLng from, LatLng to);
    QCoro::Task<NavigationRouteRules::RouteMetrics> fetchRouteSegment(LatLng from, LatLng to);
    QCoro::Task<void> _generateRoute();
    QCoro::Task<void> _generateRouteWithoutGPS(quint64 generation);
    QCoro::Task<void> _generateMultiOrderRouteWithoutGPS(quint64 generation);
    QCoro::Task<void> _generateFullPreviewRoute(quint64 generation);
    QCoro::Task<void> _generateMultiOrderFullRoute(quint64 generation);
    void _generateTrafficColors();
    void _triggerCompletionAnimation();
    void _centerMapOnMultiOrderRoute();
    void _zoomToNavigationView();
    bool isCurrentRouteBuild(quint64 generation) const;
    bool currentStopIsPickedUp() const;
    void startPreviewWaitTimer();
    quint64 _routeBuildGeneration = 0;
    QTimer *_previewWaitTimer = nullptr;   // the one timer waiting for a first fix
    // Where each instruction's manoeuvre is (none for previews and the offline route).
    QList<std::optional<LatLng>> _routeInstructionPoints;

    // Guidance (navigation_guidance.cpp).
    QCoro::Task<void> _getCurrentLocation();
    void _updateCurrentDistanceAndTime();
    QCoro::Task<void> fetchTripMetricsOnce();
    // The banner text; schedules the Arrived button on or off after the frame.
    QString _getCurrentInstruction();
    double _calculateDistanceToNextManeuver();
    double measureDistanceToNextManeuver();
    void _updateNavigationProgress();
    void _centerMapOnRoute();
    QCoro::Task<void> reRoute();
    LatLng currentPickupTarget() const;
    LatLng currentDeliveryTarget() const;
    LatLng bannerTarget() const;
    bool instructionsHavePoints() const;
    void indexRouteForGuidance();
    bool _fixRequestInFlight = false;
    bool _reRouteRunning = false;
    QList<double> _routeCumulativeMetres;
    QList<qsizetype> _instructionRouteIndices;
    const LatLng *_indexedRouteRevision = nullptr;
    qsizetype _indexedRouteSize = -1;
    // What the manoeuvre distance was last measured from, and the distance: a tick asks for the
    // banner's text more than once (the guidance, then the screen it updates), and each
    // measure may walk the whole route. The lists are held shared, so one changed in place
    // no longer matches; the guidance therefore only reads them (`at`, never `[]` on the
    // state's lists), as a write access would copy a shared route on every fix.
    struct ManoeuvreDistanceInputs {
        std::optional<LatLng> position;
        QList<LatLng> route;
        QList<std::optional<LatLng>> instructionPoints;
        qsizetype instructions = 0;
        int routePointIndex = 0, instructionIndex = 0;
        NavigationPhase phase{};
        bool multi = false;
        int pickupIndex = 0, deliveryIndex = 0;
        QList<LatLng> pickups, deliveries;
        LatLng pickup, delivery;
        friend bool operator==(const ManoeuvreDistanceInputs &, const ManoeuvreDistanceInputs &) = default;
    };
    std::optional<ManoeuvreDistanceInputs> _manoeuvreDistanceInputs;
    double _manoeuvreDistance = 0;

    // Actions (navigation_actions.cpp).
    QCoro::Task<void> _startNavigation();
    bool _isStartingNavigation = false;
    QCoro::Task<void> _saveDriverStartLocation();
    LatLng _getDestinationForCurrentPhase() const;
    QCoro::Task<void> _launchExternalMapApp(QString id, LatLng destination);
    // The map apps the sheet offers, in its order (the two probes run one after the other).
    QCoro::Task<QStringList> availableMapApps();
    // A choice in the map-app sheet.
    void chooseMapApp(const QString &id);
    void _centerOnMyLocation();
    void _closeNavigation();
    QCoro::Task<void> runCloseNavigation();
    QCoro::Task<void> _saveLoadingProgressToOrder(QString side);
    // The stop workflow's save of a running waiting timer on close ("seller" or "buyer").
    std::function<void(QString side)> saveWaitingStartToOrder;
    // The view's part of closing: its sheets and its route end (none: nothing to end).
    Callback endScreen;
    // The view's map-app sheet (the top bar's button asks for it).
    Callback showMapAppSheet;

    // Tracking (navigation_tracking.cpp).
    QCoro::Task<void> _startLocationTracking();
    // One tick of the 2 s timer with its number (from the clock: a late tick skips numbers).
    void locationTick(qint64 n);
    QCoro::Task<void> _updateOrderLocation(QString orderId);
    QCoro::Task<void> periodicStatusCheck(QString orderId);
    // The order id the reports and the status check use: the current stop's order in a trip.
    QString trackingOrderId() const;
    // The stop workflow's status hand-over and the last-mile search (none: nothing happens).
    std::function<void(QString status)> synchronizeUIWithDatabaseStatus;
    Callback checkLastMileOpportunities;
    qint64 _trackingStartedMs = 0;
    qint64 _lastTickNumber = 0;

    // --- the stop workflow -----------------------------------------------------------------------
    // Each part points the seams above at its members; `initState` calls all four.
    void installStopTimerSeams();   // navigation_stop_timers.cpp
    void installPickupSeams();      // navigation_pickup.cpp
    void installDeliverySeams();    // navigation_delivery.cpp
    void installLastMileSeams();    // navigation_last_mile.cpp

    // Stop timers and waiting money (navigation_stop_timers.cpp). A side is "seller" or "buyer".
    QCoro::Task<void> _loadWaitingTimeSettings();
    void _startWaitingTimer();
    void _stopWaitingTimer();
    void _calculateWaitingCharges();
    void _showWaitingTimeWarning();
    void _showFreeTimeExpiredNotification();
    void _startLoadingTimer();
    void _stopLoadingTimer();
    QCoro::Task<void> _saveWaitingStartToOrder(QString side);
    QCoro::Task<void> _saveWaitingTimeToOrder(QString side);
    QCoro::Task<void> _saveLoadingTimeToOrder(QString side);
    // The scan instants to report; only those set are sent.
    struct CheckinCheckout {
        std::optional<QDateTime> sellerCheckIn;
        std::optional<QDateTime> sellerCheckOut;
        std::optional<QDateTime> buyerCheckIn;
        std::optional<QDateTime> buyerCheckOut;
    };
    QCoro::Task<void> _saveCheckinCheckout(CheckinCheckout times);
    // Both tickers stopped and every field of the stop back to its start: the next leg begins.
    void resetStopTimers();
    // The next leg of a trip, for the next pickup and the next delivery alike: the stop's timers
    // and scan state cleared with guidance from its first instruction, then, once the leg's
    // stop is chosen and drawn, its route, camera, figures and saved session.
    void clearStopForNextLeg();
    void followNextLeg();
    // The current stop's order id as text: `_currentOrder`'s, else the screen's; empty without
    // one, for 0 and for a trip's own multi-order id (then no report is sent).
    QString stopOrderIdText() const;
    // The one way a stop's report goes out: the stored token, the screen's time limit, and an
    // answer a screen gone meanwhile does not wait for (its `errorText` says so). Callers judge
    // it alike: a 2xx is taken.
    QCoro::Task<HttpResponse> sendStopReport(QByteArray method, QString path, Json::Ordered body);
    // One stop report: `body` put to the stop's `/api/rovento/orders/:id/<route>`; the answer
    // when it was a 200 and the state still lives, none otherwise (printed, naming `what`).
    QCoro::Task<std::optional<HttpResponse>> putStopTimes(QString what, QString route, Json::Ordered body,
                                                          bool excerptOnRefusal = false);
    // A banner with a title over the screen (the free-time notices).
    Q_SIGNAL void titledNotice(NotificationType type, const QString &title, const QString &message);

    // Pickup stop and scans (navigation_pickup.cpp, navigation_scans.cpp).
    QCoro::Task<void> _markAsArrived();
    QCoro::Task<void> _loadSecurityCodeFromDatabaseForCurrentOrder();
    QString _extractSecurityCodeFromOrder(const DriverOrderRecord &order) const;
    QCoro::Task<void> _showQRCodeScanner();
    void _reopenActiveScanBottomSheet();
    void _startDeliveryPhase();
    void _proceedToNextPickup();
    // The arrival report of a single order or of a batch's pickup (nothing without a fix).
    QCoro::Task<void> _saveArrivalStatus();
    // The code of order `orderId` from the backend into `_securityCode` and `_currentOrder`;
    // false when none came (the screen keeps what it had).
    QCoro::Task<bool> _loadSecurityCodeFromDatabaseForCurrentOrder(QJsonValue orderId);
    // The code of the stop being served; "Code not found" only when the backend answered
    // without one.
    QCoro::Task<void> _loadSecurityCodeFromDatabase();
    static std::optional<QString> _normalizedDepartmentValue(const QJsonValue &value);
    // Opens the pickup sheet once at a time; the state's part of it ends when the sheet closes.
    QCoro::Task<void> _showPickupBottomSheet();
    void _restoreActiveScanSheetIfNeeded();
    // The codes read in one camera frame, in order.
    void _onQRCodeDetected(const QStringList &codes);
    QCoro::Task<void> _validateQRCodeWithDatabase();
    void _onQRCodeValidationFailure(const QString &message);
    QCoro::Task<void> _onQRCodeValidationSuccess();
    QCoro::Task<void> _updateOrderStatusToPickedUp();
    QCoro::Task<void> _saveDeliveryPhaseStart();
    // Nothing on success, else what failed.
    QCoro::Task<std::optional<QString>> _markOrderAsPickedUp(QJsonValue orderId);
    QCoro::Task<void> _saveMultiOrderPickupCompletion();
    // The order id of the scanned stop: `_currentOrder`'s, else the screen's.
    QJsonValue scannedStopOrderId() const;
    // The view's sheets (none without a view): the pickup sheet, completing once it has closed;
    // the scanner sheet over `scanner`, handing each read text to `onDetect`, completing once it
    // has closed (it sets `_closeScannerSheet` while open); the camera's error sheet.
    std::function<QCoro::Task<void>()> showPickupSheet;
    std::function<QCoro::Task<void>(QrScanner *scanner, std::function<void(const QString &)> onDetect)> showScannerSheet;
    std::function<void(const QString &description)> showCameraErrorSheet;
    // The delivery stop's sheet, for the reopening routines (the delivery stop sets it).
    Callback openDeliveryBottomSheet;
    // Counts scanner openings, so a close of an earlier one never touches a later one.
    quint64 m_scannerRun = 0;
    // A check-in or check-out under way: a scan from a reopened scanner waits its turn, so a
    // stop is never checked in or out twice.
    bool m_pickupStepRunning = false;

    // Delivery stop and status sync (navigation_delivery.cpp, navigation_sync.cpp).
    QCoro::Task<void> _markArrivedAtDelivery();
    QCoro::Task<void> _onDeliveryQRCodeValidationSuccess();
    QCoro::Task<void> _completeCurrentDeliveryAsync();
    void _startDeliveryPolling();
    void _stopDeliveryPolling();
    void _synchronizeUIWithDatabaseStatus(QString status);
    QCoro::Task<QString> _checkOrderStatus(QString orderId);
    void _proceedToNextDelivery();
    // The arrival reports: never fail, nothing sent without a driver id or a position.
    QCoro::Task<void> _saveArrivalAtDeliveryStatus();
    QCoro::Task<void> _saveMultiOrderDeliveryArrival();
    // The stop's code from its order map, else "Loading..." (and the load starts, with an id).
    QString _extractSecurityCodeFromCurrentOrder();
    QCoro::Task<void> _checkDeliveryBuyerScanStatus();
    // Empty on success (200 or 201), else why it failed.
    QCoro::Task<QString> _markOrderAsDelivered(QString orderId);
    QCoro::Task<void> _saveMultiOrderDeliveryCompletion();
    // The address the buyer's QR carries; empty while the code is not known.
    QString _generateDeliveryQRData() const;
    // Opens the delivery sheet once (a second request while it is open does nothing), starts
    // the buyer-scan poll and ends when the sheet has closed.
    QCoro::Task<void> _showDeliveryBottomSheet();
    // The view's sheet: shown until it closes (none: no view, the sheet counts as open).
    std::function<QCoro::Task<void>()> showDeliverySheet;
    // Closes the delivery sheet by its handle (none: no sheet open).
    Callback closeDeliverySheet;
    // The sheet's Close button: the poll stops and the Arrived button comes back.
    void deliverySheetCloseButton();
    // The stop being served: `_currentOrder`, else the screen's order.
    DriverOrderRef deliveryStopOrder() const;
    // Its id as canonical text; empty for none (and for 0: an order without an id).
    QString deliveryStopOrderIdText() const;
    // The trip's order at `_currentDeliveryIndex`, when there is one.
    DriverOrderRef deliveryBatchOrder() const;
    QCoro::Task<QString> checkStatusOfCurrentStop(QString orderId);
    QCoro::Task<void> clearFinishedSession();
    void clearLocalNavigationKeys();
    QTimer *_completionCloseTimer = nullptr;
    // Counts polling runs and stop changes: an answer that comes back to another run or stop
    // is dropped.
    quint64 m_deliveryPollRun = 0;
    quint64 m_deliveryStopGeneration = 0;
    // The synchronisation is handed a delivery the completion has marked already.
    bool m_deliveryMarkedByCompletion = false;

    // Last-mile offer (navigation_last_mile.cpp). The search runs at most once per 120 s while
    // navigating; the bid is a money action: one request per order at a time.
    void _checkLastMileOpportunities();
    QCoro::Task<void> runLastMileSearch();
    // The best scored candidate for the current leg, if one scores above 50 (printed: entries
    // that could not be scored).
    std::optional<QJsonObject> _findBestLastMileMatch(const QJsonArray &opportunities) const;
    void _declineLastMileOrder();
    // Opens the bid sheet on the shown suggestion (through the view's hook).
    void _showBidBottomSheet();
    std::function<void(const QJsonObject &suggestion)> showLastMileBidSheet;
    // Bids `amount` dollars on `suggestion`'s order: into its open auction, else accepts it at
    // that price. A second call for the same order while one runs sends nothing.
    QCoro::Task<void> _submitAiBid(double amount, QJsonObject suggestion);
    bool lastMileBidInFlight(const QString &orderId) const;
    QStringList _lastMileBidsInFlight;   // order ids

signals:
    // Any field the view shows changed.
    void changed();
    // The trip's status summary was rebuilt (its sink has no effect on this desktop).
    void liveActivityUpdated(const QString &status, bool force);
    // A banner over the screen.
    void notice(NotificationType type, const QString &message);

private:
    // Counts one request for as long as it runs, whether or not the state lives on.
    class RunningLoad {
    public:
        explicit RunningLoad(NavigationModalState *state);
        ~RunningLoad();
        RunningLoad(const RunningLoad &) = delete;
        RunningLoad &operator=(const RunningLoad &) = delete;
    };

    void redraw();
    // The order holds `batch_orders` with orders in it (a key holding null is one order).
    bool hasBatchOrders() const;
    QCoro::Task<void> runSaveNavigationState();
    // The 26-key local copy, as JSON text.
    QByteArray quickNavigationStateJson() const;
    // The delivery point from `GET /api/rovento/orders`, kept unless the list gives one.
    QCoro::Task<void> refreshDeliveryPointFromOrders(QString orderIdText, bool quiet);
    // The backend's session applied in one update; false when a value of the wrong kind ended it.
    bool applyNavigationRecord(const QJsonObject &navigation);
    void resumeWaitingTicker();
    void resumeLoadingTicker();
    void stopTicker(QTimer *&timer);
    // The stop points of `_currentOrder` and of the trip lists at the current indices.
    void takeStopPointsFromRestore();

    bool m_mounted = true;
    bool m_initialized = false;
    bool m_loadingStarted = false;
    bool m_sessionCheckRunning = false;
    bool m_chainWaitsForCheck = false;
    bool m_saveWaitsForCheck = false;   // a trip's first save, made once the session check ends
    bool m_startUpFinished = false;
    // Saves: one in flight, and at most one more asked for.
    bool m_saveRunning = false;
    bool m_saveQueued = false;
};
