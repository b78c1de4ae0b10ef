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
#include "routes/driver_auction_store.h"

#include <QDateTime>
#include <QJsonArray>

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
    QJsonArray orders;
    for (const QJsonValue &entry : seed.collection(u"driverMapOrders"_s)) {
        QJsonObject order = entry.toObject();
        mapRelativeTime(order, "auction_ends_in_minutes"_L1, u"auction_end_time"_s);
        orders.append(order);
    }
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
    const qint64 driverId = Dev::callerId(caller);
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

const DevRouteGroup driverMap(u"driver_map"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/orders"_s, mapOpenOrders},
        {"GET", u"/api/auctions/active"_s, mapActiveAuctions},
        {"GET", u"/api/rovento/products/:id"_s, mapProduct},
        {"GET", u"/search"_s, mapGeocodingSearch},
    };
});

} // namespace
