// How a merchant's order reaches the drivers and comes back with one: an order of platform
// delivery marked ready for pickup is offered on the map (an open order and an auction of its
// own); when the auction ends its lowest bid wins, and the winner becomes the order's driver in
// the one order store the merchant's desk and the driver's routes read (driver, status
// "driver_accepted", the acceptance the desk shows, the pickup code, the shipping cost of the
// bid for the merchant to pay). The driver's extras of the order (`driverOrderExtras`) give
// the points of pickup and delivery.
#pragma once

#include "dev_seed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace DeliveryMarket {

// Offered to drivers: ready for pickup, platform delivery, no driver yet.
bool isOffered(const QJsonObject &merchantOrder);
// The open order as the map reads it.
QJsonObject mapOrderOf(const DevSeed &seed, const QJsonObject &merchantOrder);
// The map's open orders of every offered merchant order with its auction open.
QJsonArray offeredMapOrders(const DevSeed &seed);
// Opens the auction of an offered order (once: an open auction of the order stays).
void offer(DevSeed &seed, const QJsonObject &merchantOrder, const QDateTime &now);
// Awards every ended auction of an offered order that has a bid.
void settleEnded(DevSeed &seed, const QDateTime &now);
// Awards the auction `auctionId` of an offered order to its lowest bid, as its end does. The
// order's id, or nothing when the auction is not an open one of the market or has no bid.
std::optional<QString> award(DevSeed &seed, const QString &auctionId);

// The driver's waiting-time credit for a merchant order with waiting charges, as the driver's
// earnings list it, owed or paid (replacing an earlier credit of the order).
void noteWaitingCredit(DevSeed &seed, const QJsonObject &merchantOrder, bool paid);

} // namespace DeliveryMarket
