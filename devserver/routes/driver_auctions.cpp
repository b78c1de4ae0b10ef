// The driver's order suggestions and bids: open deliveries near the driver (by the seed's
// `driverOpportunities` per driver, within the asked radius of the asked position), accepting
// one of them at a price, the open auctions and a bid on one. The auctions live in the store
// the map's routes share (driver_auction_store.h).
//
// Identity comes from the token: a `driver_id` in the query or the body that is not the
// caller's is refused with 403, and a bid or acceptance is stored under the caller only.
#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/driver_auction_store.h"

#include "platform/geo.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// No search reaches further than this, whatever the driver sets.
constexpr qint64 suggestionLargestRadius = 200'000;

const QString suggestionAcceptedOrdersKey = u"driverAcceptedOrders"_s;

bool suggestionCallerIsDriver(const Dev::Caller &caller)
{
    return caller.account->value("userType"_L1).toString() == "Driver"_L1;
}

// The caller when it is a driver, else the answer that refuses the request.
std::optional<FakeResponse> suggestionDriverRefusal(const Dev::Caller &caller)
{
    if (!caller)
        return caller.refusal;
    if (!suggestionCallerIsDriver(caller))
        return Dev::failure(403, u"Only drivers can do this"_s);
    return std::nullopt;
}

// A whole number written as plain digits (a query value or a path segment).
std::optional<qint64> suggestionPlainInteger(const QString &text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (QChar c : text) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return std::nullopt;
    }
    return text.toLongLong();
}

// A degree value of the query: a finite number within ±`limit`.
std::optional<double> suggestionDegrees(const QString &text, double limit)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

// The `driver_id` of a body: a whole JSON number.
std::optional<qint64> suggestionBodyDriverId(const QJsonObject &body)
{
    const QJsonValue id = body.value("driver_id"_L1);
    if (!id.isDouble() || std::trunc(id.toDouble()) != id.toDouble() || std::fabs(id.toDouble()) > 9e15)
        return std::nullopt;
    return qint64(id.toDouble());
}

// A price in dollars: a finite number above 0 and below a million.
std::optional<double> suggestionAmount(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() <= 0 || value.toDouble() >= 1e6)
        return std::nullopt;
    return value.toDouble();
}

// An optional text of a body: absent gives `fallback`, a text at most `limit` long itself,
// anything else nothing.
std::optional<QString> suggestionOptionalText(const QJsonObject &body, QLatin1StringView key, const QString &fallback,
                                    qsizetype limit = 200)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString() || value.toString().size() > limit)
        return std::nullopt;
    return value.toString();
}

// The request's JSON object body, or nothing.
std::optional<QJsonObject> suggestionObjectBody(const FakeRequest &request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

// The body of a request that acts for the caller: a JSON object whose `driver_id` is the
// token's, else the refusal to answer with (`forWhat` ends "You can only … for yourself").
std::variant<QJsonObject, FakeResponse> suggestionCallerBody(const FakeRequest &request, const Dev::Caller &caller,
                                                             const QString &forWhat)
{
    const std::optional<QJsonObject> body = suggestionObjectBody(request);
    if (!body)
        return Dev::failure(400, u"The body must be a JSON object"_s);
    const std::optional<qint64> driverId = suggestionBodyDriverId(*body);
    if (!driverId)
        return Dev::failure(400, u"driver_id is required"_s);
    if (*driverId != Dev::callerId(caller))
        return Dev::failure(403, u"You can only "_s + forWhat + u" for yourself"_s);
    return *body;
}

bool suggestionOrderAccepted(const DevSeed &seed, const QString &orderId)
{
    return DevSeed::indexOf(seed.collection(suggestionAcceptedOrdersKey), orderId, u"order_id"_s) >= 0;
}

// The opportunities the seed holds for the driver, accepted ones left out.
QList<QJsonObject> suggestionOpportunitiesOf(const DevSeed &seed, qint64 driverId)
{
    QList<QJsonObject> open;
    const QJsonArray all = seed.object(u"driverOpportunities"_s).value(QString::number(driverId)).toArray();
    for (const QJsonValue &entry : all) {
        const QJsonObject opportunity = entry.toObject();
        if (!suggestionOrderAccepted(seed, Dev::idText(opportunity.value("order_id"_L1))))
            open.append(opportunity);
    }
    return open;
}

FakeResponse listLastMileOpportunities(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const auto refused = suggestionDriverRefusal(caller))
        return *refused;
    const std::optional<qint64> driverId = suggestionPlainInteger(request.query.queryItemValue(u"driver_id"_s));
    if (!driverId)
        return Dev::failure(400, u"driver_id is required"_s);
    if (*driverId != Dev::callerId(caller))
        return Dev::failure(403, u"You can only see your own suggestions"_s);
    const std::optional<double> lat = suggestionDegrees(request.query.queryItemValue(u"lat"_s), 90);
    const std::optional<double> lng = suggestionDegrees(request.query.queryItemValue(u"lng"_s), 180);
    const std::optional<qint64> radius = suggestionPlainInteger(request.query.queryItemValue(u"radius"_s));
    if (!lat || !lng || !radius)
        return Dev::failure(400, u"lat and lng in degrees and radius in metres are required"_s);
    const double reach = double(std::min(*radius, suggestionLargestRadius));
    QJsonArray near;
    for (const QJsonObject &opportunity : suggestionOpportunitiesOf(seed, *driverId)) {
        const LatLng pickup{opportunity.value("pickup_lat"_L1).toDouble(),
                            opportunity.value("pickup_lng"_L1).toDouble()};
        if (Geo::haversineDistance({*lat, *lng}, pickup) <= reach)
            near.append(opportunity);
    }
    return Dev::success({{u"opportunities"_s, near}, {u"radius"_s, qint64(reach)}});
}

FakeResponse acceptSuggestedOrder(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const auto refused = suggestionDriverRefusal(caller))
        return *refused;
    const std::variant<QJsonObject, FakeResponse> checked = suggestionCallerBody(request, caller, u"accept orders"_s);
    if (const auto *refusal = std::get_if<FakeResponse>(&checked))
        return *refusal;
    const QJsonObject *body = &std::get<QJsonObject>(checked);
    const std::optional<double> amount = suggestionAmount(body->value("bid_amount"_L1));
    const std::optional<QString> via = suggestionOptionalText(*body, "accepted_via"_L1, u"app"_s);
    if (!amount || !via)
        return Dev::failure(400, u"bid_amount must be a price in dollars"_s);

    const QString orderId = request.params.value(u"orderId"_s).trimmed();
    std::optional<QJsonValue> offered;
    for (const QJsonObject &opportunity : suggestionOpportunitiesOf(seed, Dev::callerId(caller))) {
        if (!offered && Dev::idText(opportunity.value("order_id"_L1)) == orderId)
            offered = opportunity.value("order_id"_L1);
    }
    if (suggestionOrderAccepted(seed, orderId))
        return Dev::failure(409, u"The order has already been accepted"_s);
    if (!offered)
        return Dev::failure(404, u"Order not found"_s);
    if (DriverAuctionStore::openAuctionOfOrder(seed, orderId) >= 0)
        return Dev::failure(409, u"The order is up for auction: place a bid"_s);

    const QJsonObject acceptance{{u"order_id"_s, *offered},
                                 {u"driver_id"_s, Dev::callerId(caller)},
                                 {u"driver_username"_s, caller.account->value("username"_L1)},
                                 {u"bid_amount"_s, *amount},
                                 {u"accepted_via"_s, *via},
                                 {u"accepted_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}};
    seed.collection(suggestionAcceptedOrdersKey).append(acceptance);
    return Dev::success({{u"message"_s, u"Order accepted"_s}, {u"acceptance"_s, acceptance}});
}

FakeResponse listDriverAuctions(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const auto refused = suggestionDriverRefusal(caller))
        return *refused;
    const QString status = request.query.queryItemValue(u"status"_s);
    QJsonArray listed;
    for (const QJsonValue &entry : DriverAuctionStore::auctions(seed)) {
        const QJsonObject auction = entry.toObject();
        if (status.isEmpty() || auction.value("status"_L1).toString() == status)
            listed.append(DriverAuctionStore::driverView(auction, Dev::callerId(caller)));
    }
    return Dev::success({{u"auctions"_s, listed}});
}

FakeResponse placeDriverBid(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (const auto refused = suggestionDriverRefusal(caller))
        return *refused;
    const qsizetype at = DriverAuctionStore::indexOf(seed, request.params.value(u"id"_s).trimmed());
    if (at < 0)
        return Dev::failure(404, u"Auction not found"_s);
    if (!DriverAuctionStore::isOpen(DriverAuctionStore::auctions(seed).at(at).toObject()))
        return Dev::failure(409, u"The auction is closed"_s);
    const std::variant<QJsonObject, FakeResponse> checked = suggestionCallerBody(request, caller, u"bid"_s);
    if (const auto *refusal = std::get_if<FakeResponse>(&checked))
        return *refusal;
    const QJsonObject *body = &std::get<QJsonObject>(checked);
    const std::optional<double> amount = suggestionAmount(body->value("bid_amount"_L1));
    const std::optional<QString> mode = suggestionOptionalText(*body, "price_mode"_L1, u"total"_s);
    const std::optional<QString> vehicleType = suggestionOptionalText(*body, "vehicle_type"_L1, QString());
    const std::optional<QString> message = suggestionOptionalText(*body, "message"_L1, QString(), 500);
    if (!amount || !mode || !vehicleType || !message)
        return Dev::failure(400, u"bid_amount must be a price in dollars; the texts must be short texts"_s);
    if (*mode != "total"_L1 && *mode != "per_unit"_L1)
        return Dev::failure(400, u"price_mode must be total or per_unit"_s);

    // Whatever name the body gives, the bid is the caller's.
    const QJsonObject bid{{u"driver_id"_s, Dev::callerId(caller)},
                          {u"driver_username"_s, caller.account->value("username"_L1)},
                          {u"bid_amount"_s, *amount},
                          {u"price_mode"_s, *mode},
                          {u"vehicle_type"_s, *vehicleType},
                          {u"message"_s, *message},
                          {u"created_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}};
    DriverAuctionStore::placeBid(seed, at, bid);
    return Dev::success({{u"message"_s, u"Bid placed"_s}, {u"bid"_s, bid}}, 201);
}

const DevRouteGroup driverAuctions(u"driver_auctions"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/last-mile-opportunities"_s, listLastMileOpportunities},
        {"POST", u"/api/rovento/accept-order/:orderId"_s, acceptSuggestedOrder},
        {"GET", u"/api/rovento/auctions"_s, listDriverAuctions},
        {"POST", u"/api/rovento/auctions/:id/bids"_s, placeDriverBid},
    };
});

} // namespace
