// Paying the merchant's available balance out: the manual payout sheet (the balance, the fee
// of its tier, what arrives, and "Withdraw" from the minimum of 10 US dollars on) and the
// payout request itself with its confirmation, its processing sheet, the banner with the
// amount the backend transferred and the reload of the earnings.
#pragma once

#include <QCoroTask>
#include <QString>

class RavevidiAccountPage;

namespace Payouts {

// The fee rows' labels and the manual schedule's line, naming the rate of `balance`'s tier.
QString processingFeeLabel(double balance);
QString instantFeeLabel(double balance);
QString manualScheduleLine(double balance);
// "Withdraw <net>", or "Minimum <10 US dollars> required" below the minimum.
QString withdrawLabel(double balance);

// Opens the manual payout sheet over `page`, with the balance of this moment.
void showManualPayoutSheet(RavevidiAccountPage &page);
// Asks for the payout of the whole available balance, after the merchant confirmed it.
QCoro::Task<void> processInstantPayout(RavevidiAccountPage &page);

} // namespace Payouts
