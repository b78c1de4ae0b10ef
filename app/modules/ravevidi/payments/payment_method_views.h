// The sheets of the merchant's payment methods and wallet that open over the payment settings
// sheet: adding a bank account or card, topping up the wallet, and the yes-or-no questions
// before a deletion or a shipping payment.
#pragma once

#include "shared/navigation/route_result.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

class RavevidiAccountPage;
struct PaymentMethodRecord;

namespace PaymentMethodViews {

// A question with a cancel and a confirm button of equal width; completes with true only for
// the confirm button. It closes itself only.
RouteFuture ask(RavevidiAccountPage &page, VelkaroIcon icon, QColor iconColour, const QString &title,
                const QStringList &lines, const QString &confirm, QColor confirmColour);

// The add sheet: the bank form (US or SEPA, the choice hidden while `hasBankMethod`) and the
// card form; its button checks the entries and saves them.
void showAddPaymentMethodModal(RavevidiAccountPage &page, bool hasBankMethod = false);
// Loads the saved methods, then opens the add sheet for the bank account.
QCoro::Task<void> checkAndShowAddPaymentMethod(RavevidiAccountPage &page);

// The wallet's top-up sheet.
void showWalletTopUpSheet(RavevidiAccountPage &page);

// Asks, deletes `method` and opens the payment settings sheet again (whatever the answer).
QCoro::Task<void> deletePaymentMethod(RavevidiAccountPage &page, PaymentMethodRecord method);

} // namespace PaymentMethodViews
