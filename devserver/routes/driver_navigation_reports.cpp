// What the navigation screen reports while a driver drives: where the trip started (Go!) and,
// every 30 s, the driver's position on the order. The order's position is what the merchant's
// live map reads (GET /api/ravevidi/orders/:id/driver-location), so the merchant follows the
// demo driver; a fresh report there replaces the seed's circling stand-in.
//
// The driver is the one the bearer token names. An order the caller does not drive (another
// driver's or none at all) is refused with 403, so the answer does not tell which; a trip of
// several orders reports under its batch id ("multi_" and digits), which names no single order.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

bool reportsCallerIsDriver(const QJsonObject &account)
{
    return account.value("userType"_L1).toString() == "Driver"_L1;
}

// The caller drives this order: a merchant order or a driver-only order with its `driver_id`.
bool reportsDriverHasOrder(const DevSeed &seed, const QString &driverId, const QString &orderId)
{
    if (orderId.isEmpty())
        return false;
    for (const QString &key : {u"merchantOrders"_s, u"driverOrders"_s}) {
        for (const QJsonValue &entry : seed.collection(key)) {
            const QJsonObject order = entry.toObject();
            const bool named = Dev::idText(order.value("id"_L1)) == orderId || Dev::idText(order.value("order_id"_L1)) == orderId;
            if (named && Dev::idText(order.value("driver_id"_L1)) == driverId)
                return true;
        }
    }
    return false;
}

bool reportsIsBatchId(const QString &orderId)
{
    static const QRegularExpression batch(u"\\Amulti_[0-9]{1,20}\\z"_s);
    return batch.match(orderId).hasMatch();
}

bool reportsIsDegrees(const QJsonValue &value, double limit)
{
    return value.isDouble() && std::isfinite(value.toDouble()) && std::abs(value.toDouble()) <= limit;
}

FakeResponse saveStartLocation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!reportsCallerIsDriver(*caller.account))
        return Dev::failure(403, u"Only drivers can do this"_s);
    const QJsonObject body = request.jsonObject();
    const QJsonValue latitude = body.value("driver_start_latitude"_L1);
    const QJsonValue longitude = body.value("driver_start_longitude"_L1);
    if (!reportsIsDegrees(latitude, 90) || !reportsIsDegrees(longitude, 180))
        return Dev::failure(400, u"driver_start_latitude and driver_start_longitude must be degrees"_s);
    const QJsonValue distance = body.value("distance_to_pickup"_L1);
    if (!distance.isDouble() || !std::isfinite(distance.toDouble()) || distance.toDouble() < 0)
        return Dev::failure(400, u"distance_to_pickup must be metres"_s);
    const QString orderId = Dev::idText(body.value("order_id"_L1));
    if (orderId.isEmpty())
        return Dev::failure(400, u"order_id is required"_s);
    const QString driverId = Dev::accountIdText(*caller.account);
    if (!reportsIsBatchId(orderId) && !reportsDriverHasOrder(seed, driverId, orderId))
        return Dev::failure(403, u"Forbidden"_s);
    QJsonObject &starts = seed.objectRef(u"driverStartLocations"_s);
    starts.insert(driverId + u':' + orderId,
                  QJsonObject{{u"order_id"_s, orderId},
                              {u"latitude"_s, latitude},
                              {u"longitude"_s, longitude},
                              {u"distance_to_pickup"_s, distance},
                              {u"timestamp"_s, body.value("timestamp"_L1).toString().left(40)},
                              {u"savedAt"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}});
    return Dev::success({{u"message"_s, u"Start location saved"_s}});
}

FakeResponse updateOrderDriverLocation(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!reportsCallerIsDriver(*caller.account))
        return Dev::failure(403, u"Only drivers can do this"_s);
    const QString orderId = request.params.value(u"orderId"_s).trimmed();
    const QString driverId = Dev::accountIdText(*caller.account);
    const bool batch = reportsIsBatchId(orderId);
    if (!batch && !reportsDriverHasOrder(seed, driverId, orderId))
        return Dev::failure(403, u"Forbidden"_s);
    const QJsonObject body = request.jsonObject();
    const QJsonValue latitude = body.value("driver_latitude"_L1);
    const QJsonValue longitude = body.value("driver_longitude"_L1);
    if (!reportsIsDegrees(latitude, 90) || !reportsIsDegrees(longitude, 180))
        return Dev::failure(400, u"driver_latitude and driver_longitude must be degrees"_s);
    // A batch id names no order the merchant follows: it is taken and kept nowhere.
    if (batch)
        return Dev::success({{u"message"_s, u"Location updated"_s}});
    QJsonObject &locations = seed.objectRef(u"driverLocations"_s);
    QJsonObject track = locations.value(orderId).toObject();
    track.insert(u"reported"_s, QJsonObject{{u"latitude"_s, latitude},
                                            {u"longitude"_s, longitude},
                                            {u"at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}});
    locations.insert(orderId, track);
    return Dev::success({{u"message"_s, u"Location updated"_s}});
}

const DevRouteGroup driverNavigationReports(u"driver_navigation_reports"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/driver/save-start-location"_s, saveStartLocation},
        {"PUT", u"/api/orders/:orderId/driver-location"_s, updateOrderDriverLocation},
    };
});

} // namespace
