/*
 * Turns loosely typed order records, saved texts and preferences into what navigation needs:
 * phases, stop coordinates, the next stop, a thinned route, a driver id and a live status. Nothing
 * here keeps state between calls, and problems with coordinates go into an optional warnings list
 * rather than failing. A coordinate of 0.0 means "not known" throughout, which is what drives the
 * fallbacks from one order field to the next. For several orders, distinctStopOrders gives the
 * stops, nextStops finds the first open ones and batchPhase turns those indexes into a phase.
 */
#include "modules/rovento/navigation/navigation_rules.h"

#include "core/json/iso_date_time.h"
#include "core/json/json_fields.h"
#include "platform/preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace NavigationRules {

namespace {

// Absent and null are treated alike; a value of the wrong kind still counts as given.
bool rulesGiven(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// A JSON text holding an object; nothing when it holds anything else or does not decode.
std::optional<QJsonObject> rulesObjectOfText(const QString &text, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The error is filled only when decoding fails. A text that decodes to an array leaves it
        // empty, so callers that test the error stay silent about it.
        if (error != nullptr)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// `deliveryAddress` as an object: the object itself, or the object its JSON text holds.
std::optional<QJsonObject> rulesDeliveryAddress(const DriverOrderRecord &order, QString *error)
{
    const QJsonValue address = order.value(u"deliveryAddress");
    if (address.isObject())
        return address.toObject();
    if (address.isString())
        return rulesObjectOfText(address.toString(), error);
    // Any other kind gives nothing and leaves the error empty, so it raises no parse warning.
    return std::nullopt;
}

QString rulesCoordinateText(double value)
{
    // QString::number keeps six significant digits by default, so 13.404954 reads "13.405". That
    // is enough for a warning, but not for storing a position.
    return QString::number(value);
}

bool rulesIsPickedUpOrDelivered(const QString &status)
{
    return status == "picked_up"_L1 || status == "delivered"_L1;
}

} // namespace

QString idText(const QJsonValue &id)
{
    // Booleans, null, objects, arrays and absent values become an empty id instead of some text
    // made from them.
    if (!id.isDouble() && !id.isString())
        return {};
    return Json::asText(id).value_or(QString());
}

QString orderIdText(const DriverOrderRecord &order)
{
    return order.idText();
}

bool isMultiId(const QString &idText)
{
    return idText.startsWith("multi_"_L1);
}

NavigationPhase singleOrderStartPhase(const QString &normalizedStatus)
{
    // Every status other than "picked_up" begins at the pickup, "delivered" included; statusStart
    // is the one that tells the finished case apart.
    return normalizedStatus == "picked_up"_L1 ? NavigationPhase::toDelivery : NavigationPhase::toPickup;
}

NavigationPhase phaseFromSavedText(const QString &text)
{
    // Matching by substring accepts a text with a prefix, such as "NavigationPhase.toDelivery".
    // The match is case-sensitive, and an empty or unknown text ends at toPickup.
    if (text.contains("toDelivery"_L1))
        return NavigationPhase::toDelivery;
    if (text.contains("atPickup"_L1))
        return NavigationPhase::atPickup;
    if (text.contains("completed"_L1))
        return NavigationPhase::completed;
    if (text.contains("multiOrderPickups"_L1))
        return NavigationPhase::multiOrderPickups;
    if (text.contains("multiOrderDeliveries"_L1))
        return NavigationPhase::multiOrderDeliveries;
    return NavigationPhase::toPickup;
}

NavigationMode modeFromSavedText(const QString &text)
{
    return text.contains("offline"_L1) ? NavigationMode::offline : NavigationMode::online;
}

StatusStart statusStart(const QString &normalizedStatus)
{
    if (normalizedStatus == "picked_up"_L1)
        return StatusStart::toDelivery;
    if (normalizedStatus == "delivered"_L1)
        return StatusStart::completed;
    if (normalizedStatus == "accepted"_L1)
        return StatusStart::toPickup;
    // Any other status, an empty one included, names no start of its own and yields keep.
    return StatusStart::keep;
}

// Reads a number or a text holding one. Unlike coordinate, it keeps "not readable" apart from 0.0,
// so a fallback can leave an earlier value alone when the new source has nothing usable.
std::optional<double> readableCoordinate(const QJsonValue &value)
{
    if (!value.isDouble() && !value.isString())
        return std::nullopt;
    const std::optional<double> number = Json::asNumber(value);
    // NaN must be stopped here: it compares unequal to 0.0, so the later checks for a missing
    // coordinate would take it for a real position.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

double coordinate(const QJsonValue &value)
{
    return readableCoordinate(value).value_or(0.0);
}

bool isSet(const LatLng &point)
{
    // Both axes must be non-zero; a point with only one known axis counts as not set.
    return point.latitude != 0.0 && point.longitude != 0.0;
}

LatLng pickupPoint(const DriverOrderRecord &order)
{
    return {coordinate(order.value(u"pickup_lat")), coordinate(order.value(u"pickup_lng"))};
}

// Appends one pickup and one delivery per accepted order, so the same index in both lists belongs
// to the same order. The skipping rules match distinctStopOrders, which keeps these indexes in
// line with its result for the same input. An order without usable coordinates still gets its
// entries, with zeros, because leaving one out would shift all later stops.
TripStops extractAllLocations(const DriverOrderList &orders, QStringList *warnings)
{
    TripStops stops;
    QSet<QString> seen;
    for (const DriverOrderRef &order : orders) {
        if (!order)
            continue;
        const QString id = order->idText();
        // Ids starting with "multi_" are no stops of their own. Orders with an empty id share one
        // slot: the first is kept and later ones are dropped as duplicates.
        if (isMultiId(id) || seen.contains(id))
            continue;
        seen.insert(id);
        const LatLng pickup = pickupPoint(*order);
        if ((pickup.latitude == 0.0 || pickup.longitude == 0.0) && warnings != nullptr)
            warnings->append(u"⚠️ Multi-order: Order %1 has invalid pickup coordinates (%2, %3)"_s.arg(
                id, rulesCoordinateText(pickup.latitude), rulesCoordinateText(pickup.longitude)));
        stops.pickups.append(pickup);

        LatLng delivery{coordinate(order->value(u"delivery_lat")), coordinate(order->value(u"delivery_lng"))};
        auto missing = [&delivery] { return delivery.latitude == 0.0 || delivery.longitude == 0.0; };
        // One missing axis is enough to consult the address, which may then replace both. With
        // 52.5 and no longitude, an address of 52.6 and 13.4 gives 52.6, 13.4; an address with
        // only the longitude gives 52.5, 13.4.
        if (missing() && order->has(u"deliveryAddress")) {
            QString error;
            if (const std::optional<QJsonObject> address = rulesDeliveryAddress(*order, &error)) {
                // A coordinate the address does not give keeps the one found before.
                if (const auto value = readableCoordinate(address->value("lat"_L1)))
                    delivery.latitude = *value;
                if (const auto value = readableCoordinate(address->value("lng"_L1)))
                    delivery.longitude = *value;
            } else if (!error.isEmpty() && warnings != nullptr) {
                warnings->append(u"⚠️ Multi-order: Error parsing deliveryAddress JSON for order %1: %2"_s.arg(id, error));
            }
        }
        if (missing()) {
            const QJsonValue deliveryObject = order->value(u"delivery");
            const QJsonValue coordinates = deliveryObject.toObject().value("coordinates"_L1);
            if (deliveryObject.isObject() && coordinates.isObject()) {
                const QJsonObject point = coordinates.toObject();
                const QJsonValue lat = point.value("lat"_L1);
                const QJsonValue lng = point.value("lng"_L1);
                // Here an absent or null axis resets the earlier value to 0.0, while a given but
                // unreadable one keeps it. singleOrderDeliveryPoint differs: it keeps the earlier
                // value in both cases.
                if (!rulesGiven(lat))
                    delivery.latitude = 0.0;
                else if (const auto value = readableCoordinate(lat))
                    delivery.latitude = *value;
                if (!rulesGiven(lng))
                    delivery.longitude = 0.0;
                else if (const auto value = readableCoordinate(lng))
                    delivery.longitude = *value;
            }
        }
        if (missing() && warnings != nullptr)
            warnings->append(u"⚠️ Multi-order: No delivery coordinates available for order %1"_s.arg(id));
        stops.deliveries.append(delivery);
    }
    return stops;
}

// Tries the sources in turn and stops consulting them once both axes are non-zero: delivery_lat
// and delivery_lng, latitude and longitude, deliveryAddress, the nested delivery coordinates, then
// the previous point. If all fail, the result still holds a zero axis, which isSet reports.
LatLng singleOrderDeliveryPoint(const DriverOrderRecord &order, const LatLng &previous, QStringList *warnings)
{
    LatLng point{coordinate(order.value(u"delivery_lat")), coordinate(order.value(u"delivery_lng"))};
    auto missing = [&point] { return point.latitude == 0.0 || point.longitude == 0.0; };
    if (missing()) {
        // This step fills only the axis that is zero, whereas the later sources may overwrite
        // both.
        if (point.latitude == 0.0) {
            if (const auto value = readableCoordinate(order.value(u"latitude")))
                point.latitude = *value;
        }
        if (point.longitude == 0.0) {
            if (const auto value = readableCoordinate(order.value(u"longitude")))
                point.longitude = *value;
        }
    }
    if (missing() && order.has(u"deliveryAddress")) {
        QString error;
        // A coordinate the address does not give keeps the one found before.
        if (const std::optional<QJsonObject> object = rulesDeliveryAddress(order, &error)) {
            if (const auto value = readableCoordinate(object->value("lat"_L1)))
                point.latitude = *value;
            if (const auto value = readableCoordinate(object->value("lng"_L1)))
                point.longitude = *value;
        } else if (!error.isEmpty() && warnings != nullptr) {
            warnings->append(u"⚠️ Error parsing deliveryAddress JSON: "_s + error);
        }
    }
    if (missing() && order.has(u"delivery")) {
        const QJsonValue delivery = order.value(u"delivery");
        const QJsonValue coordinates = delivery.toObject().value("coordinates"_L1);
        if (delivery.isObject() && coordinates.isObject()) {
            const QJsonObject object = coordinates.toObject();
            if (const auto value = readableCoordinate(object.value("lat"_L1)))
                point.latitude = *value;
            if (const auto value = readableCoordinate(object.value("lng"_L1)))
                point.longitude = *value;
        } else if (warnings != nullptr) {
            warnings->append(u"❌ delivery object does not contain coordinates"_s);
        }
    }
    // The previous point is taken whole, even if one axis was found, so that the result never
    // mixes the axes of two places.
    if (missing() && isSet(previous))
        point = previous;
    return point;
}

bool isCancelled(const QString &normalizedStatus)
{
    // The substring covers "canceled", "cancelled" and longer forms, but only in lower case, hence
    // the normalized status.
    return normalizedStatus.contains("cancel"_L1);
}

DriverOrderList distinctStopOrders(const DriverOrderList &orders)
{
    DriverOrderList distinct;
    QSet<QString> seen;
    for (const DriverOrderRef &order : orders) {
        if (!order)
            continue;
        const QString id = order->idText();
        if (isMultiId(id) || seen.contains(id))
            continue;
        seen.insert(id);
        distinct.append(order);
    }
    return distinct;
}

// Gives the index of the first order not yet picked up and of the first not yet delivered; the
// list size stands for "none left". Entries must not be null, as distinctStopOrders ensures. For
// the statuses picked_up, accepted, delivered the result is pickup 1, delivery 0.
NextStops nextStops(const DriverOrderList &stops)
{
    NextStops next{int(stops.size()), int(stops.size())};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const QString status = stops.at(i)->status();
        // The index still being equal to the size means nothing was found yet, so later matches
        // cannot replace the first.
        if (next.pickupIndex == int(stops.size()) && !rulesIsPickedUpOrDelivered(status))
            next.pickupIndex = int(i);
        if (next.deliveryIndex == int(stops.size()) && status != "delivered"_L1)
            next.deliveryIndex = int(i);
    }
    return next;
}

NavigationPhase batchPhase(const NextStops &next, int pickupCount, int deliveryCount)
{
    // Pickups come first: an open delivery at index 0 waits while any pickup remains. Three orders
    // that are all picked up give indexes 3 and 0, hence deliveries; all delivered gives 3 and 3,
    // hence completed.
    if (next.pickupIndex < pickupCount)
        return NavigationPhase::multiOrderPickups;
    if (next.deliveryIndex < deliveryCount)
        return NavigationPhase::multiOrderDeliveries;
    return NavigationPhase::completed;
}

// Puts active orders that the trip lacks first, then the trip's own orders. When both hold an id,
// the trip's record is used: active A, B with trip B, C gives A, B, C, with B from the trip.
DriverOrderList combineWithActiveOrders(const DriverOrderList &trip, const QList<QJsonObject> &activeOrders)
{
    // Only these keys survive for active orders, so deliveryAddress and delivery are gone and
    // extractAllLocations can use only delivery_lat and delivery_lng for their delivery.
    static const QStringList keptKeys{u"id"_s,           u"order_id"_s,         u"pickup_address"_s,
                                      u"delivery_address"_s, u"pickup_lat"_s,   u"pickup_lng"_s,
                                      u"delivery_lat"_s, u"delivery_lng"_s,     u"status"_s,
                                      u"current_phase"_s, u"pickup_completed"_s, u"delivery_completed"_s};
    QSet<QString> tripIds;
    for (const DriverOrderRef &order : trip) {
        if (order)
            tripIds.insert(order->idText());
    }
    DriverOrderList combined;
    QSet<QString> seen;
    // The limit counts entries looked at, not entries kept, so skipped duplicates use it up too.
    for (qsizetype i = 0; i < activeOrders.size() && i < activeOrdersUsed; ++i) {
        const QJsonObject &entry = activeOrders.at(i);
        QJsonObject kept;
        // A missing key is stored as null, because inserting an undefined value into a QJsonObject
        // would remove the key.
        for (const QString &key : keptKeys)
            kept.insert(key, entry.contains(key) ? entry.value(key) : QJsonValue());
        auto order = std::make_shared<DriverOrderRecord>(kept);
        const QString id = order->idText();
        if (id.isEmpty() || tripIds.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        combined.append(order);
    }
    for (const DriverOrderRef &order : trip) {
        if (!order || seen.contains(order->idText()))
            continue;
        seen.insert(order->idText());
        combined.append(order);
    }
    return combined;
}

QList<LatLng> simplifyRoute(const QList<LatLng> &points)
{
    const qsizetype n = points.size();
    // Short routes come back unchanged, the empty one included, so first() and last() below always
    // have a point.
    if (n <= 50)
        return points;
    // Divides by 40 rounding up, which caps the result at 40 points. For 120 points the step is 3:
    // indexes 3 to 114 give 38 points, plus the two ends.
    const qsizetype step = (n + 39) / 40;
    QList<LatLng> kept;
    kept.reserve(40);
    kept.append(points.first());
    // Stopping before n - step leaves at least a full step between the last sampled point and the
    // end point.
    for (qsizetype index = step; index < n - step; index += step)
        kept.append(points.at(index));
    kept.append(points.last());
    return kept;
}

QString localDateTimeText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // The text has milliseconds but no offset, so it means the same instant only when read back in
    // the same time zone.
    return local.date().toString(Qt::ISODate) + u'T' + local.time().toString(u"HH:mm:ss.zzz"_s);
}

std::optional<QDateTime> savedDateTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(value.toString());
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

// Looks through all keys for an integer before trying any text, so an integer 12 under the last
// key wins over a text "7" under the first. Zero and negative values are passed over, not taken as
// an answer.
std::optional<qint64> driverIdFrom(const PreferenceStore &preferences)
{
    static const QStringList keys{u"driver_id"_s, u"user_id"_s, u"driverId"_s, u"userId"_s};
    for (const QString &key : keys) {
        if (const std::optional<qint64> value = preferences.integer(key); value && *value > 0)
            return value;
    }
    for (const QString &key : keys) {
        const std::optional<QString> text = preferences.string(key);
        if (!text)
            continue;
        bool ok = false;
        // The whole trimmed text must be a number: " 42 " gives 42, while "42a" or a value too
        // large for 64 bits clears ok and the next key is tried.
        const qint64 value = text->trimmed().toLongLong(&ok);
        if (ok && value > 0)
            return value;
    }
    return std::nullopt;
}

LiveActivity liveActivityFor(const DriverOrderRecord &order, const LiveActivityInput &input)
{
    LiveActivity activity;
    activity.orderId = order.idText().isEmpty() ? u"–"_s : order.idText();
    const bool deliveryPhase = input.phase == NavigationPhase::toDelivery
        || (input.phase == NavigationPhase::multiOrderDeliveries && input.isMultiOrderMode);
    // Wider than deliveryPhase: an order already picked up counts as on its delivery leg even
    // while the phase is still atPickup. This flag picks the address and the loading and waiting
    // texts.
    const bool deliveryLeg =
        deliveryPhase || (input.phase == NavigationPhase::atPickup && order.status() == "picked_up"_L1);
    // The order sets the priority: scanning hides loading, and loading hides both waiting and
    // driving.
    if (input.isScanning)
        activity.status = u"scanning"_s;
    else if (input.scanPhase == "loading"_L1)
        activity.status = deliveryLeg ? u"unloadingGoods"_s : u"loadingGoods"_s;
    else if (!input.waiting)
        activity.status = deliveryPhase ? u"toDelivery"_s : u"toPickup"_s;
    else
        activity.status = deliveryLeg ? u"atDelivery"_s : u"atPickup"_s;

    if (deliveryLeg) {
        QString error;
        QStringList parts;
        if (const std::optional<QJsonObject> address = rulesDeliveryAddress(order, &error)) {
            const QString street = Json::text(*address, {u"street"}).value_or(Json::text(*address, {u"address"}).value_or(QString()));
            for (const QString &part : {street, Json::text(*address, {u"city"}).value_or(QString()),
                                        Json::text(*address, {u"country"}).value_or(QString())}) {
                if (!part.trimmed().isEmpty())
                    parts.append(part.trimmed());
            }
        }
        // Blank parts were left out, so no stray commas appear. Without any part, the flat
        // delivery_address is used, and a fixed label only when the order has no such field.
        activity.address = !parts.isEmpty() ? parts.join(u", "_s)
            : order.has(u"delivery_address") ? order.textOf(u"delivery_address")
                                             : u"Lieferadresse"_s;
    } else {
        QStringList parts;
        for (const QStringView key : {u"pickup_street", u"pickup_city", u"pickup_country"}) {
            const QString part = order.textOf(key).trimmed();
            if (!part.isEmpty())
                parts.append(part);
        }
        // The pickup side has no fallback label, so the address is empty when all three fields are
        // blank.
        activity.address = parts.join(u' ');
    }
    activity.timerRunning = input.waiting || input.scanPhase == "loading"_L1;
    // Loading has its own counter and takes precedence over waiting; in every other case the
    // waiting seconds are reported, even with the timer stopped.
    activity.timerSeconds = input.scanPhase == "loading"_L1 ? input.loadingElapsedSeconds : input.waitingElapsedSeconds;
    return activity;
}

} // namespace NavigationRules
