// A driver's bid on an auction: the JSON body of `POST /api/rovento/auctions/{auctionId}/bids`.
// Amounts are US dollars.
#pragma once

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

struct BidRequestRecord {
    qint64 driverId = 0;
    QString driverUsername;
    double bidAmount = 0;
    QString priceMode = QStringLiteral("total");   // the amount is the price of the whole order
    QString vehicleType;
    QString message;

    // `driver_id`, `driver_username`, `bid_amount`, `price_mode`, `vehicle_type`, `message`.
    Json::Ordered toJson() const;
};
