// The driver's earnings answers read once, at the edge: the waiting-charges list and the
// payout history. Anything that is not the answer's shape is refused (none), never half read.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace EarningsAnswers {

// `charges` of {"success": true, "charges": [...]} (empty when absent); entries that are no
// maps are left out. None for any other body.
std::optional<QList<QJsonObject>> waitingCharges(const QByteArray &body);

// `data.payouts` of {"success": true, "data": {"payouts": [...]}} (empty when absent). None
// for any other body, also when an entry is no map.
std::optional<QList<QJsonObject>> payoutHistory(const QByteArray &body);

} // namespace EarningsAnswers
