// The driver's vehicles and odometer readings: creating, changing and deleting a vehicle (the
// list and the primary switch are the driver home's), and the monthly readings behind the CO₂
// balance.
//
// Everything is filed under the driver the bearer token names. A vehicle in the path must be
// one of the caller's (another driver's gives 403, an unknown one 404); a body's `user_id` and
// a `driverKey` in the path must name the caller (its account id or, ignoring case, its user
// name), else 403. Vehicles live with the driver home's (`driverHomes`, by account id), so the
// list shows what was saved; readings live in `driverMileage` (by account id, then month key).
// The seed gives demo-driver months of readings across a January; demo-driver-2fa has none.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tells whether an identity sent by the client is the caller's own. The account id must match
// exactly, the user name ignoring case. The empty check comes first because an account without a
// user name would otherwise equal an empty identity.
bool vehicleRouteNamesCaller(const QJsonObject &account, const QString &identity)
{
    return !identity.isEmpty()
        && (identity == Dev::accountIdText(account)
            || identity.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0);
}

// Gives a copy of the caller's list, empty when the account has no home or no vehicles yet.
// Changes to the copy reach the seed only through `vehicleRouteStore`.
QJsonArray vehicleRouteVehicles(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(u"driverHomes"_s).value(Dev::accountIdText(account)).toObject().value("vehicles"_L1).toArray();
}

// Replaces the caller's whole vehicle list. The home is read, changed and put back, so its other
// keys survive and a missing home is created on the first save.
void vehicleRouteStore(DevSeed &seed, const QJsonObject &account, const QJsonArray &vehicles)
{
    QJsonObject &homes = seed.objectRef(u"driverHomes"_s);
    QJsonObject home = homes.value(Dev::accountIdText(account)).toObject();
    home.insert(u"vehicles"_s, vehicles);
    homes.insert(Dev::accountIdText(account), home);
}

// The record keys the body's camel case keys stand for; every other body key keeps its name.
QString vehicleRecordKey(const QString &bodyKey)
{
    static const QHash<QString, QString> keys{
        {u"vehicleType"_s, u"vehicle_type"_s},
        {u"cargoLength"_s, u"cargo_length"_s},
        {u"cargoWidth"_s, u"cargo_width"_s},
        {u"cargoHeight"_s, u"cargo_height"_s},
        {u"dimensionUnit"_s, u"dimension_unit"_s},
        {u"minTemperature"_s, u"min_temperature"_s},
        {u"maxTemperature"_s, u"max_temperature"_s},
        {u"temperatureUnit"_s, u"temperature_unit"_s},
        {u"isFoodSafe"_s, u"is_food_safe"_s},
        {u"hasHazmatCertification"_s, u"has_hazmat_certification"_s},
        {u"hasCargoInsurance"_s, u"has_cargo_insurance"_s},
        {u"hazmatCertificateUrl"_s, u"hazmat_certificate_url"_s},
        {u"cargoInsuranceCertificateUrl"_s, u"cargo_insurance_certificate_url"_s},
        {u"averageFuelConsumption"_s, u"average_fuel_consumption"_s},
        {u"fuelConsumptionUnit"_s, u"fuel_consumption_unit"_s},
        {u"sectionalLoadingEnabled"_s, u"sectional_loading_enabled"_s},
        {u"numberOfSections"_s, u"number_of_sections"_s},
        {u"vehicleSections"_s, u"vehicle_sections"_s},
    };
    // The second argument is the fallback: `cargoWidth` becomes `cargo_width`, while
    // `vehicle_make` has no entry and comes back unchanged.
    return keys.value(bodyKey, bodyKey);
}

// The body as a stored record: record keys, and `make`/`model` beside their main keys for the
// readers that only know those. Ids and owners are the server's own.
QJsonObject vehicleRouteRecord(const QJsonObject &body)
{
    QJsonObject record;
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString key = vehicleRecordKey(it.key());
        // Tested after the renaming, on the record's own key. The primary flag is dropped too,
        // because the handlers read it from the body and apply it through
        // `vehicleRouteMakePrimary`, which clears it on the other vehicles.
        if (key == u"id" || key == u"user_id" || key == u"driver_id" || key == u"is_primary_vehicle")
            continue;
        // A body with both spellings of a key ends up with the snake case value: a QJsonObject is
        // walked in key order, and `vehicleType` sorts before `vehicle_type`.
        record.insert(key, it.value());
    }
    // Derived again from each body, so an update that changes `vehicle_make` cannot leave an old
    // `make` behind.
    if (record.contains(u"vehicle_make"_s))
        record.insert(u"make"_s, record.value("vehicle_make"_L1));
    if (record.contains(u"vehicle_model"_s))
        record.insert(u"model"_s, record.value("vehicle_model"_L1));
    return record;
}

// Reads a flag in the three forms it may come in: the number 1, `true` or the text "1". Anything
// else, a missing key included, counts as off.
bool vehicleRouteFlag(const QJsonValue &value)
{
    return (value.isDouble() && value.toDouble() == 1) || (value.isBool() && value.toBool())
        || (value.isString() && value.toString() == u"1");
}

// The caller, when the body's `user_id` names it; otherwise the refusal to send.
struct VehicleRouteCaller {
    // Set when the request may go on. Handlers test this first, and `refusal` has a meaning only
    // while it is empty.
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

// Checks the token and that the account is a driver, nothing else. A body's `user_id` is left to
// `vehicleRouteBodyCheck` and a path's `driverKey` to `mileageCaller`, so a new handler has to
// call the one that fits.
VehicleRouteCaller vehicleRouteCaller(const FakeRequest &request, const DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    return {caller.account, {}};
}

// Where the path's vehicle is in the caller's list; -1 with the refusal otherwise.
qsizetype vehicleRouteIndex(const DevSeed &seed, const QJsonObject &account, const QString &vehicleId,
                            FakeResponse *refusal)
{
    // The position holds only while the stored list is unchanged. Update and delete read the list
    // again right after this call and use the index before storing anything.
    const qsizetype index = DevSeed::indexOf(vehicleRouteVehicles(seed, account), vehicleId);
    if (index >= 0)
        return index;
    // The vehicle is not the caller's. This second search through the homes only decides between
    // the two refusals: found under some driver is 403, found nowhere is 404.
    const QJsonObject homes = seed.object(u"driverHomes"_s);
    for (auto it = homes.begin(); it != homes.end(); ++it) {
        if (DevSeed::indexOf(it.value().toObject().value("vehicles"_L1).toArray(), vehicleId) >= 0) {
            *refusal = Dev::failure(403, u"Forbidden"_s);
            return -1;
        }
    }
    *refusal = Dev::failure(404, u"Vehicle not found"_s);
    return -1;
}

// Makes the vehicle at `primary` the only primary one.
void vehicleRouteMakePrimary(QJsonArray &vehicles, qsizetype primary)
{
    // Writes the flag on each vehicle, 1 at `primary` and 0 elsewhere, so whatever flags were
    // there before are overruled. With three vehicles and `primary` 2 the flags become 0, 0, 1.
    for (qsizetype i = 0; i < vehicles.size(); ++i) {
        QJsonObject vehicle = vehicles.at(i).toObject();
        vehicle.insert(u"is_primary_vehicle"_s, i == primary ? 1 : 0);
        // `vehicle` is a copy, so it has to be put back for the change to count.
        vehicles.replace(i, vehicle);
    }
}

// Picks an id one above the highest in use among all drivers, not just the caller's.
// `vehicleRouteIndex` relies on that: an id shared by two drivers would be found in the caller's
// list and never be seen as the other's.
qint64 vehicleRouteNextId(const DevSeed &seed)
{
    // The floor for new ids: with no stored id above 900 the next one is 901, and with a highest
    // of 950 it is 951.
    qint64 highest = 900;
    const QJsonObject homes = seed.object(u"driverHomes"_s);
    for (auto it = homes.begin(); it != homes.end(); ++it) {
        for (const QJsonValue &vehicle : it.value().toObject().value("vehicles"_L1).toArray())
            highest = qMax(highest, qint64(vehicle.toObject().value("id"_L1).toDouble()));
    }
    return highest + 1;
}

// The refusal a create or update body earns; none when it may be filed.
std::optional<FakeResponse> vehicleRouteBodyCheck(const FakeRequest &request, const QJsonObject &account)
{
    // The checks run from shape to owner to fields, so a body naming another user gets 403 even
    // when its make is missing too.
    const QJsonValue body = request.json();
    if (!body.isObject())
        return Dev::failure(400, u"A vehicle body is required"_s);
    const QString owner = Dev::idText(body.toObject().value("user_id"_L1));
    if (!vehicleRouteNamesCaller(account, owner))
        return Dev::failure(403, u"Forbidden"_s);
    const QJsonObject fields = body.toObject();
    // Updates pass through here as well, so a change of any other field must still send make and
    // model. Text of only spaces counts as missing.
    for (const QString &key : {u"vehicle_make"_s, u"vehicle_model"_s}) {
        if (!fields.value(key).isString() || fields.value(key).toString().trimmed().isEmpty())
            return Dev::failure(400, key + u" is required"_s);
    }
    return std::nullopt;
}

FakeResponse createVehicle(const FakeRequest &request, DevSeed &seed)
{
    const VehicleRouteCaller caller = vehicleRouteCaller(request, seed);
    if (!caller.account)
        return caller.refusal;
    if (const std::optional<FakeResponse> refusal = vehicleRouteBodyCheck(request, *caller.account))
        return *refusal;
    const QJsonObject body = request.jsonObject();
    QJsonObject record = vehicleRouteRecord(body);
    const qint64 id = vehicleRouteNextId(seed);
    // Set after `vehicleRouteRecord` has dropped any id and owner the body carried, so both come
    // from the server alone.
    record.insert(u"id"_s, id);
    record.insert(u"user_id"_s, Dev::accountIdText(*caller.account));
    QJsonArray vehicles = vehicleRouteVehicles(seed, *caller.account);
    // Starts as not primary. The flag is raised below, once the record is in the list and has a
    // position `vehicleRouteMakePrimary` can work with.
    record.insert(u"is_primary_vehicle"_s, 0);
    vehicles.append(record);
    // The first vehicle is always the primary one.
    if (vehicleRouteFlag(body.value("is_primary_vehicle"_L1)) || vehicles.size() == 1)
        vehicleRouteMakePrimary(vehicles, vehicles.size() - 1);
    // The one point where the seed changes; each refusal above returns before it and leaves the
    // list as it was.
    vehicleRouteStore(seed, *caller.account, vehicles);
    return Dev::success({{u"message"_s, u"Vehicle added"_s}, {u"vehicle_id"_s, id}});
}

// Merges the body into the stored vehicle. The path is judged before the body, so another driver's
// vehicle gives 403 and an unknown one 404 whatever the body holds.
FakeResponse updateVehicle(const FakeRequest &request, DevSeed &seed)
{
    const VehicleRouteCaller caller = vehicleRouteCaller(request, seed);
    if (!caller.account)
        return caller.refusal;
    FakeResponse refusal;
    const qsizetype index =
        vehicleRouteIndex(seed, *caller.account, request.params.value(u"vehicleId"_s).trimmed(), &refusal);
    if (index < 0)
        return refusal;
    if (const std::optional<FakeResponse> bodyRefusal = vehicleRouteBodyCheck(request, *caller.account))
        return *bodyRefusal;
    const QJsonObject body = request.jsonObject();
    QJsonArray vehicles = vehicleRouteVehicles(seed, *caller.account);
    QJsonObject record = vehicles.at(index).toObject();
    const QJsonObject changes = vehicleRouteRecord(body);
    // Keys the body leaves out keep their stored value, while a key sent as null is stored as
    // null. The id, the owner and the primary flag cannot change here, since `vehicleRouteRecord`
    // has removed them.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        record.insert(it.key(), it.value());
    vehicles.replace(index, record);
    // The flag can only be raised here. Sending 0 for the primary vehicle changes nothing, which
    // keeps the driver from ending up without a primary one.
    if (vehicleRouteFlag(body.value("is_primary_vehicle"_L1)))
        vehicleRouteMakePrimary(vehicles, index);
    vehicleRouteStore(seed, *caller.account, vehicles);
    return Dev::success({{u"message"_s, u"Vehicle updated"_s}});
}

FakeResponse deleteVehicle(const FakeRequest &request, DevSeed &seed)
{
    const VehicleRouteCaller caller = vehicleRouteCaller(request, seed);
    if (!caller.account)
        return caller.refusal;
    FakeResponse refusal;
    const qsizetype index =
        vehicleRouteIndex(seed, *caller.account, request.params.value(u"vehicleId"_s).trimmed(), &refusal);
    if (index < 0)
        return refusal;
    QJsonArray vehicles = vehicleRouteVehicles(seed, *caller.account);
    // Must be read before `removeAt`, after which the index points at the next vehicle or past the
    // end.
    const bool wasPrimary = vehicleRouteFlag(vehicles.at(index).toObject().value("is_primary_vehicle"_L1));
    vehicles.removeAt(index);
    // The first remaining vehicle takes over when the primary one goes: of A, B (primary) and C,
    // deleting B makes A primary. Deleting another vehicle leaves the flags alone, and an emptied
    // list needs none.
    if (wasPrimary && !vehicles.isEmpty())
        vehicleRouteMakePrimary(vehicles, 0);
    vehicleRouteStore(seed, *caller.account, vehicles);
    return Dev::success({{u"message"_s, u"Vehicle deleted"_s}});
}

// --- odometer readings ---

bool validMonthKey(const QString &key)
{
    // Four digits, a hyphen and a month from 01 to 12: `2025-09` passes, `2025-9` and `2025-13` do
    // not.
    static const QRegularExpression pattern(u"^\\d{4}-(0[1-9]|1[0-2])$"_s);
    return pattern.match(key).hasMatch();
}

// The caller when the path's `driverKey` names it.
VehicleRouteCaller mileageCaller(const FakeRequest &request, const DevSeed &seed)
{
    // A refusal over the token or the account type is passed on as it is; the path's key is
    // compared only once there is an account to compare it with.
    VehicleRouteCaller caller = vehicleRouteCaller(request, seed);
    if (caller.account && !vehicleRouteNamesCaller(*caller.account, request.params.value(u"driverKey"_s)))
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    return caller;
}

// Accepts a reading as a JSON number or as text, so 1250.5 and " 1250.5 " give the same value.
// Text must use a point for decimals: "12,5" gives no number.
std::optional<double> mileageNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    // `toString` gives empty text for null, a missing key, a flag or an object; that does not
    // parse, so each of them ends as no number.
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && value.isString() ? std::optional(number) : std::nullopt;
}

FakeResponse mileageEntries(const FakeRequest &request, DevSeed &seed)
{
    const VehicleRouteCaller caller = mileageCaller(request, seed);
    if (!caller.account)
        return caller.refusal;
    const QJsonObject months = seed.object(u"driverMileage"_s).value(Dev::accountIdText(*caller.account)).toObject();
    QJsonArray entries;
    // The object is walked in key order, and with year first and two-digit months that is also
    // order in time: `2024-12` comes before `2025-01`. Without readings the answer is an empty
    // list, not an error.
    for (auto it = months.begin(); it != months.end(); ++it) {
        const QJsonObject reading = it.value().toObject();
        entries.append(QJsonObject{{u"month_key"_s, it.key()},
                                   {u"start_km"_s, reading.value("start_km"_L1)},
                                   {u"end_km"_s, reading.value("end_km"_L1)}});
    }
    return Dev::success({{u"entries"_s, entries}});
}

FakeResponse saveMileageEntry(const FakeRequest &request, DevSeed &seed)
{
    const VehicleRouteCaller caller = mileageCaller(request, seed);
    if (!caller.account)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    const QString month = body.value("monthKey"_L1).toString();
    const std::optional<double> start = mileageNumber(body.value("startKm"_L1));
    const std::optional<double> end = mileageNumber(body.value("endKm"_L1));
    // Zero is a valid reading; a missing, unreadable or negative one is refused with the same
    // message as a bad month.
    if (!validMonthKey(month) || !start || !end || *start < 0 || *end < 0)
        return Dev::failure(400, u"monthKey, startKm and endKm are required"_s);
    QJsonObject &all = seed.objectRef(u"driverMileage"_s);
    QJsonObject months = all.value(Dev::accountIdText(*caller.account)).toObject();
    // There is one reading per month: saving a month again replaces both its figures, and the
    // other months stay.
    months.insert(month, QJsonObject{{u"start_km"_s, *start}, {u"end_km"_s, *end}});
    all.insert(Dev::accountIdText(*caller.account), months);
    return Dev::success({{u"message"_s, u"Mileage saved"_s}});
}

FakeResponse deleteMileageEntry(const FakeRequest &request, DevSeed &seed)
{
    const VehicleRouteCaller caller = mileageCaller(request, seed);
    if (!caller.account)
        return caller.refusal;
    const QString month = request.params.value(u"monthKey"_s);
    // Separates a malformed month (400) from a well-formed one that has no reading (404 below).
    if (!validMonthKey(month))
        return Dev::failure(400, u"Invalid month"_s);
    QJsonObject &all = seed.objectRef(u"driverMileage"_s);
    QJsonObject months = all.value(Dev::accountIdText(*caller.account)).toObject();
    if (!months.contains(month))
        return Dev::failure(404, u"No reading for that month"_s);
    months.remove(month);
    // `months` is a copy, so the removal takes effect only with this insert. After the last month
    // an empty object stays, which `mileageEntries` answers as an empty list.
    all.insert(Dev::accountIdText(*caller.account), months);
    return Dev::success({{u"message"_s, u"Mileage deleted"_s}});
}

// The names after the colons are the keys the handlers read from `request.params`, so renaming
// `vehicleId`, `driverKey` or `monthKey` here means changing them there too.
const DevRouteGroup driverVehicleRoutes(u"driver_vehicles"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/rovento/vehicle"_s, createVehicle},
        {"PUT", u"/api/rovento/vehicle/:vehicleId"_s, updateVehicle},
        {"DELETE", u"/api/rovento/vehicle/:vehicleId"_s, deleteVehicle},
        {"GET", u"/api/rovento/driver/:driverKey/mileage"_s, mileageEntries},
        {"POST", u"/api/rovento/driver/:driverKey/mileage"_s, saveMileageEntry},
        {"DELETE", u"/api/rovento/driver/:driverKey/mileage/:monthKey"_s, deleteMileageEntry},
    };
});

} // namespace
