/*
 * Runs the auctions through which merchant orders that are ready for pickup find a driver, with
 * all state held in the DevSeed. An order that qualifies gets one open auction with a deadline;
 * once that has passed, settling hands the order to the lowest bidder. The award writes the result
 * to several places keyed by the order id: the order itself, the pickup code, the driver's extras
 * and the merchant's acceptance. Waiting charges are later booked into the earnings of the order's
 * driver. Time is passed in by the caller, so deadlines are set and checked against the same kind
 * of value.
 */
#include "routes/delivery_market.h"

#include "dev_routes.h"
#include "routes/driver_auction_store.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString marketOrdersKey = u"merchantOrders"_s;

// Amounts may be stored as numbers or as text, so 12.5 and "12.5" both give 12.5. Text that is not
// a number gives 0, as does a missing value.
double marketNumber(const QJsonValue &value)
{
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// The driver may be stored under several spellings of the key, and one filled key is enough. Null
// and empty text count as no driver.
bool marketHasDriver(const QJsonObject &order)
{
    for (QLatin1StringView key : {"driver_id"_L1, "order_driver_id"_L1, "driverId"_L1, "assigned_driver_id"_L1}) {
        const QJsonValue value = order.value(key);
        if (!value.isUndefined() && !value.isNull() && !Dev::idText(value).isEmpty())
            return true;
    }
    return false;
}

QJsonObject marketExtrasOf(const DevSeed &seed, const QString &orderId)
{
    return seed.object(u"driverOrderExtras"_s).value(orderId).toObject();
}

qsizetype marketOrderIndex(const DevSeed &seed, const QString &orderId)
{
    return DevSeed::indexOf(seed.collection(marketOrdersKey), orderId);
}

} // namespace

namespace DeliveryMarket {

// This is the one test of whether an order is up for bidding; listing, offering and awarding all
// rely on it. The status is compared without regard to case, and a "rovento" of 0, missing or not
// numeric rules the order out.
bool isOffered(const QJsonObject &merchantOrder)
{
    return merchantOrder.value("status"_L1).toString().toLower() == "ready_for_pickup"_L1
        && marketNumber(merchantOrder.value("rovento"_L1)) != 0 && !marketHasDriver(merchantOrder);
}

// The pickup address comes from the first item only. Without items those values are undefined, and
// QJsonObject leaves out keys with undefined values, so the result simply lacks them.
QJsonObject mapOrderOf(const DevSeed &seed, const QJsonObject &merchantOrder)
{
    const QString id = Dev::idText(merchantOrder.value("id"_L1));
    const QJsonObject extras = marketExtrasOf(seed, id);
    const QJsonArray items = merchantOrder.value("items"_L1).toArray();
    const QJsonObject first = items.isEmpty() ? QJsonObject() : items.first().toObject();
    QJsonObject order{{u"id"_s, merchantOrder.value("id"_L1)},
                      {u"status"_s, merchantOrder.value("status"_L1)},
                      {u"amount"_s, merchantOrder.value("amount"_L1)},
                      {u"pickup_street"_s, first.value("pickup_address"_L1)},
                      {u"pickup_zip"_s, first.value("pickup_zip"_L1)},
                      {u"pickup_city"_s, first.value("pickup_city"_L1)},
                      {u"items"_s, items}};
    // Coordinates live in the order's extras, not in the order. Only keys that exist are copied,
    // so a reader can tell an unknown position from one at 0.
    for (QLatin1StringView key : {"pickup_lat"_L1, "pickup_lng"_L1, "delivery_lat"_L1, "delivery_lng"_L1,
                                  "ravevidi_name"_L1}) {
        if (extras.contains(key))
            order.insert(key, extras.value(key));
    }
    return order;
}

QJsonArray offeredMapOrders(const DevSeed &seed)
{
    QJsonArray orders;
    // Only those the ready action put up for auction: an order of the seed that merely reads
    // ready was never offered.
    for (const QJsonValue &entry : seed.collection(marketOrdersKey)) {
        const QJsonObject order = entry.toObject();
        if (isOffered(order) && DriverAuctionStore::openAuctionOfOrder(seed, Dev::idText(order.value("id"_L1))) >= 0)
            orders.append(mapOrderOf(seed, order));
    }
    return orders;
}

// Calling this again for the same order is harmless: while an open auction exists, or once the
// order no longer qualifies, nothing is added.
void offer(DevSeed &seed, const QJsonObject &merchantOrder, const QDateTime &now)
{
    const QString orderId = Dev::idText(merchantOrder.value("id"_L1));
    if (!isOffered(merchantOrder) || DriverAuctionStore::openAuctionOfOrder(seed, orderId) >= 0)
        return;
    const QJsonObject mapOrder = mapOrderOf(seed, merchantOrder);
    // A missing or non-integer setting gives 2 minutes, and anything below 1 is raised to 1. With
    // 2, the auction ends 120 seconds after now.
    const qint64 minutes = std::max<qint64>(1, seed.object(u"deliveryMarket"_s).value("auctionMinutes"_L1).toInteger(2));
    QJsonArray &auctions = DriverAuctionStore::auctions(seed);
    // The "market" flag marks auctions created here; settling and awarding leave any auction
    // without it alone. The starting price is turned into a number, while the order total keeps
    // the form it has in the order.
    QJsonObject auction{{u"id"_s, DevSeed::nextId(auctions)},
                        {u"order_id"_s, merchantOrder.value("id"_L1)},
                        {u"status"_s, u"open"_s},
                        {u"market"_s, true},
                        {u"starting_price"_s, marketNumber(merchantOrder.value("amount"_L1))},
                        {u"order_total"_s, merchantOrder.value("amount"_L1)},
                        {u"pickup_address"_s, mapOrder.value("pickup_street"_L1)},
                        {u"ends_at"_s, Dev::isoUtc(now.addSecs(60 * minutes))},
                        {u"bids"_s, QJsonArray{}}};
    for (QLatin1StringView key : {"pickup_lat"_L1, "pickup_lng"_L1}) {
        if (mapOrder.contains(key))
            auction.insert(key, mapOrder.value(key));
    }
    auctions.append(auction);
}

void settleEnded(DevSeed &seed, const QDateTime &now)
{
    // The ids are gathered first because award replaces elements in the very array this loop walks
    // over.
    QStringList ended;
    for (const QJsonValue &entry : DriverAuctionStore::auctions(seed)) {
        const QJsonObject auction = entry.toObject();
        const QDateTime end = QDateTime::fromString(auction.value("ends_at"_L1).toString(), Qt::ISODateWithMs);
        // An auction ending exactly at now counts as ended. One whose end time cannot be parsed is
        // never settled here.
        if (auction.value("market"_L1).toBool() && DriverAuctionStore::isOpen(auction) && end.isValid() && end <= now)
            ended << Dev::idText(auction.value("id"_L1));
    }
    for (const QString &id : std::as_const(ended))
        award(seed, id);
}

// Returns the order id only when a driver has won, and nothing in every other case. The deadline
// is not checked here, so a caller can also award an auction before it runs out.
std::optional<QString> award(DevSeed &seed, const QString &auctionId)
{
    const qsizetype at = DriverAuctionStore::indexOf(seed, auctionId);
    if (at < 0)
        return std::nullopt;
    QJsonArray &auctions = DriverAuctionStore::auctions(seed);
    QJsonObject auction = auctions.at(at).toObject();
    if (!auction.value("market"_L1).toBool() || !DriverAuctionStore::isOpen(auction))
        return std::nullopt;
    const QString orderId = Dev::idText(auction.value("order_id"_L1));
    const qsizetype orderAt = marketOrderIndex(seed, orderId);
    QJsonObject order = orderAt < 0 ? QJsonObject() : seed.collection(marketOrdersKey).at(orderAt).toObject();
    // The order may have vanished, changed status or gained a driver since it was offered. The
    // auction is then closed as cancelled, so that it no longer counts as open.
    if (orderAt < 0 || !isOffered(order)) {
        auction.insert(u"status"_s, u"cancelled"_s);
        auctions.replace(at, auction);
        return std::nullopt;
    }
    std::optional<QJsonObject> best;
    for (const QJsonValue &entry : auction.value("bids"_L1).toArray()) {
        const QJsonObject bid = entry.toObject();
        // Amounts are compared as numbers, so "9.50" beats 10, which a comparison as text would
        // not give. The strict comparison lets the earlier of two equal bids win.
        if (!best || marketNumber(bid.value("bid_amount"_L1)) < marketNumber(best->value("bid_amount"_L1)))
            best = bid;
    }
    // Without bids the auction stays open and unchanged even after its end, so the next settling
    // looks at it again.
    if (!best)
        return std::nullopt;
    const std::optional<QJsonObject> driver = seed.findAccount(best->value("driver_id"_L1).toInteger());
    if (!driver)
        return std::nullopt;
    const QString driverId = Dev::accountIdText(*driver);
    const double price = marketNumber(best->value("bid_amount"_L1));

    // Writing starts only after the order, the bid and the driver's account have been found, so an
    // early return above leaves no half-made award.
    auction.insert(u"status"_s, u"awarded"_s);
    auction.insert(u"winning_driver_id"_s, driver->value("id"_L1));
    auctions.replace(at, auction);

    // A code the order already has is kept. Otherwise a six-digit one is drawn: the upper bound is
    // exclusive, so it runs from 100000 to 999999.
    QString code = Dev::idText(order.value("security_code"_L1));
    if (code.isEmpty())
        code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    const QString name = driver->value("name"_L1).toString();
    // The driver and the new status each make isOffered false, which keeps the order from being
    // offered or awarded a second time.
    order.insert(u"driver_id"_s, driver->value("id"_L1));
    order.insert(u"driver_name"_s, name);
    order.insert(u"status"_s, u"driver_accepted"_s);
    order.insert(u"security_code"_s, code);
    order.insert(u"shipping_cost"_s, price);
    order.insert(u"shipping_payment_status"_s, u"seller_pays"_s);
    // The order was edited as a copy and takes effect only here. The index still holds because no
    // order is added or removed in between.
    seed.collection(marketOrdersKey).replace(orderAt, order);

    // What the driver's routes show of the order, and the code the pickup scan is checked against.
    seed.objectRef(u"driverOrderCodes"_s).insert(orderId, code);
    QJsonObject &extrasByOrder = seed.objectRef(u"driverOrderExtras"_s);
    // The existing extras are read, extended and written back, so that coordinates and other
    // stored keys survive the award.
    QJsonObject extras = extrasByOrder.value(orderId).toObject();
    extras.insert(u"qrCode"_s, code);
    extras.insert(u"bid_amount"_s, price);
    extras.insert(u"acceptance_status"_s, u"accepted"_s);
    for (QLatin1StringView key : {"vehicle_id"_L1, "section_index"_L1, "section_name"_L1}) {
        if (best->contains(key))
            extras.insert(key, best->value(key));
    }
    extrasByOrder.insert(orderId, extras);

    // The acceptance the merchant's desk shows: the driver and the vehicle of the bid.
    QJsonObject vehicle;
    const QJsonArray vehicles = seed.object(u"driverHomes"_s).value(driverId).toObject().value("vehicles"_L1).toArray();
    for (const QJsonValue &entry : vehicles) {
        const QJsonObject candidate = entry.toObject();
        // The first vehicle serves as a fallback until the one named in the bid turns up. With
        // vehicles 3 and 5 and a bid for 5, the loop takes 3 and then replaces it with 5; a bid
        // for an unknown 9 keeps 3.
        if (Dev::idText(candidate.value("id"_L1)) == Dev::idText(best->value("vehicle_id"_L1)) || vehicle.isEmpty())
            vehicle = QJsonObject{{u"info"_s, (candidate.value("make"_L1).toString() + u' '
                                               + candidate.value("model"_L1).toString()).trimmed()},
                                  {u"licensePlate"_s, candidate.value("license_plate"_L1)},
                                  {u"licenseCountry"_s, candidate.value("country"_L1)}};
    }
    QJsonObject acceptance{{u"driverId"_s, driver->value("id"_L1)},
                           {u"driver"_s, QJsonObject{{u"name"_s, name},
                                                     {u"phone"_s, driver->value("phone"_L1)},
                                                     {u"email"_s, driver->value("email"_L1)}}},
                           {u"vehicle"_s, vehicle},
                           {u"acceptedMinutesAgo"_s, 0},
                           {u"shippingCost"_s, price}};
    if (best->contains("section_index"_L1))
        acceptance.insert(u"sectionIndex"_s, best->value("section_index"_L1));
    if (best->contains("section_name"_L1))
        acceptance.insert(u"sectionName"_s, best->value("section_name"_L1));
    seed.objectRef(u"driverAcceptances"_s).insert(orderId, acceptance);
    return orderId;
}

// Books the seller's and buyer's waiting charges of an order as one credit for its driver. Without
// a driver or a positive total nothing changes, and an earlier credit stays as it was.
void noteWaitingCredit(DevSeed &seed, const QJsonObject &merchantOrder, bool paid)
{
    const QJsonValue driverId = merchantOrder.value("driver_id"_L1);
    const double total = marketNumber(merchantOrder.value("seller_waiting_charges"_L1))
                       + marketNumber(merchantOrder.value("buyer_waiting_charges"_L1));
    if (Dev::idText(driverId).isEmpty() || total <= 0)
        return;
    const QString orderId = Dev::idText(merchantOrder.value("id"_L1));
    const std::optional<QJsonObject> seller = seed.findAccount(merchantOrder.value("merchantId"_L1).toInteger());
    const QJsonObject stops = seed.object(u"driverStops"_s).value(orderId).toObject();
    // The total is rounded to two decimals: 1.25 plus 0.333 is 1.583, which becomes 158.3, then
    // 158 and finally 1.58.
    QJsonObject credit{{u"order_id"_s, merchantOrder.value("id"_L1)},
                       {u"total_charges"_s, std::round(total * 100.0) / 100.0},
                       {u"seller_waiting_seconds"_s, stops.value("seller_waiting_seconds"_L1).toInteger()},
                       {u"buyer_waiting_seconds"_s, stops.value("buyer_waiting_seconds"_L1).toInteger()},
                       {u"waiting_charges_paid"_s, paid}};
    if (seller) {
        // The account's name stands in only when companyName is missing or not a string.
        credit.insert(u"seller_name"_s, seller->value("companyName"_L1).toString(seller->value("name"_L1).toString()));
        credit.insert(u"seller_username"_s, seller->value("username"_L1));
    }
    QJsonObject &earnings = seed.objectRef(u"driverEarnings"_s);
    QJsonObject entry = earnings.value(Dev::idText(driverId)).toObject();
    QJsonArray credits = entry.value("waitingCharges"_L1).toArray();
    // An order has at most one credit, so a second call, for instance with paid now true, replaces
    // the first. Walking backwards keeps the remaining indexes right after a removal.
    for (qsizetype i = credits.size() - 1; i >= 0; --i) {
        if (Dev::idText(credits.at(i).toObject().value("order_id"_L1)) == orderId)
            credits.removeAt(i);
    }
    credits.append(credit);
    // Both objects are copies nested in the earnings, so the list goes back into the entry first
    // and the entry into the earnings after that.
    entry.insert(u"waitingCharges"_s, credits);
    earnings.insert(Dev::idText(driverId), entry);
}

} // namespace DeliveryMarket
