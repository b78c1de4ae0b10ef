// The "Pay Driver" sheet of an order card: the shipping cost, the saved payment methods and
// the Zarell wallet to choose from, and the pay button (off while a payment runs). A success
// closes this sheet only.
#pragma once

#include "modules/ravevidi/records/merchant_order_record.h"

#include <QWidget>

class OrdersPageState;
class PayDriverState;
class VelkaroButton;
class VelkaroText;
class QVBoxLayout;

class PayDriverSheet final : public QWidget {
    Q_OBJECT

public:
    explicit PayDriverSheet(PayDriverState *state, QWidget *parent = nullptr);
    PayDriverState *state() const { return m_state; }
    VelkaroButton *payButton() const { return m_pay; }

private:
    void refresh();

    PayDriverState *m_state;
    VelkaroText *m_cost;
    QWidget *m_methodsCaption;
    QVBoxLayout *m_methods;
    VelkaroText *m_message;
    VelkaroButton *m_pay;
};

// Opens the sheet for an order whose driver the merchant pays.
void _payDriverShipping(const QWidget *context, OrdersPageState *page, const OrderRef &order);
