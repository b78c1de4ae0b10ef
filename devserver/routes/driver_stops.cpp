// What the driver reports at the stops of a trip, and the buyer's two scans at the door.
//
// Every report names its order; the order must be one the caller drives (a merchant order or a
// driver-only order with the caller's `driver_id`), else 403, so an answer never tells another
// driver's orders from missing ones. A trip's reports name the trip ("multi_" and digits) and
// its current order, which must be the caller's too. A `driver_id` in a path or body must be
// the token's. Statuses land in the one order store the merchant's desk reads, so the desk
// shows picked up and delivered; a second completion of the same order changes nothing and
// says it was skipped.
//
// The stop times are kept per order under "driverStops". The waiting settings are the
// driver's ("driverWaitingSettings", by account id; seeded with one free minute for
// `demo-driver`), and the final waiting report is answered with its charge.
//
// The buyer scans the delivery QR with any device: `GET /api/rovento/orders/:id/buyer-scan/:code`
// needs no token, only the order's own code (its `qrCode`, else its security code, matched
// exactly). The first scan checks the buyer in, the second checks out, later ones only say so;
// wrong codes are counted per order and blocked after a few. It answers a small HTML page, every
// text escaped.
#include "dev_routes.h"
#include "dev_seed.h"
#include "routes/delivery_market.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Three top-level keys of the seed: the per-order stop records, the drivers' settings by account
// id, and delivery codes by order id.
const QString stopsRecordsKey = u"driverStops"_s;
const QString stopsSettingsKey = u"driverWaitingSettings"_s;
const QString stopsCodesKey = u"driverOrderCodes"_s;
// Wrong buyer scans are counted per order against this limit and the window below, so ten bad
// codes within fifteen minutes bring the "Too many tries" page.
constexpr int stopsWrongScansAllowed = 10;
constexpr std::chrono::seconds stopsWrongScanWindow = 15min;
// Caps text that comes from outside before it is stored: the times a driver sends, and the order
// id inside the scan counter's key.
constexpr qsizetype stopsTextLimit = 40;

// The result of checking who calls. Test `account` first: when it is empty only `refusal` means
// something, and when it is set `id` holds the account id as text, the form in which it is
// compared with an order's `driver_id`.
struct StopsDriver {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
    QString id;
};

// Turns the request into a driver or a ready answer. A caller that is not recognised gets the
// refusal Dev::caller made, and a recognised account of another type gets 403.
StopsDriver stopsDriver(const FakeRequest &request, const DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal, {}};
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(403, u"Only drivers can do this"_s), {}};
    return {caller.account, {}, Dev::accountIdText(*caller.account)};
}

// Where an order lives in the one store: the collection and its index there.
struct StopsOrderPlace {
    // A place is a position, not a reference, so it holds only while the collection keeps its
    // entries where they are. Look it up again after anything that may add or remove orders.
    QString collection;
    qsizetype index = -1;
};

// Searches the merchant orders first, so an id present in both collections means the merchant
// order. An empty id finds nothing and never reaches the search.
std::optional<StopsOrderPlace> stopsOrderPlace(const DevSeed &seed, const QString &orderId)
{
    if (orderId.isEmpty())
        return std::nullopt;
    for (const QString &key : {u"merchantOrders"_s, u"driverOrders"_s}) {
        const qsizetype index = DevSeed::indexOf(seed.collection(key), orderId);
        if (index >= 0)
            return StopsOrderPlace{key, index};
    }
    return std::nullopt;
}

// Gives a copy of the order; changing it does not change the store. The place must come from
// stopsOrderPlace on the same seed, because the index is not checked here.
QJsonObject stopsOrderAt(const DevSeed &seed, const StopsOrderPlace &place)
{
    return seed.collection(place.collection).at(place.index).toObject();
}

// False both for an order that does not exist and for one with another driver, which is what lets
// the callers give the same 403 in both cases. True also proves that the order has a place in the
// store.
bool stopsDrives(const DevSeed &seed, const QString &driverId, const QString &orderId)
{
    const std::optional<StopsOrderPlace> place = stopsOrderPlace(seed, orderId);
    return place && Dev::idText(stopsOrderAt(seed, *place).value("driver_id"_L1)) == driverId;
}

// Accepts "multi_17" and "multi_17_3", but not "multi_" or "multi_17x". The \A and \z anchors make
// the whole text count, so not even a trailing line break gets through.
bool stopsIsBatchId(const QString &id)
{
    static const QRegularExpression batch(u"\\Amulti_[0-9]{1,20}(_[0-9]{1,20})?\\z"_s);
    return batch.match(id).hasMatch();
}

// A `driver_id` in a body, when given, must be the caller's.
bool stopsBodyNamesCaller(const QJsonObject &body, const QString &driverId)
{
    const QJsonValue named = body.value("driver_id"_L1);
    // An absent or null `driver_id` passes, since the token already says who calls; only a
    // different id is turned down.
    return named.isUndefined() || named.isNull() || Dev::idText(named) == driverId;
}

// A time text as sent, kept short; nothing for anything else.
QJsonValue stopsTimeText(const QJsonValue &value)
{
    // The text is not parsed as a time. A missing, empty or non-text value becomes null instead of
    // an error, and stopsCheckinCheckout relies on that null to tell which times were given.
    if (!value.isString() || value.toString().isEmpty())
        return QJsonValue(QJsonValue::Null);
    return value.toString().left(stopsTextLimit);
}

// Returns a reference into the seed, so an insert through it changes the stored records directly.
QJsonObject &stopsRecords(DevSeed &seed)
{
    return seed.objectRef(stopsRecordsKey);
}

// Gives a copy, and an empty object for an order without a record yet. Changes are lost unless
// they go back through stopsSaveRecord.
QJsonObject stopsRecordOf(DevSeed &seed, const QString &orderId)
{
    return stopsRecords(seed).value(orderId).toObject();
}

// Replaces the whole record, so pass one that began as stopsRecordOf, or the times noted earlier
// disappear.
void stopsSaveRecord(DevSeed &seed, const QString &orderId, const QJsonObject &record)
{
    stopsRecords(seed).insert(orderId, record);
}

// Reads, changes and writes back the record so that its other keys stay. An existing value under
// the same key is overwritten, so a repeated report keeps the latest time.
void stopsNote(DevSeed &seed, const QString &orderId, const QString &key, const QJsonValue &value)
{
    QJsonObject record = stopsRecordOf(seed, orderId);
    record.insert(key, value);
    stopsSaveRecord(seed, orderId, record);
}

// The server's clock in UTC. Times that pass through stopsTimeText are instead whatever the device
// sent, so one record can hold both kinds.
QString stopsNow()
{
    return Dev::isoUtc(QDateTime::currentDateTimeUtc());
}

// The order's status in the store, as the backend's clients compare it.
QString stopsStatusOf(const QJsonObject &order)
{
    // Trimming and lowering come before the prefix test, so " Rovento_Delivered " is compared as
    // "delivered". The 8 is the length of "rovento_".
    QString status = order.value("status"_L1).toString().trimmed().toLower();
    if (status.startsWith("rovento_"_L1))
        status = status.mid(8);
    return status;
}

void stopsSetStatus(DevSeed &seed, const StopsOrderPlace &place, const QString &status)
{
    QJsonArray &orders = seed.collection(place.collection);
    // The array hands out a copy of the order, so the changed copy has to be put back at the same
    // index to take effect.
    QJsonObject order = orders.at(place.index).toObject();
    order.insert(u"status"_s, status);
    orders.replace(place.index, order);
}

// The order id a report names: the path's, else the body's `order_id`.
QString stopsReportOrderId(const FakeRequest &request, const QJsonObject &body)
{
    // An id in the path wins over a different `order_id` in the body. The navigation routes have
    // no `:id`, so they fall through to the body.
    const QString inPath = request.params.value(u"id"_s);
    return inPath.isEmpty() ? Dev::idText(body.value("order_id"_L1)) : inPath;
}

// The caller and the order a report may touch, or the refusal.
struct StopsReport {
    // Handlers must look at `refusal` before anything else: `orderId` may already be filled in
    // when the order turns out not to be the caller's.
    StopsDriver driver;
    QJsonObject body;
    QString orderId;
    // Empty means that the caller is a driver and the report passed its checks.
    std::optional<FakeResponse> refusal;
};

// The common gate of the single-order reports. It checks the caller first, then a `driver_id` in
// the body, then the order, and stops at the first failure. Without a refusal, `orderId` names an
// order that exists and that the caller drives.
StopsReport stopsReport(const FakeRequest &request, DevSeed &seed)
{
    StopsReport report{stopsDriver(request, seed), request.jsonObject(), {}, std::nullopt};
    if (!report.driver.account) {
        report.refusal = report.driver.refusal;
        return report;
    }
    if (!stopsBodyNamesCaller(report.body, report.driver.id)) {
        report.refusal = Dev::failure(403, u"Forbidden"_s);
        return report;
    }
    report.orderId = stopsReportOrderId(request, report.body);
    if (report.orderId.isEmpty())
        report.refusal = Dev::failure(400, u"order_id is required"_s);
    else if (!stopsDrives(seed, report.driver.id, report.orderId))
        report.refusal = Dev::failure(403, u"Forbidden"_s);
    return report;
}

// A trip's report: the trip id, and its current order (when named) must be the caller's.
StopsReport stopsTripReport(const FakeRequest &request, DevSeed &seed, QLatin1StringView currentKey)
{
    // Starts with no order id and no refusal; the checks below fill in one or the other.
    StopsReport report{stopsDriver(request, seed), request.jsonObject(), {}, std::nullopt};
    if (!report.driver.account) {
        report.refusal = report.driver.refusal;
        return report;
    }
    if (!stopsBodyNamesCaller(report.body, report.driver.id)) {
        report.refusal = Dev::failure(403, u"Forbidden"_s);
        return report;
    }
    // In a trip report the body's `order_id` is the trip's id, while the order at the present stop
    // comes under `currentKey`, which differs between pickup and delivery reports.
    const QString tripId = Dev::idText(report.body.value("order_id"_L1));
    QString current = Dev::idText(report.body.value(currentKey));
    // Without an order at the index the screen names the trip itself (or 0).
    if (current == tripId || current == "0"_L1)
        current.clear();
    // The trip id may also be a plain order id, and then that order must be the caller's. An empty
    // id fails both tests and is answered with 400 instead of 403.
    if (!stopsIsBatchId(tripId) && !stopsDrives(seed, report.driver.id, tripId)) {
        report.refusal = Dev::failure(tripId.isEmpty() ? 400 : 403,
                                      tripId.isEmpty() ? u"order_id is required"_s : u"Forbidden"_s);
        return report;
    }
    if (!current.isEmpty() && !stopsDrives(seed, report.driver.id, current)) {
        report.refusal = Dev::failure(403, u"Forbidden"_s);
        return report;
    }
    // The report is noted on the current order when there is one, else on the trip. With
    // `order_id` "multi_17", a current order "42" puts the time in the record of "42", while "0"
    // puts it in the record of "multi_17".
    report.orderId = current.isEmpty() ? tripId : current;
    return report;
}

// --- arrival and delivery-start reports ----------------------------------------------------------

FakeResponse stopsNoteReport(const FakeRequest &request, DevSeed &seed, const QString &what)
{
    // Shared by the three single-order navigation reports, which differ only in the key that
    // receives the server's time.
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    stopsNote(seed, report.orderId, what, stopsNow());
    return Dev::success({{u"message"_s, u"Recorded"_s}});
}

// Works in two steps: stopsNoteReport checks the report and records the time, and only after its
// 200 may the order's status move.
FakeResponse stopsArrived(const FakeRequest &request, DevSeed &seed)
{
    FakeResponse answer = stopsNoteReport(request, seed, u"arrived_at_pickup"_s);
    // The driver who accepted the order stands at the pickup: the order is to be handed over
    // now, and the merchant's desk shows it ready, with the pickup code the driver scans.
    if (answer.status == 200) {
        // The answer does not carry the order id, so it is worked out again the same way
        // stopsReport did; the 200 means that the caller drives this order.
        const QString orderId = stopsReportOrderId(request, request.jsonObject());
        if (const std::optional<StopsOrderPlace> place = stopsOrderPlace(seed, orderId)) {
            const QString status = stopsStatusOf(seed.collection(place->collection).at(place->index).toObject());
            // Only an accepted order moves on. A late or repeated arrival report must not pull an
            // order that is already picked up or delivered back to ready.
            if (status == "accepted"_L1 || status == "driver_accepted"_L1)
                stopsSetStatus(seed, *place, u"ready_for_pickup"_s);
        }
    }
    return answer;
}

FakeResponse stopsArrivedDelivery(const FakeRequest &request, DevSeed &seed)
{
    return stopsNoteReport(request, seed, u"arrived_at_delivery"_s);
}

FakeResponse stopsDeliveryStart(const FakeRequest &request, DevSeed &seed)
{
    return stopsNoteReport(request, seed, u"delivery_started_at"_s);
}

// The trip reports go through stopsTripReport and write only to the stop records; the status of
// the order in the store stays as it was.
FakeResponse stopsTripArrivedPickup(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsTripReport(request, seed, "current_pickup_order_id"_L1);
    if (report.refusal)
        return *report.refusal;
    stopsNote(seed, report.orderId, u"arrived_at_pickup"_s, stopsNow());
    return Dev::success({{u"message"_s, u"Recorded"_s}});
}

// Uses a key of its own, apart from the `picked_up_at` that stopsMarkPickedUp writes, so the two
// reports do not overwrite each other.
FakeResponse stopsTripPickupCompleted(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsTripReport(request, seed, "current_pickup_order_id"_L1);
    if (report.refusal)
        return *report.refusal;
    stopsNote(seed, report.orderId, u"trip_pickup_completed_at"_s, stopsNow());
    return Dev::success({{u"message"_s, u"Recorded"_s}});
}

FakeResponse stopsTripArrivedDelivery(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsTripReport(request, seed, "current_delivery_order_id"_L1);
    if (report.refusal)
        return *report.refusal;
    stopsNote(seed, report.orderId, u"arrived_at_delivery"_s, stopsNow());
    return Dev::success({{u"message"_s, u"Recorded"_s}});
}

// Unlike the other trip reports this one keeps its first time: a repeat finds the key and is
// answered as skipped with 200, while the first gets 201.
FakeResponse stopsTripDeliveryCompleted(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsTripReport(request, seed, "current_delivery_order_id"_L1);
    if (report.refusal)
        return *report.refusal;
    if (stopsRecordOf(seed, report.orderId).contains("trip_delivery_completed_at"_L1))
        return Dev::success({{u"skipped"_s, true}, {u"message"_s, u"Delivery already recorded"_s}});
    stopsNote(seed, report.orderId, u"trip_delivery_completed_at"_s, stopsNow());
    return Dev::success({{u"skipped"_s, false}, {u"message"_s, u"Recorded"_s}}, 201);
}

// --- the stop times ------------------------------------------------------------------------------

QJsonObject stopsWaitingSettingsOf(const DevSeed &seed, const QString &driverId)
{
    const QJsonObject stored = seed.object(stopsSettingsKey).value(driverId).toObject();
    // Each value falls back separately, to 15 free minutes and 25 per hour, when the driver has
    // stored nothing or the stored value is not a number.
    return {{u"waiting_free_minutes"_s, stored.value("waiting_free_minutes"_L1).toInt(15)},
            {u"waiting_rate_per_hour"_s, stored.value("waiting_rate_per_hour"_L1).toDouble(25.0)}};
}

// Accepts whole numbers from 0 to ten million. JSON numbers arrive as doubles, so 90.5 has to be
// ruled out here, and the casts to integers later on lose nothing.
bool stopsIsCount(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() >= 0 && value.toDouble() <= 1e7
        && value.toDouble() == std::floor(value.toDouble());
}

// The side becomes the prefix of record keys such as "seller_waiting_seconds", so it must be one
// of these two words before it is used. A value that is not text reads as empty and fails.
bool stopsSideIsKnown(const QJsonValue &side)
{
    return side.toString() == "seller"_L1 || side.toString() == "buyer"_L1;
}

// Serves both the running report and the final one. Each stores the start and the seconds so far;
// only the final one sets the end time and the charge, on the record and on the order.
FakeResponse stopsWaitingTime(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    const QJsonObject &body = report.body;
    if (!stopsSideIsKnown(body.value("phase"_L1)) || !stopsIsCount(body.value("waiting_seconds"_L1)))
        return Dev::failure(400, u"phase and waiting_seconds are required"_s);
    const QString side = body.value("phase"_L1).toString();
    const qint64 seconds = qint64(body.value("waiting_seconds"_L1).toDouble());
    QJsonObject record = stopsRecordOf(seed, report.orderId);
    record.insert(side + u"_waiting_start_time"_s, stopsTimeText(body.value("waiting_start_time"_L1)));
    record.insert(side + u"_waiting_seconds"_s, seconds);
    // A missing `in_progress` reads as false, so a report without it counts as final. Returning
    // here leaves any earlier end time and charge in place.
    if (body.value("in_progress"_L1).toBool()) {
        stopsSaveRecord(seed, report.orderId, record);
        return Dev::success({{u"message"_s, u"Waiting start saved"_s}});
    }
    const QJsonObject settings = stopsWaitingSettingsOf(seed, report.driver.id);
    // The free time is set in minutes but the wait is reported in seconds, hence the factor of 60.
    const qint64 free = qint64(settings.value("waiting_free_minutes"_L1).toInt()) * 60;
    const double rate = settings.value("waiting_rate_per_hour"_L1).toDouble();
    // Only the time beyond the free minutes is charged, rounded to two decimals. With 15 free
    // minutes and 25 per hour, 1000 seconds leave 100 to pay for: 100 / 3600 * 25 = 0.694, charged
    // as 0.69. Exactly 900 seconds cost nothing.
    const double charges = seconds > free ? std::round(double(seconds - free) / 3600.0 * rate * 100.0) / 100.0 : 0.0;
    record.insert(side + u"_waiting_end_time"_s, stopsTimeText(body.value("waiting_end_time"_L1)));
    record.insert(side + u"_waiting_charges"_s, charges);
    stopsSaveRecord(seed, report.orderId, record);
    // The charge lands on the order itself, where the merchant's desk reads it and pays it.
    if (const std::optional<StopsOrderPlace> place = stopsOrderPlace(seed, report.orderId)) {
        QJsonArray &orders = seed.collection(place->collection);
        QJsonObject order = orders.at(place->index).toObject();
        // A later final report for the same side replaces this amount and does not add to it;
        // seller and buyer charges have separate keys.
        order.insert(side + u"_waiting_charges"_s, charges);
        orders.replace(place->index, order);
        // The copy passed on already holds the new charge.
        DeliveryMarket::noteWaitingCredit(seed, order, false);
    }
    return Dev::success({{u"waiting_charges"_s, charges}});
}

// Mirrors the waiting report without a charge and without a running state, so each report simply
// overwrites the start and the seconds.
FakeResponse stopsLoadingTime(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    const QJsonObject &body = report.body;
    if (!stopsSideIsKnown(body.value("phase"_L1)) || !stopsIsCount(body.value("loading_seconds"_L1)))
        return Dev::failure(400, u"phase and loading_seconds are required"_s);
    const QString side = body.value("phase"_L1).toString();
    QJsonObject record = stopsRecordOf(seed, report.orderId);
    record.insert(side + u"_loading_start_time"_s, stopsTimeText(body.value("loading_start_time"_L1)));
    record.insert(side + u"_loading_seconds"_s, qint64(body.value("loading_seconds"_L1).toDouble()));
    // The end is touched only when the body names it, so a report without it keeps an end time
    // saved earlier. A key that is present without usable text stores null.
    if (body.contains("loading_end_time"_L1))
        record.insert(side + u"_loading_end_time"_s, stopsTimeText(body.value("loading_end_time"_L1)));
    stopsSaveRecord(seed, report.orderId, record);
    return Dev::success({{u"message"_s, u"Loading time saved"_s}});
}

// Takes any subset of the four times. Those missing or unusable are passed over and keep their
// stored value, and a report without one usable time is refused before the record is saved.
FakeResponse stopsCheckinCheckout(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    QJsonObject record = stopsRecordOf(seed, report.orderId);
    int taken = 0;
    // The two buyer keys are the same ones stopsBuyerScan reads. A buyer check-in reported here
    // makes the buyer's first scan count as the check-out.
    for (const QString &key : {u"seller_check_in_at"_s, u"seller_check_out_at"_s, u"buyer_check_in_at"_s,
                               u"buyer_check_out_at"_s}) {
        const QJsonValue time = stopsTimeText(report.body.value(key));
        if (!time.isNull()) {
            record.insert(key, time);
            ++taken;
        }
    }
    if (taken == 0)
        return Dev::failure(400, u"No check-in or check-out time given"_s);
    stopsSaveRecord(seed, report.orderId, record);
    return Dev::success({{u"message"_s, u"Saved"_s}});
}

// --- statuses ------------------------------------------------------------------------------------

// The statuses a driver may set, as the store keeps them.
std::optional<QString> stopsDriverStatus(const QString &given)
{
    // Same normalising as stopsStatusOf, so "Rovento_Picked_Up" and "picked_up" both give
    // "picked_up". The result, not the given text, is what gets stored.
    QString status = given.trimmed().toLower();
    if (status.startsWith("rovento_"_L1))
        status = status.mid(8);
    for (QLatin1StringView allowed : {"picked_up"_L1, "in_transit"_L1, "delivered"_L1}) {
        if (status == allowed)
            return status;
    }
    return std::nullopt;
}

// Sets a status directly, without recording a time. Use of the word list in stopsDriverStatus
// keeps out the statuses that are not the driver's to set.
FakeResponse stopsSetOrderStatus(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    const std::optional<QString> status = stopsDriverStatus(report.body.value("status"_L1).toString());
    if (!status)
        return Dev::failure(400, u"Unknown status"_s);
    // Dereferencing without a test relies on stopsReport, which has just found this order through
    // stopsDrives. Keep that check ahead of this line.
    const StopsOrderPlace place = *stopsOrderPlace(seed, report.orderId);
    // Delivered is final: sending "delivered" again is accepted, while going back to "picked_up"
    // or "in_transit" is answered with 409.
    if (stopsStatusOf(stopsOrderAt(seed, place)) == "delivered"_L1 && *status != "delivered"_L1)
        return Dev::failure(409, u"The order is already delivered"_s);
    stopsSetStatus(seed, place, *status);
    return Dev::success({{u"status"_s, *status}});
}

// A completion: the status once; a second one is skipped and changes nothing.
FakeResponse stopsComplete(const FakeRequest &request, DevSeed &seed, const QString &status, const QString &timeKey)
{
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    // As in stopsSetOrderStatus, the order is known to exist because stopsReport did not refuse.
    const StopsOrderPlace place = *stopsOrderPlace(seed, report.orderId);
    const QString current = stopsStatusOf(stopsOrderAt(seed, place));
    // Besides an exact repeat, a pickup reported after the delivery also counts as done, since it
    // would otherwise turn a delivered order back to picked up.
    const bool done = current == status || (status == "picked_up"_L1 && current == "delivered"_L1);
    if (done)
        return Dev::success({{u"skipped"_s, true}, {u"message"_s, u"Order already "_s + current}});
    stopsSetStatus(seed, place, status);
    stopsNote(seed, report.orderId, timeKey, stopsNow());
    return Dev::success({{u"skipped"_s, false}, {u"message"_s, u"Order marked as "_s + status}});
}

FakeResponse stopsMarkPickedUp(const FakeRequest &request, DevSeed &seed)
{
    return stopsComplete(request, seed, u"picked_up"_s, u"picked_up_at"_s);
}

FakeResponse stopsMarkDelivered(const FakeRequest &request, DevSeed &seed)
{
    return stopsComplete(request, seed, u"delivered"_s, u"delivered_at"_s);
}

// Lets the driver see whether the buyer has scanned, by reading the times that stopsBuyerScan
// writes.
FakeResponse stopsDeliveryScanStatus(const FakeRequest &request, DevSeed &seed)
{
    const StopsReport report = stopsReport(request, seed);
    if (report.refusal)
        return *report.refusal;
    const QJsonObject record = stopsRecordOf(seed, report.orderId);
    // Turns a missing time into null, so the answer has both keys even before the first scan.
    const auto timeOf = [&record](QLatin1StringView key) {
        const QJsonValue value = record.value(key);
        return value.isString() ? value : QJsonValue(QJsonValue::Null);
    };
    return Dev::success({{u"buyer_check_in_at"_s, timeOf("buyer_check_in_at"_L1)},
                         {u"buyer_check_out_at"_s, timeOf("buyer_check_out_at"_L1)}});
}

// --- waiting settings ----------------------------------------------------------------------------

StopsDriver stopsDriverNamed(const FakeRequest &request, const DevSeed &seed)
{
    StopsDriver driver = stopsDriver(request, seed);
    if (!driver.account)
        return driver;
    const QString named = request.params.value(u"driverId"_s);
    // The path may name the caller by account id, matched exactly, or by user name in any letter
    // case. The settings are stored under the account id in either case.
    const bool isCaller = named == driver.id
        || named.compare(driver.account->value("username"_L1).toString(), Qt::CaseInsensitive) == 0;
    // The account is left empty on purpose, because callers test only that to know whether to send
    // the refusal.
    if (!isCaller)
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s), {}};
    return driver;
}

FakeResponse stopsGetWaitingSettings(const FakeRequest &request, DevSeed &seed)
{
    const StopsDriver driver = stopsDriverNamed(request, seed);
    if (!driver.account)
        return driver.refusal;
    return Dev::success(stopsWaitingSettingsOf(seed, driver.id));
}

// Replaces both settings together, so the body must hold both; nothing is stored if either fails
// its check.
FakeResponse stopsPutWaitingSettings(const FakeRequest &request, DevSeed &seed)
{
    const StopsDriver driver = stopsDriverNamed(request, seed);
    if (!driver.account)
        return driver.refusal;
    const QJsonObject body = request.jsonObject();
    const QJsonValue minutes = body.value("waiting_free_minutes"_L1);
    const QJsonValue rate = body.value("waiting_rate_per_hour"_L1);
    // At most a week of free waiting, 10080 minutes. The whole-number test matters for the `toInt`
    // below, which would give 0 for a fraction.
    if (!stopsIsCount(minutes) || minutes.toDouble() > 7 * 24 * 60)
        return Dev::failure(400, u"waiting_free_minutes must be whole minutes"_s);
    if (!rate.isDouble() || !std::isfinite(rate.toDouble()) || rate.toDouble() < 0 || rate.toDouble() > 1e6)
        return Dev::failure(400, u"waiting_rate_per_hour must be an amount"_s);
    QJsonObject &all = seed.objectRef(stopsSettingsKey);
    all.insert(driver.id, QJsonObject{{u"waiting_free_minutes"_s, minutes.toInt()},
                                      {u"waiting_rate_per_hour"_s, rate.toDouble()}});
    // Answers with the settings read back from the store, in the same form the GET route gives.
    return Dev::success(stopsWaitingSettingsOf(seed, driver.id));
}

// --- the buyer's scans ---------------------------------------------------------------------------

QString stopsHtml(QString text)
{
    return text.toHtmlEscaped();
}

// Builds the whole page around a title and one line. Both are escaped here, so callers pass plain
// text, including an order id taken from the path, and must not escape it themselves.
FakeResponse stopsScanPage(int status, const QString &title, const QString &line)
{
    const QString page = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                         u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                         u"<title>Penvira delivery</title></head>"
                         u"<body style=\"font-family:sans-serif;text-align:center;padding:3em 1em\">"
                         u"<h1>"_s
        + stopsHtml(title) + u"</h1><p>"_s + stopsHtml(line) + u"</p></body></html>"_s;
    FakeResponse response = FakeResponse::raw(status, page.toUtf8(), "text/html; charset=utf-8");
    // The same address gives a different page on each scan. A cached copy would keep the second
    // scan from reaching the server and checking the buyer out.
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return response;
}

// The codes that open an order's door: its QR code, and its security code.
QStringList stopsCodesOf(const DevSeed &seed, const QString &orderId, const QJsonObject &order)
{
    // Collects the codes found in four places, and a scan may match any of them. An order without
    // a code gives an empty list, so no scan can open it.
    QStringList codes;
    const QJsonObject extras = seed.object(u"driverOrderExtras"_s).value(orderId).toObject();
    for (const QJsonValue &value : {extras.value("qrCode"_L1), order.value("qrCode"_L1),
                                    seed.object(stopsCodesKey).value(orderId), order.value("security_code"_L1)}) {
        const QString code = Dev::idText(value);
        // The text "null" is not taken as a code, or a scan address ending in that word could
        // match an order that has none.
        if (!code.isEmpty() && code != "null"_L1)
            codes << code;
    }
    return codes;
}

// The record itself holds the progress: no check-in time means the first scan, no check-out time
// the second. Scans write only these times; the order's status is left to the driver's reports.
FakeResponse stopsBuyerScan(const FakeRequest &request, DevSeed &seed)
{
    const QString orderId = request.params.value(u"id"_s);
    const QString code = request.params.value(u"code"_s);
    // The key is cut to a fixed length because the id comes straight from the path and need not
    // belong to an order.
    const QString limit = u"buyerScan:"_s + orderId.left(stopsTextLimit);
    const FakeResponse blocked = stopsScanPage(429, u"Too many tries"_s, u"Please try again later."_s);
    // Tested before the code is looked at, so while the order is blocked even the right code gets
    // the 429 page and tells nothing about itself.
    if (Dev::attemptsExhausted(seed, limit, stopsWrongScansAllowed))
        return Dev::tooManyAttempts(seed, limit, blocked);
    const std::optional<StopsOrderPlace> place = stopsOrderPlace(seed, orderId);
    const QJsonObject order = place ? stopsOrderAt(seed, *place) : QJsonObject();
    // An unknown order, an empty code and a wrong code share one branch and one page, so the
    // answer does not reveal which orders exist.
    if (!place || code.isEmpty() || !stopsCodesOf(seed, orderId, order).contains(code)) {
        // The miss is counted before it is answered, and the try that uses up the allowance
        // already gets the blocked page.
        if (Dev::countFailedAttempt(seed, limit, stopsWrongScansAllowed, stopsWrongScanWindow))
            return Dev::tooManyAttempts(seed, limit, blocked);
        return stopsScanPage(404, u"Code not recognised"_s, u"This code does not belong to a delivery."_s);
    }
    // A right code wipes the count, so earlier misreadings do not add up against the buyer's next
    // scan.
    Dev::clearAttempts(seed, limit);
    QJsonObject record = stopsRecordOf(seed, orderId);
    const QString now = stopsNow();
    if (!record.value("buyer_check_in_at"_L1).isString()) {
        record.insert(u"buyer_check_in_at"_s, now);
        stopsSaveRecord(seed, orderId, record);
        return stopsScanPage(200, u"Checked in"_s,
                             u"Order "_s + orderId + u": the delivery has begun. Scan the code again when you have the goods."_s);
    }
    // Reached only with a check-in on record, so one request never does both steps.
    if (!record.value("buyer_check_out_at"_L1).isString()) {
        record.insert(u"buyer_check_out_at"_s, now);
        stopsSaveRecord(seed, orderId, record);
        return stopsScanPage(200, u"Checked out"_s, u"Order "_s + orderId + u": thank you, the delivery is complete."_s);
    }
    return stopsScanPage(200, u"Already checked out"_s, u"Order "_s + orderId + u" was already handed over."_s);
}

// The names after the colons are the keys the handlers look up in `request.params`; renaming
// `:id`, `:code` or `:driverId` here means changing those lookups too. The navigation routes carry
// no order id and take it from the body.
const DevRouteGroup driverStops(u"driver_stops"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/navigation/arrived"_s, stopsArrived},
        {"POST", u"/api/navigation/arrived-delivery"_s, stopsArrivedDelivery},
        {"POST", u"/api/navigation/delivery-start"_s, stopsDeliveryStart},
        {"POST", u"/api/navigation/multi-order/arrived-pickup"_s, stopsTripArrivedPickup},
        {"POST", u"/api/navigation/multi-order/pickup-completed"_s, stopsTripPickupCompleted},
        {"POST", u"/api/navigation/multi-order/arrived-delivery"_s, stopsTripArrivedDelivery},
        {"POST", u"/api/navigation/multi-order/delivery-completed"_s, stopsTripDeliveryCompleted},
        {"PUT", u"/api/rovento/orders/:id/waiting-time"_s, stopsWaitingTime},
        {"PUT", u"/api/rovento/orders/:id/loading-time"_s, stopsLoadingTime},
        {"PUT", u"/api/rovento/orders/:id/checkin-checkout"_s, stopsCheckinCheckout},
        {"PUT", u"/api/rovento/orders/:id/status"_s, stopsSetOrderStatus},
        {"POST", u"/api/rovento/orders/:id/mark-picked-up"_s, stopsMarkPickedUp},
        {"POST", u"/api/rovento/orders/:id/mark-delivered"_s, stopsMarkDelivered},
        {"GET", u"/api/rovento/orders/:id/delivery-scan-status"_s, stopsDeliveryScanStatus},
        {"GET", u"/api/rovento/orders/:id/buyer-scan/:code"_s, stopsBuyerScan},
        {"GET", u"/api/rovento/driver/:driverId/waiting-settings"_s, stopsGetWaitingSettings},
        {"PUT", u"/api/rovento/driver/:driverId/waiting-settings"_s, stopsPutWaitingSettings},
    };
});

} // namespace
