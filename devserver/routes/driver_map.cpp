// The driver's map: the platform's open orders (`driverMapOrders`: around the recorded driver
// route through Berlin, most with items, some naming an auction the auction list lacks), the
// active auctions (the open ones of the shell's auction store, then the map's own
// `driverMapAuctions`: one with the driver's bid, one expired, one of a split order), a
// product's pickup point (`driverMapProducts`), and an address search in the geocoding
// service's protocol (`geocodingPlaces`), so a development run reaches no outside service.
//
// Orders, auctions and products are for a signed-in driver (401 without a token, 403 for any
// other account); each auction shows the caller's own bid only. Times are written relative to
// the moment of the request (`ends_in_minutes`), so countdowns run and one auction is always
// over. The search, like the real service, takes no token and answers anyone.
#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/delivery_market.h"
#include "routes/driver_auction_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The caller when it is a driver; otherwise the answer to send instead.
std::optional<FakeResponse> mapDriverRefusal(const Dev::Caller &caller)
{
    if (!caller)
        return caller.refusal;
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return Dev::failure(403, u"Only drivers can see the map"_s);
    return std::nullopt;
}

// `minutesKey` of `record` (minutes from now) written as an ISO time under `timeKey`.
void mapRelativeTime(QJsonObject &record, QLatin1StringView minutesKey, const QString &timeKey)
{
    const QJsonValue minutes = record.take(minutesKey);
    if (minutes.isDouble())
        record.insert(timeKey, Dev::isoUtc(QDateTime::currentDateTimeUtc().addSecs(qint64(minutes.toDouble() * 60))));
}

FakeResponse mapOpenOrders(const FakeRequest &request, DevSeed &seed)
{
    if (const auto refusal = mapDriverRefusal(Dev::caller(request, seed)))
        return *refusal;
    DeliveryMarket::settleEnded(seed, QDateTime::currentDateTimeUtc());
    QJsonArray orders;
    for (const QJsonValue &entry : seed.collection(u"driverMapOrders"_s)) {
        QJsonObject order = entry.toObject();
        mapRelativeTime(order, "auction_ends_in_minutes"_L1, u"auction_end_time"_s);
        orders.append(order);
    }
    // The merchants' orders ready for pickup that no driver carries yet.
    for (const QJsonValue &entry : DeliveryMarket::offeredMapOrders(seed))
        orders.append(entry);
    // The backend answers this one with the bare list.
    return FakeResponse::json(200, orders);
}

// An auction as the map reads it: status "active", its end, its bid count and the caller's bid;
// the pickup of its order when it names none itself.
QJsonObject mapAuctionView(const QJsonObject &stored, qint64 driverId, const QJsonArray &orders,
                           const QJsonArray &suggestions)
{
    QJsonObject auction = DriverAuctionStore::driverView(stored, driverId);
    auction.insert(u"status"_s, u"active"_s);
    auction.insert(u"total_bids"_s, auction.take("bid_count"_L1));
    if (auction.contains("ends_at"_L1) && !auction.contains("end_time"_L1))
        auction.insert(u"end_time"_s, auction.value("ends_at"_L1));
    mapRelativeTime(auction, "ends_in_minutes"_L1, u"end_time"_s);
    if (!auction.contains("pickup_lat"_L1)) {
        const QString orderId = Dev::idText(auction.value("order_id"_L1));
        for (const QJsonArray *list : {&orders, &suggestions}) {
            for (const QJsonValue &entry : *list) {
                const QJsonObject order = entry.toObject();
                const QJsonValue id = order.contains("id"_L1) ? order.value("id"_L1) : order.value("order_id"_L1);
                if (Dev::idText(id) == orderId && order.contains("pickup_lat"_L1) && !auction.contains("pickup_lat"_L1)) {
                    auction.insert(u"pickup_lat"_s, order.value("pickup_lat"_L1));
                    auction.insert(u"pickup_lng"_s, order.value("pickup_lng"_L1));
                }
            }
        }
    }
    return auction;
}

FakeResponse mapActiveAuctions(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const auto refusal = mapDriverRefusal(caller))
        return *refusal;
    DeliveryMarket::settleEnded(seed, QDateTime::currentDateTimeUtc());
    const qint64 driverId = Dev::callerId(caller);
    // A `driver_id` in the query names the caller or nobody.
    if (request.query.hasQueryItem(u"driver_id"_s)
        && request.query.queryItemValue(u"driver_id"_s) != QString::number(driverId))
        return Dev::failure(403, u"You can only see auctions as yourself"_s);
    const QJsonArray &orders = seed.collection(u"driverMapOrders"_s);
    // The shell's auctions are of the suggested orders: their pickup is there.
    QJsonArray suggestions;
    for (const QJsonValue &list : seed.object(u"driverOpportunities"_s)) {
        for (const QJsonValue &entry : list.toArray())
            suggestions.append(entry);
    }
    QJsonArray auctions;
    for (const QJsonValue &entry : DriverAuctionStore::auctions(seed)) {
        if (DriverAuctionStore::isOpen(entry.toObject()))
            auctions.append(mapAuctionView(entry.toObject(), driverId, orders, suggestions));
    }
    for (const QJsonValue &entry : seed.collection(u"driverMapAuctions"_s))
        auctions.append(mapAuctionView(entry.toObject(), driverId, orders, suggestions));
    return Dev::success({{u"auctions"_s, auctions}});
}

FakeResponse mapProduct(const FakeRequest &request, DevSeed &seed)
{
    if (const auto refusal = mapDriverRefusal(Dev::caller(request, seed)))
        return *refusal;
    const QJsonArray &products = seed.collection(u"driverMapProducts"_s);
    const qsizetype at = DevSeed::indexOf(products, request.params.value(u"id"_s));
    if (at < 0)
        return Dev::failure(404, u"Product not found"_s);
    return FakeResponse::json(200, products.at(at).toObject());
}

// Nominatim's search: the places whose `match` the query holds (ignoring case), at most
// `limit` of them; an empty list for anything else.
FakeResponse mapGeocodingSearch(const FakeRequest &request, DevSeed &seed)
{
    const QString query = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).toLower();
    bool limitOk = false;
    const int limit = request.query.queryItemValue(u"limit"_s).toInt(&limitOk);
    QJsonArray places;
    if (!query.trimmed().isEmpty()) {
        for (const QJsonValue &entry : seed.collection(u"geocodingPlaces"_s)) {
            QJsonObject place = entry.toObject();
            const QString match = place.take("match"_L1).toString().toLower();
            if (!match.isEmpty() && query.contains(match))
                places.append(place);
            if (limitOk && limit > 0 && places.size() >= limit)
                break;
        }
    }
    return FakeResponse::json(200, places);
}

// A driver's bid on an auction of the map (`BidRequestRecord`): kept as the caller's bid, in
// place of an earlier one, in the store the auction lives in (the shell's `driverAuctions`,
// which the suggestions' bids also write, or the map's own `driverMapAuctions`), so the next
// load shows it as `my_bid`. The body must name the caller as its driver (403 otherwise); a
// closed or ended auction is refused (409); a required cleaning certificate must be priced.
std::optional<FakeResponse> mapBidBodyRefusal(const QJsonObject &body, const QJsonObject &auction)
{
    const QJsonValue amount = body.value("bid_amount"_L1);
    if (!amount.isDouble() || !std::isfinite(amount.toDouble()) || amount.toDouble() <= 0 || amount.toDouble() > 1e7)
        return Dev::failure(400, u"bid_amount must be a price in dollars"_s);
    static const QStringList modes{u"total"_s, u"per_km"_s, u"per_mile"_s};
    if (!modes.contains(body.value("price_mode"_L1).toString()))
        return Dev::failure(400, u"price_mode must be total, per_km or per_mile"_s);
    const QJsonValue cleaning = body.value("cleaning_certificate_price"_L1);
    if (!cleaning.isNull() && !cleaning.isUndefined()
        && (!cleaning.isDouble() || !std::isfinite(cleaning.toDouble()) || cleaning.toDouble() < 0 || cleaning.toDouble() > 1e7))
        return Dev::failure(400, u"cleaning_certificate_price must be a price in dollars or null"_s);
    const QJsonValue required = auction.value("requires_cleaning_certificate"_L1);
    if ((required == QJsonValue(true) || required == QJsonValue(1) || required == QJsonValue(u"1"_s))
        && !(cleaning.isDouble() && cleaning.toDouble() > 0))
        return Dev::failure(400, u"This auction asks for a cleaning certificate price"_s);
    for (const auto key : {"vehicle_id"_L1, "section_index"_L1}) {
        const QJsonValue value = body.value(key);
        if (!value.isNull() && !value.isUndefined()
            && (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble()) || value.toDouble() < 0 || value.toDouble() > 1e15))
            return Dev::failure(400, QString(key) + u" must be a whole number or null"_s);
    }
    for (const auto key : {"section_name"_L1, "message"_L1, "estimated_delivery_time"_L1, "vehicle_type"_L1}) {
        const QJsonValue value = body.value(key);
        if (!value.isNull() && !value.isUndefined() && (!value.isString() || value.toString().size() > 500))
            return Dev::failure(400, QString(key) + u" must be a short text or null"_s);
    }
    return std::nullopt;
}

FakeResponse mapPlaceBid(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const auto refusal = mapDriverRefusal(caller))
        return *refusal;
    const QString id = request.params.value(u"auctionId"_s).trimmed();
    QJsonArray *store = &DriverAuctionStore::auctions(seed);
    qsizetype at = DriverAuctionStore::indexOf(seed, id);
    bool open = at >= 0 && DriverAuctionStore::isOpen(store->at(at).toObject());
    if (at < 0) {
        store = &seed.collection(u"driverMapAuctions"_s);
        at = DevSeed::indexOf(*store, id);
        const QJsonValue endsIn = at < 0 ? QJsonValue() : store->at(at).toObject().value("ends_in_minutes"_L1);
        open = at >= 0 && (!endsIn.isDouble() || endsIn.toDouble() > 0);
    }
    if (at < 0)
        return Dev::failure(404, u"Auction not found"_s);
    if (!open)
        return Dev::failure(409, u"The auction has ended"_s);
    const QJsonObject body = request.jsonObject();
    if (!request.json().isObject())
        return Dev::failure(400, u"The bid must be a JSON object"_s);
    // Nobody bids in another driver's name.
    const QJsonValue driverId = body.value("driver_id"_L1);
    if (!driverId.isDouble() || driverId.toInteger() != Dev::callerId(caller)
        || body.value("driver_username"_L1).toString() != caller.account->value("username"_L1).toString())
        return Dev::failure(403, u"A bid can only be placed for yourself"_s);
    QJsonObject auction = store->at(at).toObject();
    if (const auto refusal = mapBidBodyRefusal(body, auction))
        return *refusal;

    QJsonObject bid{{u"driver_id"_s, Dev::callerId(caller)},
                    {u"driver_username"_s, caller.account->value("username"_L1)},
                    {u"status"_s, u"pending"_s},
                    {u"created_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}};
    for (const auto key : {"bid_amount"_L1, "price_mode"_L1, "estimated_delivery_time"_L1, "vehicle_type"_L1,
                           "message"_L1, "cleaning_certificate_price"_L1, "vehicle_id"_L1, "section_index"_L1,
                           "section_name"_L1}) {
        if (body.contains(key))
            bid.insert(key, body.value(key));
    }
    QJsonArray bids = auction.value("bids"_L1).toArray();
    for (qsizetype i = bids.size() - 1; i >= 0; --i) {
        if (bids.at(i).toObject().value("driver_id"_L1).toInteger() == Dev::callerId(caller))
            bids.removeAt(i);
    }
    bids.append(bid);
    auction.insert(u"bids"_s, bids);
    store->replace(at, auction);
    return Dev::success({{u"message"_s, u"Bid submitted"_s}, {u"bid"_s, bid}}, 201);
}

const DevRouteGroup driverMap(u"driver_map"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/orders"_s, mapOpenOrders},
        {"GET", u"/api/auctions/active"_s, mapActiveAuctions},
        {"GET", u"/api/rovento/products/:id"_s, mapProduct},
        {"GET", u"/search"_s, mapGeocodingSearch},
        {"POST", u"/api/auctions/:auctionId/bid"_s, mapPlaceBid},
    };
});

} // namespace
