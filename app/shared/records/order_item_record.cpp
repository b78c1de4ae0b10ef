/*
 * Reads the values of one order line out of its JSON object on each call, caching nothing. Apart
 * from driverSeller, which walks its keys itself, the accessors pass an alias list to Json::value
 * and convert the one value found. The merchant accessors fill gaps with a default, while the
 * driver ones return nullopt and leave the choice to the caller.
 */
#include "shared/records/order_item_record.h"

#include "core/json/json_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Folds a missing field and one without a text form into the same empty string, which pickupLine
// tests with isEmpty.
QString itemTextOf(const QJsonObject &object, Json::Names names)
{
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asText(*found).value_or(QString()) : QString();
}

} // namespace

QString OrderItemRecord::name() const
{
    // The alias search is not resumed after a failed conversion: a value that is found but has no
    // text form gives "Item", not the next alias.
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
    // 0 stands for a missing or unreadable price as well as a real zero; driverUnitPrice keeps
    // these apart.
    const std::optional<QJsonValue> found = Json::value(fields, {u"price", u"product_price"});
    return found ? Json::asNumber(*found).value_or(0.0) : 0.0;
}

QString OrderItemRecord::pickupAddress() const
{
    return itemTextOf(fields, {u"pickup_address"});
}

QString OrderItemRecord::pickupLine() const
{
    QString line = pickupAddress();
    const QString zip = itemTextOf(fields, {u"pickup_zip"});
    const QString city = itemTextOf(fields, {u"pickup_city"});
    const QString country = itemTextOf(fields, {u"pickup_country"});
    // "Main 1" with zip "1010", city "Wien" and country "Austria" becomes "Main 1, 1010 Wien,
    // Austria".
    if (!zip.isEmpty() || !city.isEmpty())
        line += u", "_s + zip + u' ' + city;
    if (!country.isEmpty())
        line += u", "_s + country;
    // A zip without city or country leaves a trailing space, which the trim removes.
    return line.trimmed();
}

// --- the driver side ---------------------------------------------------------------------------

namespace {

std::optional<QString> itemFirstText(const QJsonObject &object, Json::Names names)
{
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asText(*found) : std::nullopt;
}

std::optional<double> itemFirstNumber(const QJsonObject &object, Json::Names names)
{
    const std::optional<QJsonValue> found = Json::value(object, names);
    return found ? Json::asNumber(*found) : std::nullopt;
}

} // namespace

std::optional<QString> OrderItemRecord::driverName() const
{
    return itemFirstText(fields, {u"name", u"title", u"product_name", u"productName"});
}

std::optional<QString> OrderItemRecord::driverSeller() const
{
    // A rejected value has to fall through to the next key, which itemFirstText cannot do:
    // `seller` "Unknown Seller" with `sellerName` "Anna" gives "Anna". Values that are not strings
    // are skipped, not converted.
    for (QStringView key : {u"seller", u"sellerName"}) {
        const QJsonValue value = fields.value(key);
        if (value.isString() && !value.toString().isEmpty() && value.toString() != "Unknown Seller"_L1)
            return value.toString();
    }
    return std::nullopt;
}

std::optional<QString> OrderItemRecord::driverQuantity() const
{
    return itemFirstText(fields, {u"quantity", u"selectedWeight"});
}

std::optional<double> OrderItemRecord::driverUnitPrice() const
{
    return itemFirstNumber(fields, {u"price", u"unitPrice"});
}

std::optional<QString> OrderItemRecord::driverUnit() const
{
    return itemFirstText(fields, {u"unit", u"quantity_unit", u"fillUnit"});
}

std::optional<QString> OrderItemRecord::driverBadgeWeight() const
{
    return itemFirstText(fields, {u"weight", u"product_weight", u"total_weight", u"fillAmount"});
}

std::optional<double> OrderItemRecord::driverPriceWeight() const
{
    // Shares its first three aliases with driverBadgeWeight and then differs: a line with only
    // `fillAmount` has a badge weight but no price weight.
    return itemFirstNumber(fields, {u"weight", u"product_weight", u"total_weight", u"selectedWeight", u"amount"});
}

std::optional<double> OrderItemRecord::driverLineTotal() const
{
    return itemFirstNumber(fields, {u"totalPrice", u"total", u"lineTotal", u"subtotal"});
}

std::optional<QString> OrderItemRecord::driverDescription() const
{
    return itemFirstText(fields, {u"description", u"short_description", u"subtitle"});
}

std::optional<QString> OrderItemRecord::driverImage() const
{
    return itemFirstText(fields, {u"image", u"imageUrl", u"product_image"});
}

std::optional<QString> OrderItemRecord::driverCategory() const
{
    return itemFirstText(fields, {u"category", u"product_category", u"mainCategory"});
}
