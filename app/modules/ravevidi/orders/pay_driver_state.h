// The state of the "Pay Driver" sheet of one order: the shipping cost (from the order, else
// from the driver's acceptance), the saved payment methods, the chosen way to pay and the
// payment itself. While a payment for the order runs, from this sheet or another, or once it
// went through, no sheet starts another (the page's guard).
#pragma once

#include "modules/ravevidi/orders/orders_page_state.h"
#include "modules/ravevidi/records/payment_method_record.h"

#include <QObject>
#include <QPointer>

class PayDriverState final : public QObject {
    Q_OBJECT

public:
    static inline const QString walletSelection = QStringLiteral("wallet");

    // Starts loading the cost and the saved methods.
    PayDriverState(OrdersPageState *page, OrderRef order, QObject *parent = nullptr);

    const OrderRef &order() const { return m_order; }
    bool busy = false;
    std::optional<QString> message;           // shown in red above the buttons
    QString selection = walletSelection;      // "wallet" or "saved_" + a method's id
    QList<PaymentMethodRecord> methods;
    std::optional<double> shippingCost;
    bool loaded = false;                      // cost and methods have been asked for

    void select(const QString &selection);
    static QString selectionFor(const PaymentMethodRecord &method) { return QStringLiteral("saved_") + method.id; }
    // The body of the payment: seller name, payment type and, for a saved method, its id.
    Json::Ordered paymentBody() const;
    // Pays; the sheet closes on `paid`.
    QCoro::Task<void> pay();

signals:
    void changed();
    void paid();

private:
    QCoro::Task<void> load();

    QPointer<OrdersPageState> m_page;
    OrderRef m_order;
};
