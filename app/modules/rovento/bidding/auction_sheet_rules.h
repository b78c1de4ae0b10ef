// What the auction sheet of the map shows, worked out without widgets: the records' delivery
// address and cart, the header's state, the rows' texts, the own-bid rows and the icons of the
// vehicle types and of the driver's vehicles.
#pragma once

#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/records/vehicle_record.h"
#include "platform/geo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace AuctionSheetRules {

// `delivery_address`: a map, or a text holding one as JSON; nothing otherwise. `error` gets
// why a text could not be read.
std::optional<QJsonObject> deliveryAddressMap(const QJsonValue &value, QString *error = nullptr);
// `order_cart`: a list, or a text holding one; the empty list otherwise.
QJsonArray cartList(const QJsonValue &value, QString *error = nullptr);

// The delivery row: the map's `address`, else "street house, zip city" with white space runs
// made one space.
QString deliveryRowText(const QJsonObject &address);
// The items row: the one entry's `product_name`, else `name`, else `unknownText`; "<n> items"
// for more entries.
QString itemsRowText(const QJsonArray &cart, const QString &unknownText);
// The bids chip: "<n> bids", nothing for 0.
std::optional<QString> bidsChipText(qint64 totalBids);

// The delivery point the record gives by itself: `delivery_lat` / `delivery_lng` when both are
// non-zero or there is no address map, else the map's `lat` (`latitude`) and `lng`
// (`longitude`) when both are non-zero. `needsGeocoding` is set when neither gives one and the
// address map could be searched for.
struct DeliveryPoint {
    LatLng point;
    bool needsGeocoding = false;
};
DeliveryPoint deliveryPointOf(const QJsonObject &record, const std::optional<QJsonObject> &address);
// The record's own `pickup_lat` / `pickup_lng` (0 when absent).
LatLng pickupPointOf(const QJsonObject &record);
// Whether a road distance may be asked for: all four coordinates non-zero.
bool distanceAskable(const LatLng &pickup, const LatLng &delivery);
// The straight-line fallback: Vincenty's distance in whole kilometres, halves away from zero.
double straightLineKm(const LatLng &pickup, const LatLng &delivery);

enum class Header { Live, Ended, NoEndTime };
// `end_time` present with text decides whether there is a countdown; it ended at zero.
Header headerOf(const QJsonObject &record, std::chrono::milliseconds remaining);
bool hasEndTime(const QJsonObject &record);

// The icon names the view draws (see the view's table): by the required type, and by the
// words of a vehicle's make and model.
QString wagonTypeIcon(const QString &typeId);
QString vehicleIcon(const VehicleRecord &vehicle);
// Make and model joined by a space, trimmed.
QString vehicleTitle(const VehicleRecord &vehicle);

// One row of the own-bid card: its icon name, label key (with English) and value.
struct BidRow {
    QString icon;
    QString labelKey;
    QString labelEnglish;
    QString value;
};
// The own bid's rows, each under its condition; `vehicle_id` compared with the vehicles' `id`
// as they arrive (a number does not equal its text).
QList<BidRow> ownBidRows(const QJsonObject &myBid, const QList<VehicleRecord> &vehicles);
// The status chip: `status` upper-cased, else `pendingText` upper-cased.
QString bidStatusChip(const QJsonObject &myBid, const QString &pendingText);
// The Submitted row: the formatted date, a space and "H:MM" of `created_at` as written (no zone
// conversion); the text as it arrives when it cannot be read.
QString submittedText(const QString &createdAt);

} // namespace AuctionSheetRules
