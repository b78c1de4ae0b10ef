// The navigation screen's rules that need no screen: the start phase of an order, the reading
// of coordinates, the stops of a trip, the next stop, the combination with active orders, the
// thinning of a saved route, the driver id, the saved phase texts and the live status.
#pragma once

#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/records/driver_order_record.h"
#include "platform/geo.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class PreferenceStore;

namespace NavigationRules {

// --- ids -------------------------------------------------------------------------------------------
// An id as canonical text: 7 and "7" are both "7"; empty for anything that is no id.
QString idText(const QJsonValue &id);
// An order map's id (`order_id`, else `id`) as canonical text.
QString orderIdText(const DriverOrderRecord &order);
bool isMultiId(const QString &idText);

// --- phases ----------------------------------------------------------------------------------------
// One order at opening: "picked_up" (in any form the normaliser knows) drives to the delivery.
NavigationPhase singleOrderStartPhase(const QString &normalizedStatus);
// A saved phase text: the first of "toDelivery", "atPickup", "completed", "multiOrderPickups",
// "multiOrderDeliveries" it contains, else toPickup.
NavigationPhase phaseFromSavedText(const QString &text);
// "offline" anywhere gives offline.
NavigationMode modeFromSavedText(const QString &text);
// What the status of a single order at the end of the start-up does to its phase.
enum class StatusStart { keep, toDelivery, completed, toPickup };
StatusStart statusStart(const QString &normalizedStatus);

// --- coordinates -----------------------------------------------------------------------------------
// A coordinate as its text form read as a decimal number; 0 for what does not read as one.
double coordinate(const QJsonValue &value);
// The same, but nothing for an absent, null or unreadable value (so a fallback can keep its own).
std::optional<double> readableCoordinate(const QJsonValue &value);
// A point whose coordinates are both non-zero: one a route may aim at.
bool isSet(const LatLng &point);

// The points of a trip's orders: one pickup and one delivery per distinct order, in list order;
// an order whose id begins with "multi_", or one met before, gives none. A coordinate no source
// gives is 0 and the point is added all the same. `warnings` (when given) gets one line per
// point with a missing coordinate.
struct TripStops {
    QList<LatLng> pickups;
    QList<LatLng> deliveries;
};
TripStops extractAllLocations(const DriverOrderList &orders, QStringList *warnings = nullptr);
// The delivery point of one order map (delivery_lat/lng, latitude/longitude, deliveryAddress,
// delivery.coordinates, each only while a coordinate is still 0); `previous` is kept when the
// map leaves a coordinate at 0 and `previous` is set.
LatLng singleOrderDeliveryPoint(const DriverOrderRecord &order, const LatLng &previous, QStringList *warnings = nullptr);
LatLng pickupPoint(const DriverOrderRecord &order);

// --- batches ---------------------------------------------------------------------------------------
// The next stops of a trip: the first order not yet picked up (or delivered), the first order
// not delivered; each the length of the list when there is none, indices of distinct stops.
struct NextStops {
    int pickupIndex = 0;
    int deliveryIndex = 0;
};
NextStops nextStops(const DriverOrderList &stops);
// A status (normalised) that takes an order out of a trip.
bool isCancelled(const QString &normalizedStatus);
// The orders of distinct, non-"multi_" ids, in list order: the orders the stops belong to.
DriverOrderList distinctStopOrders(const DriverOrderList &orders);
// The phase a trip stands in at `next`.
NavigationPhase batchPhase(const NextStops &next, int pickupCount, int deliveryCount);
// The driver's other active orders (the first five), each made of the listed keys, then the
// trip's own orders whole and once each; an active order that is one of the trip's own is
// kept in the trip's place.
DriverOrderList combineWithActiveOrders(const DriverOrderList &trip, const QList<QJsonObject> &activeOrders);
inline constexpr int activeOrdersUsed = 5;

// --- saving ----------------------------------------------------------------------------------------
// Up to 50 points the route itself; longer ones its first point, every ceil(n / 40)-th point
// below n - step, and its last point (at most 40).
QList<LatLng> simplifyRoute(const QList<LatLng> &points);
inline constexpr int savedInstructionLimit = 20;
// The device's local time without zone: date, "T", time with 3 fraction digits.
QString localDateTimeText(const QDateTime &time);
// A saved time read back: ISO 8601; a time without offset is local.
std::optional<QDateTime> savedDateTime(const QJsonValue &value);

// The signed-in driver: the first id above 0 among `driver_id`, `user_id`, `driverId`,
// `userId` read as numbers, then the same four read as texts of a whole number.
std::optional<qint64> driverIdFrom(const PreferenceStore &preferences);

// --- the live status -------------------------------------------------------------------------------
struct LiveActivityInput {
    NavigationPhase phase = NavigationPhase::toPickup;
    bool isMultiOrderMode = false;
    bool isScanning = false;
    QString scanPhase;
    bool waiting = false;           // a waiting start time is set
    int waitingElapsedSeconds = 0;
    int loadingElapsedSeconds = 0;
};
struct LiveActivity {
    QString orderId;
    QString status;
    QString address;
    bool timerRunning = false;
    int timerSeconds = 0;
};
LiveActivity liveActivityFor(const DriverOrderRecord &order, const LiveActivityInput &input);

} // namespace NavigationRules
