/*
 * Derives what the map shows from order and auction JSON: which orders share a pin, and the texts
 * and flags of lone pins, cluster pins, auction pins and sheet rows. `clusterDistance` supplies
 * the radius for `clusterIndices`, whose indices the caller maps back to its own orders before
 * asking for a look. The look functions share `isSet` and `isTaken`, so a change there reaches
 * pins and rows alike. Nothing is cached: settings and translations are read on each call, so
 * looks must be built again after either changes.
 */
#include "modules/rovento/map/map_pin_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/map/load_units.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace MapPins {

namespace {

// The page's reading of a number: a number, or a text that parses as one, else `fallback`.
double pinNumber(const QJsonValue &value, double fallback)
{
    return Json::asNumber(value).value_or(fallback);
}

bool pinImperial()
{
    // Any setting other than exactly "Pounds" means metric. This one flag also decides how volumes
    // are shown, since `convertToUserUnit` takes a single `imperial` for both.
    return AppSettings::instance().effectiveWeightUnit() == "Pounds"_L1;
}

QString pinStatus(const QJsonObject &order)
{
    return Json::string(order, {u"acceptance_status"}).value_or(u"available"_s);
}

} // namespace

double clusterDistance(double zoom)
{
    if (std::isnan(zoom))
        return 2000;
    if (zoom >= 16)
        return 50;
    if (zoom >= 14)
        return 200;
    if (zoom >= 12)
        return 500;
    if (zoom >= 10)
        return 1000;
    return 2000;
}

QList<QList<qsizetype>> clusterIndices(const QList<LatLng> &points, double radiusMetres)
{
    QList<QList<qsizetype>> clusters;
    const qsizetype count = std::min(points.size(), maxClusteredOrders);
    QList<qsizetype> remaining;
    remaining.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        remaining.append(i);
    while (!remaining.isEmpty()) {
        // Taking the seed out first makes every round shorten `remaining`, so the loop ends even
        // when no other point is near.
        const qsizetype seed = remaining.takeFirst();
        QList<qsizetype> cluster{seed};
        QList<qsizetype> far;
        for (qsizetype index : std::as_const(remaining)) {
            const double d = Geo::haversineDistance(points[seed], points[index], Geo::equatorialEarthRadius);
            // A comparison with NaN is false, so a distance that is not a number stays far.
            if (d <= radiusMetres)
                cluster.append(index);
            else
                far.append(index);
        }
        // `far` was filled in list order, so the next seed is again the earliest point left.
        remaining = std::move(far);
        clusters.append(std::move(cluster));
    }
    return clusters;
}

bool isSet(const QJsonObject &record, QStringView key)
{
    const QJsonValue value = record.value(key);
    if (value.isBool())
        return value.toBool();
    // Texts never count, not even "1" or "true", and neither does a number other than 1.
    return value.isDouble() && value.toDouble() == 1;
}

bool isTaken(const QJsonObject &order)
{
    const QString status = pinStatus(order);
    return status == "accepted"_L1 || status == "picked_up"_L1;
}

int itemCount(const QJsonObject &order)
{
    const QJsonValue items = order.value(u"items");
    return items.isArray() ? int(items.toArray().size()) : 0;
}

QString orderIdText(const QJsonObject &order)
{
    return Json::text(order, {u"id", u"order_id"}).value_or(QString());
}

// Prefers the order's own total and falls back to summing the items, then to counting them. A
// missing, unreadable, zero or negative total takes the fallback.
QString orderLoadLabel(const QJsonObject &order)
{
    const AppSettings &settings = AppSettings::instance();
    const bool imperial = pinImperial();
    const double total = pinNumber(order.value(u"total_quantity"), 0);
    if (total > 0) {
        const QString unit = Json::text(order, {u"quantity_unit"}).value_or(u"t"_s);
        const LoadUnits::Quantity quantity = LoadUnits::convertToUserUnit(unit, total, imperial);
        const double v = quantity.value;
        // Large weights are shortened only after conversion, by the unit shown: 2500 kg becomes
        // "2.5t", 6600 lb becomes "6.6k lb". Volumes keep their number.
        if (v >= 1000 && quantity.unit == "kg"_L1)
            return settings.formatNumber(1, v / 1000) + u't';
        if (v >= 1000 && quantity.unit == "lb"_L1)
            return settings.formatNumber(1, v / 1000) + "k lb"_L1;
        // Whole values are printed without decimals, as in "800kg". The finite test and the limit
        // keep the cast to `qint64` in range, as casting a larger double is undefined.
        if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15)
            return QString::number(qint64(v)) + quantity.unit;
        return settings.formatNumber(1, v) + quantity.unit;
    }

    const QJsonArray items = order.value(u"items").toArray();
    double sum = 0;
    QString unit = u"kg"_s;
    for (const QJsonValue &entry : items) {
        const QJsonObject item = entry.toObject();
        // A missing quantity or a text that is no number counts as one piece, while a numeric 0
        // adds nothing. Quantities 2, "abc" and none add up to 2 + 1 + 1 = 4.
        const QJsonValue quantity = item.value(u"quantity");
        if (quantity.isDouble())
            sum += quantity.toDouble();
        else if (quantity.isString())
            sum += Json::asNumber(quantity).value_or(1);
        else
            sum += 1;
        if (const auto itemUnit = Json::string(item, {u"unit"}))
            unit = *itemUnit;
    }
    if (sum > 0) {
        const LoadUnits::Quantity quantity = LoadUnits::convertToUserUnit(unit, sum, imperial);
        return settings.formatNumber(0, quantity.value) + quantity.unit;
    }
    // Reached when the sum is not above zero: no items give "0x", two items of quantity 0 give
    // "2x".
    return QString::number(items.size()) + u'x';
}

OrderPinLook orderPinLook(const QJsonObject &order)
{
    OrderPinLook look;
    look.label = orderLoadLabel(order);
    look.taken = isTaken(order);
    // The two flags read different keys on purpose of use: an order with only `issue_emergency`
    // can be tapped when taken but lacks the emergency look, and one with only `emergency` has the
    // look but refuses the tap when taken.
    look.openIssue = isSet(order, u"has_issue") || isSet(order, u"issue_emergency");
    look.emergency = isSet(order, u"has_issue") || isSet(order, u"emergency");
    // A missing priority is an empty optional, which equals no text, so it is simply not express.
    look.express = Json::string(order, {u"priority"}) == u"express"_s;
    look.itemCount = itemCount(order);
    return look;
}

ClusterPinLook clusterPinLook(const QList<QJsonObject> &orders)
{
    // The flags start false and are only ever raised, so one order is enough to mark the pin; an
    // empty list gives a count of 0 and no marks.
    ClusterPinLook look;
    look.count = int(orders.size());
    for (const QJsonObject &order : orders) {
        look.issue = look.issue || isSet(order, u"has_issue") || isSet(order, u"emergency") || isSet(order, u"issue_emergency");
        look.taken = look.taken || isTaken(order);
    }
    return look;
}

AuctionPinLook auctionPinLook(const QJsonObject &auction, const QString &countdown)
{
    const AppSettings &settings = AppSettings::instance();
    AuctionPinLook look;
    look.price = settings.formatCurrency(pinNumber(auction.value(u"order_total"), 0));
    const QJsonValue myBid = auction.value(u"my_bid");
    // Presence alone makes it an own bid. A `my_bid` that is not an object still counts, but holds
    // no amount and is shown as 0.
    look.ownBid = !myBid.isUndefined() && !myBid.isNull();
    if (look.ownBid) {
        const QJsonObject bid = myBid.toObject();
        // A null `bid_amount` is passed over like an absent one: {"bid_amount": null, "amount":
        // 120} shows 120. A `bid_amount` of 0 is kept.
        const QJsonValue amount = bid.contains(u"bid_amount") && !bid.value(u"bid_amount").isNull() ? bid.value(u"bid_amount") : bid.value(u"amount");
        look.secondLine = settings.formatCurrency(pinNumber(amount, 0));
    } else {
        const qint64 bids = Json::asCount(auction.value(u"total_bids")).value_or(0);
        // A countdown of "02:10" with three bids reads "02:10 · 3x"; an unreadable count shows as
        // "0x".
        look.secondLine = countdown + u" · "_s + QString::number(bids) + u'x';
    }
    return look;
}

ClusterRowLook clusterRowLook(const QJsonObject &order)
{
    ClusterRowLook row;
    row.taken = isTaken(order);
    // Wider than a lone pin's `openIssue`: `emergency` and `accident_reported` count too, and
    // through `tappable` they also open the row of a taken order.
    row.issue = isSet(order, u"has_issue") || isSet(order, u"issue_emergency") || isSet(order, u"emergency") || isSet(order, u"accident_reported");
    row.tappable = !row.taken || row.issue;
    // Reads the raw field instead of `pinStatus`, so the default "available" does not apply: an
    // order without a status and without an issue is struck through, yet stays tappable because it
    // is not taken.
    row.struckThrough = !(Json::string(order, {u"acceptance_status"}) == u"available"_s || row.issue);
    row.priority = Json::string(order, {u"priority"}).value_or(QString());

    const QString unknown = localizedText(u"unknown", u"Unknown"_s);
    // Looks for `order_id` before `id`, the reverse of `orderIdText`; when an order has both and
    // they differ, the two texts differ as well.
    row.title = localizedText(u"orderNumber", u"Order #"_s) + Json::text(order, {u"order_id", u"id"}).value_or(QString());
    const QString customer = Json::string(order.value(u"customer").toObject(), {u"name"})
                                 .value_or(Json::string(order, {u"username"}).value_or(u"Unknown"_s));
    row.customer = localizedText(u"customerLabel", u"Customer Label"_s) + u": "_s + customer;

    const QJsonArray items = order.value(u"items").toArray();
    // Joins the entries as "Apples x3, Pears x1", where a missing quantity reads as 1 and a
    // missing name leaves its place empty.
    if (!items.isEmpty()) {
        QStringList parts;
        for (const QJsonValue &entry : items) {
            const QJsonObject item = entry.toObject();
            parts.append(Json::text(item, {u"name"}).value_or(QString()) + u" x"_s
                         + Json::text(item, {u"quantity"}).value_or(u"1"_s));
        }
        row.items = localizedText(u"items", u"Items"_s) + u": "_s + parts.join(u", "_s);
    }
    if (order.value(u"delivery").isObject()) {
        const QJsonObject delivery = order.value(u"delivery").toObject();
        // Each half falls back alone, so a delivery with just an address still shows it, followed
        // by the word for unknown. The country is used when there is no city.
        row.delivery = Json::text(delivery, {u"address"}).value_or(unknown) + u", "_s
                       + Json::text(delivery, {u"city", u"country"}).value_or(unknown);
    }
    return row;
}

// Starts from a copy of the whole order, so fields not named below reach the sheet unchanged.
QJsonObject auctionLikeRecord(const QJsonObject &order)
{
    QJsonObject record = order;
    // Looks in `order`, not in `record`, so a key inserted earlier cannot influence a later
    // lookup. When none of the names is found the key is still written, holding null.
    const auto first = [&order](Json::Names names) { return Json::value(order, names).value_or(QJsonValue()); };
    record.insert(u"order_id"_s, first({u"id", u"order_id"}));
    record.insert(u"order_total"_s, first({u"amount", u"total"}));
    record.insert(u"order_cart"_s, first({u"cart"}));
    record.insert(u"delivery_address"_s, first({u"deliveryAddress", u"address"}));
    // A `pickup` that is not an object reads as an empty one and so ends at the translated
    // placeholder below. An empty address text is no null and is kept.
    const QJsonValue pickupAddress = Json::value(order.value(u"pickup").toObject(), {u"address"}).value_or(QJsonValue());
    record.insert(u"pickup_address"_s, pickupAddress.isUndefined() || pickupAddress.isNull()
                                           ? QJsonValue(localizedText(u"pickupLocation", u"Pickup Location"_s))
                                           : pickupAddress);
    return record;
}

} // namespace MapPins
