/*
 * Reads delivery opportunities from an answer and gives typed access to each one's order id,
 * coordinates, price, addresses and distances. `listFromReply` wraps each entry's map, and the
 * accessors interpret its keys on demand. Coordinates and price tell a missing value (0) from one
 * of the wrong kind (nothing), while the text accessors fall back to empty text. Distances live in
 * the same map under their own keys: `withDistances` writes them into a copy, and the two distance
 * accessors read them back.
 */
#include "modules/rovento/records/last_mile_opportunity_record.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/record_ids.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

QJsonValue LastMileOpportunityRecord::orderIdValue() const
{
    const QJsonValue id = m_fields.value("order_id"_L1);
    // JSON null is turned into undefined, so callers have a single form of "no id" to test for.
    return id.isNull() ? QJsonValue(QJsonValue::Undefined) : id;
}

QString LastMileOpportunityRecord::orderIdText() const
{
    return Json::text(m_fields, {u"order_id"}).value_or(QString());
}

qint64 LastMileOpportunityRecord::orderIdNumber() const
{
    // -1 stands for an id that is missing or does not read as a whole number.
    return RoventoIds::integerId(m_fields.value("order_id"_L1)).value_or(-1);
}

std::optional<double> LastMileOpportunityRecord::numberOrZero(QLatin1StringView key) const
{
    const QJsonValue value = m_fields.value(key);
    if (value.isUndefined() || value.isNull())
        return 0.0;
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<double> LastMileOpportunityRecord::pickupLat() const { return numberOrZero("pickup_lat"_L1); }
std::optional<double> LastMileOpportunityRecord::pickupLng() const { return numberOrZero("pickup_lng"_L1); }
std::optional<double> LastMileOpportunityRecord::deliveryLat() const { return numberOrZero("delivery_lat"_L1); }
std::optional<double> LastMileOpportunityRecord::deliveryLng() const { return numberOrZero("delivery_lng"_L1); }
std::optional<double> LastMileOpportunityRecord::totalPrice() const { return numberOrZero("total_price"_L1); }

QString LastMileOpportunityRecord::pickupStreet() const
{
    return Json::text(m_fields, {u"pickup_street"}).value_or(QString());
}

QString LastMileOpportunityRecord::pickupCity() const
{
    return Json::text(m_fields, {u"pickup_city"}).value_or(QString());
}

QString LastMileOpportunityRecord::pickupZip() const
{
    return Json::text(m_fields, {u"pickup_zip"}).value_or(QString());
}

QString LastMileOpportunityRecord::pickupCountry() const
{
    return Json::text(m_fields, {u"pickup_country"}).value_or(QString());
}

// Takes the address either as an object or as text holding one in JSON. Nothing means that neither
// form was found.
std::optional<LastMileOpportunityRecord::DeliveryAddress> LastMileOpportunityRecord::deliveryAddress() const
{
    const QJsonValue value = m_fields.value("deliveryAddress"_L1);
    QJsonObject address;
    if (value.isObject()) {
        address = value.toObject();
    } else if (value.isString()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(value.toString().toUtf8());
        // Text that fails to parse leaves a null document, so it ends here together with valid
        // JSON of another kind, such as a list.
        if (!decoded.isObject())
            return std::nullopt;
        address = decoded.object();
    } else {
        return std::nullopt;
    }
    // An object with none of these keys still gives an address, with all three texts empty, so
    // callers must check the texts as well as the optional.
    return DeliveryAddress{Json::text(address, {u"street", u"address"}).value_or(QString()),
                           Json::text(address, {u"city"}).value_or(QString()),
                           Json::text(address, {u"country"}).value_or(QString())};
}

double LastMileOpportunityRecord::distanceToPickup() const
{
    // 0 also stands for a distance not set yet, so it cannot be told from a pickup at the driver's
    // own position.
    return Json::number(m_fields, {u"distanceToPickup"}).value_or(0);
}

double LastMileOpportunityRecord::pickupToDelivery() const
{
    return Json::number(m_fields, {u"pickupToDelivery"}).value_or(0);
}

LastMileOpportunityRecord LastMileOpportunityRecord::withDistances(double toPickupMeters,
                                                                   double pickupToDeliveryMeters) const
{
    // `QJsonObject` copies on write, so the inserts leave this record as it was. They replace
    // distances already in the map: after `withDistances(1200, 5400)` the copy's accessors give
    // 1200 and 5400, in metres.
    QJsonObject copy = m_fields;
    copy.insert(u"distanceToPickup"_s, toPickupMeters);
    copy.insert(u"pickupToDelivery"_s, pickupToDeliveryMeters);
    return LastMileOpportunityRecord(std::move(copy));
}

QList<LastMileOpportunityRecord> LastMileOpportunityRecord::listFromReply(const QJsonObject &reply)
{
    QList<LastMileOpportunityRecord> list;
    // A missing list and an empty one both give an empty result, so the caller cannot tell them
    // apart from it.
    const QJsonValue entries = reply.value("opportunities"_L1);
    if (!entries.isArray())
        return list;
    for (const QJsonValue &entry : entries.toArray()) {
        if (entry.isObject())
            list.append(LastMileOpportunityRecord(entry.toObject()));
    }
    return list;
}
