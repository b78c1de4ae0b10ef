// The order-details sheet: the order's number, the part selector of a split order and the
// status badge above the column of the sections the order's state calls for. The
// column is rebuilt only when what it shows changes, so typing in the seller form survives
// the page's reloads and the driver's position updates.
#pragma once

#include "modules/ravevidi/records/merchant_order_record.h"

#include <QWidget>

class OrderDetailsState;
class OrdersPageState;
class QVBoxLayout;
class VelkaroSlider;
class VelkaroText;
class StatusBadgeView;

class OrderDetailsSheet final : public QWidget {
    Q_OBJECT

public:
    // Takes `state` over.
    explicit OrderDetailsSheet(OrderDetailsState *state, QWidget *parent = nullptr);

    OrderDetailsState *state() const { return m_state; }
    QWidget *body() const { return m_body; }

private:
    void refresh();
    QString structureKey() const;
    void rebuildBody();

    OrderDetailsState *m_state;
    VelkaroText *m_number;
    QWidget *m_partsBox;
    VelkaroSlider *m_parts = nullptr;
    StatusBadgeView *m_badge;
    QVBoxLayout *m_bodySlot;
    QWidget *m_body = nullptr;
    QString m_key;
};

// Opens the sheet for an order of the page's list; returns at once.
void _showOrderDetails(const QWidget *context, OrdersPageState *page, const OrderRef &order);
