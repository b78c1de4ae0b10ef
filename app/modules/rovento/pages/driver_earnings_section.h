// The earnings section of the driver account page (the group role, the pending payout, the
// distance, the accepted orders, the next payout) with the waiting-time compensation below it,
// and the receipt sheet of one credit.
#pragma once

#include <QJsonObject>

class QWidget;

namespace DriverEarningsViews {

// The receipt of `credit`, as it is now, above `context`.
void _showWaitingChargeInvoice(const QWidget *context, const QJsonObject &credit, bool isLight);
// The receipt's content (the sheet's child), for the sheet and its tests.
QWidget *waitingChargeReceipt(const QJsonObject &credit, bool isLight);

} // namespace DriverEarningsViews
