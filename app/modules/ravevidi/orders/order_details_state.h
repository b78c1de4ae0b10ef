// The state of one open order-details sheet: the order it was opened for, the parts of its
// split family with the one shown, the seller form's fields, the driver who accepted the
// shown part, which sections the sheet shows, and the sheet's actions (each runs once at a
// time and reports through the orders page).
//
// The sheet works on the page's own order records, so the two changes it makes (self-shipping,
// waiting charges paid) show in the list too. Family, items and the form's starting values are
// taken once, when the sheet opens.
#pragma once

#include "modules/ravevidi/orders/orders_page_state.h"

#include <QObject>
#include <QPointer>

class OrderDetailsState final : public QObject {
    Q_OBJECT

public:
    OrderDetailsState(OrdersPageState *page, OrderRef opened, QObject *parent = nullptr);

    // The opened order followed by the parts that name it as parent, or its parent with the
    // parent's parts; sorted by part number (none counts 0). Never empty.
    static OrderList _findSplitFamily(const OrderRef &order, const OrderList &orders);
    static int _findCurrentSplitIndex(const OrderRef &order, const OrderList &family);

    OrdersPageState *page() const { return m_page; }
    const OrderRef &opened() const { return m_opened; }
    const OrderList &family() const { return m_family; }
    int currentIndex() const { return m_index; }
    const OrderRef &displayed() const { return m_family.at(m_index); }
    // Shows another part of the family.
    void selectPart(int index);

    // Taken from the opened order when the sheet opens.
    const QList<OrderItemRecord> &items() const { return m_items; }
    const std::optional<QString> &orderDate() const { return m_orderDate; }
    bool sellerInfoCompleted() const { return m_sellerInfoCompleted; }
    SellerForm form;

    // Which sections show, by the shown part and the opened order.
    struct Sections {
        bool selfShippingForm = false;      // 1: the seller form of a self-shipped order
        bool selfShippedWaiting = false;    // 1: the waiting card once the data is in
        bool driverAcceptance = false;      // 2
        bool acceptedSellerForm = false;    // 3: the seller form of an accepted platform order
        bool progressAndPickupCode = false; // 4
        bool liveLocationButton = false;    // 8
        bool pickupInformation = false;     // 9
        bool orderItems = false;            // 10
        bool shippingMethod = false;        // 11
        bool shippingSwitchEnabled = false;
        bool waitingCharges = false;        // 13
    };
    Sections sections() const;
    // The order the seller form saves: the shown part for a self-shipped one, else the opened one.
    OrderRef sellerFormOrder() const;

    // --- the driver of the shown part ---------------------------------------------------------
    enum class Acceptance { notAccepted, loading, unknown, loaded };
    Acceptance acceptance() const { return m_acceptance; }
    const std::optional<OrderDriverRecord> &acceptanceRecord() const { return m_acceptanceRecord; }
    // Loads it again (the sheet does when it opens, shows another part or after an action).
    void reloadAcceptance();
    // The shown part's live position, while the page has one for it.
    const DriverLocationRecord *liveLocation() const;

    // --- actions --------------------------------------------------------------------------------
    bool isSavingSellerInfo() const { return m_saving; }
    bool isSwitchingShipping() const { return m_switching; }
    bool isPayingWaitingCharges() const;
    // Saves the form; the sheet closes when it worked.
    QCoro::Task<void> saveSellerInfo();
    // After the merchant confirmed: the shown part ships without the platform from now on.
    QCoro::Task<void> switchToSelfShipping();
    // After the merchant confirmed: pays the shown part's waiting charges (once: see the page).
    QCoro::Task<void> payWaitingCharges();

signals:
    void changed();
    // The sheet's work is done: it closes (its own sheet only).
    void closeRequested();

private:
    QPointer<OrdersPageState> m_page;
    OrderRef m_opened;
    OrderList m_family;
    int m_index = 0;
    QList<OrderItemRecord> m_items;
    std::optional<QString> m_orderDate;
    bool m_sellerInfoCompleted = false;
    Acceptance m_acceptance = Acceptance::notAccepted;
    std::optional<OrderDriverRecord> m_acceptanceRecord;
    int m_acceptanceGeneration = 0;
    bool m_saving = false;
    bool m_switching = false;
};
