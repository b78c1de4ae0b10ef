/*
 * Reads an order line's fields on demand from the JSON object it holds, trying alternative key
 * names and falling back to a default. Nothing is cached, so a change to `fields` shows at the
 * next call.
 */
#include "modules/ravevidi/records/order_item_record.h"

#include "core/json/json_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const QJsonObject &object, Json::Names names)
{
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asText(*found).value_or(QString()) : QString();
}

} // namespace

QString OrderItemRecord::name() const
{
    // The first name found decides: if its value has no text form, the result is "Item" and the
    // later names are not tried.
    const std::optional<QJsonValue> found = Json::value(fields, {u"name", u"product_name", u"productName", u"title"});
    return found ? Json::asText(*found).value_or(u"Item"_s) : u"Item"_s;
}

QString OrderItemRecord::quantity() const
{
    const std::optional<QJsonValue> found = Json::value(fields, {u"quantity"});
    return found ? Json::asText(*found).value_or(u"1"_s) : u"1"_s;
}

double OrderItemRecord::price() const
{
    const std::optional<QJsonValue> found = Json::value(fields, {u"price", u"product_price"});
    return found ? Json::asNumber(*found).value_or(0.0) : 0.0;
}

QString OrderItemRecord::pickupAddress() const
{
    return textOf(fields, {u"pickup_address"});
}

QString OrderItemRecord::pickupLine() const
{
    QString line = pickupAddress();
    const QString zip = textOf(fields, {u"pickup_zip"});
    const QString city = textOf(fields, {u"pickup_city"});
    const QString country = textOf(fields, {u"pickup_country"});
    if (!zip.isEmpty() || !city.isEmpty())
        line += u", "_s + zip + u' ' + city;
    if (!country.isEmpty())
        line += u", "_s + country;
    // With zip "10115" but no city or country the line ends in a blank after the zip, which this
    // removes.
    return line.trimmed();
}
