// The state of the driver's orders page: the accepted orders of the last successful load, the
// four filters behind the tabs Open, Delivered, All and Requests, the running navigation the
// page knows of, the multi-order selection, and the incoming requests with their pricing.
//
// It loads when created and every 30 s (the navigation check, the accepted orders, the
// requests and the driver's position, in that order); a tick is skipped while the previous
// tick's load still waits, and an older answer never replaces a newer one. An order a load
// brings unchanged (nothing written to it here meanwhile) stays the record already held. A
// failed load empties both lists and sets `_errorMessage` (a short plain-text reason, never a
// body) until the next load succeeds; the filter and tab stay across loads. The page lives on
// while the shell shows another page, so its lists and timer do too.
//
// Every request names the driver by `user_id`, else `userId`, else `driver_id` (the first key
// stored, even empty), as an encoded path segment; without one nothing is sent and a load
// fails. Nothing is applied, no timer acts, once the state is gone.
//
// Sheets and the navigation screen are shown by the view through `RoventoOrdersPageHooks`,
// so tests answer them without a window.
#pragma once

#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/records/driver_order_record.h"
#include "platform/geo.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class JoinOrderSheetState;
class Notifications;
class QTimer;
class QVariantAnimation;
class SingleFlight;

// What the state asks its view to show. Each hook may be empty (nothing is shown).
struct RoventoOrdersPageHooks {
    using Callback = std::function<void()>;
    // Pushes the full-screen navigation screen for `order` (one order or a trip) on the root
    // navigator. `started` and `completed` are the screen's two callbacks; `closed` runs once
    // when its route ends, however it ended.
    std::function<void(DriverOrderRef order, Callback started, Callback completed, Callback closed)> pushNavigation;
    // The add-to-route sheet for `order` beside the orders already in the trip; `confirm` runs
    // after the sheet closed on "Add to Route".
    std::function<void(DriverOrderRef order, DriverOrderList currentTrip, bool isLight, Callback confirm)> showAddToRouteSheet;
    // The confirmation sheet of a multi-order trip; `confirm` runs after it closed on "Start
    // Navigation".
    std::function<void(DriverOrderList selected, bool isLight, Callback confirm)> showMultiOrderSheet;
    // Sheets of later work: order details, join by code, request pricing.
    std::function<void(DriverOrderRef order, bool isLight)> openOrderDetails;
    std::function<void(bool isLight)> showJoinOrderDialog;
    std::function<void(bool isLight)> showRequestPricingSettingsSheet;

    // --- order details and its tools ------------------------------------------------------------
    // The details sheet of `order`, already refreshed.
    std::function<void(DriverOrderRef order, bool isLight)> showOrderDetailsSheet;
    // What was cleaned: `chosen` runs with the scope value ("full_truck" or the section's name)
    // after the sheet closed on a choice; not at all when it was dismissed.
    std::function<void(DriverOrderRef order, bool isLight, QString sectionName, std::function<void(QString scope)> chosen)>
        showCleaningScopeDialog;
    // Camera or photo library: `chosen` runs with true for the camera once the sheet closed.
    std::function<void(DriverOrderRef order, bool isLight, std::function<void(bool fromCamera)> chosen)>
        showCertificateImagePicker;
    // The stored certificate picture, to look at and zoom.
    std::function<void(QString storedUrl, bool isLight)> viewCleaningCertificate;
    // The issue kinds to report for `order`; `chosen` runs with the tapped one after the sheet closed.
    std::function<void(DriverOrderRef order, bool isLight, QList<OrderDetailsRules::IssueKind> kinds,
                       std::function<void(OrderDetailsRules::IssueKind kind)> chosen)>
        showReportIssueSheet;
    // What an accident report sets off; `confirm` runs after the sheet closed on "Confirm Accident".
    std::function<void(DriverOrderRef order, bool isLight, Callback confirm)> showTruckAccidentSheet;
    // The order's chat with the seller or the customer (`partnerType` "seller" or "customer").
    std::function<void(DriverOrderRef order, bool isLight, QString partnerName, QString partnerType)> showMessageSheet;
};

class RoventoOrdersPageState final : public QObject {
    Q_OBJECT

public:
    // Starts the header entrance, the first loads (on the next turn of the event loop, so
    // whoever made the state is listening by then) and the 30 s refresh.
    explicit RoventoOrdersPageState(QObject *parent = nullptr);
    ~RoventoOrdersPageState() override;

    RoventoOrdersPageHooks hooks;

    // --- the fields, in the order of the page's contract --------------------------------------
    DriverOrderList _filteredOrders;
    DriverOrderList _allOrders;
    DriverOrderList _requestOrders;
    QSet<QString> _handledRequestIds;           // canonical id text
    bool _isLoadingRequests = false;
    std::optional<LatLng> _driverPosition;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    DriverOrderRef _activeNavigationOrder;      // null: none
    bool _hasActiveNavigation = false;
    bool _navigationStarted = false;
    QTimer *_refreshTimer = nullptr;
    QSet<QString> _clearedNavigationOrderIds;   // canonical id text
    bool _isMultiSelectMode = false;
    QSet<QString> _selectedOrderIds;            // canonical id text
    QString _selectedFilter = QStringLiteral("open");
    int _selectedTabIndex = 0;
    // 0 to 1 over 600 ms, started at once; the header's offset and opacity follow it.
    QVariantAnimation *_headerAnimController = nullptr;
    double _headerSlideAnim() const;            // -50 to 0 px, ease-out cubic
    double _headerFadeAnim() const;             // 0 to 1, ease-out
    // The page the tab pages show (the view keeps its page view on it).
    struct PageController {
        int page = 0;
    } _pageController;
    bool _isLoadingPricing = false;
    bool _pricingLoaded = false;
    double _pricePerKm = 1.2;
    double _cleaningCertificatePrice = 25.0;
    Notifications *_localNotifications = nullptr;     // the request notifications, once set up
    QSet<QString> _knownRequestIds;
    bool _requestsLoadedOnce = false;

    // --- identity --------------------------------------------------------------------------------
    // `user_id`, else `userId`, else `driver_id`: the first stored text, even empty; nothing
    // when none is stored.
    static std::optional<QString> driverId();

    // --- records: the texts of cards and sheets --------------------------------------------------
    QString _getStatusDisplayText(const QString &status) const;
    // The code to show; "Loading..." from the call that starts fetching it (once per record),
    // "Code missing" once that failed or without an id to ask for.
    QString _getSecurityCode(const DriverOrderRef &order);
    QCoro::Task<void> _loadSecurityCodeFromDatabase(qint64 orderId, DriverOrderRef order);
    QString _getPickupAddress(const DriverOrderRecord &order) const;
    QString _getDeliveryAddressText(const DriverOrderRecord &order) const;
    QString _getRavevidiName(const DriverOrderRecord &order) const;
    QString _getSellerPhone(const DriverOrderRecord &order) const;

    // --- the list --------------------------------------------------------------------------------
    QCoro::Task<void> _loadAcceptedOrders();
    DriverOrderList _filterOrders(const DriverOrderList &orders) const;
    DriverOrderList _filterOrdersByType(const QString &filter) const;
    int _getOpenOrdersCount() const;
    void _changeFilterByIndex(int index);
    void _updateActiveOrderCount();
    // The page was built anew by its parent: load again.
    void didUpdateWidget();
    // Loads still awaited by every orders page, also those already gone (whose answers are
    // then dropped): what a test waits for before it ends.
    static int loadsInFlight() { return s_loadsInFlight; }

    // --- the running navigation ------------------------------------------------------------------
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    QCoro::Task<void> _checkActiveNavigation();
    QCoro::Task<bool> _verifyOrderExists(QJsonValue orderId);
    QCoro::Task<void> _clearInvalidNavigation(QJsonValue orderId);
    void _clearActiveNavigationState();

    // --- the list's actions ----------------------------------------------------------------------
    bool _isOrderActiveInNavigation(const DriverOrderRecord &order) const;
    // The multi-select button: refused with a warning while a navigation runs.
    void toggleMultiSelectMode();
    // The main button under multi-select: at most 3 orders.
    void toggleOrderSelection(const DriverOrderRecord &order);
    // The main button otherwise, and Resume.
    void _openNavigationModal(DriverOrderRef order, bool isLight = true);
    void _showAddToNavigationDialog(DriverOrderRef order, bool isLight = true);
    void _addOrderToExistingNavigation(DriverOrderRef order, DriverOrderList currentTripOrders);
    void _showMultiOrderConfirmation(bool isLight = true);
    void _startMultiOrderNavigation(DriverOrderList orders);
    void _handleNavigationCompleted(DriverOrderRef order);

    // --- incoming requests and their pricing ------------------------------------------------------
    // Requests load at start, on every tick, on the Requests tab and after an accept or reject;
    // loads may overlap and the last to end wins. A failed load keeps the list and the known
    // ids and only prints. Rows accepted or rejected here stay hidden for the page's life. From
    // the second successful load on, ids not in the previous one are new and notified (each
    // notification with an id of its own).
    QCoro::Task<void> _loadDriverRequests();
    void _initRequestNotifications();
    QCoro::Task<void> _showIncomingRequestNotification(int count, DriverOrderRef row);
    QCoro::Task<void> _refreshDriverLocationForRequests();
    // Accept and Reject of a row: one request at a time per row (both buttons busy meanwhile);
    // the outcome in a banner.
    QCoro::Task<void> _acceptRequestOrder(DriverOrderRef row);
    QCoro::Task<void> _rejectRequestOrder(DriverOrderRef row);
    bool isRequestActionRunning(const DriverOrderRecord &row) const;
    // The request list's path segment: a driver id, else the user name; nothing when neither.
    static std::optional<QString> _driverIdOrUsernameForRequestsApi();
    // Accept, reject, pricing and chat: `driver_id`, `driverId`, `user_id`, `userId`,
    // `username`, the first stored text; empty when none.
    static QString _getDriverIdForSettings();
    // Once, or again with `force`; never two at a time. A failure prints and keeps the prices.
    QCoro::Task<void> _loadDriverPricingSettings(bool force = false);
    // The failure's text as the banner shows it; nothing once saved (the page then holds the
    // saved prices).
    QCoro::Task<std::optional<QString>> _saveDriverPricingSettings(double pricePerKm, double cleaningCertificatePrice);
    static bool _useMilesForPricingInput();
    static double _kmToSelectedDistancePrice(double pricePerKm);
    static double _selectedDistancePriceToKm(double price);
    void _showRequestPricingSettingsSheet(bool isLight = true);
    quint32 m_lastNotificationId = 0;
    SingleFlight *m_requestActions = nullptr;   // made on the first accept or reject
    // The last requests answer as it came and the rows read from it: the 30 s refresh mostly
    // brings the same bytes again, which then are not read again.
    QByteArray m_requestsAnswerBody;
    DriverOrderList m_requestsAnswerRows;
    QString m_requestsAnswerDriverId;

    // --- join by code ------------------------------------------------------------------------------
    // Sends the code; on success closes `sheet`, reloads the accepted orders and then shows the
    // banner on the page. A failure shows its banner only while `sheet` is still open.
    void _showJoinOrderDialog(bool isLight = true);
    QCoro::Task<void> _joinOrderBySecurityCode(QPointer<JoinOrderSheetState> sheet, QString code);

    // --- order details and its tools -------------------------------------------------------------
    // Refreshes status, code, QR and certificate keys of `order` from the backend (only the keys
    // the answer holds), then shows the details sheet. A second tap while the refresh runs
    // opens nothing more.
    QCoro::Task<void> _openOrderDetailsModal(DriverOrderRef order, bool isLight = true);
    // Asks what was cleaned when the order names a section, then camera or library.
    void _uploadCleaningCertificate(DriverOrderRef order, bool isLight = true);
    void _showCertificateImagePicker(DriverOrderRef order, bool isLight, QString scope);
    // Picks the picture and uploads it; only an accepted upload writes the certificate keys.
    QCoro::Task<void> _pickAndUploadCertificate(DriverOrderRef order, QString scope, bool fromCamera);
    void _viewCleaningCertificate(const QString &storedUrl, bool isLight = true);
    void _showReportIssueBottomSheet(DriverOrderRef order, bool isLight = true);
    // "Issue reported" once the backend accepted the report, an error banner otherwise.
    QCoro::Task<void> _handleIssueReport(DriverOrderRef order, OrderDetailsRules::IssueKind kind);
    void _showTruckAccidentModal(DriverOrderRef order, bool isLight = true);
    // With the position when one can be had, without it otherwise; reloads on success.
    QCoro::Task<void> _processTruckAccident(DriverOrderRef order);
    // `partnerName` "@" + the buyer or the business; `partnerType` "customer" or "seller".
    void _showMessageBottomSheet(DriverOrderRef order, bool isLight, QString partnerName, QString partnerType);
    // The order's messages, oldest first; empty on any failure. Both chats of an order show
    // the same messages: `partnerType` is not sent.
    QCoro::Task<QList<MessageRecord>> _fetchOrderMessages(QJsonValue orderId, QString partnerType);
    // Whether the backend stored the message (status 200 or 201 and `success` true).
    QCoro::Task<bool> _sendMessage(QString text, QJsonValue orderId, QString partnerType);
    // The details refresh, uploads and reports wait this long at most.
    static constexpr std::chrono::seconds detailsRefreshTimeout{15};
    static constexpr std::chrono::seconds reportTimeout{30};
    static constexpr std::chrono::seconds certificateUploadTimeout{60};
    static constexpr std::chrono::seconds positionTimeLimit{15};

signals:
    void changed();
    // A banner over the page.
    void notice(NotificationType type, const QString &message);
    // A load of the accepted orders ended, whatever its outcome (after `changed`).
    void loadFinished();
    // A frame of the header's entrance (nothing else changed).
    void headerAnimated();

private:
    // Counts one load for as long as it runs, whether or not its state lives on.
    class RunningLoad {
    public:
        RunningLoad() { ++s_loadsInFlight; }
        ~RunningLoad() { --s_loadsInFlight; }
        RunningLoad(const RunningLoad &) = delete;
        RunningLoad &operator=(const RunningLoad &) = delete;
    };

    void startLoads();
    void refreshTick();
    // The request accept and reject share: `body` with the row's `orderId` and the driver's
    // `driverId` POSTed to `path` under the row's ticket; a refusal (`failedText` when the answer
    // names none) in the error banner. True when it went through and the state is still there.
    QCoro::Task<bool> _sendRequestAction(DriverOrderRef row, QString path, QJsonObject body, QString failedText);
    // The first row of `list` with the id of `id` (canonical text); null when none.
    static DriverOrderRef rowWithId(const DriverOrderList &list, const QString &idText);
    // Pushes the navigation screen for `order` with the page's callbacks (the launch paths).
    void openNavigationScreen(DriverOrderRef order);
    // The route of the navigation screen ended.
    void navigationClosed();

    int m_lastStarted = 0;           // sequence of the latest load started
    int m_lastApplied = 0;           // and of the latest one applied
    bool m_tickLoadRunning = false;
    // The last acceptances answer as it came and the rows it stands for (the records shown for
    // the rows kept from before): the 30 s refresh mostly brings the same bytes again, which
    // then are not read again.
    QByteArray m_acceptancesAnswerBody;
    DriverOrderList m_acceptancesAnswerRows;
    int m_lastCheckStarted = 0;      // the same for the navigation checks
    int m_lastCheckApplied = 0;
    static inline int s_loadsInFlight = 0;
    QSet<QString> m_detailsOpening;  // canonical ids whose details refresh runs
};
