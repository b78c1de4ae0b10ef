// The state of the merchant's orders page: the orders of the last successful reload, reloaded
// every 30 s, with banners for new orders and for orders a platform driver has just accepted;
// the read marks (kept on this machine and sent to the backend), pins and the chosen filter;
// and the requests that the order-details sheet and its actions send.
//
// A failed reload keeps the list on screen and sets `_loadError` until a reload succeeds. The
// first successful reload only learns the orders there are: nothing is announced before it.
#pragma once

#include "modules/ravevidi/records/order_driver_record.h"
#include "modules/ravevidi/records/merchant_order_record.h"
#include "core/json/ordered_json.h"
#include "shared/services/single_flight.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

class QTimer;

// What the seller typed into the seller information form of one order.
struct SellerForm {
    QString bestBefore;              // as shown, in the user's date format
    QString productionDate;
    QString batchNumber;
    QString notes;
};

class OrdersPageState final : public QObject {
    Q_OBJECT

public:
    // Reads the stored read marks, starts the first reload and the 30 s timer.
    explicit OrdersPageState(QObject *parent = nullptr);
    ~OrdersPageState() override;

    // The bound of the orders answer: a busy merchant's full list passes the HTTP layer's
    // default (30,000 orders are about 26 MB), and this still bounds what one answer can make
    // the process hold (about 75,000 orders of the usual size).
    static constexpr qint64 ordersAnswerMaxBytes = 64LL * 1024 * 1024;

    bool _isLoading = true;          // until the first reload has ended, well or not
    OrderList _orders;
    double _totalRevenue = 0;
    qint64 _totalOrders = 0;
    QString _loadError;              // the last reload's failure; empty after a success
    QSet<QString> _pinnedOrderIds;
    QSet<QString> _knownOrderIds;
    QSet<QString> _readOrderIds;
    QString _selectedFilter;
    std::optional<DriverLocationRecord> _driverLiveLocation;

    // --- the list ---------------------------------------------------------------------------
    // One reload (also the refresh action); a reply older than one already shown is dropped.
    QCoro::Task<void> _loadOrders();
    // The orders the chosen filter shows, pinned ones first.
    OrderList visibleOrders() const;
    int needsInfoCount() const;
    void selectFilter(const QString &key);
    void togglePin(const QString &idText);
    bool isPinned(const MerchantOrderRecord &order) const { return _pinnedOrderIds.contains(order.idText()); }
    // Not read on the backend and not opened on this machine.
    bool isNew(const MerchantOrderRecord &order) const;
    // Marks the order read here at once, stores the mark and tells the backend.
    QCoro::Task<void> _markOrderRead(OrderRef order);

    // --- the driver ----------------------------------------------------------------------------
    // The driver who accepted the order; nothing for no acceptance or any failure (silent).
    static QCoro::Task<std::optional<OrderDriverRecord>> _loadDriverAcceptanceInfo(QString orderId);
    // The driver's last position for the order; nothing for none or any failure (silent).
    static QCoro::Task<std::optional<DriverLocationRecord>> _loadDriverLiveLocation(QString orderId);
    // Polls the driver's position for the order every 10 s, at once first, while `owner` (the
    // details sheet that shows it) exists; a new call replaces the running poll.
    void _startLiveLocationTracking(const QString &orderId, QObject *owner);
    bool isTrackingLiveLocation() const;
    // How many position requests the poll has started.
    int liveLocationLoadsStarted() const { return m_liveLoads; }
    // Position requests of every desk still awaited, also of desks already gone: what a test
    // waits for before it ends.
    static int liveLocationLoadsInFlight() { return s_liveLoadsInFlight; }
    // The position fetched for this order, if the last one was.
    const DriverLocationRecord *liveLocationFor(const QString &orderId) const;

    // --- actions of the details sheet: each reports with a banner and tells whether it worked.
    // Sends the seller data and the next status; refused while waiting charges of the pick-up
    // are unpaid or a required field is empty.
    QCoro::Task<bool> _saveSellerInfo(OrderRef order, SellerForm form);
    // Gives up (or takes back) platform delivery for the order.
    QCoro::Task<bool> _toggleRoventoShipping(QString orderId, bool enabled);
    // Sends a message about the order; `recipientType` is the role label as shown.
    QCoro::Task<bool> _sendMessage(QString recipientName, QString roleLabel, QJsonValue orderId, QString text);
    // Pays the order's waiting charges to the driver; on success the order reads paid. Sends
    // nothing while a transfer for the order runs or once it reads paid.
    QCoro::Task<bool> _transferWaitingCharges(OrderRef order, double amount);

    // --- money ---------------------------------------------------------------------------------
    // One payment per order at a time and none after it went through, whichever sheet or tap
    // asks; also the open "Pay Driver" sheet and transfer confirmation of each order.
    SingleFlight _moneyActions;
    static QString shippingPaymentKey(const QString &orderId) { return QStringLiteral("shipping:") + orderId; }
    static QString waitingChargesKey(const QString &orderId) { return QStringLiteral("waiting:") + orderId; }

    // Shows a banner (through the page) and, for these, gives the haptic of the event.
    void announce(NotificationType type, const QString &message);

    // The seller data to send: ISO dates, the status the order moves to.
    static Json::Ordered sellerInfoBody(const MerchantOrderRecord &order, const SellerForm &form);

signals:
    void changed();
    // A banner to show over the page.
    void notice(NotificationType type, const QString &message);
    // A reload has ended, whatever its outcome (after `changed` when it changed anything).
    void loadFinished();
    // A new driver position (the list itself is unchanged).
    void liveLocationChanged();

private:
    // `unchanged` (per order, may be empty): the order is one of `_orders`, written as before,
    // so it is neither new nor newly accepted.
    void _checkForNewOrders(const OrderList &orders, const QList<bool> &unchanged);
    void _checkForNewRoventoAcceptedOrders(const OrderList &orders, const QList<bool> &unchanged);
    void loadUnlessLoading();
    void loadLiveLocationOnce(QString orderId);

    QTimer *_orderCheckTimer;
    QTimer *_liveLocationTimer;
    QString m_liveOrderId;
    QPointer<QObject> m_liveOwner;
    QMetaObject::Connection m_liveOwnerConnection;
    bool m_hasLoadedOnce = false;    // a reload has succeeded: later ones announce
    int m_lastStarted = 0;           // sequence of the latest reload started
    int m_lastApplied = 0;           // and of the latest one shown
    int m_newestReading = 0;         // and of the latest answer being read
    // How long one turn of the event loop reads an answer: a frame has room for it.
    static constexpr std::chrono::microseconds readingTurn{1000};
    bool m_timedLoadRunning = false;   // the first load or a poll's, still under way
    OrdersReply m_lastReply;           // the answer `_orders` came from (its orders moved out)
    int m_liveLoads = 0;
    static inline int s_liveLoadsInFlight = 0;
};
