/*
 * Turns two backend replies into records: the driver's acceptance of an order and the driver's
 * last position. Both parsers and the cost lookup pass through the same gate, which gives the
 * named inner object of a successful reply or nothing, so a refused reply never yields a
 * half-filled record. Past the gate, missing texts become empty. The plate text is composed later,
 * from the stored fields alone.
 */
#include "modules/ravevidi/records/order_driver_record.h"

#include "core/json/json_fields.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

QString textAt(const QJsonObject &object, QStringView key)
{
    return Json::asText(object.value(key)).value_or(QString());
}

std::optional<QJsonObject> successObject(const QJsonObject &body, QLatin1StringView key)
{
    const QJsonValue value = body.value(key);
    // Compared as JSON values, so only the boolean true passes: a `success` of 1 or "true", or
    // none at all, is refused.
    if (body.value("success"_L1) != QJsonValue(true) || !value.isObject())
        return std::nullopt;
    return value.toObject();
}

} // namespace

std::optional<OrderDriverRecord> OrderDriverRecord::fromReply(const QJsonObject &body)
{
    const std::optional<QJsonObject> acceptance = successObject(body, "driverAcceptance"_L1);
    if (!acceptance)
        return std::nullopt;
    const QJsonValue driverValue = acceptance->value("driver"_L1);
    const QJsonValue vehicleValue = acceptance->value("vehicle"_L1);
    // Both objects must be there, but they may be empty: `{}` for each still gives a record, with
    // empty texts.
    if (!driverValue.isObject() || !vehicleValue.isObject())
        return std::nullopt;
    const QJsonObject driver = driverValue.toObject();
    const QJsonObject vehicle = vehicleValue.toObject();
    OrderDriverRecord record;
    record.driverName = textAt(driver, u"name");
    record.driverPhone = textAt(driver, u"phone");
    record.driverEmail = textAt(driver, u"email");
    record.vehicleInfo = textAt(vehicle, u"info");
    record.licensePlate = textAt(vehicle, u"licensePlate");
    record.licenseState = textAt(vehicle, u"licenseState");
    record.licenseCountry = textAt(vehicle, u"licenseCountry");
    record.licenseCountryCode = textAt(vehicle, u"licenseCountryCode");
    // Kept as the raw JSON value, like the other three below, so a number stays distinct from a
    // text and an absent key stays undefined.
    record.sectionIndex = acceptance->value("sectionIndex"_L1);
    record.sectionName = textAt(*acceptance, u"sectionName");
    record.acceptedAt = textAt(*acceptance, u"acceptedAt");
    record.rating = textAt(driver, u"rating");
    record.totalDeliveries = driver.value("totalDeliveries"_L1);
    record.driverId = acceptance->value("driverId"_L1);
    record.estimatedDelivery = acceptance->value("estimatedDeliveryTime"_L1);
    return record;
}

std::optional<double> OrderDriverRecord::shippingCostOf(const QJsonObject &body)
{
    const std::optional<QJsonObject> acceptance = successObject(body, "driverAcceptance"_L1);
    if (!acceptance)
        return std::nullopt;
    // Needs neither `driver` nor `vehicle`, so a cost can be read from an acceptance that
    // `fromReply` turns down.
    const std::optional<QJsonValue> cost = Json::value(*acceptance, {u"shipping_cost", u"shippingCost"});
    return cost ? Json::asNumber(*cost) : std::nullopt;
}

QString OrderDriverRecord::plateText() const
{
    const QString plate = licensePlate.trimmed();
    if (plate.isEmpty())
        return {};
    QStringList extras;
    // A code of blanks counts as none, so the country steps in: code " ", country "Austria" and no
    // state give "(Austria)" after the plate.
    if (const QString code = licenseCountryCode.trimmed(); !code.isEmpty())
        extras << code;
    else if (const QString country = licenseCountry.trimmed(); !country.isEmpty())
        extras << country;
    if (const QString state = licenseState.trimmed(); !state.isEmpty())
        extras << state;
    if (extras.isEmpty())
        return licensePlate;
    return licensePlate + u" ("_s + extras.join(u" / "_s) + u')';
}

std::optional<DriverLocationRecord> DriverLocationRecord::fromReply(const QString &orderId, const QJsonObject &body)
{
    const std::optional<QJsonObject> location = successObject(body, "location"_L1);
    if (!location)
        return std::nullopt;
    DriverLocationRecord record;
    record.orderId = orderId;
    // The coordinates stay optional, because 0 is a real latitude and longitude; `hasPosition`
    // tells whether both arrived. A location without them still gives a record.
    record.latitude = Json::asNumber(location->value("latitude"_L1));
    record.longitude = Json::asNumber(location->value("longitude"_L1));
    record.timestamp = textAt(*location, u"timestamp");
    // Here 0 stands in for a missing value, so a reader cannot tell an absent speed from a
    // standstill.
    record.speed = Json::asNumber(location->value("speed"_L1)).value_or(0.0);
    record.heading = Json::asNumber(location->value("heading"_L1)).value_or(0.0);
    record.accuracy = Json::asNumber(location->value("accuracy"_L1)).value_or(0.0);
    record.driverName = textAt(*location, u"driver_name");
    record.estimatedArrival = Json::asText(location->value("estimated_arrival"_L1));
    record.distanceToPickup = Json::asText(location->value("distance_to_pickup"_L1));
    return record;
}
