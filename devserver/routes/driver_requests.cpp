// The driver's incoming order requests, their prices, and joining an order by its security
// code. Requests are answered in the backend's loose form: the list as JSON text of JSON text,
// rows with numbers as text and `cart` / `deliveryAddress` as JSON text, so the client's
// decoding is exercised on every run.
//
// The driver is always the one the bearer token names: a driver id in the path or body that is
// not the token's (its account id or user name) is refused with 403; requests, prices and joins
// of another driver are neither read nor written. Wrong join codes are limited per driver.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The four seed stores these routes share. Accepting moves a row from `driverRequests` to
// `driverOrders`, rejecting deletes it, and joining copies an order out of `joinableOrders` into
// `driverOrders`; prices lie in `driverPricing` under the account id as text.
const QString requestsKey = u"driverRequests"_s;
const QString pricingKey = u"driverPricing"_s;
const QString joinableKey = u"joinableOrders"_s;
const QString driverOrdersStoreKey = u"driverOrders"_s;
constexpr int allowedWrongDriverJoinCodes = 5;
constexpr std::chrono::seconds wrongDriverJoinCodeWindow{10min};

// Either `account` is set, or `refusal` is the answer to send and `id` is empty, so callers test
// `account` before using the rest.
struct RequestsDriver {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
    QString id;   // the account id as text
};

// `idText` lets an id sent as a number or as text compare alike. An empty identity names nobody,
// and user names match in any letter case.
bool requestsNamesCaller(const QJsonObject &account, const QJsonValue &identity)
{
    const QString text = Dev::idText(identity);
    return !text.isEmpty()
        && (text == Dev::accountIdText(account)
            || text.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0);
}

// The caller when it is a driver; with `identity`, only when that names it.
RequestsDriver requestsDriver(const FakeRequest &request, const DevSeed &seed, std::optional<QJsonValue> identity)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal, {}};
    // The routes here all pass an identity, even when the body lacks the field: the optional then
    // holds an undefined value, so the check still runs. It comes before the user type, so a
    // non-driver naming someone else gets 403 and one naming itself gets 404.
    if (identity && !requestsNamesCaller(*caller.account, *identity))
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s), {}};
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(404, u"Driver not found"_s), {}};
    return {caller.account, {}, Dev::accountIdText(*caller.account)};
}

QString compactJson(const QJsonArray &list)
{
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// The driver must match as well as the order, so another driver's request looks the same as one
// that does not exist. `id` counts only when the row has no `order_id` key. The index holds only
// until the list changes.
qsizetype requestIndexOf(const QJsonArray &requests, const QString &driverId, const QString &orderId)
{
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QJsonObject row = requests.at(i).toObject();
        const QString id = Dev::idText(row.contains("order_id"_L1) ? row.value("order_id"_L1) : row.value("id"_L1));
        if (id == orderId && Dev::idText(row.value("driver_id"_L1)) == driverId)
            return i;
    }
    return -1;
}

FakeResponse driverRequests(const FakeRequest &request, DevSeed &seed)
{
    const RequestsDriver driver = requestsDriver(request, seed, QJsonValue(request.params.value(u"idOrUserName"_s)));
    if (!driver.account)
        return driver.refusal;
    QJsonArray rows;
    for (const QJsonValue &entry : seed.collection(requestsKey)) {
        QJsonObject row = entry.toObject();
        if (Dev::idText(row.value("driver_id"_L1)) != driver.id)
            continue;
        // Only the copy loses its `driver_id`; the stored row keeps it for later lookups. The
        // answer gives the id once, as `resolvedDriverId`.
        row.remove(u"driver_id"_s);
        rows.append(row);
    }
    // The list as JSON text, that text once more as JSON text: the loose form the backend sends.
    const QString once = compactJson(rows);
    // A QJsonDocument holds an array or an object, not a bare string, so the text is wrapped in an
    // array and the two brackets are cut off again. With no rows, `once` is `[]`, the wrapped form
    // is `["[]"]` and `twice` is `"[]"`, quotes included.
    const QString twice = QString::fromUtf8(QJsonDocument(QJsonArray{once}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return Dev::success({{u"requests"_s, twice}, {u"resolvedDriverId"_s, driver.id}});
}

// Accept and reject: `orderId` one of the caller's requests, `driverId` the caller.
struct RequestAction {
    // Set when the request must not go on; `index` is then -1 and must not be used on the list.
    std::optional<FakeResponse> refusal;
    QString driverId;
    qsizetype index = -1;
};

RequestAction requestAction(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {caller.refusal, {}, -1};
    const QJsonObject body = request.jsonObject();
    const RequestsDriver driver = requestsDriver(request, seed, body.value("driverId"_L1));
    if (!driver.account)
        return {driver.refusal, {}, -1};
    const QString orderId = Dev::idText(body.value("orderId"_L1));
    if (orderId.isEmpty())
        return {Dev::failure(400, u"orderId is required"_s), {}, -1};
    const qsizetype index = requestIndexOf(seed.collection(requestsKey), driver.id, orderId);
    // Accepting and rejecting both remove the row, so repeating either one for the same request
    // ends here.
    if (index < 0)
        return {Dev::failure(404, u"Request not found"_s), {}, -1};
    return {std::nullopt, driver.id, index};
}

FakeResponse acceptOrder(const FakeRequest &request, DevSeed &seed)
{
    const RequestAction action = requestAction(request, seed);
    if (action.refusal)
        return *action.refusal;
    QJsonArray &requests = seed.collection(requestsKey);
    QJsonObject row = requests.at(action.index).toObject();
    requests.removeAt(action.index);
    // The accepted request becomes one of the driver's orders, in the acceptances' shape.
    QJsonObject order = row;
    // The same choice of id as in `requestIndexOf`. It is written to both keys because
    // `driverHoldsOrder` looks only at `id`: a row that came with just `order_id` would otherwise
    // not be recognised when the driver joins that order.
    const QJsonValue id = row.contains("order_id"_L1) ? row.value("order_id"_L1) : row.value("id"_L1);
    order.insert(u"id"_s, id);
    order.insert(u"order_id"_s, id);
    order.insert(u"driver_id"_s, action.driverId.toLongLong());
    order.insert(u"status"_s, u"accepted"_s);
    order.insert(u"bid_amount"_s, row.value("amount"_L1).toVariant().toDouble());
    seed.collection(driverOrdersStoreKey).append(order);
    return Dev::success({{u"message"_s, u"Order accepted"_s}});
}

FakeResponse rejectOrder(const FakeRequest &request, DevSeed &seed)
{
    const RequestAction action = requestAction(request, seed);
    if (action.refusal)
        return *action.refusal;
    seed.collection(requestsKey).removeAt(action.index);
    return Dev::success({{u"message"_s, u"Order rejected"_s}});
}

FakeResponse pricingSettings(const FakeRequest &request, DevSeed &seed)
{
    const RequestsDriver driver = requestsDriver(request, seed, QJsonValue(request.params.value(u"driverId"_s)));
    if (!driver.account)
        return driver.refusal;
    // Each price falls back on its own, so a driver who has saved nothing gets 1.2 and 25.0.
    // Reading does not store these defaults.
    const QJsonObject stored = seed.object(pricingKey).value(driver.id).toObject();
    return Dev::success({{u"price_per_km"_s, stored.contains("price_per_km"_L1) ? stored.value("price_per_km"_L1) : 1.2},
                         {u"cleaning_certificate_price"_s, stored.contains("cleaning_certificate_price"_L1)
                              ? stored.value("cleaning_certificate_price"_L1)
                              : 25.0}});
}

// A price sent as text, such as "1.2", or left out is not a double and fails. 0 passes, 1e9 does
// not.
bool pricingValueValid(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 0 && value.toDouble() < 1e9;
}

FakeResponse savePricingSettings(const FakeRequest &request, DevSeed &seed)
{
    const RequestsDriver driver = requestsDriver(request, seed, QJsonValue(request.params.value(u"driverId"_s)));
    if (!driver.account)
        return driver.refusal;
    const QJsonObject body = request.jsonObject();
    const QJsonValue price = body.value("price_per_km"_L1);
    const QJsonValue cleaning = body.value("cleaning_certificate_price"_L1);
    if (!pricingValueValid(price) || !pricingValueValid(cleaning))
        return Dev::failure(400, u"Prices must be numbers of 0 or more"_s);
    QJsonObject &all = seed.objectRef(pricingKey);
    // Replaces the driver's whole entry, which is why both prices must be valid first. Other keys
    // of the body are not kept.
    all.insert(driver.id, QJsonObject{{u"price_per_km"_s, price}, {u"cleaning_certificate_price"_s, cleaning}});
    return Dev::success({{u"message"_s, u"Pricing settings saved"_s}});
}

bool driverHoldsOrder(const DevSeed &seed, const QString &driverId, const QString &orderId)
{
    for (const QJsonValue &entry : seed.collection(driverOrdersStoreKey)) {
        const QJsonObject order = entry.toObject();
        if (Dev::idText(order.value("id"_L1)) == orderId && Dev::idText(order.value("driver_id"_L1)) == driverId)
            return true;
    }
    return false;
}

FakeResponse joinOrder(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const RequestsDriver driver = requestsDriver(request, seed, body.value("driver_id"_L1));
    if (!driver.account)
        return driver.refusal;
    // A code sent as a JSON number reads as empty text, so it gets the 400 below and does not
    // count as a wrong try.
    const QString code = body.value("security_code"_L1).toString().trimmed();
    if (code.isEmpty())
        return Dev::failure(400, u"Please enter a security code"_s);
    const QString limit = u"driver-join:"_s + driver.id;
    const FakeResponse tooMany = Dev::failure(429, u"Too many wrong security codes: try again later"_s);
    // Checked before the lookup, so even the right code is refused once the tries are used up.
    if (Dev::attemptsExhausted(seed, limit, allowedWrongDriverJoinCodes))
        return Dev::tooManyAttempts(seed, limit, tooMany);
    std::optional<QJsonObject> order;
    for (const QJsonValue &entry : seed.collection(joinableKey)) {
        const QJsonObject joinable = entry.toObject();
        if (joinable.value("security_code"_L1).toString() == code) {
            order = joinable.value("order"_L1).toObject();
            break;
        }
    }
    if (!order) {
        // The wrong try is counted first; if that reaches the limit, this same request already
        // gets the 429.
        if (Dev::countFailedAttempt(seed, limit, allowedWrongDriverJoinCodes, wrongDriverJoinCodeWindow))
            return Dev::tooManyAttempts(seed, limit, tooMany);
        return Dev::failure(400, u"Invalid security code"_s);
    }
    Dev::clearAttempts(seed, limit);
    const QString orderId = Dev::idText(order->value("id"_L1));
    if (orderId.isEmpty())
        return Dev::failure(404, u"Order not found"_s);
    // Joining marks only the copy in `driverOrders` and leaves the joinable entry as it was, so a
    // second join by the same driver shows up only through `driverHoldsOrder`.
    if (Dev::idText(order->value("driver_id"_L1)) == driver.id || driverHoldsOrder(seed, driver.id, orderId))
        return Dev::failure(409, u"You already have this order"_s);
    QJsonObject joined = *order;
    joined.insert(u"driver_id"_s, driver.id.toLongLong());
    joined.insert(u"order_id"_s, order->value("id"_L1));
    seed.collection(driverOrdersStoreKey).append(joined);
    return Dev::success({{u"order"_s, QJsonObject{{u"order_id"_s, order->value("id"_L1)}, {u"status"_s, joined.value("status"_L1)}}}});
}

// The `:idOrUserName` and `:driverId` parts must be spelled as in the handlers' `request.params`
// lookups.
const DevRouteGroup driverRequestRoutes(u"driver_requests"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/driver-requests/:idOrUserName"_s, driverRequests},
        {"POST", u"/api/rovento/accept-order"_s, acceptOrder},
        {"POST", u"/api/rovento/reject-order"_s, rejectOrder},
        {"GET", u"/api/rovento/driver/:driverId/pricing-settings"_s, pricingSettings},
        {"PUT", u"/api/rovento/driver/:driverId/pricing-settings"_s, savePricingSettings},
        {"POST", u"/api/rovento/orders/join"_s, joinOrder},
    };
});

} // namespace
