// The details sheet of one accepted order, opened from its card once the order was refreshed:
// status, the cleaning certificate, the security code with the driver's name and (once the goods
// are picked up) the customer's QR code, customer and pickup, the items with quantities and
// prices in the user's units and currency and the driver's earnings, the two chats and the issue
// reports. Each action closes the sheet before the page opens what follows. The sheet reads the
// shared order record and keeps nothing of its own.
#pragma once

#include "modules/rovento/records/driver_order_record.h"

#include <QPointer>
#include <QWidget>

class RoventoOrdersPageState;
class VelkaroText;

class DriverOrderDetailsSheet final : public QWidget {
    Q_OBJECT

public:
    DriverOrderDetailsSheet(RoventoOrdersPageState *state, DriverOrderRef order, bool isLight, QWidget *parent = nullptr);

    const DriverOrderRef &order() const { return m_order; }

    // The items view (`_buildOrderItemsList`): one row per line of `cart`, or "No items found".
    static QWidget *buildOrderItemsList(const DriverOrderRecord &order, bool isLight);

private:
    // Closes the sheet, then runs `next` on the page's state if it is still there.
    void closeThen(std::function<void(RoventoOrdersPageState &)> next);
    void refreshMoney();

    QPointer<RoventoOrdersPageState> m_state;
    DriverOrderRef m_order;
    bool m_isLight;
    VelkaroText *m_earnings = nullptr;
    QWidget *m_items = nullptr;
};
