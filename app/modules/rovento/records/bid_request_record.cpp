/*
 * Writes a bid as an ordered JSON body in one of two shapes, a short one and one with every key,
 * both from the same fields.
 */
#include "modules/rovento/records/bid_request_record.h"

using namespace Qt::Literals::StringLiterals;

Json::Ordered BidRequestRecord::toJson() const
{
    // An empty message is written here as an empty text, where the longer body writes null.
    return Json::Ordered{{u"driver_id"_s, driverId},     {u"driver_username"_s, driverUsername},
                       {u"bid_amount"_s, bidAmount},   {u"price_mode"_s, priceMode},
                       {u"vehicle_type"_s, vehicleType}, {u"message"_s, message}};
}

Json::Ordered BidRequestRecord::toAuctionBidJson() const
{
    // Tests whether the optional is set, not its value: a `sectionIndex` of 0 is written as 0, and
    // only an unset one becomes null. It is generic because the optionals hold different types.
    const auto orNull = [](const auto &value) { return value ? Json::OrderedValue(*value) : Json::OrderedValue(); };
    return Json::Ordered{{u"driver_id"_s, driverId},
                         {u"driver_username"_s, driverUsername},
                         {u"bid_amount"_s, bidAmount},
                         {u"price_mode"_s, priceMode},
                         {u"estimated_delivery_time"_s, nullptr},
                         {u"vehicle_type"_s, vehicleType},
                         {u"message"_s, message.isEmpty() ? Json::OrderedValue() : Json::OrderedValue(message)},
                         {u"cleaning_certificate_price"_s, orNull(cleaningCertificatePrice)},
                         {u"vehicle_id"_s, orNull(vehicleId)},
                         {u"section_index"_s, orNull(sectionIndex)},
                         {u"section_name"_s, orNull(sectionName)}};
}
