// The merchant's order desk: the order list with its read marks, the seller data, giving up
// platform delivery, the driver who accepted an order and where that driver is, paying the
// driver's shipping and waiting charges, messages about an order, and the saved payment
// methods. Orders carry their age in days in the seed (`daysAgo`, `paidDaysAgo`), so their
// dates stay recent; a history of delivered orders is made from a short cycle, so the revenue
// chart has months of data. Every order belongs to one merchant, the caller of the token.
#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/delivery_market.h"

#include <QDateTime>
#include <QJsonArray>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers the merchant's order requests from JSON kept in the DevSeed, which is the state the
// handlers share. Requests about a single order by its path id go through ownOrder, which checks
// the token, fills in the history, compares the owner and returns a copy of the order with its
// index. Edits to that copy reach the seed only through store, and refusals are returned before
// anything is charged or saved. Saving the seller data and paying waiting charges also tell
// DeliveryMarket, after the order is stored. Dates and revenue are worked out anew for each list
// request.
const QString ordersKey = u"merchantOrders"_s;

// The delivered history of each merchant, added to the orders once.
void ensureHistory(DevSeed &seed)
{
    // The flag lives in the seed beside the orders and is set before they are made. Without it
    // each request would append the whole history again, with the same ids.
    QJsonObject &done = seed.objectRef(u"merchantOrderHistoryMade"_s);
    if (done.value("made"_L1).toBool())
        return;
    done.insert(u"made"_s, true);
    static const QStringList buyers{u"lina.k"_s, u"tomasz_w"_s, u"ayla.b"_s, u"jonas.f"_s, u"marie-l"_s};
    static const QStringList products{u"Sourdough loaf"_s, u"Butter croissant"_s, u"Rye bread"_s, u"Apple pie"_s};
    QJsonArray &orders = seed.collection(ordersKey);
    const QJsonObject histories = seed.object(u"merchantOrderHistory"_s);
    for (auto it = histories.begin(); it != histories.end(); ++it) {
        const QJsonObject history = it.value().toObject();
        const QJsonArray amounts = history.value("amounts"_L1).toArray();
        const int count = history.value("count"_L1).toInt();
        // A missing or zero interval becomes one day; otherwise all the orders would share one
        // age.
        const int every = std::max(1, history.value("everyDays"_L1).toInt());
        const qint64 firstId = history.value("firstId"_L1).toInteger();
        // An empty amounts list makes no orders, which also keeps the modulo in the loop from
        // dividing by zero.
        for (int i = 0; i < count && !amounts.isEmpty(); ++i) {
            const double amount = amounts.at(i % amounts.size()).toDouble();
            // The cancelled test comes first and wins where both cycles meet: i = 10 and 21 are
            // cancelled, i = 6 and 13 completed, and i = 76, which fits both (76 % 11 = 10, 76 % 7
            // = 6), is cancelled.
            const QString status = i % 11 == 10 ? u"cancelled"_s : (i % 7 == 6 ? u"completed"_s : u"delivered"_s);
            // With an interval of 3 the orders are 5, 8, 11 and so on days old. Ids count up from
            // the merchant's firstId, and lookups search the orders of all merchants together, so
            // the id ranges in the seed must not overlap.
            orders.append(QJsonObject{
                {u"id"_s, firstId + i},
                {u"merchantId"_s, it.key().toLongLong()},
                {u"status"_s, status},
                {u"is_read"_s, 1},
                {u"rovento"_s, 1},
                {u"seller_info_completed"_s, 1},
                {u"username"_s, buyers.at(i % buyers.size())},
                {u"amount"_s, amount},
                {u"daysAgo"_s, 5 + i * every},
                {u"paidDaysAgo"_s, 5 + i * every},
                {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, products.at(i % products.size())},
                                                    {u"quantity"_s, 1},
                                                    {u"price"_s, amount}}}},
            });
        }
    }
}

// An order as the backend shows it: its dates made from its age, the seed's own keys gone.
QJsonObject presented(QJsonObject order, const QDateTime &now)
{
    const qint64 id = order.value("id"_L1).toInteger();
    // Spread over the day, so orders of one day do not all share a time.
    const QDateTime placed = now.addDays(-order.value("daysAgo"_L1).toInt()).addSecs(-(id % 17) * 600 - 300);
    // Order 20 gets 20 % 17 = 3, so 3 * 600 + 300 = 2100 s, which is 35 minutes before the present
    // time of day. An order with no daysAgo has age 0 and so counts as placed within the last few
    // hours.
    order.insert(u"created_at"_s, Dev::isoUtc(placed));
    // Without a paidDaysAgo no payment date is made up, so an unpaid order does not gain one here.
    if (order.contains("paidDaysAgo"_L1))
        order.insert(u"paid_at"_s, Dev::isoUtc(now.addDays(-order.value("paidDaysAgo"_L1).toInt()).addSecs(-(id % 13) * 600)));
    // The ages go only from this by-value copy. The stored order keeps them, since the next
    // request has to work out its dates from them again.
    order.remove(u"daysAgo"_s);
    order.remove(u"paidDaysAgo"_s);
    order.remove(u"merchantId"_s);
    return order;
}

// The caller's order with the id of the path, or the answer to send instead.
struct OwnOrder {
    // Stays -1 on each refusal, so it also serves as the success mark.
    qsizetype index = -1;
    // A copy of the stored order; changing it alone does not change the seed.
    QJsonObject order;
    FakeResponse refusal;
    explicit operator bool() const { return index >= 0; }
};

// A bad token is refused before any lookup. Callers must test the result first: on a refusal the
// order is empty and the index is -1.
OwnOrder ownOrder(const FakeRequest &request, DevSeed &seed)
{
    OwnOrder result;
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller) {
        result.refusal = caller.refusal;
        return result;
    }
    // Has to run before the lookup, or a history order requested before the first listing would
    // not be found.
    ensureHistory(seed);
    const QJsonArray &orders = seed.collection(ordersKey);
    const qsizetype at = DevSeed::indexOf(orders, request.params.value(u"id"_s));
    // An unknown id and another merchant's order get the same 404, so the answer does not reveal
    // that the order exists. The index test must stay first, as it guards the at() call.
    if (at < 0 || orders.at(at).toObject().value("merchantId"_L1).toInteger() != Dev::callerId(caller)) {
        result.refusal = Dev::failure(404, u"Order not found"_s);
        return result;
    }
    result.index = at;
    result.order = orders.at(at).toObject();
    return result;
}

// Replaces the whole object, so pass the full edited copy and not just the changed keys. The index
// is the one ownOrder found; no order may be inserted or removed in between, or the wrong one is
// overwritten.
void store(DevSeed &seed, const OwnOrder &own, const QJsonObject &order)
{
    seed.collection(ordersKey).replace(own.index, order);
}

double number(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toDouble();
    return value.toDouble();
}

// Accepts both true, which payWaitingCharges writes, and the number 1. A missing flag, 0 or a
// string such as "1" counts as unpaid.
bool isPaid(const QJsonValue &flag)
{
    return flag == QJsonValue(true) || flag == QJsonValue(1);
}

// One filled key out of the four is enough. Null, 0, false and an empty string all mean no driver,
// so driver_id 0 with driverId 7 still counts as having one.
bool hasDriver(const QJsonObject &order)
{
    for (QLatin1StringView key : {"driver_id"_L1, "order_driver_id"_L1, "driverId"_L1, "assigned_driver_id"_L1}) {
        const QJsonValue value = order.value(key);
        if (!value.isUndefined() && !value.isNull() && value != QJsonValue(0) && value != QJsonValue(false)
            && value != QJsonValue(QString()))
            return true;
    }
    return false;
}

// Takes `amount` from the caller's wallet; false when the balance is too low.
bool chargeWallet(DevSeed &seed, qint64 merchantId, double amount)
{
    QJsonObject &wallets = seed.objectRef(u"merchantWallets"_s);
    // A merchant with no wallet entry has a balance of 0, so any positive charge is refused.
    QJsonObject wallet = wallets.value(QString::number(merchantId)).toObject();
    const double balance = wallet.value("balance"_L1).toDouble();
    // The small tolerance absorbs binary rounding: a balance of 0.3 covers a charge of 0.1 + 0.2,
    // which as a double is slightly more than 0.3.
    if (balance + 1e-9 < amount)
        return false;
    // Rounding to cents keeps such errors from building up over many charges. The wallet is a
    // copy, so it must be put back below.
    wallet.insert(u"balance"_s, std::round((balance - amount) * 100.0) / 100.0);
    wallets.insert(QString::number(merchantId), wallet);
    return true;
}

FakeResponse listOrders(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    ensureHistory(seed);
    // One instant serves the settling and all the dates, so the ages in a single answer agree with
    // each other.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Runs before the loop, so whatever it changes in the orders is already in this answer.
    DeliveryMarket::settleEnded(seed, now);
    QJsonArray list;
    double revenue = 0;
    for (const QJsonValue &entry : seed.collection(ordersKey)) {
        const QJsonObject order = entry.toObject();
        if (order.value("merchantId"_L1).toInteger() != Dev::callerId(caller))
            continue;
        const QString status = order.value("status"_L1).toString().toLower();
        // Other orders are listed but earn nothing: of the first 11 history orders, 9 are
        // delivered, 1 is completed and 1 cancelled, so total_orders counts 11 while the revenue
        // adds up 10.
        if (status == "delivered"_L1 || status == "completed"_L1)
            revenue += number(order.value("amount"_L1));
        list.append(presented(order, now));
    }
    return Dev::success({{u"orders"_s, list},
                         {u"stats"_s, QJsonObject{{u"total_orders"_s, list.size()},
                                                  {u"gross_revenue"_s, std::round(revenue * 100.0) / 100.0}}}});
}

// Only ever sets the mark, so repeating the request changes nothing.
FakeResponse markRead(const FakeRequest &request, DevSeed &seed)
{
    OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    own.order.insert(u"is_read"_s, 1);
    store(seed, own, own.order);
    return Dev::success();
}

// A missing value reads as an empty string and fails, as does a day that does not exist, such as
// 30 February.
bool isIsoDate(const QJsonValue &value)
{
    return QDate::fromString(value.toString(), Qt::ISODate).isValid();
}

FakeResponse saveSellerInfo(const FakeRequest &request, DevSeed &seed)
{
    OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    const QJsonObject body = request.jsonObject();
    if (!isIsoDate(body.value("best_before_date"_L1)) || !isIsoDate(body.value("production_date"_L1)))
        return Dev::failure(400, u"best_before_date and production_date must be dates (yyyy-MM-dd)"_s);
    if (body.value("batch_number"_L1).toString().isEmpty())
        return Dev::failure(400, u"batch_number is required"_s);
    const QString status = body.value("status"_L1).toString();
    // Limits what the client can set, so this route cannot mark an order delivered and so add it
    // to the revenue.
    if (status != "ready_for_pickup"_L1 && status != "confirmed"_L1)
        return Dev::failure(400, u"status must be ready_for_pickup or confirmed"_s);
    // Only the seller's share blocks saving, though payWaitingCharges asks for both shares: with 4
    // for the seller and 2 for the buyer, the 4 blocks and 6 must be paid.
    if (number(own.order.value("seller_waiting_charges"_L1)) > 0 && !isPaid(own.order.value("waiting_charges_paid"_L1)))
        return Dev::failure(402, u"Waiting charges must be paid first"_s);
    // seller_notes is not required; leaving it out stores an empty string and clears earlier
    // notes.
    for (QLatin1StringView key : {"best_before_date"_L1, "production_date"_L1, "batch_number"_L1, "seller_notes"_L1})
        own.order.insert(key, body.value(key).toString());
    own.order.insert(u"status"_s, status);
    own.order.insert(u"seller_info_completed"_s, 1);
    store(seed, own, own.order);
    // Ready for a platform driver: the order goes up for auction.
    DeliveryMarket::offer(seed, own.order, QDateTime::currentDateTimeUtc());
    return Dev::success({{u"message"_s, u"Seller information saved"_s}});
}

FakeResponse switchRovento(const FakeRequest &request, DevSeed &seed)
{
    OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    const QJsonValue enabled = request.jsonObject().value("rovento_enabled"_L1);
    // Only a real JSON boolean passes; 1 or "true" is refused, although the order stores the
    // choice as 1 or 0.
    if (!enabled.isBool())
        return Dev::failure(400, u"rovento_enabled must be true or false"_s);
    // Once a driver is set the choice is locked, in both directions.
    if (hasDriver(own.order))
        return Dev::failure(409, u"A driver has already accepted this order"_s);
    own.order.insert(u"rovento"_s, enabled.toBool() ? 1 : 0);
    store(seed, own, own.order);
    return Dev::success();
}

FakeResponse driverAcceptance(const FakeRequest &request, DevSeed &seed)
{
    const OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    QJsonObject acceptance = seed.object(u"driverAcceptances"_s).value(request.params.value(u"id"_s)).toObject();
    if (acceptance.isEmpty())
        return Dev::failure(404, u"No driver has accepted this order"_s);
    // take() reads the age and drops it from the answer in one step. An age of 12 puts acceptedAt
    // 720 s before now, measured again on each request.
    const int minutes = acceptance.take(u"acceptedMinutesAgo"_s).toInt();
    acceptance.insert(u"acceptedAt"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc().addSecs(-60 * minutes)));
    return Dev::success({{u"driverAcceptance"_s, acceptance}});
}

// The driver drives round a circle, so each poll shows the marker somewhere new.
FakeResponse driverLocation(const FakeRequest &request, DevSeed &seed)
{
    const OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    const QJsonObject track = seed.object(u"driverLocations"_s).value(request.params.value(u"id"_s)).toObject();
    if (track.isEmpty())
        return Dev::failure(404, u"No location for this order"_s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A driver under way reports the order's position every 30 s; while a report is fresh it is
    // the position shown, else the seed's circle stands in.
    const QJsonObject reported = track.value("reported"_L1).toObject();
    const QDateTime reportedAt = QDateTime::fromString(reported.value("at"_L1).toString(), Qt::ISODateWithMs);
    // A report exactly 120 s old is still used and one of 121 s is not, so a few missed reports do
    // not make the marker jump to the circle. A missing report gives an invalid time and falls
    // through.
    if (reportedAt.isValid() && reportedAt.secsTo(now) <= 120) {
        QJsonObject location{
            {u"latitude"_s, reported.value("latitude"_L1)},
            {u"longitude"_s, reported.value("longitude"_L1)},
            {u"timestamp"_s, reported.value("at"_L1)},
            {u"driver_name"_s, own.order.value("driver_name"_L1)},
        };
        return Dev::success({{u"location"_s, location}});
    }
    // A track may hold reports alone; once they are stale there is no circle to fall back on.
    if (!track.contains("centre"_L1))
        return Dev::failure(404, u"No location for this order"_s);
    // The floor of 60 s also covers a missing or zero period, which would otherwise divide by
    // zero.
    const double period = std::max(60.0, track.value("periodSeconds"_L1).toDouble());
    // The angle comes from the clock alone, so no position has to be stored between polls. With a
    // period of 120 s and 30 s into it, the angle is a quarter turn, which puts the marker one
    // radius north of the centre.
    const double angle = std::fmod(double(now.toSecsSinceEpoch()), period) / period * 2.0 * M_PI;
    const QJsonArray centre = track.value("centre"_L1).toArray();
    const double radius = track.value("radiusDegrees"_L1).toDouble();
    QJsonObject location{
        {u"latitude"_s, centre.at(0).toDouble() + radius * std::sin(angle)},
        {u"longitude"_s, centre.at(1).toDouble() + radius * 1.6 * std::cos(angle)},
        {u"timestamp"_s, Dev::isoUtc(now.addSecs(-4))},
        {u"speed"_s, 8.3},
        {u"heading"_s, std::fmod(angle * 180.0 / M_PI + 90.0, 360.0)},
        {u"accuracy"_s, 6},
        {u"driver_name"_s, own.order.value("driver_name"_L1)},
    };
    // Copied only when the seed has them, so the client sees no empty estimates.
    for (QLatin1StringView key : {"estimated_arrival"_L1, "distance_to_pickup"_L1}) {
        if (track.contains(key))
            location.insert(key, track.value(key));
    }
    return Dev::success({{u"location"_s, location}});
}

FakeResponse payWaitingCharges(const FakeRequest &request, DevSeed &seed)
{
    OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    // Tested before the wallet is touched, so a repeated request cannot charge twice.
    if (isPaid(own.order.value("waiting_charges_paid"_L1)))
        return FakeResponse::json(409, QJsonObject{{u"success"_s, false}, {u"error"_s, u"Already paid"_s}});
    const double owed = number(own.order.value("seller_waiting_charges"_L1)) + number(own.order.value("buyer_waiting_charges"_L1));
    const QJsonValue amount = request.jsonObject().value("amount"_L1);
    // The client has to confirm the sum owed to within half a cent: for 4.50 + 2.25 = 6.75, 6.754
    // passes and 6.76 does not. An amount sent as a string is refused, and so is paying when
    // nothing is owed.
    if (!amount.isDouble() || std::fabs(amount.toDouble() - owed) > 0.005 || owed <= 0)
        return FakeResponse::json(400, QJsonObject{{u"success"_s, false}, {u"error"_s, u"The amount does not match the waiting charges"_s}});
    // Takes the sum worked out here, not the one the client sent. If it fails, the order stays
    // unpaid and unchanged.
    if (!chargeWallet(seed, own.order.value("merchantId"_L1).toInteger(), owed))
        return FakeResponse::json(402, QJsonObject{{u"success"_s, false}, {u"error"_s, u"Insufficient wallet balance"_s}});
    own.order.insert(u"waiting_charges_paid"_s, true);
    store(seed, own, own.order);
    // The driver's earnings show the credit paid.
    DeliveryMarket::noteWaitingCredit(seed, own.order, true);
    return Dev::success({{u"message"_s, u"Waiting charges transferred"_s}});
}

FakeResponse payShipping(const FakeRequest &request, DevSeed &seed)
{
    OwnOrder own = ownOrder(request, seed);
    if (!own)
        return own.refusal;
    // Any other status, even a missing one, is answered as already paid. A retry after a payment
    // therefore stops here and does not charge again.
    if (own.order.value("shipping_payment_status"_L1).toString() != "seller_pays"_L1)
        return Dev::success({{u"already_paid"_s, true}});
    const QJsonObject body = request.jsonObject();
    const QString type = body.value("payment_type"_L1).toString();
    const qint64 merchantId = own.order.value("merchantId"_L1).toInteger();
    double cost = number(own.order.value("shipping_cost"_L1));
    if (type == "wallet"_L1) {
        if (!chargeWallet(seed, merchantId, cost))
            return Dev::failure(402, u"Insufficient wallet balance"_s);
    } else if (type == "card"_L1) {
        // Ids are compared as text, so the client must send a string; a JSON number reads as empty
        // and matches no method.
        const QString method = body.value("payment_method_id"_L1).toString();
        bool known = false;
        for (const QJsonValue &entry : seed.collection(u"paymentMethods"_s)) {
            const QJsonObject saved = entry.toObject();
            // Both the owner and the id must match, so another merchant's saved method is unknown
            // here. A card payment leaves the wallet alone.
            known = known || (saved.value("merchantId"_L1).toInteger() == merchantId
                              && QString::number(saved.value("id"_L1).toInteger()) == method);
        }
        if (!known)
            return Dev::failure(400, u"Unknown payment method"_s);
    } else {
        return Dev::failure(400, u"payment_type must be wallet or card"_s);
    }
    own.order.insert(u"shipping_payment_status"_s, u"paid"_s);
    store(seed, own, own.order);
    return Dev::success({{u"message"_s, u"Driver payment confirmed"_s}});
}

FakeResponse sendMessage(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    // Trimming makes a message of spaces alone count as empty.
    const QString text = body.value("message"_L1).toString().trimmed();
    const QString type = body.value("recipient_type"_L1).toString();
    if (text.isEmpty() || body.value("recipient_name"_L1).toString().isEmpty())
        return Dev::failure(400, u"recipient_name and message are required"_s);
    if (type != "customer"_L1 && type != "driver"_L1)
        return Dev::failure(400, u"recipient_type must be customer or driver"_s);
    ensureHistory(seed);
    const QJsonArray &orders = seed.collection(ordersKey);
    const QJsonValue orderId = body.value("order_id"_L1);
    // The order id comes in the body, not the path, so ownOrder cannot be used and its steps are
    // repeated here. Both 42 and "42" find the same order.
    const QString idText = orderId.isString() ? orderId.toString() : QString::number(orderId.toInteger());
    const qsizetype at = DevSeed::indexOf(orders, idText);
    if (at < 0 || orders.at(at).toObject().value("merchantId"_L1).toInteger() != Dev::callerId(caller))
        return Dev::failure(404, u"Order not found"_s);
    seed.collection(u"sentMessages"_s).append(QJsonObject{{u"from"_s, Dev::callerId(caller)},
                                                          {u"order_id"_s, body.value("order_id"_L1)},
                                                          {u"recipient_type"_s, type},
                                                          {u"message"_s, text}});
    return Dev::success({{u"message"_s, u"Message sent"_s}});
}

FakeResponse paymentMethods(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonArray methods;
    for (const QJsonValue &entry : seed.collection(u"paymentMethods"_s)) {
        QJsonObject method = entry.toObject();
        // take() reads the owner for the test and strips it from the copy, so merchantId is not
        // sent to the client.
        if (method.take(u"merchantId"_s).toInteger() == Dev::callerId(caller))
            methods.append(method);
    }
    return Dev::success({{u"methods"_s, methods}});
}

// Handlers that use ownOrder read the path parameter by the name `id`, so a route for one of them
// must keep `:id` in its pattern.
const DevRouteGroup merchantOrders(u"merchant_orders"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/ravevidi/orders"_s, listOrders},
        {"PATCH", u"/api/ravevidi/orders/:id/read"_s, markRead},
        {"PUT", u"/api/ravevidi/orders/:id"_s, saveSellerInfo},
        {"PATCH", u"/api/ravevidi/orders/:id/rovento"_s, switchRovento},
        {"GET", u"/api/ravevidi/orders/:id/driver-acceptance"_s, driverAcceptance},
        {"GET", u"/api/ravevidi/orders/:id/driver-location"_s, driverLocation},
        {"POST", u"/api/ravevidi/orders/:id/pay-waiting-charges"_s, payWaitingCharges},
        {"POST", u"/api/rovento/orders/:id/pay-shipping"_s, payShipping},
        {"POST", u"/api/ravevidi/send-message"_s, sendMessage},
        {"GET", u"/api/ravevidi/payment-methods"_s, paymentMethods},
    };
});

} // namespace
