#include "modules/rovento/records/bid_request_record.h"

using namespace Qt::Literals::StringLiterals;

Json::Ordered BidRequestRecord::toJson() const
{
    return Json::Ordered{{u"driver_id"_s, driverId},     {u"driver_username"_s, driverUsername},
                       {u"bid_amount"_s, bidAmount},   {u"price_mode"_s, priceMode},
                       {u"vehicle_type"_s, vehicleType}, {u"message"_s, message}};
}
