// The driver's orders: the accepted orders (acceptances), one order, its security code, and the
// orders under way. The merchant's order desk and the driver read one store: the merchant
// seed's orders with the driver's `driver_id` are the driver's acceptances (shown with the keys
// the driver side reads, and the driver's extras of `driverOrderExtras`), so what the driver
// does shows on the merchant's desk; `driverOrders` adds orders the merchant seed has not, in
// every status the driver side must read (prefixed, capitals, none, cancelled).
//
// The driver is always the one the bearer token names: a driver id in the path must be the
// token's (its account id or user name), else 403; an order of another driver is not found.
#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/delivery_market.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString merchantOrdersKey = u"merchantOrders"_s;
const QString driverOrdersKey = u"driverOrders"_s;

bool ordersAccountIsDriver(const QJsonObject &account)
{
    return account.value("userType"_L1).toString() == "Driver"_L1;
}

struct OrdersDriver {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

// The caller when it is a driver; with `identity`, only when that names it.
OrdersDriver ordersDriver(const FakeRequest &request, const DevSeed &seed, std::optional<QString> identity)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (identity) {
        const bool named = !identity->isEmpty()
            && (*identity == Dev::accountIdText(*caller.account)
                || identity->compare(caller.account->value("username"_L1).toString(), Qt::CaseInsensitive) == 0);
        if (!named)
            return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    }
    if (!ordersAccountIsDriver(*caller.account))
        return {std::nullopt, Dev::failure(404, u"Driver not found"_s)};
    return {caller.account, {}};
}

// A merchant order as the driver side reads it: its delivery address, items and pickup under
// the driver's keys, then the driver's extras.
QJsonObject driverRowOfMerchantOrder(const QJsonObject &order, const QJsonObject &extras)
{
    QJsonObject row;
    const QJsonValue id = order.value("id"_L1);
    row.insert(u"order_id"_s, id);
    row.insert(u"id"_s, id);
    for (const QString &key : {u"status"_s, u"username"_s, u"customer_name"_s, u"amount"_s, u"driver_name"_s}) {
        if (order.contains(key))
            row.insert(key, order.value(key));
    }
    if (order.contains("driver_name"_L1))
        row.insert(u"driverName"_s, order.value("driver_name"_L1));
    const QJsonDocument address = QJsonDocument::fromJson(order.value("address"_L1).toString().toUtf8());
    if (address.isObject()) {
        const QJsonObject a = address.object();
        const QString street = (a.value("street"_L1).toString() + u' ' + a.value("houseNumber"_L1).toString()).trimmed();
        QJsonObject delivery{{u"street"_s, street}, {u"city"_s, a.value("city"_L1)},
                             {u"address"_s, street + u", "_s + a.value("zip"_L1).toString() + u' ' + a.value("city"_L1).toString()}};
        row.insert(u"deliveryAddress"_s, QString::fromUtf8(QJsonDocument(delivery).toJson(QJsonDocument::Compact)));
        row.insert(u"customer_email"_s, a.value("email"_L1));
        row.insert(u"customer_phone"_s, a.value("phone"_L1));
    }
    const QJsonArray items = order.value("items"_L1).toArray();
    QJsonArray cart;
    for (const QJsonValue &item : items)
        cart.append(item);
    row.insert(u"cart"_s, cart);
    if (!items.isEmpty()) {
        const QJsonObject first = items.first().toObject();
        row.insert(u"pickup_street"_s, first.value("pickup_address"_L1));
        row.insert(u"pickup_zip"_s, first.value("pickup_zip"_L1));
        row.insert(u"pickup_city"_s, first.value("pickup_city"_L1));
        row.insert(u"pickup_country"_s, first.value("pickup_country"_L1));
    }
    for (auto it = extras.begin(); it != extras.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// A driver-only order without the seed's own keys.
QJsonObject driverRowOfOwnOrder(QJsonObject order)
{
    order.remove(u"driver_id"_s);
    if (!order.contains("order_id"_L1))
        order.insert(u"order_id"_s, order.value("id"_L1));
    return order;
}

bool driverOwnsOrder(const QJsonObject &order, const QString &driverId)
{
    return Dev::idText(order.value("driver_id"_L1)) == driverId;
}

// Every order of the driver, in store order: the merchant desk's first, then the driver's own.
QJsonArray driverRows(const DevSeed &seed, const QString &driverId)
{
    const QJsonObject extras = seed.object(u"driverOrderExtras"_s);
    QJsonArray rows;
    for (const QJsonValue &entry : seed.collection(merchantOrdersKey)) {
        const QJsonObject order = entry.toObject();
        if (driverOwnsOrder(order, driverId))
            rows.append(driverRowOfMerchantOrder(order, extras.value(Dev::idText(order.value("id"_L1))).toObject()));
    }
    for (const QJsonValue &entry : seed.collection(driverOrdersKey)) {
        const QJsonObject order = entry.toObject();
        if (driverOwnsOrder(order, driverId))
            rows.append(driverRowOfOwnOrder(order));
    }
    return rows;
}

std::optional<QJsonObject> driverRowWithId(const DevSeed &seed, const QString &driverId, const QString &orderId)
{
    for (const QJsonValue &row : driverRows(seed, driverId)) {
        if (Dev::idText(row.toObject().value("order_id"_L1)) == orderId)
            return row.toObject();
    }
    return std::nullopt;
}

FakeResponse driverAcceptances(const FakeRequest &request, DevSeed &seed)
{
    const OrdersDriver driver = ordersDriver(request, seed, request.params.value(u"driverId"_s));
    if (!driver.account)
        return driver.refusal;
    DeliveryMarket::settleEnded(seed, QDateTime::currentDateTimeUtc());
    return Dev::success({{u"acceptances"_s, driverRows(seed, Dev::accountIdText(*driver.account))}});
}

FakeResponse driverOrder(const FakeRequest &request, DevSeed &seed)
{
    const OrdersDriver driver = ordersDriver(request, seed, std::nullopt);
    if (!driver.account)
        return driver.refusal;
    const std::optional<QJsonObject> row =
        driverRowWithId(seed, Dev::accountIdText(*driver.account), request.params.value(u"id"_s));
    if (!row)
        return Dev::failure(404, u"Order not found"_s);
    // The order as the details sheet reads it: with its code, and the code as the QR's text.
    QJsonObject order = *row;
    const QJsonValue code = seed.object(u"driverOrderCodes"_s).value(request.params.value(u"id"_s));
    if (!code.isUndefined() && !order.contains("securityCode"_L1)) {
        order.insert(u"securityCode"_s, code);
        order.insert(u"qrCode"_s, Dev::idText(code));
    }
    return Dev::success({{u"order"_s, order}});
}

FakeResponse driverOrderSecurityCode(const FakeRequest &request, DevSeed &seed)
{
    const OrdersDriver driver = ordersDriver(request, seed, std::nullopt);
    if (!driver.account)
        return driver.refusal;
    const QString orderId = request.params.value(u"id"_s);
    if (!driverRowWithId(seed, Dev::accountIdText(*driver.account), orderId))
        return Dev::failure(404, u"Order not found"_s);
    const QJsonValue code = seed.object(u"driverOrderCodes"_s).value(orderId);
    if (code.isUndefined())
        return Dev::failure(404, u"No security code for this order"_s);
    return Dev::success({{u"security_code"_s, code}});
}

FakeResponse driverActiveOrders(const FakeRequest &request, DevSeed &seed)
{
    const OrdersDriver driver = ordersDriver(request, seed, request.params.value(u"driverId"_s));
    if (!driver.account)
        return driver.refusal;
    QJsonArray active;
    for (const QJsonValue &entry : driverRows(seed, Dev::accountIdText(*driver.account))) {
        const QJsonObject row = entry.toObject();
        const QString status = row.value("status"_L1).toString().toLower();
        const bool pickedUp = status.contains("picked"_L1);
        if (!pickedUp && !status.contains("accepted"_L1) && !status.contains("ready"_L1))
            continue;
        active.append(QJsonObject{
            {u"id"_s, row.value("order_id"_L1)},
            {u"order_id"_s, row.value("order_id"_L1)},
            {u"pickup_address"_s, row.value("pickup_street"_L1)},
            {u"delivery_address"_s, row.value("deliveryAddress"_L1)},
            {u"pickup_lat"_s, row.value("pickup_lat"_L1)},
            {u"pickup_lng"_s, row.value("pickup_lng"_L1)},
            {u"delivery_lat"_s, row.value("delivery_lat"_L1)},
            {u"delivery_lng"_s, row.value("delivery_lng"_L1)},
            {u"status"_s, row.value("status"_L1)},
            {u"current_phase"_s, pickedUp ? u"to_delivery"_s : u"to_pickup"_s},
            {u"pickup_completed"_s, pickedUp},
            {u"delivery_completed"_s, false},
        });
    }
    return Dev::success({{u"active_orders"_s, active}});
}

const DevRouteGroup driverOrders(u"driver_orders"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/driver-acceptances/:driverId"_s, driverAcceptances},
        {"GET", u"/api/rovento/orders/:id"_s, driverOrder},
        {"GET", u"/api/rovento/orders/:id/security-code"_s, driverOrderSecurityCode},
        {"GET", u"/api/rovento/driver/:driverId/active-orders"_s, driverActiveOrders},
    };
});

} // namespace
