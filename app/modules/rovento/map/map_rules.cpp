/*
 * Turns loosely typed JSON records into decisions: which orders and auctions stay on the map,
 * where each is drawn, what it costs and how long it runs. The small readers at the top settle
 * what counts as a value, and the price, type and point rules are built on them. A caller first
 * makes the merged auction list with mergedAuctions and hands it over in Lists, because
 * filteredOrders takes from it which orders are in an active auction. filteredOrders merges the
 * acceptances itself; filteredAuctions works on the merged auctions directly. The functions keep
 * no state between calls, so results depend on the arguments alone.
 */
#include "modules/rovento/map/map_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/driver_order_record.h"
#include "modules/rovento/records/record_ids.h"
#include "utils/wagon_catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The first present value of `names`; undefined when none is.
QJsonValue mapRulesFirstPresent(const QJsonObject &object, std::initializer_list<QStringView> names)
{
    // A null is passed over like a missing key: {"amount": null, "total": 5} asked for amount,
    // then total, gives 5. A present value of the wrong type still ends the search.
    for (QStringView name : names) {
        const QJsonValue value = object.value(name);
        if (MapRules::isPresent(value))
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// A value that reads as a number from its text: a number, or a numeric text.
std::optional<double> mapRulesNumberFromText(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? std::optional(value.toDouble()) : std::nullopt;
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // The whole trimmed text has to parse: " 12.5 " gives 12.5, while "12.5 EUR" gives nothing.
    // The finite check below is needed as well, because Qt parses "inf" and "nan" successfully.
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Both values numbers (JSON numbers only, as a map's `lat`/`lng`).
std::optional<LatLng> mapRulesNumberPair(const QJsonObject &object, QStringView lat, QStringView lng)
{
    const QJsonValue a = object.value(lat);
    const QJsonValue b = object.value(lng);
    if (!a.isDouble() || !b.isDouble() || !std::isfinite(a.toDouble()) || !std::isfinite(b.toDouble()))
        return std::nullopt;
    return LatLng{a.toDouble(), b.toDouble()};
}

// Only the JSON values true and 1 count; the texts "true" and "1" do not.
bool mapRulesIsTrueOrOne(const QJsonValue &value)
{
    return value == QJsonValue(true) || (value.isDouble() && value.toDouble() == 1);
}

// NaN means there is no cart list at all, which callers can tell from an empty cart, whose sum is
// 0. Both callers turn it into 0 before the price leaves them, since NaN would fail every
// comparison in the bands and price limits.
double mapRulesCartSum(const QJsonObject &order)
{
    const QJsonValue cart = order.value("cart"_L1);
    if (!cart.isArray())
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (const QJsonValue &line : cart.toArray()) {
        const QJsonObject fields = line.toObject();
        // A missing or unreadable price adds 0, a missing or unreadable quantity counts as 1.
        // Lines of 1250 × 2 and 300 without a quantity add up to 2800, returned as 28.
        sum += MapRules::toDouble(fields.value("price"_L1)) * MapRules::toDouble(fields.value("quantity"_L1), 1);
    }
    return sum / 100;
}

// A non-empty string of the first of `names` that has one (blank texts count: they normalise
// to the empty type).
std::optional<QString> mapRulesFirstNonEmptyString(const QJsonObject &object, std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        const QJsonValue value = object.value(name);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// The same, blank texts skipped.
std::optional<QString> mapRulesFirstNonBlankString(const QJsonObject &object, std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        const QJsonValue value = object.value(name);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// Expects both texts in lower case, as typeFilterAccepts passes them, because the substring tests
// are case-sensitive. Each known filter returns from its own branch, so it never reaches the plain
// substring test at the end.
bool mapRulesKeywordAccepts(const QString &type, const QString &filter, MapRules::Subject subject)
{
    const auto any = [&type](std::initializer_list<QLatin1StringView> words) {
        for (QLatin1StringView word : words) {
            if (type.contains(word))
                return true;
        }
        return false;
    };
    if (filter == "grain"_L1)
        return any({"grain"_L1, "hopper"_L1});
    if (filter == "oil"_L1)
        return any({"oil"_L1, "tanker"_L1});
    // "food_safe" passes the refrigerated filter for auctions only, which is the one place where
    // the subject changes the outcome.
    if (filter == "refrigerated"_L1)
        return any({"refrigerat"_L1, "cold"_L1, "reefer"_L1})
            || (subject == MapRules::Subject::auction && type.contains("food_safe"_L1));
    if (filter == "liquid_food"_L1)
        return type.contains("liquid"_L1);
    if (filter == "dry_bulk"_L1)
        return any({"dry"_L1, "bulk"_L1});
    if (filter == "fresh_produce"_L1)
        return any({"fresh"_L1, "produce"_L1});
    if (filter == "frozen"_L1)
        return type.contains("frozen"_L1);
    if (filter == "bakery"_L1)
        return any({"bakery"_L1, "baked"_L1});
    if (filter == "beverage"_L1)
        return any({"beverage"_L1, "drink"_L1});
    // Every text contains the empty text, so without the first test an empty filter would accept
    // every type.
    return !filter.isEmpty() && type.contains(filter);
}

// Gives a point only for an order flagged with an issue: first the reported coordinates, then a
// location written into the pickup street. mergedOrderEntries copies the issue fields from the
// acceptance, so they must be merged in before an accepted order is asked for its point.
std::optional<LatLng> mapRulesEmergencyPoint(const QJsonObject &order)
{
    if (!mapRulesIsTrueOrOne(order.value("has_issue"_L1)) && !mapRulesIsTrueOrOne(order.value("emergency"_L1)))
        return std::nullopt;
    const QJsonValue issueLat = order.value("issue_latitude"_L1);
    const QJsonValue issueLng = order.value("issue_longitude"_L1);
    if (MapRules::isPresent(issueLat) && MapRules::isPresent(issueLng)) {
        const double lat = MapRules::toDouble(issueLat);
        const double lng = MapRules::toDouble(issueLng);
        // An unreadable coordinate was read as 0 above, so this test drops it together with real
        // zeros and lets the street text have its turn.
        if (lat != 0 && lng != 0)
            return LatLng{lat, lng};
    }
    const QJsonValue street = order.value("pickup_street"_L1);
    if (!street.isString())
        return std::nullopt;
    // Static, so the pattern is compiled once. In "Truck Location: 52.52, 13.405" group 1 is the
    // label, group 2 is 52.52 and group 3 is 13.405; adding a capturing group would shift the
    // numbers used below.
    static const QRegularExpression writtenLocation(
        uR"((Truck\s*Location|Accident\s*Location)\s*[:\-]?\s*([+\-]?\d+(?:\.\d+)?)\s*,\s*([+\-]?\d+(?:\.\d+)?))"_s,
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = writtenLocation.match(street.toString());
    if (!match.hasMatch())
        return std::nullopt;
    bool latOk = false;
    bool lngOk = false;
    const double lat = match.captured(2).toDouble(&latOk);
    const double lng = match.captured(3).toDouble(&lngOk);
    if (!latOk || !lngOk || !std::isfinite(lat) || !std::isfinite(lng))
        return std::nullopt;
    return LatLng{lat, lng};
}

} // namespace

namespace MapRules {

// --- reading values ----------------------------------------------------------------------------

double toDouble(const QJsonValue &value, double defaultValue)
{
    return mapRulesNumberFromText(value).value_or(defaultValue);
}

bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

QString idText(const QJsonValue &value)
{
    // Whole numbers come first so that they are written as plain digits, never in exponent form.
    // This text is the key for every match between orders, auctions and acceptances here.
    if (const std::optional<qint64> whole = RoventoIds::integerId(value))
        return QString::number(*whole);
    if (value.isString())
        return value.toString();
    // 17 significant digits are enough to keep any two different doubles apart, so two fractional
    // ids cannot fall together.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// --- prices ------------------------------------------------------------------------------------

double orderPrice(const QJsonObject &order)
{
    // Once one of these is present the cart is not consulted, even if the value is unreadable and
    // the price becomes 0.
    const QJsonValue first = mapRulesFirstPresent(order, {u"product_subtotal", u"amount", u"total"});
    if (isPresent(first))
        return toDouble(first);
    const double cart = mapRulesCartSum(order);
    return std::isnan(cart) ? 0 : cart;
}

double auctionPrice(const QJsonObject &auction)
{
    // A current bid of 0 is present and therefore hides the starting price: {"current_bid": 0,
    // "starting_price": 200} gives 0. With none of the fields, the undefined value reads as 0 too.
    return toDouble(mapRulesFirstPresent(auction, {u"current_bid", u"starting_price", u"price", u"amount", u"order_total"}));
}

double distributionPrice(const QJsonObject &order)
{
    // An order with only a total of 80 and no cart counts as 0 here and lands in the first band,
    // while orderPrice gives 80 for it.
    const QJsonValue first = mapRulesFirstPresent(order, {u"product_subtotal", u"amount"});
    if (isPresent(first))
        return toDouble(first);
    const double cart = mapRulesCartSum(order);
    return std::isnan(cart) ? 0 : cart;
}

int priceBandOf(double price)
{
    // The bounds must stay ascending, since the first one above the price decides. A bound belongs
    // to the band after it: 49.99 is band 0, 50 is band 1, 1000 is band 9. Negative prices fall
    // into band 0.
    static constexpr std::array<double, 9> upperBounds{50, 100, 150, 200, 300, 400, 600, 800, 1000};
    for (int band = 0; band < int(upperBounds.size()); ++band) {
        if (price < upperBounds[band])
            return band;
    }
    // The last index of the ten counts in priceDistribution; a change in the number of bounds has
    // to change this value and that array's size together.
    return 9;
}

std::array<int, 10> priceDistribution(const QList<QJsonObject> &orders)
{
    // The braces set every count to 0; without them the increments would start from indeterminate
    // values.
    std::array<int, 10> counts{};
    for (const QJsonObject &order : orders)
        ++counts[priceBandOf(distributionPrice(order))];
    return counts;
}

// --- vehicle types -----------------------------------------------------------------------------

std::optional<QString> wagonTypeFromOrderLineItems(const QJsonValue &lines)
{
    if (!lines.isArray())
        return std::nullopt;
    for (const QJsonValue &line : lines.toArray()) {
        if (!line.isObject())
            continue;
        // Blank types are skipped, so a line with a blank wagon_type can still supply its
        // product_wagon_type, and otherwise the next line is tried.
        if (const auto type = mapRulesFirstNonBlankString(line.toObject(), {u"wagon_type", u"product_wagon_type"}))
            return normalizeWagonTypeId(*type);
    }
    return std::nullopt;
}

QString orderRequiredVehicleType(const QJsonObject &order)
{
    // A text of spaces is taken as the answer here and ends the search, unlike in
    // wagonTypeFromOrderLineItems, which moves on to the next candidate.
    if (const auto own = mapRulesFirstNonEmptyString(
            order, {u"wagon_type", u"product_wagon_type", u"vehicle_type", u"required_vehicle_type"}))
        return normalizeWagonTypeId(*own);
    // The lines of "items" are searched to the end before "cart" is looked at. The first line
    // naming a type decides for the whole order, whatever later lines say.
    for (QLatin1StringView key : {"items"_L1, "cart"_L1}) {
        const QJsonValue lines = order.value(key);
        if (!lines.isArray())
            continue;
        for (const QJsonValue &line : lines.toArray()) {
            if (!line.isObject())
                continue;
            if (const auto type = mapRulesFirstNonEmptyString(line.toObject(),
                                                              {u"wagon_type", u"product_wagon_type", u"vehicle_type"}))
                return normalizeWagonTypeId(*type);
        }
    }
    return u"refrigerated"_s;
}

QString auctionWagonType(const QJsonObject &auction, const QList<QJsonObject> &orders)
{
    // filteredAuctions applies the same three steps with a prepared table instead of the search
    // below, so a change to the order of sources or to the default must be made in both.
    if (const auto own = mapRulesFirstNonBlankString(auction, {u"wagon_type", u"vehicle_type", u"product_wagon_type"}))
        return normalizeWagonTypeId(*own);
    const QString orderId = idText(auction.value("order_id"_L1));
    // Without this test an auction lacking an order id would match the first order that also lacks
    // one, since both ids read as empty text.
    if (!orderId.isEmpty()) {
        for (const QJsonObject &order : orders) {
            if (idText(order.value("id"_L1)) == orderId)
                return normalizeWagonTypeId(orderRequiredVehicleType(order));
        }
    }
    return u"refrigerated"_s;
}

bool typeFilterAccepts(const QString &requiredType, const QString &filter, Subject subject)
{
    // Both sides are put in lower case because the comparison and the keyword tests are
    // case-sensitive. The filter is normalised here, while the required type is expected to arrive
    // normalised already.
    const QString type = requiredType.toLower();
    const QString wanted = normalizeWagonTypeId(filter).toLower();
    return type == wanted || mapRulesKeywordAccepts(type, wanted, subject);
}

// --- points ------------------------------------------------------------------------------------

double fallbackOffset(const QJsonValue &id, double step)
{
    // Only a JSON number spreads the points; an id sent as the text "17" gives 0.
    if (!id.isDouble() || !std::isfinite(id.toDouble()))
        return 0;
    // fmod keeps the sign of the id, so -3 leaves -3 and becomes 7 below. Id 17 with a step of
    // 0.001 gives 0.007. Ids with the same last digit share one offset.
    double remainder = std::fmod(id.toDouble(), 10.0);
    if (remainder < 0)
        remainder += 10;
    return remainder * step;
}

std::optional<qint64> firstLineProductId(const QJsonObject &order)
{
    const QJsonArray items = order.value("items"_L1).toArray();
    if (items.isEmpty() || !items.first().isObject())
        return std::nullopt;
    const QJsonValue id = items.first().toObject().value("id"_L1);
    std::optional<qint64> whole = RoventoIds::integerId(id);
    // An id sent as text may carry spaces around it: " 42 " is read as 42. A text that is no
    // integer or overflows 64 bits leaves the id empty.
    if (!whole && id.isString()) {
        bool ok = false;
        const qint64 parsed = id.toString().trimmed().toLongLong(&ok);
        if (ok)
            whole = parsed;
    }
    if (!whole || *whole < 1)
        return std::nullopt;
    return whole;
}

MapPoint orderPickupPoint(const QJsonObject &order, const ProductPoints &products)
{
    // The sources are tried from the most specific to the least, and the first complete pair wins.
    // An emergency goes before the pickup fields, so a flagged order is drawn where the issue is
    // and no longer at its pickup.
    if (const std::optional<LatLng> emergency = mapRulesEmergencyPoint(order))
        return {*emergency};
    const auto lat = mapRulesNumberFromText(order.value("pickup_lat"_L1));
    const auto lng = mapRulesNumberFromText(order.value("pickup_lng"_L1));
    // Both halves must be readable; a lone latitude is never combined with a longitude from
    // another source.
    if (lat && lng)
        return {{*lat, *lng}};
    const QJsonObject pickup = order.value("pickup"_L1).toObject();
    if (const auto point = mapRulesNumberPair(pickup.value("coordinates"_L1).toObject(), u"lat", u"lng"))
        return {*point};
    const QJsonArray items = order.value("items"_L1).toArray();
    if (!items.isEmpty() && items.first().isObject()) {
        const QJsonObject line = items.first().toObject();
        if (const auto point = mapRulesNumberPair(line.value("product"_L1).toObject(), u"lat", u"lng"))
            return {*point};
        if (const std::optional<qint64> productId = firstLineProductId(order)) {
            // An id missing from the table and an id stored without a point both yield an empty
            // optional, and both go on to the fallback.
            if (const auto cached = products.value(*productId))
                return {*cached};
        }
    }
    const QJsonValue id = order.value("id"_L1);
    // The offset keeps orders without coordinates from all lying on one spot: id 17 is drawn at
    // 53.556, 9.997. The flag tells the caller that this is no real pickup.
    return {{53.549 + fallbackOffset(id, 0.001), 9.99 + fallbackOffset(id, 0.001)}, true};
}

std::optional<QJsonObject> deliveryAddressOf(const QJsonObject &auction)
{
    const QJsonValue address = auction.value("delivery_address"_L1);
    if (address.isObject())
        return address.toObject();
    if (address.isString()) {
        // A text such as {"city": "Krefeld"} decodes to an object. A plain street line or a JSON
        // list does not, and the auction then has no address map.
        const QJsonDocument decoded = QJsonDocument::fromJson(address.toString().toUtf8());
        if (decoded.isObject())
            return decoded.object();
    }
    return std::nullopt;
}

MapPoint auctionPoint(const QJsonObject &auction)
{
    static constexpr LatLng krefeld{51.3388, 6.5853};
    const auto lat = mapRulesNumberFromText(auction.value("pickup_lat"_L1));
    const auto lng = mapRulesNumberFromText(auction.value("pickup_lng"_L1));
    // A 0 in either coordinate counts as not set, so the address gets its turn.
    if (lat && lng && *lat != 0 && *lng != 0)
        return {{*lat, *lng}};
    const QJsonValue addressValue = auction.value("delivery_address"_L1);
    // A missing or null address goes straight to the spread fallback at the end, while a present
    // but unreadable one gets the fixed place without an offset.
    if (isPresent(addressValue)) {
        const std::optional<QJsonObject> address = deliveryAddressOf(auction);
        if (!address)
            return {krefeld, true};   // an address that is not one: the one fixed place
        // Each coordinate has two accepted names, chosen separately, so "lat" may be paired with
        // "longitude".
        const auto addressLat = mapRulesNumberFromText(mapRulesFirstPresent(*address, {u"lat", u"latitude"}));
        const auto addressLng = mapRulesNumberFromText(mapRulesFirstPresent(*address, {u"lng", u"longitude"}));
        if (addressLat && addressLng && *addressLat != 0 && *addressLng != 0)
            return {{*addressLat, *addressLng}};
        // An address in this city without usable coordinates is drawn at its centre, with no
        // offset. Any other city goes on to the spread fallback.
        if (address->value("city"_L1).toString().toLower().contains("krefeld"_L1))
            return {krefeld, true};
    }
    const QJsonValue id = auction.value("id"_L1);
    // The step is five times that of the orders: id 17 moves both coordinates by 0.035, to
    // 51.3738, 6.6203.
    return {{krefeld.latitude + fallbackOffset(id, 0.005), krefeld.longitude + fallbackOffset(id, 0.005)}, true};
}

// --- time --------------------------------------------------------------------------------------

std::chrono::milliseconds remainingTime(const QJsonObject &auction, const QDateTime &now)
{
    const QString endText = Json::asText(auction.value("end_time"_L1)).value_or(QString());
    // This and the 24 hours below are fixed spans, not measured from `now`, so such an auction
    // never runs out and filteredAuctions never drops it for its time.
    if (endText.isEmpty())
        return std::chrono::hours(48);
    QDateTime end = QDateTime::fromString(endText.trimmed(), Qt::ISODateWithMs);
    if (!end.isValid())
        end = QDateTime::fromString(endText.trimmed(), Qt::ISODate);
    if (!end.isValid())
        return std::chrono::hours(24);
    // Qt compares the two as moments, so an end time with another zone offset is handled. The cut
    // at 0 makes a past end equal to one reached just now, and filteredAuctions drops both. An
    // invalid `now` also gives 0.
    const qint64 left = now.msecsTo(end);
    return std::chrono::milliseconds(qMax<qint64>(0, left));
}

QString formatCountdown(std::chrono::milliseconds remaining)
{
    // The cast drops the fraction, so the last 999 ms already read "Expired" although
    // remainingTime is still above 0.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
    if (seconds <= 0)
        return u"Expired"_s;
    // Hours are not folded into days, so 48 hours read "48h 0m 0s". 11109 seconds split into 3, 5
    // and 9.
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    if (h >= 1)
        return u"%1h %2m %3s"_s.arg(h).arg(m).arg(s);
    if (m >= 1)
        return u"%1m %2s"_s.arg(m).arg(s);
    return u"%1s"_s.arg(s);
}

// --- addresses ---------------------------------------------------------------------------------

QString deliveryAddressFromOrder(const QJsonObject &order)
{
    const QJsonValue deliveryValue = order.value("delivery"_L1);
    if (!deliveryValue.isObject())
        return {};
    const QJsonObject delivery = deliveryValue.toObject();
    // A ready-made address wins over the single parts and is returned trimmed but otherwise as
    // sent, including any country in it.
    const QString whole = Json::asText(delivery.value("address"_L1)).value_or(QString()).trimmed();
    if (!whole.isEmpty())
        return whole;
    const auto part = [&delivery](QLatin1StringView key) {
        return Json::asText(delivery.value(key)).value_or(QString()).trimmed();
    };
    const QString street = part("street"_L1);
    const QString city = part("city"_L1);
    // A house number, postal code or country alone does not make an address, so without street and
    // city the result is empty.
    if (street.isEmpty() && city.isEmpty())
        return {};
    QStringList parts;
    // Empty parts are left out: they would only add separators.
    for (const QString &text : {street, part("house_number"_L1), part("postal_code"_L1), city}) {
        if (!text.isEmpty())
            parts << text;
    }
    const QString country = part("country"_L1);
    // The comparison is exact, so "germany" or "DE" would be appended like a foreign country.
    if (!country.isEmpty() && country != "Germany"_L1)
        parts << country;
    return parts.join(", "_L1);
}

QString geocodingQueryText(const QJsonObject &deliveryAddress)
{
    const auto part = [&deliveryAddress](QLatin1StringView key) {
        return Json::asText(deliveryAddress.value(key)).value_or(QString());
    };
    // Only a missing or null country becomes "Germany"; an empty text stays empty. Missing other
    // parts keep their separators, so a lone city gives " ,  Krefeld, Germany". The postal code is
    // read from "zip_code" here, not from "postal_code" as in an order's delivery.
    const QString country = isPresent(deliveryAddress.value("country"_L1)) ? part("country"_L1) : u"Germany"_s;
    return part("street"_L1) + u' ' + part("house_number"_L1) + ", "_L1 + part("zip_code"_L1) + u' '
        + part("city"_L1) + ", "_L1 + country;
}

std::optional<LatLng> geocodingAnswerPoint(const QByteArray &body)
{
    const QJsonDocument answer = QJsonDocument::fromJson(body);
    // A body that is not JSON gives a null document, which is no array, so a failed answer and an
    // empty hit list end the same way.
    if (!answer.isArray() || answer.array().isEmpty())
        return std::nullopt;
    const QJsonObject hit = answer.array().first().toObject();
    const auto lat = mapRulesNumberFromText(hit.value("lat"_L1));
    const auto lon = mapRulesNumberFromText(hit.value("lon"_L1));
    // The limits are inclusive and reject numbers that cannot be degrees. Later hits are not tried
    // when the first one is unusable.
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180)
        return std::nullopt;
    return LatLng{*lat, *lon};
}

// --- the lists ---------------------------------------------------------------------------------

QJsonObject syntheticAuctionFromOrder(const QJsonObject &order)
{
    QJsonObject auction;
    // Absent and null values leave the key out, so the readers go on to their next candidate or
    // default.
    const auto copy = [&](QLatin1StringView to, QLatin1StringView from) {
        const QJsonValue value = order.value(from);
        if (isPresent(value))
            auction.insert(to, value);
    };
    // The order's own id moves to "order_id" and the auction's id takes "id". mergedAuctions and
    // filteredOrders match through "order_id", so swapping the two would break the link to the
    // order.
    copy("id"_L1, "active_auction_id"_L1);
    copy("order_id"_L1, "id"_L1);
    copy("buyer_username"_L1, "username"_L1);
    const QJsonValue duration = order.value("auction_duration_minutes"_L1);
    auction.insert("auction_duration_minutes"_L1, isPresent(duration) ? duration : QJsonValue(60));
    // Without an end time on the order, remainingTime gives this auction its 48 hours.
    copy("end_time"_L1, "auction_end_time"_L1);
    // filteredOrders looks for exactly this text when it collects the orders in auction; without
    // it an unaccepted order would not be shown.
    auction.insert("status"_L1, u"active"_s);
    copy("pickup_lat"_L1, "pickup_lat"_L1);
    copy("pickup_lng"_L1, "pickup_lng"_L1);
    // The order's own type is copied as it stands and normalised when it is read later; a type
    // found in the lines is already normalised. Without either, the key stays out and the readers
    // look the type up through the order.
    const QJsonValue ownType = mapRulesFirstPresent(order, {u"wagon_type", u"product_wagon_type"});
    if (isPresent(ownType))
        auction.insert("wagon_type"_L1, ownType);
    else if (const auto lineType = wagonTypeFromOrderLineItems(order.value("items"_L1)))
        auction.insert("wagon_type"_L1, *lineType);
    // auctionPrice takes this as its last candidate. None of the earlier names is set here, so the
    // order's amount becomes the auction's price.
    copy("order_total"_L1, "amount"_L1);
    copy("order_cart"_L1, "items"_L1);
    copy("total_quantity"_L1, "total_quantity"_L1);
    copy("quantity_unit"_L1, "quantity_unit"_L1);
    auction.insert("total_bids"_L1, 0);
    return auction;
}

QList<AuctionRecord> mergedAuctions(const QList<AuctionRecord> &auctions, const QList<QJsonObject> &orders)
{
    QList<AuctionRecord> merged;
    merged.reserve(auctions.size());
    // Holds each order's index in the merged list. The indexes stay valid because entries are only
    // appended or replaced, never removed or moved. Auctions for the orders 1, 2, 1 give two
    // entries: the third record at place 0 and the second at place 1.
    QHash<QString, qsizetype> placeOfOrder;
    for (const AuctionRecord &auction : auctions) {
        const QString orderId = idText(auction.fields().value("order_id"_L1));
        if (orderId.isEmpty())
            continue;
        const auto place = placeOfOrder.constFind(orderId);
        if (place != placeOfOrder.cend()) {
            merged[*place] = auction;
        } else {
            placeOfOrder.insert(orderId, merged.size());
            merged.append(auction);
        }
    }
    for (const QJsonObject &order : orders) {
        const QString orderId = idText(order.value("id"_L1));
        // A record from the backend always wins over one built from the order, whatever that
        // record's status is.
        if (orderId.isEmpty() || !isPresent(order.value("active_auction_id"_L1)) || placeOfOrder.contains(orderId))
            continue;
        // Entered here too, so an order that occurs twice in the list gets a single synthetic
        // auction.
        placeOfOrder.insert(orderId, merged.size());
        merged.append(AuctionRecord(syntheticAuctionFromOrder(order)));
    }
    return merged;
}

QList<QJsonObject> mergedOrderEntries(const QList<QJsonObject> &orders, const QList<QJsonObject> &acceptedOrders)
{
    QHash<QString, QJsonObject> acceptanceOf;
    for (const QJsonObject &acceptance : acceptedOrders) {
        const QString key = idText(acceptance.value("order_id"_L1));
        // With several acceptances of one order the last one replaces the earlier ones.
        if (!key.isEmpty())
            acceptanceOf.insert(key, acceptance);
    }
    QList<QJsonObject> entries;
    entries.reserve(orders.size() + acceptanceOf.size());
    QSet<QString> openIds;
    for (const QJsonObject &order : orders) {
        QJsonObject entry = order;
        const QString id = idText(order.value("id"_L1));
        // Collected for the second pass, which appends only acceptances whose order is not in this
        // list. The empty id may get in without harm, as empty keys are skipped there.
        openIds.insert(id);
        const auto found = acceptanceOf.constFind(id);
        if (id.isEmpty() || found == acceptanceOf.cend()) {
            // Overwrites whatever acceptance status the order itself carried; filteredOrders reads
            // this text as not accepted.
            entry.insert("acceptance_status"_L1, u"available"_s);
        } else {
            const QJsonObject &acceptance = *found;
            const QJsonValue status = mapRulesFirstPresent(acceptance, {u"acceptance_status", u"status"});
            entry.insert("acceptance_status"_L1, isPresent(status) ? status : QJsonValue(u"accepted"_s));
            const QJsonValue acceptedAt = mapRulesFirstPresent(acceptance, {u"acceptedAt", u"accepted_at"});
            // Inserting an undefined value would remove the key from a QJsonObject, so null is
            // stored to keep it there.
            entry.insert("accepted_at"_L1, acceptedAt.isUndefined() ? QJsonValue(QJsonValue::Null) : acceptedAt);
            // For these fields the acceptance replaces the order's values even where it has none:
            // an order's own has_issue becomes null when its acceptance does not mention one.
            for (QLatin1StringView key : {"security_code"_L1, "has_issue"_L1, "issue_id"_L1, "issue_latitude"_L1,
                                          "issue_longitude"_L1, "issue_emergency"_L1}) {
                const QJsonValue value = acceptance.value(key);
                entry.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
            }
        }
        entries.append(std::move(entry));
    }
    QSet<QString> appended;
    for (const QJsonObject &acceptance : acceptedOrders) {
        const QString key = idText(acceptance.value("order_id"_L1));
        if (key.isEmpty() || openIds.contains(key) || appended.contains(key))
            continue;
        appended.insert(key);
        // Takes the last acceptance of the order from the table, though its place in the list is
        // that of the first. The set above keeps further ones from adding the order again.
        QJsonObject entry = acceptanceOf.value(key);
        // The acceptance's own id is overwritten, because later steps look up the order through
        // "id".
        entry.insert("id"_L1, entry.value("order_id"_L1));
        entries.append(std::move(entry));
    }
    return entries;
}

QList<QJsonObject> filteredOrders(const Lists &lists, const Filters &filters)
{
    QSet<QString> ordersInAuction;
    for (const AuctionRecord &auction : lists.mergedAuctions) {
        if (Json::asText(auction.fields().value("status"_L1)).value_or(QString()) == "active"_L1)
            ordersInAuction.insert(idText(auction.fields().value("order_id"_L1)));
    }
    // Without a position, or with an infinite radius, distance plays no part and no point is
    // worked out.
    const bool byRadius = filters.position && std::isfinite(filters.radiusKm);
    QList<QJsonObject> kept;
    // The merged entries are copies owned by this loop, which is why they can be changed and moved
    // from without touching the caller's lists.
    for (QJsonObject &entry : mergedOrderEntries(lists.orders, lists.acceptedOrders)) {
        const QString status = DriverStatus::normalized(Json::asText(entry.value("status"_L1)).value_or(QString()));
        if (status == "delivered"_L1 || status == "completed"_L1 || status == "cancelled"_L1)
            continue;
        const QJsonValue acceptance = entry.value("acceptance_status"_L1);
        const bool accepted = isPresent(acceptance) && Json::asText(acceptance).value_or(QString()) != "available"_L1;
        // An order the driver has not accepted is shown only while an active auction runs for it;
        // an accepted one needs no auction.
        if (!accepted && !ordersInAuction.contains(idText(entry.value("id"_L1))))
            continue;
        if (byRadius) {
            const LatLng pickup = orderPickupPoint(entry, lists.products).point;
            // The distance comes in metres and is compared in kilometres. An order exactly at the
            // radius stays. Orders without coordinates are measured from their fallback point like
            // any other.
            const double km = Geo::haversineDistance(*filters.position, pickup, Geo::equatorialEarthRadius) / 1000;
            if (km > filters.radiusKm)
                continue;
        }
        const double price = orderPrice(entry);
        // Both limits are inclusive. An order without a readable price counts as 0 and drops out
        // as soon as the minimum is above 0.
        if (price < filters.minPrice || price > filters.maxPrice)
            continue;
        if (filters.wagonType && !typeFilterAccepts(orderRequiredVehicleType(entry), *filters.wagonType, Subject::order))
            continue;
        // The move empties the entry, so this has to stay the last use of it in the loop.
        kept.append(std::move(entry));
    }
    return kept;
}

QList<AuctionRecord> filteredAuctions(const Lists &lists, const Filters &filters, const QDateTime &now)
{
    // The orders' types by id, made once: an auction without a type of its own takes its order's,
    // and a search per auction would go through every order each time.
    QHash<QString, QString> orderTypes;
    if (filters.wagonType) {
        for (const QJsonObject &order : lists.orders) {
            const QString id = idText(order.value("id"_L1));
            // The first order with an id wins, which matches the search in auctionWagonType.
            if (!id.isEmpty() && !orderTypes.contains(id))
                orderTypes.insert(id, normalizeWagonTypeId(orderRequiredVehicleType(order)));
        }
    }
    QList<AuctionRecord> kept;
    for (const AuctionRecord &auction : lists.mergedAuctions) {
        const QJsonObject &fields = auction.fields();
        // Position and radius are not used for auctions; time, type, price and incoterm decide.
        if (remainingTime(fields, now) <= std::chrono::milliseconds(0))
            continue;
        if (filters.wagonType) {
            QString type;
            if (const auto own = mapRulesFirstNonBlankString(fields, {u"wagon_type", u"vehicle_type", u"product_wagon_type"}))
                type = normalizeWagonTypeId(*own);
            else
                type = orderTypes.value(idText(fields.value("order_id"_L1)), u"refrigerated"_s);
            if (!typeFilterAccepts(type, *filters.wagonType, Subject::auction))
                continue;
        }
        const double price = auctionPrice(fields);
        if (price < filters.minPrice || price > filters.maxPrice)
            continue;
        if (filters.incoterm) {
            const QJsonValue term = fields.value("incoterm"_L1);
            // The match is exact, including case. Synthetic auctions never carry an incoterm, so
            // setting this filter leaves only auctions from the backend.
            if (!term.isString() || term.toString() != *filters.incoterm)
                continue;
        }
        kept.append(auction);
    }
    return kept;
}

// --- the payout check --------------------------------------------------------------------------

bool payoutAccountUsable(const QJsonObject &user)
{
    const auto textOf = [&user](QLatin1StringView key) -> std::optional<QString> {
        const std::optional<QString> text = Json::asText(user.value(key));
        if (!text)
            return std::nullopt;
        const QString trimmed = text->trimmed();
        // The word "null" sent as text counts as no value, in any letter case.
        if (trimmed.isEmpty() || trimmed.toLower() == "null"_L1)
            return std::nullopt;
        return trimmed;
    };
    const auto hasText = [&textOf](QLatin1StringView key) { return textOf(key).has_value(); };
    const auto usableToken = [&textOf](QLatin1StringView key, qsizetype minimum) {
        const std::optional<QString> text = textOf(key);
        // A masked number such as "****6789" would meet the length limit, so the mask characters
        // are tested too. The length is that of the trimmed text with inner spaces counted; no
        // checksum or format is checked.
        return text && !text->contains(u'*') && !text->contains(u'•') && text->size() >= minimum;
    };
    // Both spellings of the key are accepted, and one usable value is enough.
    const bool stripe = usableToken("stripe_bank_account_id"_L1, 4) || usableToken("stripeBankAccountId"_L1, 4);
    const bool holder = hasText("account_holder_name"_L1) || hasText("accountHolderName"_L1);
    const bool usAccount = usableToken("routing_number"_L1, 6) && usableToken("account_number"_L1, 6) && holder;
    const bool international = usableToken("iban"_L1, 15) && usableToken("swift_bic"_L1, 8) && holder;
    // A holder name is required on every route: an IBAN of 22 characters with a BIC of 8 but no
    // holder gives false.
    return (stripe && holder) || usAccount || international;
}

} // namespace MapRules
