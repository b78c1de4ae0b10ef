// The loaders of the merchant's money figures, run by the account page with its other loaders
// (at its start and on every refresh), before the payment settings sheet opens and after a
// payout. Each fills only its own fields of the page state, in one change, and never fails:
//
//   - the earnings summary (`_earningsData`, `_groupEarnings`, `_recentPayouts`); when no
//     earnings answer is usable, the total of the paid orders stands in for the earnings,
//     never for the available balance, and when that fails too the page shows "Earnings could
//     not be loaded. Please refresh." and keeps its figures;
//   - the earnings history (`_earningsHistory`; empty when it cannot be loaded);
//   - the waiting-charge deductions (`_waitingChargeDeductions`; kept when they cannot be).
//
// Each asks its paths in turn (`pathChain`): first the plain path, which the backend answers
// for the token's merchant, then, for backends that want the merchant named, the same with
// `?username=` and the account path. Requests run under a `SessionFlow` (one token refresh,
// then sign-out). Loads may overlap; the one started last decides, answers of older ones are
// dropped.
#pragma once

#include <QCoroTask>
#include <QStringList>

class RavevidiAccountPageState;

namespace EarningsLoaders {

enum class Chain { earnings, history, waitingCharges };
// The paths a loader tries, in order, for the merchant `username` (empty while the profile
// has not loaded: the plain path alone).
QStringList pathChain(Chain chain, const QString &username);

QCoro::Task<void> loadEarningsData(RavevidiAccountPageState &page);
QCoro::Task<void> loadEarningsHistory(RavevidiAccountPageState &page);
QCoro::Task<void> loadWaitingChargeDeductions(RavevidiAccountPageState &page);

} // namespace EarningsLoaders
