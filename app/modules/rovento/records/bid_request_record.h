// A driver's bid on an auction: the JSON body of `POST /api/rovento/auctions/{auctionId}/bids`
// (the suggestions: the first six keys) and of `POST /api/auctions/{auctionId}/bid` (the map:
// every key). Amounts are US dollars.
#pragma once

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

struct BidRequestRecord {
    qint64 driverId = 0;
    QString driverUsername;
    double bidAmount = 0;
    QString priceMode = QStringLiteral("total");   // the amount is the price of the whole order
    QString vehicleType;
    QString message;

    // The map's bid only; nothing is written as null.
    std::optional<double> cleaningCertificatePrice;
    std::optional<qint64> vehicleId;
    std::optional<int> sectionIndex;
    std::optional<QString> sectionName;

    // `driver_id`, `driver_username`, `bid_amount`, `price_mode`, `vehicle_type`, `message`.
    Json::Ordered toJson() const;
    // Every key, in the order the backend lists them: `driver_id`, `driver_username`,
    // `bid_amount`, `price_mode`, `estimated_delivery_time` (null), `vehicle_type`, `message`
    // (null when empty), `cleaning_certificate_price`, `vehicle_id`, `section_index`,
    // `section_name`.
    Json::Ordered toAuctionBidJson() const;
};
