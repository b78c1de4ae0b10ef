// The driver's home: the profile the driver window's sidebar shows, the user list it falls back
// to, the driver's vehicles with their load sections and which of them hold a load, the
// switch of the primary vehicle, and the delivery statistics with their monthly history.
//
// The driver is always the one the bearer token names. A driver id or user name in the path or
// the query must be the token's (its account id or, ignoring case, its user name), else 403;
// a vehicle in the path must be one of the token's driver's. The user list holds the caller's
// own entry only: the application looks itself up there by e-mail, and nobody reads the
// addresses of the others. The seed (`driverHomes`, by account id) gives demo-driver a picture,
// three vehicles, loads and a year of history ending in the current month; demo-driver-2fa has
// a profile and nothing else.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_account_store.h"

#include <QDate>
#include <QJsonArray>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject driverHomeOf(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(u"driverHomes"_s).value(Dev::accountIdText(account)).toObject();
}

void storeDriverHome(DevSeed &seed, const QJsonObject &account, const QJsonObject &home)
{
    seed.objectRef(u"driverHomes"_s).insert(Dev::accountIdText(account), home);
}

bool accountIsDriver(const QJsonObject &account)
{
    return account.value("userType"_L1).toString() == "Driver"_L1;
}

// Whether `identity` (from a path or a query) names the account: its id or its user name.
bool namesAccount(const QJsonObject &account, const QString &identity)
{
    return !identity.isEmpty()
        && (identity == Dev::accountIdText(account)
            || identity.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0);
}

// The caller when it is a driver named by `identity`; otherwise the answer to send instead.
struct DriverCheck {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

DriverCheck driverNamed(const FakeRequest &request, const DevSeed &seed, const QString &identity)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (identity.isEmpty())
        return {std::nullopt, Dev::failure(400, u"A driver id is required"_s)};
    if (!namesAccount(*caller.account, identity))
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    if (!accountIsDriver(*caller.account))
        return {std::nullopt, Dev::failure(404, u"Driver not found"_s)};
    return {caller.account, {}};
}

// The profile and user-list entry of a driver: the account without its secrets, with the
// dashboard's details and the account data stored since (driver_account_store.h).
QJsonObject driverUserOf(const DevSeed &seed, const QJsonObject &account)
{
    return DriverAccountStore::fullProfileOf(seed, account);
}

FakeResponse driverProfile(const FakeRequest &request, DevSeed &seed)
{
    const DriverCheck check = driverNamed(request, seed, request.params.value(u"username"_s));
    if (!check.account)
        return check.refusal;
    return Dev::success({{u"user"_s, driverUserOf(seed, *check.account)}});
}

FakeResponse allUsers(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    QJsonArray users;
    if (accountIsDriver(*caller.account))
        users.append(driverUserOf(seed, *caller.account));
    return Dev::success({{u"data"_s, users}});
}

QJsonArray vehiclesOf(const DevSeed &seed, const QJsonObject &account)
{
    return driverHomeOf(seed, account).value("vehicles"_L1).toArray();
}

FakeResponse driverVehicles(const FakeRequest &request, DevSeed &seed)
{
    const DriverCheck check = driverNamed(request, seed, request.params.value(u"id"_s));
    if (!check.account)
        return check.refusal;
    QJsonArray vehicles;
    for (const QJsonValue &entry : vehiclesOf(seed, *check.account)) {
        QJsonObject vehicle = entry.toObject();
        vehicle.insert(u"driver_id"_s, check.account->value("id"_L1));
        vehicles.append(vehicle);
    }
    return Dev::success({{u"vehicles"_s, vehicles}});
}

// Whose vehicle `vehicleId` is: the caller's (its index in the caller's list), another
// driver's, or nobody's.
struct VehicleOwner {
    qsizetype index = -1;
    bool someoneElses = false;
};

VehicleOwner ownerOfVehicle(const DevSeed &seed, const QJsonObject &caller, const QString &vehicleId)
{
    VehicleOwner owner;
    owner.index = DevSeed::indexOf(vehiclesOf(seed, caller), vehicleId);
    if (owner.index >= 0)
        return owner;
    const QJsonObject homes = seed.object(u"driverHomes"_s);
    for (auto it = homes.begin(); it != homes.end(); ++it) {
        if (DevSeed::indexOf(it.value().toObject().value("vehicles"_L1).toArray(), vehicleId) >= 0)
            owner.someoneElses = true;
    }
    return owner;
}

// The caller and the index of its vehicle named in the path, or the answer to send instead.
struct VehicleCheck {
    std::optional<QJsonObject> account;
    qsizetype index = -1;
    FakeResponse refusal;
};

VehicleCheck callersVehicle(const FakeRequest &request, const DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, -1, caller.refusal};
    const QString vehicleId = request.params.value(u"id"_s).trimmed();
    const VehicleOwner owner = ownerOfVehicle(seed, *caller.account, vehicleId);
    if (owner.index < 0) {
        return {std::nullopt, -1,
                owner.someoneElses ? Dev::failure(403, u"Forbidden"_s) : Dev::failure(404, u"Vehicle not found"_s)};
    }
    return {caller.account, owner.index, {}};
}

FakeResponse setPrimaryVehicle(const FakeRequest &request, DevSeed &seed)
{
    const VehicleCheck check = callersVehicle(request, seed);
    if (!check.account)
        return check.refusal;
    QJsonObject home = driverHomeOf(seed, *check.account);
    QJsonArray vehicles = home.value("vehicles"_L1).toArray();
    for (qsizetype i = 0; i < vehicles.size(); ++i) {
        QJsonObject vehicle = vehicles.at(i).toObject();
        vehicle.insert(u"is_primary_vehicle"_s, i == check.index ? 1 : 0);
        vehicles.replace(i, vehicle);
    }
    home.insert(u"vehicles"_s, vehicles);
    storeDriverHome(seed, *check.account, home);
    return Dev::success({{u"message"_s, u"Primary vehicle updated"_s}});
}

FakeResponse occupiedSections(const FakeRequest &request, DevSeed &seed)
{
    const VehicleCheck check = callersVehicle(request, seed);
    if (!check.account)
        return check.refusal;
    const QString vehicleId =
        Dev::idText(vehiclesOf(seed, *check.account).at(check.index).toObject().value("id"_L1));
    const QJsonArray occupied =
        driverHomeOf(seed, *check.account).value("occupiedSections"_L1).toObject().value(vehicleId).toArray();
    return Dev::success({{u"occupied_sections"_s, occupied}});
}

double roundedTo(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor;
}

// A number, or text that holds one, as the seed writes amounts.
double seedNumber(const QJsonValue &value)
{
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// The seed's history, oldest first, its last month the current one: {month, earnings,
// deliveries, distance}.
QJsonArray monthlyHistoryOf(const DevSeed &seed, const QJsonObject &account)
{
    const QJsonArray cycle = driverHomeOf(seed, account).value("monthly"_L1).toArray();
    const QDate today = QDate::currentDate();
    const QDate thisMonth(today.year(), today.month(), 1);
    QJsonArray history;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        QJsonObject month = cycle.at(i).toObject();
        month.insert(u"month"_s, thisMonth.addMonths(int(i - (cycle.size() - 1))).toString(u"yyyy-MM"_s));
        history.append(month);
    }
    return history;
}

FakeResponse deliveryStats(const FakeRequest &request, DevSeed &seed)
{
    const DriverCheck check = driverNamed(request, seed, request.query.queryItemValue(u"driverId"_s, QUrl::FullyDecoded));
    if (!check.account)
        return check.refusal;
    const QJsonObject stats = driverHomeOf(seed, *check.account).value("stats"_L1).toObject();
    const QJsonArray history = monthlyHistoryOf(seed, *check.account);
    qint64 deliveries = 0;
    double distance = 0;
    double earnings = 0;
    for (const QJsonValue &entry : history) {
        const QJsonObject month = entry.toObject();
        deliveries += qint64(seedNumber(month.value("deliveries"_L1)));
        distance += seedNumber(month.value("distance"_L1));
        earnings += seedNumber(month.value("earnings"_L1));
    }
    const QJsonObject last = history.isEmpty() ? QJsonObject() : history.last().toObject();
    const auto period = [&](const QString &key) {
        const QJsonObject figures = stats.value(key).toObject();
        return QJsonObject{{u"deliveries"_s, figures.value("deliveries"_L1).toInteger()},
                           {u"distance"_s, figures.value("distance"_L1).toDouble()},
                           {u"earnings"_s, figures.value("earnings"_L1).toDouble()}};
    };
    QJsonObject data{
        {u"totalDeliveries"_s, deliveries},
        {u"totalAccepted"_s, stats.value("totalAccepted"_L1).toInteger()},
        {u"totalDistance"_s, roundedTo(distance, 1)},
        {u"totalEarnings"_s, roundedTo(earnings, 2)},
        {u"averageRating"_s, stats.value("averageRating"_L1).toDouble()},
        {u"completionRate"_s, stats.value("completionRate"_L1).toDouble()},
        {u"onTimeRate"_s, stats.value("onTimeRate"_L1).toDouble()},
        {u"today"_s, period(u"today"_s)},
        {u"thisWeek"_s, period(u"thisWeek"_s)},
        {u"thisMonth"_s, QJsonObject{{u"deliveries"_s, qint64(seedNumber(last.value("deliveries"_L1)))},
                                     {u"distance"_s, seedNumber(last.value("distance"_L1))},
                                     {u"earnings"_s, seedNumber(last.value("earnings"_L1))}}},
    };
    return Dev::success({{u"data"_s, data}});
}

FakeResponse monthlyStats(const FakeRequest &request, DevSeed &seed)
{
    const DriverCheck check = driverNamed(request, seed, request.query.queryItemValue(u"driverId"_s, QUrl::FullyDecoded));
    if (!check.account)
        return check.refusal;
    return Dev::success({{u"data"_s, monthlyHistoryOf(seed, *check.account)}});
}

const DevRouteGroup driverHome(u"driver_home"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/profile/:username"_s, driverProfile},
        {"GET", u"/api/driver/all-users"_s, allUsers},
        {"GET", u"/api/rovento/vehicles/:id"_s, driverVehicles},
        {"PUT", u"/api/rovento/vehicle/:id/set-primary"_s, setPrimaryVehicle},
        {"GET", u"/api/rovento/vehicles/:id/occupied-sections"_s, occupiedSections},
        {"GET", u"/api/delivery-stats"_s, deliveryStats},
        {"GET", u"/api/delivery-stats/monthly"_s, monthlyStats},
    };
});

} // namespace
