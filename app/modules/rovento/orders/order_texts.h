// The texts an order card and the order details show of a driver order: status label, pickup
// and delivery address, the business name, the seller's phone and the security code to show.
// Pure: each reads the record alone (and the current language).
#pragma once

#include "modules/rovento/records/driver_order_record.h"

#include <QString>

namespace DriverOrderTexts {

QString statusLabel(const QString &normalizedStatus);
// `shopAddress`: the fixed address of the store whose products are named "apple" (a whole word
// of an item's name or title); empty turns the rule off.
QString pickupAddress(const DriverOrderRecord &order, const QString &shopAddress);
QString deliveryAddressText(const DriverOrderRecord &order);
QString ravevidiName(const DriverOrderRecord &order);
QString sellerPhone(const DriverOrderRecord &order);
// The code the record holds (`securityCode`, else `qrCode`), if one is fit to show.
std::optional<QString> storedSecurityCode(const DriverOrderRecord &order);
// The fixed shop address of this deployment; empty when unset.
QString deploymentShopAddress();

} // namespace DriverOrderTexts
